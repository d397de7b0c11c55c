// edoc-sim: serves the invoice server's registry consultation from a table file, over http and
// https on the loopback, until SIGTERM or SIGINT.
#include "program.h"
#include "simulator.h"

#include <httplib.h>

namespace {

constexpr const char* usage =
    "usage: edoc-sim --table FILE [--host 127.0.0.1] [--http-port N] [--https-port N [--cert PEM --key "
    "PEM]]\n"
    "                --user U [--password P] [--grupo G] [--slow-ms N] [--ready-file F] [--log F]\n"
    "The password may come from the environment (EDOC_SIM_PASSWORD) instead, out of sight of other\n"
    "users' process lists.\n"
    "Port 0 picks a free port. Without --cert and --key the https listener uses a self-signed\n"
    "certificate made at start. One line per listener goes to stdout (and to the ready file).\n";

struct Options {
    std::string table;
    simcommon::ListenerOptions listeners;
    edocsim::Settings settings;
};

Options parse(int argc, char** argv) {
    // The accepted names must be complete before Arguments reads the command line: the listeners'
    // come from ListenerOptions::names, and this program adds its own six.
    std::vector<std::string> known = simcommon::ListenerOptions::names();
    known.insert(known.end(), {"--table", "--user", "--password", "--grupo", "--slow-ms", "--log"});
    const simcommon::Arguments arguments(argc, argv, known);
    Options options;
    options.table = arguments.required("--table");
    options.settings.user = arguments.required("--user");
    options.settings.password = arguments.secret("--password", "EDOC_SIM_PASSWORD");
    options.listeners = simcommon::ListenerOptions::from(arguments);
    options.settings.grupo = arguments.value("--grupo");
    // Without --slow-ms the 3000 ms default in Settings stays; without --log the path stays empty
    // and Simulator records nothing.
    if (const auto slow = arguments.number("--slow-ms", 600000))
        options.settings.slow = std::chrono::milliseconds(*slow);
    if (const auto log = arguments.value("--log"))
        options.settings.log = *log;
    return options;
}

int run(int argc, char** argv, const sigset_t& stopSignals) {
    const Options options = parse(argc, argv);
    // Loading the table and opening the log both happen before serve is called, so a bad table
    // line or an unwritable log throws before any request is taken.
    edocsim::Simulator simulator(edocsim::Table::load(options.table), options.settings);
    return simcommon::serve(
        options.listeners,
        [&simulator](httplib::Server& server, const std::string&) { simulator.install(server); },
        stopSignals);
}

} // namespace

int main(int argc, char** argv) {
    return simcommon::runProgram("edoc-sim", usage, argc, argv, run);
}
