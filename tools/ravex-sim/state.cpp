#include "state.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace ravexsim {

std::string State::registerGrupo(const std::string& nome) {
    if (proximoId == std::numeric_limits<long long>::max())
        throw StateError("no id left");
    std::string id = std::to_string(proximoId++);
    gruposReferencia.push_back({id, nome});
    return id;
}

std::string State::toJson() const {
    nlohmann::ordered_json grupos = nlohmann::ordered_json::array();
    for (const GrupoReferencia& grupo : gruposReferencia)
        grupos.push_back({{"id", grupo.id}, {"nome", grupo.nome}});
    const nlohmann::ordered_json document{{"proximoId", proximoId}, {"gruposReferencia", grupos}};
    return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + '\n';
}

State State::fromJson(std::string_view text) {
    if (text.size() > maximumStateBytes)
        throw StateError("the state file is too large");
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object())
        throw StateError("the state file is not a JSON object");
    const auto proximo = document.find("proximoId");
    if (proximo == document.end() || !proximo->is_number_integer() || proximo->get<long long>() < 1)
        throw StateError("proximoId must be a whole number from 1");
    State state;
    state.proximoId = proximo->get<long long>();
    const auto grupos = document.find("gruposReferencia");
    if (grupos == document.end() || !grupos->is_array())
        throw StateError("gruposReferencia must be a list");
    for (const nlohmann::json& grupo : *grupos) {
        if (!grupo.is_object() || !grupo.contains("id") || !grupo.contains("nome") || !grupo["id"].is_string() ||
            !grupo["nome"].is_string())
            throw StateError("each of gruposReferencia has a text id and nome");
        state.gruposReferencia.push_back({grupo["id"].get<std::string>(), grupo["nome"].get<std::string>()});
    }
    return state;
}

} // namespace ravexsim
