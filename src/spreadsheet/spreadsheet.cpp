/*
 * Chooses the output format from the suffix of the path and passes the tables to its writer,
 * building the legacy workbook here in memory before saving it.
 */
#include "spreadsheet/spreadsheet.h"

#include "spreadsheet/biff8.h"
#include "spreadsheet/cells.h"
#include "spreadsheet/compoundfile.h"

#include <QFileInfo>

namespace spreadsheet {

std::optional<Format> formatForPath(const QString& path) {
    // Only the part after the last dot counts: "report.v2.XLS" gives "XLS" and so Format::Xls.
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.compare("xls", Qt::CaseInsensitive) == 0)
        return Format::Xls;
    if (suffix.compare("xlsx", Qt::CaseInsensitive) == 0)
        return Format::Xlsx;
    return std::nullopt;
}

void writeXls(const QString& path, std::span<const Table> tables) {
    detail::checkTables(tables, detail::xlsLimits);
    detail::saveFile(path, detail::compoundFile("Workbook", detail::workbookStream(tables)));
}

void write(const QString& path, std::span<const Table> tables) {
    const auto format = formatForPath(path);
    // Thrown before the tables are looked at.
    if (!format)
        throw Error("Extensão de arquivo não suportada!");
    if (*format == Format::Xls)
        writeXls(path, tables);
    else
        writeXlsx(path, tables);
}

} // namespace spreadsheet
