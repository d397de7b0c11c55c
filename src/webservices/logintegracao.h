#pragma once

#include "webservices/recursointegracao.h"
#include "webservices/segredos.h"

#include <QString>
#include <QtGlobal>
#include <memory>

namespace dbengine {
class Database;
}

// The integration log VORTA_MAT.INTEGRACAO_LOG: one row per web-service exchange, classed by the
// HTTP status, with the resource's pointer moved to the time of the exchange.
namespace webservices {

// What an exchange did, in the order of the HTTP methods POST, PUT, GET, DELETE, PATCH.
enum class TipoLog { Inclusao = 0, Alteracao = 1, Consulta = 2, Exclusao = 3, Patch = 4 };

// "INCLUSÃO", "ALTERAÇÃO", "CONSULTA", "EXCLUSÃO", "PATCH".
QString palavraTipo(TipoLog tipo);
// The step followed by a blank and the kind's word; the word alone for no step.
QString identificadorLog(const QString& identificador, TipoLog tipo);

struct ClasseResultado {
    QString situacao;
    int resolveIntegracao = 1; // 1: the exchange still needs attention
};
// 2xx concluded; 300-414 and 999 pending on the client's side; 500-511 on the server's; anything
// else (0 included) unknown.
ClasseResultado classeResultado(int status);

struct ChamadaLog {
    QString recurso; // the resource's name in the registry
    TipoLog tipo = TipoLog::Inclusao;
    QString identificador;
    QString resposta; // the answer's text, or the error's
    QString enviado;  // the JSON sent
    QString chave;    // the business key of the record concerned
    int status = 0;
    qint64 idApi = 0;
    // Whether the exchange moves the resource's pointer: the failure that ended a run does not, so
    // the period a retrieval reads from that pointer is asked again by the next run.
    bool moveApontador = true;
};

// Appends the row and moves the resource's pointer to the server's now, "dd/MM/yyyy hh:mm:ss".
// Nothing is written when the account has no such resource (false). The texts sent and received
// are written with their secrets masked: those MASCARA knows, and the account's password and token.
bool GravarLogIntegracao(dbengine::Database& database, const ChamadaLog& chamada,
                         const MascaraSegredos& mascara = {});

// GravarLogIntegracao for a run that writes many rows (one per order of a retrieval): each resource
// is looked up once, with the password and token it had then, and the statements stay prepared.
// Let it go before its connection closes.
class GravadorLog {
public:
    // FALHA_ENCERRA_TRANSACAO: the caller rolls its transaction back when a row cannot be written,
    // so on PostgreSQL the statements run without the savepoint that would undo only themselves.
    explicit GravadorLog(dbengine::Database& database, bool falhaEncerraTransacao = false);
    ~GravadorLog();
    GravadorLog(const GravadorLog&) = delete;
    GravadorLog& operator=(const GravadorLog&) = delete;

    bool grava(const ChamadaLog& chamada, const MascaraSegredos& mascara = {});
    // The row of an exchange that looked its resource up itself (RECURSO, not kept).
    void grava(const ChamadaLog& chamada, const MascaraSegredos& mascara, const RecursoIntegracao& recurso);

private:
    struct Estado;
    std::unique_ptr<Estado> estado_;
};

} // namespace webservices
