#pragma once

#include "webservices/parametrosintegracao.h"
#include "webservices/sessaointegracao.h"

#include <QtGlobal>

namespace webservices {

// The Ravex fleet registration of one vehicle: its type, its owner's id and the vehicle itself.
// Runs after the run's validation and login, for account ID_API; ends the run with the silent
// abort where a failed step says so.
void EnviaVeiculoRavex(SessaoIntegracao& sessao, const ParametrosIntegracao& parametros, qint64 idApi);

} // namespace webservices
