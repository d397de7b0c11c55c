/*
 * Holds a result table in memory, with a cursor, edits and a record of what changed since loading.
 * A row is one vector of 64-bit words, a payload per field followed by one kind byte per field;
 * longer text and unusual values sit in textBlocks_ and otherValues_, which only grow, so cells
 * can refer to them by index. Filling goes through startRow and then the put methods in column
 * order. Edits wait in edits_ until post() stores them and keeps the row's original cells, from
 * which applyUpdates and cancelUpdates later work.
 */
#include "dataset.h"

#include "errors.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <bit>
#include <cstring>

namespace dbengine {

namespace {

// What a cell's payload word holds.
enum Kind : std::uint8_t {
    // Must stay 0: emptyCells fills a row with zeros and counts on that reading as nulls.
    NullCell = 0,
    IntegerCell,  // qint64
    DecimalCell,  // double
    DateTimeCell, // local date and time: Julian day above, milliseconds of the day below
    BlockText,    // UTF-8 in a text block: block, offset, size
    OtherCell,    // index in the other values
    // Must stay last, because the length is added to it: with InlineText at 6, kinds 6 to 14 stand
    // for 0 to 8 bytes.
    InlineText,   // InlineText + n: n bytes of UTF-8 in the payload itself (n <= 8)
};

constexpr int payloadBytes = 8;
// A day has 86,400,000 milliseconds and 2^27 is 134,217,728, which leaves 37 bits for the day
// number.
constexpr int msecsBits = 27; // a day has fewer than 2^27 milliseconds
constexpr std::uint64_t msecsMask = (std::uint64_t(1) << msecsBits) - 1;

// Text blocks: 64 KiB each, a longer text gets a block of its own.
constexpr qsizetype blockSize = 64 * 1024;
constexpr int blockOffsetBits = 16;
// With 16 bits of offset and 28 of size, 20 bits of the word remain for the block's index.
constexpr int blockSizeBits = 28;
// 268,435,455 bytes; storeText puts anything longer among the other values.
constexpr qsizetype largestBlockText = (qsizetype(1) << blockSizeBits) - 1;

// Block 2, offset 100, size 12 becomes 2 << 44 | 100 << 28 | 12. Each part must fit its bits, or
// it would run into its neighbour; storeText sees to that for offset and size.
constexpr std::uint64_t blockTextPayload(std::size_t block, qsizetype offset, qsizetype size) {
    return (std::uint64_t(block) << (blockOffsetBits + blockSizeBits)) |
           (std::uint64_t(offset) << blockSizeBits) | std::uint64_t(size);
}

// Words needed for one byte per field, rounded up: 9 fields take (9 + 7) / 8 = 2 words, so such a
// row is 11 words long.
std::size_t kindWords(int fieldCount) {
    return (std::size_t(fieldCount) + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t);
}

// An empty text comes back empty but not null, which keeps it apart from a database null.
QString textOf(const char* utf8, qsizetype size) {
    return size == 0 ? QStringLiteral("") : QString::fromUtf8(utf8, size);
}

} // namespace

// calculated_ is sized from fields_, so fields_ has to be declared before it. Fields given here
// are stored ones; addField adds the calculated ones.
DataSet::DataSet(QStringList fieldNames)
    : fields_(std::move(fieldNames))
    , calculated_(std::size_t(fields_.size()), false) {}

DataSet::DataSet(QStringList fieldNames, std::vector<std::vector<QVariant>> rows)
    : DataSet(std::move(fieldNames)) {
    for (const auto& values : rows) {
        startRow();
        // Values beyond the last field are dropped, and a short row keeps nulls in the rest.
        for (std::size_t column = 0; column < values.size() && column < std::size_t(fields_.size()); ++column)
            putValue(values[column]);
    }
}

// ---- cells -------------------------------------------------------------------------------------

DataSet::Cells DataSet::emptyCells() const {
    return Cells(std::size_t(fieldCount()) + kindWords(fieldCount()), 0);
}

// Takes the field count as an argument because addField reads rows still laid out for the old,
// smaller count.
std::uint8_t DataSet::kindOf(const Cells& cells, int fieldCount, int column) {
    return reinterpret_cast<const std::uint8_t*>(cells.data() + fieldCount)[column];
}

void DataSet::store(Cells& cells, int column, std::uint8_t kind, std::uint64_t payload) const {
    cells[std::size_t(column)] = payload;
    reinterpret_cast<std::uint8_t*>(cells.data() + fieldCount())[column] = kind;
}

void DataSet::storeText(Cells& cells, int column, const char* utf8, qsizetype size) {
    // Up to 8 bytes fit in the payload itself. The count is of UTF-8 bytes, not characters, so
    // accented letters use up the room sooner.
    if (size <= payloadBytes) {
        std::uint64_t payload = 0;
        std::memcpy(&payload, utf8, std::size_t(size));
        store(cells, column, std::uint8_t(InlineText + size), payload);
        return;
    }
    if (size > largestBlockText) {
        otherValues_.emplace_back(QString::fromUtf8(utf8, size));
        store(cells, column, OtherCell, otherValues_.size() - 1);
        return;
    }
    // Only the last block is tried. A text that does not fit starts a new one, of 64 KiB or of its
    // own size if that is larger, and the space left in the old block stays unused.
    if (textBlocks_.empty() || textBlocks_.back().capacity() - textBlocks_.back().size() < size) {
        textBlocks_.emplace_back();
        textBlocks_.back().reserve(std::max(size, blockSize));
    }
    QByteArray& block = textBlocks_.back();
    const qsizetype offset = block.size();
    const std::size_t index = textBlocks_.size() - 1;
    // An offset has 16 bits, so a text must start below 65,536. A block made for a 70,000-byte
    // text can have spare capacity, yet nothing more may start in it. The second call finds an
    // empty block with enough room and goes no deeper.
    if (offset >= (qsizetype(1) << blockOffsetBits)) { // a long text's own block is full
        textBlocks_.emplace_back();
        textBlocks_.back().reserve(std::max(size, blockSize));
        storeText(cells, column, utf8, size);
        return;
    }
    block.append(utf8, size);
    store(cells, column, BlockText, blockTextPayload(index, offset, size));
}

// Picks the compact form only where load() gives back the same type and value. An int, a typed
// null or a date-time that is not in local time is kept whole as a QVariant. Text or values a cell
// held before stay where they were stored.
void DataSet::store(Cells& cells, int column, const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        store(cells, column, NullCell, 0);
        return;
    case QMetaType::LongLong:
        if (!value.isNull()) {
            store(cells, column, IntegerCell, std::uint64_t(value.toLongLong()));
            return;
        }
        break;
    case QMetaType::Double:
        if (!value.isNull()) {
            store(cells, column, DecimalCell, std::bit_cast<std::uint64_t>(value.toDouble()));
            return;
        }
        break;
    case QMetaType::QString: {
        const QString text = value.toString();
        if (!text.isNull()) {
            const QByteArray utf8 = text.toUtf8();
            storeText(cells, column, utf8.constData(), utf8.size());
            return;
        }
        break;
    }
    case QMetaType::QDateTime: {
        const QDateTime dateTime = value.toDateTime();
        // The payload has no room for a time zone, and load() builds a local time, so other time
        // specs take the general way.
        if (dateTime.isValid() && dateTime.timeSpec() == Qt::LocalTime) {
            const std::uint64_t day = std::uint64_t(dateTime.date().toJulianDay()) << msecsBits;
            store(cells, column, DateTimeCell, day | std::uint64_t(dateTime.time().msecsSinceStartOfDay()));
            return;
        }
        break;
    }
    default:
        break;
    }
    otherValues_.push_back(value);
    store(cells, column, OtherCell, otherValues_.size() - 1);
}

