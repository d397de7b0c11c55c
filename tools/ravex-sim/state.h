#pragma once

#include "pedido.h"
#include "registro.h"
#include "rota.h"
#include "transportadora.h"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// What the simulator received, the carriers it knows, the routes it planned and the next id it
// gives, as kept in its state file:
//   {"proximoId": N, "gruposReferencia": [{"id": "1", "nome": "..."}, ...], "pontosReferencia": [...],
//    "produtos": [...], "pedidos": [{"id": .., <fields>, "itens": [{"id": .., <fields>}]}],
//    "tiposVeiculo": [...], "transportadoras": [{"id", "cnpjCpf", "nome"}], "veiculos": [...],
//    "rotas": [<planned routes>]}
// each registration with its body's fields as received, in their order.
namespace ravexsim {

struct StateError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline constexpr std::size_t maximumStateBytes = 16 * 1024 * 1024;
inline constexpr std::size_t maximumNumeroDigits = 18;

struct State {
    long long proximoId = 1;
    std::vector<Registro> gruposReferencia;
    std::vector<Registro> pontosReferencia;
    std::vector<Registro> produtos;
    std::vector<Pedido> pedidos;
    std::vector<Registro> tiposVeiculo;
    std::vector<Transportadora> transportadoras;
    std::vector<Registro> veiculos;
    std::vector<Rota> rotas; // planned by the simulator

    // The next id, as text.
    std::string novoId();

    // Registers the fields of a body of RECURSO (a name contratoDe knows; PEDIDO_ID the order of an
    // "itens-pedido") under a new id and returns the id. Throws BodyError, taking no id, when a
    // reference is unknown or a value breaks the resource's rules.
    std::string cadastrar(std::string_view recurso, const nlohmann::ordered_json& campos,
                          const std::string& pedidoId = {});

    // Adds CARRIER under a new id unless its tax number is known.
    void conhecer(Transportadora carrier);
    // The carrier of a tax number, its digits compared without the punctuation.
    const Transportadora* transportadora(std::string_view cnpjCpf) const;
    const Pedido* pedido(std::string_view id) const;
    const Rota* rota(std::string_view id) const;

    // Groups the orders on no route yet, in the order they came, into routes of up to
    // PEDIDOS_POR_ROTA orders, with the plates of FROTA in turn, planned at AGORA.
    void planejar(const std::vector<std::string>& frota, std::size_t pedidosPorRota,
                  const std::string& agora);

    std::string toJson() const;
    // Throws StateError when TEXT is not a state file this simulator wrote.
    static State fromJson(std::string_view text);
};

} // namespace ravexsim
