#pragma once

#include "dbengine_export.h"
#include "session.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

namespace dbengine {

class Dialect;

// A named database connection ("Data_Base"): either the host's handle, attached, or a
// stand-alone connection that it opens itself from its parameter list. Queries find it by its
// database name without regard to case. Never closes a handle it attached.
class DBENGINE_API Database {
public:
    explicit Database(QString databaseName = QStringLiteral("Data_Base"),
                      Session& session = Session::defaultSession());
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The open Database registered under NAME (case-insensitive); throws DatabaseError if none.
    static Database& byName(const QString& name);

    QString databaseName() const { return databaseName_; }
    Session& session() const { return session_; }

    // NAME=VALUE lines. Changing them while a handle is attached or a connection is open throws.
    QStringList params() const { return params_; }
    void setParams(const QStringList& params);
    QString param(const QString& name) const; // value of NAME (case-insensitive), empty when absent

    // Attaches a handle issued by this database's session. A foreign handle throws
    // "Database handle owned by a different session". Attaching never runs afterConnect.
    void attach(DatabaseHandle* handle);
    void detach();
    bool isAttached() const { return attached_ != nullptr; }
    DatabaseHandle* handle() const; // attached or own handle, nullptr when closed

    // Connected = a handle is attached or a stand-alone connection is open.
    bool isConnected() const { return handle() != nullptr; }
    // Makes sure the database is connected: when nothing is attached it opens a stand-alone
    // connection from the parameter list (see standAloneSpec) and runs afterConnect.
    void open();
    // Closes the stand-alone connection, or detaches the host's handle (which stays open).
    void close();

    // The parameter list to a ConnectionTarget: "URL" (sqlite:/postgresql:), or "SERVER NAME"
    // (such a URL, or host[:port]/dbname of a PostgreSQL server) with "USER NAME", "PASSWORD".
    ConnectionTarget standAloneSpec() const;
    std::function<void(Database&)> afterConnect;

    void startTransaction();
    void commit();
    void rollback();
    bool inTransaction() const { return inTransaction_; }

    const Dialect& dialect();  // connects if needed
    QSqlDatabase connection(); // connects if needed

private:
    QString databaseName_;
    Session& session_;
    QStringList params_;
    DatabaseHandle* attached_ = nullptr;
    DatabaseHandle* own_ = nullptr;
    bool inTransaction_ = false;
};

} // namespace dbengine
