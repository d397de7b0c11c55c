#pragma once

#include "webservices/estadointegracao.h"
#include "webservices/recursointegracao.h"
#include "webservices/tokenintegracao.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace dbengine {
class Database;
}
namespace ops {
class Memo;
}

// The API registry: every endpoint and credential of a web service is a resource row of
// VORTA_MAT.INTEGRACAO_RECURSO under its account's row of VORTA_MAT.INTEGRACAO_API, asked for by
// account id and resource name.
namespace webservices {

// The status a run records for a registry or configuration failure.
constexpr int statusFalhaRegistro = 999;

QString mensagemRecursoNaoParametrizado();

// The form of a resource's pointer, "dd/MM/yyyy hh:mm:ss", whatever the workstation's settings.
QString textoPonteiro(const QDateTime& momento);
// The pointer's text read back; invalid when it is not in that form.
QDateTime lePonteiro(const QString& texto);

// The server's clock (SYSDATE).
QDateTime dataHoraServidor(dbengine::Database& database);

// The resource NOME (case aside) of account ID_API, whether or not the account has credentials.
std::optional<RecursoIntegracao> buscaRecurso(dbengine::Database& database, qint64 idApi,
                                              const QString& nome);

// The resource an operation works with. When it is missing, or its account lacks the user or the
// password, both alike: the memo shows the red notice, ESTADO records status 999, the step
// "Autenticação Pendente" and no JSON sent, and there is no resource.
std::optional<RecursoIntegracao> consultaRecurso(dbengine::Database& database, qint64 idApi,
                                                 const QString& nome, ops::Memo& memo,
                                                 EstadoIntegracao& estado);

// The stored token of the resource and its validity; none when the resource is missing.
std::optional<TokenIntegracao> consultaToken(dbengine::Database& database, qint64 idApi, const QString& nome);

// The next value of the database sequence NOME (schema-qualified); an error "Sequence NOME não
// existe!" when it cannot be read.
double Sequence(const QString& nome);

} // namespace webservices
