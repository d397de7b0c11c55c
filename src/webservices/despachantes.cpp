#include "webservices/despachantes.h"

#include "operations/memo.h"
#include "webservices/segredos.h"

namespace webservices {

namespace {

// The operation of a run whose requests this version does not make yet: the run still validates
// and logs in, and says so in the memo.
OperacaoIntegracao operacaoIndisponivel(const QString& aviso) {
    return [aviso](SessaoIntegracao& sessao, qint64) {
        MemoProtegido(sessao.memo, sessao.cliente.mascara()).exibirLog(aviso, ops::CorMemo::Destaque);
    };
}

} // namespace

bool OperacaoEnviaPedido(SessaoIntegracao& sessao, const ParametrosIntegracao& parametros) {
    return executaOperacao(
        sessao, parametros,
        operacaoIndisponivel(QStringLiteral("O envio de pedidos ao Ravex 2.0 ainda não está disponível nesta versão.")));
}

bool OperacaoRoteirizadorRetorno(SessaoIntegracao& sessao, const ParametrosIntegracao& parametros) {
    return executaOperacao(
        sessao, parametros,
        operacaoIndisponivel(QStringLiteral("O retorno de rotas do Ravex 2.0 ainda não está disponível nesta versão.")));
}

bool OperacaoEnviaCarga(SessaoIntegracao& sessao, const ParametrosIntegracao& parametros) {
    return executaOperacao(
        sessao, parametros,
        operacaoIndisponivel(QStringLiteral("O cadastro de veículos no Ravex 2.0 ainda não está disponível nesta versão.")));
}

} // namespace webservices
