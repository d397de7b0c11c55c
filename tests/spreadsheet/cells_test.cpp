/*
 * Checks how a table of variants becomes an .xls or .xlsx file, from single values up to whole
 * files. The small steps are tested directly: the format chosen from the path, the serial number
 * of a date, the kind of cell for a value and the number format it receives. The rest goes through
 * write, writeXls and writeXlsx in temporary folders, looking at the first bytes of the result or,
 * for refused input, at the error and the absence of a file. Both formats must accept and refuse
 * the same tables.
 */
#include "spreadsheet/cells.h"
#include "spreadsheet/spreadsheet.h"

#include "xlsreader.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

namespace spreadsheet {
namespace {

struct ExtensionCase {
    const char* path;
    // Empty when the path names no supported format.
    std::optional<Format> format;
};

class ExtensionTest : public ::testing::TestWithParam<ExtensionCase> {};

// Only the last extension of the file name counts: "old.xlsx.xls" is Xls, and
// "/tmp/folder.xls/grid" has none because the dot belongs to the folder. A bare ".xls" is enough.
TEST_P(ExtensionTest, ChoosesFormatByExtensionIgnoringCase) {
    EXPECT_EQ(formatForPath(GetParam().path), GetParam().format);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ExtensionTest,
    ::testing::Values(ExtensionCase{".xls", Format::Xls}, ExtensionCase{".XLS", Format::Xls},
                      ExtensionCase{".xlsx", Format::Xlsx}, ExtensionCase{".XLSX", Format::Xlsx},
                      ExtensionCase{"/tmp/Pedidos.Xls", Format::Xls},
                      ExtensionCase{"/tmp/grid.XlSx", Format::Xlsx},
                      ExtensionCase{"/tmp/old.xlsx.xls", Format::Xls}, ExtensionCase{".Null", std::nullopt},
                      ExtensionCase{"/tmp/grid.Null", std::nullopt},
                      ExtensionCase{"/tmp/grid.csv", std::nullopt},
                      ExtensionCase{"/tmp/grid.xlsm", std::nullopt}, ExtensionCase{"/tmp/grid", std::nullopt},
                      ExtensionCase{"/tmp/folder.xls/grid", std::nullopt}, ExtensionCase{"", std::nullopt}));

class WriteByExtensionTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The smallest useful table: one column and one row. Being const, it shows that write needs no
    // change to its input.
    const Table table{.sheetName = "Grid", .columns = {{"Pedido"}}, .rows = {{42}}};
};

TEST_F(WriteByExtensionTest, UpperCaseXlsxWritesOpenXml) {
    const QString path = dir.filePath("grid.XLSX");
    write(path, table);
    // The signature of a ZIP entry, the container of xlsx. It proves that the upper-case extension
    // chose the writer and not just the file name.
    EXPECT_TRUE(test::readFile(path).startsWith("PK\x03\x04"));
}

TEST_F(WriteByExtensionTest, UpperCaseXlsWritesCompoundFile) {
    const QString path = dir.filePath("grid.XLS");
    write(path, table);
    // The eight-byte signature that opens a compound file, the container of xls.
    EXPECT_TRUE(test::readFile(path).startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")));
}

TEST_F(WriteByExtensionTest, OtherExtensionIsRefusedAndNothingWritten) {
    const QString path = dir.filePath("grid.Null");
    try {
        write(path, table);
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "Extensão de arquivo não suportada!");
    }
    EXPECT_FALSE(QFile::exists(path));
}

struct SerialCase {
    QDate date;
    QTime time;
    // Empty for a date outside the range that Excel can hold.
    std::optional<double> serial;
};

class ExcelSerialTest : public ::testing::TestWithParam<SerialCase> {};

// The whole part counts days, with 1900-01-01 as 1, and the time adds its fraction of 24 hours:
// noon adds 0.5 and 18:00 adds 0.75. Both fractions are exact in binary, so plain equality works.
TEST_P(ExcelSerialTest, CountsDaysOfThe1900System) {
    EXPECT_EQ(detail::excelSerial(GetParam().date, GetParam().time), GetParam().serial);
}

// February 28 is 31 + 28 = 59, and March 1 jumps to 61. The accepted range runs from serial 1 to
// 2958465; the day before it, the day after it and an invalid date have no serial.
INSTANTIATE_TEST_SUITE_P(Dates, ExcelSerialTest,
                         ::testing::Values(SerialCase{QDate(1900, 1, 1), QTime(0, 0), 1.0},
                                           SerialCase{QDate(1900, 2, 28), QTime(0, 0), 59.0},
                                           // Excel counts a 1900-02-29 (serial 60) that never was.
                                           SerialCase{QDate(1900, 3, 1), QTime(0, 0), 61.0},
                                           SerialCase{QDate(2000, 1, 1), QTime(0, 0), 36526.0},
                                           SerialCase{QDate(2026, 12, 13), QTime(12, 0), 46369.5},
                                           SerialCase{QDate(2026, 12, 13), QTime(18, 0), 46369.75},
                                           SerialCase{QDate(9999, 12, 31), QTime(0, 0), 2958465.0},
                                           SerialCase{QDate(1899, 12, 31), QTime(0, 0), std::nullopt},
                                           SerialCase{QDate(10000, 1, 1), QTime(0, 0), std::nullopt},
                                           SerialCase{QDate(), QTime(0, 0), std::nullopt}));

// Returns a reference into the cell, so with a temporary cell it is valid only to the end of the
// expression. The tests read a member at once or copy into a plain auto variable; a reference
// variable would dangle. A cell of another kind throws, which fails the test with a message.
template <typename T> const T& as(const detail::Cell& cell) {
    const T* value = std::get_if<T>(&cell);
    if (!value)
        throw std::runtime_error("cell of another kind");
    return *value;
}

// Typed nulls, empty text, invalid dates and numbers that are not finite all count as no value, so
// none of them reaches the file as a zero or an odd text.
TEST(ToCellTest, EmptyAndUnrepresentableValuesBecomeBlank) {
    const QVariant blanks[] = {QVariant(),
                               QVariant(QMetaType::fromType<int>()),
                               QVariant(QMetaType::fromType<QString>()),
                               QVariant(QString("")),
                               QVariant(QDate()),
                               QVariant(QDateTime()),
                               QVariant(std::numeric_limits<double>::quiet_NaN()),
                               QVariant(std::numeric_limits<double>::infinity())};
    for (const QVariant& value : blanks)
        EXPECT_TRUE(std::holds_alternative<detail::Blank>(detail::toCell(value))) << value.typeName();
}

TEST(ToCellTest, NumbersBoolsAndTexts) {
    EXPECT_EQ(as<detail::Number>(detail::toCell(7)).value, 7.0);
    // Numbers are held as doubles. This one is below 2^53, so it is kept to the last digit.
    EXPECT_EQ(as<detail::Number>(detail::toCell(qlonglong(12345678901234))).value, 12345678901234.0);
    EXPECT_EQ(as<detail::Number>(detail::toCell(1234.56)).value, 1234.56);
    EXPECT_EQ(as<detail::Number>(detail::toCell(true)).value, 1.0);
    EXPECT_EQ(as<detail::Number>(detail::toCell(false)).value, 0.0);
    EXPECT_EQ(as<detail::Text>(detail::toCell(QString("Razão Social"))).value, "Razão Social");
    // Bytes are read as UTF-8, so the accented letter survives.
    EXPECT_EQ(as<detail::Text>(detail::toCell(QByteArray("São Paulo"))).value, "São Paulo");
}

TEST(ToCellTest, DatesCarryTheirDefaultFormat) {
    const auto date = as<detail::DateTime>(detail::toCell(QDate(2026, 12, 13)));
    EXPECT_EQ(date.serial, 46369.0);
    EXPECT_EQ(date.defaultFormat, "dd/mm/yyyy");
    // A moment at exactly midnight is shown as a plain date; only another time of day brings in
    // the longer format.
    const auto midnight = as<detail::DateTime>(detail::toCell(QDateTime(QDate(2026, 12, 13), QTime(0, 0))));
    EXPECT_EQ(midnight.defaultFormat, "dd/mm/yyyy");
    const auto moment =
        as<detail::DateTime>(detail::toCell(QDateTime(QDate(2026, 12, 13), QTime(14, 30, 5))));
    EXPECT_EQ(moment.defaultFormat, "dd/mm/yyyy hh:mm:ss");
    const auto time = as<detail::DateTime>(detail::toCell(QTime(6, 0)));
    // A time alone has no day part: 6 of 24 hours is 0.25.
    EXPECT_EQ(time.serial, 0.25);
    EXPECT_EQ(time.defaultFormat, "hh:mm:ss");
}

// These days lie before serial 1. They are kept as text in the same day/month/year layout, with
// the time when the value has one, instead of being lost as blanks.
TEST(ToCellTest, DatesExcelCannotHoldBecomeText) {
    EXPECT_EQ(as<detail::Text>(detail::toCell(QDate(1899, 12, 31))).value, "31/12/1899");
    EXPECT_EQ(as<detail::Text>(detail::toCell(QDateTime(QDate(1850, 5, 2), QTime(8, 15)))).value,
              "02/05/1850 08:15:00");
}

// The column's format wins over the default carried by a date, and that default is used when the
// column has none. A number without a column format gets an empty one, and texts and blanks get
// none even in a formatted column.
TEST(CellFormatTest, ColumnFormatAppliesToNumbersAndDatesOnly) {
    const Column money{"Valor", "##,##0.00"};
    const Column plain{"Valor"};
    EXPECT_EQ(detail::cellFormat(money, detail::Number{1}), "##,##0.00");
    EXPECT_EQ(detail::cellFormat(plain, detail::Number{1}), "");
    EXPECT_EQ(detail::cellFormat(money, detail::Text{"x"}), "");
    EXPECT_EQ(detail::cellFormat(money, detail::Blank{}), "");
    EXPECT_EQ(detail::cellFormat(plain, detail::DateTime{1, "dd/mm/yyyy"}), "dd/mm/yyyy");
    EXPECT_EQ(detail::cellFormat(Column{"Data", "yyyy-mm-dd"}, detail::DateTime{1, "dd/mm/yyyy"}),
              "yyyy-mm-dd");
}

// Checks both writers apply before anything is written.
struct InvalidCase {
    // Used only in the failure message, to tell the cases apart.
    const char* why;
    Table table;
    // A fragment is enough: the test looks for it inside the whole message.
    const char* messagePart;
};

class InvalidTableTest : public ::testing::TestWithParam<InvalidCase> {};

// The same table goes through both extensions, so a limit enforced by only one writer fails here.
TEST_P(InvalidTableTest, IsRefusedByBothFormatsWithoutWritingAFile) {
    QTemporaryDir dir;
    for (const char* name : {"out.xls", "out.xlsx"}) {
        const QString path = dir.filePath(name);
        try {
            write(path, GetParam().table);
            ADD_FAILURE() << GetParam().why << ": no error for " << name;
        } catch (const Error& error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QString::fromUtf8(GetParam().messagePart)))
                << error.what();
        }
        EXPECT_FALSE(QFile::exists(path)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, InvalidTableTest,
    ::testing::Values(
        InvalidCase{"name too long", Table{.sheetName = QString(32, 'a'), .columns = {{"A"}}},
                    "31 caracteres"},
        InvalidCase{"forbidden character", Table{.sheetName = "Pedidos/2026", .columns = {{"A"}}},
                    "caracteres não permitidos"},
        InvalidCase{"row wider than the columns",
                    Table{.sheetName = "S", .columns = {{"A"}}, .rows = {{1, 2}}},
                    "2 valores para 1 colunas"},
        InvalidCase{"text too long for a cell",
                    Table{.sheetName = "S", .columns = {{"A"}}, .rows = {{QString(maxCellText + 1, 'x')}}},
                    "linha 2, coluna 1"},
        InvalidCase{"format too long", Table{.sheetName = "S", .columns = {{"A", QString(256, '0')}}},
                    "255 caracteres"}));

// Excel does not tell sheet names apart by case, so these two would clash in one workbook. Several
// tables need the format's own writer, hence the direct calls.
TEST(InvalidWorkbookTest, SheetNamesMustDifferIgnoringCase) {
    QTemporaryDir dir;
    const std::vector<Table> tables{{.sheetName = "Pedidos"}, {.sheetName = "PEDIDOS"}};
    EXPECT_THROW(writeXls(dir.filePath("a.xls"), tables), Error);
    EXPECT_THROW(writeXlsx(dir.filePath("a.xlsx"), tables), Error);
}

// A workbook needs at least one sheet.
TEST(InvalidWorkbookTest, NoTableIsRefused) {
    QTemporaryDir dir;
    EXPECT_THROW(writeXls(dir.filePath("a.xls"), std::vector<Table>{}), Error);
    EXPECT_THROW(writeXlsx(dir.filePath("a.xlsx"), std::vector<Table>{}), Error);
}

// The table itself is valid, so only the absent folder can cause the error; the writers do not
// create it. The message has to hold the full path, so the user knows which file failed.
TEST(UnwritableFileTest, MissingFolderThrowsNamingThePath) {
    QTemporaryDir dir;
    const Table table{.sheetName = "S", .columns = {{"A"}}, .rows = {{1}}};
    for (const char* name : {"missing/out.xls", "missing/out.xlsx"}) {
        const QString path = dir.filePath(name);
        try {
            write(path, table);
            ADD_FAILURE() << "no error for " << name;
        } catch (const Error& error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(path)) << error.what();
        }
    }
}

} // namespace
} // namespace spreadsheet
