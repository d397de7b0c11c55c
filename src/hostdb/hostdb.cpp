/*
 * Creates, detects and drops the host schema and prepares connections for it, with one branch for
 * PostgreSQL and one for SQLite. installRoutines comes first, because the initializer it registers
 * runs when a connection opens. createSchema then turns the schema description into a list of
 * statements and runs them in one transaction, and dropSchema undoes that on PostgreSQL. Both join
 * a transaction the caller has already opened and leave its commit or rollback to the caller.
 * Failed statements surface as dbengine::DatabaseError with the SQL text attached.
 */
#include "hostdb.h"

#include "routines.h"
#include "schema.h"

#include "dbengine/database.h"
#include "dbengine/dialect.h"
#include "dbengine/errors.h"
#include "dbengine/query.h"
#include "dbengine/session.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <functional>
#include <mutex>

namespace hostdb {

namespace {

dbengine::Engine engineOf(dbengine::Database& database) {
    return database.dialect().engine();
}

// Runs SQL of the engine itself (no portable rewriting) on the database's connection.
void execute(dbengine::Database& database, const QString& statement) {
    QSqlQuery query(database.connection());
    if (!query.exec(statement))
        throw dbengine::DatabaseError(database.dialect().errorText(query.lastError()), statement);
}

// Runs WORK in the caller's transaction, or in one of its own when there is none.
void inTransaction(dbengine::Database& database, const std::function<void()>& work) {
    // Read before startTransaction, since afterwards the answer would be true in both cases and
    // nobody would commit.
    const bool ownTransaction = !database.inTransaction();
    if (ownTransaction)
        database.startTransaction();
    try {
        work();
        if (ownTransaction)
            database.commit();
    } catch (...) {
        // A commit that throws also lands here. In a caller's transaction nothing is undone at
        // this point; the rethrown error tells the caller to do it.
        if (ownTransaction)
            database.rollback();
        throw;
    }
}

// Builds the full script without running anything. The order matters: schemas and functions come
// before the tables that use them, and the first row comes after its table.
QStringList engineStatements(dbengine::Database& database) {
    const dbengine::Engine engine = engineOf(database);
    const schema::Schema& description = schema::hostSchema();
    QStringList statements;
    if (engine == dbengine::Engine::PostgreSQL) {
        for (const QString& name : dbengine::Session::schemaNames())
            statements << QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(name);
        // Before the tables: their defaults call vorta.sysdate().
        statements << routines::postgresDefinitions();
    } else {
        // The portable SQL selects from DUAL, as in SELECT SYSDATE FROM DUAL, and SQLite has no
        // such table. One row is needed, because a select from an empty table returns nothing.
        statements << QStringLiteral("CREATE TABLE main.DUAL (DUMMY TEXT)")
                   << QStringLiteral("INSERT INTO main.DUAL (DUMMY) VALUES ('X')");
    }
    statements << schema::ddl(description, engine);
    const dbengine::Dialect& dialect = database.dialect();
    for (const QString& sequence : description.sequences())
        statements << dialect.createSequenceSql(sequence);
    // Seeds the configuration row with key 1, the same key setServerClockOffset uses when it has
    // to insert.
    statements << QStringLiteral("INSERT INTO VORTA.CONFIG_VORTA (ID_CONFIG_VORTA, NOME_INSTALACAO) "
                                 "VALUES (1, 'Instalação padrão')");
    return statements;
}

} // namespace

void installRoutines() {
    // call_once makes repeated and concurrent calls harmless: a second initializer would otherwise
    // be added and run again on each connection.
    static std::once_flag once;
    std::call_once(once, [] {
        for (const QString& name : routines::portableNames())
            dbengine::Dialect::registerRoutine(name);
        dbengine::Session::addConnectionInitializer(routines::initializeConnection);
    });
}

void createSchema(dbengine::Database& database) {
    const QStringList statements = engineStatements(database);
    inTransaction(database, [&] {
        for (const QString& statement : statements)
            execute(database, statement);
    });
}

bool schemaExists(dbengine::Database& database) {
    // On SQLite, VORTA is an attached database with its own sqlite_master. PostgreSQL folds
    // unquoted names to lower case, hence 'vorta' and 'config_vorta' in the catalogue query.
    const QString sql = engineOf(database) == dbengine::Engine::SQLite
                            ? QStringLiteral("SELECT COUNT(*) FROM VORTA.sqlite_master "
                                             "WHERE type = 'table' AND name = 'CONFIG_VORTA'")
                            : QStringLiteral("SELECT COUNT(*) FROM pg_catalog.pg_tables "
                                             "WHERE schemaname = 'vorta' AND tablename = 'config_vorta'");
    QSqlQuery query(database.connection());
    // A query that fails is an error and not a "no", so a broken connection is not mistaken for an
    // empty database.
    if (!query.exec(sql) || !query.next())
        throw dbengine::DatabaseError(database.dialect().errorText(query.lastError()), sql);
    return query.value(0).toLongLong() > 0;
}

void dropSchema(dbengine::Database& database) {
    if (engineOf(database) != dbengine::Engine::PostgreSQL)
        throw dbengine::DatabaseError(QStringLiteral("Only a PostgreSQL host schema is dropped in place"));
    inTransaction(database, [&] {
        // The server would list every object the cascade takes.
        execute(database, QStringLiteral("SET LOCAL client_min_messages = warning"));
        for (const QString& name : dbengine::Session::schemaNames())
            execute(database, QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(name));
        // The helpers that portable SQL calls unqualified live in public: the ones the routines'
        // definitions create, found by name in the catalogue (their argument lists come from it).
        static const QRegularExpression publicObject(
            QStringLiteral(R"(CREATE\s+(?:OR\s+REPLACE\s+)?(FUNCTION|VIEW)\s+public\.(\w+))"),
            QRegularExpression::CaseInsensitiveOption);
        for (const QString& definition : routines::postgresDefinitions()) {
            // Definitions that create something outside public do not match and are skipped; the
            // cascade above has already taken those in the host schemas.
            const QRegularExpressionMatch match = publicObject.match(definition);
            if (!match.hasMatch())
                continue;
            const QString name = match.captured(2).toLower();
            if (match.captured(1).compare(QStringLiteral("VIEW"), Qt::CaseInsensitive) == 0) {
                execute(database, QStringLiteral("DROP VIEW IF EXISTS public.%1").arg(name));
                continue;
            }
            // The cast to regprocedure yields the name with its argument types, which DROP
            // FUNCTION needs to tell overloads apart. Each overload is one row and is dropped
            // separately.
            const dbengine::DataSet functions =
                dbengine::Query(database,
                                QStringLiteral("SELECT CAST(CAST(p.oid AS regprocedure) AS text) "
                                               "FROM pg_catalog.pg_proc p WHERE p.pronamespace = "
                                               "CAST('public' AS regnamespace) AND p.proname = :nome"))
                    .bind(QStringLiteral("nome"), name)
                    .open();
            for (int row = 0; row < functions.rowCount(); ++row)
                execute(database,
                        QStringLiteral("DROP FUNCTION IF EXISTS %1").arg(functions.value(row, 0).toString()));
        }
    });
}

void setServerClockOffset(dbengine::Database& database, qint64 seconds) {
    dbengine::Query update(database,
                           QStringLiteral("UPDATE VORTA.CONFIG_VORTA SET DIFERENCA_HORARIO_SEGUNDOS = "
                                          ":SEGUNDOS"));
    update.bind(QStringLiteral("SEGUNDOS"), seconds);
    // The update has no WHERE and touches whatever row exists. A count of 0 means the table is
    // empty, and the insert below then creates row 1.
    if (update.exec() > 0)
        return;
    dbengine::Query insert(database, QStringLiteral("INSERT INTO VORTA.CONFIG_VORTA (ID_CONFIG_VORTA, "
                                                    "DIFERENCA_HORARIO_SEGUNDOS) VALUES (1, :SEGUNDOS)"));
    insert.bind(QStringLiteral("SEGUNDOS"), seconds);
    insert.exec();
}

namespace routines {

void initializeConnection(QSqlDatabase& connection, dbengine::Engine engine) {
    if (engine == dbengine::Engine::SQLite) {
        defineSqliteFunctions(connection);
        return;
    }
    // Rows of per-connection tables left by a connection that no longer exists (the server
    // reuses process ids) are dropped before this connection can see them.
    QStringList cleanups;
    // PostgreSQL keeps these tables as shared storage with a conexao column holding the owner's
    // process id, so stale rows have to be removed by id.
    for (const schema::Table& table : schema::hostSchema().tables) {
        if (!table.perConnection)
            continue;
        const QString storage = (table.schema + u'.' + schema::perConnectionStorage(table)).toLower();
        cleanups << QStringLiteral("IF to_regclass('%1') IS NOT NULL THEN DELETE FROM %1 WHERE conexao = "
                                   "pg_backend_pid() OR conexao NOT IN (SELECT pid FROM pg_stat_activity "
                                   "WHERE pid IS NOT NULL); END IF;")
                        .arg(storage);
    }
    // One DO block handles the tables in a single round trip. to_regclass gives NULL for a missing
    // table, so connecting to a database without the schema works too.
    QSqlQuery query(connection);
    const QString block = QStringLiteral("DO $$ BEGIN %1 END $$").arg(cleanups.join(u' '));
    if (!query.exec(block))
        throw dbengine::DatabaseError(dbengine::Dialect::forEngine(engine).errorText(query.lastError()),
                                      block);
}

} // namespace routines

} // namespace hostdb
