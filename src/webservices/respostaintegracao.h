#pragma once

#include <QString>
#include <nlohmann/json.hpp>

namespace webservices {

// The answer to an operation's request: its status, its text and the text read as JSON (null
// when it is not a JSON object).
struct RespostaIntegracao {
    int status = 0;
    QString texto;
    nlohmann::json json;

    // The first scalar field of that name anywhere in the answer (getCamposJsonString).
    QString campo(const QString& nome) const;
};

// Ravex's success: status 200 and "success" true.
bool sucessoRavex(const RespostaIntegracao& resposta);

} // namespace webservices
