#pragma once

#include "failures.h"
#include "pathfindaccount.h"
#include "state.h"
#include "tokens.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// The Ravex service's paths: its OAuth2 token endpoint, the reference-group registration behind a
// bearer token, and beside them the Pathfind account's JSON login, with the failures it is told
// to give, its state file and its request log.
namespace ravexsim {

inline constexpr const char* tokenPath = "/oauth/token";
inline constexpr const char* loginPath = "/pathfind/login";
inline constexpr const char* gruposReferenciaPath = "/api/v1/grupos-referencia";
inline constexpr std::size_t maximumRequestBytes = 64 * 1024;

struct Settings {
    std::string user;
    std::string password;
    std::optional<PathfindAccount> pathfind; // without it the login answers 404
    std::chrono::seconds tokenLifetime{3600};
    FailurePlan failures;
    std::optional<std::filesystem::path> state;
    std::optional<std::filesystem::path> log; // one line per request, without secrets
};

class Simulator {
public:
    // Reads the state file when it exists; throws StateError when it cannot be read.
    explicit Simulator(Settings settings);

    // Puts the routes on SERVER; the simulator must outlive it.
    void install(httplib::Server& server);

private:
    struct Answer;
    Answer token(const httplib::Request& request);
    Answer login(const httplib::Request& request);
    Answer registerGrupo(const httplib::Request& request);
    bool authorized(const httplib::Request& request);
    void handle(const std::string& resource, const httplib::Request& request, httplib::Response& response,
                Answer (Simulator::*serve)(const httplib::Request&));
    void record(const httplib::Request& request, const httplib::Response& response);
    // Writes STATE to the state file before the simulator takes it as its own.
    void save(const State& state) const;

    Settings settings_;
    Tokens tokens_;
    std::mutex stateMutex_;
    State state_;
    std::mutex logMutex_;
    std::ofstream log_;
};

} // namespace ravexsim
