#pragma once

#include <QLocale>
#include <QString>
#include <QVariant>

// Display formats as the system writes them in its grids and reports:
//   numbers  "##,##0", "##,##0.00", "Total:,0": '0' a digit always shown, '#' a digit shown when
//            significant, ',' anywhere among them groups thousands, '.' starts the decimals; any
//            other character before or after the digits is shown as it is;
//   dates    "dd/mm/yyyy", "dd/mm/yyyy hh:nn": mm is the month, nn (or mm after hh) the minutes.
// Separators come from the workstation's number format (LOCALE).
namespace ui {

QString formatFloat(const QString& format, double value, const QLocale& locale = QLocale());
// A date format of the system in Qt's notation ("dd/mm/yyyy" -> "dd/MM/yyyy").
QString qtDateFormat(const QString& format);
// VALUE as a grid shows it: null as nothing; dates by FORMAT, else "dd/MM/yyyy" plus the time
// when there is one; numbers by FORMAT, else integers plainly and decimals in the locale's form;
// anything else as text.
QString formatValue(const QVariant& value, const QString& format = {}, const QLocale& locale = QLocale());

} // namespace ui
