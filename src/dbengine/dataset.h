#pragma once

#include "dbengine_export.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace dbengine {

// The rows of a query held in memory, with a current row and cached edits.
//
// Field names are found without regard to case (PostgreSQL folds unquoted names to lower case),
// and keep the case the engine gave them. Dates come back as QDateTime on both engines, integers
// as qlonglong, decimals as double, texts as QString, blobs as QByteArray, empty values as null.
//
// Edits (append, edit + setValue + post, remove) stay in memory: the data set remembers each
// row's original values until the edits are applied (applyUpdates) or discarded (cancelUpdates).
// Marks kept only on a screen live in calculated fields added with addField.
//
// Lists run to hundreds of thousands of cells, so a cell is stored in nine bytes: numbers and dates
// in place, texts of up to eight bytes in place and longer ones as UTF-8 in shared blocks. Values
// become QVariants only when they are read.
class DBENGINE_API DataSet {
public:
    enum class RowState { Unchanged, Modified, Inserted, Deleted };

    DataSet() = default;
    explicit DataSet(QStringList fieldNames);
    DataSet(QStringList fieldNames, std::vector<std::vector<QVariant>> rows);

    // Filling, as a query reads its rows: startRow() adds an unchanged row at the end, then one
    // put per field, in order (fields not put stay null).
    void startRow();
    void putNull();
    void putInteger(qint64 value);
    void putDecimal(double value);
    void putText(const char* utf8, qsizetype size); // an empty text is stored as it is
    void putDateTime(qint64 julianDay, int msecsOfDay);
    void putValue(const QVariant& value);

    // Fields
    int fieldCount() const { return static_cast<int>(fields_.size()); }
    QStringList fieldNames() const { return fields_; }
    int fieldIndex(const QString& name) const; // -1 when absent
    bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }
    // Adds a field held only in memory, filled with INITIAL on every row (already there or added).
    // Its values are marks of the screen: changing them leaves the row unchanged, and
    // cancelUpdates keeps them.
    void addField(const QString& name, const QVariant& initial = {});

    // Rows (deleted rows are not counted nor visited)
    int rowCount() const;
    bool isEmpty() const { return rowCount() == 0; }

    // Cursor
    void first();
    void next();
    bool eof() const;
    int recNo() const { return current_; } // 0-based index of the current row; rowCount() at end
    void setRecNo(int row);

    // Values of the current row; a missing field throws DatabaseError naming it.
    QVariant value(const QString& name) const;
    QVariant value(int row, const QString& name) const;
    QVariant value(int row, int column) const;
    bool isNull(const QString& name) const { return value(name).isNull(); }

    // Edits on the current row, held in memory.
    void append(); // adds a row at the end, makes it current, in edit mode
    void edit();   // puts the current row in edit mode
    void setValue(const QString& name, const QVariant& value); // requires edit mode
    void post();                                               // keeps the edit
    void cancel();                                             // drops the edit in progress
    void remove();                                             // deletes the current row
    bool isEditing() const { return editing_; }
    // Direct edit of a cell: edit + setValue + post.
    void setCell(int row, const QString& name, const QVariant& value);

    bool hasPendingUpdates() const;
    RowState rowState(int row) const;
    // The value of the field before the pending edits (the current value of an unchanged row,
    // null in an appended row).
    QVariant oldValue(int row, const QString& name) const;
    // Hands every changed row (with its state) to WRITER, then keeps the edits as the new
    // original values. If WRITER throws, nothing is marked as applied. WRITER gets a view in
    // which ROW is the changed row, deleted rows included: value() gives the new values and
    // oldValue() the original ones.
    void applyUpdates(const std::function<void(const DataSet& rows, int row, RowState state)>& writer);
    // Restores the original values of every row and drops appended rows.
    void cancelUpdates();

private:
    // A row's cells: one payload word per field, then the fields' kinds, one byte each.
    using Cells = std::vector<std::uint64_t>;
    struct Row {
        Cells values;
        Cells original; // empty: no pending edit
        RowState state = RowState::Unchanged;
    };
    int storageIndex(int visibleRow) const;
    int requireField(const QString& name) const;
    Row& currentRow();
    void postIfEditing();

    Cells emptyCells() const;
    static std::uint8_t kindOf(const Cells& cells, int fieldCount, int column);
    void store(Cells& cells, int column, std::uint8_t kind, std::uint64_t payload) const;
    void store(Cells& cells, int column, const QVariant& value);
    void storeText(Cells& cells, int column, const char* utf8, qsizetype size);
    QVariant load(const Cells& cells, int column) const;
    void copyCell(Cells& to, const Cells& from, int column) const;
    void put(std::uint8_t kind, std::uint64_t payload);

    QStringList fields_;
    std::deque<Row> rows_;
    std::vector<QByteArray> textBlocks_; // texts longer than a payload, UTF-8
    std::vector<QVariant> otherValues_;  // values of other types, as they were given
    int putColumn_ = 0;                  // the next field put into the last row
    int current_ = 0;
    bool editing_ = false;
    bool appending_ = false;       // the row in edit mode was appended by append()
    std::vector<bool> calculated_; // per field: added with addField
    int deletedRows_ = 0;
    bool showDeleted_ = false;                   // the view handed to applyUpdates' writer
    std::vector<std::optional<QVariant>> edits_; // the values set in the edit in progress
};

} // namespace dbengine
