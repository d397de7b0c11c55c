#pragma once

#include "interaction.h"

class QPagedPaintDevice;

namespace ui {

// Lays JOB out on DEVICE (a QPrinter, a QPdfWriter...): page size, orientation and margins from
// the job, the page header and footer on every page, the document flowing between them. Returns
// the number of pages. Used by the widget interaction; print hooks may use it to write PDF files.
int renderPrintJob(const PrintJob& job, QPagedPaintDevice& device);

// Real dialogs (Portuguese button texts "Sim", "Não", "OK", "Cancelar").
class WidgetInteraction : public Interaction {
public:
    Button message(MessageType type, const QString& text, Buttons buttons,
                   const QString& title = {}) override;
    QString saveFileName(const QString& title, const QString& filter,
                         const QString& defaultExtension) override;
    QString openFileName(const QString& title, const QString& filter) override;
    int execModal(QWidget& screen) override;
    void showModeless(QWidget& screen) override;
    void print(const PrintJob& job) override;
    void printPreview(const PrintJob& job) override;
    void openWithAssociatedProgram(const QString& path) override;
};

} // namespace ui
