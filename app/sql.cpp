// roteirizacao sql: the support console. Statements are read and run one at a time, so a script
// of any size needs no more memory than its largest statement; rows are printed as they come.
#include "cli.h"
#include "statements.h"

#include "dbengine/dbengine.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringDecoder>
#include <cstdio>
#include <functional>

namespace cli {

namespace {

constexpr qsizetype shownStatementLength = 200;

// The lines of a script, decoded from UTF-8; a line that is not UTF-8 stops the reading with an
// OperationError naming it.
class ScriptReader {
public:
    using LineSink = std::function<void(QStringView, int)>;

    // OUTCOME says, after a line that is not UTF-8, what became of the script.
    static void readFile(const QString& path, const std::function<QString()>& outcome, const LineSink& sink) {
        QFile input(path);
        if (!input.open(QIODevice::ReadOnly))
            throw ops::OperationError(
                QStringLiteral("cannot read %1: %2").arg(dbengine::shownValue(path), input.errorString()));
        QStringDecoder decoder(QStringConverter::Utf8);
        int line = 0;
        // Until an empty read: atEnd() is true at once for a pipe that has not been written yet.
        for (QByteArray bytes = input.readLine(); !bytes.isEmpty(); bytes = input.readLine()) {
            ++line;
            const QString text = decoder.decode(bytes);
            if (decoder.hasError())
                throw ops::OperationError(QStringLiteral("%1, line %2: not UTF-8 text; %3")
                                              .arg(dbengine::shownValue(path))
                                              .arg(line)
                                              .arg(outcome()));
            sink(text, line);
        }
        if (input.error() != QFileDevice::NoError)
            throw ops::OperationError(
                QStringLiteral("cannot read %1: %2").arg(dbengine::shownValue(path), input.errorString()));
    }

    static void readText(const QString& text, const LineSink& sink) {
        int line = 0;
        qsizetype start = 0;
        while (start < text.size()) {
            const qsizetype end = text.indexOf(u'\n', start);
            const qsizetype stop = end < 0 ? text.size() : end + 1;
            sink(QStringView(text).mid(start, stop - start), ++line);
            start = stop;
        }
    }
};

// PostgreSQL's COPY text form: null is \N, and the characters that would break a line or a
// column are escaped, so that every value comes back as it was.
QString escaped(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            result += QStringLiteral("\\\\");
            break;
        case u'\t':
            result += QStringLiteral("\\t");
            break;
        case u'\n':
            result += QStringLiteral("\\n");
            break;
        case u'\r':
            result += QStringLiteral("\\r");
            break;
        default:
            result += c;
        }
    }
    return result;
}

QString cellText(const QSqlQuery& query, int column) {
    if (query.isNull(column))
        return QStringLiteral("\\N");
    const QVariant value = query.value(column);
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QByteArray:
        return QStringLiteral("\\\\x") + QString::fromLatin1(value.toByteArray().toHex());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("t") : QStringLiteral("f");
    default:
        return escaped(value.toString());
    }
}

void printLine(const QStringList& cells) {
    std::fputs(cells.join(u'\t').toUtf8().append('\n').constData(), stdout);
}

QString shortened(const QString& statement) {
    return dbengine::shownValue(statement.simplified(), shownStatementLength);
}

// How a script's statements are committed.
enum class Commit {
    OneTransaction, // the default: all of it or nothing
    EachStatement,  // --autocommit
    AsWritten,      // the script begins and ends its own transactions, as the engines' shells run it
};

// Runs the statements of a script on the host database: in one transaction by default; a script
// with statements of its own that begin or end transactions runs as written, each statement
// outside them committed by itself.
class ScriptRunner {
public:
    ScriptRunner(dbengine::Database& database, Commit commit)
        : database_(database)
        , commit_(commit) {}
    ~ScriptRunner() {
        if (database_.inTransaction())
            database_.rollback();
        else if (commit_ == Commit::AsWritten && engineTransactionOpen())
            rollbackScriptTransaction();
    }
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    void run(const ScriptStatement& statement) {
        if (commit_ != Commit::AsWritten && controlsTransaction(statement.text)) {
            // A script read from a pipe shows its own transactions only as it goes: what ran before
            // is committed, as the engine's shell would have committed it statement by statement.
            // With --autocommit it is committed already; the script's open transaction is watched
            // from here on all the same.
            if (database_.inTransaction())
                database_.commit();
            commit_ = Commit::AsWritten;
        }
        if (commit_ == Commit::OneTransaction && !database_.inTransaction())
            database_.startTransaction();
        QSqlQuery query(database_.connection());
        query.setForwardOnly(true);
        query.setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (!query.exec(database_.dialect().translate(statement.text)))
            fail(statement, query.lastError());
        // Rows, also those of INSERT ... RETURNING, whatever the statement's first word.
        if (query.isSelect())
            print(statement, query);
    }

