// The in-memory data set: cursor, lookup, cached edits. No database needed.
#include "dbengine/dataset.h"
#include "dbengine/errors.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <map>
#include <stdexcept>

using dbengine::DataSet;
using RowState = dbengine::DataSet::RowState;

namespace {

// Exercises an in-memory DataSet through its cursor, its edit cycle and its cached updates, then
// checks that cells of many kinds read back unchanged. Google Test builds a new fixture for each
// test, so a test may edit the three orders without affecting the next one. Changes come in either
// by row index with setCell, or on the current row with edit or append, setValue and post. Both
// ways feed the pending state that rowState reports, applyUpdates hands to a writer and
// cancelUpdates undoes. The DataSetCells tests build their own sets instead.
class DataSetTest : public ::testing::Test {
protected:
    // Three orders as an engine gives them (PostgreSQL folds names to lower case).
    DataSet orders{{"sequencial_pedido", "cliente", "valor"},
                   {{qlonglong(10), QString("Ana"), 1.5},
                    {qlonglong(20), QString("Bia"), 2.5},
                    {qlonglong(30), QString("Caio"), 3.5}}};

    // Reads by row index and leaves the cursor alone, because moving the cursor would post an edit
    // in progress. Removed rows no longer appear here, even while their removal is pending.
    std::vector<qlonglong> visibleKeys() const {
        std::vector<qlonglong> keys;
        for (int row = 0; row < orders.rowCount(); ++row)
            keys.push_back(orders.value(row, "SEQUENCIAL_PEDIDO").toLongLong());
        return keys;
    }

