#pragma once

#include "tablefile.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The routes the simulator answers from, and the days on which the route query fails on purpose.
namespace visilogsim {

using Date = std::chrono::year_month_day;

struct Order {
    long long doc = 0;      // PED_DOC
    long long sequence = 0; // PED_ROTA_SEQ
    long long route = 0;    // PED_ROTA
};

struct Route {
    Date date;
    long long code = 0; // ROT_CODROTA
    std::string plate;  // ROT_PLACA, possibly empty
    std::vector<Order> orders;
};

// How a route query of a given first day fails instead of answering.
struct Failure {
    enum class Kind {
        Fault, // an HTTP 500 SOAP fault whose faultstring is the argument
        Slow,  // the normal answer, after the argument's milliseconds
        Text,  // the result element holds the argument verbatim
        Http,  // the HTTP status of the argument, with a short text/plain body
    };
    Kind kind = Kind::Fault;
    std::string argument;
    int number = 0; // Slow: the delay in ms; Http: the status
};

using simcommon::TableError;

class Table {
public:
    // Reads a table file; a malformed line throws TableError naming the file and the line.
    static Table load(const std::filesystem::path& file);
    // Reads table text; WHERE names the source in error messages.
    static Table parse(std::string_view text, const std::string& where = "table");

    // The routes whose day is within [FROM, TO], in the order of their first line.
    std::vector<const Route*> routesBetween(Date from, Date to) const;
    // The failure of the day, or null.
    const Failure* failureOn(Date day) const;
    const std::vector<Route>& routes() const { return routes_; }

private:
    void addOrderLine(const std::vector<std::string>& fields);
    void addFailureLine(const std::vector<std::string>& fields);

    std::vector<Route> routes_;
    std::map<Date, Failure> failures_;
};

// "DD/MM/YYYY" of a real day; null for anything else.
std::optional<Date> dateOf(std::string_view text);

// The routes as the service writes them: a compact JSON array of
// {"ROT_CODROTA":..,"ROT_PLACA":"..","ROT_LISTPED":[{"PED_DOC":..,"PED_ROTA_SEQ":..,"PED_ROTA":..}]}.
std::string routesJson(const std::vector<const Route*>& routes);

} // namespace visilogsim
