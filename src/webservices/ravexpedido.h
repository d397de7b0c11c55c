#pragma once

#include "webservices/parametrosintegracao.h"
#include "webservices/sessaointegracao.h"

#include <QtGlobal>

namespace webservices {

// The Ravex order run: the order's customer type, customer and products that Ravex does not know yet, then the order and its items, each accepted record keeping the id Ravex gave, and the order recorded as sent.
// Runs after the run's validation and login, for account ID_API; ends the run with the silent
// abort where a failed step says so.
void EnviaPedidoRavex(SessaoIntegracao& sessao, const ParametrosIntegracao& parametros, qint64 idApi);

} // namespace webservices
