#include "query.h"

#include "database.h"
#include "dialect.h"
#include "errors.h"
#include "postgresrows.h"
#include "session.h"
#include "sqlitefunctions.h"
#include "sqllexer.h"
#include "values.h"

#include <QHash>
#include <QMutex>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <sqlite3.h>

namespace dbengine {

namespace {

using sql::TokenKind;
using sql::Tokens;

// The parameter at token POS (":" then a name, not "::" nor ":="), upper case, or empty.
QString parameterAt(const Tokens& tokens, qsizetype pos) {
    if (!tokens[pos].isSymbol(u":") || pos + 1 >= qsizetype(tokens.size()))
        return {};
    const sql::Token& name = tokens[pos + 1];
    if (name.kind != TokenKind::Identifier && name.kind != TokenKind::Number)
        return {};
    return name.text.toUpper();
}

bool followedByIs(const Tokens& tokens, qsizetype pos) {
    const qsizetype next = sql::nextSignificant(tokens, pos);
    return next >= 0 && tokens[next].isWord(u"IS");
}

// The engine's form of a placeholder for VALUE. PostgreSQL infers the type of a parameter from
// where it stands; numbers, dates and blobs carry their own type so that arithmetic and function
// calls see them as such, and a null is the literal NULL, which fits anywhere.
QString placeholder(const values::BindValue& value, Engine engine, bool beforeIs) {
    if (engine == Engine::SQLite)
        return QStringLiteral("?");
    switch (value.kind) {
    case values::BindKind::Null:
        return QStringLiteral("NULL");
    case values::BindKind::Integer: {
        const qlonglong number = value.value.toLongLong();
        const bool small =
            number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max();
        return small ? QStringLiteral("CAST(? AS INTEGER)") : QStringLiteral("CAST(? AS BIGINT)");
    }
    case values::BindKind::Decimal:
        return QStringLiteral("CAST(? AS NUMERIC)");
    case values::BindKind::DateTime:
        return QStringLiteral("CAST(? AS TIMESTAMP)");
    case values::BindKind::Blob:
        return QStringLiteral("CAST(? AS BYTEA)");
    case values::BindKind::Text:
        break;
    }
    return beforeIs ? QStringLiteral("CAST(? AS TEXT)") : QStringLiteral("?");
}

struct EngineStatement {
    QString text;
    QVariantList values;
};

class Runner {
public:
    Runner(Database& database, const QString& sql, bool ownSavepoint = true)
        : database_(database)
        , sql_(sql)
        , ownSavepoint_(ownSavepoint) {}

    // Prepares and runs the statement; the query is positioned before its first row. Inside a
    // transaction on PostgreSQL the statement runs under a savepoint, so that its failure undoes
    // only itself and the transaction goes on, as it does on SQLite.
    QSqlQuery& run(const EngineStatement& statement) {
        const Dialect& dialect = database_.dialect();
        query_.emplace(database_.connection());
        query_->setForwardOnly(true);
        query_->setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        savepoint_ = dialect.engine() == Engine::PostgreSQL && database_.inTransaction() && ownSavepoint_;
        if (savepoint_)
            control(QStringLiteral("SAVEPOINT dbengine_statement"));
        bool ok = false;
        if (statement.values.isEmpty()) {
            ok = query_->exec(statement.text);
        } else if (query_->prepare(statement.text)) {
            for (const QVariant& value : statement.values)
                query_->addBindValue(value);
            ok = query_->exec();
        }
        if (!ok)
            fail();
        return *query_;
    }

    // The statement has given all it had to.
    void done() {
        query_->finish();
        if (savepoint_)
            control(QStringLiteral("RELEASE SAVEPOINT dbengine_statement"));
    }

    // The statement failed, in running or in reading: the engine's message.
    [[noreturn]] void fail() {
        const QString message = database_.dialect().errorText(query_->lastError());
        query_->finish();
        if (savepoint_) // before the query goes: freeing its statement needs a working transaction
            control(QStringLiteral("ROLLBACK TO SAVEPOINT dbengine_statement"));
        query_.reset();
        throw DatabaseError(message, sql_);
    }

