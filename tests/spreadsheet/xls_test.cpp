/*
 * Writes tables as .xls files into a temporary directory and checks them in two ways. Cell values,
 * types and sheet names are read back through freexl, which needs a sheet selected before its
 * cells are asked for. The layout of records is checked by unpacking the Workbook stream and
 * splitting it into BIFF records, which also covers strings too long for freexl. The large tables
 * are computed from row and column numbers, so expected values are calculated again rather than
 * stored.
 */
#include "spreadsheet/biff8.h"
#include "spreadsheet/spreadsheet.h"

#include "xlsreader.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <freexl.h>
#include <gtest/gtest.h>

namespace spreadsheet {
namespace {

using test::FreeXlFile;
using test::ReadCell;

// Each test gets its own directory, which is removed with the fixture.
class XlsTest : public ::testing::Test {
protected:
    // The file name is fixed, so a second call in the same test overwrites the first file.
    QString write(const std::vector<Table>& tables) {
        const QString path = dir.filePath("planilha.xls");
        writeXls(path, tables);
        return path;
    }

    QTemporaryDir dir;
};

// Requires the shared-string type, so a text stored inside the cell itself would fail even if it
// read back correctly.
void expectText(const ReadCell& cell, const QString& text) {
    EXPECT_EQ(cell.type, FREEXL_CELL_SST_TEXT);
    EXPECT_EQ(cell.text, text);
}

// Whether freexl reports an integer or a double depends on how the number was stored. Both are
// accepted, and the value is compared as a double.
void expectNumber(const ReadCell& cell, double number) {
    EXPECT_TRUE(cell.isNumber()) << "type " << cell.type;
    EXPECT_DOUBLE_EQ(cell.number, number);
}

// The type is compared as well as the text, because a date cell that lost its date format would
// read back as a plain number.
void expectDate(const ReadCell& cell, int type, const QString& text) {
    EXPECT_EQ(cell.type, type);
    EXPECT_EQ(cell.text, text);
}

// The values sit at edges of the format. 1 March 1900 is the first day after the 29 February 1900
// that the 1900 date system wrongly counts. 12345678901234 does not fit in 32 bits but is below
// 2^53, so a double holds it exactly. The third row has three values for seven columns, and the
// rest must read as empty cells.
TEST_F(XlsTest, EveryKindOfValueReadsBackWithItsType) {
    const Table table{.sheetName = "Clientes",
                      .columns = {{"Razão Social"},
                                  {"Código"},
                                  {"Valor", "##,##0.00"},
                                  {"Emissão"},
                                  {"Registro"},
                                  {"Ativo"},
                                  {"Observação"}},
                      .rows = {{"Açougue São João Ltda", 101, 1234.56, QDate(2026, 12, 13),
                                QDateTime(QDate(2026, 12, 13), QTime(14, 30, 5)), true, QVariant()},
                               {"Ωmega 日本 Comércio", -7, 0.5, QDate(1900, 3, 1),
                                QDateTime(QDate(2000, 1, 1), QTime(0, 0)), false, "Entrega à tarde"},
                               {QVariant(), qlonglong(12345678901234), -0.001}}};
    FreeXlFile file(write({table}));

    EXPECT_EQ(file.info(FREEXL_BIFF_VERSION), 8u);
    EXPECT_EQ(file.info(FREEXL_BIFF_CODEPAGE), unsigned(FREEXL_BIFF_UTF16LE));
    EXPECT_EQ(file.info(FREEXL_BIFF_DATEMODE), unsigned(FREEXL_BIFF_DATEMODE_1900));
    EXPECT_EQ(file.info(FREEXL_BIFF_SHEET_COUNT), 1u);
    EXPECT_EQ(file.sheetName(0), "Clientes");
    file.selectSheet(0);
    // The caption row counts too: one row of captions and three of data.
    ASSERT_EQ(file.rows(), 4u);
    ASSERT_EQ(file.columns(), 7u);

    const QStringList captions{"Razão Social", "Código", "Valor",     "Emissão",
                               "Registro",     "Ativo",  "Observação"};
    for (unsigned short column = 0; column < 7; ++column)
        expectText(file.cell(0, column), captions[column]);

    expectText(file.cell(1, 0), "Açougue São João Ltda");
    expectNumber(file.cell(1, 1), 101);
    expectNumber(file.cell(1, 2), 1234.56);
    expectDate(file.cell(1, 3), FREEXL_CELL_DATE, "2026-12-13");
    expectDate(file.cell(1, 4), FREEXL_CELL_DATETIME, "2026-12-13 14:30:05");
    // Booleans come back from freexl as the numbers 1 and 0.
    expectNumber(file.cell(1, 5), 1);
    EXPECT_EQ(file.cell(1, 6).type, FREEXL_CELL_NULL);

    expectText(file.cell(2, 0), "Ωmega 日本 Comércio");
    expectNumber(file.cell(2, 1), -7);
    expectNumber(file.cell(2, 2), 0.5);
    expectDate(file.cell(2, 3), FREEXL_CELL_DATE, "1900-03-01");
    // A date-time at midnight has no fraction of a day, so it reads back as a plain date.
    expectDate(file.cell(2, 4), FREEXL_CELL_DATE, "2000-01-01");
    expectNumber(file.cell(2, 5), 0);
    expectText(file.cell(2, 6), "Entrega à tarde");

    EXPECT_EQ(file.cell(3, 0).type, FREEXL_CELL_NULL);
    expectNumber(file.cell(3, 1), 12345678901234.0);
    expectNumber(file.cell(3, 2), -0.001);
    for (unsigned short column = 3; column < 7; ++column)
        EXPECT_EQ(file.cell(3, column).type, FREEXL_CELL_NULL) << column;
}

// With no data rows the sheet still has its caption row, so the row count is 1 and not 0.
TEST_F(XlsTest, HeaderOnlyTableHasJustTheCaptions) {
    const Table table{
        .sheetName = "Vazia", .columns = {{"Pedido"}, {"Placa"}, {"Mensagem"}}, .boldHeader = false};
    FreeXlFile file(write({table}));
    file.selectSheet(0);
    ASSERT_EQ(file.rows(), 1u);
    ASSERT_EQ(file.columns(), 3u);
    expectText(file.cell(0, 0), "Pedido");
    expectText(file.cell(0, 2), "Mensagem");
}

// Without columns there is not even a caption row, yet the sheet must exist under its name.
TEST_F(XlsTest, TableWithoutColumnsGivesAnEmptySheet) {
    FreeXlFile file(write({Table{.sheetName = "Nada"}}));
    file.selectSheet(0);
    EXPECT_EQ(file.rows(), 0u);
    EXPECT_EQ(file.sheetName(0), "Nada");
}

// The three sheets hold ten text cells, but "Nome" and "Cliente Único" each occur in two sheets
// and are stored once, leaving eight strings. The 3 is a number and does not enter the string
// table.
TEST_F(XlsTest, SeveralSheetsShareTheStringTable) {
    const std::vector<Table> tables{{.sheetName = "Pedidos_xls",
                                     .columns = {{"Documento"}, {"Nome"}},
                                     .rows = {{"123", "Cliente Único"}}},
                                    {.sheetName = "Clientes_xls",
                                     .columns = {{"CNPJ"}, {"Nome"}},
                                     .rows = {{"456", "Cliente Único"}, {"789"}}},
                                    {.columns = {{"Total"}}, .rows = {{3}}}};
    FreeXlFile file(write(tables));
    ASSERT_EQ(file.info(FREEXL_BIFF_SHEET_COUNT), 3u);
    EXPECT_EQ(file.sheetName(0), "Pedidos_xls");
    EXPECT_EQ(file.sheetName(1), "Clientes_xls");
    // The third table has no name, so it gets one from its position, counted from 1.
    EXPECT_EQ(file.sheetName(2), "Planilha3");
    // Documento, Nome, 123, Cliente Único, CNPJ, 456, 789, Total
    EXPECT_EQ(file.info(FREEXL_BIFF_STRING_COUNT), 8u);

    file.selectSheet(0);
    EXPECT_EQ(file.texts(),
              (std::vector<std::vector<QString>>{{"Documento", "Nome"}, {"123", "Cliente Único"}}));
    file.selectSheet(1);
    // The row with "789" is one value short, and its missing cell reads as an empty text.
    EXPECT_EQ(file.texts(),
              (std::vector<std::vector<QString>>{{"CNPJ", "Nome"}, {"456", "Cliente Único"}, {"789", ""}}));
    file.selectSheet(2);
    EXPECT_EQ(file.texts(), (std::vector<std::vector<QString>>{{"Total"}, {"3"}}));
}

// Distinct texts of varying length, some of them outside Latin-1 (stored as UTF-16), so that the
// shared string table runs over many CONTINUE records and strings are cut at odd places.
QString largeText(std::size_t row, std::size_t column) {
    switch (column) {
    case 0:
        return QString("Cliente %1 Razão Social Ltda").arg(row);
    case 1:
        return QString("Ελληνικά %1 日本").arg(row) +
               QString(static_cast<qsizetype>(row % 37), QChar(0x4E2D));
    case 2:
        return QString("Endereço %1 ").arg(row) + QString(static_cast<qsizetype>(row % 53), 'x');
    default:
        return {};
    }
}

// Three text columns are followed by a number and a date. The string table therefore holds 5
// captions plus 3 texts per row, with no duplicates to merge.
Table largeTable(std::size_t rowCount) {
    Table table{.sheetName = "Grande",
                .columns = {{"Nome"}, {"Exterior"}, {"Endereço"}, {"Peso", "0.000"}, {"Data"}}};
    for (std::size_t row = 0; row < rowCount; ++row)
        table.rows.push_back({largeText(row, 0), largeText(row, 1), largeText(row, 2), row * 1.25,
                              QDate(2020, 1, 1).addDays(static_cast<qint64>(row))});
    return table;
}

TEST_F(XlsTest, LargeTableWithContinuedStringTableReadsBackExactly) {
    constexpr std::size_t rowCount = 5000;
    const QString path = write({largeTable(rowCount)});

    // The records are checked before freexl is used, because correct cell values alone would not
    // show how the string table was split.
    const auto records = test::biffRecords(test::compoundStream(test::readFile(path), "Workbook"));
    const auto continues =
        std::count_if(records.begin(), records.end(), [](const auto& r) { return r.type == 0x3C; });
    // Guards the test itself: if the table shrank to a few records, few strings would be cut and
    // the comparison below would prove little.
    EXPECT_GT(continues, 20);
    for (const auto& record : records)
        ASSERT_LE(record.data.size(), detail::maxRecordData);

    FreeXlFile file(path);
    // Five captions and 15000 cell texts, all different, make 15005 strings.
    EXPECT_EQ(file.info(FREEXL_BIFF_STRING_COUNT), 5 + 3 * rowCount);
    file.selectSheet(0);
    ASSERT_EQ(file.rows(), rowCount + 1);
    for (std::size_t row = 0; row < rowCount; ++row) {
        // Row 0 of the sheet is the caption row, so table row 0 is sheet row 1.
        const auto r = static_cast<unsigned>(row + 1);
        for (unsigned short column = 0; column < 3; ++column)
            ASSERT_EQ(file.cell(r, column).text, largeText(row, column)) << row << "," << column;
        ASSERT_DOUBLE_EQ(file.cell(r, 3).number, row * 1.25) << row;
        ASSERT_EQ(file.cell(r, 4).text,
                  QDate(2020, 1, 1).addDays(static_cast<qint64>(row)).toString(Qt::ISODate));
    }
}

// The lengths make each long text cross just one record boundary, as many as freexl can follow. A
// record holds at most 8224 data bytes. The SST header and the two short strings take 24 of them,
// so 8200 remain for the first long text: 3 bytes of string header and 8197 characters, with 103
// characters left for the next record.
TEST_F(XlsTest, TextsCutAtARecordBoundaryReadBack) {
    // Each long text starts in a partly filled record and ends in the next one.
    const QString latin = QString(8300, QChar(0xE7)); // ç
    const QString wide = QString(4200, QChar(0x65E5)) + "fim";
    // One character outside Latin-1 makes the whole text UTF-16, so its 4101 characters take 8202
    // bytes rather than 4101.
    const QString mixed = QString(4000, 'a') + QChar(0x3A9) + QString(100, 'b');
    const Table table{
        .sheetName = "Longos", .columns = {{"Texto"}}, .rows = {{"curto"}, {latin}, {wide}, {mixed}}};
    const QString path = write({table});
    const auto records = test::biffRecords(test::compoundStream(test::readFile(path), "Workbook"));
    // Three long texts with one crossing each give three CONTINUE records after the SST.
    EXPECT_EQ(std::count_if(records.begin(), records.end(), [](const auto& r) { return r.type == 0x3C; }), 3);
    FreeXlFile file(path);
    file.selectSheet(0);
    EXPECT_EQ(file.cell(1, 0).text, "curto");
    EXPECT_EQ(file.cell(2, 0).text, latin);
    EXPECT_EQ(file.cell(3, 0).text, wide);
    EXPECT_EQ(file.cell(4, 0).text, mixed);
}

// The second text alone takes 40008 bytes as UTF-16, more than four full records. Such texts are
// decoded with sharedStrings rather than with freexl.
TEST_F(XlsTest, LongestTextsRunOverSeveralContinueRecords) {
    const QString latin(maxCellText, QChar(0xE7));
    const QString wide = QString(20001, QChar(0x65E5)) + "fim";
    const QString mixed = QString(9000, 'a') + QChar(0x3A9) + QString(9000, 'b');
    const Table table{
        .sheetName = "Longos", .columns = {{"Texto"}}, .rows = {{latin}, {wide}, {mixed}, {"curto"}}};
    const auto records = test::biffRecords(test::compoundStream(test::readFile(write({table})), "Workbook"));
    // Strings stand in the order of first use, so the caption comes before the rows. The short
    // text at the end shows that reading is still in step after the long ones.
    EXPECT_EQ(test::sharedStrings(records), (std::vector<QString>{"Texto", latin, wide, mixed, "curto"}));
}

TEST_F(XlsTest, FullSheetOf65536RowsIsWrittenAndOneMoreRowIsRefused) {
    // 10 numbers a row make a stream of about 12 MB, which needs DIFAT sectors in the compound file.
    Table table{.sheetName = "Limite"};
    for (int column = 0; column < 10; ++column)
        table.columns.push_back({QString("C%1").arg(column)});
    // One row less than the limit, since the captions take the first row of the sheet.
    table.rows.assign(maxXlsRows - 1, std::vector<QVariant>(10, QVariant(0.5)));
    // The last row gets its own value, so reading 65535 there shows that the final row was really
    // reached.
    table.rows.back() = std::vector<QVariant>(10, QVariant(65535));
    const QString path = write({table});
    {
        FreeXlFile file(path);
        file.selectSheet(0);
        ASSERT_EQ(file.rows(), unsigned(maxXlsRows));
        expectNumber(file.cell(1, 0), 0.5);
        expectNumber(file.cell(maxXlsRows - 1, 9), 65535);
    }

    // Makes 65537 rows with the captions. The writer must throw an error that names the limit and
    // must leave no file behind.
    table.rows.emplace_back(10, QVariant(1));
    const QString tooLong = dir.filePath("demais.xls");
    try {
        writeXls(tooLong, table);
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains("65536")) << error.what();
    }
    EXPECT_FALSE(QFile::exists(tooLong));
}

// Both calls write to the same path, so finding sheet "B" there proves that the first file was
// replaced.
TEST_F(XlsTest, RewritingReplacesTheOldFile) {
    const QString path = write({Table{.sheetName = "A", .columns = {{"x"}}, .rows = {{"antigo"}}}});
    write({Table{.sheetName = "B", .columns = {{"y"}}, .rows = {{"novo"}}}});
    FreeXlFile file(path);
    EXPECT_EQ(file.sheetName(0), "B");
}

// The structure Excel relies on beyond what freexl reads.
class XlsStructureTest : public XlsTest {
protected:
    // Only the first column gets a width, so a single column record is expected. The second sheet
    // repeats a caption and a text of the first sheet, so it adds nothing to the string table and
    // expectedStrings can leave it out.
    void SetUp() override {
        table = largeTable(3000);
        table.columns[0].width = 12;
        const Table second{
            .sheetName = "Segunda", .columns = {{"Nome"}}, .rows = {{"Cliente 1 Razão Social Ltda"}}};
        stream = test::compoundStream(test::readFile(write({table, second})), "Workbook");
        records = test::biffRecords(stream);
    }

