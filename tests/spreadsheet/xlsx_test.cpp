/*
 * Writes tables as .xlsx packages and searches the XML inside them. An .xlsx file is a zip
 * archive, so the fixture runs the unzip program to extract single parts, and the tests look for
 * expected fragments of text rather than parsing whole documents. The write helper must run first,
 * because part reads the path it stores.
 */
#include "spreadsheet/spreadsheet.h"

#include "xlsreader.h"

#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace spreadsheet {
namespace {

class XlsxTest : public ::testing::Test {
protected:
    QString write(const std::vector<Table>& tables) {
        path = dir.filePath("planilha.xlsx");
        writeXlsx(path, tables);
        return path;
    }

    // One part of the written package, as text.
    QString part(const QString& name) const {
        QProcess unzip;
        // The option -p sends the part to standard output, so nothing is unpacked to disk. A
        // missing program, a run of over 30 seconds or an unknown part name ends in the exception
        // below.
        unzip.start("unzip", {"-p", path, name});
        if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0)
            throw std::runtime_error("unzip failed for " + name.toStdString());
        return QString::fromUtf8(unzip.readAllStandardOutput());
    }

    // The cell at REFERENCE (e.g. "B2") of the sheet XML, whole element.
    static QString cell(const QString& sheet, const QString& reference) {
        // The quotes around the reference keep "B2" from matching "B20". When the sheet has no
        // such cell the result is an empty string, which tests use to check for absence.
        const QRegularExpression element(QString("<c r=\"%1\"[^>]*(/>|>.*?</c>)").arg(reference));
        return element.match(sheet).captured(0);
    }

    QTemporaryDir dir;
    QString path;
};

TEST_F(XlsxTest, ValuesLandInSheetAndSharedStrings) {
    const Table table{.sheetName = "Clientes",
                      .columns = {{"Razão Social", {}, 30}, {"Valor", "##,##0.00"}, {"Emissão"}, {"Ativo"}},
                      .rows = {{"Açougue São João", 1234.5, QDate(2026, 12, 13), true},
                               {"Ωmega 日本", -7, QDateTime(QDate(2026, 12, 13), QTime(12, 0)), QVariant()}}};
    write({table});

    const QString strings = part("xl/sharedStrings.xml");
    for (const char* text : {"Razão Social", "Valor", "Emissão", "Açougue São João", "Ωmega 日本"})
        EXPECT_TRUE(strings.contains(QString::fromUtf8(text))) << text;

    const QString workbook = part("xl/workbook.xml");
    EXPECT_TRUE(workbook.contains("name=\"Clientes\""));

    const QString sheet = part("xl/worksheets/sheet1.xml");
    // Type "s" means that the cell's value is an index into the shared strings, not the text
    // itself.
    EXPECT_TRUE(cell(sheet, "A1").contains("t=\"s\""));
    EXPECT_TRUE(cell(sheet, "B2").contains("<v>1234.5</v>")) << cell(sheet, "B2");
    // Dates are stored as day numbers. 13 December 2026 is day 46369, and noon on that day adds
    // half a day, giving 46369.5 in C3.
    EXPECT_TRUE(cell(sheet, "C2").contains("<v>46369</v>")) << cell(sheet, "C2");
    EXPECT_TRUE(cell(sheet, "D2").contains("<v>1</v>"));
    EXPECT_TRUE(cell(sheet, "B3").contains("<v>-7</v>"));
    EXPECT_TRUE(cell(sheet, "C3").contains("<v>46369.5</v>")) << cell(sheet, "C3");
    // An empty value writes no cell element at all.
    EXPECT_TRUE(cell(sheet, "D3").isEmpty());
    // The stored width is the requested 30 characters plus 5/7 of a character of padding, about
    // 30.714.
    EXPECT_TRUE(sheet.contains(QRegularExpression("<col min=\"1\" max=\"1\" width=\"30\\.7")));

    const QString styles = part("xl/styles.xml");
    // The table sets only the first of these formats; the date and date-time formats come from the
    // types of the values.
    for (const char* code : {"##,##0.00", "dd/mm/yyyy", "dd/mm/yyyy hh:mm:ss"})
        EXPECT_TRUE(styles.contains(QString("formatCode=\"%1\"").arg(code))) << code;
    // The bold font is for the caption row.
    EXPECT_TRUE(styles.contains("<b/>"));
}

TEST_F(XlsxTest, HeaderOnlyAndSeveralSheets) {
    const std::vector<Table> tables{{.sheetName = "Pedidos_xls", .columns = {{"Documento"}, {"Nome"}}},
                                    {.sheetName = "Clientes_xls", .columns = {{"CNPJ"}}, .rows = {{"0001"}}}};
    write(tables);
    const QString workbook = part("xl/workbook.xml");
    EXPECT_TRUE(workbook.contains("name=\"Pedidos_xls\""));
    EXPECT_TRUE(workbook.contains("name=\"Clientes_xls\""));
    const QString first = part("xl/worksheets/sheet1.xml");
    EXPECT_FALSE(cell(first, "A1").isEmpty());
    EXPECT_FALSE(cell(first, "B1").isEmpty());
    // With no data rows the sheet must stop after the captions in row 1.
    EXPECT_FALSE(first.contains("<row r=\"2\""));
    // The text "0001" has to remain a string; as a number it would lose its leading zeros.
    EXPECT_TRUE(part("xl/sharedStrings.xml").contains("<t>0001</t>"));
}

} // namespace
} // namespace spreadsheet
