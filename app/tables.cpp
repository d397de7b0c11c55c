/*
 * Turns query results into text on standard output, either tab-separated lines or an indented JSON
 * array. Both forms walk a DataSet row by row and convert one cell at a time, through cellText or
 * jsonValue; the two share dateText, so a date reads alike in both. The tab-separated form is
 * streamed as it goes, while the JSON one is built whole in memory before it is written.
 */
#include "tables.h"

#include "dbengine/dataset.h"

#include <QDateTime>
#include <QTextStream>
#include <cmath>
#include <cstdio>

namespace cli {

namespace {

// Writes NUMBER's last WIDTH digits at AT.
void putDigits(QChar* at, int number, int width) {
    // Fills from the right, so short numbers get leading zeros: 7 at width 2 gives "07". NUMBER
    // must not be negative.
    for (int place = width - 1; place >= 0; --place, number /= 10)
        at[place] = QChar(u'0' + number % 10);
}

// The values are wall-clock times without a zone: their fields are printed as they are, with no
// conversion and no format to parse.
QString dateText(const QDateTime& value) {
    const QDate date = value.date();
    const QTime time = value.time();
    const bool withTime = time != QTime(0, 0);
    // The separators are already in place; only the digits at offsets 0, 3, 6, 11, 14 and 17 are
    // overwritten. Midnight counts as no time and gives the date alone.
    QString text = withTime ? QStringLiteral("00/00/0000 00:00:00") : QStringLiteral("00/00/0000");
    QChar* const chars = text.data();
    putDigits(chars, date.day(), 2);
    putDigits(chars + 3, date.month(), 2);
    putDigits(chars + 6, date.year(), 4);
    if (withTime) {
        putDigits(chars + 11, time.hour(), 2);
        putDigits(chars + 14, time.minute(), 2);
        putDigits(chars + 17, time.second(), 2);
    }
    return text;
}

} // namespace

QString cellText(const QVariant& value) {
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return dateText(value.toDateTime());
    case QMetaType::Double:
        // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 prints as 0.3.
        return QString::number(value.toDouble(), 'g', 15);
    default:
        // Tabs and line breaks separate cells and rows in the output, so inside a value each
        // becomes a space.
        return value.toString().replace('\t', ' ').replace('\n', ' ').replace('\r', ' ');
    }
}

nlohmann::ordered_json jsonValue(const QVariant& value) {
    if (value.isNull())
        return nullptr;
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return dateText(value.toDateTime()).toStdString();
    case QMetaType::Double: {
        // Whole numbers plainly, as in the text output.
        const double number = value.toDouble();
        // Below this bound a double holds whole numbers exactly and the cast cannot overflow: 3.0
        // becomes 3. NaN and infinity fail the test and stay doubles.
        if (std::trunc(number) == number && std::abs(number) < 9.0e15)
            return static_cast<long long>(number);
        return number;
    }
    case QMetaType::LongLong:
    case QMetaType::Int:
        return value.toLongLong();
    default:
        return value.toString().toStdString();
    }
}

QStringList fieldNames(const dbengine::DataSet& rows) {
    QStringList names = rows.fieldNames();
    for (QString& name : names)
        name = name.toUpper();
    return names;
}

nlohmann::ordered_json jsonRow(const dbengine::DataSet& rows, int row) {
    const QStringList names = fieldNames(rows);
    // The ordered object keeps the columns in the order of the statement.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (int column = 0; column < rows.fieldCount(); ++column)
        object[names[column].toStdString()] = jsonValue(rows.value(row, column));
    return object;
}

void printRows(const dbengine::DataSet& rows, const QString& format) {
    if (format == u"json")
        printJson(rows);
    else
        printTsv(rows);
}

void printTsv(const dbengine::DataSet& rows) {
    QTextStream out(stdout);
    out << fieldNames(rows).join('\t') << '\n';
    for (int row = 0; row < rows.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < rows.fieldCount(); ++column)
            cells << cellText(rows.value(row, column));
        out << cells.join('\t') << '\n';
    }
}

void printJson(const nlohmann::ordered_json& value) {
    const std::string text = value.dump(2) + '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void printJson(const dbengine::DataSet& rows) {
    auto list = nlohmann::ordered_json::array();
    for (int row = 0; row < rows.rowCount(); ++row)
        list.push_back(jsonRow(rows, row));
    printJson(list);
}

} // namespace cli