    // Returns the matching records in stream order. The pointers refer to elements of records and
    // are valid as long as that vector is not changed.
    std::vector<const test::BiffRecord*> ofType(std::uint16_t type) const {
        std::vector<const test::BiffRecord*> found;
        for (const auto& record : records)
            if (record.type == type)
                found.push_back(&record);
        return found;
    }

    // The shared strings in the order the writer first meets them.
    QStringList expectedStrings() const {
        QStringList strings;
        for (const auto& column : table.columns)
            strings << column.caption;
        for (std::size_t row = 0; row < table.rows.size(); ++row)
            for (std::size_t column = 0; column < 3; ++column)
                strings << largeText(row, column);
        return strings;
    }

    Table table;
    QByteArray stream;
    std::vector<test::BiffRecord> records;
};

// The stream must open with a BOF record (0x0809) of the workbook globals kind (0x0005). Code page
// 1200 in the CODEPAGE record (0x0042) stands for UTF-16.
TEST_F(XlsStructureTest, GlobalsDeclareUtf16CodePageAndFormats) {
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().type, 0x0809);
    EXPECT_EQ(test::u16At(records.front().data, 2), 0x0005);
    ASSERT_EQ(ofType(0x0042).size(), 1u);
    EXPECT_EQ(test::u16At(ofType(0x0042).front()->data, 0), 1200);
    QStringList formats;
    // A FORMAT record (0x041E) holds the format's number, the text length and an option byte, then
    // the text. Option byte 0 means one byte per character, which is why the text can be read as
    // Latin-1. Numbers from 164 up are for custom formats; lower ones belong to built-in formats.
    for (const auto* record : ofType(0x041E)) {
        const auto length = test::u16At(record->data, 2);
        ASSERT_EQ(record->data[4], 0);
        formats << QString::fromLatin1(record->data.mid(5, length));
        EXPECT_GE(test::u16At(record->data, 0), 164);
    }
    // Each format is stored once although 3000 rows use it.
    EXPECT_EQ(formats, (QStringList{"0.000", "dd/mm/yyyy"}));
}

