/*
 * Parses the route table and answers date queries on it. Each line is stripped of its comment,
 * trimmed, split at TABs and then decoded; its first field decides whether it sets a failure for a
 * day or adds to a route. Errors are thrown as TableError without a position, which the line
 * walker adds. Queries return pointers into the table, so it must stay alive and unchanged while
 * they are used.
 */
#include "table.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>

namespace visilogsim {

using simcommon::percentDecoded;

namespace {

// The TAB-separated fields of LINE, each %-decoded.
std::vector<std::string> fieldsOf(std::string_view line) {
    std::vector<std::string> fields;
    while (true) {
        const std::size_t tab = line.find('\t');
        // Decoding follows the split, so "%09" puts a TAB inside a field. Empty fields are kept,
        // also at the end, and there is at least one field even for empty text.
        fields.push_back(percentDecoded(line.substr(0, tab)));
        if (tab == std::string_view::npos)
            return fields;
        line.remove_prefix(tab + 1);
    }
}

std::string_view trimmed(std::string_view text) {
    // TAB is deliberately absent from the set: trailing TABs stand for empty fields, and removing
    // them would change the field count. CR is there for files with CRLF line ends.
    const std::size_t start = text.find_first_not_of(" \r");
    if (start == std::string_view::npos)
        return {};
    return text.substr(start, text.find_last_not_of(" \r") - start + 1);
}

long long numberOf(const std::string& text, const char* what) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end is checked because from_chars stops quietly at the first foreign character: "12x"
    // would pass as 12. A minus sign is accepted, while a plus sign, spaces and values too big for
    // long long are not.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw TableError(std::string(what) + " \"" + text + "\" is not a whole number");
    return value;
}

Date requiredDate(const std::string& text) {
    const std::optional<Date> date = dateOf(text);
    if (!date)
        throw TableError("\"" + text + "\" is not a date DD/MM/YYYY");
    return *date;
}

// Needs at least three fields, which addFailureLine() has checked. The argument may be left out:
// texto then answers with empty text, while fault refuses it here and lenta and http refuse it as
// not a number.
Failure failureOf(const std::vector<std::string>& fields) {
    static const std::map<std::string, Failure::Kind> kinds{{"fault", Failure::Kind::Fault},
                                                            {"lenta", Failure::Kind::Slow},
                                                            {"texto", Failure::Kind::Text},
                                                            {"http", Failure::Kind::Http}};
    const auto kind = kinds.find(fields[2]);
    if (kind == kinds.end())
        throw TableError("unknown failure \"" + fields[2] + "\" (fault, lenta, texto or http)");
    Failure failure{kind->second, fields.size() == 4 ? fields[3] : std::string(), 0};
    switch (failure.kind) {
    case Failure::Kind::Slow:
        failure.number = int(numberOf(failure.argument, "the delay"));
        if (failure.number < 0 || failure.number > 600000)
            throw TableError("the delay of lenta is from 0 to 600000 ms");
        break;
    case Failure::Kind::Http:
        failure.number = int(numberOf(failure.argument, "the status"));
        if (failure.number < 200 || failure.number > 599)
            throw TableError("the status of http is from 200 to 599");
        break;
    case Failure::Kind::Fault:
        if (failure.argument.empty())
            throw TableError("fault needs its faultstring");
        break;
    case Failure::Kind::Text:
        break;
    }
    return failure;
}

} // namespace

std::optional<Date> dateOf(std::string_view text) {
    // The length is tested first, which makes the fixed positions below valid. "1/2/2024" is
    // refused, as day and month need two digits.
    if (text.size() != 10 || text[2] != '/' || text[5] != '/')
        return std::nullopt;
    const auto part = [text](std::size_t from, std::size_t length) -> std::optional<int> {
        int value = 0;
        const char* begin = text.data() + from;
        const auto [end, error] = std::from_chars(begin, begin + length, value);
        // from_chars would take "-1" as a number, so signs are refused separately; the end test
        // catches parts such as "5x".
        if (error != std::errc() || end != begin + length || *begin == '-' || *begin == '+')
            return std::nullopt;
        return value;
    };
    const auto day = part(0, 2);
    const auto month = part(3, 2);
    const auto year = part(6, 4);
    if (!day || !month || !year)
        return std::nullopt;
    const Date date{std::chrono::year(*year), std::chrono::month(unsigned(*month)),
                    std::chrono::day(unsigned(*day))};
    // Three good numbers need not form a date: 29/02/2024 passes, 31/02/2024 does not.
    return date.ok() ? std::optional(date) : std::nullopt;
}

