#pragma once

#include <csignal>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

// What every local simulator program shares: its command line (options with one value each), its
// listeners (http and https on the loopback, port 0 for a free one, a self-signed certificate when
// none is given), the ready file that announces them, and the stop on SIGTERM or SIGINT.
namespace simcommon {

// Wrong usage: the program prints its usage and ends with status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Arguments {
public:
    // Every option takes one value and may be given once; "--help" throws an empty UsageError.
    Arguments(int argc, char** argv, const std::vector<std::string>& known);

    std::optional<std::string> value(const std::string& option) const;
    std::string required(const std::string& option) const;
    // A whole number from 0 to MAXIMUM.
    std::optional<long long> number(const std::string& option, long long maximum) const;
    // The option's value, else the environment variable's, else a UsageError.
    std::string secret(const std::string& option, const char* environmentVariable) const;

private:
    std::map<std::string, std::string> given_;
};

// The options every simulator takes for its listeners: --host, --http-port, --https-port,
// --cert, --key, --ready-file.
struct ListenerOptions {
    std::string host = "127.0.0.1";
    std::optional<int> httpPort;
    std::optional<int> httpsPort;
    std::string cert;
    std::string key;
    std::string readyFile;

    static const std::vector<std::string>& names();
    static ListenerOptions from(const Arguments& arguments);
};

// Puts a simulator's routes on a server; SCHEME is "http" or "https".
using Installer = std::function<void(httplib::Server& server, const std::string& scheme)>;

// Listens as OPTIONS say, prints one line per listener ("http://127.0.0.1:PORT",
// "https://localhost:PORT") and writes them to the ready file, serves until one of STOP_SIGNALS
// arrives, and returns 0. Throws std::runtime_error when a port is busy or the certificate unusable.
int serve(const ListenerOptions& options, const Installer& install, const sigset_t& stopSignals);

// The main of a simulator: blocks the stop signals for every thread, then runs RUN with the
// parsed arguments. Usage errors exit 2 with USAGE, other errors 1, each with NAME before it.
int runProgram(const char* name, const char* usage, int argc, char** argv,
               const std::function<int(int argc, char** argv, const sigset_t& stopSignals)>& run);

// Writes TEXT to FILE through a temporary file and a rename, so that a reader never sees it half.
void writeAtomically(const std::string& file, const std::string& text);

} // namespace simcommon