QVariant DataSet::load(const Cells& cells, int column) const {
    const std::uint64_t payload = cells[std::size_t(column)];
    const std::uint8_t kind = kindOf(cells, fieldCount(), column);
    switch (kind) {
    case NullCell:
        return {};
    case IntegerCell:
        return qlonglong(payload);
    case DecimalCell:
        return std::bit_cast<double>(payload);
    case DateTimeCell:
        // The shift is done on a signed number so that a day before Julian day 0 comes back
        // negative.
        return QDateTime(QDate::fromJulianDay(std::int64_t(payload) >> msecsBits),
                         QTime::fromMSecsSinceStartOfDay(int(payload & msecsMask)));
    case BlockText: {
        const std::size_t block = std::size_t(payload >> (blockOffsetBits + blockSizeBits));
        const qsizetype offset = qsizetype((payload >> blockSizeBits) & ((1u << blockOffsetBits) - 1));
        const qsizetype size = qsizetype(payload & std::uint64_t(largestBlockText));
        return textOf(textBlocks_[block].constData() + offset, size);
    }
    case OtherCell:
        return otherValues_[std::size_t(payload)];
    default: {
        char bytes[payloadBytes];
        std::memcpy(bytes, &payload, sizeof bytes);
        // Kind 9 means 9 - 6 = 3 bytes of text. They were put in with memcpy and are taken out the
        // same way, so the machine's byte order does not matter.
        return textOf(bytes, kind - InlineText);
    }
    }
}

