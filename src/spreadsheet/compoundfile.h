#pragma once

#include <QByteArray>
#include <QString>

// The OLE2 compound file (CFB version 3, 512-byte sectors) that holds an .xls workbook: a root
// storage with one stream, stored in regular sectors. Streams shorter than the 4096-byte mini
// stream cutoff are padded with zeros up to it, so no mini stream is ever needed.
namespace spreadsheet::detail {

inline constexpr qsizetype miniStreamCutoff = 4096;

// The whole file holding STREAM under the name STREAMNAME (at most 31 characters).
QByteArray compoundFile(const QString& streamName, QByteArray stream);

} // namespace spreadsheet::detail
