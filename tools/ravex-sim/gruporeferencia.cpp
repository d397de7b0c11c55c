/*
 * Parses a registration body and returns its nome unchanged, blanks at the ends included. Members
 * are checked before nome is looked up, so an unknown field is reported ahead of a missing one.
 */
#include "gruporeferencia.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace ravexsim {

std::string readGrupoReferencia(std::string_view body) {
    // With exceptions off, malformed JSON comes back as a discarded value.
    const nlohmann::json document = nlohmann::json::parse(body, nullptr, false);
    if (document.is_discarded() || !document.is_object())
        throw BodyError("o corpo não é um objeto JSON");
    for (const auto& [name, value] : document.items()) {
        if (name != "nome")
            throw BodyError("campo desconhecido: " + name.substr(0, 100));
        if (!value.is_string())
            throw BodyError("o campo nome deve ser texto");
    }
    const auto nome = document.find("nome");
    if (nome == document.end())
        throw BodyError("falta o campo nome");
    const std::string& text = nome->get_ref<const std::string&>();
    // An empty text counts as blank too, since all_of holds for an empty range.
    if (std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; }))
        throw BodyError("o campo nome está vazio");
    if (text.size() > maximumNomeBytes)
        throw BodyError("o campo nome passa de " + std::to_string(maximumNomeBytes) + " bytes");
    return text;
}

} // namespace ravexsim
