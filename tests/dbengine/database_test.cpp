// Connections, handles, parameters and transactions on both engines.
#include "enginetest.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>

using dbengine::Database;
using dbengine::DatabaseError;
using dbengine::Query;
using dbengine::Session;

namespace {

class DatabaseTest : public RawEngineTest {
protected:
    void prepareDatabase() override {
        exec("CREATE TABLE VORTA.CABECALHO (ID INTEGER PRIMARY KEY, NOME VARCHAR(20))");
        exec("CREATE TABLE VORTA_VEN.DETALHE (ID INTEGER PRIMARY KEY, CABECALHO INTEGER)");
    }

    void exec(const QString& sql) { Query(db(), sql).exec(); }
    qlonglong count(Database& database, const QString& table) {
        return Query(database, "SELECT COUNT(*) FROM " + table).scalar().toLongLong();
    }
    void insertPair(int id) {
        Query(db(), "INSERT INTO VORTA.CABECALHO (ID, NOME) VALUES (:id, 'c')").bind("id", id).exec();
        Query(db(), "INSERT INTO VORTA_VEN.DETALHE (ID, CABECALHO) VALUES (:id, :id)").bind("id", id).exec();
    }
};

TEST_P(DatabaseTest, CommitKeepsAndRollbackDropsEveryStatementOfTheTransaction) {
    Database other("Outra");
    other.setParams({"URL=" + url()});
    other.open();

    db().startTransaction();
    EXPECT_TRUE(db().inTransaction());
    insertPair(1);
    db().commit();
    EXPECT_FALSE(db().inTransaction());
    EXPECT_EQ(count(other, "VORTA.CABECALHO"), 1);
    EXPECT_EQ(count(other, "VORTA_VEN.DETALHE"), 1);

    db().startTransaction();
    insertPair(2);
    db().rollback();
    EXPECT_EQ(count(db(), "VORTA.CABECALHO"), 1);
    EXPECT_EQ(count(db(), "VORTA_VEN.DETALHE"), 1);
}

TEST_P(DatabaseTest, StatementsOutsideATransactionCommitOneByOne) {
    Database other("Outra");
    other.setParams({"URL=" + url()});
    other.open();
    insertPair(1);
    EXPECT_EQ(count(other, "VORTA_VEN.DETALHE"), 1);
}

TEST_P(DatabaseTest, AFailedStatementInsideATransactionUndoesOnlyItself) {
    db().startTransaction();
    insertPair(1);
    EXPECT_THROW(insertPair(1), DatabaseError); // duplicate key
    EXPECT_THROW(Query(db(), "SELECT VORTA.SQ_NADA.NEXTVAL FROM DUAL").scalar(), DatabaseError);
    insertPair(2);
    EXPECT_EQ(Query(db(), "SELECT ID FROM VORTA.CABECALHO ORDER BY ID").open().rowCount(), 2);
    db().commit();
    EXPECT_EQ(count(db(), "VORTA.CABECALHO"), 2);
    EXPECT_EQ(count(db(), "VORTA_VEN.DETALHE"), 2);
}

TEST_P(DatabaseTest, TransactionCallsOutOfOrderThrow) {
    EXPECT_THROW(db().commit(), DatabaseError);
    EXPECT_THROW(db().rollback(), DatabaseError);
    db().startTransaction();
    EXPECT_THROW(db().startTransaction(), DatabaseError);
    db().rollback();
}

TEST_P(DatabaseTest, AForeignHandleIsRefused) {
    Session other("Outra");
    dbengine::DatabaseHandle* foreign = other.openDatabase(handle()->location());
    Database database("Estrangeira");
    try {
        database.attach(foreign);
        FAIL() << "a handle of another session must be refused";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.message(), "Database handle owned by a different session");
    }
    EXPECT_FALSE(database.isConnected());
    EXPECT_FALSE(Session::defaultSession().owns(foreign));
    other.closeDatabase(foreign);
}