    void finish() {
        if (database_.inTransaction())
            database_.commit();
        if (commit_ == Commit::AsWritten && engineTransactionOpen()) {
            rollbackScriptTransaction();
            throw ops::OperationError(QStringLiteral("the script ended inside a transaction that it did not "
                                                     "commit: that transaction was rolled back"));
        }
    }

    // What became of the script when it stops here.
    QString outcome() {
        switch (commit_) {
        case Commit::OneTransaction:
            return QStringLiteral("nothing was changed");
        case Commit::EachStatement:
            return QStringLiteral("the statements before it stay committed");
        case Commit::AsWritten:
            break;
        }
        // The runner rolls an open transaction back when it goes.
        return engineTransactionOpen()
                   ? QStringLiteral(
                         "the script's open transaction is rolled back; what it committed before stays")
                   : QStringLiteral("what the script committed before it stays");
    }

private:
    void print(const ScriptStatement& statement, QSqlQuery& query) {
        const QSqlRecord record = query.record();
        QStringList names;
        for (int column = 0; column < record.count(); ++column)
            names << escaped(record.fieldName(column));
        printLine(names);
        while (query.next()) {
            QStringList cells;
            for (int column = 0; column < record.count(); ++column)
                cells << cellText(query, column);
            printLine(cells);
        }
        if (query.lastError().isValid())
            fail(statement, query.lastError());
    }

    bool engineTransactionOpen() { return dbengine::transactionOpen(database_.connection()); }

    void rollbackScriptTransaction() {
        QSqlQuery query(database_.connection());
        query.exec(QStringLiteral("ROLLBACK"));
    }

    [[noreturn]] void fail(const ScriptStatement& statement, const QSqlError& error) {
        throw ops::OperationError(
            QStringLiteral("line %1: %2\n    in: %3\n    %4")
                .arg(statement.line)
                .arg(database_.dialect().errorText(error), shortened(statement.text), outcome()));
    }

    dbengine::Database& database_;
    Commit commit_;
};

} // namespace

int sql(const QStringList& words) {
    const Arguments arguments(words, {"--autocommit"}, {"--db", "--file", "-c"});
    const auto file = arguments.option("--file");
    const auto command = arguments.option("-c");
    if (bool(file) == bool(command))
        throw UsageError{"give either --file F or -c STATEMENTS"};
    const auto read = [&](const std::function<QString()>& outcome, const ScriptReader::LineSink& sink) {
        if (file)
            ScriptReader::readFile(*file, outcome, sink);
        else
            ScriptReader::readText(*command, sink);
    };
    // A file is read whole before anything runs, so that a bad line halfway leaves nothing done
    // even with --autocommit, and so that its own transactions are known from the start. A pipe can
    // be read once only: its lines are checked, and its statements known, as they come.
    bool ownTransactions = false;
    if (!file || QFileInfo(*file).isFile()) {
        StatementSplitter scan([&ownTransactions](const ScriptStatement& statement) {
            ownTransactions = ownTransactions || controlsTransaction(statement.text);
        });
        read([] { return QStringLiteral("nothing was run"); },
             [&scan](QStringView line, int number) { scan.feed(line, number); });
        scan.finish();
    }

    const auto connection = openHostDatabase(connectionTarget(arguments), "Console");
    ScriptRunner runner(connection->database(), arguments.flag("--autocommit") ? Commit::EachStatement
                                                : ownTransactions              ? Commit::AsWritten
                                                                               : Commit::OneTransaction);
    StatementSplitter splitter([&runner](const ScriptStatement& statement) { runner.run(statement); });
    read([&runner] { return runner.outcome(); },
         [&splitter](QStringView line, int number) { splitter.feed(line, number); });
    splitter.finish();
    runner.finish();
    return ExitOk;
}

} // namespace cli
