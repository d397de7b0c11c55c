/*
 * Binds each of the three runs to its Ravex operation and passes it through one shared path,
 * executaOperacao, whose outcome is returned unchanged.
 */
#include "webservices/despachantes.h"

#include "webservices/ravexfrota.h"
#include "webservices/ravexpedido.h"
#include "webservices/ravexrotas.h"

namespace webservices {

namespace {

using Operacao = void (*)(SessaoIntegracao&, const ParametrosIntegracao&, qint64);

// The lambda adapts a three-argument operation to the callback executaOperacao expects, adding the
// parameters to the session and account it receives.
bool despacha(SessaoIntegracao& sessao, const ParametrosIntegracao& parametros, Operacao operacao) {
    return executaOperacao(sessao, parametros, [&parametros, operacao](SessaoIntegracao& s, qint64 idApi) {
        operacao(s, parametros, idApi);
    });
}

} // namespace

bool OperacaoEnviaPedido(SessaoIntegracao& sessao, const ParametrosIntegracao& parametros) {
    return despacha(sessao, parametros, EnviaPedidoRavex);
}

bool OperacaoRoteirizadorRetorno(SessaoIntegracao& sessao, const ParametrosIntegracao& parametros) {
    return despacha(sessao, parametros, RetornoRotasRavex);
}

bool OperacaoEnviaCarga(SessaoIntegracao& sessao, const ParametrosIntegracao& parametros) {
    return despacha(sessao, parametros, EnviaVeiculoRavex);
}

} // namespace webservices
