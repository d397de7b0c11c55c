/*
 * Builds a text document from a grid, a centred title over one table, and wraps it in a print job.
 * Everything is read from the view's model while GridPrint is constructed, so later changes in the
 * grid do not reach the document. The view must already have a model.
 */
#include "ui/common/gridprint.h"

#include "ui/common/datagrid.h"

#include <QAbstractItemModel>
#include <QTableView>
#include <QTextCursor>
#include <QTextTable>
#include <vector>

namespace ui {

namespace {

// The model columns the view shows, in the model's order.
std::vector<int> shownColumns(const QTableView& view) {
    // Positions in the result are table cells and the values are model columns: with column 1 of
    // three hidden, the result is {0, 2}.
    std::vector<int> columns;
    for (int column = 0; column < view.model()->columnCount(); ++column)
        if (!view.isColumnHidden(column))
            columns.push_back(column);
    return columns;
}

std::unique_ptr<QTextDocument> gridDocument(const DataGrid& grid, const QString& title) {
    auto document = std::make_unique<QTextDocument>();
    QTextCursor cursor(document.get());
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.insertBlock(centred);
    QTextCharFormat titleFormat;
    titleFormat.setFontWeight(QFont::Bold);
    cursor.insertText(title, titleFormat);
    cursor.insertBlock();

    const QAbstractItemModel* model = grid.view()->model();
    const std::vector<int> columns = shownColumns(*grid.view());
    const int rows = model->rowCount();
    QTextTableFormat tableFormat;
    // A row marked as header is repeated at the top of each page the table runs over.
    tableFormat.setHeaderRowCount(1);
    tableFormat.setCellPadding(2);
    tableFormat.setCellSpacing(0);
    tableFormat.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    // The extra row holds the captions, so model row 0 lands in table row 1.
    QTextTable* table = cursor.insertTable(rows + 1, int(columns.size()), tableFormat);
    QTextCharFormat header;
    header.setFontWeight(QFont::Bold);
    header.setBackground(QColor(0xD4, 0xD0, 0xC8)); // grey shading
    for (int cell = 0; cell < int(columns.size()); ++cell)
        table->cellAt(0, cell).firstCursorPosition().insertText(
            model->headerData(columns[cell], Qt::Horizontal).toString(), header);
    for (int row = 0; row < rows; ++row)
        for (int cell = 0; cell < int(columns.size()); ++cell)
            table->cellAt(row + 1, cell)
                .firstCursorPosition()
                .insertText(model->index(row, columns[cell]).data().toString());
    return document;
}

} // namespace

// document_ is declared before job_ and built first, so its pointer is ready for the job. The job
// only borrows it; ownership stays with document_.
GridPrint::GridPrint(const DataGrid& grid, const QString& title)
    : document_(gridDocument(grid, title)) {
    job_.title = title;
    job_.document = document_.get();
}

} // namespace ui