TEST_P(DatabaseTest, AttachRunsNoAfterConnectButOpenDoes) {
    int runs = 0;
    Database database("Biblioteca");
    database.afterConnect = [&runs](Database& connected) {
        ++runs;
        Query(connected, "SELECT COUNT(*) FROM VORTA.CABECALHO").scalar();
    };
    database.attach(handle());
    EXPECT_EQ(runs, 0);
    database.close();
    EXPECT_FALSE(database.isConnected());

    database.setParams({"URL=" + url()});
    database.open();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(database.isConnected());
    EXPECT_NE(database.handle(), handle());
    database.open(); // already open: nothing happens
    EXPECT_EQ(runs, 1);
}

TEST_P(DatabaseTest, FailingAfterConnectLeavesTheDatabaseClosed) {
    Database database("Biblioteca");
    database.setParams({"URL=" + url()});
    database.afterConnect = [](Database& connected) { Query(connected, "SELECT * FROM VORTA.NADA").open(); };
    EXPECT_THROW(database.open(), DatabaseError);
    EXPECT_FALSE(database.isConnected());
}

TEST_P(DatabaseTest, ParametersChangeOnlyWhileClosed) {
    Database database("Biblioteca");
    database.attach(handle());
    EXPECT_THROW(database.setParams({"LANGUAGE=2"}), DatabaseError);
    database.detach();
    database.setParams({"LANGUAGE=2", "URL=" + url()});
    EXPECT_EQ(database.param("language"), "2");
    database.open();
    EXPECT_THROW(database.setParams({}), DatabaseError);
    database.close();
    database.setParams({});
    EXPECT_TRUE(database.params().isEmpty());
}

TEST_P(DatabaseTest, ClosingAnAttachedDatabaseLeavesTheHostHandleOpen) {
    {
        Database database("Biblioteca");
        database.attach(handle());
        database.close();
    }
    EXPECT_TRUE(handle()->connection().isOpen());
    EXPECT_EQ(count(db(), "VORTA.CABECALHO"), 0);
}

TEST_P(DatabaseTest, AClosedHandleIsLetGoByTheDatabasesOnIt) {
    dbengine::DatabaseHandle* host = Session::defaultSession().openDatabase(handle()->location());
    Database database("Biblioteca");
    database.attach(host);
    Session::defaultSession().closeDatabase(host);
    EXPECT_FALSE(database.isConnected());
    EXPECT_THROW(Session::defaultSession().closeDatabase(host), DatabaseError);
}

TEST_P(DatabaseTest, QueriesFindTheDatabaseByNameWithoutRegardToCase) {
    EXPECT_EQ(&Database::byName("data_base"), &db());
    EXPECT_EQ(&Database::byName("DATA_BASE"), &db());
    EXPECT_THROW(Database::byName("Nenhuma"), DatabaseError);
    {
        Database newer("Data_Base");
        EXPECT_EQ(&Database::byName("Data_Base"), &newer);
    }
    EXPECT_EQ(&Database::byName("Data_Base"), &db());
}

TEST_P(DatabaseTest, AQueryOnAClosedDatabaseOpensItsOwnConnection) {
    insertPair(1);
    Database database("Biblioteca");
    database.setParams({"URL=" + url()});
    EXPECT_EQ(count(database, "VORTA.CABECALHO"), 1);
    EXPECT_TRUE(database.isConnected());
}

TEST_P(DatabaseTest, ConnectionInitializersRunOnEveryNewConnection) {
    static int calls = 0;
    static dbengine::Engine seen = dbengine::Engine::SQLite;
    static bool added = false;
    if (!added) {
        Session::addConnectionInitializer([](QSqlDatabase& connection, dbengine::Engine engine) {
            EXPECT_TRUE(connection.isOpen());
            ++calls;
            seen = engine;
        });
        added = true;
    }
    const int before = calls;
    Database database("Biblioteca");
    database.setParams({"URL=" + url()});
    database.open();
    EXPECT_EQ(calls, before + 1);
    EXPECT_EQ(seen, engine());
}

