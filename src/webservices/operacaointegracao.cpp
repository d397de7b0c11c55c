/*
 * Opens a run and decides whether its operation may start. executaOperacao clears the texts of the
 * previous failure, has ValidaParametrizacao check the parameters, logs in, and then calls the
 * operation with the account id of the layout. Refusals before the operation leave their trace in
 * the session's state, while an exception from the operation is handed to encerraExecucaoComFalha.
 */
#include "webservices/operacaointegracao.h"

#include "webservices/autenticacao.h"
#include "webservices/execucaointegracao.h"
#include "webservices/registro.h"
#include "webservices/segredos.h"

namespace webservices {

namespace {

const QString apiNaoEncontrada = QStringLiteral("API não encontrada");

QString mensagemApiNaoParametrizada() {
    return QStringLiteral("Atenção, API para comunicação com sistema de monitoramento não parametrizada. "
                          "Verifique nos Parâmetros Comerciais, aba Sistema Monitoramento");
}

QString mensagemPgrNaoParametrizado() {
    return QStringLiteral("Atenção, Código PGR Padrão para comunicação com sistema de monitoramento não "
                          "parametrizada. Verifique nos Parâmetros Comerciais, aba Sistema Monitoramento");
}

// A run of this system concerns no load manifest, so no order can carry a Pathfind point of
// interest: the message names none.
QString mensagemPedidoSemPoi() {
    return QStringLiteral("Atenção, pedido sem poi de monitoramento informado. Integração com o Pathfind "
                          "não disponível para este envio");
}

struct Recusa {
    QString identificador;
    QString mensagem;
};

// Each refusal overwrites the step of the one before, so the state keeps the last rule that failed
// while the memo shows them all.
void recusa(SessaoIntegracao& sessao, const Recusa& motivo) {
    MemoProtegido(sessao.memo, sessao.cliente.mascara()).exibirLog(motivo.mensagem, ops::CorMemo::Vermelho);
    sessao.estado.statusCode = statusFalhaRegistro;
    sessao.estado.identificador = motivo.identificador;
    sessao.estado.erro = true;
}

} // namespace

bool ValidaParametrizacao(SessaoIntegracao& sessao, const ParametrosIntegracao& parametros) {
    const QString& layout = parametros.layout;
    bool valido = true;
    const auto regra = [&](bool falhou, const Recusa& motivo) {
        if (!falhou)
            return;
        recusa(sessao, motivo);
        valido = false;
    };
    const Recusa semApi{apiNaoEncontrada, mensagemApiNaoParametrizada()};
    regra(layout == QLatin1String("P") && !parametros.idApiPathfind, semApi);
    regra(layout == QLatin1String("X") && !parametros.idApiRavex, semApi);
    regra(layout == QLatin1String("T") && !parametros.idApiTrafegus, semApi);
    // Asks for the account as well, so that layout T without one gets the account message alone
    // and not this one on top.
    regra(layout == QLatin1String("T") && parametros.idApiTrafegus && parametros.codigoPgrPadrao.isEmpty(),
          {QStringLiteral("Código PGR Padrão não encontrada"), mensagemPgrNaoParametrizado()});
    // Reads valido after the rules above have run: layout P without an account is refused there,
    // and with one it is refused here, so P does not pass. A letter other than P, X or T meets no
    // rule and passes.
    regra(layout == QLatin1String("P") && valido,
          {QStringLiteral("Pedido sem poi de monitoramento"), mensagemPedidoSemPoi()});
    return valido;
}

bool executaOperacao(SessaoIntegracao& sessao, const ParametrosIntegracao& parametros,
                     const OperacaoIntegracao& operacao) {
    sessao.estado.jsonEnvio.clear();
    sessao.estado.jsonRetorno.clear();
    sessao.estado.identificador.clear();
    if (!ValidaParametrizacao(sessao, parametros))
        return false;
    const qint64 idApi = idApiDoLayout(parametros);
    sessao.estado.recurso = QString::fromLatin1(recursoAutenticacao);
    if (!Autenticacao(sessao, parametros.layout, idApi))
        return false;
    try {
        // An empty operation makes a run that only logs in; calling an empty std::function would
        // throw.
        if (operacao)
            operacao(sessao, idApi);
        // True means that no exception ended the operation. One that reports a refusal and
        // returns, as EnviaVeiculoRavex does for an unknown vehicle, also arrives here, with
        // estado.erro set.
        return true;
    } catch (const std::exception& erro) {
        encerraExecucaoComFalha(sessao, idApi, sessao.estado.recurso, erro);
        return false;
    }
}

} // namespace webservices
