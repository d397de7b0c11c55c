#include "failures.h"

#include <array>
#include <charconv>

namespace ravexsim {

namespace {

constexpr std::size_t maximumTextBytes = 4096;

Failure kindOf(std::string_view kind) {
    if (kind == "refuse")
        return {Failure::Kind::Refuse, {}};
    if (kind == "http500")
        return {Failure::Kind::Http500, {}};
    if (kind == "malformed")
        return {Failure::Kind::Malformed, {}};
    constexpr std::string_view slow = "slow:";
    if (kind.substr(0, slow.size()) == slow) {
        const std::string_view number = kind.substr(slow.size());
        long long milliseconds = -1;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), milliseconds);
        if (error == std::errc() && end == number.data() + number.size() && !number.empty() &&
            milliseconds >= 0 && milliseconds <= maximumDelayMilliseconds)
            return {Failure::Kind::Slow, std::chrono::milliseconds(milliseconds)};
        throw FailureError("slow takes milliseconds from 0 to " + std::to_string(maximumDelayMilliseconds));
    }
    throw FailureError("unknown failure kind \"" + std::string(kind) +
                       "\" (refuse, http500, slow:MS, malformed)");
}

} // namespace

bool isResource(std::string_view name) {
    constexpr std::array<std::string_view, 3> resources{"token", "login", "grupos-referencia"};
    for (const std::string_view resource : resources)
        if (name == resource)
            return true;
    return false;
}

FailurePlan parseFailures(std::string_view text) {
    if (text.size() > maximumTextBytes)
        throw FailureError("the failure list is too long");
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
            throw FailureError("unknown resource \"" + std::string(resource) +
                               "\" (token, login, grupos-referencia)");
        if (!plan.emplace(std::string(resource), kindOf(part.substr(equals + 1))).second)
            throw FailureError("resource \"" + std::string(resource) + "\" given twice");
    }
    return plan;
}

} // namespace ravexsim
