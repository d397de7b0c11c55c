#include "sqlitefunctions.h"

#include "errors.h"
#include "session.h"

#include <QDir>
#include <QHash>
#include <QMutex>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlResult>
#include <memory>
#include <mutex>
#include <sqlite3.h>

namespace dbengine::sqlite {

namespace {

void run(QSqlDatabase& connection, const QString& statement, const QVariantList& values = {}) {
    QSqlQuery query(connection);
    const bool ok = values.isEmpty() ? query.exec(statement) : [&] {
        query.prepare(statement);
        for (const QVariant& value : values)
            query.addBindValue(value);
        return query.exec();
    }();
    if (!ok)
        throw DatabaseError(query.lastError().text(), statement);
}

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// The sequences' statement of each open connection, prepared on its first use and finalized
// before its connection closes (the engine closes no connection that still has statements).
struct SequenceStatements {
    QMutex mutex;
    QHash<sqlite3*, sqlite3_stmt*> statements;
};

// Never destroyed: connections still close while the process's other statics go away.
SequenceStatements& sequenceStatements() {
    static SequenceStatements* const all = new SequenceStatements;
    return *all;
}

constexpr const char* nextvalSql = "UPDATE VORTA.SEQUENCIAS SET VALOR = VALOR + 1 WHERE NOME = ?1 RETURNING VALOR";

void releaseSequenceStatement(QSqlDatabase& connection, Engine engine) {
    if (engine != Engine::SQLite)
        return;
    sqlite3* db = sqliteHandle(connection);
    SequenceStatements& all = sequenceStatements();
    const QMutexLocker lock(&all.mutex);
    if (sqlite3_stmt* statement = all.statements.take(db))
        sqlite3_finalize(statement);
}

// The connection's kept statement, or a fresh one (owned by the caller) when the kept one is
// still running.
std::pair<sqlite3_stmt*, Statement> sequenceStatement(sqlite3* db) {
    SequenceStatements& all = sequenceStatements();
    const QMutexLocker lock(&all.mutex);
    sqlite3_stmt*& kept = all.statements[db];
    if (!kept && sqlite3_prepare_v3(db, nextvalSql, -1, SQLITE_PREPARE_PERSISTENT, &kept, nullptr) != SQLITE_OK) {
        all.statements.remove(db);
        return {nullptr, nullptr};
    }
    if (!sqlite3_stmt_busy(kept))
        return {kept, nullptr};
    sqlite3_stmt* fresh = nullptr;
    if (sqlite3_prepare_v2(db, nextvalSql, -1, &fresh, nullptr) != SQLITE_OK)
        return {nullptr, nullptr};
    return {fresh, Statement(fresh)};
}

// nextval(NAME): the next value of the sequence NAME, a row of VORTA.SEQUENCIAS holding the last
// value given out.
void nextval(sqlite3_context* context, int argc, sqlite3_value** argv) {
    const auto* raw = argc == 1 ? sqlite3_value_text(argv[0]) : nullptr;
    const QByteArray name = QString::fromUtf8(reinterpret_cast<const char*>(
                                                  raw ? raw : reinterpret_cast<const unsigned char*>("")))
                                .trimmed()
                                .toUpper()
                                .toUtf8();
    sqlite3* db = sqlite3_context_db_handle(context);
    const auto [statement, owned] = sequenceStatement(db);
    if (!statement) {
        sqlite3_result_error(context, sqlite3_errmsg(db), -1);
        return;
    }
    const struct Reset {
        sqlite3_stmt* statement;
        ~Reset() {
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
        }
    } reset{statement};
    sqlite3_bind_text(statement, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    const int step = sqlite3_step(statement);
    if (step == SQLITE_ROW) {
        const sqlite3_int64 value = sqlite3_column_int64(statement, 0);
        while (sqlite3_step(statement) == SQLITE_ROW) {
        }
        sqlite3_result_int64(context, value);
    } else if (step == SQLITE_DONE) {
        const QByteArray message = "sequence " + name + " does not exist";
        sqlite3_result_error(context, message.constData(), int(message.size()));
    } else {
        sqlite3_result_error(context, sqlite3_errmsg(db), -1);
    }
}

void defineFunctions(QSqlDatabase& connection) {
    sqlite3* db = sqliteHandle(connection);
    if (!db)
        throw DatabaseError(QStringLiteral("The SQLite connection has no engine handle"));
    static std::once_flag closerAdded;
    std::call_once(closerAdded, [] { Session::addConnectionCloser(releaseSequenceStatement); });
    {
        // A handle left by a connection that closed without its closer is not ours to finalize.
        SequenceStatements& all = sequenceStatements();
        const QMutexLocker lock(&all.mutex);
        all.statements.remove(db);
    }
    if (sqlite3_create_function_v2(db, "nextval", 1, SQLITE_UTF8, nullptr, nextval, nullptr, nullptr,
                                   nullptr) != SQLITE_OK)
        throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
}

} // namespace

QStringList connectionPragmas() {
    return {
        // A rollback journal (not WAL) keeps a commit that touches several schema files atomic.
        QStringLiteral("PRAGMA journal_mode = DELETE"),
        QStringLiteral("PRAGMA foreign_keys = ON"),
        // LIKE tells upper from lower case, as on the server engines.
        QStringLiteral("PRAGMA case_sensitive_like = ON"),
        // Temporary b-trees (materialized subqueries, sorts) spill to temporary files beyond a
        // bounded memory, whatever the library's build default. A sort holds in memory up to the
        // main schema's cache size (it holds no tables of ours), here 1 MB, its smallest.
        QStringLiteral("PRAGMA temp_store = FILE"),
        QStringLiteral("PRAGMA main.cache_size = -1024"),
    };
}

void setUpConnection(QSqlDatabase& connection, const QString& folder) {
    const QDir dir(folder);
    for (const QString& schema : Session::schemaNames())
        run(connection, QStringLiteral("ATTACH DATABASE ? AS %1").arg(schema),
            {dir.absoluteFilePath(schema + QStringLiteral(".db"))});
    for (const QString& pragma : connectionPragmas())
        run(connection, pragma);
    run(connection, QStringLiteral("CREATE TABLE IF NOT EXISTS VORTA.SEQUENCIAS ("
                                   "NOME TEXT PRIMARY KEY, VALOR INTEGER NOT NULL)"));
    defineFunctions(connection);
}

values::ColumnKind kindOfDeclaredType(const char* declared) {
    if (!declared)
        return values::ColumnKind::Computed;
    const QString type = QString::fromLatin1(declared).trimmed().toUpper();
    if (type.startsWith(u"DATE") || type.startsWith(u"TIMESTAMP"))
        return values::ColumnKind::DateTime;
    if (type.contains(u"REAL") || type.contains(u"FLOA") || type.contains(u"DOUB") ||
        type.startsWith(u"DEC") ||
        ((type.startsWith(u"NUMERIC") || type.startsWith(u"NUMBER")) && type.contains(u',')))
        return values::ColumnKind::Decimal;
    if (type.contains(u"INT"))
        return values::ColumnKind::Integer;
    return values::ColumnKind::Any;
}

std::vector<values::ColumnKind> columnKinds(const QSqlQuery& query) {
    std::vector<values::ColumnKind> kinds;
    const QVariant handle = query.result()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return kinds;
    sqlite3_stmt* statement = *static_cast<sqlite3_stmt* const*>(handle.constData());
    if (!statement)
        return kinds;
    const int count = sqlite3_column_count(statement);
    kinds.reserve(std::size_t(count));
    for (int column = 0; column < count; ++column)
        kinds.push_back(kindOfDeclaredType(sqlite3_column_decltype(statement, column)));
    return kinds;
}

} // namespace dbengine::sqlite

namespace dbengine {

sqlite3* sqliteHandle(const QSqlDatabase& connection) {
    const QSqlDriver* driver = connection.driver();
    if (!driver)
        return nullptr;
    const QVariant handle = driver->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

} // namespace dbengine
