#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A route the service hands out: from the route table given at start, or planned by the
// simulator from the orders it received.
//
// The table is a JSON list of
//   {"id": "R1", "placa": "ABC-1234", "distanciaAjustadaemMetros": 12345.6 or "12,5",
//    "data": "2026-12-18T10:00:00" (optional), "itens": [{"numero": 101 or "101", "ordemCarregamento": 1 or
//    null}]}
// and the state file keeps a planned route in the same shape, its "data" given and each item
// with its "id" and "pedidoId" too.
namespace ravexsim {

struct RouteTableError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline constexpr std::size_t maximumRouteTableBytes = 4 * 1024 * 1024;
inline constexpr std::size_t maximumRotas = 1000;
inline constexpr std::size_t maximumItensPorRota = 1000;
inline constexpr int maximumOrdemCarregamento = 100000;

struct Rota {
    struct Item {
        std::string id;
        std::string pedidoId;          // the received order's id; empty for a table route
        nlohmann::ordered_json numero; // a whole number, or a text sent as given
        std::optional<int> ordemCarregamento;
    };

    std::string id;
    std::string placa;
    nlohmann::ordered_json distanciaAjustadaemMetros; // a number, or a text sent as given
    std::optional<std::string>
        data; // "yyyy-MM-ddThh:mm:ss[.zzz]"; a table route without it is in every period
    std::vector<Item> itens;

    enum class Origem { Tabela, Planejada };
    nlohmann::ordered_json toJson(Origem origem) const;
    // Throws RouteTableError naming what is wrong.
    static Rota fromJson(const nlohmann::ordered_json& object, Origem origem);
};

// The routes of a route table; throws RouteTableError naming the route and field that are wrong.
std::vector<Rota> readRouteTable(std::string_view text);

} // namespace ravexsim
