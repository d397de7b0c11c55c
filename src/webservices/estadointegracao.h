#pragma once

#include <QString>

namespace webservices {

// What a web-service run remembers of its last failure, for the log row written when the run
// ends.
struct EstadoIntegracao {
    int statusCode = 0;    // HTTP status of the last exchange; 999 for a registry failure
    QString jsonEnvio;     // JSON sent by the step that failed
    QString jsonRetorno;   // error text of the last failure
    QString identificador; // step of the last failure, e.g. "Autenticação Pendente"
    bool erro = false;     // a failure was reported in this run
    QString recurso;       // resource of the step under way, named by the run's failure log
};

} // namespace webservices
