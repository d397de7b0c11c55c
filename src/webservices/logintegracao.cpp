/*
 * Writes the integration log: classes an exchange by its HTTP status, masks its texts, inserts the
 * row and, unless told otherwise, moves the resource's pointer. GravarLogIntegracao and both forms
 * of GravadorLog::grava end in gravaLinha and differ in how they find the resource and how long
 * their statements live. GravarLogIntegracao builds its statements anew for one row, while
 * GravadorLog keeps them prepared in Estado. No transaction is opened here, so keeping the row and
 * the pointer together is up to the caller.
 */
#include "webservices/logintegracao.h"

#include "dbengine/query.h"
#include "webservices/registro.h"

#include <QHash>
#include <QPair>
#include <optional>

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

// "Envio de Veículo Pendente" with Inclusao gives "Envio de Veículo Pendente INCLUSÃO"; an empty
// step gives plain "INCLUSÃO", without a leading blank.
QString identificadorLog(const QString& identificador, TipoLog tipo) {
    return identificador.isEmpty() ? palavraTipo(tipo) : identificador + ' ' + palavraTipo(tipo);
}

// The ranges have gaps: 414 is pending on the client's side, but 415 to 499 match no range and end
// as unknown, like 0. Only a 2xx status yields resolveIntegracao 0.
ClasseResultado classeResultado(int status) {
    if (status >= 200 && status <= 299)
        return {QStringLiteral("Integração Concluida"), 0};
    if ((status >= 300 && status <= 414) || status == statusFalhaRegistro)
        return {QStringLiteral("Integração Pendente (Cliente)"), 1};
    if (status >= 500 && status <= 511)
        return {QStringLiteral("Integração Pendente (Servidor)"), 1};
    return {QStringLiteral("ERRO DESCONHECIDO"), 1};
}

namespace {

// The statements of a log row. Kept prepared for a run that writes many.
struct ComandosLog {
    dbengine::Query agora;
    dbengine::Query log;
    dbengine::Query ponteiro;

    ComandosLog(dbengine::Database& database, bool manterPreparados, bool falhaEncerraTransacao = false)
        : agora(database, QStringLiteral("SELECT SYSDATE FROM DUAL"))
        , log(database, QStringLiteral(R"(
INSERT INTO VORTA_MAT.INTEGRACAO_LOG (ID_INTEGRACAO_LOG, ID_INTEGRACAO_RECURSO, TIMESTAMP_LOG, IDENTIFICADOR,
  CHAVE, SITUACAO, JSON_ENVIO, JSON_RETORNO, MENSAGEM_RETORNO, RESOLVE_INTEGRACAO)
VALUES (VORTA_MAT.SQ_INTEGRACAO_LOG.NEXTVAL, :RECURSO, :MOMENTO, :IDENTIFICADOR, :CHAVE, :SITUACAO, :ENVIO,
  :RETORNO, :MENSAGEM, :RESOLVE))"))
        , ponteiro(database, QStringLiteral(R"(
UPDATE VORTA_MAT.INTEGRACAO_RECURSO SET PONTEIRO_INTEGRACAO = :PONTEIRO
WHERE ID_INTEGRACAO_RECURSO = :RECURSO)")) {
        // The loop goes over pointers so that the settings reach the members themselves and not
        // copies of them.
        for (dbengine::Query* comando : {&agora, &log, &ponteiro})
            comando->keepPrepared(manterPreparados).failureEndsTransaction(falhaEncerraTransacao);
    }
};

void gravaLinha(ComandosLog& comandos, const RecursoIntegracao& recurso, const ChamadaLog& chamada,
                const MascaraSegredos& mascara) {
    // The caller's mask is copied because the password and token of this one resource are added to
    // it; the original stays as it was for the next row.
    MascaraSegredos segredos = mascara;
    segredos.acrescenta(recurso.senha);
    segredos.acrescenta(recurso.token);
    const ClasseResultado classe = classeResultado(chamada.status);
    const QString resposta = segredos.aplica(chamada.resposta);
    // The server's clock is read once and used for both the row and the pointer, so the two carry
    // the same moment.
    const QDateTime agora = comandos.agora.scalar().toDateTime();

    // The step is masked before it is cut: cutting first could leave the front part of a secret at
    // the edge, which the mask would no longer recognise.
    comandos.log.bind("RECURSO", recurso.idIntegracaoRecurso)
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
    comandos.log.exec();
    // A row whose call keeps the pointer still goes into the log; only the second statement is
    // skipped.
    if (!chamada.moveApontador)
        return;
    comandos.ponteiro.bind("PONTEIRO", textoPonteiro(agora)).bind("RECURSO", recurso.idIntegracaoRecurso);
    comandos.ponteiro.exec();
}

} // namespace

bool GravarLogIntegracao(dbengine::Database& database, const ChamadaLog& chamada,
                         const MascaraSegredos& mascara) {
    const std::optional<RecursoIntegracao> recurso = buscaRecurso(database, chamada.idApi, chamada.recurso);
    if (!recurso)
        return false;
    ComandosLog comandos(database, false);
    gravaLinha(comandos, *recurso, chamada, mascara);
    return true;
}

// Holds the database by reference, so the connection has to outlive the GravadorLog that owns this
// state.
struct GravadorLog::Estado {
    dbengine::Database& database;
    ComandosLog comandos;
    // An empty optional is kept as well, so a resource the account lacks is searched for once and
    // then refused from memory.
    QHash<QPair<qint64, QString>, std::optional<RecursoIntegracao>> recursos; // by account and upper name

    Estado(dbengine::Database& banco, bool falhaEncerraTransacao)
        : database(banco)
        , comandos(banco, true, falhaEncerraTransacao) {}
};

GravadorLog::GravadorLog(dbengine::Database& database, bool falhaEncerraTransacao)
    : estado_(std::make_unique<Estado>(database, falhaEncerraTransacao)) {}

// Defaulted here and not in the header, because unique_ptr needs the complete Estado to destroy
// it.
GravadorLog::~GravadorLog() = default;

bool GravadorLog::grava(const ChamadaLog& chamada, const MascaraSegredos& mascara) {
    // The name is folded to upper case, so "enviarVeiculo" and "ENVIARVEICULO" share one entry per
    // account.
    const QPair<qint64, QString> chave{chamada.idApi, chamada.recurso.toUpper()};
    auto encontrado = estado_->recursos.find(chave);
    if (encontrado == estado_->recursos.end())
        encontrado =
            estado_->recursos.insert(chave, buscaRecurso(estado_->database, chamada.idApi, chamada.recurso));
    if (!*encontrado)
        return false;
    gravaLinha(estado_->comandos, **encontrado, chamada, mascara);
    return true;
}

// Goes past the cache altogether: the password and token masked are those of the resource passed
// in.
void GravadorLog::grava(const ChamadaLog& chamada, const MascaraSegredos& mascara, const RecursoIntegracao& recurso) {
    gravaLinha(estado_->comandos, recurso, chamada, mascara);
}

} // namespace webservices
