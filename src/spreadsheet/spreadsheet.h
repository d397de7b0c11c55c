#pragma once

#include <QString>
#include <QVariant>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

// Spreadsheet files written from tables of values: the open-XML format (.xlsx) and the legacy
// Excel 97-2003 format (.xls). Each table becomes one worksheet: a header row with the column
// captions, then one row per record.
//
// Values become cells by their kind:
//   - text (QString, QByteArray as UTF-8, QChar): a text cell; an empty text leaves the cell empty;
//   - integers and floating point: a number; NaN and infinities leave the cell empty;
//   - bool: the number 1 or 0;
//   - QDate, QDateTime, QTime: an Excel date (1900 date system) shown as "dd/mm/yyyy",
//     "dd/mm/yyyy hh:mm:ss" (a date and time whose time is not midnight) or "hh:mm:ss"; dates
//     Excel cannot hold (before 1900 or after 9999) are written as text in that pattern;
//   - null or invalid variants: an empty cell;
//   - anything else: its text form.
// A column's format replaces the default display format of its number and date cells.
namespace spreadsheet {

// Every failure to write a spreadsheet: file not writable, limits of the format, invalid names.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Column {
    QString caption;
    // Excel number format code, e.g. "##,##0.00" or "dd/mm/yyyy"; empty keeps the default.
    QString format = {};
    // Width in characters; empty keeps the sheet's default width.
    std::optional<double> width = std::nullopt;
};

struct Table {
    // At most 31 characters, none of : \ / ? * [ ]; empty gives "Planilha1", "Planilha2"...
    QString sheetName = {};
    std::vector<Column> columns = {};
    // Each row holds at most one value per column; shorter rows end in empty cells.
    std::vector<std::vector<QVariant>> rows = {};
    bool boldHeader = true;
};

enum class Format { Xls, Xlsx };

// Rows of an .xls worksheet, the header row included.
inline constexpr int maxXlsRows = 65536;
inline constexpr int maxXlsColumns = 256;
// Longest text a cell holds, in UTF-16 code units.
inline constexpr int maxCellText = 32767;

// The format chosen by the file's extension, compared without regard to case.
std::optional<Format> formatForPath(const QString& path);

// Each writer replaces the file at PATH; all tables are checked before anything is written,
// so a failure leaves no new file behind. Errors throw spreadsheet::Error.
void writeXls(const QString& path, std::span<const Table> tables);
void writeXlsx(const QString& path, std::span<const Table> tables);
// Writes in the format of PATH's extension; any other extension throws
// "Extensão de arquivo não suportada!".
void write(const QString& path, std::span<const Table> tables);

inline void writeXls(const QString& path, const Table& table) {
    writeXls(path, std::span(&table, 1));
}
inline void writeXlsx(const QString& path, const Table& table) {
    writeXlsx(path, std::span(&table, 1));
}
inline void write(const QString& path, const Table& table) {
    write(path, std::span(&table, 1));
}

} // namespace spreadsheet