// Copies just the word and the kind, so both cells then refer to the same stored text or value.
// Both rows must have the present number of fields.
void DataSet::copyCell(Cells& to, const Cells& from, int column) const {
    store(to, column, kindOf(from, fieldCount(), column), from[std::size_t(column)]);
}

// ---- filling -----------------------------------------------------------------------------------

void DataSet::startRow() {
    // A filled row starts as Unchanged, so loading leaves no pending updates. Columns that are
    // never put stay null.
    rows_.push_back(Row{emptyCells(), {}, RowState::Unchanged});
    putColumn_ = 0;
}

void DataSet::put(std::uint8_t kind, std::uint64_t payload) {
    // Guards against a put before the first startRow as well as one too many.
    if (rows_.empty() || putColumn_ >= fieldCount())
        throw DatabaseError(QStringLiteral("More values than fields in a row"));
    store(rows_.back().values, putColumn_++, kind, payload);
}

void DataSet::putNull() {
    put(NullCell, 0);
}

void DataSet::putInteger(qint64 value) {
    put(IntegerCell, std::uint64_t(value));
}

void DataSet::putDecimal(double value) {
    put(DecimalCell, std::bit_cast<std::uint64_t>(value));
}

void DataSet::putDateTime(qint64 julianDay, int msecsOfDay) {
    // msecsOfDay must lie between 0 and 86,399,999; a negative or much larger number would spill
    // into the bits of the day.
    put(DateTimeCell, (std::uint64_t(julianDay) << msecsBits) | std::uint64_t(msecsOfDay));
}

void DataSet::putText(const char* utf8, qsizetype size) {
    // Tested before storeText, so a refused text leaves no bytes behind in a block.
    if (rows_.empty() || putColumn_ >= fieldCount())
        throw DatabaseError(QStringLiteral("More values than fields in a row"));
    storeText(rows_.back().values, putColumn_++, utf8, size);
}

void DataSet::putValue(const QVariant& value) {
    if (rows_.empty() || putColumn_ >= fieldCount())
        throw DatabaseError(QStringLiteral("More values than fields in a row"));
    store(rows_.back().values, putColumn_++, value);
}

// ---- fields, cursor and edits ------------------------------------------------------------------

