#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// A carrier the service knows, found by its tax number (CNPJ or CPF).
namespace ravexsim {

struct Transportadora {
    std::string id; // a whole number as text
    std::string cnpjCpf;
    std::string nome;

    // A carrier given on the command line as "CNPJ[:NOME]", without an id yet; throws
    // std::invalid_argument when the tax number is empty or either part is too long.
    static Transportadora fromOption(std::string_view text);
};

inline constexpr std::size_t maximumCnpjCpfBytes = 50;

} // namespace ravexsim
