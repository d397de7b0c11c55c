#pragma once

#include "failures.h"
#include "pathfindaccount.h"
#include "rota.h"
#include "state.h"
#include "tokens.h"
#include "transportadora.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// The Ravex service's paths: its OAuth2 token endpoint, the registrations (groups, points,
// products, orders and their items, vehicle types, vehicles), the routes and their items and the
// carriers behind a bearer token, and beside them the Pathfind account's JSON login, with the
// failures it is told to give, its state file and its request log.
namespace ravexsim {

inline constexpr const char* tokenPath = "/oauth/token";
inline constexpr const char* loginPath = "/pathfind/login";
inline constexpr const char* gruposReferenciaPath = "/api/v1/grupos-referencia";
inline constexpr const char* pontosReferenciaPath = "/api/v1/pontos-referencia";
inline constexpr const char* produtosPath = "/api/v1/produtos";
inline constexpr const char* pedidosPath = "/api/v1/pedidos";
inline constexpr const char* tiposVeiculoPath = "/api/v1/tipos-veiculo";
inline constexpr const char* veiculosPath = "/api/v1/veiculos";
inline constexpr const char* rotasPath = "/api/v1/rotas";
// With an order's id, a route's id or a tax number in place of the braces.
inline constexpr const char* itensPedidoPath = "/api/v1/pedidos/{id}/itens";
inline constexpr const char* itensRotaPath = "/api/v1/rotas/{id}/itens";
inline constexpr const char* transportadorasPath = "/api/v1/transportadoras/{cnpjCpf}";
inline constexpr std::size_t maximumRequestBytes = 64 * 1024;

struct Settings {
    std::string user;
    std::string password;
    std::optional<PathfindAccount> pathfind; // without it the login answers 404
    std::chrono::seconds tokenLifetime{3600};
    FailurePlan failures;
    std::optional<std::filesystem::path> state;
    std::optional<std::filesystem::path> log; // one line per request, without secrets
    std::vector<Rota> routeTable;             // handed out beside the planned routes
    std::vector<std::string> fleet;           // plates of the planned routes, in turn; none: no planning
    std::size_t ordersPerRoute = 5;
    std::vector<Transportadora> carriers; // known from the start (their ids given then)
};

class Simulator {
public:
    // Reads the state file when it exists and adds the carriers of SETTINGS it lacks; throws
    // StateError when it cannot be read.
    explicit Simulator(Settings settings);

    // Puts the routes on SERVER; the simulator must outlive it.
    void install(httplib::Server& server);

private:
    struct Answer;
    using Service = Answer (Simulator::*)(const std::string& resource, const httplib::Request& request);
    Answer token(const std::string& resource, const httplib::Request& request);
    Answer login(const std::string& resource, const httplib::Request& request);
    Answer registration(const std::string& resource, const httplib::Request& request);
    Answer routes(const std::string& resource, const httplib::Request& request);
    Answer routeItems(const std::string& resource, const httplib::Request& request);
    Answer carrier(const std::string& resource, const httplib::Request& request);
    // The refusal of a GET without a valid token, if any.
    std::optional<Answer> refusedGet(const httplib::Request& request);
    bool authorized(const httplib::Request& request);
    void handle(const std::string& resource, const httplib::Request& request, httplib::Response& response,
                Service serve);
    // How many requests of RESOURCE came so far, this one included.
    long long count(const std::string& resource);
    void record(const httplib::Request& request, const httplib::Response& response);
    // Writes STATE to the state file before the simulator takes it as its own.
    void save(const State& state) const;

    Settings settings_;
    Tokens tokens_;
    std::mutex stateMutex_;
    State state_;
    std::mutex logMutex_;
    std::ofstream log_;
    std::mutex countMutex_;
    std::map<std::string, long long, std::less<>> counts_;
};

} // namespace ravexsim
