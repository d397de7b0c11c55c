// visilog-sim: serves the Visilog route web service (SOAP 1.1) from a table file, over http and
// https on the loopback, until SIGTERM or SIGINT.
#include "program.h"
#include "simulator.h"

#include <httplib.h>

#include <iostream>

namespace {

constexpr const char* usage =
    "usage: visilog-sim --table FILE [--host 127.0.0.1] [--http-port N] [--https-port N [--cert PEM --key "
    "PEM]]\n"
    "                   --conta N --user U [--password P] [--ready-file F] [--log F]\n"
    "The password may come from the environment (VISILOG_SIM_PASSWORD) instead, out of sight of other\n"
    "users' process lists.\n"
    "Port 0 picks a free port. Without --cert and --key the https listener uses a self-signed\n"
    "certificate made at start. One line per listener goes to stdout (and to the ready file).\n";

// What the command line settles: the table path, used once in run(), the listeners for serve(),
// and the service settings, which the simulator copies.
struct Options {
    std::string table;
    simcommon::ListenerOptions listeners;
    visilogsim::Settings settings;
};

// The accepted names are the listeners' own plus the list below, so a new option has to be added
// to that list as well as read here.
Options parse(int argc, char** argv) {
    std::vector<std::string> known = simcommon::ListenerOptions::names();
    known.insert(known.end(), {"--table", "--conta", "--user", "--password", "--log"});
    const simcommon::Arguments arguments(argc, argv, known);
    Options options;
    options.table = arguments.required("--table");
    // Called for its check alone; the next line dereferences what number() returns, so the option
    // has to be there.
    arguments.required("--conta");
    options.settings.conta = *arguments.number("--conta", 999999999999LL);
    options.settings.user = arguments.required("--user");
    options.settings.password = arguments.secret("--password", "VISILOG_SIM_PASSWORD");
    options.listeners = simcommon::ListenerOptions::from(arguments);
    if (const auto log = arguments.value("--log"))
        options.settings.log = *log;
    return options;
}

int run(int argc, char** argv, const sigset_t& stopSignals) {
    const Options options = parse(argc, argv);
    // Optional because the table is made inside the try block but moved into the simulator after
    // it.
    std::optional<visilogsim::Table> table;
    try {
        table = visilogsim::Table::load(options.table);
    } catch (const visilogsim::TableError& error) {
        std::cerr << "visilog-sim: " << error.what() << '\n';
        // A table that cannot be read or parsed ends the program here, before serve() is reached.
        return 2;
    }
    // The callback below captures the simulator by reference, so it has to live until serve()
    // returns. Servers handed to the callback share its one table and log.
    visilogsim::Simulator simulator(std::move(*table), options.settings);
    return simcommon::serve(
        options.listeners,
        [&simulator](httplib::Server& server, const std::string& scheme) {
            simulator.install(server, scheme);
        },
        stopSignals);
}

} // namespace

int main(int argc, char** argv) {
    return simcommon::runProgram("visilog-sim", usage, argc, argv, run);
}