// A failing statement's message is the engine's own text on one line, without the driver's words
// ("Unable to execute statement", "Unable to create query") or the server's severity and pointer
// lines.
TEST_P(DatabaseTest, AnEngineErrorIsOneLineOfTheEnginesMessage) {
    insertPair(1);
    struct Failure {
        const char* name;
        std::function<void()> run;
        const char* words; // what the engine's message says, on either engine
    };
    const Failure failures[] = {
        {"duplicate key", [this] { insertPair(1); }, "UNIQUE|DUPLICATE"},
        {"unknown table", [this] { exec("UPDATE VORTA.NAO_EXISTE SET X = 1"); }, "NAO_EXISTE"},
        {"unknown table, rows", [this] { Query(db(), "SELECT X FROM VORTA.NAO_EXISTE").open(); },
         "NAO_EXISTE"},
        {"in a transaction",
         [this] {
             db().startTransaction();
             exec("INSERT INTO VORTA.CABECALHO (ID) VALUES ('x')");
         },
         "INTEGER|DATATYPE|MISMATCH|INVALID"},
    };
    for (const Failure& failure : failures) {
        try {
            failure.run();
            ADD_FAILURE() << failure.name << ": no error";
        } catch (const DatabaseError& error) {
            const QString message = error.message();
            EXPECT_FALSE(message.contains(u'\n')) << failure.name << ": " << message.toStdString();
            EXPECT_FALSE(message.startsWith("Unable to")) << failure.name << ": " << message.toStdString();
            EXPECT_FALSE(message.startsWith("ERROR:")) << failure.name << ": " << message.toStdString();
            EXPECT_TRUE(message.toUpper().contains(QRegularExpression(failure.words)))
                << failure.name << ": " << message.toStdString();
        }
        if (db().inTransaction())
            db().rollback();
    }
}

// Another connection holds the write lock for longer than the busy time-out: the statement waits
// that long, then says that another operation holds the database.
TEST_P(DatabaseTest, ALockHeldBeyondTheBusyTimeOutSaysAnotherOperationHoldsTheDatabase) {
    if (!isSqlite())
        GTEST_SKIP() << "PostgreSQL waits for row locks without a time-out";
    EXPECT_EQ(Session::busyTimeout(), std::chrono::milliseconds(30000));
    struct ShortTimeOut {
        ShortTimeOut() { Session::setBusyTimeout(std::chrono::milliseconds(300)); }
        ~ShortTimeOut() { Session::setBusyTimeout(std::chrono::milliseconds(30000)); }
    } shortTimeOut;
    Database other("Outra");
    other.setParams({"URL=" + url()});
    other.open();

    db().startTransaction();
    insertPair(1);
    try {
        Query(other, "INSERT INTO VORTA.CABECALHO (ID, NOME) VALUES (2, 'c')").exec();
        ADD_FAILURE() << "the insert did not wait for the lock";
    } catch (const DatabaseError& error) {
        EXPECT_TRUE(error.message().startsWith(u"Outra operação (uma importação, uma remessa ou um script do console) está usando o banco de dados"))
            << error.message().toStdString();
        EXPECT_TRUE(error.message().contains("0.3 s")) << error.message().toStdString();
        EXPECT_FALSE(error.message().contains(u'\n')) << error.message().toStdString();
    }
    db().rollback();
}

INSTANTIATE_ENGINE_TEST_SUITE_P(DatabaseTest);

// SQLite keeps each schema in a file of the folder; a commit spans them all.
class SqliteFolderTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::ensureApplication(); }
};

