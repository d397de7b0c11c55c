#pragma once

#include <QString>
#include <QtGlobal>

namespace webservices {

// One endpoint of a service account of the API registry, as an operation uses it: the resource
// row of VORTA_MAT.INTEGRACAO_RECURSO with its account's row of VORTA_MAT.INTEGRACAO_API.
struct RecursoIntegracao {
    qint64 idIntegracaoApi = 0;
    QString integracao;  // the account's name
    QString operador;    // the account's domain, trimmed (Pathfind's operator code)
    QString usuario;     // trimmed
    QString senha;       // trimmed
    QString token;       // the last access token, trimmed
    QString nomeRecurso; // upper case
    QString recurso;     // the endpoint's URL, placeholders and all
    qint64 idIntegracaoRecurso = 0;
    QString dataInicial; // the last exchange logged, "dd/MM/yyyy hh:mm:ss"; empty when none

    bool temCredenciais() const { return !usuario.isEmpty() && !senha.isEmpty(); }
};

} // namespace webservices
