#pragma once

#include "connectiontarget.h"
#include "dbengine_export.h"

#include <QSqlDatabase>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

struct sqlite3;

namespace dbengine {

class Dialect;
class Session;

// An open connection issued by a session. Opaque to its users outside this layer: the host holds
// a pointer to it and hands it over (hDBIDb); the plug-in attaches it and never closes it.
class DBENGINE_API DatabaseHandle {
public:
    ~DatabaseHandle();
    DatabaseHandle(const DatabaseHandle&) = delete;
    DatabaseHandle& operator=(const DatabaseHandle&) = delete;

    const Session& owner() const { return *owner_; }
    const ConnectionTarget& location() const { return location_; }
    const Dialect& dialect() const;
    QSqlDatabase connection() const; // the Qt SQL connection behind the handle

private:
    friend class Session;
    DatabaseHandle(const Session* owner, ConnectionTarget location, QString connectionName);
    const Session* owner_;
    ConnectionTarget location_;
    QString connectionName_;
};

using hDBIDb = DatabaseHandle*;

// Issues database handles. The process has one default session ("Default"); the host opens its
// connection through it and the plug-in's Database1 works in it too.
class DBENGINE_API Session {
public:
    explicit Session(QString name);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    static Session& defaultSession();

    QString name() const { return name_; }

    // Opens a connection and returns its handle (owned by the session until closeDatabase()).
    // SQLite: the schema files of the folder are attached; PostgreSQL: the server is reached.
    // Throws DatabaseError when the connection cannot be opened.
    DatabaseHandle* openDatabase(const ConnectionTarget& location);
    void closeDatabase(DatabaseHandle* handle);
    bool owns(const DatabaseHandle* handle) const;

    // Runs on every new connection of every session, after the engine-level set-up: the host
    // database registers its server routines this way. Process-wide.
    using ConnectionInitializer = std::function<void(QSqlDatabase&, Engine)>;
    static void addConnectionInitializer(ConnectionInitializer initializer);
    // Runs on every connection just before it closes: what an initializer set up on the engine
    // (statements kept prepared between calls) is let go. Process-wide.
    using ConnectionCloser = std::function<void(QSqlDatabase&, Engine)>;
    static void addConnectionCloser(ConnectionCloser closer);

    // How long an SQLite connection opened from now on waits for a lock that another connection
    // holds before its statement fails (30 s unless set). Process-wide.
    static std::chrono::milliseconds busyTimeout();
    static void setBusyTimeout(std::chrono::milliseconds timeout);

    // Schemas of the host database; on SQLite each one is a file SCHEMA.db in the folder.
    static const QStringList& schemaNames();

private:
    QString name_;
    std::vector<std::unique_ptr<DatabaseHandle>> handles_;
};

// The sqlite3 connection behind a Qt SQLite connection (for registering functions).
DBENGINE_API sqlite3* sqliteHandle(const QSqlDatabase& connection);

// True while the engine holds a transaction open on CONNECTION, whoever began it (a script's own
// BEGIN included).
DBENGINE_API bool transactionOpen(const QSqlDatabase& connection);

} // namespace dbengine
