// ravex-sim: serves the Ravex 2.0 REST service (its token endpoint, the registrations, the routes
// and the carriers) and the Pathfind account's JSON login, over http and https on the loopback,
// until SIGTERM or SIGINT.
#include "contrato.h"
#include "program.h"
#include "simulator.h"
#include "tablefile.h"

#include <httplib.h>

#include <algorithm>
#include <iostream>

namespace {

constexpr const char* usage =
    "usage: ravex-sim --user U [--password P] [--host 127.0.0.1] [--http-port N] [--https-port N [--cert "
    "PEM\n"
    "                 --key PEM]] [--pathfind-operation CODE --pathfind-user U [--pathfind-uuid UUID]]\n"
    "                 [--token-seconds N] [--fail RESOURCE=KIND[@N][,RESOURCE=KIND[@N]...]] [--state FILE]\n"
    "                 [--routes FILE] [--fleet PLATE[,PLATE...]] [--orders-per-route N]\n"
    "                 [--transportadora CNPJ[:NOME]]... [--ready-file F] [--log F]\n"
    "The password and the Pathfind uuid may come from the environment (RAVEX_SIM_PASSWORD,\n"
    "RAVEX_SIM_PATHFIND_UUID) instead, out of sight of other users' process lists.\n"
    "Resources: token, login, grupos-referencia, pontos-referencia, produtos, pedidos, itens-pedido,\n"
    "rotas, itens-rota, tipos-veiculo, transportadoras, veiculos.\n"
    "Kinds: refuse, http500, slow:MS, malformed; @N: only the N-th request of the resource.\n"
    "Port 0 picks a free port. One line per listener goes to stdout (and to the ready file).\n";

// 366 days, which is 31,622,400 seconds.
constexpr long long maximumTokenSeconds = 366LL * 24 * 3600;
constexpr long long maximumOrdersPerRoute = 1000;
constexpr std::size_t maximumFleet = 1000;
constexpr std::size_t maximumCarriers = 1000;
constexpr const char* carrierOption = "--transportadora";

// What the command line gives: listeners goes to serve, settings to the Simulator, and routeTable
// holds just a file name until run reads it.
struct Options {
    simcommon::ListenerOptions listeners;
    ravexsim::Settings settings;
    std::optional<std::string> routeTable;
};

std::optional<ravexsim::PathfindAccount> pathfindAccount(const simcommon::Arguments& arguments) {
    const auto user = arguments.value("--pathfind-user");
    const auto operation = arguments.value("--pathfind-operation");
    // One of the three options is enough to ask for the account; operation and user are then both
    // fetched as required. The environment variable plays no part in this test, only in the secret
    // call below.
    if (!user && !operation && !arguments.value("--pathfind-uuid"))
        return std::nullopt;
    return ravexsim::PathfindAccount{arguments.required("--pathfind-operation"),
                                     arguments.required("--pathfind-user"),
                                     arguments.secret("--pathfind-uuid", "RAVEX_SIM_PATHFIND_UUID")};
}

// Splits at commas and keeps order and duplicates. "A,B" gives two plates; "A," is refused because
// the part after the comma is empty, and so is an empty text.
std::vector<std::string> fleetOf(const std::string& text) {
    std::vector<std::string> plates;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string plate =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (plate.empty() || plate.size() > ravexsim::maximumTextoBytes)
            throw simcommon::UsageError("--fleet: each plate takes 1 to " +
                                        std::to_string(ravexsim::maximumTextoBytes) + " bytes");
        plates.push_back(plate);
        // Tested after the push, so the 1000th plate is accepted and the 1001st throws.
        if (plates.size() > maximumFleet)
            throw simcommon::UsageError("--fleet: more than " + std::to_string(maximumFleet) + " plates");
        if (comma == std::string::npos)
            return plates;
        start = comma + 1;
    }
}

// Takes every "--transportadora CNPJ[:NOME]" out of the arguments, the one option that repeats.
std::vector<ravexsim::Transportadora> takeCarriers(std::vector<char*>& arguments) {
    std::vector<ravexsim::Transportadora> carriers;
    // Keeps the program name, argv[0], in front; the test covers an empty argument list, where
    // begin() + 1 would be out of range.
    std::vector<char*> rest(arguments.begin(), arguments.begin() + (arguments.empty() ? 0 : 1));
    // Options are taken as name and value pairs from index 1, hence the step of 2. Only names are
    // compared with carrierOption, so a value that happens to read "--transportadora" stays the
    // value of its own option.
    for (std::size_t i = 1; i < arguments.size(); i += 2) {
        if (std::string_view(arguments[i]) != carrierOption) {
            // Copies the pair untouched. min covers a last option without a value: it is copied
            // alone, and judging it is left to Arguments.
            rest.insert(rest.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i),
                        arguments.begin() + static_cast<std::ptrdiff_t>(std::min(i + 2, arguments.size())));
            continue;
        }
        if (i + 1 == arguments.size())
            throw simcommon::UsageError(std::string(carrierOption) + " takes CNPJ[:NOME]");
        // A carrier that cannot be read becomes a UsageError that names the option, like the other
        // command line mistakes.
        try {
            carriers.push_back(ravexsim::Transportadora::fromOption(arguments[i + 1]));
        } catch (const std::invalid_argument& error) {
            throw simcommon::UsageError(std::string(carrierOption) + ": " + error.what());
        }
        if (carriers.size() > maximumCarriers)
            throw simcommon::UsageError("more than " + std::to_string(maximumCarriers) + " carriers");
    }
    // The caller's list is replaced only once all carriers have been read. It holds pointers to
    // the argv strings, not copies of them.
    arguments = std::move(rest);
    return carriers;
}