    std::vector<values::ColumnKind> columnKinds() const {
        if (database_.dialect().engine() == Engine::SQLite)
            return sqlite::columnKinds(*query_);
        std::vector<values::ColumnKind> kinds;
        const QSqlRecord record = query_->record();
        for (int column = 0; column < record.count(); ++column) {
            const QSqlField field = record.field(column);
            const bool wholeNumber =
                field.metaType().id() == QMetaType::Double && field.length() > 0 && field.precision() == 0;
            kinds.push_back(wholeNumber ? values::ColumnKind::Integer : values::ColumnKind::Any);
        }
        return kinds;
    }

private:
    void control(const QString& statement) {
        QSqlQuery query(database_.connection());
        if (!query.exec(statement))
            throw DatabaseError(database_.dialect().errorText(query.lastError()), statement);
    }

    Database& database_;
    const QString& sql_;
    const bool ownSavepoint_;
    std::optional<QSqlQuery> query_;
    bool savepoint_ = false;
};

QVariant readValue(const QSqlQuery& query, int column, const std::vector<values::ColumnKind>& kinds) {
    const values::ColumnKind kind =
        std::size_t(column) < kinds.size() ? kinds[column] : values::ColumnKind::Any;
    return values::fromEngine(query.value(column), kind);
}

// ---- SQLite, read by the engine's own calls ----------------------------------------------------
//
// Lists are read straight from the engine into the data set: UTF-8 texts and numbers are stored
// as the engine gives them, without a QVariant per cell, and dates are read from their text
// without going through the local time zone.

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using SqliteStatement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

void bindSqlite(sqlite3_stmt* statement, int index, const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        sqlite3_bind_null(statement, index);
        return;
    case QMetaType::LongLong:
        sqlite3_bind_int64(statement, index, value.toLongLong());
        return;
    case QMetaType::Double:
        sqlite3_bind_double(statement, index, value.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        sqlite3_bind_blob64(statement, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                            SQLITE_TRANSIENT);
        return;
    }
    default: {
        const QByteArray text = value.toString().toUtf8();
        sqlite3_bind_text64(statement, index, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                            SQLITE_UTF8);
        return;
    }
    }
}

// "YYYY-MM-DD HH:MM:SS" as a Julian day and milliseconds of the day; false for anything else or
// an impossible date.
bool canonicalDateTime(const char* text, int size, qint64& julianDay, int& msecs) {
    if (size != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
        text[16] != ':')
        return false;
    bool digits = true;
    const auto number = [&](int from, int length) {
        int value = 0;
        for (int i = from; i < from + length; ++i) {
            const int digit = text[i] - '0';
            digits = digits && digit >= 0 && digit <= 9;
            value = value * 10 + digit;
        }
        return value;
    };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    if (!digits || !date.isValid() || hour > 23 || minute > 59 || second > 59)
        return false;
    julianDay = date.toJulianDay();
    msecs = ((hour * 60 + minute) * 60 + second) * 1000;
    return true;
}

// One text cell, as fromEngine types it: empty is null; in a date column or a computed one the
// date forms are dates.
void putSqliteText(DataSet& rows, const char* text, int size, values::ColumnKind kind) {
    if (size == 0) {
        rows.putNull();
        return;
    }
    if (kind == values::ColumnKind::DateTime || kind == values::ColumnKind::Computed) {
        qint64 julianDay = 0;
        int msecs = 0;
        if (canonicalDateTime(text, size, julianDay, msecs)) {
            rows.putDateTime(julianDay, msecs);
            return;
        }
        if (kind == values::ColumnKind::DateTime) { // the other ISO forms, rare
            if (const auto parsed = values::parseDateTime(QString::fromUtf8(text, size), false)) {
                rows.putValue(*parsed);
                return;
            }
        }
    }
    rows.putText(text, size);
}

void putSqliteCell(DataSet& rows, sqlite3_stmt* statement, int column, values::ColumnKind kind) {
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
        rows.putNull();
        return;
    case SQLITE_INTEGER: {
        const sqlite3_int64 number = sqlite3_column_int64(statement, column);
        if (kind == values::ColumnKind::Decimal)
            rows.putDecimal(double(number));
        else
            rows.putInteger(number);
        return;
    }
    case SQLITE_FLOAT: {
        const double number = sqlite3_column_double(statement, column);
        if (kind == values::ColumnKind::Integer && std::trunc(number) == number && std::abs(number) < 9.0e15)
            rows.putInteger(qint64(number));
        else
            rows.putDecimal(number);
        return;
    }
    case SQLITE_BLOB: {
        const int size = sqlite3_column_bytes(statement, column);
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
        if (size == 0)
            rows.putNull();
        else
            rows.putValue(QByteArray(bytes, size));
        return;
    }
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        putSqliteText(rows, text, sqlite3_column_bytes(statement, column), kind);
        return;
    }
    }
}