TEST_F(SqliteFolderTest, FolderIsCreatedWithOneFilePerSchema) {
    QTemporaryDir root;
    const QString folder = root.filePath("novo/dados");
    Database database("Pasta");
    database.setParams({"URL=sqlite:" + folder});
    Query(database, "CREATE TABLE VORTA_RH.FUNCIONARIO (ID INTEGER)").exec();
    Query(database, "INSERT INTO VORTA_RH.FUNCIONARIO VALUES (1)").exec();
    database.close();
    EXPECT_TRUE(QFileInfo::exists(folder + "/main.db"));
    for (const QString& schema : Session::schemaNames())
        EXPECT_TRUE(QFileInfo::exists(folder + "/" + schema + ".db")) << schema.toStdString();

    database.open();
    EXPECT_EQ(Query(database, "SELECT COUNT(*) FROM VORTA_RH.FUNCIONARIO").scalar(), qlonglong(1));
    EXPECT_EQ(Query(database, "PRAGMA VORTA_RH.journal_mode").scalar().toString().toLower(), "delete");
}

TEST_F(SqliteFolderTest, ACommitAcrossSchemaFilesIsAtomic) {
    QTemporaryDir root;
    Database database("Pasta");
    database.setParams({"URL=sqlite:" + root.path()});
    Query(database, "CREATE TABLE VORTA.A (ID INTEGER)").exec();
    Query(database, "CREATE TABLE VORTA_VEN.B (ID INTEGER)").exec();

    // A second connection holds a read lock on VORTA_VEN: the commit cannot finish there.
    Database reader("Leitor");
    reader.setParams({"URL=sqlite:" + root.path()});
    reader.startTransaction();
    Query(reader, "SELECT COUNT(*) FROM VORTA_VEN.B").scalar();
    Query(reader, "PRAGMA busy_timeout = 0").exec();
    Query(database, "PRAGMA busy_timeout = 0").exec();

    database.startTransaction();
    Query(database, "INSERT INTO VORTA.A VALUES (1)").exec();
    Query(database, "INSERT INTO VORTA_VEN.B VALUES (1)").exec();
    EXPECT_THROW(database.commit(), DatabaseError);
    database.rollback();
    reader.rollback();

    EXPECT_EQ(Query(reader, "SELECT COUNT(*) FROM VORTA.A").scalar(), qlonglong(0));
    EXPECT_EQ(Query(reader, "SELECT COUNT(*) FROM VORTA_VEN.B").scalar(), qlonglong(0));
}

// A sort larger than memory allows goes to temporary files: SQLite's own memory grows by a bounded
// amount, whatever the size of the list (here about 8 MB of rows).
TEST_F(SqliteFolderTest, ALargeSortSpillsToFilesBeyondABoundedMemory) {
    QTemporaryDir root;
    Database database("Pasta");
    database.setParams({"URL=sqlite:" + root.path()});
    Query(database, "CREATE TABLE VORTA.LINHA (ID INTEGER PRIMARY KEY, TEXTO TEXT)").exec();
    Query(database, "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 20000) "
                    "INSERT INTO VORTA.LINHA SELECT I, printf('%.400c', 'x') || I FROM N")
        .exec();
    const QString sorted = "SELECT ID, TEXTO FROM VORTA.LINHA ORDER BY (ID * 7919) % 20011";
    ASSERT_EQ(Query(database, sorted).open().rowCount(), 20000); // fills the page caches

    sqlite3_int64 before = 0;
    sqlite3_int64 peak = 0;
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &before, &peak, 1);
    const dbengine::DataSet rows = Query(database, sorted).open();
    sqlite3_int64 now = 0;
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &now, &peak, 0);
    ASSERT_EQ(rows.rowCount(), 20000);
    const auto key = [&rows](int row) { return rows.value(row, 0).toLongLong() * 7919 % 20011; };
    int outOfOrder = 0;
    for (int row = 1; row < rows.rowCount(); ++row)
        outOfOrder += key(row - 1) > key(row) ? 1 : 0;
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_LT(peak - before, 1536 * 1024) << "SQLite's memory for the sort, in bytes";
}

} // namespace
