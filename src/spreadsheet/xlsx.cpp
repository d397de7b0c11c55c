/*
 * Turns the tables into an .xlsx file with libxlsxwriter. Each table gets a worksheet, filled by a
 * SheetWriter that converts the values to cells and writes them by kind, while one Formats object
 * shares cell styles across the whole workbook. The library writes to a scratch file when the
 * workbook closes, and the finished bytes are read back and saved to the target path. A library
 * error becomes a spreadsheet::Error, which ends the work before the target is touched.
 */
#include "spreadsheet/cells.h"
#include "spreadsheet/spreadsheet.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <memory>
#include <xlsxwriter.h>

namespace spreadsheet {

namespace {

using detail::Cell;

// Frees a workbook that was never closed. This happens when an exception leaves buildWorkbook
// before the close.
struct WorkbookDeleter {
    void operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }
};
using WorkbookPtr = std::unique_ptr<lxw_workbook, WorkbookDeleter>;

void check(lxw_error error, const QString& what) {
    if (error != LXW_NO_ERROR)
        throw Error(QString("%1: %2").arg(what, QString::fromUtf8(lxw_strerror(error))).toStdString());
}

// One lxw_format per number format code, created on first use and owned by the workbook.
class Formats {
public:
    explicit Formats(lxw_workbook* workbook)
        : workbook_(workbook) {}

    lxw_format* forCode(const QString& code) {
        // A null format is what libxlsxwriter takes as the default cell style.
        if (code.isEmpty())
            return nullptr;
        auto it = byCode_.find(code);
        if (it == byCode_.end()) {
            lxw_format* format = workbook_add_format(workbook_);
            format_set_num_format(format, code.toUtf8().constData());
            it = byCode_.insert(code, format);
        }
        return *it;
    }

    lxw_format* header() {
        if (!header_) {
            header_ = workbook_add_format(workbook_);
            format_set_bold(header_);
        }
        return header_;
    }

private:
    lxw_workbook* workbook_;
    QHash<QString, lxw_format*> byCode_;
    lxw_format* header_ = nullptr;
};

// Holds a reference to the shared Formats, which must therefore outlive the writer. The name is
// kept just for error messages.
class SheetWriter {
public:
    SheetWriter(lxw_worksheet* sheet, Formats& formats, const QString& name)
        : sheet_(sheet)
        , formats_(formats)
        , name_(name) {}

    void write(const Table& table) {
        for (int column = 0; column < detail::columnCount(table); ++column)
            writeHeader(column, table.columns[static_cast<std::size_t>(column)], table.boldHeader);
        for (std::size_t row = 0; row < table.rows.size(); ++row)
            for (int column = 0; column < detail::columnCount(table); ++column) {
                const auto c = static_cast<std::size_t>(column);
                // Sheet row 0 is the header, so table row 0 goes to sheet row 1. Short rows are
                // handled by valueAt, which is asked for each column of the table.
                writeCell(static_cast<lxw_row_t>(row + 1), static_cast<lxw_col_t>(column), table.columns[c],
                          detail::toCell(detail::valueAt(table, row, c)));
            }
    }

private:
    void writeHeader(int column, const Column& format, bool bold) {
        const auto col = static_cast<lxw_col_t>(column);
        // The width is set even when the caption is empty and no header cell is written.
        if (format.width)
            check(worksheet_set_column(sheet_, col, col, *format.width, nullptr), failure());
        if (!format.caption.isEmpty())
            check(worksheet_write_string(sheet_, 0, col, format.caption.toUtf8().constData(),
                                         bold ? formats_.header() : nullptr),
                  failure());
    }

    // A cell that is no number, date or text writes nothing and stays empty. A date is written as
    // its serial number, so the style alone makes it look like a date.
    void writeCell(lxw_row_t row, lxw_col_t column, const Column& format, const Cell& cell) {
        lxw_format* const style = formats_.forCode(detail::cellFormat(format, cell));
        if (const auto* number = std::get_if<detail::Number>(&cell))
            check(worksheet_write_number(sheet_, row, column, number->value, style), failure());
        else if (const auto* date = std::get_if<detail::DateTime>(&cell))
            check(worksheet_write_number(sheet_, row, column, date->serial, style), failure());
        else if (const auto* text = std::get_if<detail::Text>(&cell))
            check(worksheet_write_string(sheet_, row, column, text->value.toUtf8().constData(), style),
                  failure());
    }

    QString failure() const { return QString("Erro ao montar a planilha \"%1\"").arg(name_); }

    lxw_worksheet* sheet_;
    Formats& formats_;
    QString name_;
};

// libxlsxwriter writes the whole file when the workbook closes; it goes to a scratch folder
// first so that the target is replaced only by a complete file.
QByteArray buildWorkbook(std::span<const Table> tables) {
    // Declared before the workbook and so destroyed after it: on an exception the workbook is
    // freed first, then its folder is removed.
    const QTemporaryDir scratch;
    if (!scratch.isValid())
        throw Error(QString("Não foi possível criar uma pasta temporária: %1")
                        .arg(scratch.errorString())
                        .toStdString());
    const QString file = scratch.filePath("workbook.xlsx");
    WorkbookPtr workbook(workbook_new(QFile::encodeName(file).constData()));
    if (!workbook)
        throw Error("Não foi possível iniciar a planilha XLSX.");
    Formats formats(workbook.get());
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const QString name = detail::sheetName(tables[i], i);
        lxw_worksheet* sheet = workbook_add_worksheet(workbook.get(), name.toUtf8().constData());
        if (!sheet)
            throw Error(QString("Não foi possível criar a planilha \"%1\".").arg(name).toStdString());
        SheetWriter(sheet, formats, name).write(tables[i]);
    }
    // workbook_close frees the workbook even when it fails, so ownership is given up first;
    // otherwise the deleter would free it a second time.
    check(workbook_close(workbook.release()), "Erro ao gerar o arquivo XLSX");
    QFile result(file);
    if (!result.open(QIODevice::ReadOnly))
        throw Error(QString("Não foi possível ler o arquivo XLSX gerado: %1")
                        .arg(result.errorString())
                        .toStdString());
    // Read into memory now, because the folder and the file vanish on return.
    return result.readAll();
}

} // namespace

void writeXlsx(const QString& path, std::span<const Table> tables) {
    detail::checkTables(tables, detail::xlsxLimits);
    detail::saveFile(path, buildWorkbook(tables));
}

} // namespace spreadsheet
