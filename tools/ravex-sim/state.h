#pragma once

#include "gruporeferencia.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// What the simulator received and the ids it gave, as kept in its state file:
// {"proximoId": N, "gruposReferencia": [{"id": "1", "nome": "..."}, ...]}.
namespace ravexsim {

struct StateError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline constexpr std::size_t maximumStateBytes = 16 * 1024 * 1024;

struct State {
    long long proximoId = 1;
    std::vector<GrupoReferencia> gruposReferencia;

    // Registers NOME under the next id and returns the id.
    std::string registerGrupo(const std::string& nome);

    std::string toJson() const;
    // Throws StateError when TEXT is not a state file this simulator wrote.
    static State fromJson(std::string_view text);
};

} // namespace ravexsim
