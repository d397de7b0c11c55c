#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace dbengine {
class Database;
}

namespace webservices {

// The web-service columns of a company's row of VORTA_VEN.PARAMETROS; an account id is empty
// when its column is null.
struct ParametrosIntegracao {
    QString layout; // "P" Pathfind, "T" Trafegus, "X" Ravex; anything else: no web service
    std::optional<qint64> idApiPathfind;
    std::optional<qint64> idApiTrafegus;
    std::optional<qint64> idApiRavex;
    QString codigoPgrPadrao;
    QString idEmpresaRavex;     // the company's unit id in Ravex
    QString idEmbarcadorRavex;  // the company's shipper id in Ravex
};

// The parameters of company CODIGO_EMPRESA; when its row is missing or has no layout letter,
// company 1's row (the single row installations keep). Empty parameters when neither has one.
ParametrosIntegracao leParametrosIntegracao(dbengine::Database& database, int codigoEmpresa);

// The registry account of the layout: Pathfind, Trafegus or Ravex id by letter; 0 otherwise.
qint64 idApiDoLayout(const ParametrosIntegracao& parametros);

} // namespace webservices
