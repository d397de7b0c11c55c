#pragma once

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The body of a registration: a JSON object whose fields are exactly those of its resource, each a
// text (bounded) or a boolean. The fields are kept in the order they came in.
namespace ravexsim {

// Why a body is refused; the message goes back to the client.
struct BodyError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline constexpr std::size_t maximumTextoBytes = 200;
inline constexpr std::size_t maximumObservacoesBytes = 2000;
inline constexpr std::size_t maximumNomeBytes = maximumTextoBytes;

struct Campo {
    enum class Tipo { Texto, Booleano };
    std::string nome;
    Tipo tipo = Tipo::Texto;
    std::size_t maximoBytes = maximumTextoBytes;
    bool naoVazio = false; // a text of blanks is refused
};

struct Contrato {
    std::vector<Campo> campos;
};

// The contract of each registration, by resource name ("grupos-referencia", "pontos-referencia",
// "produtos", "pedidos", "itens-pedido", "tipos-veiculo", "veiculos"); throws std::out_of_range
// for another name.
const Contrato& contratoDe(std::string_view recurso);

// The fields of OBJECT as CONTRATO wants them; throws BodyError naming the first field that is
// unknown, of the wrong type, too long, blank where it may not be, or missing.
nlohmann::ordered_json camposDe(const nlohmann::ordered_json& object, const Contrato& contrato);

// The fields of BODY, a JSON object text; throws BodyError as camposDe does, or when BODY is not
// a JSON object.
nlohmann::ordered_json lerCorpo(std::string_view body, const Contrato& contrato);

} // namespace ravexsim
