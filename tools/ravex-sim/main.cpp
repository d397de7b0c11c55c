// ravex-sim: serves the Ravex 2.0 REST service's token endpoint and reference-group registration,
// and the Pathfind account's JSON login, over http and https on the loopback, until SIGTERM or
// SIGINT.
#include "program.h"
#include "simulator.h"

#include <httplib.h>

#include <iostream>

namespace {

constexpr const char* usage =
    "usage: ravex-sim --user U [--password P] [--host 127.0.0.1] [--http-port N] [--https-port N [--cert PEM\n"
    "                 --key PEM]] [--pathfind-operation CODE --pathfind-user U [--pathfind-uuid UUID]]\n"
    "                 [--token-seconds N] [--fail RESOURCE=KIND[,RESOURCE=KIND...]] [--state FILE]\n"
    "                 [--ready-file F] [--log F]\n"
    "The password and the Pathfind uuid may come from the environment (RAVEX_SIM_PASSWORD,\n"
    "RAVEX_SIM_PATHFIND_UUID) instead, out of sight of other users' process lists.\n"
    "Resources: token, login, grupos-referencia. Kinds: refuse, http500, slow:MS, malformed.\n"
    "Port 0 picks a free port. One line per listener goes to stdout (and to the ready file).\n";

constexpr long long maximumTokenSeconds = 366LL * 24 * 3600;

struct Options {
    simcommon::ListenerOptions listeners;
    ravexsim::Settings settings;
};

std::optional<ravexsim::PathfindAccount> pathfindAccount(const simcommon::Arguments& arguments) {
    const auto user = arguments.value("--pathfind-user");
    const auto operation = arguments.value("--pathfind-operation");
    if (!user && !operation && !arguments.value("--pathfind-uuid"))
        return std::nullopt;
    return ravexsim::PathfindAccount{arguments.required("--pathfind-operation"),
                                     arguments.required("--pathfind-user"),
                                     arguments.secret("--pathfind-uuid", "RAVEX_SIM_PATHFIND_UUID")};
}

Options parse(int argc, char** argv) {
    std::vector<std::string> known = simcommon::ListenerOptions::names();
    known.insert(known.end(), {"--user", "--password", "--pathfind-operation", "--pathfind-user",
                               "--pathfind-uuid", "--token-seconds", "--fail", "--state", "--log"});
    const simcommon::Arguments arguments(argc, argv, known);
    Options options;
    options.settings.user = arguments.required("--user");
    options.settings.password = arguments.secret("--password", "RAVEX_SIM_PASSWORD");
    options.settings.pathfind = pathfindAccount(arguments);
    if (const auto seconds = arguments.number("--token-seconds", maximumTokenSeconds))
        options.settings.tokenLifetime = std::chrono::seconds(*seconds);
    if (const auto failures = arguments.value("--fail")) {
        try {
            options.settings.failures = ravexsim::parseFailures(*failures);
        } catch (const ravexsim::FailureError& error) {
            throw simcommon::UsageError(std::string("--fail: ") + error.what());
        }
    }
    if (const auto state = arguments.value("--state"))
        options.settings.state = *state;
    if (const auto log = arguments.value("--log"))
        options.settings.log = *log;
    options.listeners = simcommon::ListenerOptions::from(arguments);
    return options;
}

int run(int argc, char** argv, const sigset_t& stopSignals) {
    Options options = parse(argc, argv);
    std::optional<ravexsim::Simulator> simulator;
    try {
        simulator.emplace(std::move(options.settings));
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
