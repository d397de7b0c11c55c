#pragma once

#include "dbengine/connectiontarget.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <vector>

// The server routines of the host database. Their data statements are written once, in the
// portable SQL of the application with named parameters (:p_name); the SQLite functions bind them
// by name and the PostgreSQL functions use them with the parameters as PL/pgSQL variables.
struct sqlite3;

namespace hostdb::routines {

// Portable statements shared by both engines (see routines_sql.cpp).
namespace sql {
extern const QString diferencaHorario;     // -> seconds of clock offset
extern const QString empresaPermitida;     // :p_usuario, :p_codigo_empresa -> 0 / 1
extern const QString empresaPadrao;        // :p_usuario -> company code
extern const QString zeraInconsistencias;  // deletes the accounting inconsistencies
extern const QString contaInconsistencias; // -> number of accounting inconsistencies
extern const QString ajustaSequencia;      // :p_romaneio
extern const QString telefoneEntidade;     // :p_id_entidade, :p_tipo -> number
extern const QString retornoExiste;        // :p_id_retorno_roteirizador -> count
extern const QString romaneioExpedido;     // :p_id_retorno_roteirizador -> first shipped manifest
extern const QStringList recusaDesfazer;   // :p_id_retorno_roteirizador, :p_romaneio, :p_motivo
extern const QStringList desfazRetorno;    // :p_id_retorno_roteirizador
} // namespace sql

// The refusal text of an undo when manifest ROMANEIO is already shipped.
QString motivoRecusa(qint64 romaneio);

// Engine error texts to the readable sentence, or the text itself when no rule applies.
struct ErrorRule {
    QStringList fragments; // upper case; any of them anywhere in the text
    QString message;
};
const std::vector<ErrorRule>& errorRules();
QString mensagemErro(const QString& text);

// The statements that create the PostgreSQL functions.
QStringList postgresDefinitions();

// The portable names of the routines, for the dialects.
QStringList portableNames();

// Defines the functions on one SQLite connection. Throws dbengine::DatabaseError.
void defineSqliteFunctions(QSqlDatabase& connection);
// The same on an engine connection, whose user name is USUARIO (upper case; empty: the one in
// VORTA.CONFIG_VORTA).
void defineSqliteFunctions(sqlite3* db, const QString& usuario);

// Run on every new connection (both engines).
void initializeConnection(QSqlDatabase& connection, dbengine::Engine engine);

} // namespace hostdb::routines