// The first four bytes of a BOUNDSHEET record (0x0085) give the position of the sheet's BOF
// counted from the start of the stream. At that position stand the type, a two-byte length,
// version 0x0600 for BIFF8 and kind 0x0010 for a worksheet. A wrong offset would land on other
// bytes and fail here.
TEST_F(XlsStructureTest, SheetOffsetsPointAtWorksheetBofs) {
    const auto sheets = ofType(0x0085);
    ASSERT_EQ(sheets.size(), 2u);
    for (const auto* sheet : sheets) {
        const std::uint32_t offset = test::u32At(sheet->data, 0);
        EXPECT_EQ(test::u16At(stream, offset), 0x0809);
        EXPECT_EQ(test::u16At(stream, offset + 4), 0x0600);
        EXPECT_EQ(test::u16At(stream, offset + 6), 0x0010);
    }
}

// The ExtSST record (0x00FF) is an index into the string table. It starts with the number of
// strings per bucket, followed by 8 bytes per bucket that locate the bucket's first string: its
// position in the stream and its distance from the start of the record that holds it.
TEST_F(XlsStructureTest, ExtSstBucketsPointAtTheirStrings) {
    const auto extSst = ofType(0x00FF);
    ASSERT_EQ(extSst.size(), 1u);
    const QByteArray& data = extSst.front()->data;
    const QStringList strings = expectedStrings();
    const int perBucket = test::u16At(data, 0);
    EXPECT_GE(perBucket, 8);
    const qsizetype buckets = (data.size() - 2) / 8;
    // Rounds up, since the last bucket may be partly filled: 9005 strings at 100 per bucket would
    // need 91 buckets.
    EXPECT_EQ(buckets, (strings.size() + perBucket - 1) / perBucket);
    for (qsizetype bucket = 0; bucket < buckets; ++bucket) {
        const std::uint32_t position = test::u32At(data, 2 + 8 * bucket);
        const std::uint16_t inRecord = test::u16At(data, 6 + 8 * bucket);
        const QString& first = strings[bucket * perBucket];
        // A string begins with its length in characters, followed by the option byte, whose value
        // 1 marks UTF-16.
        EXPECT_EQ(test::u16At(stream, position), first.size()) << bucket;
        const bool wide = std::any_of(first.begin(), first.end(), [](QChar c) { return c.unicode() > 0xFF; });
        EXPECT_EQ(stream[position + 2], wide ? 1 : 0) << bucket;
        // Records are in stream order, so searching backwards for the first one that starts before
        // the position finds the record containing the string.
        const auto holder = std::find_if(records.rbegin(), records.rend(), [&](const auto& r) {
            return r.offset < static_cast<qsizetype>(position);
        });
        ASSERT_NE(holder, records.rend());
        EXPECT_TRUE(holder->type == 0x00FC || holder->type == 0x003C) << bucket;
        // The distance is counted from the record's 4-byte header, not from its data.
        EXPECT_EQ(holder->offset + inRecord, position) << bucket;
    }
}

TEST_F(XlsStructureTest, ColumnWidthIsStoredWithCellPadding) {
    // A COLINFO record (0x007D) names the first and last column it covers, both 0 here, and then
    // the width in 1/256 of a character.
    const auto widths = ofType(0x007D);
    ASSERT_EQ(widths.size(), 1u);
    EXPECT_EQ(test::u16At(widths.front()->data, 0), 0);
    EXPECT_EQ(test::u16At(widths.front()->data, 2), 0);
    EXPECT_EQ(test::u16At(widths.front()->data, 4), 3255); // (12 + 5/7) * 256
}

} // namespace
} // namespace spreadsheet