[[noreturn]] void failSqlite(sqlite3* db, const QString& sql) {
    const QSqlError error(QString(), QString::fromUtf8(sqlite3_errmsg(db)), QSqlError::StatementError,
                          QString::number(sqlite3_extended_errcode(db)));
    throw DatabaseError(Dialect::forEngine(Engine::SQLite).errorText(error), sql);
}

// TEXT prepared on DB; null for a text of nothing but blanks.
SqliteStatement prepareSqlite(sqlite3* db, const QString& text, const QString& sql) {
    const QByteArray utf8 = text.toUtf8();
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &raw, &tail) != SQLITE_OK)
        failSqlite(db, sql);
    SqliteStatement prepared(raw);
    if (prepared && !QByteArray(tail).trimmed().isEmpty())
        throw DatabaseError(QStringLiteral("Unable to execute multiple statements at a time"), sql);
    return prepared;
}

// Binds VALUES to the prepared statement RAW and reads all its rows.
DataSet readSqlite(sqlite3* db, sqlite3_stmt* raw, const QVariantList& values, const QString& sql) {
    for (int i = 0; i < values.size(); ++i)
        bindSqlite(raw, i + 1, values[i]);
    const int columns = sqlite3_column_count(raw);
    QStringList fields;
    std::vector<values::ColumnKind> kinds;
    for (int column = 0; column < columns; ++column) {
        fields << QString::fromUtf8(sqlite3_column_name(raw, column)).remove(u'"'); // as Qt names them
        kinds.push_back(sqlite::kindOfDeclaredType(sqlite3_column_decltype(raw, column)));
    }
    DataSet rows(std::move(fields));
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(raw)) == SQLITE_ROW) {
        rows.startRow();
        for (int column = 0; column < columns; ++column)
            putSqliteCell(rows, raw, column, kinds[std::size_t(column)]);
    }
    if (step != SQLITE_DONE)
        failSqlite(db, sql);
    return rows;
}

DataSet openSqlite(sqlite3* db, const EngineStatement& statement, const QString& sql) {
    const SqliteStatement prepared = prepareSqlite(db, statement.text, sql);
    if (!prepared)
        return DataSet();
    return readSqlite(db, prepared.get(), statement.values, sql);
}

} // namespace

Query::Query(Database& database)
    : database_(database) {}

Query::Query(Database& database, QString sql)
    : database_(database)
    , sql_(std::move(sql)) {}

void Query::setSql(QString sql) {
    sql_ = std::move(sql);
    if (prepared_)
        prepared_ = std::make_unique<PreparedStatements>(sql_);
}

Query& Query::bind(const QString& name, const QVariant& value) {
    const QString key = (name.startsWith(u':') ? name.mid(1) : name).trimmed().toUpper();
    for (auto& [bound, boundValue] : bindings_) {
        if (bound == key) {
            boundValue = value;
            return *this;
        }
    }
    bindings_.emplace_back(key, value);
    return *this;
}

