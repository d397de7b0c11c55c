/*
 * Gives a table view its colours, fonts and row height through one style sheet. The public
 * functions differ only in the header font they pass to the shared apply, and the main colours
 * come from the constants in the header.
 */
#include "gridstyle.h"

#include <QHeaderView>
#include <QTableView>

namespace ui::GridStyle {

namespace {

QString css(const QColor& color) {
    return color.name(QColor::HexRgb);
}

void apply(QTableView& view, const QString& headerFont) {
    // Without this the view ignores alternate-background-color.
    view.setAlternatingRowColors(true);
    // %7 takes whole declarations, so headerFont must be valid CSS ending in a semicolon.
    view.setStyleSheet(
        QStringLiteral(
            "QTableView { background-color: %1; alternate-background-color: %2; color: %3;"
            " selection-background-color: %4; selection-color: %5; gridline-color: %6;"
            " font-family: Verdana; font-size: 8pt; }"
            " QHeaderView::section { background-color: %6; color: %3; padding: 2px 4px;"
            " border: none; border-right: 1px solid #A09C94; border-bottom: 1px solid #A09C94; %7 }"
            " QTableCornerButton::section { background-color: %6; border: none; }")
            .arg(css(contentColor), css(alternateColor), css(textColor), css(selectionColor),
                 css(selectionTextColor), css(buttonFaceColor), headerFont));
    // Rows follow the view's font height: 13 pixels gives rows of 19.
    view.verticalHeader()->setDefaultSectionSize(view.fontMetrics().height() + 6);
}

} // namespace

void Default(QTableView& view) {
    apply(view, QStringLiteral("font-family: Verdana; font-size: 8pt;"));
}

void Default2(QTableView& view) {
    apply(view, QStringLiteral("font-family: Tahoma; font-size: 10pt;"));
}

} // namespace ui::GridStyle