int DataSet::fieldIndex(const QString& name) const {
    // With duplicate names the first field answers.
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
    const int before = fieldCount();
    fields_ << name;
    // Calculated fields do not mark a row as modified when posted, and cancelUpdates leaves their
    // values alone.
    calculated_.push_back(true);
    // The kinds follow the payloads, so every row is laid out again.
    const auto widened = [&](const Cells& cells) {
        Cells wider = emptyCells();
        for (int column = 0; column < before; ++column) {
            wider[std::size_t(column)] = cells[std::size_t(column)];
            reinterpret_cast<std::uint8_t*>(wider.data() + fieldCount())[column] =
                kindOf(cells, before, column);
        }
        return wider;
    };
    // The initial value is stored once and each row gets a copy of the cell, so a long text is not
    // repeated for every row.
    Cells initialCell = emptyCells();
    store(initialCell, before, initial);
    for (Row& row : rows_) {
        row.values = widened(row.values);
        copyCell(row.values, initialCell, before);
        // The original is widened too: load() and copyCell expect both versions of a row to have
        // the same layout.
        if (!row.original.empty()) {
            row.original = widened(row.original);
            copyCell(row.original, initialCell, before);
        }
    }
    // A row being edited needs a slot for the new field, since edits_ is indexed by column.
    if (editing_)
        edits_.emplace_back();
}

int DataSet::rowCount() const {
    // Deleted rows stay in rows_ until the updates are applied or cancelled, but are counted only
    // while applyUpdates shows them.
    return static_cast<int>(rows_.size()) - (showDeleted_ ? 0 : deletedRows_);
}

int DataSet::storageIndex(int visibleRow) const {
    if (visibleRow < 0 || visibleRow >= rowCount())
        throw DatabaseError(QStringLiteral("Row %1 out of range (%2 rows)").arg(visibleRow).arg(rowCount()));
    if (showDeleted_ || deletedRows_ == 0)
        return visibleRow;
    // Counts the rows that are not deleted: with rows A, B and C and B deleted, visible row 1 is C
    // at index 2. This walks the table on each call, unlike the direct answer above.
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
    // Stops at rowCount(), the position just past the last row, where eof() holds.
    if (current_ < rowCount())
        ++current_;
}

bool DataSet::eof() const {
    return current_ >= rowCount();
}

void DataSet::setRecNo(int row) {
    // row may equal rowCount(), which places the cursor at the end.
    if (row < 0 || row > rowCount())
        throw DatabaseError(QStringLiteral("Row %1 out of range (%2 rows)").arg(row).arg(rowCount()));
    // Going to the row already current keeps its edit open.
    if (row != current_)
        postIfEditing();
    current_ = row;
}

QVariant DataSet::value(const QString& name) const {
    const int column = requireField(name);
    // At the end a known field reads as an empty value; an unknown name still throws.
    if (!editing_ && eof())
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
    // An edit not yet posted shows through here. A slot without a value means untouched, while a
    // slot holding an empty QVariant means the field was set to null.
    if (editing_ && row == current_ && edits_[std::size_t(column)])
        return *edits_[std::size_t(column)];
    return load(rows_[std::size_t(storageIndex(row))].values, column);
}

void DataSet::append() {
    postIfEditing();
    rows_.push_back(Row{emptyCells(), {}, RowState::Inserted});
    // The new row is the last one stored and is not deleted, so it is also the last visible one.
    current_ = rowCount() - 1;
    edits_.assign(std::size_t(fieldCount()), std::nullopt);
    editing_ = true;
    appending_ = true;
}

void DataSet::edit() {
    // Also covers a row just appended, which goes on being filled without losing what was set.
    if (editing_)
        return;
    (void)currentRow(); // there must be one
    edits_.assign(std::size_t(fieldCount()), std::nullopt);
    editing_ = true;
    appending_ = false;
}

void DataSet::setValue(const QString& name, const QVariant& value) {
    if (!editing_)
        throw DatabaseError(QStringLiteral("Data set not in edit or insert mode"));
    edits_[std::size_t(requireField(name))] = value;
}

