#pragma once

#include "webservices/parametrosintegracao.h"
#include "webservices/sessaointegracao.h"

#include <QtGlobal>

namespace webservices {

// The Ravex route retrieval: the routes planned since the last retrieval, each an import header and a load manifest with its orders linked.
// Runs after the run's validation and login, for account ID_API; ends the run with the silent
// abort where a failed step says so.
void RetornoRotasRavex(SessaoIntegracao& sessao, const ParametrosIntegracao& parametros, qint64 idApi);

} // namespace webservices
