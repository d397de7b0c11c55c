#pragma once

#include "ui/interaction/interaction.h"

#include <QString>
#include <QTextDocument>
#include <memory>

namespace ui {

class DataGrid;

// A grid printed as the user sees it: a bold centred title over a table of the columns the grid
// shows (bold captions on grey) and the rows it shows, filtered and in the order shown. The job
// carries the title and the document; the caller sets the page (orientation, margins) and hands
// it to the interaction. The document lives as long as this object.
class GridPrint {
public:
    GridPrint(const DataGrid& grid, const QString& title);

    PrintJob& job() { return job_; }

private:
    std::unique_ptr<QTextDocument> document_;
    PrintJob job_;
};

} // namespace ui