Options parse(int argc, char** argv) {
    std::vector<char*> given(argv, argv + argc);
    Options options;
    // Must come before Arguments is built: --transportadora is not among the known names, and
    // takeCarriers shortens the list that Arguments gets.
    options.settings.carriers = takeCarriers(given);
    std::vector<std::string> known = simcommon::ListenerOptions::names();
    known.insert(known.end(), {"--user", "--password", "--pathfind-operation", "--pathfind-user",
                               "--pathfind-uuid", "--token-seconds", "--fail", "--state", "--log", "--routes",
                               "--fleet", "--orders-per-route"});
    const simcommon::Arguments arguments(static_cast<int>(given.size()), given.data(), known);
    options.settings.user = arguments.required("--user");
    options.settings.password = arguments.secret("--password", "RAVEX_SIM_PASSWORD");
    options.settings.pathfind = pathfindAccount(arguments);
    // Options that are not given leave the defaults of Settings in place, here and below.
    if (const auto seconds = arguments.number("--token-seconds", maximumTokenSeconds))
        options.settings.tokenLifetime = std::chrono::seconds(*seconds);
    if (const auto failures = arguments.value("--fail")) {
        try {
            options.settings.failures = ravexsim::parseFailures(*failures);
        } catch (const ravexsim::FailureError& error) {
            throw simcommon::UsageError(std::string("--fail: ") + error.what());
        }
    }
    if (const auto fleet = arguments.value("--fleet"))
        options.settings.fleet = fleetOf(*fleet);
    if (const auto orders = arguments.number("--orders-per-route", maximumOrdersPerRoute)) {
        // number is given just the upper limit, so zero is refused separately.
        if (*orders == 0)
            throw simcommon::UsageError("--orders-per-route takes 1 to " +
                                        std::to_string(maximumOrdersPerRoute));
        options.settings.ordersPerRoute = static_cast<std::size_t>(*orders);
    }
    if (const auto state = arguments.value("--state"))
        options.settings.state = *state;
    if (const auto log = arguments.value("--log"))
        options.settings.log = *log;
    options.routeTable = arguments.value("--routes");
    options.listeners = simcommon::ListenerOptions::from(arguments);
    return options;
}

// The route table of FILE; throws RouteTableError naming the file.
std::vector<ravexsim::Rota> routeTable(const std::string& file) {
    try {
        // The size is tested before reading, so an oversized file is not loaded. exists comes
        // first because file_size throws filesystem_error for a missing file; that case goes on to
        // readTableFile instead.
        if (std::filesystem::exists(file) &&
            std::filesystem::file_size(file) > ravexsim::maximumRouteTableBytes)
            throw ravexsim::RouteTableError("the route table is too large");
        return ravexsim::readRouteTable(simcommon::readTableFile(file));
    } catch (const simcommon::TableError& error) {
        // An exception thrown in one handler is not caught by the next one of the same try, so
        // this message passes on as it is, without the file prefix added below.
        throw ravexsim::RouteTableError(error.what());
    } catch (const ravexsim::RouteTableError& error) {
        throw ravexsim::RouteTableError(file + ": " + error.what());
    }
}

int run(int argc, char** argv, const sigset_t& stopSignals) {
    Options options = parse(argc, argv);
    // The optional lets the Simulator be built inside the try block and still live until serve
    // returns; the callback below holds a reference to it.
    std::optional<ravexsim::Simulator> simulator;
    try {
        if (options.routeTable)
            options.settings.routeTable = routeTable(*options.routeTable);
        // options.settings is moved from here and must not be read afterwards; options.listeners
        // is a separate member and stays usable. The route table has to be in the settings before
        // this line.
        simulator.emplace(std::move(options.settings));
    } catch (const ravexsim::RouteTableError& error) {
        std::cerr << "ravex-sim: " << error.what() << '\n';
        // A bad route table or state ends the run with status 2 before serve is called.
        return 2;
    } catch (const ravexsim::StateError& error) {
        std::cerr << "ravex-sim: " << error.what() << '\n';
        return 2;
    }
    return simcommon::serve(
        options.listeners,
        [&simulator](httplib::Server& server, const std::string&) { simulator->install(server); },
        stopSignals);
}

} // namespace

int main(int argc, char** argv) {
    return simcommon::runProgram("ravex-sim", usage, argc, argv, run);
}
