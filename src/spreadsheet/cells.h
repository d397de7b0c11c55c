#pragma once

#include "spreadsheet/spreadsheet.h"

#include <QByteArray>
#include <QDate>
#include <QTime>
#include <variant>

// What both writers share: the cell a value becomes, its display format, Excel's date serials,
// the checks every table passes before a file is written, and the final save.
namespace spreadsheet::detail {

struct Blank {};
struct Number {
    double value;
};
struct Text {
    QString value;
};
struct DateTime {
    double serial;
    QString defaultFormat;
};
using Cell = std::variant<Blank, Number, Text, DateTime>;

inline const QString dateFormat = QStringLiteral("dd/mm/yyyy");
inline const QString dateTimeFormat = QStringLiteral("dd/mm/yyyy hh:mm:ss");
inline const QString timeFormat = QStringLiteral("hh:mm:ss");

Cell toCell(const QVariant& value);

// The display format of CELL in COLUMN; empty means Excel's "General".
QString cellFormat(const Column& column, const Cell& cell);

// Excel serial of DATE at TIME in the 1900 date system (1900-01-01 is 1, with the fictitious
// 1900-02-29 as 60); nothing for dates outside 1900-01-01..9999-12-31.
std::optional<double> excelSerial(QDate date, QTime time = QTime(0, 0));

struct Limits {
    int rows;
    int columns;
    const char* formatName;
};
inline constexpr Limits xlsLimits{maxXlsRows, maxXlsColumns, "XLS"};
inline constexpr Limits xlsxLimits{1048576, 16384, "XLSX"};

// Throws Error unless every table fits LIMITS and every sheet name is valid and unique.
void checkTables(std::span<const Table> tables, const Limits& limits);

// The name the sheet at INDEX (from 0) gets.
QString sheetName(const Table& table, std::size_t index);

// Number of cells in each row: the number of columns.
inline int columnCount(const Table& table) {
    return static_cast<int>(table.columns.size());
}

// The value at ROW, COLUMN of the table's records; invalid past the end of a short row.
inline const QVariant& valueAt(const Table& table, std::size_t row, std::size_t column) {
    static const QVariant none;
    const auto& cells = table.rows[row];
    return column < cells.size() ? cells[column] : none;
}

// Replaces the file at PATH with DATA through a temporary file, so that a failure leaves the
// old file (or no file) in place.
void saveFile(const QString& path, const QByteArray& data);

} // namespace spreadsheet::detail
