#pragma once

#include "dataset.h"
#include "dbengine_export.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <utility>
#include <vector>

namespace dbengine {

class Database;
class PreparedStatements;

// One statement with named parameters (:NAME). Values are always bound, never pasted into the
// text. Typed values are QVariants holding: null (QVariant()), an integer (int, qlonglong), a
// floating-point number (double), text (QString), a date or date-time (QDate, QDateTime) or a
// blob (QByteArray); an empty text or blob is null, as in the host's database. The statement is
// written in the portable form (see Dialect) and translated for the engine of the database when
// it runs. Inside a transaction a failing statement undoes only itself; the transaction goes on.
//
// Errors raise DatabaseError with the engine's message; nothing is swallowed.
class DBENGINE_API Query {
public:
    explicit Query(Database& database);
    Query(Database& database, QString sql);
    ~Query();
    Query(const Query& other);
    Query(Query&& other) noexcept;
    Query& operator=(const Query&) = delete;
    Query& operator=(Query&&) = delete;

    void setSql(QString sql);
    QString sql() const { return sql_; }

    // Binds NAME (without the colon, case-insensitive). Every parameter of the text must be bound.
    Query& bind(const QString& name, const QVariant& value);
    void clearBindings();

    // Runs a statement that returns no rows; gives the number of rows affected (-1 when unknown).
    int exec();
    // Runs a query and reads all its rows into memory.
    DataSet open();
    // First column of the first row, or a null QVariant when there is no row.
    QVariant scalar();

    // For a statement run many times in a row: the statement stays prepared on the engine from
    // one run to the next, so that a later run only binds its values. It is let go with the Query
    // or a new text; a copy prepares its own. Release it before its connection closes.
    Query& keepPrepared(bool keep = true);
    // For a statement whose failure ends the transaction anyway (the caller rolls it back): on
    // PostgreSQL it runs without the savepoint that would undo only the statement.
    Query& failureEndsTransaction(bool ends = true);

    // Names of the parameters of the text, in order of first appearance (upper case).
    QStringList parameterNames() const;

    // The statement as the engine receives it: translated, with one positional placeholder per
    // value ("?" on SQLite, "$1", "$2", ... on PostgreSQL). For tools that run the same statement
    // elsewhere (the benchmark's shells).
    struct EngineForm {
        QString text;
        QVariantList values;
    };
    EngineForm engineForm() const;

private:
    bool ownSavepoint() const;

    Database& database_;
    QString sql_;
    std::vector<std::pair<QString, QVariant>> bindings_;
    bool failureEndsTransaction_ = false;
    std::unique_ptr<PreparedStatements> prepared_; // set while the statement is kept prepared
};

} // namespace dbengine
