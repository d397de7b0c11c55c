/*
 * Drives a ui::DataGrid over an in-memory DataSet and checks both what it shows and what it writes
 * back. Tests act through mouse and key events, the proxy model or the grid's own calls, then read
 * the outcome from the DataSet, from model roles or from grabbed pixels. Row numbers come in two
 * kinds: view rows, counted after the proxy has filtered and sorted, and source rows of the
 * DataSet; they agree until a test filters or sorts. A second fixture writes a translation file,
 * loads it through the session's data module and checks the texts the grid takes from it.
 */
#include "datagrid.h"
#include "gridstyle.h"

#include "dbengine/dataset.h"
#include "session/datamodule.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using dbengine::DataSet;

// Ten orders; three of them in Curitiba (rows 1, 4, 7), the cancelled ones ("C") at rows 2 and 7.
DataSet orders() {
    const QStringList cities{"Londrina", "Curitiba", "Maringá",  "Cascavel", "Curitiba",
                             "Londrina", "Maringá",  "Curitiba", "Toledo",   "Apucarana"};
    std::vector<std::vector<QVariant>> rows;
    // Expected values in the tests come from this index: row 0 weighs 1234.5, row 9 is dated 10
    // March 2024, and the order numbers rise from 1000 with the row, so a descending sort on them
    // reverses the source order.
    for (int i = 0; i < 10; ++i) {
        rows.push_back({qlonglong(0), qlonglong(1000 + i), cities[i],
                        (i == 2 || i == 7) ? QStringLiteral("C") : QStringLiteral("A"), 1234.5 * (i + 1),
                        QDateTime(QDate(2024, 3, 1 + i), QTime(0, 0))});
    }
    // The names must follow the order in which the loop fills a row. SITUACAO gets no grid column
    // in the fixture; the colour rule reads it straight from the DataSet.
    return DataSet({"SELECIONADO", "SEQUENCIAL_PEDIDO", "CIDADE", "SITUACAO", "TOTAL_PESO", "DATA_EMISSAO"},
                   std::move(rows));
}

class DataGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clicks and pixel checks aim at rectangles inside the viewport, so the window gets its
        // size before it is shown.
        grid.resize(900, 400);
        // The position in this list is the column number the tests pass: 0 check box, 1 order
        // number, 2 city, 3 weight, 4 date.
        grid.setColumns({
            {.field = "SELECIONADO", .checkBox = true},
            {.field = "SEQUENCIAL_PEDIDO", .caption = "Pedido"},
            {.field = "CIDADE", .caption = "Cidade"},
            {.field = "TOTAL_PESO", .caption = "Peso", .format = "##,##0.00"},
            {.field = "DATA_EMISSAO", .caption = "Emissão", .format = "dd/mm/yyyy"},
        });
        grid.setDataSet(&rows);
        // Rows that are not cancelled get an invalid QColor, which stands for "no colour of its
        // own".
        grid.setTextColor([](const DataSet& data, int row, const ui::GridColumn&) {
            return data.value(row, "SITUACAO").toString() == "C" ? QColor(Qt::red) : QColor();
        });
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }
    // Detaches the grid while the DataSet still exists; the members are destroyed only after this.
    void TearDown() override { grid.setDataSet(nullptr); }

    // viewRow counts the rows as filtered and sorted. The index must come from the proxy, because
    // that is the model the view displays.
    QModelIndex cell(int viewRow, int column) const { return grid.proxy()->index(viewRow, column); }
    QRect cellRect(int viewRow, int column) const { return grid.view()->visualRect(cell(viewRow, column)); }

    // Declared before the grid, so it is built first and outlives it; the grid works on this
    // object's address.
    DataSet rows = orders();
    ui::DataGrid grid;
};

