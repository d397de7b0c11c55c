#pragma once

#include <QColor>

class QTableView;

// The grid style sheets of the library ("Windows Standard"): white content rows with black
// Verdana 8 pt text, alternate rows light grey, selection dark blue with white text, headers,
// footers and indicators in button grey. Selected cells keep the selection colours whatever text
// colour a screen gives its cells.
namespace ui::GridStyle {

inline const QColor contentColor{0xFF, 0xFF, 0xFF};
inline const QColor textColor{0x00, 0x00, 0x00};
inline const QColor alternateColor{0xF1, 0xF0, 0xED};
inline const QColor selectionColor{0x0A, 0x24, 0x6A};
inline const QColor selectionTextColor{0xFF, 0xFF, 0xFF};
inline const QColor buttonFaceColor{0xD4, 0xD0, 0xC8};
inline const QColor groupByBoxColor{0x3A, 0x6E, 0xA5};

// Table views.
void Default(QTableView& view);
// Banded table views: as Default, with band (header) texts in Tahoma 10 pt.
void Default2(QTableView& view);

} // namespace ui::GridStyle
