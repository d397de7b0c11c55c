#pragma once

#include "spreadsheet/spreadsheet.h"

#include <QByteArray>

// The Workbook stream of an .xls file in the BIFF8 record format (Excel 97-2003): the globals
// substream (code page, fonts, number formats, cell formats, sheet list, shared strings) followed
// by one worksheet substream per table.
namespace spreadsheet::detail {

// Largest data part of one record; longer data goes on in CONTINUE records.
inline constexpr qsizetype maxRecordData = 8224;

// TABLES must have passed checkTables with the XLS limits.
QByteArray workbookStream(std::span<const Table> tables);

} // namespace spreadsheet::detail