void Query::clearBindings() {
    bindings_.clear();
}

QStringList Query::parameterNames() const {
    QStringList names;
    const Tokens tokens = sql::tokenize(sql_);
    for (qsizetype i = 0; i < qsizetype(tokens.size()); ++i) {
        const QString name = parameterAt(tokens, i);
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    }
    return names;
}

namespace {

using Bindings = std::vector<std::pair<QString, QVariant>>;

// A statement's text cut at its parameters: what the engine's form is built from.
struct StatementTemplate {
    struct Piece {
        QString before; // the text before the parameter
        QString parameter;
        bool beforeIs = false;
    };
    std::vector<Piece> pieces;
    QString tail;

    explicit StatementTemplate(const QString& sql) {
        const Tokens tokens = sql::tokenize(sql);
        QString text;
        for (qsizetype i = 0; i < qsizetype(tokens.size()); ++i) {
            const QString name = parameterAt(tokens, i);
            if (name.isEmpty()) {
                // Comments go: the driver would look for placeholders inside them.
                text += tokens[i].kind == TokenKind::Comment ? QStringLiteral(" ") : tokens[i].text;
                continue;
            }
            pieces.push_back({std::exchange(text, QString()), name, followedByIs(tokens, i + 2)});
            ++i;
        }
        tail = text;
    }

    // The value of each parameter, in order of appearance.
    std::vector<values::BindValue> bound(const Bindings& bindings, const QString& sql) const {
        std::vector<values::BindValue> values;
        values.reserve(pieces.size());
        for (const Piece& piece : pieces) {
            const auto found = std::find_if(bindings.begin(), bindings.end(), [&](const auto& binding) {
                return binding.first == piece.parameter;
            });
            if (found == bindings.end())
                throw DatabaseError(QStringLiteral("No value for parameter '%1'").arg(piece.parameter), sql);
            values.push_back(values::forBinding(found->second, piece.parameter));
        }
        return values;
    }

    QString engineText(const std::vector<values::BindValue>& bound, const Dialect& dialect) const {
        QString text;
        for (std::size_t i = 0; i < pieces.size(); ++i)
            text += pieces[i].before + placeholder(bound[i], dialect.engine(), pieces[i].beforeIs);
        return dialect.translate(text + tail);
    }

    // The values the engine takes: on PostgreSQL a null is written into the text.
    static QVariantList engineValues(const std::vector<values::BindValue>& bound, Engine engine) {
        QVariantList values;
        values.reserve(qsizetype(bound.size()));
        for (const values::BindValue& value : bound)
            if (engine == Engine::SQLite || value.kind != values::BindKind::Null)
                values << value.value;
        return values;
    }
};

// The statement texts already read: a statement run once per row of a long work is read once. A
// cache this full is emptied rather than grown.
// Never destroyed: statements still run while the process's other statics go away.
std::shared_ptr<const StatementTemplate> statementTemplate(const QString& sql) {
    struct Cache {
        QMutex mutex;
        QHash<QString, std::shared_ptr<const StatementTemplate>> texts;
    };
    static Cache* const cache = new Cache;
    constexpr qsizetype limit = 2048;
    {
        const QMutexLocker lock(&cache->mutex);
        const auto found = cache->texts.constFind(sql);
        if (found != cache->texts.constEnd())
            return *found;
    }
    auto parsed = std::make_shared<const StatementTemplate>(sql);
    const QMutexLocker lock(&cache->mutex);
    if (cache->texts.size() >= limit)
        cache->texts.clear();
    cache->texts.insert(sql, parsed);
    return parsed;
}

EngineStatement engineStatement(const QString& sql, const Bindings& bindings, const Dialect& dialect) {
    const std::shared_ptr<const StatementTemplate> parsed = statementTemplate(sql);
    const std::vector<values::BindValue> bound = parsed->bound(bindings, sql);
    return {parsed->engineText(bound, dialect), StatementTemplate::engineValues(bound, dialect.engine())};
}

} // namespace

