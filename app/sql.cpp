#include "cli.h"

#include "dbengine/dbengine.h"
#include "hostdb/hostdb.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <cstdio>

namespace cli {

namespace {

// Statements end with ";" at the end of a line; blank statements are skipped.
QStringList splitStatements(const QString& script) {
    QStringList statements;
    QString current;
    for (const QString& line : script.split('\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.endsWith(';')) {
            current += line.left(line.lastIndexOf(';'));
            if (!current.trimmed().isEmpty())
                statements << current.trimmed();
            current.clear();
        } else {
            current += line + '\n';
        }
    }
    if (!current.trimmed().isEmpty())
        statements << current.trimmed();
    return statements;
}

bool returnsRows(const QString& statement) {
    static const QRegularExpression leadingComments(R"(^(\s*(--[^\n]*\n|/\*.*?\*/))*\s*)",
                                                    QRegularExpression::DotMatchesEverythingOption);
    const QString body = statement.mid(leadingComments.match(statement).capturedLength());
    return body.startsWith("select", Qt::CaseInsensitive) || body.startsWith("with", Qt::CaseInsensitive) ||
           body.startsWith("values", Qt::CaseInsensitive);
}

QString cellText(const QVariant& value) {
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString("yyyy-MM-dd HH:mm:ss");
    if (value.typeId() == QMetaType::QByteArray)
        return "<blob " + QString::number(value.toByteArray().size()) + " bytes>";
    QString text = value.toString();
    return text.replace('\t', ' ').replace('\n', ' ');
}

void printRows(const dbengine::DataSet& rows) {
    QTextStream out(stdout);
    out << rows.fieldNames().join('\t') << '\n';
    for (int row = 0; row < rows.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < rows.fieldCount(); ++column)
            cells << cellText(rows.value(row, column));
        out << cells.join('\t') << '\n';
    }
}

} // namespace

int sql(const QStringList& words) {
    const Arguments arguments(words, {}, {"--db", "--file", "-c"});
    const auto file = arguments.option("--file");
    const auto command = arguments.option("-c");
    if (bool(file) == bool(command))
        throw UsageError{"give either --file F or -c STATEMENT"};
    QString script;
    if (file) {
        QFile input(*file);
        if (!input.open(QIODevice::ReadOnly | QIODevice::Text)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(*file));
            return ExitError;
        }
        script = QString::fromUtf8(input.readAll());
    } else {
        script = *command;
    }

    HostConnection connection(connectionTarget(arguments), "Console");
    dbengine::Database& database = connection.database();
    for (const QString& statement : splitStatements(script)) {
        try {
            dbengine::Query query(database, statement);
            if (returnsRows(statement))
                printRows(query.open());
            else
                query.exec();
        } catch (const dbengine::DatabaseError& error) {
            std::fprintf(stderr, "error in statement:\n%s\n%s\n", qPrintable(statement),
                         qPrintable(error.message()));
            return ExitError;
        }
    }
    return ExitOk;
}

} // namespace cli
