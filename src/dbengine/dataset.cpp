#include "dataset.h"

#include "errors.h"

#include <algorithm>

namespace dbengine {

DataSet::DataSet(QStringList fieldNames, std::vector<std::vector<QVariant>> rows)
    : fields_(std::move(fieldNames))
    , calculated_(std::size_t(fields_.size()), false) {
    rows_.reserve(rows.size());
    for (auto& values : rows) {
        values.resize(std::size_t(fields_.size()));
        rows_.push_back(Row{std::move(values), {}, RowState::Unchanged});
    }
}

int DataSet::fieldIndex(const QString& name) const {
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int DataSet::requireField(const QString& name) const {
    const int index = fieldIndex(name);
    if (index < 0)
        throw DatabaseError(QStringLiteral("Field '%1' not found").arg(name));
    return index;
}

void DataSet::addField(const QString& name, const QVariant& initial) {
    if (hasField(name))
        throw DatabaseError(QStringLiteral("Field '%1' already exists").arg(name));
    fields_ << name;
    calculated_.push_back(true);
    for (Row& row : rows_) {
        row.values.push_back(initial);
        if (!row.original.empty())
            row.original.push_back(initial);
    }
    if (editing_)
        editBuffer_.push_back(initial);
}

int DataSet::rowCount() const {
    return static_cast<int>(rows_.size()) - (showDeleted_ ? 0 : deletedRows_);
}

int DataSet::storageIndex(int visibleRow) const {
    if (visibleRow < 0 || visibleRow >= rowCount())
        throw DatabaseError(QStringLiteral("Row %1 out of range (%2 rows)").arg(visibleRow).arg(rowCount()));
    if (showDeleted_ || deletedRows_ == 0)
        return visibleRow;
    int visible = -1;
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
        if (rows_[i].state != RowState::Deleted && ++visible == visibleRow)
            return i;
    }
    return -1; // unreachable: the range was checked
}

DataSet::Row& DataSet::currentRow() {
    if (eof())
        throw DatabaseError(QStringLiteral("No current row"));
    return rows_[std::size_t(storageIndex(current_))];
}

void DataSet::postIfEditing() {
    if (editing_)
        post();
}

void DataSet::first() {
    postIfEditing();
    current_ = 0;
}

void DataSet::next() {
    postIfEditing();
    if (current_ < rowCount())
        ++current_;
}

bool DataSet::eof() const {
    return current_ >= rowCount();
}

void DataSet::setRecNo(int row) {
    if (row < 0 || row > rowCount())
        throw DatabaseError(QStringLiteral("Row %1 out of range (%2 rows)").arg(row).arg(rowCount()));
    if (row != current_)
        postIfEditing();
    current_ = row;
}

QVariant DataSet::value(const QString& name) const {
    const int column = requireField(name);
    if (editing_)
        return editBuffer_[std::size_t(column)];
    if (eof())
        return {};
    return value(current_, column);
}

QVariant DataSet::value(int row, const QString& name) const {
    return value(row, requireField(name));
}

QVariant DataSet::value(int row, int column) const {
    if (column < 0 || column >= fieldCount())
        throw DatabaseError(
            QStringLiteral("Field %1 out of range (%2 fields)").arg(column).arg(fieldCount()));
    if (editing_ && row == current_)
        return editBuffer_[std::size_t(column)];
    return rows_[std::size_t(storageIndex(row))].values[std::size_t(column)];
}

void DataSet::append() {
    postIfEditing();
    rows_.push_back(Row{std::vector<QVariant>(std::size_t(fieldCount())), {}, RowState::Inserted});
    current_ = rowCount() - 1;
    editBuffer_ = rows_.back().values;
    editing_ = true;
    appending_ = true;
}

void DataSet::edit() {
    if (editing_)
        return;
    editBuffer_ = currentRow().values;
    editing_ = true;
    appending_ = false;
}

void DataSet::setValue(const QString& name, const QVariant& value) {
    if (!editing_)
        throw DatabaseError(QStringLiteral("Data set not in edit or insert mode"));
    editBuffer_[std::size_t(requireField(name))] = value;
}

void DataSet::post() {
    if (!editing_)
        return;
    Row& row = currentRow();
    if (row.state == RowState::Unchanged) {
        bool storedFieldChanged = false;
        for (std::size_t column = 0; column < editBuffer_.size(); ++column)
            storedFieldChanged |= !calculated_[column] && editBuffer_[column] != row.values[column];
        if (storedFieldChanged) {
            row.original = row.values;
            row.state = RowState::Modified;
        }
    }
    row.values = std::move(editBuffer_);
    editBuffer_.clear();
    editing_ = false;
    appending_ = false;
}

void DataSet::cancel() {
    if (!editing_)
        return;
    editing_ = false;
    editBuffer_.clear();
    if (std::exchange(appending_, false)) {
        rows_.erase(rows_.begin() + storageIndex(current_));
        current_ = std::max(0, rowCount() - 1);
    }
}

void DataSet::remove() {
    if (appending_) {
        cancel();
        return;
    }
    cancel();
    Row& row = currentRow();
    if (row.state == RowState::Inserted) {
        rows_.erase(rows_.begin() + storageIndex(current_));
    } else {
        if (!row.original.empty())
            row.values = row.original;
        else
            row.original = row.values;
        row.state = RowState::Deleted;
        ++deletedRows_;
    }
    current_ = std::min(current_, std::max(0, rowCount() - 1));
}

void DataSet::setCell(int row, const QString& name, const QVariant& value) {
    setRecNo(row);
    edit();
    setValue(name, value);
    post();
}

bool DataSet::hasPendingUpdates() const {
    return std::any_of(rows_.begin(), rows_.end(),
                       [](const Row& row) { return row.state != RowState::Unchanged; });
}

DataSet::RowState DataSet::rowState(int row) const {
    return rows_[std::size_t(storageIndex(row))].state;
}

QVariant DataSet::oldValue(int row, const QString& name) const {
    const int column = requireField(name);
    const Row& stored = rows_[std::size_t(storageIndex(row))];
    if (stored.state == RowState::Inserted)
        return {};
    return stored.original.empty() ? stored.values[std::size_t(column)]
                                   : stored.original[std::size_t(column)];
}

void DataSet::applyUpdates(const std::function<void(const DataSet& rows, int row, RowState state)>& writer) {
    postIfEditing();
    {
        showDeleted_ = true;
        struct Restore {
            bool& flag;
            ~Restore() { flag = false; }
        } restore{showDeleted_};
        for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
            if (rows_[std::size_t(i)].state != RowState::Unchanged)
                writer(*this, i, rows_[std::size_t(i)].state);
        }
    }
    std::erase_if(rows_, [](const Row& row) { return row.state == RowState::Deleted; });
    for (Row& row : rows_) {
        row.original.clear();
        row.state = RowState::Unchanged;
    }
    deletedRows_ = 0;
    current_ = std::min(current_, rowCount());
}

void DataSet::cancelUpdates() {
    cancel();
    std::erase_if(rows_, [](const Row& row) { return row.state == RowState::Inserted; });
    for (Row& row : rows_) {
        if (!row.original.empty()) {
            for (std::size_t column = 0; column < row.values.size(); ++column)
                if (!calculated_[column])
                    row.values[column] = row.original[column];
        }
        row.original.clear();
        row.state = RowState::Unchanged;
    }
    deletedRows_ = 0;
    current_ = std::min(current_, rowCount());
}

} // namespace dbengine
