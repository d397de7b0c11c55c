#pragma once

#include "dbengine_export.h"
#include "values.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <vector>

// The engine-level set-up of a SQLite connection: attached schema files, pragmas and the
// functions that portable SQL needs and SQLite lacks.
namespace dbengine::sqlite {

// The pragmas every connection runs once its schema files are attached.
DBENGINE_API QStringList connectionPragmas();

// Attaches SCHEMA.db of FOLDER for every schema, sets the pragmas and defines the functions.
// Throws DatabaseError.
void setUpConnection(QSqlDatabase& connection, const QString& folder);

// What each result column holds, from its declared type.
std::vector<values::ColumnKind> columnKinds(const QSqlQuery& query);
values::ColumnKind kindOfDeclaredType(const char* declared);

} // namespace dbengine::sqlite
