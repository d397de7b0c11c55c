/*
 * Reads a line-based description of tables, views and indexes and writes the SQL that creates them
 * on SQLite or PostgreSQL. parse() builds a Schema line by line: a line that starts at the margin
 * opens an item, and an indented one adds to the table above it. ddl() then walks the Schema and
 * lets the helpers word each statement for the chosen engine. Triggers make both engines store
 * empty text as NULL, and a per-connection table becomes a stamped table behind a view on
 * PostgreSQL. hostSchema() parses the embedded description once and keeps it.
 */
#include "schema.h"

#include <QFile>
#include <QRegularExpression>
#include <stdexcept>

// Stands outside the namespaces because Q_INIT_RESOURCE cannot be used inside one. Resources
// linked in from a static library are not registered without this call.
static void initHostdbResources() {
    Q_INIT_RESOURCE(hostdb);
}

namespace hostdb::schema {

namespace {

// Never returns, so the parsing code can go on after a check without an else. Lines are counted
// from 1, as an editor shows them.
[[noreturn]] void fail(int line, const QString& message) {
    throw std::invalid_argument(QStringLiteral("schema line %1: %2").arg(line).arg(message).toStdString());
}

// The text of a line without its "# comment" (a '#' inside quotes is text).
QString withoutComment(const QString& line) {
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        // A doubled quote flips the flag twice and so changes nothing in the end: in 'a''b # c'
        // the '#' is still inside the quotes and is kept.
        if (line[i] == u'\'')
            quoted = !quoted;
        else if (line[i] == u'#' && !quoted)
            return line.left(i);
    }
    return line;
}

QStringList words(const QString& line) {
    // A word is a quoted text, a parenthesised group or a run without spaces and '('. So "PRECO
    // NUM(10,2) NOTNULL" gives PRECO, NUM, (10,2) and NOTNULL. A group ends at the first ')', so
    // groups cannot nest.
    static const QRegularExpression word(QStringLiteral("'[^']*'|\\([^)]*\\)|[^\\s(]+"));
    QStringList result;
    for (auto it = word.globalMatch(line); it.hasNext();)
        result << it.next().captured();
    return result;
}

// Also splits the arguments of a type: "(10, 2)" gives "10" and "2". The names come out trimmed
// and in upper case, like all names in the Schema.
QStringList columnList(const QString& parenthesised, int line) {
    if (!parenthesised.startsWith(u'(') || !parenthesised.endsWith(u')'))
        fail(line, QStringLiteral("column list expected"));
    QStringList names = parenthesised.mid(1, parenthesised.size() - 2).split(u',', Qt::SkipEmptyParts);
    for (QString& name : names)
        name = name.trimmed().toUpper();
    return names;
}

void parseType(Column& column, const QString& word, const QString& argument, int line) {
    const QString type = word.toUpper();
    const QStringList args = argument.isEmpty() ? QStringList() : columnList(argument, line);
    if (type == u"INT") {
        column.type = Type::Integer;
    } else if (type == u"NUM") {
        column.type = Type::Decimal;
        if (args.size() == 2) {
            column.precision = args[0].toInt();
            column.scale = args[1].toInt();
        } else if (!args.isEmpty()) {
            fail(line, QStringLiteral("NUM(p,s) expected"));
        }
    } else if (type == u"TEXT") {
        column.type = Type::Text;
        // toInt() gives 0 for text that is not a number, so the one test rejects TEXT(x) as well
        // as TEXT(0).
        if (args.size() != 1 || args[0].toInt() <= 0)
            fail(line, QStringLiteral("TEXT(n) expected"));
        column.length = args[0].toInt();
    } else if (type == u"CLOB") {
        column.type = Type::LongText;
    } else if (type == u"DATE") {
        column.type = Type::Date;
    } else if (type == u"BLOB") {
        column.type = Type::Blob;
    } else {
        fail(line, QStringLiteral("unknown type %1").arg(word));
    }
}

Column parseColumn(const QStringList& w, int line) {
    Column column;
    column.name = w[0].toUpper();
    if (w.size() < 2)
        fail(line, QStringLiteral("type expected"));
    // The type's argument is a word of its own, which shifts the modifiers: they start at index 3
    // after "NUM(10,2)" and at index 2 after "INT".
    const bool hasArgument = w.size() > 2 && w[2].startsWith(u'(');
    parseType(column, w[1], hasArgument ? w[2] : QString(), line);
    qsizetype i = hasArgument ? 3 : 2;
    while (i < w.size()) {
        const QString modifier = w[i].toUpper();
        if (modifier == u"PK") {
            column.primaryKey = true;
        } else if (modifier == u"NOTNULL") {
            column.notNull = true;
        } else if (modifier == u"UNIQUE") {
            column.unique = true;
        } else if (modifier == u"DEFAULT" && i + 1 < w.size()) {
            // Taken as written, quotes included, since it goes into the SQL unchanged. A DEFAULT
            // or REF that ends the line has no value to take and is reported as unexpected.
            column.defaultValue = w[++i];
        } else if (modifier == u"REF" && i + 1 < w.size()) {
            column.references = w[++i].toUpper();
            // Exactly one dot, so a schema cannot be named: createTable() looks for the parent in
            // the table's own schema.
            if (column.references.count(u'.') != 1)
                fail(line, QStringLiteral("REF TABLE.COLUMN expected"));
        } else {
            fail(line, QStringLiteral("unexpected %1").arg(w[i]));
        }
        ++i;
    }
    return column;
}

// Runs once all lines of a table have been read, because the key, and with it the sequence, is
// only known then. Does nothing when no table is open.
void finishTable(Table* table, bool wantsSequence) {
    if (!table)
        return;
    // A PRIMARY KEY line takes precedence; the PK marks of the columns count only without one, and
    // then give the key in column order.
    if (table->primaryKey.isEmpty()) {
        for (const Column& column : table->columns)
            if (column.primaryKey)
                table->primaryKey << column.name;
    }
    // A default sequence is named only for a key of one integer column, such as SQ_PEDIDO for a
    // table PEDIDO. A name given with SEQ is kept, and NOSEQ leaves the table without a default
    // one.
    if (wantsSequence && table->sequence.isEmpty() && table->primaryKey.size() == 1 &&
        table->column(table->primaryKey.first())->type == Type::Integer)
        table->sequence = QStringLiteral("SQ_") + table->name;
}

QString typeSql(const Column& column, dbengine::Engine engine) {
    const bool sqlite = engine == dbengine::Engine::SQLite;
    switch (column.type) {
    case Type::Integer:
        // On SQLite the exact word INTEGER matters: a single key column of that type is the rowid
        // itself, while with BIGINT it would be a separate column with its own index.
        return sqlite ? QStringLiteral("INTEGER") : QStringLiteral("BIGINT");
    case Type::Decimal:
        // REAL on SQLite, so that decimals never divide as integers.
        if (sqlite)
            return QStringLiteral("REAL");
        // Precision 0 stands for NUM without arguments and gives a NUMERIC without limits.
        return column.precision > 0 ? QStringLiteral("NUMERIC(%1,%2)").arg(column.precision).arg(column.scale)
                                    : QStringLiteral("NUMERIC");
    case Type::Text:
        return sqlite ? QStringLiteral("TEXT") : QStringLiteral("VARCHAR(%1)").arg(column.length);
    case Type::LongText:
        return QStringLiteral("TEXT");
    case Type::Date:
        // SQLite keeps dates as text 'YYYY-MM-DD HH:MM:SS'; the declared type tells the layer so.
        return sqlite ? QStringLiteral("TIMESTAMP") : QStringLiteral("TIMESTAMP(0)");
    case Type::Blob:
        return sqlite ? QStringLiteral("BLOB") : QStringLiteral("BYTEA");
    }
    return {};
}

QString defaultSql(const Column& column, dbengine::Engine engine) {
    // The word SYSDATE, in any case, becomes a call of the engine's own function. SQLite takes an
    // expression as a default only in parentheses, and the function must be defined on each
    // connection that inserts into the table.
    if (column.defaultValue.compare(u"SYSDATE", Qt::CaseInsensitive) == 0)
        return engine == dbengine::Engine::SQLite ? QStringLiteral("(vorta__sysdate())")
                                                  : QStringLiteral("vorta.sysdate()");
    return column.defaultValue;
}

QString columnSql(const Column& column, dbengine::Engine engine) {
    QString sql = column.name + u' ' + typeSql(column, engine);
    // PK implies NOT NULL here because SQLite, unlike PostgreSQL, accepts NULL in key columns
    // other than a single INTEGER key.
    if (column.notNull || column.primaryKey)
        sql += QStringLiteral(" NOT NULL");
    if (column.unique)
        sql += QStringLiteral(" UNIQUE");
    if (!column.defaultValue.isEmpty())
        sql += QStringLiteral(" DEFAULT ") + defaultSql(column, engine);
    return sql;
}

QString createTable(const Table& table, const QString& storageName, dbengine::Engine engine,
                    const QStringList& extraColumns) {
    const bool sqlite = engine == dbengine::Engine::SQLite;
    QStringList parts = extraColumns;
    for (const Column& column : table.columns)
        parts << columnSql(column, engine);
    if (!table.primaryKey.isEmpty())
        parts << QStringLiteral("PRIMARY KEY (%1)").arg(table.primaryKey.join(QStringLiteral(", ")));
    for (const Column& column : table.columns) {
        if (column.references.isEmpty())
            continue;
        const QStringList target = column.references.split(u'.');
        // SQLite's REFERENCES clause takes no schema name and looks for the parent in the table's
        // own database. PostgreSQL would search its path for a bare name, so it gets the schema.
        const QString parent = sqlite ? target[0] : table.schema + u'.' + target[0];
        parts << QStringLiteral("FOREIGN KEY (%1) REFERENCES %2 (%3)").arg(column.name, parent, target[1]);
    }
    // arg() with several values fills them in one pass, so a default that contains text like '%1'
    // is not mistaken for a placeholder.
    return QStringLiteral("CREATE TABLE %1.%2 (\n    %3\n)")
        .arg(table.schema, storageName, parts.join(QStringLiteral(",\n    ")));
}

QStringList tableDdl(const Table& table, dbengine::Engine engine) {
    // SQLite gets an ordinary table even when it is marked per connection.
    if (engine == dbengine::Engine::SQLite || !table.perConnection)
        return {createTable(table, table.name, engine, {})};
    // PostgreSQL: the rows live in a table stamped with the connection's server process; the
    // table's name is a view that shows and takes only the rows of the connection itself.
    QStringList names;
    // CONEXAO is left out of the view's columns. An insert through the view therefore cannot set
    // it, and the column's default stamps the row with the current server process.
    for (const Column& column : table.columns)
        names << column.name;
    const QString storage = perConnectionStorage(table);
    return {createTable(table, storage, engine,
                        {QStringLiteral("CONEXAO INTEGER NOT NULL DEFAULT pg_backend_pid()")}),
            QStringLiteral("CREATE INDEX IX_%1 ON %2.%1 (CONEXAO)").arg(storage, table.schema),
            QStringLiteral("CREATE VIEW %1.%2 AS SELECT %3 FROM %1.%4 WHERE CONEXAO = pg_backend_pid()")
                .arg(table.schema, table.name, names.join(QStringLiteral(", ")), storage)};
}

// Oracle keeps an empty text as NULL. Both engines are made to store it so, whatever statement
// writes the row: a trigger per table with text columns, which fires only for a row that holds
// an empty text.
QStringList textColumns(const Table& table) {
    QStringList names;
    for (const Column& column : table.columns)
        if (column.type == Type::Text || column.type == Type::LongText)
            names << column.name;
    return names;
}

// A NULL column makes its test NULL, not true, so rows without an empty text do not fire the
// trigger. That also ends the SQLite mending: once the texts are NULL, its own UPDATE matches no
// trigger again.
QString anyEmpty(const QStringList& columns) {
    QStringList tests;
    for (const QString& column : columns)
        tests << QStringLiteral("NEW.%1 = ''").arg(column);
    return tests.join(QStringLiteral(" OR "));
}

// The one trigger function of PostgreSQL: every field of the new row that holds '' becomes NULL.
const QString emptyTextFunction = QStringLiteral(
    "CREATE OR REPLACE FUNCTION vorta.texto_vazio_nulo() RETURNS trigger LANGUAGE plpgsql AS $$\n"
    "BEGIN\n"
    "    NEW := jsonb_populate_record(NEW, (SELECT jsonb_object_agg(campo.key, 'null'::jsonb)\n"
    "                                       FROM jsonb_each_text(to_jsonb(NEW)) campo\n"
    "                                       WHERE campo.value = ''));\n"
    "    RETURN NEW;\n"
    "END $$");

// On PostgreSQL the row is changed before it is stored: the function builds an object of the empty
// fields only, and the other fields keep their values from NEW. On either engine, an empty text
// for a NOT NULL column is refused, because it turns into NULL.
QStringList emptyTextTriggers(const Table& table, dbengine::Engine engine) {
    const QStringList columns = textColumns(table);
    if (columns.isEmpty())
        return {};
    if (engine == dbengine::Engine::PostgreSQL) {
        // The trigger goes on the storage table, since a PostgreSQL view takes no BEFORE trigger
        // for each row.
        const QString storage = table.perConnection ? perConnectionStorage(table) : table.name;
        return {QStringLiteral("CREATE TRIGGER TEXTO_VAZIO BEFORE INSERT OR UPDATE ON %1.%2 FOR EACH ROW "
                               "WHEN (%3) EXECUTE FUNCTION vorta.texto_vazio_nulo()")
                    .arg(table.schema, storage, anyEmpty(columns))};
    }
    // SQLite cannot change NEW: the row is mended right after it is written.
    QStringList assignments;
    for (const QString& column : columns)
        assignments << QStringLiteral("%1 = NULLIF(%1, '')").arg(column);
    const QString mend = QStringLiteral("WHEN %1 BEGIN UPDATE %2 SET %3 WHERE rowid = NEW.rowid; END")
                             .arg(anyEmpty(columns), table.name, assignments.join(QStringLiteral(", ")));
    // SQLite trigger names are unique per database and so carry the table's name; on PostgreSQL
    // they are unique per table, and one name serves all. The update trigger listens only to the
    // text columns, as other changes cannot bring in an empty text.
    return {QStringLiteral("CREATE TRIGGER %1.%2_TEXTO_VAZIO_I AFTER INSERT ON %2 FOR EACH ROW %3")
                .arg(table.schema, table.name, mend),
            QStringLiteral("CREATE TRIGGER %1.%2_TEXTO_VAZIO_U AFTER UPDATE OF %3 ON %2 FOR EACH ROW %4")
                .arg(table.schema, table.name, columns.join(QStringLiteral(", ")), mend)};
}

QString indexDdl(const Schema& schema, const Index& index, dbengine::Engine engine) {
    const QString unique = index.unique ? QStringLiteral("UNIQUE ") : QString();
    const QString columns = index.columns.join(QStringLiteral(", "));
    // The engines want the schema in different places: SQLite on the index name with a bare table
    // name, PostgreSQL on the table, whose schema the index then shares.
    if (engine == dbengine::Engine::SQLite)
        return QStringLiteral("CREATE %1INDEX %2.%3 ON %4 (%5)")
            .arg(unique, index.schema, index.name, index.table, columns);
    const Table* table = schema.table(index.schema + u'.' + index.table);
    const bool perConnection = table && table->perConnection;
    // The view of a per-connection table cannot be indexed, so the index goes on its storage.
    // CONEXAO comes first, which makes a unique index on (CODIGO) unique within each connection
    // and not across them.
    return QStringLiteral("CREATE %1INDEX %2 ON %3.%4 (%5%6)")
        .arg(unique, index.name, index.schema, perConnection ? perConnectionStorage(*table) : index.table,
             perConnection ? QStringLiteral("CONEXAO, ") : QString(), columns);
}

} // namespace

