#include "webservices/logintegracao.h"

#include "dbengine/query.h"
#include "webservices/registro.h"

namespace webservices {

namespace {

// Widths of the log's text columns; a longer text is cut rather than refused by the engine.
constexpr qsizetype larguraIdentificador = 500;
constexpr qsizetype larguraChave = 100;

} // namespace

QString palavraTipo(TipoLog tipo) {
    switch (tipo) {
    case TipoLog::Inclusao:
        return QStringLiteral("INCLUSÃO");
    case TipoLog::Alteracao:
        return QStringLiteral("ALTERAÇÃO");
    case TipoLog::Consulta:
        return QStringLiteral("CONSULTA");
    case TipoLog::Exclusao:
        return QStringLiteral("EXCLUSÃO");
    case TipoLog::Patch:
        return QStringLiteral("PATCH");
    }
    return {};
}

QString identificadorLog(const QString& identificador, TipoLog tipo) {
    return identificador.isEmpty() ? palavraTipo(tipo) : identificador + ' ' + palavraTipo(tipo);
}

ClasseResultado classeResultado(int status) {
    if (status >= 200 && status <= 299)
        return {QStringLiteral("Integração Concluida"), 0};
    if ((status >= 300 && status <= 414) || status == statusFalhaRegistro)
        return {QStringLiteral("Integração Pendente (Cliente)"), 1};
    if (status >= 500 && status <= 511)
        return {QStringLiteral("Integração Pendente (Servidor)"), 1};
    return {QStringLiteral("ERRO DESCONHECIDO"), 1};
}

bool GravarLogIntegracao(dbengine::Database& database, const ChamadaLog& chamada,
                         const MascaraSegredos& mascara) {
    const std::optional<RecursoIntegracao> recurso = buscaRecurso(database, chamada.idApi, chamada.recurso);
    if (!recurso)
        return false;
    MascaraSegredos segredos = mascara;
    segredos.acrescenta(recurso->senha);
    segredos.acrescenta(recurso->token);
    const ClasseResultado classe = classeResultado(chamada.status);
    const QString resposta = segredos.aplica(chamada.resposta);
    const QDateTime agora = dataHoraServidor(database);

    dbengine::Query log(database, R"(
INSERT INTO VORTA_MAT.INTEGRACAO_LOG (ID_INTEGRACAO_LOG, ID_INTEGRACAO_RECURSO, TIMESTAMP_LOG, IDENTIFICADOR,
  CHAVE, SITUACAO, JSON_ENVIO, JSON_RETORNO, MENSAGEM_RETORNO, RESOLVE_INTEGRACAO)
VALUES (VORTA_MAT.SQ_INTEGRACAO_LOG.NEXTVAL, :RECURSO, :MOMENTO, :IDENTIFICADOR, :CHAVE, :SITUACAO, :ENVIO,
  :RETORNO, :MENSAGEM, :RESOLVE))");
    log.bind("RECURSO", recurso->idIntegracaoRecurso)
        .bind("MOMENTO", agora)
        .bind(
            "IDENTIFICADOR",
            segredos.aplica(identificadorLog(chamada.identificador, chamada.tipo)).left(larguraIdentificador))
        .bind("CHAVE", chamada.chave.left(larguraChave))
        .bind("SITUACAO", classe.situacao)
        .bind("ENVIO", segredos.aplica(chamada.enviado))
        .bind("RETORNO", resposta)
        .bind("MENSAGEM", resposta)
        .bind("RESOLVE", classe.resolveIntegracao);
    log.exec();
    if (!chamada.moveApontador)
        return true;

    dbengine::Query ponteiro(database, R"(
UPDATE VORTA_MAT.INTEGRACAO_RECURSO SET PONTEIRO_INTEGRACAO = :PONTEIRO
WHERE ID_INTEGRACAO_RECURSO = :RECURSO)");
    ponteiro.bind("PONTEIRO", textoPonteiro(agora)).bind("RECURSO", recurso->idIntegracaoRecurso);
    ponteiro.exec();
    return true;
}

} // namespace webservices
