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
// them. Inside a transaction the statement runs under a savepoint, so that its failure undoes
// only itself. Throws DatabaseError with the engine's message and SQL, the statement as written.
DataSet open(const QSqlDatabase& connection, const QString& text, const QVariantList& values,
             bool inTransaction, const QString& sql);

} // namespace dbengine::postgres
