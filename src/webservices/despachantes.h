#pragma once

#include "webservices/operacaointegracao.h"

// The three runs of the monitoring screen, one per button: sending an order, fetching the planned
// routes and registering a vehicle. Each validates the company's parameters, logs in and then
// carries its operation; the layout decides the account, read from the parameters given.
namespace webservices {

// The action word each button records when it starts its run.
inline const QString acaoEnviaPedido = QStringLiteral("Envia Pedido");
inline const QString acaoProcessaRetorno = QStringLiteral("Processa Retorno");
inline const QString acaoEnviaCarga = QStringLiteral("Envia Carga");

// False when the validation or the login refused, or when the operation ended with an error
// (shown and logged); the memo holds the run's story either way.
bool OperacaoEnviaPedido(SessaoIntegracao& sessao, const ParametrosIntegracao& parametros);
bool OperacaoRoteirizadorRetorno(SessaoIntegracao& sessao, const ParametrosIntegracao& parametros);
bool OperacaoEnviaCarga(SessaoIntegracao& sessao, const ParametrosIntegracao& parametros);

} // namespace webservices
