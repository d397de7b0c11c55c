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
    static void readFile(const QString& path, const QString& outcome, const LineSink& sink) {
        QFile input(path);
        if (!input.open(QIODevice::ReadOnly))
            throw ops::OperationError(QStringLiteral("cannot read %1: %2").arg(path, input.errorString()));
        QStringDecoder decoder(QStringConverter::Utf8);
        int line = 0;
        // Until an empty read: atEnd() is true at once for a pipe that has not been written yet.
        for (QByteArray bytes = input.readLine(); !bytes.isEmpty(); bytes = input.readLine()) {
            ++line;
            const QString text = decoder.decode(bytes);
            if (decoder.hasError())
                throw ops::OperationError(
                    QStringLiteral("%1, line %2: not UTF-8 text; %3").arg(path).arg(line).arg(outcome));
            sink(text, line);
        }
        if (input.error() != QFileDevice::NoError)
            throw ops::OperationError(QStringLiteral("cannot read %1: %2").arg(path, input.errorString()));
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
    const QString oneLine = statement.simplified();
    return oneLine.size() <= shownStatementLength ? oneLine
                                                  : oneLine.left(shownStatementLength) + QStringLiteral("…");
}

// Runs the statements of a script on the host database, in one transaction unless autocommit.
class ScriptRunner {
public:
    ScriptRunner(dbengine::Database& database, bool autocommit)
        : database_(database)
        , autocommit_(autocommit) {
        if (!autocommit_)
            database_.startTransaction();
    }
    ~ScriptRunner() {
        if (database_.inTransaction())
            database_.rollback();
    }
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    void run(const ScriptStatement& statement) {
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
        if (!autocommit_)
            database_.commit();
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

    [[noreturn]] void fail(const ScriptStatement& statement, const QSqlError& error) {
        const QString outcome = autocommit_ ? QStringLiteral("the statements before it stay committed")
                                            : QStringLiteral("nothing was changed");
        // The engine's first line says what went wrong; PostgreSQL's further lines point into the
        // statement, which is shown below anyway.
        QString reason =
            (error.databaseText().trimmed().isEmpty() ? error.driverText() : error.databaseText())
                .trimmed()
                .section(u'\n', 0, 0);
        if (reason.startsWith(QStringLiteral("ERROR:")))
            reason = reason.mid(6);
        throw ops::OperationError(QStringLiteral("line %1: %2\n    in: %3\n    %4")
                                      .arg(statement.line)
                                      .arg(reason.trimmed(), shortened(statement.text), outcome));
    }

    dbengine::Database& database_;
    bool autocommit_;
};

} // namespace

int sql(const QStringList& words) {
    const Arguments arguments(words, {"--autocommit"}, {"--db", "--file", "-c"});
    const auto file = arguments.option("--file");
    const auto command = arguments.option("-c");
    if (bool(file) == bool(command))
        throw UsageError{"give either --file F or -c STATEMENTS"};
    const bool autocommit = arguments.flag("--autocommit");
    const auto read = [&](const QString& outcome, const ScriptReader::LineSink& sink) {
        if (file)
            ScriptReader::readFile(*file, outcome, sink);
        else
            ScriptReader::readText(*command, sink);
    };
    // A file is checked whole before anything runs, so that a bad line halfway leaves nothing done
    // even with --autocommit. A pipe can be read once only: its lines are checked as they come.
    if (file && QFileInfo(*file).isFile())
        read(QStringLiteral("nothing was run"), [](QStringView, int) {});

    const auto connection = openHostDatabase(connectionTarget(arguments), "Console");
    ScriptRunner runner(connection->database(), autocommit);
    StatementSplitter splitter([&runner](const ScriptStatement& statement) { runner.run(statement); });
    read(autocommit ? QStringLiteral("the statements before it stay committed")
                    : QStringLiteral("nothing was changed"),
         [&splitter](QStringView line, int number) { splitter.feed(line, number); });
    splitter.finish();
    runner.finish();
    return ExitOk;
}

} // namespace cli
