#pragma once

#include "webservices/parametrosintegracao.h"
#include "webservices/sessaointegracao.h"

#include <QString>
#include <functional>

// The opening every web-service run shares: the company's parameters are checked, the account
// logs in, and only then does the operation run.
namespace webservices {

// Checks the company's web-service parameters for its layout letter. Every rule that fails shows
// its message in red, records status 999 and its step in the session's state; later rules still
// run. False when any rule failed.
bool ValidaParametrizacao(SessaoIntegracao& sessao, const ParametrosIntegracao& parametros);

// The work of one run after the login, given the account id of the layout.
using OperacaoIntegracao = std::function<void(SessaoIntegracao&, qint64 idApi)>;

// Validates, logs in with "Authenticate", then runs OPERACAO; false when the validation or the
// login refused (already reported, nothing logged) or when the operation ended with an error,
// which is shown and logged against the resource of the step under way.
bool executaOperacao(SessaoIntegracao& sessao, const ParametrosIntegracao& parametros,
                     const OperacaoIntegracao& operacao);

} // namespace webservices
