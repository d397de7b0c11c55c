/*
 * Sends one request of a run and settles what follows from its answer, and writes the closing log
 * row of a run that failed. executaRequisicao builds the HTTP call from the registry's URL and the
 * request's body; registraSucesso then stores an accepted answer's effect and log row. A refused
 * answer or an exception leaves its details in the session's state instead.
 * encerraExecucaoComFalha fills its row from that state, so it has to run before the state is
 * cleared for another run.
 */
#include "webservices/execucaointegracao.h"

#include "operations/transaction.h"
#include "webservices/operacaoabortada.h"
#include "webservices/registro.h"

#include <QRegularExpression>
#include <optional>

namespace webservices {

namespace {

constexpr qint64 tamanhoMaximoResposta = 4 * 1024 * 1024;

RespostaIntegracao leResposta(const net::HttpResponse& recebida) {
    RespostaIntegracao resposta;
    resposta.status = recebida.status;
    resposta.texto = recebida.text();
    // Parsed with exceptions off: broken JSON, plain text or an array leaves json at its default,
    // while the raw text stays available for the memo and the log.
    nlohmann::json json = nlohmann::json::parse(recebida.body.constBegin(), recebida.body.constEnd(), nullptr, false);
    if (json.is_object())
        resposta.json = std::move(json);
    return resposta;
}

void registraSucesso(SessaoIntegracao& sessao, qint64 idApi, const RecursoIntegracao& recurso,
                     const RequisicaoIntegracao& requisicao, const RespostaIntegracao& resposta,
                     const QString& enviado) {
    sessao.estado.statusCode = resposta.status;
    // The id the service gave and the exchange's log row are kept together, in one commit.
    std::optional<ops::TransactionGuard> transacao;
    // A caller already in a transaction keeps control of the commit, so none is opened here.
    if (!sessao.database.inTransaction())
        transacao.emplace(sessao.database);
    // Runs before the log row is filled, because an effect may write the id received into
    // identificadorSucesso of this same request, as the Ravex vehicle steps do.
    if (requisicao.efeitoBanco)
        requisicao.efeitoBanco(resposta);
    ChamadaLog chamada;
    chamada.recurso = requisicao.recurso;
    chamada.tipo = requisicao.tipo;
    chamada.identificador = requisicao.identificadorSucesso;
    chamada.resposta = resposta.texto;
    chamada.enviado = enviado;
    chamada.chave = requisicao.chaveDaResposta ? requisicao.chaveDaResposta(resposta) : requisicao.chave;
    chamada.status = resposta.status;
    chamada.idApi = idApi;
    gravadorLog(sessao).grava(chamada, sessao.cliente.mascara(), recurso);
    if (transacao)
        transacao->commit();
    // Shown after the commit, so that green never announces work a failing effect or log row
    // stopped.
    if (!requisicao.textoSucesso.isEmpty())
        MemoProtegido(sessao.memo, sessao.cliente.mascara()).exibirLog(requisicao.textoSucesso, ops::CorMemo::Verde);
}

} // namespace

QString substituiMarcadores(QString url, const QList<QPair<QString, QString>>& marcadores) {
    for (const auto& [marcador, valor] : marcadores) {
        // The lookahead keeps a marker from matching the start of a longer word: with marker "id"
        // and value 7, "/id/idade" becomes "/7/idade".
        const QRegularExpression palavra(QRegularExpression::escape(marcador) + QStringLiteral("(?![A-Za-z0-9_])"));
        url.replace(palavra, net::urlEncoded(valor));
    }
    return url;
}

bool executaRequisicao(SessaoIntegracao& sessao, qint64 idApi, const RequisicaoIntegracao& requisicao) {
    // Set before the lookup, so that an error from here on is logged against this resource.
    sessao.estado.recurso = requisicao.recurso;
    MemoProtegido memo(sessao.memo, sessao.cliente.mascara());
    memo.exibirLog(requisicao.progresso, ops::CorMemo::Preto);
    const std::optional<RecursoIntegracao> recurso =
        consultaRecurso(sessao.database, idApi, requisicao.recurso, memo, sessao.estado);
    if (!recurso) {
        if (requisicao.encerraExecucao)
            throw OperacaoAbortada();
        return false;
    }
    const QString enviado = QString::fromStdString(requisicao.corpo.dump());
    const QString url = substituiMarcadores(recurso->recurso, requisicao.marcadores) + requisicao.sufixoUrl;
    net::HttpRequest pedido = net::jsonRequest(requisicao.metodo, url, enviado.toUtf8());
    pedido.maxBodyBytes = tamanhoMaximoResposta;
    int status = 0;
    QString texto;
    try {
        const RespostaIntegracao resposta = leResposta(sessao.cliente.envia(pedido));
        status = resposta.status;
        texto = resposta.texto;
        if (requisicao.sucesso(resposta)) {
            registraSucesso(sessao, idApi, *recurso, requisicao, resposta, enviado);
            return true;
        }
    } catch (const std::exception& erro) {
        // Errors of registraSucesso land here too: if its effect or log row throws after a 200,
        // the exchange counts as failed with status 200 and the exception's text. When the sending
        // itself throws, status is still 0.
        texto = QString::fromUtf8(erro.what());
    }
    sessao.estado.statusCode = status;
    sessao.estado.jsonEnvio = sessao.cliente.mascara().aplica(enviado);
    sessao.estado.identificador = requisicao.identificadorPendente;
    sessao.estado.erro = true;
    memo.exibirLog(requisicao.textoFalha + texto + requisicao.fechamentoFalha, ops::CorMemo::Vermelho);
    // Thrown outside the try, whose handler would otherwise catch it as a std::exception.
    if (requisicao.encerraExecucao)
        throw OperacaoAbortada();
    return false;
}

void encerraExecucaoComFalha(SessaoIntegracao& sessao, qint64 idApi, const QString& recurso,
                             const std::exception& erro) {
    sessao.estado.jsonRetorno = sessao.cliente.mascara().aplica(QString::fromUtf8(erro.what()));
    MemoProtegido(sessao.memo, sessao.cliente.mascara()).exibirLog(sessao.estado.jsonRetorno, ops::CorMemo::Preto);
    ChamadaLog chamada;
    chamada.recurso = recurso;
    chamada.identificador = sessao.estado.identificador;
    chamada.resposta = sessao.estado.jsonRetorno;
    chamada.enviado = sessao.estado.jsonEnvio;
    chamada.chave = textoChave(sessao.sequencialRomaneio);
    chamada.status = sessao.estado.statusCode;
    chamada.idApi = idApi;
    chamada.moveApontador = false;
    GravarLogIntegracao(sessao.database, chamada, sessao.cliente.mascara());
}

} // namespace webservices
