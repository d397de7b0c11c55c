// edoc-sim: serves the invoice server's registry consultation from a table file, over http and
// https on the loopback, until SIGTERM or SIGINT.
#include "certificate.h"
#include "simulator.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* usage =
    "usage: edoc-sim --table FILE [--host 127.0.0.1] [--http-port N] [--https-port N [--cert PEM --key "
    "PEM]]\n"
    "                --user U [--password P] [--grupo G] [--slow-ms N] [--ready-file F] [--log F]\n"
    "The password may come from the environment (EDOC_SIM_PASSWORD) instead, out of sight of other\n"
    "users' process lists.\n"
    "Port 0 picks a free port. Without --cert and --key the https listener uses a self-signed\n"
    "certificate made at start. One line per listener goes to stdout (and to the ready file).\n";

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Options {
    std::string table;
    std::string host = "127.0.0.1";
    std::optional<int> httpPort;
    std::optional<int> httpsPort;
    std::string cert;
    std::string key;
    std::string readyFile;
    edocsim::Settings settings;
};

int number(const std::string& option, const std::string& text, int maximum) {
    int value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > maximum)
        throw UsageError(option + " takes a number from 0 to " + std::to_string(maximum));
    return value;
}

Options parse(int argc, char** argv) {
    std::map<std::string, std::string> given;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h")
            throw UsageError("");
        static const std::vector<std::string> known{"--table", "--host",    "--http-port",  "--https-port",
                                                    "--cert",  "--key",     "--user",       "--password",
                                                    "--grupo", "--slow-ms", "--ready-file", "--log"};
        if (std::find(known.begin(), known.end(), option) == known.end())
            throw UsageError("unknown option " + option);
        if (i + 1 == argc)
            throw UsageError(option + " needs a value");
        if (!given.emplace(option, argv[++i]).second)
            throw UsageError(option + " given twice");
    }
    const auto value = [&given](const std::string& option) -> std::optional<std::string> {
        const auto found = given.find(option);
        return found == given.end() ? std::nullopt : std::optional(found->second);
    };
    const auto required = [&value](const std::string& option) {
        const auto text = value(option);
        if (!text)
            throw UsageError(option + " is required");
        return *text;
    };
    Options options;
    options.table = required("--table");
    options.settings.user = required("--user");
    if (const auto password = value("--password"))
        options.settings.password = *password;
    else if (const char* fromEnvironment = std::getenv("EDOC_SIM_PASSWORD"))
        options.settings.password = fromEnvironment;
    else
        throw UsageError("--password or EDOC_SIM_PASSWORD is required");
    options.host = value("--host").value_or(options.host);
    if (const auto port = value("--http-port"))
        options.httpPort = number("--http-port", *port, 65535);
    if (const auto port = value("--https-port"))
        options.httpsPort = number("--https-port", *port, 65535);
    if (!options.httpPort && !options.httpsPort)
        throw UsageError("give --http-port, --https-port or both");
    options.cert = value("--cert").value_or("");
    options.key = value("--key").value_or("");
    if (options.cert.empty() != options.key.empty())
        throw UsageError("--cert and --key go together");
    if (!options.cert.empty() && !options.httpsPort)
        throw UsageError("--cert and --key need --https-port");
    options.settings.grupo = value("--grupo");
    if (const auto slow = value("--slow-ms"))
        options.settings.slow = std::chrono::milliseconds(number("--slow-ms", *slow, 600000));
    if (const auto log = value("--log"))
        options.settings.log = *log;
    options.readyFile = value("--ready-file").value_or("");
    return options;
}

// Only SO_REUSEADDR: the library's default SO_REUSEPORT would let a second simulator share a
// busy port instead of being refused.
void reuseAddressOnly(socket_t socket) {
    const int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

struct Listener {
    std::unique_ptr<httplib::Server> server;
    std::string url;
};

Listener listen(std::unique_ptr<httplib::Server> server, edocsim::Simulator& simulator,
                const std::string& host, int port, const std::string& scheme, const std::string& urlHost) {
    if (!server->is_valid())
        throw std::runtime_error("the https listener cannot use its certificate and key");
    server->set_socket_options(reuseAddressOnly);
    simulator.install(*server);
    const int bound =
        port == 0 ? server->bind_to_any_port(host) : (server->bind_to_port(host, port) ? port : -1);
    if (bound <= 0)
        throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port) +
                                 " (is the port in use?)");
    return {std::move(server), scheme + "://" + urlHost + ":" + std::to_string(bound)};
}

std::unique_ptr<httplib::Server> httpsServer(const Options& options) {
    if (!options.cert.empty())
        return std::make_unique<httplib::SSLServer>(options.cert.c_str(), options.key.c_str());
    const edocsim::SelfSigned selfSigned = edocsim::makeSelfSigned();
    // The server's context keeps its own references to the certificate and key.
    return std::make_unique<httplib::SSLServer>(selfSigned.certificate.get(), selfSigned.key.get());
}

void writeReadyFile(const std::string& file, const std::string& lines) {
    const std::string partial = file + ".partial." + std::to_string(getpid());
    {
        std::ofstream output(partial, std::ios::trunc);
        output << lines;
        if (!output.flush())
            throw std::runtime_error(file + ": cannot be written");
    }
    if (std::rename(partial.c_str(), file.c_str()) != 0)
        throw std::runtime_error(file + ": cannot be written");
}

int run(const Options& options, const sigset_t& stopSignals) {
    edocsim::Simulator simulator(edocsim::Table::load(options.table), options.settings);
    std::vector<Listener> listeners;
    if (options.httpPort)
        listeners.push_back(listen(std::make_unique<httplib::Server>(), simulator, options.host,
                                   *options.httpPort, "http", options.host));
    if (options.httpsPort) {
        const bool loopback = options.host == "127.0.0.1" || options.host == "localhost";
        listeners.push_back(listen(httpsServer(options), simulator, options.host, *options.httpsPort, "https",
                                   loopback ? "localhost" : options.host));
    }

    // The sockets listen already: connections wait in the backlog until the threads accept them.
    std::vector<std::atomic<bool>> ended(listeners.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < listeners.size(); ++i)
        threads.emplace_back([server = listeners[i].server.get(), &done = ended[i]] {
            server->listen_after_bind();
            done = true;
        });

    std::string lines;
    for (const Listener& listener : listeners)
        lines += listener.url + '\n';
    std::cout << lines << std::flush;
    if (!options.readyFile.empty())
        writeReadyFile(options.readyFile, lines);

    int received = 0;
    sigwait(&stopSignals, &received);
    // stop() misses a server whose thread has not started accepting yet: repeat until it ends.
    for (std::size_t i = 0; i < listeners.size(); ++i) {
        while (!ended[i]) {
            listeners[i].server->stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        threads[i].join();
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    // Every thread inherits the blocked stop signals; the main thread waits for them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    Options options;
    try {
        options = parse(argc, argv);
    } catch (const UsageError& error) {
        const bool help = std::string_view(error.what()).empty();
        if (!help)
            std::cerr << "edoc-sim: " << error.what() << '\n';
        (help ? std::cout : std::cerr) << usage;
        return help ? 0 : 2;
    }
    try {
        return run(options, stopSignals);
    } catch (const std::exception& error) {
        std::cerr << "edoc-sim: " << error.what() << '\n';
        return 1;
    }
}
