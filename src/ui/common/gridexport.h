#pragma once

class QAbstractItemView;

namespace session {

// Asks for a file name and writes every row of the grid's model (visible columns, their
// headers) to an .xls or .xlsx file.
void ExportaGridExcel(QAbstractItemView& grid);

} // namespace session
