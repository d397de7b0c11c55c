#include "hostdb.h"

#include "routines.h"
#include "schema.h"

#include "dbengine/database.h"
#include "dbengine/dialect.h"
#include "dbengine/errors.h"
#include "dbengine/query.h"
#include "dbengine/session.h"

#include <QSqlError>
#include <QSqlQuery>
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
        statements << QStringLiteral("CREATE TABLE main.DUAL (DUMMY TEXT)")
                   << QStringLiteral("INSERT INTO main.DUAL (DUMMY) VALUES ('X')");
    }
    statements << schema::ddl(description, engine);
    const dbengine::Dialect& dialect = database.dialect();
    for (const QString& sequence : description.sequences())
        statements << dialect.createSequenceSql(sequence);
    statements << QStringLiteral("INSERT INTO VORTA.CONFIG_VORTA (ID_CONFIG_VORTA, NOME_INSTALACAO) "
                                 "VALUES (1, 'Instalação padrão')");
    return statements;
}

} // namespace

void installRoutines() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const QString& name : routines::portableNames())
            dbengine::Dialect::registerRoutine(name);
        dbengine::Session::addConnectionInitializer(routines::initializeConnection);
    });
}

void createSchema(dbengine::Database& database) {
    const QStringList statements = engineStatements(database);
    const bool ownTransaction = !database.inTransaction();
    if (ownTransaction)
        database.startTransaction();
    try {
        for (const QString& statement : statements)
            execute(database, statement);
        if (ownTransaction)
            database.commit();
    } catch (...) {
        if (ownTransaction)
            database.rollback();
        throw;
    }
}

bool schemaExists(dbengine::Database& database) {
    const QString sql = engineOf(database) == dbengine::Engine::SQLite
                            ? QStringLiteral("SELECT COUNT(*) FROM VORTA.sqlite_master "
                                             "WHERE type = 'table' AND name = 'CONFIG_VORTA'")
                            : QStringLiteral("SELECT COUNT(*) FROM pg_catalog.pg_tables "
                                             "WHERE schemaname = 'vorta' AND tablename = 'config_vorta'");
    QSqlQuery query(database.connection());
    if (!query.exec(sql) || !query.next())
        throw dbengine::DatabaseError(database.dialect().errorText(query.lastError()), sql);
    return query.value(0).toLongLong() > 0;
}

void setServerClockOffset(dbengine::Database& database, qint64 seconds) {
    dbengine::Query update(database,
                           QStringLiteral("UPDATE VORTA.CONFIG_VORTA SET DIFERENCA_HORARIO_SEGUNDOS = "
                                          ":SEGUNDOS"));
    update.bind(QStringLiteral("SEGUNDOS"), seconds);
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
    for (const schema::Table& table : schema::hostSchema().tables) {
        if (!table.perConnection)
            continue;
        const QString storage = (table.schema + u'.' + schema::perConnectionStorage(table)).toLower();
        cleanups << QStringLiteral("IF to_regclass('%1') IS NOT NULL THEN DELETE FROM %1 WHERE conexao = "
                                   "pg_backend_pid() OR conexao NOT IN (SELECT pid FROM pg_stat_activity "
                                   "WHERE pid IS NOT NULL); END IF;")
                        .arg(storage);
    }
    QSqlQuery query(connection);
    const QString block = QStringLiteral("DO $$ BEGIN %1 END $$").arg(cleanups.join(u' '));
    if (!query.exec(block))
        throw dbengine::DatabaseError(dbengine::Dialect::forEngine(engine).errorText(query.lastError()),
                                      block);
}

} // namespace routines

} // namespace hostdb
