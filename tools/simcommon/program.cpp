/*
 * Carries a simulator from its command line to its shutdown. runProgram blocks the stop signals,
 * calls the simulator's own function and turns its exceptions into exit statuses. Arguments
 * collects the options in a map, which ListenerOptions::from reads and checks for combinations
 * that make no sense. serve binds the listeners, runs each in its own thread, announces their URLs
 * and sleeps until a signal comes, then stops and joins the threads. It depends on the signal mask
 * set by runProgram, which must come before any thread starts.
 */
#include "program.h"

#include "certificate.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace simcommon {

namespace {

// Only SO_REUSEADDR: the library's default SO_REUSEPORT would let a second simulator share a
// busy port instead of being refused.
void reuseAddressOnly(socket_t socket) {
    const int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

// A server already bound to its port, with the URL to announce for it.
struct Listener {
    std::unique_ptr<httplib::Server> server;
    std::string url;
};

Listener listen(std::unique_ptr<httplib::Server> server, const Installer& install, const std::string& host,
                int port, const std::string& scheme, const std::string& urlHost) {
    if (!server->is_valid())
        throw std::runtime_error("the https listener cannot use its certificate and key");
    server->set_socket_options(reuseAddressOnly);
    // An answer goes out in more than one write; without this, each exchange on a kept connection
    // waits for the client's delayed acknowledgement.
    server->set_tcp_nodelay(true);
    // Routes go in before the port is bound, so the first connection already finds them.
    install(*server, scheme);
    // Both ways of binding end in one number: the real port, or a value of zero or less on
    // failure. With port 0 the system chooses, and the URL below carries the chosen port instead
    // of 0.
    const int bound =
        port == 0 ? server->bind_to_any_port(host) : (server->bind_to_port(host, port) ? port : -1);
    if (bound <= 0)
        throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port) +
                                 " (is the port in use?)");
    return {std::move(server), scheme + "://" + urlHost + ":" + std::to_string(bound)};
}

std::unique_ptr<httplib::Server> httpsServer(const ListenerOptions& options) {
    if (!options.cert.empty())
        return std::make_unique<httplib::SSLServer>(options.cert.c_str(), options.key.c_str());
    const SelfSigned selfSigned = makeSelfSigned();
    // The server's context keeps its own references to the certificate and key.
    return std::make_unique<httplib::SSLServer>(selfSigned.certificate.get(), selfSigned.key.get());
}

} // namespace

Arguments::Arguments(int argc, char** argv, const std::vector<std::string>& known) {
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h")
            throw UsageError("");
        if (std::find(known.begin(), known.end(), option) == known.end())
            throw UsageError("unknown option " + option);
        if (i + 1 == argc)
            throw UsageError(option + " needs a value");
        // The word after an option is taken as its value even if it looks like an option: "--host
        // --key" stores "--key" as the host. emplace keeps the first value and reports a repeat.
        if (!given_.emplace(option, argv[++i]).second)
            throw UsageError(option + " given twice");
    }
}

std::optional<std::string> Arguments::value(const std::string& option) const {
    const auto found = given_.find(option);
    return found == given_.end() ? std::nullopt : std::optional(found->second);
}

std::string Arguments::required(const std::string& option) const {
    const auto text = value(option);
    if (!text)
        throw UsageError(option + " is required");
    return *text;
}

std::optional<long long> Arguments::number(const std::string& option, long long maximum) const {
    const auto text = value(option);
    if (!text)
        return std::nullopt;
    long long result = -1;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), result);
    // The whole text must be used up: "80x" stops at the x and is refused, as are an empty text
    // and "+80". "-1" does parse, but falls below the range.
    if (error != std::errc() || end != text->data() + text->size() || result < 0 || result > maximum)
        throw UsageError(option + " takes a number from 0 to " + std::to_string(maximum));
    return result;
}

// The command line wins over the environment. A variable that is set but empty still counts as
// given and yields an empty text.
std::string Arguments::secret(const std::string& option, const char* environmentVariable) const {
    if (const auto given = value(option))
        return *given;
    if (const char* fromEnvironment = std::getenv(environmentVariable))
        return fromEnvironment;
    throw UsageError(option + " or " + environmentVariable + " is required");
}

const std::vector<std::string>& ListenerOptions::names() {
    static const std::vector<std::string> names{"--host", "--http-port", "--https-port",
                                                "--cert", "--key",       "--ready-file"};
    return names;
}

