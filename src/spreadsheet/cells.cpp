/*
 * Turns variant values into blank, number, text or date cells, and rejects tables that the target
 * format can't hold. toCell picks the cell kind from the variant's type, and cellFormat then
 * combines that cell with its column to get the display format. checkTables resolves each sheet's
 * name, then checks name, uniqueness, shape and text lengths, and throws an Error at the first
 * problem. It measures texts on the result of toCell, so check and conversion agree. saveFile
 * replaces the target only once all data is written.
 */
#include "spreadsheet/cells.h"

#include <QDateTime>
#include <QSaveFile>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace spreadsheet::detail {

namespace {

// Day 0 of Excel's 1900 system for dates from 1900-03-01 on; earlier dates count from one day
// later because Excel keeps a 1900-02-29 that never was.
const QDate serialEpoch{1899, 12, 30};
const QDate firstSerialDate{1900, 1, 1};
const QDate leapBugEnd{1900, 3, 1};
const QDate lastSerialDate{9999, 12, 31};

// Gives a date cell when the date has a serial, and otherwise keeps the date readable as text.
// FORMAT is an Excel format and TEXTPATTERN a Qt one: in Qt's pattern MM is the month and mm the
// minutes, so the two strings can't be swapped.
Cell dateCell(QDate date, QTime time, const QString& format, const QString& textPattern) {
    if (!date.isValid())
        return Blank{};
    if (const auto serial = excelSerial(date, time))
        return DateTime{*serial, format};
    return Text{QDateTime(date, time).toString(textPattern)};
}

// NaN and the infinities have no numeric cell value, so they become blank.
Cell numberCell(double value) {
    return std::isfinite(value) ? Cell{Number{value}} : Cell{Blank{}};
}

Cell textCell(const QString& text) {
    return text.isEmpty() ? Cell{Blank{}} : Cell{Text{text}};
}

// A value at exactly midnight is shown as a plain date, without 00:00:00.
Cell dateTimeCell(const QDateTime& value) {
    const QTime time = value.time();
    const bool midnight = time == QTime(0, 0);
    return dateCell(value.date(), time, midnight ? dateFormat : dateTimeFormat,
                    midnight ? "dd/MM/yyyy" : "dd/MM/yyyy HH:mm:ss");
}

Cell timeCell(QTime time) {
    if (!time.isValid())
        return Blank{};
    // A time is stored as the fraction of a day: 06:00 is 21,600,000 ms / 86,400,000 = 0.25.
    return DateTime{time.msecsSinceStartOfDay() / 86'400'000.0, timeFormat};
}

bool forbiddenInSheetName(QChar c) {
    return QStringLiteral(":\\/?*[]").contains(c);
}

void checkSheetName(const QString& name) {
    if (name.size() > 31)
        throw Error(QString("O nome da planilha \"%1\" passa de 31 caracteres.").arg(name).toStdString());
    if (std::any_of(name.begin(), name.end(), forbiddenInSheetName) || name.startsWith('\'') ||
        name.endsWith('\''))
        throw Error(
            QString("O nome da planilha \"%1\" tem caracteres não permitidos (: \\ / ? * [ ] ou apóstrofo "
                    "no início ou no fim).")
                .arg(name)
                .toStdString());
}

void checkTexts(const Table& table, const QString& name) {
    const auto tooLong = [&](const QString& text, std::size_t row, std::size_t column) {
        return Error(
            QString("O texto da linha %1, coluna %2 da planilha \"%3\" tem %4 caracteres; uma célula "
                    "aceita no máximo %5.")
                .arg(row + 1)
                .arg(column + 1)
                .arg(name)
                .arg(text.size())
                .arg(maxCellText)
                .toStdString());
    };
    for (std::size_t column = 0; column < table.columns.size(); ++column)
        if (table.columns[column].caption.size() > maxCellText)
            throw tooLong(table.columns[column].caption, 0, column);
    for (std::size_t row = 0; row < table.rows.size(); ++row)
        for (std::size_t column = 0; column < table.rows[row].size(); ++column) {
            // Measured after conversion, because byte arrays are decoded from UTF-8 and other
            // types may become text only in toCell. Length counts UTF-16 units.
            const Cell cell = toCell(table.rows[row][column]);
            if (const auto* text = std::get_if<Text>(&cell); text && text->value.size() > maxCellText)
                throw tooLong(text->value, row + 1, column);
        }
}

void checkShape(const Table& table, const QString& name, const Limits& limits) {
    if (table.columns.size() > static_cast<std::size_t>(limits.columns))
        throw Error(QString("A planilha \"%1\" tem %2 colunas; o formato %3 aceita no máximo %4.")
                        .arg(name)
                        .arg(table.columns.size())
                        .arg(limits.formatName)
                        .arg(limits.columns)
                        .toStdString());
    // The header takes one row, so a limit of 1048576 leaves room for 1048575 records.
    if (table.rows.size() + 1 > static_cast<std::size_t>(limits.rows))
        throw Error(
            QString("A planilha \"%1\" tem %2 linhas de dados; o formato %3 aceita no máximo %4 linhas, "
                    "cabeçalho incluído.")
                .arg(name)
                .arg(table.rows.size())
                .arg(limits.formatName)
                .arg(limits.rows)
                .toStdString());
    for (const Column& column : table.columns)
        if (column.format.size() > 255)
            throw Error(QString("O formato \"%1\" da planilha \"%2\" passa de 255 caracteres.")
                            .arg(column.format, name)
                            .toStdString());
    // Rows shorter than the column list pass, since valueAt supplies an invalid value for the
    // absent cells; longer rows have no column to go to. The message adds 2 to the index: one for
    // the header, one to count from 1.
    for (std::size_t row = 0; row < table.rows.size(); ++row)
        if (table.rows[row].size() > table.columns.size())
            throw Error(QString("A linha %1 da planilha \"%2\" tem %3 valores para %4 colunas.")
                            .arg(row + 2)
                            .arg(name)
                            .arg(table.rows[row].size())
                            .arg(table.columns.size())
                            .toStdString());
}

} // namespace