// The pointer leads into the table's own list, so it is good only until columns are added or the
// table goes away. Schema::table() has the same limit.
const Column* Table::column(const QString& columnName) const {
    for (const Column& c : columns)
        if (c.name.compare(columnName, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

const Table* Schema::table(const QString& qualifiedName) const {
    for (const Table& t : tables)
        if (t.qualifiedName().compare(qualifiedName, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// The names in upper case with their schema, for instance VORTA.SQ_PEDIDO. ddl() creates no
// sequences, so this list is where a caller learns which are needed.
QStringList Schema::sequences() const {
    QStringList names;
    for (const Table& t : tables)
        if (!t.sequence.isEmpty())
            names << (t.schema + u'.' + t.sequence).toUpper();
    return names;
}

Schema parse(const QString& text) {
    Schema schema;
    QString currentSchema;
    // The table that indented lines add to, or null when none is open. It points into
    // schema.tables, where a push_back may move the elements, so it is taken anew after each one.
    Table* table = nullptr;
    bool wantsSequence = false;
    const QStringList lines = text.split(u'\n');
    for (int n = 0; n < lines.size(); ++n) {
        const int line = n + 1;
        const QString content = withoutComment(lines[n]);
        if (content.trimmed().isEmpty())
            continue;
        const QStringList w = words(content);
        const QString keyword = w[0].toUpper();
        // Only the first character decides between a column line and a new item, so leading white
        // space has meaning in the text.
        const bool indented = content.front().isSpace();
        if (indented) {
            if (!table)
                fail(line, QStringLiteral("column outside a table"));
            if (keyword == u"PRIMARY" && w.size() == 3 && w[1].toUpper() == u"KEY")
                table->primaryKey = columnList(w[2], line);
            else
                table->columns.push_back(parseColumn(w, line));
            continue;
        }
        // Any line at the margin closes the open table. An indented line after SCHEMA, INDEX or
        // VIEW is therefore an error.
        finishTable(table, wantsSequence);
        table = nullptr;
        if (keyword == u"SCHEMA" && w.size() == 2) {
            currentSchema = w[1].toUpper();
            schema.schemas << currentSchema;
        } else if (keyword == u"TABLE" && w.size() >= 2) {
            if (currentSchema.isEmpty())
                fail(line, QStringLiteral("table outside a schema"));
            Table next;
            next.schema = currentSchema;
            next.name = w[1].toUpper();
            wantsSequence = true;
            for (qsizetype i = 2; i < w.size(); ++i) {
                const QString option = w[i].toUpper();
                if (option == u"NOSEQ")
                    wantsSequence = false;
                else if (option == u"PER_CONNECTION")
                    next.perConnection = true;
                else if (option == u"SEQ" && i + 1 < w.size())
                    next.sequence = w[++i].toUpper();
                else
                    fail(line, QStringLiteral("unexpected %1").arg(w[i]));
            }
            schema.tables.push_back(next);
            table = &schema.tables.back();
        } else if (keyword == u"INDEX" && w.size() >= 4) {
            Index index;
            index.schema = currentSchema;
            qsizetype i = 1;
            if (w[i].toUpper() == u"UNIQUE") {
                index.unique = true;
                ++i;
            }
            // Name, table and column group must be all that is left: four words in total, or five
            // with UNIQUE.
            if (w.size() != i + 3)
                fail(line, QStringLiteral("INDEX [UNIQUE] name table (columns) expected"));
            index.name = w[i].toUpper();
            index.table = w[i + 1].toUpper();
            index.columns = columnList(w[i + 2], line);
            // Only tables read so far are found, so an INDEX line must come after its table and
            // under the same SCHEMA line.
            if (!schema.table(currentSchema + u'.' + index.table))
                fail(line, QStringLiteral("unknown table %1").arg(index.table));
            schema.indexes.push_back(index);
        } else if (keyword == u"VIEW" && w.size() >= 3) {
            const qsizetype start = content.indexOf(w[1]) + w[1].size();
            // The select is cut from the line itself and not put together from the words, which
            // have lost the spacing. It has to fit on the line of its VIEW.
            schema.views.push_back({currentSchema, w[1].toUpper(), content.mid(start).trimmed()});
        } else {
            fail(line, QStringLiteral("unexpected %1").arg(w[0]));
        }
    }
    finishTable(table, wantsSequence);
    return schema;
}

const Schema& hostSchema() {
    // Parsed on the first call, once even when several threads arrive together. If parsing throws,
    // nothing is kept and the next call tries again.
    static const Schema schema = parse(resourceText(QStringLiteral("schema.txt")));
    return schema;
}

// The statements are meant to run in list order. None of them creates a schema, so the schemas, or
// on SQLite the attached databases of those names, must exist beforehand.
QStringList ddl(const Schema& schema, dbengine::Engine engine) {
    QStringList statements;
    // Comes first, because the triggers that follow name this function.
    if (engine == dbengine::Engine::PostgreSQL)
        statements << emptyTextFunction;
    // Tables keep the order of the text. PostgreSQL wants the parent of a foreign key to exist
    // already, so the text must list a parent before its children.
    for (const Table& table : schema.tables)
        statements << tableDdl(table, engine) << emptyTextTriggers(table, engine);
    for (const View& view : schema.views) {
        QString select = view.select;
        // {S} marks where a select names a table: "{S}PEDIDO" becomes "VORTA.PEDIDO" on PostgreSQL
        // and plain "PEDIDO" on SQLite, which resolves it in the view's own database.
        select.replace(QStringLiteral("{S}"),
                       engine == dbengine::Engine::SQLite ? QString() : view.schema + u'.');
        statements << QStringLiteral("CREATE VIEW %1.%2 AS %3").arg(view.schema, view.name, select);
    }
    for (const Index& index : schema.indexes)
        statements << indexDdl(schema, index, engine);
    return statements;
}

QString resourceText(const QString& name) {
    // Must come before the file is opened, or the path might not be known yet.
    initHostdbResources();
    QFile file(QStringLiteral(":/hostdb/") + name);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("resource missing from the library: " + name).toStdString());
    return QString::fromUtf8(file.readAll());
}

// The single source of this name: the table, its triggers and its indexes must all agree on it.
// For ITEM it gives ITEM_CONEXAO, while ITEM itself is the view.
QString perConnectionStorage(const Table& table) {
    return table.name + QStringLiteral("_CONEXAO");
}

} // namespace hostdb::schema