// Two clicks on one box take the value from 0 to 1 and back to 0. The DataSet is read right after
// each event, with no commit step between.
TEST_F(DataGridTest, CheckBoxClickIsStoredInTheDataSetAtOnce) {
    QTest::mouseClick(grid.view()->viewport(), Qt::LeftButton, {}, cellRect(3, 0).center());
    EXPECT_EQ(rows.value(3, "SELECIONADO").toInt(), 1);
    // The click has to go through the DataSet's change tracking, not merely alter what is drawn.
    EXPECT_EQ(rows.rowState(3), DataSet::RowState::Modified);
    EXPECT_EQ(cell(3, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));

    QTest::mouseClick(grid.view()->viewport(), Qt::LeftButton, {}, cellRect(3, 0).center());
    EXPECT_EQ(rows.value(3, "SELECIONADO").toInt(), 0);

    // The space key marks the current row's box too.
    grid.view()->setCurrentIndex(cell(5, 0));
    // Keys are sent to the view, whereas mouse events go to its viewport, the child widget that
    // holds the cells.
    QTest::keyClick(grid.view(), Qt::Key_Space);
    EXPECT_EQ(rows.value(5, "SELECIONADO").toInt(), 1);
}

TEST_F(DataGridTest, OtherCellsAreReadOnlyAndShowTheirFormats) {
    const QModelIndex weight = cell(0, 3);
    EXPECT_FALSE(weight.flags() & Qt::ItemIsEditable);
    // The model itself must refuse the edit, even for the check state, since this column is not a
    // check-box column.
    EXPECT_FALSE(grid.proxy()->setData(weight, 1.0, Qt::EditRole));
    EXPECT_FALSE(grid.proxy()->setData(weight, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(weight.data().toString(), QStringLiteral("1.234,50"));
    // The role delivers combined alignment flags as an int, so the mask isolates the horizontal
    // part. The column asks for no alignment; right is the grid's choice for it.
    EXPECT_EQ(Qt::Alignment(weight.data(Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    EXPECT_EQ(cell(9, 4).data().toString(), QStringLiteral("10/03/2024"));
    EXPECT_EQ(cell(0, 2).data().toString(), QStringLiteral("Londrina"));
    EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Pedido"));
    // A typed click on a text cell changes nothing.
    QTest::mouseClick(grid.view()->viewport(), Qt::LeftButton, {}, cellRect(0, 3).center());
    // Covers the refused setData calls above as well as the click: none of them may leave a row
    // marked as changed.
    EXPECT_FALSE(rows.hasPendingUpdates());
}

// Row 2 is cancelled and gets red. Row 1 is not, and the role then has to yield an invalid
// QVariant rather than one wrapping an invalid colour, so that the view falls back to its palette.
TEST_F(DataGridTest, ColourRuleGivesTheTextColourOfUnselectedCells) {
    EXPECT_EQ(cell(2, 2).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_FALSE(cell(1, 2).data(Qt::ForegroundRole).isValid());
}

// Pixels of a cell whose colour is clearly red.
int redPixels(const QImage& image, const QRect& area) {
    int count = 0;
    // QRect's bottom() and right() are the last pixels inside the rectangle, hence the inclusive
    // bounds.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The whole && chain is the condition of ?:, so each pixel adds 1 or 0. The thresholds
            // leave out pale, blended pixels at the edges of the letters.
            count += c.red() > 150 && c.green() < 100 && c.blue() < 100 ? 1 : 0;
        }
    }
    return count;
}

// Grabs the same cell twice. The first grab proves that red text is really drawn there, without
// which finding no red in the second would mean nothing.
TEST_F(DataGridTest, SelectedRowKeepsTheSelectionColours) {
    const QRect red = cellRect(2, 2); // "Maringá", cancelled
    grid.view()->clearSelection();
    QImage unselected = grid.view()->viewport()->grab().toImage();
    EXPECT_GT(redPixels(unselected, red), 0);

    grid.view()->selectRow(2);
    QImage selected = grid.view()->viewport()->grab().toImage();
    EXPECT_EQ(redPixels(selected, red), 0);
    // One pixel in from the corner lies on the cell's background, clear of the text.
    EXPECT_EQ(selected.pixelColor(red.left() + 1, red.top() + 1), ui::GridStyle::selectionColor);
}

TEST_F(DataGridTest, FilterRowLimitsTheRowsShownAndTheirIteration) {
    auto* cityFilter = grid.findChild<QLineEdit*>(QStringLiteral("filter_CIDADE"));
    ASSERT_NE(cityFilter, nullptr);
    EXPECT_TRUE(cityFilter->isVisible());
    // Typing into the box itself checks that the filter follows the keystrokes, ignores case and
    // matches part of a text: "curit" finds "Curitiba".
    QTest::keyClicks(cityFilter, QStringLiteral("curit"));

    EXPECT_EQ(grid.visibleRowCount(), 3);
    EXPECT_EQ(grid.visibleSourceRows(), (std::vector<int>{1, 4, 7}));

    // Sorted by the order number, descending: the same rows, in the order shown.
    grid.view()->sortByColumn(1, Qt::DescendingOrder);
    // Source rows 1, 4 and 7 hold orders 1001, 1004 and 1007, so descending order lists them
    // backwards.
    EXPECT_EQ(grid.visibleSourceRows(), (std::vector<int>{7, 4, 1}));

    // Marking "every row shown" reaches those rows only.
    for (const int row : grid.visibleSourceRows()) {
        // visibleSourceRows() yields source rows, the numbering that setValue() on the source
        // model is given here; view rows 0 to 2 would mark the wrong orders.
        grid.model()->setValue(row, "SELECIONADO", qlonglong(1));
    }
    int marked = 0;
    // Sums the 0/1 marks over all ten rows, hidden ones included, so a mark outside the filter
    // would push the total above 3.
    for (int row = 0; row < rows.rowCount(); ++row) {
        marked += rows.value(row, "SELECIONADO").toInt();
    }
    EXPECT_EQ(marked, 3);

    // A check-box column filters by "1" / "0".
    grid.clearFilters();
    // Matches the three rows marked above; the other seven still hold 0.
    grid.setFilterText(0, QStringLiteral("1"));
    EXPECT_EQ(grid.visibleRowCount(), 3);
    grid.clearFilters();
    EXPECT_EQ(grid.visibleRowCount(), 10);
    EXPECT_TRUE(cityFilter->text().isEmpty());
}

// The summary is recomputed on filtering: "londrina" leaves rows 0 and 5, so the count falls from
// 10 to 2. A column without a summary has an empty footer text.
TEST_F(DataGridTest, FooterSummaryFollowsTheRowsShown) {
    grid.setFooterVisible(true);
    grid.setFooterSummary(1, ui::DataGrid::countSummary(QStringLiteral("Total:,0")));
    EXPECT_EQ(grid.footerText(1), QStringLiteral("Total:10"));
    grid.setFilterText(2, QStringLiteral("londrina"));
    EXPECT_EQ(grid.footerText(1), QStringLiteral("Total:2"));
    EXPECT_EQ(grid.footerText(0), QString());
}

// The filter leaves source rows 1, 4 and 7 as view rows 0, 1 and 2. Source row 4 is therefore view
// row 1 in the view, and the grid must map it back to 4.
TEST_F(DataGridTest, CurrentRowIsARowOfTheDataSet) {
    grid.setFilterText(2, QStringLiteral("curitiba"));
    grid.setCurrentSourceRow(4);
    EXPECT_EQ(grid.view()->currentIndex().row(), 1);
    EXPECT_EQ(grid.currentSourceRow(), 4);
}

TEST_F(DataGridTest, ReloadedDataSetIsShownAfterRefreshAndTheFilterStays) {
    grid.setFilterText(2, QStringLiteral("curitiba"));
    // Assigning to the same object keeps the address the grid holds, so no new setDataSet() is
    // needed, only refresh(). The new single row matches the filter still in force.
    rows = DataSet(
        {"SELECIONADO", "SEQUENCIAL_PEDIDO", "CIDADE", "SITUACAO", "TOTAL_PESO", "DATA_EMISSAO"},
        {{qlonglong(0), qlonglong(1), QStringLiteral("Curitiba"), QStringLiteral("A"), 1.0, QVariant()}});
    grid.refresh();
    EXPECT_EQ(grid.visibleSourceRows(), std::vector<int>{0});
    EXPECT_EQ(grid.findChild<QLineEdit*>(QStringLiteral("filter_CIDADE"))->text(),
              QStringLiteral("curitiba"));
}

// ---------------------------------------------------------------------------------------------
// The grid suite's translation file

// A translation file in the single-byte code page of its editor: the first language is Brazilian
// Portuguese, the second Spanish; keys in any case, texts with commas and quotes.
const QByteArray translationFile = QByteArray("; traducao da grade\r\n"
                                              "[1046]\r\n"
                                              "SCXGRIDNODATAINFOTEXT=<Sem dados para exibi\xe7\xe3o>\r\n"
                                              "scxGridFilterRowInfoText=Digite aqui, para filtrar\r\n"
                                              "scxGridFilterHint=\"Filtro de %1\"\r\n"
                                              "[3082]\r\n"
                                              "scxGridNoDataInfoText=<No hay datos>\r\n");

// Each test gets its own copy of the translation file in a temporary folder, and installs the data
// module itself by calling load().
class GridTranslationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        QFile file(folder.filePath("traducaodevexpress.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Written as raw bytes: \xe7 and \xe3 are single-byte letters, not valid UTF-8, so the
        // loader has to decode them.
        file.write(translationFile);
    }
    // The session keeps a plain pointer to the module, so it is cleared before the fixture
    // destroys that module.
    void TearDown() override { session::setDataModule(nullptr); }

    // The library's data module, its localiser fed from the file with LANGUAGE.
    void load(int language) {
        // LANGUAGE is the position of the section in the file, counted from 1, not the number in
        // brackets: 1 selects [1046] and 2 selects [3082].
        module = std::make_unique<session::TDataModule_Library>();
        ASSERT_TRUE(module->cxLocalizer.loadFile(folder.filePath("traducaodevexpress.ini"), language));
        session::setDataModule(module.get());
    }

    static QLineEdit* filterBox(const ui::DataGrid& grid) {
        return grid.findChild<QLineEdit*>(QStringLiteral("filter_CIDADE"));
    }

    QTemporaryDir folder;
    std::unique_ptr<session::TDataModule_Library> module;
};

// The texts are loaded before the grid is built. The file spells one key in capitals and quotes
// another value, so this also covers case-insensitive keys, quote removal and the caption filling
// %1.
TEST_F(GridTranslationTest, FileChangesTheTextsTheGridShows) {
    load(1);
    DataSet empty({"CIDADE"}, {});
    ui::DataGrid grid;
    grid.setColumns({{.field = "CIDADE", .caption = "Cidade"}});
    grid.setDataSet(&empty);
    EXPECT_EQ(ui::DataGrid::noDataText(), QStringLiteral("<Sem dados para exibição>"));
    ASSERT_NE(filterBox(grid), nullptr);
    EXPECT_EQ(filterBox(grid)->placeholderText(), QStringLiteral("Digite aqui, para filtrar"));
    EXPECT_EQ(filterBox(grid)->toolTip(), QStringLiteral("Filtro de Cidade"));

    // The empty grid says so.
    grid.resize(400, 200);
    const QImage shown = grid.view()->viewport()->grab().toImage();
    // A copy of the grab filled with the background colour has the same size and format, so the
    // images differ only if something was drawn on the empty grid.
    const QImage blank = [&] {
        QImage image = shown;
        image.fill(grid.view()->viewport()->palette().color(QPalette::Base));
        return image;
    }();
    EXPECT_NE(shown, blank);
    grid.setDataSet(nullptr);
}

// Section 2 holds just the no-data text, so the filter hint falls back to the grid's built-in one.
// Without a data module the no-data text falls back too, and a third language, absent from the
// file, makes loadFile() fail.
TEST_F(GridTranslationTest, OtherLanguageAndMissingKeysKeepTheGridsOwnTexts) {
    load(2);
    EXPECT_EQ(ui::DataGrid::noDataText(), QStringLiteral("<No hay datos>"));
    EXPECT_EQ(ui::DataGrid::filterRowInfoText(), QStringLiteral("Clique aqui para definir um filtro"));
    session::setDataModule(nullptr);
    EXPECT_EQ(ui::DataGrid::noDataText(), QStringLiteral("<Nenhum dado para exibir>"));
    EXPECT_FALSE(module->cxLocalizer.loadFile(folder.filePath("traducaodevexpress.ini"), 3));
}

} // namespace
