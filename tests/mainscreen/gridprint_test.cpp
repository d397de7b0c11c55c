// A grid printed as the user sees it: only the columns and the rows it shows, in its order.
#include "dbengine/dataset.h"
#include "ui/common/datagrid.h"
#include "ui/common/gridprint.h"

#include <QTableView>
#include <QTextFrame>
#include <QTextTable>
#include <gtest/gtest.h>

namespace {

// The cells of the first table of DOCUMENT, row by row.
std::vector<QStringList> celulas(const QTextDocument& document) {
    std::vector<QStringList> linhas;
    // childFrames() gives the direct children of the root frame, and a table is itself a frame, so
    // the cast picks out tables and skips other frames.
    for (QTextFrame* frame : document.rootFrame()->childFrames()) {
        const auto* table = qobject_cast<QTextTable*>(frame);
        if (!table)
            continue;
        for (int row = 0; row < table->rows(); ++row) {
            QStringList linha;
            for (int column = 0; column < table->columns(); ++column) {
                const QTextTableCell cell = table->cellAt(row, column);
                QTextCursor cursor = cell.firstCursorPosition();
                // KeepAnchor leaves the anchor at the cell's start, so the selection spans the
                // whole cell.
                cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
                linha << cursor.selectedText();
            }
            linhas.push_back(linha);
        }
        break;
    }
    return linhas;
}

TEST(GridPrintTest, PrintsTheColumnsAndRowsTheGridShows) {
    dbengine::DataSet rows(
        {"CODIGO", "NOME", "INTERNO"},
        {{qlonglong(3), "Joana", "x"}, {qlonglong(1), "Pedro", "y"}, {qlonglong(2), "Ana", "z"}});
    ui::DataGrid grid;
    grid.setColumns({{.field = "CODIGO", .caption = "Código"},
                     {.field = "INTERNO", .caption = "Interno"},
                     {.field = "NOME", .caption = "Nome"}});
    grid.setDataSet(&rows);
    // Grid columns count in setColumns order, so 1 is INTERNO here, though it is NOME in the data
    // set.
    grid.view()->setColumnHidden(1, true);
    grid.view()->sortByColumn(0, Qt::AscendingOrder);
    // "AN" must match "Joana" and "Ana" whatever their case and leave out "Pedro", who would
    // otherwise come first in the ascending CODIGO order.
    grid.setFilterText(2, "AN");

    ui::GridPrint impressao(grid, "Clientes");
    const ui::PrintJob& job = impressao.job();
    EXPECT_EQ(job.title, QString("Clientes"));
    ASSERT_NE(job.document, nullptr);
    EXPECT_TRUE(job.document->toPlainText().startsWith("\nClientes"))
        << job.document->toPlainText().toStdString();
    // INTERNO is hidden, order 1 is filtered out, and 2 comes before 3 although the data set holds
    // 3 first.
    const std::vector<QStringList> esperadas{{"Código", "Nome"}, {"2", "Ana"}, {"3", "Joana"}};
    EXPECT_EQ(celulas(*job.document), esperadas);
    grid.setDataSet(nullptr);
}

} // namespace