// A Query's statement kept prepared between runs. The text is read once; on PostgreSQL the
// engine's form depends on the kinds of the values (see placeholder()), so each combination of
// kinds met has its own statement on the server.
class PreparedStatements {
public:
    explicit PreparedStatements(const QString& sql)
        : template_(sql)
        , direct_(!sql.contains(QStringLiteral("$$"))) {}

    ~PreparedStatements() {
        if (postgres_.empty())
            return;
        const QSqlDatabase connection = QSqlDatabase::database(connectionName_, false);
        for (const auto& [kinds, name] : postgres_)
            postgres::release(connection, identity_, name);
    }

    PreparedStatements(const PreparedStatements&) = delete;
    PreparedStatements& operator=(const PreparedStatements&) = delete;

    // Runs the statement with BINDINGS; nullopt when the connection cannot take it this way (the
    // Query then runs it as usual).
    std::optional<postgres::Outcome> run(Database& database, const Bindings& bindings, bool ownSavepoint,
                                         const QString& sql) {
        const QSqlDatabase connection = database.connection();
        const std::vector<values::BindValue> bound = template_.bound(bindings, sql);
        return database.dialect().engine() == Engine::SQLite
                   ? runSqlite(database, connection, bound, sql)
                   : runPostgres(database, connection, bound, ownSavepoint && database.inTransaction(), sql);
    }

private:
    std::optional<postgres::Outcome> runSqlite(Database& database, const QSqlDatabase& connection,
                                               const std::vector<values::BindValue>& bound,
                                               const QString& sql) {
        sqlite3* db = sqliteHandle(connection);
        if (!db)
            return std::nullopt;
        if (!sqlite_ || db != sqliteDb_) {
            sqlite_ = prepareSqlite(db, template_.engineText(bound, database.dialect()), sql);
            sqliteDb_ = db;
        }
        if (!sqlite_)
            return postgres::Outcome{};
        const QVariantList values = StatementTemplate::engineValues(bound, Engine::SQLite);
        sqlite3_stmt* raw = sqlite_.get();
        sqlite3_reset(raw);
        sqlite3_clear_bindings(raw);
        struct Reset { // the statement lets go of what it read, also after a failure
            sqlite3_stmt* statement;
            ~Reset() { sqlite3_reset(statement); }
        } reset{raw};
        postgres::Outcome outcome;
        outcome.rows = readSqlite(db, raw, values, sql);
        outcome.affected = sqlite3_changes(db);
        return outcome;
    }

    std::optional<postgres::Outcome> runPostgres(Database& database, const QSqlDatabase& connection,
                                                 const std::vector<values::BindValue>& bound, bool savepoint,
                                                 const QString& sql) {
        const void* identity = postgres::connectionIdentity(connection);
        if (!identity || !direct_)
            return std::nullopt;
        if (identity != identity_ || connection.connectionName() != connectionName_) {
            postgres_.clear(); // prepared on a connection that is gone
            identity_ = identity;
            connectionName_ = connection.connectionName();
        }
        // The engine's form differs only by the placeholders: they name the statement's variant.
        QString kinds;
        for (std::size_t i = 0; i < bound.size(); ++i)
            kinds += placeholder(bound[i], Engine::PostgreSQL, template_.pieces[i].beforeIs) + u',';
        auto found = std::find_if(postgres_.begin(), postgres_.end(),
                                  [&](const auto& statement) { return statement.first == kinds; });
        if (found == postgres_.end()) {
            const QByteArray name = postgres::newStatementName();
            postgres::prepare(connection, name, template_.engineText(bound, database.dialect()), sql);
            postgres_.emplace_back(kinds, name);
            found = std::prev(postgres_.end());
        }
        return postgres::runPrepared(connection, found->second,
                                     StatementTemplate::engineValues(bound, Engine::PostgreSQL), savepoint,
                                     sql);
    }

