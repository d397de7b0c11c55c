#pragma once

#include "dataset.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

// Rows of a PostgreSQL statement read straight from libpq into a data set: each row as it comes
// (single-row mode, so the whole result is never held twice), texts and numbers stored as the
// server sends them, without a QVariant per cell.
namespace dbengine::postgres {

// TEXT with its "?" placeholders numbered as the server's $1, $2, ...; literals, quoted names and
// comments are left as they are.
QString numberedPlaceholders(const QString& text);

// True when the connection's libpq handle can be reached and TEXT can be run through it (texts
// with dollar quotes go through the Qt driver).
bool canReadDirectly(const QSqlDatabase& connection, const QString& text);

// Runs TEXT (placeholders "?", one per value) and reads its rows, typed as Query::open types
// them. With SAVEPOINT (inside a transaction) the statement runs under a savepoint, so that its
// failure undoes only itself. Throws DatabaseError with the engine's message and SQL, the
// statement as written.
DataSet open(const QSqlDatabase& connection, const QString& text, const QVariantList& values, bool savepoint,
             const QString& sql);

// ---- statements prepared on the server, run many times ------------------------------------------

// The rows a statement gave and the number of rows it changed (-1 when the server does not say).
struct Outcome {
    DataSet rows;
    int affected = -1;
};

// The libpq connection behind CONNECTION, or nullptr: what a prepared statement belongs to.
const void* connectionIdentity(const QSqlDatabase& connection);

// True while the server holds a transaction open on the connection (also a failed one), whoever
// began it.
bool transactionOpen(const QSqlDatabase& connection);

// A new name for a statement prepared on the server, unique in the process.
QByteArray newStatementName();

// Prepares TEXT (placeholders "?") under NAME on the connection. Throws DatabaseError.
void prepare(const QSqlDatabase& connection, const QByteArray& name, const QString& text, const QString& sql);

// Runs the statement prepared under NAME with VALUES, as open() runs a text.
Outcome runPrepared(const QSqlDatabase& connection, const QByteArray& name, const QVariantList& values,
                    bool savepoint, const QString& sql);

// Lets the statement go on the server, when the connection is still the one it was prepared on
// and can take a command; otherwise it goes with the connection's session. Never throws.
void release(const QSqlDatabase& connection, const void* identity, const QByteArray& name) noexcept;

} // namespace dbengine::postgres
