/*
 * Copies the contents of a grid into a spreadsheet table and writes it to a file the user picks.
 * The path, the consent to overwrite and the format are settled before the grid is read, so giving
 * up or an unsupported extension leaves an existing file untouched. Failures leave as exceptions
 * for the caller.
 */
#include "ui/common/gridexport.h"

#include "spreadsheet/spreadsheet.h"
#include "ui/interaction/interaction.h"

#include <QAbstractItemView>
#include <QFileInfo>
#include <QTableView>
#include <stdexcept>

namespace session {

namespace {

// A view without a model gives a table with no columns or rows. Hidden columns are recognised only
// in a QTableView; other views export every column.
spreadsheet::Table gridTable(const QAbstractItemView& grid) {
    const QAbstractItemModel* model = grid.model();
    const auto* table = qobject_cast<const QTableView*>(&grid);
    spreadsheet::Table sheet;
    sheet.sheetName = "Grid";
    std::vector<int> columns;
    for (int column = 0; model && column < model->columnCount(); ++column) {
        if (table && table->isColumnHidden(column))
            continue;
        // Both lists grow together, which keeps each cell under its own heading when columns are
        // skipped.
        columns.push_back(column);
        sheet.columns.push_back({model->headerData(column, Qt::Horizontal).toString(), {}});
    }
    for (int row = 0; model && row < model->rowCount(); ++row) {
        std::vector<QVariant> cells;
        for (const int column : columns) {
            const QModelIndex index = model->index(row, column);
            // A cell with a check state is exported as 1 or 0, a partial check counting as 0.
            // Other cells give their edit value, and the display text serves only when there is
            // none.
            const QVariant check = model->data(index, Qt::CheckStateRole);
            QVariant value = check.isValid() ? QVariant(check.toInt() == Qt::Checked ? 1 : 0)
                                             : model->data(index, Qt::EditRole);
            if (!value.isValid())
                value = model->data(index, Qt::DisplayRole);
            cells.push_back(value);
        }
        sheet.rows.push_back(std::move(cells));
    }
    return sheet;
}

} // namespace

void ExportaGridExcel(QAbstractItemView& grid) {
    ui::Interaction& user = ui::interaction();
    const QString path = user.saveFileName("Exportar dados do grid",
                                           "Excel XLSX (*.xlsx)|*.XLSX|Excel XLS (*.xls)|*.XLS", "Null");
    if (path.isEmpty())
        return;
    if (QFileInfo::exists(path) && !user.confirm("Arquivo já existe. Deseja substituí-lo?"))
        return;
    const auto format = spreadsheet::formatForPath(path);
    if (!format)
        throw std::runtime_error("Extensão de arquivo não suportada!");
    const spreadsheet::Table sheet = gridTable(grid);
    if (*format == spreadsheet::Format::Xls)
        spreadsheet::writeXls(path, sheet);
    else
        spreadsheet::writeXlsx(path, sheet);
    user.message(ui::MessageType::Information, "Exportação do grid concluída.", int(ui::Button::Ok));
}

} // namespace session
