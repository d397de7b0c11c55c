#pragma once

#include "datasetmodel.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QTableView;
class QSortFilterProxyModel;

namespace ui {

class ColumnFilterProxy;

// A data grid of the library: a table view over a DataSetModel, with a filter row above the
// columns (the user types part of a cell's text; rows must match every filled box, without
// regard to case; a check-box column matches "1" or "0"), sorting by a header click, and an
// optional footer row of summaries. Styled with GridStyle::Default.
//
// "The rows the grid shows" are the data set's rows that pass the filter, in the order shown:
// visibleSourceRows() gives their numbers in the data set.
//
// The view counts as one of the library's data grids, not a plain table: the Enter key moves on
// to the next control instead of to the next column (see TF_Single_Form5).
class DataGrid : public QWidget {
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);
    ~DataGrid() override;

    QTableView* view() const { return view_; }
    DataSetModel* model() const { return model_; }
    QSortFilterProxyModel* proxy() const;

    // Shorthands for the model's set-up.
    void setColumns(std::vector<GridColumn> columns);
    void setDataSet(dbengine::DataSet* dataSet);
    void refresh();
    void setTextColor(CellColor color);

    // The user's filter.
    void setFilterRowVisible(bool visible);
    bool isFilterRowVisible() const;
    void setFilterText(int column, const QString& text);
    QString filterText(int column) const;
    void clearFilters();

    // The rows the grid shows, as row numbers of the data set, in the order shown.
    std::vector<int> visibleSourceRows() const;
    int visibleRowCount() const;
    int sourceRow(int viewRow) const;
    int currentSourceRow() const; // -1 when no row is current
    void setCurrentSourceRow(int row);

    // Footer: one text per column, recomputed whenever the rows shown change.
    using Summary = std::function<QString(const DataGrid& grid)>;
    void setFooterVisible(bool visible);
    bool isFooterVisible() const;
    void setFooterSummary(int column, Summary summary);
    QString footerText(int column) const;
    // The number of rows shown, in a number format (e.g. "Total:,0").
    static Summary countSummary(const QString& format);

    // The grid's own texts, which the grid suite's translation file "traducaodevexpress.ini"
    // translates under their resource names (see session::GridLocalizer):
    //   scxGridNoDataInfoText     shown across a grid that shows no row
    //   scxGridFilterRowInfoText  in every empty box of the filter row
    //   scxGridFilterHint         hint of a filter box, "%1" standing for the column's caption
    static QString noDataText();
    static QString filterRowInfoText();
    static QString filterHint(const QString& caption);

signals:
    // The rows shown, or their values, changed (filter, data, sorting).
    void rowsShownChanged();

private:
    void placeFilterEditors();
    void rebuildFilterEditors();
    QRect sectionRect(int column, int height) const;
    friend class GridFooter;

    QTableView* view_;
    DataSetModel* model_;
    ColumnFilterProxy* proxy_;
    QWidget* filterRow_;
    QWidget* footer_;
    std::vector<QWidget*> filterEditors_;
    QStringList editorFields_;
    std::vector<Summary> summaries_;
};

} // namespace ui
