/*
 * Presents a data set as a Qt table whose columns each name a field, a format and an alignment.
 * Reads go straight to the data set and nothing is cached, so a change made behind the model's
 * back needs refresh() to show. The one edit accepted from a view is ticking a check box, which
 * setData turns into 1 or 0 and writes through setValue. Without a data set the model has its
 * columns but no rows.
 */
#include "datasetmodel.h"

#include "dbengine/dataset.h"
#include "displayformat.h"

namespace ui {

namespace {

bool isNumber(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Null counts as unticked, and so does text that is no number, since it converts to 0. Any other
// number, such as -1, is ticked.
bool isChecked(const QVariant& value) {
    return !value.isNull() && value.toDouble() != 0;
}

} // namespace

DataSetModel::DataSetModel(QObject* parent)
    : QAbstractTableModel(parent) {}

void DataSetModel::setColumns(std::vector<GridColumn> columns) {
    beginResetModel();
    columns_ = std::move(columns);
    endResetModel();
}

// Ignores case and returns the first match if a field appears twice, or -1 if there is none.
int DataSetModel::columnOf(const QString& field) const {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (columns_[i].field.compare(field, Qt::CaseInsensitive) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void DataSetModel::setDataSet(dbengine::DataSet* dataSet) {
    beginResetModel();
    // The model keeps the bare pointer and never deletes it, so the data set must live as long as
    // it is set here.
    dataSet_ = dataSet;
    endResetModel();
}

void DataSetModel::refresh() {
    // An empty reset makes the views read everything again, at the cost of their selection and
    // current cell.
    beginResetModel();
    endResetModel();
}

void DataSetModel::setTextColor(CellColor color) {
    textColor_ = std::move(color);
    // An empty table has no corner cells to name in the signal.
    if (rowCount() > 0 && columnCount() > 0) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::ForegroundRole});
    }
}

void DataSetModel::setValue(int row, const QString& field, const QVariant& value) {
    // The row is a row of the data set, not of a sorted or filtered view.
    if (dataSet_ == nullptr) {
        return;
    }
    dataSet_->setCell(row, field, value);
    // Other columns may derive from the field through the colour rule: the whole row is shown anew.
    if (columnCount() > 0) {
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    }
}

QVariant DataSetModel::value(int row, const QString& field) const {
    return dataSet_ != nullptr ? dataSet_->value(row, field) : QVariant();
}

int DataSetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || dataSet_ == nullptr ? 0 : dataSet_->rowCount();
}

int DataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

// Needs a data set; data() checks for one before it gets here.
QVariant DataSetModel::rawValue(const QModelIndex& index) const {
    return dataSet_->value(index.row(), column(index.column()).field);
}

// The column's own alignment wins, then check boxes are centred, then the value decides. The last
// step works cell by cell, so numbers and texts in one column can stand on different sides.
Qt::Alignment DataSetModel::alignmentOf(const QModelIndex& index) const {
    const GridColumn& col = column(index.column());
    if (col.alignment != Qt::Alignment()) {
        return col.alignment;
    }
    if (col.checkBox) {
        return Qt::AlignCenter;
    }
    return (isNumber(rawValue(index)) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const {
    // The row is compared with the data set's present count, so an index from before the data set
    // shrank yields nothing.
    if (!index.isValid() || dataSet_ == nullptr || index.row() >= rowCount()) {
        return {};
    }
    const GridColumn& col = column(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return col.checkBox ? QVariant() : QVariant(formatValue(rawValue(index), col.format));
    case Qt::EditRole:
        return rawValue(index);
    case Qt::CheckStateRole:
        return col.checkBox ? QVariant(isChecked(rawValue(index)) ? Qt::Checked : Qt::Unchecked) : QVariant();
    case Qt::TextAlignmentRole:
        return int(alignmentOf(index));
    case Qt::ForegroundRole:
        if (textColor_) {
            // An invalid colour from the rule leaves the view's default text colour.
            if (const QColor color = textColor_(*dataSet_, index.row(), col); color.isValid()) {
                return color;
            }
        }
        return {};
    default:
        return {};
    }
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || dataSet_ == nullptr || role != Qt::CheckStateRole ||
        !column(index.column()).checkBox) {
        return false;
    }
    // Checked is the only state stored as 1; a partial check is stored as 0.
    const bool checked = value.toInt() == Qt::Checked;
    setValue(index.row(), column(index.column()).field, qlonglong(checked ? 1 : 0));
    return true;
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (column(index.column()).checkBox) {
        flags |= Qt::ItemIsUserCheckable;
    }
    return flags;
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) {
        // Row headers and sections out of range are left to Qt's default.
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (role) {
    case Qt::DisplayRole:
        return column(section).caption;
    case Qt::TextAlignmentRole:
        return int(column(section).headerAlignment);
    default:
        return {};
    }
}

} // namespace ui
