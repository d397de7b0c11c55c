/*
 * Gives each test a database of its own, cheaply: the host schema is built once into a template,
 * and each test gets a copy. ScratchDatabase makes and removes the copy, a file folder on SQLite
 * or a server database on PostgreSQL. EngineTest opens it through the default session and attaches
 * it to a named Database. Cleanup runs in the reverse order everywhere: detach or destroy the
 * Database, close the handle, then remove the storage. Templates are shared between processes, so
 * they are built under a private name and published by a rename.
 */
#include "enginetest.h"

#include "hostdb/hostdb.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <optional>

namespace testsupport {

using dbengine::ConnectionTarget;
using dbengine::Database;
using dbengine::DatabaseHandle;
using dbengine::Engine;
using dbengine::Query;
using dbengine::Session;

namespace {

// A connection of the default session under its own Database, for the fixture's own work.
class Connection {
public:
    Connection(const ConnectionTarget& location, const QString& name)
        : database_(name) {
        handle_ = Session::defaultSession().openDatabase(location);
        database_.attach(handle_);
    }
    // The Database lets go of the handle before the session closes it; the other order would leave
    // it attached to a closed handle.
    ~Connection() {
        database_.detach();
        Session::defaultSession().closeDatabase(handle_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Database& database() { return database_; }
    void exec(const QString& sql) { Query(database_, sql).exec(); }

private:
    Database database_;
    DatabaseHandle* handle_ = nullptr;
};

// Templates belong to one build of the test program: a rebuilt program (a changed schema) makes
// new ones, and parallel runs of the same program share them.
QString buildFingerprint() {
    // Path, size and modification time stand for the build, so the program's contents need not be
    // read. Sixteen hex digits keep names short: "tpl_" plus the fingerprint is 20 characters,
    // which leaves room for the suffix of uniqueName within PostgreSQL's 63-byte limit.
    const QFileInfo program(QCoreApplication::applicationFilePath());
    const QByteArray key = program.absoluteFilePath().toUtf8() + '|' + QByteArray::number(program.size()) +
                           '|' + QByteArray::number(program.lastModified().toMSecsSinceEpoch());
    return QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16));
}

QString processTag() {
    return QString::number(QCoreApplication::applicationPid());
}

QString uniqueName(const QString& prefix) {
    // The process id separates parallel runs, the counter the calls within one run. All prefixes
    // share the counter: in process 4242, a template build may take "tpl_..._4242_1" and the first
    // test database is then "t_4242_2".
    static QAtomicInteger<int> counter;
    return QStringLiteral("%1_%2_%3").arg(prefix, processTag()).arg(++counter);
}

void installHostRoutines() {
    // The static's initializer runs once per process, even with several threads. If it throws, the
    // next call tries again.
    static const bool installed = [] {
        hostdb::installRoutines();
        return true;
    }();
    (void)installed;
}

ConnectionTarget sqliteSpec(const QString& folder) {
    ConnectionTarget location;
    location.engine = Engine::SQLite;
    location.folder = folder;
    return location;
}

ConnectionTarget postgresSpec(const QString& databaseName) {
    // Server and login come from the configured URL; only the database name is replaced.
    ConnectionTarget location = ConnectionTarget::fromUrl(postgresUrl());
    location.databaseName = databaseName;
    return location;
}

QString quotedName(const QString& name) {
    // Quotes inside the name are not doubled, so it must hold none. The callers pass generated
    // names of letters, digits and underscores.
    return u'"' + name + u'"';
}

// Runs one statement from the database named in the configured URL, not from the one being
// created, renamed or dropped: PostgreSQL refuses to rename or drop the database a session is
// connected to. The connection is closed again on return.
void onPostgresServer(const QString& statement) {
    Connection admin(ConnectionTarget::fromUrl(postgresUrl()), QStringLiteral("__test_admin"));
    admin.exec(statement);
}

// --- SQLite -----------------------------------------------------------------------------------

QString sqliteTemplate() {
    // Returns the template's folder, building it at the first call if no run has yet. The presence
    // of main.db marks a finished template, which holds because the folder gets its final name
    // only after the schema is complete.
    static const QString folder = [] {
        const QString ready =
            QDir::temp().filePath(QStringLiteral("roteirizacao-test-templates/") + buildFingerprint());
        if (QFileInfo::exists(ready + QStringLiteral("/main.db")))
            return ready;
        const QString building = ready + QStringLiteral(".building-") + processTag();
        // A killed run that had the same process id may have left a half-built folder here.
        QDir(building).removeRecursively();
        try {
            // The connection's scope ends with the try block, so the files are closed before the
            // folder is renamed or removed.
            Connection connection(sqliteSpec(building), QStringLiteral("__test_template"));
            hostdb::createSchema(connection.database());
        } catch (...) {
            QDir(building).removeRecursively();
            throw;
        }
        // The rename fails if the other run's folder is already in place; this copy is then
        // dropped and the other one used.
        if (!QDir().rename(building, ready)) // another run of the program was first
            QDir(building).removeRecursively();
        return ready;
    }();
    return folder;
}

void copyFolder(const QString& from, const QString& to) {
    const QDir source(from);
    // Takes only the .db files directly in the folder. QFile::copy does not overwrite, so a file
    // already present in the target also ends in the exception.
    for (const QString& file : source.entryList({QStringLiteral("*.db")}, QDir::Files)) {
        if (!QFile::copy(source.filePath(file), QDir(to).filePath(file)))
            throw dbengine::DatabaseError(QStringLiteral("Cannot copy the template file %1").arg(file));
    }
}

// --- PostgreSQL -------------------------------------------------------------------------------

bool postgresDatabaseExists(const QString& name) {
    Connection admin(ConnectionTarget::fromUrl(postgresUrl()), QStringLiteral("__test_admin"));
    return Query(admin.database(), QStringLiteral("SELECT COUNT(*) FROM pg_database WHERE datname = :name"))
               .bind(QStringLiteral("name"), name)
               .scalar()
               .toInt() > 0;
}

// Same scheme as the SQLite template: build under a unique name, then rename. A database that
// bears the final name is therefore complete, and other runs can copy it at once.
QString postgresTemplate() {
    static const QString name = [] {
        const QString ready = QStringLiteral("tpl_") + buildFingerprint();
        if (postgresDatabaseExists(ready))
            return ready;
        const QString building = uniqueName(ready);
        onPostgresServer(QStringLiteral("CREATE DATABASE %1").arg(quotedName(building)));
        try {
            // Must be closed before the rename below, which PostgreSQL refuses while sessions are
            // connected to the database.
            Connection connection(postgresSpec(building), QStringLiteral("__test_template"));
            hostdb::createSchema(connection.database());
        } catch (...) {
            onPostgresServer(
                QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(quotedName(building)));
            throw;
        }
        try {
            // Two runs may both have found no template. The second rename fails on the taken name,
            // and that run drops its own copy and goes on with the winner's.
            onPostgresServer(QStringLiteral("ALTER DATABASE %1 RENAME TO %2")
                                 .arg(quotedName(building), quotedName(ready)));
        } catch (const dbengine::DatabaseError&) { // another run of the program was first
            onPostgresServer(
                QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(quotedName(building)));
        }
        return ready;
    }();
    return name;
}

// Needed only for databases made without the template, whose copy already brings the schemas
// along.
void createEmptySchemas(const QString& databaseName) {
    Connection connection(postgresSpec(databaseName), QStringLiteral("__test_schemas"));
    for (const QString& schema : Session::schemaNames())
        connection.exec(QStringLiteral("CREATE SCHEMA ") + schema);
}

// Test databases are thrown away: SQLite need not wait for the disk at every commit.
void skipSqliteDiskSyncs() {
    static const bool installed = [] {
        // Registered once per process; without the static guard every ScratchDatabase would add
        // one more initializer.
        Session::addConnectionInitializer([](QSqlDatabase& connection, Engine engine) {
            if (engine != Engine::SQLite)
                return;
            QSqlQuery query(connection);
            // SQLite keeps this setting per connection and per attached database, and does not
            // store it in the file. So it is set for main and for each schema, on each connection.
            for (const QString& schema : QStringList{QStringLiteral("main")} + Session::schemaNames())
                query.exec(QStringLiteral("PRAGMA %1.synchronous = OFF").arg(schema));
        });
        return true;
    }();
    (void)installed;
}

} // namespace

std::string engineName(const ::testing::TestParamInfo<dbengine::Engine>& info) {
    // Goes through dbengine::PrintTo, whose texts are plain letters, as gtest requires of
    // parameter names.
    return ::testing::PrintToString(info.param);
}

void ensureApplication() {
    if (QCoreApplication::instance())
        return;
    // QCoreApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

QString postgresUrl() {
    // Trimmed, so a value of blanks counts as unset and the PostgreSQL cases are skipped.
    return qEnvironmentVariable("ROTEIRIZACAO_TEST_PG").trimmed();
}

// --- ScratchDatabase --------------------------------------------------------------------------

struct ScratchDatabase::Storage {
    std::optional<QTemporaryDir> folder;
    QString serverDatabase;

    ~Storage() {
        if (serverDatabase.isEmpty())
            return;
        try {
            // FORCE ends sessions still connected, which would otherwise make the drop fail. An
            // exception leaving a destructor would end the program, so a database error becomes a
            // test failure instead.
            onPostgresServer(
                QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(quotedName(serverDatabase)));
        } catch (const dbengine::DatabaseError& error) {
            ADD_FAILURE() << "Cannot drop the test database: " << error.message().toStdString();
        }
    }
};

ScratchDatabase::ScratchDatabase(Engine engine, bool withHostSchema)
    : storage_(std::make_unique<Storage>()) {
    // The application comes first, since the template's fingerprint asks it for the program's
    // path. The routines are installed before a template is built or a host schema copied.
    ensureApplication();
    skipSqliteDiskSyncs();
    if (withHostSchema)
        installHostRoutines();
    if (engine == Engine::SQLite) {
        const QString source = withHostSchema ? sqliteTemplate() : QString();
        storage_->folder.emplace(QDir::temp().filePath(QStringLiteral("roteirizacao-test-XXXXXX")));
        if (!storage_->folder->isValid())
            throw dbengine::DatabaseError(QStringLiteral("Cannot create a temporary folder"));
        if (withHostSchema)
            copyFolder(source, storage_->folder->path());
        location_ = sqliteSpec(storage_->folder->path());
        return;
    }
    if (postgresUrl().isEmpty())
        throw dbengine::DatabaseError(QStringLiteral("ROTEIRIZACAO_TEST_PG is not set"));
    const QString source = withHostSchema ? postgresTemplate() : QString();
    const QString name = uniqueName(QStringLiteral("t"));
    // The server copies the template itself. It refuses to while another session is connected to
    // the source, so nothing should keep a connection to the template open.
    onPostgresServer(
        withHostSchema
            ? QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(quotedName(name), quotedName(source))
            : QStringLiteral("CREATE DATABASE %1").arg(quotedName(name)));
    // Noted as soon as the database exists: if a later step throws, the destructor of storage_
    // still runs and drops it.
    storage_->serverDatabase = name;
    if (!withHostSchema)
        createEmptySchemas(name);
    location_ = postgresSpec(name);
}

// Defined here because unique_ptr needs the complete Storage type to delete it.
ScratchDatabase::~ScratchDatabase() = default;

QString ScratchDatabase::url() const {
    QString url = location_.redactedUrl();
    // redactedUrl shows a password as "***"; this puts the real one back, percent-encoded so its
    // characters can't be taken for URL syntax. For example, "p@ss" gives ":p%40ss@".
    if (!location_.password.isEmpty())
        url.replace(QStringLiteral(":***@"),
                    u':' + QString::fromUtf8(QUrl::toPercentEncoding(location_.password)) + u'@');
    return url;
}

} // namespace testsupport

void dbengine::PrintTo(Engine engine, std::ostream* out) {
    *out << (engine == Engine::SQLite ? "SQLite" : "PostgreSQL");
}

// --- EngineTest -------------------------------------------------------------------------------

struct EngineTest::Extra {
    std::unique_ptr<testsupport::ScratchDatabase> scratch;
    dbengine::DatabaseHandle* handle = nullptr;
    std::unique_ptr<dbengine::Database> database;

