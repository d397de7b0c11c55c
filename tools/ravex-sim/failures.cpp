/*
 * Turns the text of a failure list into a map from resource name to Failure. parseFailures cuts
 * the text at commas and each part at its first equals sign, checks the resource against the fixed
 * list, and leaves the rest to failureOf, which splits off "@N" and passes the kind to kindOf. The
 * first unreadable part ends the parse with a FailureError, so no partial plan is returned.
 */
#include "failures.h"

#include <array>
#include <charconv>

namespace ravexsim {

namespace {

constexpr std::size_t maximumTextBytes = 4096;

constexpr std::array<std::string_view, 12> resources{
    "token",        "login", "grupos-referencia", "pontos-referencia", "produtos",        "pedidos",
    "itens-pedido", "rotas", "itens-rota",        "tipos-veiculo",     "transportadoras", "veiculos"};

std::optional<long long> wholeNumber(std::string_view text, long long maximum) {
    long long value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so comparing end refuses "12x"; a
    // number too large for long long comes back as an error.
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || value < 0 ||
        value > maximum)
        return std::nullopt;
    return value;
}

Failure kindOf(std::string_view kind) {
    if (kind == "refuse")
        return {Failure::Kind::Refuse, {}, {}};
    if (kind == "http500")
        return {Failure::Kind::Http500, {}, {}};
    if (kind == "malformed")
        return {Failure::Kind::Malformed, {}, {}};
    constexpr std::string_view slow = "slow:";
    // "slow:700" gives a 700 ms delay. "slow:" leaves an empty number and is refused here, while
    // plain "slow" falls through to the unknown kinds.
    if (kind.substr(0, slow.size()) == slow) {
        if (const auto milliseconds = wholeNumber(kind.substr(slow.size()), maximumDelayMilliseconds))
            return {Failure::Kind::Slow, std::chrono::milliseconds(*milliseconds), {}};
        throw FailureError("slow takes milliseconds from 0 to " + std::to_string(maximumDelayMilliseconds));
    }
    throw FailureError("unknown failure kind \"" + std::string(kind) +
                       "\" (refuse, http500, slow:MS, malformed)");
}

// KIND[@N]
Failure failureOf(std::string_view text) {
    const std::size_t at = text.find('@');
    // Without "@", at is npos and substr takes the whole text.
    Failure failure = kindOf(text.substr(0, at));
    if (at != std::string_view::npos) {
        failure.onlyRequest = wholeNumber(text.substr(at + 1), maximumRequestNumber);
        // wholeNumber accepts 0, but requests are counted from 1, so "@0" would never hit.
        if (!failure.onlyRequest || *failure.onlyRequest == 0)
            throw FailureError("@ takes a request number from 1 to " + std::to_string(maximumRequestNumber));
    }
    return failure;
}

std::string resourceNames() {
    std::string names;
    for (const std::string_view resource : resources)
        names += (names.empty() ? "" : ", ") + std::string(resource);
    return names;
}

} // namespace

bool isResource(std::string_view name) {
    for (const std::string_view resource : resources)
        if (name == resource)
            return true;
    return false;
}

FailurePlan parseFailures(std::string_view text) {
    if (text.size() > maximumTextBytes)
        throw FailureError("the failure list is too long");
    // The loop stops once text is empty, so it would not notice the empty part after a last comma.
    // An empty part elsewhere fails for want of "=".
    if (!text.empty() && text.back() == ',')
        throw FailureError("the failure list ends with a comma");
    FailurePlan plan;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view part = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        const std::size_t equals = part.find('=');
        if (equals == std::string_view::npos)
            throw FailureError("\"" + std::string(part) + "\" is not RESOURCE=KIND");
        const std::string_view resource = part.substr(0, equals);
        if (!isResource(resource))
            throw FailureError("unknown resource \"" + std::string(resource) + "\" (" + resourceNames() +
                               ")");
        // emplace keeps the first entry and reports false for a repeated name.
        if (!plan.emplace(std::string(resource), failureOf(part.substr(equals + 1))).second)
            throw FailureError("resource \"" + std::string(resource) + "\" given twice");
    }
    return plan;
}

} // namespace ravexsim
