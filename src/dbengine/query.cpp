#include "query.h"

#include "database.h"
#include "dialect.h"
#include "errors.h"
#include "sqlitefunctions.h"
#include "sqllexer.h"
#include "values.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <limits>
#include <optional>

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
    Runner(Database& database, const QString& sql)
        : database_(database)
        , sql_(sql) {}

    // Prepares and runs the statement; the query is positioned before its first row. Inside a
    // transaction on PostgreSQL the statement runs under a savepoint, so that its failure undoes
    // only itself and the transaction goes on, as it does on SQLite.
    QSqlQuery& run(const EngineStatement& statement) {
        const Dialect& dialect = database_.dialect();
        query_.emplace(database_.connection());
        query_->setForwardOnly(true);
        query_->setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        savepoint_ = dialect.engine() == Engine::PostgreSQL && database_.inTransaction();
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
    std::optional<QSqlQuery> query_;
    bool savepoint_ = false;
};

QVariant readValue(const QSqlQuery& query, int column, const std::vector<values::ColumnKind>& kinds) {
    const values::ColumnKind kind =
        std::size_t(column) < kinds.size() ? kinds[column] : values::ColumnKind::Any;
    return values::fromEngine(query.value(column), kind);
}

} // namespace

Query::Query(Database& database)
    : database_(database) {}

Query::Query(Database& database, QString sql)
    : database_(database)
    , sql_(std::move(sql)) {}

void Query::setSql(QString sql) {
    sql_ = std::move(sql);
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

EngineStatement engineStatement(const QString& sql, const std::vector<std::pair<QString, QVariant>>& bindings,
                                const Dialect& dialect) {
    const Tokens tokens = sql::tokenize(sql);
    EngineStatement statement;
    QString text;
    for (qsizetype i = 0; i < qsizetype(tokens.size()); ++i) {
        const QString name = parameterAt(tokens, i);
        if (name.isEmpty()) {
            // Comments go: the driver would look for placeholders inside them.
            text += tokens[i].kind == TokenKind::Comment ? QStringLiteral(" ") : tokens[i].text;
            continue;
        }
        const auto bound = std::find_if(bindings.begin(), bindings.end(),
                                        [&](const auto& binding) { return binding.first == name; });
        if (bound == bindings.end())
            throw DatabaseError(QStringLiteral("No value for parameter '%1'").arg(name), sql);
        const values::BindValue value = values::forBinding(bound->second, name);
        text += placeholder(value, dialect.engine(), followedByIs(tokens, i + 2));
        if (dialect.engine() == Engine::SQLite || value.kind != values::BindKind::Null)
            statement.values << value.value;
        ++i;
    }
    statement.text = dialect.translate(text);
    return statement;
}

} // namespace

int Query::exec() {
    const EngineStatement statement = engineStatement(sql_, bindings_, database_.dialect());
    Runner runner(database_, sql_);
    QSqlQuery& query = runner.run(statement);
    const int affected = query.numRowsAffected();
    runner.done();
    return affected;
}

DataSet Query::open() {
    const EngineStatement statement = engineStatement(sql_, bindings_, database_.dialect());
    Runner runner(database_, sql_);
    QSqlQuery& query = runner.run(statement);
    const QSqlRecord record = query.record();
    QStringList fields;
    for (int column = 0; column < record.count(); ++column)
        fields << record.fieldName(column);
    const auto kinds = runner.columnKinds();
    std::vector<std::vector<QVariant>> rows;
    while (query.next()) {
        std::vector<QVariant> row;
        row.reserve(std::size_t(fields.size()));
        for (int column = 0; column < fields.size(); ++column)
            row.push_back(readValue(query, column, kinds));
        rows.push_back(std::move(row));
    }
    if (query.lastError().isValid())
        runner.fail();
    runner.done();
    return DataSet(std::move(fields), std::move(rows));
}

QVariant Query::scalar() {
    const EngineStatement statement = engineStatement(sql_, bindings_, database_.dialect());
    Runner runner(database_, sql_);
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