void DataSet::post() {
    if (!editing_)
        return;
    Row& row = currentRow();
    // Only the cells given a different value (or type) are stored again.
    std::vector<int> changed;
    for (int column = 0; column < fieldCount(); ++column) {
        const std::optional<QVariant>& edited = edits_[std::size_t(column)];
        if (!edited)
            continue;
        const QVariant stored = load(row.values, column);
        // The type is compared as well, because QVariant finds an int 5 and a qlonglong 5 equal,
        // and the field would otherwise keep the old type.
        if (*edited != stored || edited->typeId() != stored.typeId())
            changed.push_back(column);
    }
    const bool storedFieldChanged = std::any_of(
        changed.begin(), changed.end(), [this](int column) { return !calculated_[std::size_t(column)]; });
    // The original is taken at the first change only, before the new values go in. Later posts
    // find the row Modified and keep it, so oldValue still gives what was loaded. An Inserted row
    // gets no original.
    if (row.state == RowState::Unchanged && storedFieldChanged) {
        row.original = row.values;
        row.state = RowState::Modified;
    }
    for (const int column : changed)
        store(row.values, column, *edits_[std::size_t(column)]);
    edits_.clear();
    editing_ = false;
    appending_ = false;
}

void DataSet::cancel() {
    if (!editing_)
        return;
    editing_ = false;
    edits_.clear();
    // An appended row goes away with its edits, and the cursor moves to the last remaining row,
    // not back to where it stood before append().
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
    // A row that was added and posted but not yet applied is simply dropped; there is nothing to
    // delete elsewhere.
    if (row.state == RowState::Inserted) {
        rows_.erase(rows_.begin() + storageIndex(current_));
    } else {
        // Posted changes are undone before the row is marked, so the writer sees the loaded values
        // of a deleted row. An unchanged row gets an original here, so a deleted row has one
        // either way.
        if (!row.original.empty())
            row.values = row.original;
        else
            row.original = row.values;
        row.state = RowState::Deleted;
        ++deletedRows_;
    }
    // The cursor keeps its number and so lands on the following row, or on the last one when the
    // end was removed. In an empty table it is 0, which is also the end.
    current_ = std::min(current_, std::max(0, rowCount() - 1));
}

void DataSet::setCell(int row, const QString& name, const QVariant& value) {
    // Leaves the cursor on this row. If the row was already being edited, its other waiting edits
    // are posted along with this one.
    setRecNo(row);
    edit();
    setValue(name, value);
    post();
}

bool DataSet::hasPendingUpdates() const {
    // Edits still waiting for post() do not count.
    return std::any_of(rows_.begin(), rows_.end(),
                       [](const Row& row) { return row.state != RowState::Unchanged; });
}

DataSet::RowState DataSet::rowState(int row) const {
    return rows_[std::size_t(storageIndex(row))].state;
}

QVariant DataSet::oldValue(int row, const QString& name) const {
    const int column = requireField(name);
    const Row& stored = rows_[std::size_t(storageIndex(row))];
    // An inserted row has no earlier values; an unchanged one answers with its present values.
    if (stored.state == RowState::Inserted)
        return {};
    return load(stored.original.empty() ? stored.values : stored.original, column);
}

void DataSet::applyUpdates(const std::function<void(const DataSet& rows, int row, RowState state)>& writer) {
    postIfEditing();
    {
        // With deleted rows shown, a visible row number equals the index in rows_, so the writer
        // can pass i to value() and oldValue() even for a deleted row.
        showDeleted_ = true;
        // Resets the flag even when the writer throws. States and originals are then untouched,
        // and every changed row is still pending, including those the writer had already handled.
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
    // Must be reset before rowCount() is asked below, because the deleted rows are already gone
    // from rows_. The cursor did not count them before, so it still points at the same row.
    deletedRows_ = 0;
    current_ = std::min(current_, rowCount());
}

void DataSet::cancelUpdates() {
    cancel();
    // Inserted rows have no original to return to, so they are removed; deleted rows come back, as
    // their state is reset below.
    std::erase_if(rows_, [](const Row& row) { return row.state == RowState::Inserted; });
    for (Row& row : rows_) {
        if (!row.original.empty()) {
            for (int column = 0; column < fieldCount(); ++column)
                if (!calculated_[std::size_t(column)])
                    copyCell(row.values, row.original, column);
        }
        row.original.clear();
        row.state = RowState::Unchanged;
    }
    deletedRows_ = 0;
    // The cursor keeps its number, so it may point at another row once deleted rows are visible
    // again.
    current_ = std::min(current_, rowCount());
}

} // namespace dbengine
