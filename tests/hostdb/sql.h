/*
 * Builds a query, binds its named values and runs it at once, so that a test reads one value or
 * executes one statement in a single call.
 */
#pragma once

#include "dbengine/dbengine.h"

#include <QList>
#include <QPair>

// Statements of the host database tests, with their values bound by name.
namespace hostdbtest {

using Values = QList<QPair<QString, QVariant>>;

inline dbengine::Query statement(dbengine::Database& database, const QString& sql, const Values& values) {
    dbengine::Query query(database, sql);
    // An empty list binds nothing, so statements without parameters take the same path.
    for (const auto& [name, value] : values)
        query.bind(name, value);
    return query;
}

inline QVariant scalarOn(dbengine::Database& database, const QString& sql, const Values& values = {}) {
    return statement(database, sql, values).scalar();
}

inline int execOn(dbengine::Database& database, const QString& sql, const Values& values = {}) {
    return statement(database, sql, values).exec();
}

} // namespace hostdbtest