std::optional<double> excelSerial(QDate date, QTime time) {
    if (!date.isValid() || date < firstSerialDate || date > lastSerialDate)
        return std::nullopt;
    // 1900-02-28 is 60 days after the epoch and gets 59, while 1900-03-01 gets 61, so no real date
    // receives 60.
    const qint64 days = serialEpoch.daysTo(date) - (date < leapBugEnd ? 1 : 0);
    // An invalid time counts as midnight. Noon on 1900-03-01 gives 61.5.
    const double fraction = time.isValid() ? time.msecsSinceStartOfDay() / 86'400'000.0 : 0.0;
    return static_cast<double>(days) + fraction;
}

Cell toCell(const QVariant& value) {
    // Tested before the type, so that a null integer or boolean becomes blank instead of 0.
    if (value.isNull())
        return Blank{};
    switch (value.typeId()) {
    case QMetaType::QString:
        return textCell(value.toString());
    case QMetaType::QByteArray:
        return textCell(QString::fromUtf8(value.toByteArray()));
    case QMetaType::Bool:
        return Number{value.toBool() ? 1.0 : 0.0};
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Float:
    case QMetaType::Double:
        return numberCell(value.toDouble());
    case QMetaType::QDate:
        return dateCell(value.toDate(), QTime(0, 0), dateFormat, "dd/MM/yyyy");
    case QMetaType::QDateTime:
        return dateTimeCell(value.toDateTime());
    case QMetaType::QTime:
        return timeCell(value.toTime());
    // Other types go through their string form; one that converts to an empty string ends up
    // blank.
    default:
        return textCell(value.toString());
    }
}

// The column's format applies to numbers and dates alike, and for dates it overrides the default
// chosen in toCell. Text and blank cells ignore it.
QString cellFormat(const Column& column, const Cell& cell) {
    if (std::holds_alternative<Number>(cell))
        return column.format;
    if (const auto* date = std::get_if<DateTime>(&cell))
        return column.format.isEmpty() ? date->defaultFormat : column.format;
    return {};
}

QString sheetName(const Table& table, std::size_t index) {
    return table.sheetName.isEmpty() ? QString("Planilha%1").arg(index + 1) : table.sheetName;
}

void checkTables(std::span<const Table> tables, const Limits& limits) {
    if (tables.empty())
        throw Error("Nenhuma planilha para gravar.");
    QSet<QString> names;
    for (std::size_t index = 0; index < tables.size(); ++index) {
        const Table& table = tables[index];
        // The resolved name is what gets checked, so a default such as "Planilha2" for the second
        // sheet also collides with another sheet given that name explicitly.
        const QString name = sheetName(table, index);
        checkSheetName(name);
        // Names differing only in case count as duplicates: "Dados" and "DADOS" fold to the same
        // key.
        if (names.contains(name.toCaseFolded()))
            throw Error(QString("Há duas planilhas com o nome \"%1\".").arg(name).toStdString());
        names.insert(name.toCaseFolded());
        checkShape(table, name, limits);
        checkTexts(table, name);
    }
}

void saveFile(const QString& path, const QByteArray& data) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(QString("Não foi possível criar o arquivo \"%1\": %2")
                        .arg(path, file.errorString())
                        .toStdString());
    // A short write skips commit(), and the QSaveFile destructor then discards the temporary file.
    // Until commit() succeeds the file at PATH is untouched.
    if (file.write(data) != data.size() || !file.commit())
        throw Error(QString("Não foi possível gravar o arquivo \"%1\": %2")
                        .arg(path, file.errorString())
                        .toStdString());
}

} // namespace spreadsheet::detail
