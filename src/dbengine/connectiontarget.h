#pragma once

#include "dbengine_export.h"

#include <QString>

namespace dbengine {

enum class Engine { SQLite, PostgreSQL };

// Where a host database lives. URL forms:
//   sqlite:FOLDER                               (one file per schema inside FOLDER)
//   postgresql://[user[:password]@][host][:port]/dbname[?host=/socket/dir]
struct DBENGINE_API ConnectionTarget {
    Engine engine = Engine::SQLite;
    QString folder; // SQLite: the folder that holds the schema files
    QString host;   // PostgreSQL: host name or socket folder
    int port = 5432;
    QString databaseName; // PostgreSQL
    QString userName;
    QString password; // never printed: see redactedUrl()

    static ConnectionTarget fromUrl(const QString& url); // throws DatabaseError on a malformed URL
    // A stand-alone connection's server setting: a URL as fromUrl reads it, or
    // host[:port]/dbname of a PostgreSQL server. USER and PASSWORD fill in what it leaves out.
    static ConnectionTarget fromServerName(const QString& server, const QString& user,
                                           const QString& password);
    QString redactedUrl() const; // the URL with any password masked
    // URL as it was typed, well-formed or not, with any password masked as redactedUrl masks it
    // (the user part's password and a password= parameter). Every message that shows a typed URL
    // shows this.
    static QString redactedText(const QString& url);
};

} // namespace dbengine
