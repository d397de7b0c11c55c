#pragma once

#include "connectiontarget.h"
#include "dbengine_export.h"

#include <QString>
#include <QStringList>

class QSqlError;

namespace dbengine {

// What differs between the engines. Application SQL is written once in a portable form; each
// dialect rewrites the few Oracle-style forms the application uses into its engine's SQL:
//   SCHEMA.ROUTINE(...) and SCHEMA.PACKAGE.ROUTINE(...)   server routines registered with
//                                                          registerRoutine()
//   NAME.NEXTVAL                                          next value of a sequence
//   SYSDATE                                               the server clock (see hostdb)
//   UID                                                   the numeric id of the database user
//   USER                                                  the database user's name
//   BEGIN ROUTINE(...); ROUTINE(...); END;                 calls of routines, run as one SELECT
//   FROM DUAL                                             dropped (a SELECT needs no table)
//   DELETE TABLE WHERE ...                                DELETE FROM TABLE WHERE ...
// A registered routine written without parentheses is called without arguments.
// String literals, quoted identifiers and comments are never rewritten. Other portable forms are
// functions that exist under the same name on both engines (see hostdb).
class DBENGINE_API Dialect {
public:
    virtual ~Dialect() = default;
    virtual Engine engine() const = 0;
    virtual QString name() const = 0;

    QString translate(const QString& portableSql) const;

    // Name under which a schema-qualified routine exists in this engine.
    virtual QString routineName(const QString& qualifiedName) const = 0;
    // SQL that yields the next value of a sequence given by its (schema-qualified) name.
    virtual QString nextValueSql(const QString& sequenceName) const = 0;
    virtual QString sysdateSql() const = 0;
    virtual QString uidSql() const = 0;
    virtual QString userSql() const = 0;
    // Statement that creates a sequence whose first value is START. The name is a constant of
    // the system (schema-qualified); anything else throws DatabaseError. On SQLite sequences are
    // rows of VORTA.SEQUENCIAS (NOME in upper case, VALOR = the last value given out).
    virtual QString createSequenceSql(const QString& sequenceName, qint64 start = 1) const = 0;

    // Engine error to one line of the engine's message: the engine's text without the driver's
    // words around it (PostgreSQL: without the severity); SQLite's "database is locked" says that
    // another operation held the database for longer than the connection's busy time-out.
    virtual QString errorText(const QSqlError& error) const;

    // Makes ROUTINE callable by its qualified name in portable SQL (process-wide, case-insensitive).
    static void registerRoutine(const QString& qualifiedName);
    static QStringList registeredRoutines();

    static const Dialect& forEngine(Engine engine);
};

} // namespace dbengine