void Table::addOrderLine(const std::vector<std::string>& fields) {
    if (fields.size() != 6)
        throw TableError(
            "a route line has 6 fields DD/MM/YYYY, PLACA, CODROTA, PEDIDO, SEQ, ROTA; this one has " +
            std::to_string(fields.size()));
    const Date date = requiredDate(fields[0]);
    const long long code = numberOf(fields[2], "CODROTA");
    // With all three order fields empty the line declares a route without orders. If only some are
    // empty, numberOf() throws on the empty one.
    const bool noOrder = fields[3].empty() && fields[4].empty() && fields[5].empty();
    std::optional<Order> order;
    if (!noOrder)
        order = Order{numberOf(fields[3], "PEDIDO"), numberOf(fields[4], "SEQ"), numberOf(fields[5], "ROTA")};
    // Date and code together identify a route, and its lines need not be adjacent. The plate comes
    // from the first line; a different plate on a later line is ignored. Orders keep the order of
    // the file, duplicates included.
    auto route = std::find_if(routes_.begin(), routes_.end(),
                              [&](const Route& known) { return known.date == date && known.code == code; });
    if (route == routes_.end())
        route = routes_.insert(routes_.end(), Route{date, code, fields[1], {}});
    if (order)
        route->orders.push_back(*order);
}

void Table::addFailureLine(const std::vector<std::string>& fields) {
    if (fields.size() != 3 && fields.size() != 4)
        throw TableError("a failure line is falha, DD/MM/YYYY, KIND and maybe ARG");
    const Date date = requiredDate(fields[1]);
    // emplace() leaves an existing entry alone and reports it, so a second failure for a day is an
    // error instead of replacing the first.
    if (!failures_.emplace(date, failureOf(fields)).second)
        throw TableError("the day " + fields[1] + " has a failure already");
}

Table Table::parse(std::string_view text, const std::string& where) {
    Table table;
    simcommon::forEachLine(text, where, [&table](std::string_view line) {
        const std::string_view content = trimmed(line);
        if (content.empty())
            return;
        const std::vector<std::string> fields = fieldsOf(content);
        // Reading the first field is fine because fieldsOf() returns at least one.
        if (fields[0] == "falha")
            table.addFailureLine(fields);
        else
            table.addOrderLine(fields);
    });
    return table;
}

Table Table::load(const std::filesystem::path& file) {
    // The path serves as the prefix of parse errors, as in "routes.txt:12: ".
    return parse(simcommon::readTableFile(file), file.string());
}

// Both ends are included. The result follows the order in which routes first appear in the table,
// not their dates.
std::vector<const Route*> Table::routesBetween(Date from, Date to) const {
    std::vector<const Route*> found;
    for (const Route& route : routes_)
        if (from <= route.date && route.date <= to)
            found.push_back(&route);
    return found;
}

const Failure* Table::failureOn(Date day) const {
    const auto found = failures_.find(day);
    return found == failures_.end() ? nullptr : &found->second;
}

std::string routesJson(const std::vector<const Route*>& routes) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Route* route : routes) {
        // Stays an empty array for a route without orders, so ROT_LISTPED is present on each
        // route.
        nlohmann::ordered_json orders = nlohmann::ordered_json::array();
        for (const Order& order : route->orders)
            orders.push_back(
                {{"PED_DOC", order.doc}, {"PED_ROTA_SEQ", order.sequence}, {"PED_ROTA", order.route}});
        list.push_back({{"ROT_CODROTA", route->code}, {"ROT_PLACA", route->plate}, {"ROT_LISTPED", orders}});
    }
    // Plates come from the table as bytes: anything that is not UTF-8 is replaced, not refused.
    return list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace visilogsim