    // What a writer receives from applyUpdates, by key.
    std::map<qlonglong, RowState> applied() {
        std::map<qlonglong, RowState> seen;
        // The writer returns normally for each row, so the updates count as applied: calling this
        // helper also clears the pending state.
        orders.applyUpdates([&](const DataSet& rows, int row, RowState state) {
            // An inserted row is identified by its current key. Modified and deleted rows use the
            // key from before the edits, the one a writer would need to find the stored row.
            const QVariant key = state == RowState::Inserted ? rows.value(row, "SEQUENCIAL_PEDIDO")
                                                             : rows.oldValue(row, "SEQUENCIAL_PEDIDO");
            seen[key.toLongLong()] = state;
        });
        return seen;
    }
};

TEST_F(DataSetTest, FieldsAreFoundWithoutRegardToCaseAndKeepTheEngineCase) {
    EXPECT_EQ(orders.fieldIndex("CLIENTE"), 1);
    EXPECT_EQ(orders.fieldIndex("Valor"), 2);
    EXPECT_EQ(orders.fieldIndex("nada"), -1);
    // Lookups ignore case, but the name itself is kept as loaded, not as the caller spelled it.
    EXPECT_EQ(orders.fieldNames().at(0), "sequencial_pedido");
    try {
        orders.value("NADA");
        FAIL() << "a missing field must throw";
    } catch (const dbengine::DatabaseError& error) {
        // The message must carry the missing name as the caller wrote it.
        EXPECT_TRUE(error.message().contains("NADA")) << error.message().toStdString();
    }
}

TEST_F(DataSetTest, CursorVisitsEveryRowThenReachesEof) {
    QStringList names;
    for (orders.first(); !orders.eof(); orders.next())
        names << orders.value("Cliente").toString();
    EXPECT_EQ(names, QStringList({"Ana", "Bia", "Caio"}));
    // Positions count from zero, so 3 is one past the last of three rows, which is the eof
    // position.
    EXPECT_EQ(orders.recNo(), 3);
    EXPECT_TRUE(orders.value("cliente").isNull()); // no current row
    // At eof a further next() stays put instead of counting on to 4.
    orders.next();
    EXPECT_EQ(orders.recNo(), 3);
    orders.setRecNo(1);
    EXPECT_EQ(orders.value("cliente"), "Bia");
    // Position 4 lies beyond the eof position. Reading by index is stricter: with rows 0 to 2,
    // index 3 already throws.
    EXPECT_THROW(orders.setRecNo(4), dbengine::DatabaseError);
    EXPECT_THROW(orders.value(3, "cliente"), dbengine::DatabaseError);

    // An empty set is at eof from the start, without a call to first().
    const DataSet empty({"a"}, {});
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(empty.eof());
}

TEST_F(DataSetTest, EditsStayPendingUntilApplied) {
    // Row 1 is Bia, key 20: her value goes from 2.5 to 9.0 without moving the cursor.
    orders.setCell(1, "valor", 9.0);
    orders.first();
    orders.remove(); // Ana
    // The appended row becomes the current one, so the setValue calls that follow fill it until
    // post().
    orders.append();
    orders.setValue("sequencial_pedido", qlonglong(40));
    orders.setValue("cliente", "Davi");
    orders.post();

    // Removing Ana shifts the later rows up: Bia is now at index 0, Caio at 1 and the new row at
    // 2. The checks below use these new indexes.
    EXPECT_EQ(visibleKeys(), (std::vector<qlonglong>{20, 30, 40}));
    EXPECT_TRUE(orders.hasPendingUpdates());
    EXPECT_EQ(orders.rowState(0), RowState::Modified);
    EXPECT_EQ(orders.rowState(1), RowState::Unchanged);
    EXPECT_EQ(orders.rowState(2), RowState::Inserted);
    EXPECT_EQ(orders.oldValue(0, "valor"), 2.5);

    const auto seen = applied();
    // The deleted row 10 still reaches the writer although it is no longer visible; the unchanged
    // row 30 does not.
    EXPECT_EQ(seen, (std::map<qlonglong, RowState>{
                        {10, RowState::Deleted}, {20, RowState::Modified}, {40, RowState::Inserted}}));
    EXPECT_FALSE(orders.hasPendingUpdates());
    EXPECT_EQ(visibleKeys(), (std::vector<qlonglong>{20, 30, 40}));
    EXPECT_EQ(orders.value(0, "valor"), 9.0);
    // Once applied, the new value is also the old value, so a later edit starts from 9.0 rather
    // than 2.5.
    EXPECT_EQ(orders.oldValue(0, "valor"), 9.0);
}

TEST_F(DataSetTest, FailingWriterLeavesEveryEditPending) {
    orders.setCell(0, "cliente", "Ana Maria");
    orders.setRecNo(2);
    orders.remove();
    int calls = 0;
    // The first edit is written and the second one throws. The exception reaches the caller, and
    // the first edit must not be marked as done, since a caller would roll back both.
    EXPECT_THROW(orders.applyUpdates([&](const DataSet&, int, RowState) {
        if (++calls == 2)
            throw std::runtime_error("falhou");
    }),
                 std::runtime_error);
    EXPECT_TRUE(orders.hasPendingUpdates());
    // The removed row stays hidden after the failure: three rows less one.
    EXPECT_EQ(orders.rowCount(), 2);
    EXPECT_EQ(applied().size(), 2u); // both edits are handed over again
}

TEST_F(DataSetTest, CancelUpdatesRestoresOriginalsAndDropsAppendedRows) {
    orders.setCell(0, "cliente", "Outra");
    orders.setRecNo(1);
    orders.remove();
    orders.append();
    orders.setValue("sequencial_pedido", qlonglong(99));
    orders.post();

    orders.cancelUpdates();
    EXPECT_FALSE(orders.hasPendingUpdates());
    // The removed row 20 returns to its old place between 10 and 30, and the posted row 99
    // disappears.
    EXPECT_EQ(visibleKeys(), (std::vector<qlonglong>{10, 20, 30}));
    EXPECT_EQ(orders.value(0, "cliente"), "Ana");
}

TEST_F(DataSetTest, CancelDropsTheEditInProgressAndAnAppendedRow) {
    orders.setRecNo(0);
    orders.edit();
    orders.setValue("cliente", "Zeca");
    // The current row shows the new value before it is posted.
    EXPECT_EQ(orders.value("cliente"), "Zeca");
    orders.cancel();
    EXPECT_EQ(orders.value("cliente"), "Ana");

    orders.append();
    // An appended row counts at once, before post(), so cancel() has to take it out again.
    EXPECT_EQ(orders.rowCount(), 4);
    orders.cancel();
    EXPECT_EQ(orders.rowCount(), 3);
    EXPECT_FALSE(orders.hasPendingUpdates());
    EXPECT_THROW(orders.setValue("cliente", "x"), dbengine::DatabaseError); // not in edit mode
}

TEST_F(DataSetTest, MovingTheCursorPostsTheEdit) {
    orders.first();
    orders.edit();
    orders.setValue("valor", 7.0);
    orders.next();
    EXPECT_FALSE(orders.isEditing());
    // The cursor is now on row 1, so the posted value is read by index.
    EXPECT_EQ(orders.value(0, "valor"), 7.0);
    EXPECT_EQ(orders.rowState(0), RowState::Modified);
}

TEST_F(DataSetTest, AddedFieldsHoldScreenMarksThatAreNotUpdates) {
    // The default fills the three rows already loaded.
    orders.addField("Marcado", false);
    EXPECT_EQ(orders.fieldCount(), 4);
    EXPECT_EQ(orders.value(2, "MARCADO"), false);
    // The duplicate check ignores case, like the lookup.
    EXPECT_THROW(orders.addField("marcado"), dbengine::DatabaseError);

    orders.setCell(1, "marcado", true);
    EXPECT_EQ(orders.rowState(1), RowState::Unchanged);
    EXPECT_FALSE(orders.hasPendingUpdates());

    orders.setCell(0, "cliente", "Outra");
    // Row 0 gets both a real edit and a mark. Cancelling brings back "Ana" but keeps the mark.
    orders.setCell(0, "marcado", true);
    orders.cancelUpdates();
    EXPECT_EQ(orders.value(0, "cliente"), "Ana");
    EXPECT_EQ(orders.value(0, "marcado"), true);

    orders.append();
    // The default given to addField is not used for rows appended later; they start out null.
    EXPECT_TRUE(orders.value("marcado").isNull());
    orders.cancel();
    orders.addField("Nota", "x");
    EXPECT_EQ(orders.value(2, "nota"), "x");
}

TEST_F(DataSetTest, RemovedAppendedRowLeavesNothingToApply) {
    orders.append();
    orders.setValue("sequencial_pedido", qlonglong(50));
    orders.post();
    orders.setRecNo(3);
    orders.remove();
    // The row was never applied, so its insertion and removal cancel out instead of leaving a
    // deletion pending.
    EXPECT_FALSE(orders.hasPendingUpdates());
    EXPECT_EQ(orders.rowCount(), 3);
}

// Cells are kept compactly (numbers, dates and short texts in place, long texts in shared blocks):
// every kind of value must come back as it went in, through loading, editing, added fields,
// cancelled edits and copies.
TEST(DataSetCells, ValuesComeBackAsTheyWereStored) {
    const QString longText = QString("Ação ").repeated(20000); // longer than a text block
    // The order matters, because later checks name cells by position: c0 is the null, c7 the empty
    // text and c8 the long text. The integer is -(2^53 + 1), which a double cannot hold exactly,
    // so passing it through one would show.
    const std::vector<QVariant> stored = {
        QVariant(),
        qlonglong(-9007199254740993LL),
        0.1,
        QString("S"),
        QString("12345678"),  // the longest text kept in place
        QString("123456789"), // the shortest kept in a block
        QString("São João"),  // eight characters, ten bytes
        QString(""),
        longText,
        QDateTime(QDate(2026, 12, 14), QTime(0, 0)),
        QDateTime(QDate(1899, 12, 30), QTime(23, 59, 59, 999)),
        QDateTime(QDate(2026, 1, 2), QTime(3, 4), Qt::UTC), // kept as it is, with its zone
        QDate(2026, 3, 4),
        QByteArray("\0\1", 2),
        true,
        7,
    };
    QStringList names;
    for (std::size_t i = 0; i < stored.size(); ++i)
        names << QString("c%1").arg(i);
    DataSet rows(names, {stored, stored});
    const auto expectRow = [&](const DataSet& set, int row, const char* when) {
        for (std::size_t i = 0; i < stored.size(); ++i) {
            const QVariant value = set.value(row, int(i));
            // Types are compared separately because QVariant equality converts between numeric
            // types: an int 7 equals a qlonglong 7.
            EXPECT_EQ(value.typeId(), stored[i].typeId()) << when << ", cell " << i;
            EXPECT_EQ(value, stored[i]) << when << ", cell " << i;
        }
    };
    expectRow(rows, 0, "loaded");

    rows.addField("marca", QString("um texto de marca"));
    expectRow(rows, 1, "after a field was added");
    EXPECT_EQ(rows.value(1, "marca"), "um texto de marca");

    // The edits below must not reach this copy, whatever storage the two sets share.
    const DataSet copy = rows;
    // Writes the values in reverse order, so cells change kind: c0 goes from null to the int 7,
    // and c8 from the long text to the empty one.
    for (std::size_t i = 0; i < stored.size(); ++i)
        rows.setCell(0, names[qsizetype(i)], stored[stored.size() - 1 - i]);
    EXPECT_EQ(rows.rowState(0), RowState::Modified);
    EXPECT_EQ(rows.value(0, 0), stored.back());
    EXPECT_EQ(rows.oldValue(0, "c8"), longText);
    expectRow(copy, 0, "in a copy taken before the edits");

    rows.setRecNo(1);
    rows.edit();
    rows.setValue("c1", qlonglong(5));
    EXPECT_EQ(rows.value("c1"), qlonglong(5));
    EXPECT_EQ(rows.value("c8"), longText); // cells not edited read as stored
    rows.cancel();
    expectRow(rows, 1, "after an edit was dropped");

    rows.cancelUpdates();
    expectRow(rows, 0, "after the edits were cancelled");
    // Null and empty text must stay distinct: c0 is an invalid QVariant again, while c7 is an
    // empty string that is not null.
    EXPECT_FALSE(rows.value(0, "c0").isValid());
    EXPECT_FALSE(rows.value(0, "c7").toString().isNull());
}

TEST(DataSetCells, RowsFilledCellByCellLeaveUnfilledFieldsNull) {
    DataSet rows({"numero", "texto", "data"});
    // Each startRow() opens a row, and the put calls fill its fields from left to right. The first
    // row stops after two of three fields.
    rows.startRow();
    rows.putInteger(42);
    rows.putText("um texto com mais de oito bytes", 31);
    rows.startRow();
    // The same field held an integer in the first row, so the kind belongs to the cell and not to
    // the column.
    rows.putDecimal(2.5);
    rows.putNull();
    // Takes a Julian day and the milliseconds since midnight: 3600 * 1000 is 01:00.
    rows.putDateTime(QDate(2026, 5, 6).toJulianDay(), 3600 * 1000);
    EXPECT_THROW(rows.putNull(), dbengine::DatabaseError); // more values than fields

    EXPECT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(rows.value(0, "numero"), qlonglong(42));
    EXPECT_EQ(rows.value(0, "texto"), "um texto com mais de oito bytes");
    EXPECT_TRUE(rows.value(0, "data").isNull());
    EXPECT_EQ(rows.value(1, "numero"), 2.5);
    EXPECT_EQ(rows.value(1, "data"), QDateTime(QDate(2026, 5, 6), QTime(1, 0)));
    // Rows filled this way count as loaded data, not as insertions to apply.
    EXPECT_EQ(rows.rowState(1), RowState::Unchanged);
}

} // namespace
