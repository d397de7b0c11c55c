/*
 * Splits a command-line carrier at its first colon, checks the byte length of both parts and makes
 * up a name from the tax number when none is given.
 */
#include "transportadora.h"

#include "contrato.h"

namespace ravexsim {

Transportadora Transportadora::fromOption(std::string_view text) {
    const std::size_t colon = text.find(':');
    // Without a colon the count is npos and the whole text is taken; "12:A:B" gives "12" and the
    // name "A:B".
    const std::string_view cnpjCpf = text.substr(0, colon);
    const std::string_view nome =
        colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
    if (cnpjCpf.empty() || cnpjCpf.size() > maximumCnpjCpfBytes)
        throw std::invalid_argument("the tax number takes 1 to " + std::to_string(maximumCnpjCpfBytes) +
                                    " bytes");
    if (nome.size() > maximumTextoBytes)
        throw std::invalid_argument("the name takes at most " + std::to_string(maximumTextoBytes) + " bytes");
    return {{},
            std::string(cnpjCpf),
            nome.empty() ? "Transportadora " + std::string(cnpjCpf) : std::string(nome)};
}

} // namespace ravexsim
