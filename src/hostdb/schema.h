#pragma once

#include "dbengine/connectiontarget.h"

#include <QString>
#include <QStringList>
#include <vector>

// The host schema as one portable description (schema.txt) and the DDL of each engine.
namespace hostdb::schema {

enum class Type { Integer, Decimal, Text, LongText, Date, Blob };

struct Column {
    QString name;
    Type type = Type::Text;
    int length = 0;    // TEXT(n)
    int precision = 0; // NUM(p,s); 0 = unconstrained
    int scale = 0;
    bool primaryKey = false;
    bool notNull = false;
    bool unique = false;
    QString defaultValue; // as written: a number, a 'text' or SYSDATE
    QString references;   // TABLE.COLUMN of the same schema
};

struct Table {
    QString schema;
    QString name;
    std::vector<Column> columns;
    QStringList primaryKey;
    QString sequence;           // sequence name without schema; empty when none
    bool perConnection = false; // PostgreSQL: rows private to the connection

    QString qualifiedName() const { return schema + u'.' + name; }
    const Column* column(const QString& name) const;
};

struct Index {
    QString schema;
    QString name;
    QString table;
    QStringList columns;
    bool unique = false;
};

struct View {
    QString schema;
    QString name;
    QString select; // {S} marks the schema prefix of the tables it reads
};

struct Schema {
    QStringList schemas;
    std::vector<Table> tables;
    std::vector<Index> indexes;
    std::vector<View> views;

    const Table* table(const QString& qualifiedName) const;
    QStringList sequences() const; // SCHEMA.SQ_NAME, upper case
};

// Parses a description; throws std::invalid_argument naming the line on a syntax error.
Schema parse(const QString& text);
// The description built into the library.
const Schema& hostSchema();

// CREATE statements for every schema object of the description, in dependency order, with the
// triggers that store an empty text as NULL. Sequences are not included (see the dialect's
// createSequenceSql).
QStringList ddl(const Schema& schema, dbengine::Engine engine);

// A text file built into the library (schema.txt, routines_postgresql.sql).
QString resourceText(const QString& name);

// Name of the table that holds the rows of a per-connection table on PostgreSQL.
QString perConnectionStorage(const Table& table);

} // namespace hostdb::schema
