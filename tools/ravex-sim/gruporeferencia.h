#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// A reference group (customer type) registered with the service, and the reader of the body that
// registers one: a JSON object whose only field, "nome", is a text.
namespace ravexsim {

struct GrupoReferencia {
    std::string id; // given by the simulator, a whole number as text
    std::string nome;
};

// Why a body is refused; the message goes back to the client.
struct BodyError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline constexpr std::size_t maximumNomeBytes = 200;

// The "nome" of a registration body; throws BodyError when the body is not a JSON object, has a
// field other than "nome", a value that is not a text, or "nome" is missing, blank or too long.
std::string readGrupoReferencia(std::string_view body);

} // namespace ravexsim
