#pragma once

#include "webservices/parametrosintegracao.h"
#include "webservices/sessaointegracao.h"

#include <QString>
#include <QtGlobal>
#include <optional>

namespace dbengine {
class Database;
}

namespace webservices {

// The Ravex route retrieval: the routes planned since the last retrieval, each an import header and
// a load manifest with its orders linked. Runs after the run's validation and login, for account
// ID_API and the session's company; ends the run with the silent abort where a failed step says
// so. Each route's orders are linked in one transaction, committed once every order was looked at;
// its header and manifest are written with its first accepted order, so a route none of whose
// orders is accepted leaves neither, and an error on the way undoes the route whole. The headers written are
// handed out in the session (retornosImportados); a refused order ends the retrieval after its
// route (retornoInterrompido), before the final log row that moves the period on.
void RetornoRotasRavex(SessaoIntegracao& sessao, const ParametrosIntegracao& parametros, qint64 idApi);

// The active vehicle (CODIGO_EQUIPAMENTO) whose plate, trimmed and with every hyphen a blank,
// equals PLACA treated the same way; the lowest code when several do.
std::optional<qint64> BuscaVeiculoPlaca(dbengine::Database& database, const QString& placa);

} // namespace webservices