ListenerOptions ListenerOptions::from(const Arguments& arguments) {
    ListenerOptions options;
    options.host = arguments.value("--host").value_or(options.host);
    // An explicit 0 still fills the optional, so a free port is told apart from a listener that
    // was not asked for.
    if (const auto port = arguments.number("--http-port", 65535))
        options.httpPort = int(*port);
    if (const auto port = arguments.number("--https-port", 65535))
        options.httpsPort = int(*port);
    if (!options.httpPort && !options.httpsPort)
        throw UsageError("give --http-port, --https-port or both");
    options.cert = arguments.value("--cert").value_or("");
    options.key = arguments.value("--key").value_or("");
    // Unequal emptiness means exactly one of the two was given.
    if (options.cert.empty() != options.key.empty())
        throw UsageError("--cert and --key go together");
    if (!options.cert.empty() && !options.httpsPort)
        throw UsageError("--cert and --key need --https-port");
    options.readyFile = arguments.value("--ready-file").value_or("");
    return options;
}

void writeAtomically(const std::string& file, const std::string& text) {
    // The temporary file sits beside the target, since a rename cannot cross file systems, and the
    // process id keeps two simulators from writing to the same one.
    const std::string partial = file + ".partial." + std::to_string(getpid());
    {
        std::ofstream output(partial, std::ios::trunc);
        output << text;
        // Flushing here brings out a write error while the old file is still in place; the block
        // then closes the stream before the rename.
        if (!output.flush())
            throw std::runtime_error(file + ": cannot be written");
    }
    if (std::rename(partial.c_str(), file.c_str()) != 0)
        throw std::runtime_error(file + ": cannot be written");
}

int serve(const ListenerOptions& options, const Installer& install, const sigset_t& stopSignals) {
    std::vector<Listener> listeners;
    if (options.httpPort)
        listeners.push_back(listen(std::make_unique<httplib::Server>(), install, options.host,
                                   *options.httpPort, "http", options.host));
    if (options.httpsPort) {
        // For a loopback host the https URL uses the name localhost, which is the subject of the
        // self-signed certificate.
        const bool loopback = options.host == "127.0.0.1" || options.host == "localhost";
        listeners.push_back(listen(httpsServer(options), install, options.host, *options.httpsPort, "https",
                                   loopback ? "localhost" : options.host));
    }

    // The sockets listen already: connections wait in the backlog until the threads accept them.
    std::vector<std::atomic<bool>> ended(listeners.size());
    std::vector<std::thread> threads;
    // Each thread holds a raw server pointer and a reference to its own flag, so neither vector
    // may be resized or destroyed until the threads are joined.
    for (std::size_t i = 0; i < listeners.size(); ++i)
        threads.emplace_back([server = listeners[i].server.get(), &done = ended[i]] {
            server->listen_after_bind();
            done = true;
        });

    std::string lines;
    for (const Listener& listener : listeners)
        lines += listener.url + '\n';
    // Printed once all listeners are bound, so whoever reads a URL can connect at once; a busy
    // second port throws before anything is announced.
    std::cout << lines << std::flush;
    if (!options.readyFile.empty())
        writeAtomically(options.readyFile, lines);

    int received = 0;
    // sigwait needs these signals blocked in all threads; otherwise one could take its default
    // action and end the process without the orderly stop below.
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

int runProgram(const char* name, const char* usage, int argc, char** argv,
               const std::function<int(int argc, char** argv, const sigset_t& stopSignals)>& run) {
    // Writing to a connection the client has closed then returns an error instead of killing the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    // Every thread inherits the blocked stop signals; the main thread waits for them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    try {
        // The UsageError handler must stay ahead of the general one: it derives from
        // std::exception, and would otherwise end with status 1 and no usage text.
        return run(argc, argv, stopSignals);
    } catch (const UsageError& error) {
        // An empty message marks a request for help: the usage goes to standard output with status
        // 0, while a real usage error sends it to standard error with status 2.
        const bool help = std::string_view(error.what()).empty();
        if (!help)
            std::cerr << name << ": " << error.what() << '\n';
        (help ? std::cout : std::cerr) << usage;
        return help ? 0 : 2;
    } catch (const std::exception& error) {
        std::cerr << name << ": " << error.what() << '\n';
        return 1;
    }
}

} // namespace simcommon
