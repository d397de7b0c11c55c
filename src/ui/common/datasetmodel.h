#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QString>

#include <functional>
#include <vector>

namespace dbengine {
class DataSet;
}

namespace ui {

// One column of a grid over a data set, written with designated initializers:
//   {.field = "TOTAL_PESO", .caption = "Peso", .format = "##,##0.00"}
//   {.field = "SELECIONADO", .checkBox = true}
struct GridColumn {
    QString field{};           // field of the data set (found without regard to case)
    QString caption{};         // header text
    QString format{};          // display format (see displayformat.h); empty: by the value's type
    Qt::Alignment alignment{}; // empty: numbers right, check boxes centred, the rest left
    bool checkBox = false;     // a 0/1 mark shown as a check box; a click is stored at once
    Qt::Alignment headerAlignment = Qt::AlignLeft | Qt::AlignVCenter;
};

// The text colour of a cell (ROW of the data set, COLUMN of the grid); an invalid colour keeps
// the grid's own. Selected cells always keep the selection colours.
using CellColor = std::function<QColor(const dbengine::DataSet& rows, int row, const GridColumn& column)>;

// A read-only table model over the rows of a DataSet, column by column as listed. Check-box
// columns are the only editable cells: a change is written into the data set at once (setCell).
//
// The data set is not owned: it must outlive the model, or be detached with setDataSet(nullptr).
// After the data set's rows change (reopened, rows added or removed outside the model) call
// refresh(); changes made through setValue() are shown at once.
class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetModel(QObject* parent = nullptr);

    void setColumns(std::vector<GridColumn> columns);
    const std::vector<GridColumn>& columns() const { return columns_; }
    const GridColumn& column(int column) const { return columns_.at(static_cast<std::size_t>(column)); }
    int columnOf(const QString& field) const; // -1 when no column shows FIELD

    void setDataSet(dbengine::DataSet* dataSet);
    dbengine::DataSet* dataSet() const { return dataSet_; }
    void refresh();

    void setTextColor(CellColor color);

    // Writes VALUE into FIELD of ROW of the data set and shows it.
    void setValue(int row, const QString& field, const QVariant& value);
    // The raw value of FIELD in ROW (null when there is no data set).
    QVariant value(int row, const QString& field) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QVariant rawValue(const QModelIndex& index) const;
    Qt::Alignment alignmentOf(const QModelIndex& index) const;

    std::vector<GridColumn> columns_;
    dbengine::DataSet* dataSet_ = nullptr;
    CellColor textColor_;
};

} // namespace ui