    const StatementTemplate template_;
    const bool direct_; // not a text with dollar quotes, which go through the Qt driver
    // SQLite: the statement and the connection it was prepared on.
    sqlite3* sqliteDb_ = nullptr;
    SqliteStatement sqlite_;
    // PostgreSQL: the statements on the server by the kinds of their values, and their connection.
    QString connectionName_;
    const void* identity_ = nullptr;
    std::vector<std::pair<QString, QByteArray>> postgres_;
};

Query::~Query() = default;

Query::Query(const Query& other)
    : database_(other.database_)
    , sql_(other.sql_)
    , bindings_(other.bindings_)
    , failureEndsTransaction_(other.failureEndsTransaction_)
    , prepared_(other.prepared_ ? std::make_unique<PreparedStatements>(other.sql_) : nullptr) {}

Query::Query(Query&& other) noexcept = default;

Query& Query::keepPrepared(bool keep) {
    if (!keep)
        prepared_.reset();
    else if (!prepared_)
        prepared_ = std::make_unique<PreparedStatements>(sql_);
    return *this;
}

Query& Query::failureEndsTransaction(bool ends) {
    failureEndsTransaction_ = ends;
    return *this;
}

bool Query::ownSavepoint() const {
    return !failureEndsTransaction_;
}

Query::EngineForm Query::engineForm() const {
    const EngineStatement statement = engineStatement(sql_, bindings_, database_.dialect());
    if (database_.dialect().engine() == Engine::PostgreSQL)
        return {postgres::numberedPlaceholders(statement.text), statement.values};
    return {statement.text, statement.values};
}

int Query::exec() {
    if (prepared_)
        if (const auto outcome = prepared_->run(database_, bindings_, ownSavepoint(), sql_))
            return outcome->affected;
    const EngineStatement statement = engineStatement(sql_, bindings_, database_.dialect());
    Runner runner(database_, sql_, ownSavepoint());
    QSqlQuery& query = runner.run(statement);
    const int affected = query.numRowsAffected();
    runner.done();
    return affected;
}

DataSet Query::open() {
    if (prepared_)
        if (auto outcome = prepared_->run(database_, bindings_, ownSavepoint(), sql_))
            return std::move(outcome->rows);
    const EngineStatement statement = engineStatement(sql_, bindings_, database_.dialect());
    const QSqlDatabase connection = database_.connection();
    if (database_.dialect().engine() == Engine::SQLite) {
        if (sqlite3* db = sqliteHandle(connection))
            return openSqlite(db, statement, sql_);
    } else if (postgres::canReadDirectly(connection, statement.text)) {
        return postgres::open(connection, statement.text, statement.values,
                              database_.inTransaction() && ownSavepoint(), sql_);
    }
    Runner runner(database_, sql_, ownSavepoint());
    QSqlQuery& query = runner.run(statement);
    const QSqlRecord record = query.record();
    QStringList fields;
    for (int column = 0; column < record.count(); ++column)
        fields << record.fieldName(column);
    const auto kinds = runner.columnKinds();
    const int columns = int(fields.size());
    DataSet rows(std::move(fields));
    while (query.next()) {
        rows.startRow();
        for (int column = 0; column < columns; ++column)
            rows.putValue(readValue(query, column, kinds));
    }
    if (query.lastError().isValid())
        runner.fail();
    runner.done();
    return rows;
}

QVariant Query::scalar() {
    if (prepared_)
        if (const auto outcome = prepared_->run(database_, bindings_, ownSavepoint(), sql_))
            return outcome->rows.isEmpty() || outcome->rows.fieldCount() == 0 ? QVariant()
                                                                              : outcome->rows.value(0, 0);
    const EngineStatement statement = engineStatement(sql_, bindings_, database_.dialect());
    Runner runner(database_, sql_, ownSavepoint());
    QSqlQuery& query = runner.run(statement);
    QVariant value;
    if (query.next())
        value = readValue(query, 0, runner.columnKinds());
    else if (query.lastError().isValid())
        runner.fail();
    runner.done();
    return value;
}

} // namespace dbengine
