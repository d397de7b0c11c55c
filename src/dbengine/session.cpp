/*
 * Opens SQLite and PostgreSQL connections through Qt SQL and keeps each one under a unique name in
 * Qt's list, which a DatabaseHandle looks up on demand. openDatabase() does the engine's own
 * set-up, then runs the process-wide initializers; a failure at either stage drops the connection
 * and passes the error on. Destroying a handle runs the closers on the open connection, closes it
 * and removes its name. The hook lists are shared by all sessions behind one mutex, while each
 * session's list of handles has no lock.
 */
#include "session.h"

#include "dialect.h"
#include "errors.h"
#include "handles.h"
#include "postgresrows.h"
#include "sqlitefunctions.h"

#include <QAtomicInteger>
#include <QDir>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <atomic>
#include <sqlite3.h>

namespace dbengine {

namespace {

struct Initializers {
    QMutex mutex;
    std::vector<Session::ConnectionInitializer> list;
    std::vector<Session::ConnectionCloser> closers;
};

Initializers& initializers() {
    static Initializers all;
    return all;
}

// Returns a copy made under the lock, so the hooks run with the mutex free and may themselves
// register further hooks. One added meanwhile counts from the next call on.
template <typename Hook> std::vector<Hook> hooks(std::vector<Hook> Initializers::*list) {
    Initializers& all = initializers();
    const QMutexLocker lock(&all.mutex);
    return all.*list;
}

// An import of a large return file holds the write lock for several seconds: a sending or an
// import behind it waits this long before giving up.
constexpr std::chrono::milliseconds defaultBusyTimeout{30000};
std::atomic<std::chrono::milliseconds::rep> busyTimeoutMs{defaultBusyTimeout.count()};

// One counter serves all sessions, so two sessions of the same name still get distinct
// connections: the first may be dbengine/Default/1, the next dbengine/Default/2. Qt would replace
// an existing connection if its name were used again.
QString newConnectionName(const QString& sessionName) {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("dbengine/%1/%2").arg(sessionName).arg(++counter);
}

QString connectionFailure(const QSqlDatabase& connection, const ConnectionTarget& location) {
    const QString engineText = Dialect::forEngine(location.engine).errorText(connection.lastError());
    return QStringLiteral("Cannot connect to %1: %2").arg(shownValue(location.redactedUrl()), engineText);
}

// Removes the Qt connection NAME once no QSqlDatabase refers to it any more.
void removeConnection(const QString& name) {
    {
        // The inner block ends this reference before removeDatabase() runs. The false keeps the
        // lookup from opening a closed connection.
        QSqlDatabase connection = QSqlDatabase::database(name, false);
        if (connection.isOpen()) {
            const Engine engine = connection.driverName() == u"QSQLITE" ? Engine::SQLite : Engine::PostgreSQL;
            // Closers need the engine still open to find and finalize their statements. They must
            // not throw, because this also runs from the handle's destructor.
            for (const Session::ConnectionCloser& closer : hooks(&Initializers::closers))
                closer(connection, engine);
            connection.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
}

void openSqlite(QSqlDatabase& connection, const ConnectionTarget& location) {
    if (location.folder.isEmpty())
        throw DatabaseError(QStringLiteral("No folder given for the SQLite database"));
    if (!QDir().mkpath(location.folder))
        throw DatabaseError(
            QStringLiteral("Cannot create the database folder %1").arg(shownValue(location.folder)));
    // The main database is only the anchor to which setUpConnection() attaches the schema files.
    connection.setDatabaseName(QDir(location.folder).absoluteFilePath(QStringLiteral("main.db")));
    // The driver reads its options in open(), so they come first; a later setBusyTimeout() leaves
    // this connection as it is.
    connection.setConnectOptions(
        QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(Session::busyTimeout().count()));
    if (!connection.open())
        throw DatabaseError(connectionFailure(connection, location));
    sqlite::setUpConnection(connection, location.folder);
}

void openPostgres(QSqlDatabase& connection, const ConnectionTarget& location) {
    connection.setHostName(location.host);
    connection.setPort(location.port);
    connection.setDatabaseName(location.databaseName);
    connection.setUserName(location.userName);
    connection.setPassword(location.password);
    if (!connection.open())
        throw DatabaseError(connectionFailure(connection, location));
    // Dates typed as text follow the library's day/month/year order.
    QSqlQuery query(connection);
    // The setting belongs to the server session, so each connection needs it: 03/04/2024 is then
    // read as 3 April, while dates are still written as 2024-04-03.
    if (!query.exec(QStringLiteral("SET DateStyle TO 'ISO, DMY'")))
        throw DatabaseError(Dialect::forEngine(location.engine).errorText(query.lastError()));
}

} // namespace

// ---------------------------------------------------------------------------------------------

DatabaseHandle::DatabaseHandle(const Session* owner, ConnectionTarget location, QString connectionName)
    : owner_(owner)
    , location_(std::move(location))
    , connectionName_(std::move(connectionName)) {}

DatabaseHandle::~DatabaseHandle() {
    removeConnection(connectionName_);
}

const Dialect& DatabaseHandle::dialect() const {
    return Dialect::forEngine(location_.engine);
}

QSqlDatabase DatabaseHandle::connection() const {
    return QSqlDatabase::database(connectionName_, false);
}

// ---------------------------------------------------------------------------------------------

Session::Session(QString name)
    : name_(std::move(name)) {}

// The handles are released while their connections are still open; these close afterwards, when
// handles_ is destroyed.
Session::~Session() {
    for (const auto& handle : handles_)
        detail::releaseHandle(handle.get());
}

Session& Session::defaultSession() {
    // Qt's list of connections must outlive the session, whose handles remove theirs from it.
    static const QStringList connectionsFirst = QSqlDatabase::connectionNames();
    (void)connectionsFirst;
    // Statics go in reverse order of construction, so the session is destroyed before the list
    // above.
    static Session session(QStringLiteral("Default"));
    return session;
}

DatabaseHandle* Session::openDatabase(const ConnectionTarget& location) {
    const QString name = newConnectionName(name_);
    try {
        QSqlDatabase connection = QSqlDatabase::addDatabase(
            location.engine == Engine::SQLite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), name);
        if (!connection.isValid())
            throw DatabaseError(QStringLiteral("The Qt SQL driver for %1 is not available")
                                    .arg(Dialect::forEngine(location.engine).name()));
        if (location.engine == Engine::SQLite)
            openSqlite(connection, location);
        else
            openPostgres(connection, location);
        for (const ConnectionInitializer& initializer : hooks(&Initializers::list))
            initializer(connection, location.engine);
    } catch (...) {
        // Unwinding has already destroyed the try block's connection object, so the name can be
        // removed. If the connection had opened, the closers still run.
        removeConnection(name);
        throw;
    }
    // The handles are held by pointer, so the address given out stays the same when the vector
    // grows.
    handles_.push_back(std::unique_ptr<DatabaseHandle>(new DatabaseHandle(this, location, name)));
    return handles_.back().get();
}

void Session::closeDatabase(DatabaseHandle* handle) {
    // A null handle is refused here too. After the erase below the caller's pointer dangles.
    if (!owns(handle))
        throw DatabaseError(QStringLiteral("Database handle owned by a different session"));
    detail::releaseHandle(handle);
    std::erase_if(handles_, [handle](const auto& owned) { return owned.get() == handle; });
}

bool Session::owns(const DatabaseHandle* handle) const {
    return handle && std::any_of(handles_.begin(), handles_.end(),
                                 [handle](const auto& owned) { return owned.get() == handle; });
}

// Connections already open don't get the new initializer.
void Session::addConnectionInitializer(ConnectionInitializer initializer) {
    Initializers& all = initializers();
    const QMutexLocker lock(&all.mutex);
    all.list.push_back(std::move(initializer));
}

// The list is read at closing time, so a new closer also runs for connections that were open
// before it was added.
void Session::addConnectionCloser(ConnectionCloser closer) {
    Initializers& all = initializers();
    const QMutexLocker lock(&all.mutex);
    all.closers.push_back(std::move(closer));
}

std::chrono::milliseconds Session::busyTimeout() {
    return std::chrono::milliseconds(busyTimeoutMs.load());
}

void Session::setBusyTimeout(std::chrono::milliseconds timeout) {
    busyTimeoutMs = timeout.count();
}

bool transactionOpen(const QSqlDatabase& connection) {
    if (connection.driverName() == u"QSQLITE") {
        sqlite3* const handle = sqliteHandle(connection);
        // SQLite turns autocommit off from BEGIN until the commit or rollback; without an engine
        // handle the answer is false.
        return handle && sqlite3_get_autocommit(handle) == 0;
    }
    return postgres::transactionOpen(connection);
}

const QStringList& Session::schemaNames() {
    // Each name serves as both the ATTACH alias and the file name, and goes into the statement's
    // text unquoted, so it must be a plain identifier. VORTA has to stay, as the sequences' table
    // is created in it.
    static const QStringList names = {"VORTA",     "VORTA_VEN", "VORTA_FIN", "VORTA_FIS",
                                      "VORTA_FRO", "VORTA_MAT", "VORTA_NFE", "VORTA_RH"};
    return names;
}

} // namespace dbengine
