/*
 * Ties a database name to one connection at a time, either a handle attached from outside or one
 * opened here through the session. Every Database enters a registry shared by the process when
 * built and leaves it when destroyed, which is how byName and releaseHandle find it. connection()
 * and dialect() open on demand, so work can start without an explicit open(). close() is the
 * common way out: it rolls back a running transaction, then lets go of an attached handle or
 * returns its own to the session.
 */
#include "database.h"

#include "dialect.h"
#include "errors.h"
#include "handles.h"

#include <QMutex>
#include <QSqlError>
#include <algorithm>
#include <vector>

namespace dbengine {

namespace {

// Databases by name; the one created last answers for its name.
struct Registry {
    QMutex mutex;
    std::vector<Database*> databases;
};

// Built on first use, so a static Database in another source file can register during start-up,
// and the registry is destroyed after it.
Registry& registry() {
    static Registry all;
    return all;
}

QString valueOf(const QStringList& params, const QString& name) {
    for (const QString& line : params) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals >= 0 && line.left(equals).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(equals + 1);
    }
    return {};
}

void requireTransaction(bool active, const QString& databaseName) {
    if (!active)
        throw DatabaseError(QStringLiteral("No transaction is active on %1").arg(databaseName));
}

} // namespace

// Makes each Database that uses HANDLE let go of it. The users are collected under the lock and
// closed after it is released, because QMutex is not recursive and anything close() reaches may
// need the registry.
void detail::releaseHandle(const DatabaseHandle* handle) {
    std::vector<Database*> users;
    {
        Registry& all = registry();
        const QMutexLocker lock(&all.mutex);
        std::copy_if(all.databases.begin(), all.databases.end(), std::back_inserter(users),
                     [handle](const Database* database) { return database->handle() == handle; });
    }
    for (Database* database : users)
        database->close();
}

// The session is held by reference and used again by close(), so it must outlive this object.
Database::Database(QString databaseName, Session& session)
    : databaseName_(std::move(databaseName))
    , session_(session) {
    Registry& all = registry();
    const QMutexLocker lock(&all.mutex);
    all.databases.push_back(this);
}

Database::~Database() {
    try {
        close();
    } catch (const DatabaseError&) {
        // Closing never throws for a handle of our session; nothing to report from a destructor.
    }
    // Leaving the registry keeps byName from returning a destroyed object.
    Registry& all = registry();
    const QMutexLocker lock(&all.mutex);
    std::erase(all.databases, this);
}

Database& Database::byName(const QString& name) {
    Registry& all = registry();
    const QMutexLocker lock(&all.mutex);
    // Searched from the newest to the oldest, connected or not. The reference stays valid only
    // while that Database lives; the lock does not outlast this call.
    const auto found =
        std::find_if(all.databases.rbegin(), all.databases.rend(), [&](const Database* database) {
            return database->databaseName_.compare(name, Qt::CaseInsensitive) == 0;
        });
    if (found == all.databases.rend())
        throw DatabaseError(QStringLiteral("Unknown database: %1").arg(name));
    return **found;
}

void Database::setParams(const QStringList& params) {
    if (isConnected())
        throw DatabaseError(
            QStringLiteral("Cannot change the parameters of an open database (%1)").arg(databaseName_));
    params_ = params;
}

QString Database::param(const QString& name) const {
    return valueOf(params_, name);
}

void Database::attach(DatabaseHandle* handle) {
    // Checked before close(), so a refused handle leaves the present connection and its
    // transaction as they were.
    if (!handle || !session_.owns(handle))
        throw DatabaseError(QStringLiteral("Database handle owned by a different session"));
    close();
    attached_ = handle;
}

void Database::detach() {
    if (!attached_)
        return;
    // The handle stays open for its owner, so a transaction begun here must not be left running on
    // it.
    if (inTransaction_) {
        attached_->connection().rollback();
        inTransaction_ = false;
    }
    attached_ = nullptr;
}

DatabaseHandle* Database::handle() const {
    return attached_ ? attached_ : own_;
}

void Database::open() {
    if (isConnected())
        return;
    // own_ is set before the hook runs: a hook that calls connection() comes back into open(),
    // which then returns at once instead of connecting again.
    own_ = session_.openDatabase(standAloneSpec());
    if (!afterConnect)
        return;
    try {
        afterConnect(*this);
    } catch (...) {
        // A failed hook leaves the database closed, so the next open() connects and runs the hook
        // afresh.
        close();
        throw;
    }
}

void Database::close() {
    if (attached_) {
        detach();
        return;
    }
    if (!own_)
        return;
    // own_ is cleared first, so a releaseHandle call for this handle during closeDatabase no
    // longer matches this object.
    DatabaseHandle* const own = std::exchange(own_, nullptr);
    if (inTransaction_) {
        own->connection().rollback();
        inTransaction_ = false;
    }
    session_.closeDatabase(own);
}

ConnectionTarget Database::standAloneSpec() const {
    // URL wins over SERVER NAME, and USER NAME and PASSWORD are then not read.
    const QString url = param(QStringLiteral("URL")).trimmed();
    if (!url.isEmpty())
        return ConnectionTarget::fromUrl(url);
    const QString server = param(QStringLiteral("SERVER NAME")).trimmed();
    if (server.isEmpty())
        throw DatabaseError(QStringLiteral("Database %1 has no connection parameters (URL or SERVER NAME)")
                                .arg(databaseName_));
    return ConnectionTarget::fromServerName(server, param(QStringLiteral("USER NAME")),
                                            param(QStringLiteral("PASSWORD")));
}

void Database::startTransaction() {
    QSqlDatabase db = connection();
    if (inTransaction_)
        throw DatabaseError(QStringLiteral("A transaction is already active on %1").arg(databaseName_));
    if (!db.transaction())
        throw DatabaseError(dialect().errorText(db.lastError()));
    inTransaction_ = true;
}

void Database::commit() {
    // Tested before connection(), which would otherwise open a new connection that has no
    // transaction to end.
    requireTransaction(inTransaction_ && isConnected(), databaseName_);
    QSqlDatabase db = connection();
    // A failed commit leaves inTransaction_ set, so the caller can still roll back.
    if (!db.commit())
        throw DatabaseError(dialect().errorText(db.lastError()));
    inTransaction_ = false;
}

void Database::rollback() {
    requireTransaction(inTransaction_ && isConnected(), databaseName_);
    QSqlDatabase db = connection();
    // Cleared before the attempt: even when the rollback fails, the object no longer counts as
    // being in a transaction.
    inTransaction_ = false;
    if (!db.rollback())
        throw DatabaseError(dialect().errorText(db.lastError()));
}

const Dialect& Database::dialect() {
    open();
    return handle()->dialect();
}

QSqlDatabase Database::connection() {
    open();
    return handle()->connection();
}

} // namespace dbengine