    ~Extra() {
        database.reset();
        if (handle)
            dbengine::Session::defaultSession().closeDatabase(handle);
    }
};

EngineTest::EngineTest() = default;

EngineTest::~EngineTest() = default;

void EngineTest::SetUp() {
    testsupport::ensureApplication();
    // GTEST_SKIP returns from SetUp at once. gtest still calls TearDown, which therefore has to
    // cope with null members.
    if (engine() == dbengine::Engine::PostgreSQL && testsupport::postgresUrl().isEmpty())
        GTEST_SKIP() << "ROTEIRIZACAO_TEST_PG is not set (e.g. "
                        "postgresql://postgres@/postgres?host=/tmp/pg&port=5432): "
                        "PostgreSQL cases skipped";
    scratch_ = std::make_unique<testsupport::ScratchDatabase>(engine(), withHostSchema());
    handle_ = dbengine::Session::defaultSession().openDatabase(scratch_->location());
    database_ = std::make_unique<dbengine::Database>(QStringLiteral("Data_Base"));
    database_->attach(handle_);
    // Last, so that an override can already use db() and handle().
    prepareDatabase();
}

void EngineTest::TearDown() {
    // Extras go first, then the main Database, its handle and finally the storage, which must not
    // be removed under an open connection.
    extras_.clear();
    database_.reset();
    if (handle_)
        dbengine::Session::defaultSession().closeDatabase(std::exchange(handle_, nullptr));
    scratch_.reset();
}

dbengine::Database& EngineTest::makeDatabase(const QString& name, bool withHostSchema) {
    auto extra = std::make_unique<Extra>();
    extra->scratch = std::make_unique<testsupport::ScratchDatabase>(engine(), withHostSchema);
    extra->handle = dbengine::Session::defaultSession().openDatabase(extra->scratch->location());
    extra->database = std::make_unique<dbengine::Database>(name);
    extra->database->attach(extra->handle);
    // The vector may move its pointers when it grows, but the Database stays where it is on the
    // heap. References returned earlier remain valid through later calls.
    extras_.push_back(std::move(extra));
    return *extras_.back()->database;
}
