/*
 * Carries out the user interaction with real Qt dialogs and paints print jobs onto paged devices.
 * Printing and preview both end in renderPrintJob, which sets the page layout, measures the header
 * and footer, paginates a copy of the document in the space left and then paints page by page. The
 * message and file dialogs take the active window as parent and turn a dismissed dialog into a
 * definite answer or an empty path. Plain widgets are made modal with a local event loop that
 * HideWatcher ends.
 */
#include "widgetinteraction.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <array>
#include <bit>
#include <map>
#include <memory>
#include <utility>

namespace ui {

namespace {

// The entry of STYLES for KEY; the last entry when none is.
template <typename Style, std::size_t N>
const Style& entryFor(const std::array<Style, N>& styles, decltype(Style::key) key) {
    // The fallback makes the order of the tables matter: their last entry also serves unknown
    // keys. A combined value such as Button(12), Yes and No together, matches no entry and gets
    // the None style.
    const auto it =
        std::find_if(styles.begin(), styles.end(), [key](const Style& style) { return style.key == key; });
    return it != styles.end() ? *it : styles.back();
}

struct ButtonStyle {
    Button key;
    const char* name;
    QString caption;
    QMessageBox::ButtonRole role;
};

const ButtonStyle& styleOf(Button button) {
    static const std::array<ButtonStyle, 5> styles{{
        {Button::Yes, "yes", QStringLiteral("Sim"), QMessageBox::YesRole},
        {Button::No, "no", QStringLiteral("Não"), QMessageBox::NoRole},
        {Button::Ok, "ok", QStringLiteral("OK"), QMessageBox::AcceptRole},
        {Button::Cancel, "cancel", QStringLiteral("Cancelar"), QMessageBox::RejectRole},
        {Button::None, "none", QString(), QMessageBox::InvalidRole},
    }};
    return entryFor(styles, button);
}

struct MessageStyle {
    MessageType key;
    const char* name;
    QString title;
    QMessageBox::Icon icon;
};

const MessageStyle& styleOf(MessageType type) {
    static const std::array<MessageStyle, 4> styles{{
        {MessageType::Information, "information", QStringLiteral("Informação"), QMessageBox::Information},
        {MessageType::Warning, "warning", QStringLiteral("Aviso"), QMessageBox::Warning},
        {MessageType::Error, "error", QStringLiteral("Erro"), QMessageBox::Critical},
        {MessageType::Confirmation, "confirmation", QStringLiteral("Confirmação"), QMessageBox::Question},
    }};
    return entryFor(styles, type);
}

// The system's texts use a lone carriage return as line break.
QString withLineBreaks(QString text) {
    // The pair is replaced first; otherwise "a\r\nb" would become "a\n\nb", with an empty line in
    // between.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// Quits a local event loop when the watched window is hidden or destroyed.
class HideWatcher : public QObject {
public:
    // The destroyed signal covers a widget that is deleted while the loop runs. The loop is held
    // by reference, so the watcher must not outlive it.
    HideWatcher(QWidget& watched, QEventLoop& loop)
        : loop_(loop) {
        watched.installEventFilter(this);
        connect(&watched, &QObject::destroyed, &loop, &QEventLoop::quit);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide) {
            loop_.quit();
        }
        // The event is only observed: the base filter returns false, so the widget still receives
        // it.
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop& loop_;
};

// Where the header and the footer bands begin, from the paper's edges: their distances, never
// beyond the margins.
double bandEdgeMm(double distanceMm, double marginMm) {
    // With a 10 mm margin, a distance of 5 gives 5, 15 is cut to 10, and 0 gives 10, which puts
    // the band at the margin itself.
    return distanceMm > 0 ? std::min(distanceMm, marginMm) : marginMm;
}

// The device's printable area runs from the header's edge to the footer's.
void applyPageLayout(const PrintJob& job, QPagedPaintDevice& device) {
    // The top and bottom margins set here are the band edges, not the job's margins;
    // renderPrintJob adds the rest through marginBeyondBand.
    device.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), job.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                    QMarginsF(job.marginLeftMm, bandEdgeMm(job.headerMm, job.marginTopMm), job.marginRightMm,
                              bandEdgeMm(job.footerMm, job.marginBottomMm)),
                    QPageLayout::Millimeter));
}

// The part of a margin that lies between the band's edge and the body, in device units.
qreal marginBeyondBand(double distanceMm, double marginMm, const QPaintDevice& device) {
    // Header at 5 mm, margin 10 mm, 600 dpi: 5 * 600 / 25.4 is about 118 units. Without a distance
    // the band edge is the margin and the result is 0.
    return (marginMm - bandEdgeMm(distanceMm, marginMm)) * device.logicalDpiY() / 25.4;
}

// A page header or footer laid out for DEVICE across WIDTH.
std::unique_ptr<QTextDocument> pageBand(const QString& html, int page, int pages, QPaintDevice& device,
                                        qreal width) {
    // No text means no band; heightOf counts the null as 0 and drawBand skips it.
    if (html.isEmpty()) {
        return nullptr;
    }
    auto band = std::make_unique<QTextDocument>();
    // Laying out against the target device makes point sizes and the measured height come out in
    // its units, not the screen's.
    band->documentLayout()->setPaintDevice(&device);
    QString text = html;
    // The closing brace is part of the marker, so this replacement leaves "{pages}" alone.
    text.replace(QStringLiteral("{page}"), QString::number(page));
    text.replace(QStringLiteral("{pages}"), QString::number(pages));
    band->setHtml(text);
    band->setTextWidth(width);
    return band;
}

qreal heightOf(const std::unique_ptr<QTextDocument>& band) {
    return band ? band->size().height() : 0;
}

// CLIP is in the document's own coordinates, under the translation already set on the painter. The
// clip stays set afterwards, so callers wrap this in save() and restore().
void drawDocument(QPainter& painter, QTextDocument& document, const QRectF& clip) {
    QAbstractTextDocumentLayout::PaintContext context;
    // Default text would otherwise take the palette's colour, which may be a light one under a
    // dark desktop theme.
    context.palette.setColor(QPalette::Text, Qt::black);
    context.clip = clip;
    painter.setClipRect(clip);
    document.documentLayout()->draw(&painter, context);
}

void drawBand(QPainter& painter, const std::unique_ptr<QTextDocument>& band, qreal top) {
    if (!band) {
        return;
    }
    painter.save();
    painter.translate(0, top);
    drawDocument(painter, *band, QRectF(QPointF(0, 0), band->size()));
    painter.restore();
}

QWidget* dialogParent() {
    // Null when no window of the application is active; the dialog then opens without a parent.
    return QApplication::activeWindow();
}

} // namespace

// Returns the number of pages, or 0 without touching the device when the job has no document.
int renderPrintJob(const PrintJob& job, QPagedPaintDevice& device) {
    if (job.document == nullptr) {
        return 0;
    }
    // The layout has to be set before width() and height() are read, since they give the printable
    // area it leaves, and before the painter starts on the device.
    applyPageLayout(job, device);
    const qreal width = device.width();
    const qreal height = device.height();
    // Band heights do not depend on the page numbers; lay them out once to size the body.
    const qreal headerHeight = heightOf(pageBand(job.pageHeaderHtml, 1, 1, device, width));
    const qreal footerHeight = heightOf(pageBand(job.pageFooterHtml, 1, 1, device, width));
    // The body starts below the header or at the job's margin, whichever is lower on the page: a
    // 200-unit header wins over a 118-unit margin remainder. The bottom works the same way.
    const qreal bodyTop = std::max(headerHeight, marginBeyondBand(job.headerMm, job.marginTopMm, device));
    const qreal bodyBottom =
        std::max(footerHeight, marginBeyondBand(job.footerMm, job.marginBottomMm, device));
    // The body gets at least a quarter of the height: with 1000 units, 450 taken above and 400
    // below, it is given 250 instead of 150.
    const qreal bodyHeight = std::max(height - bodyTop - bodyBottom, height / 4);

    // Working on a clone leaves the caller's document free of this device and page size, so the
    // same job can be rendered again, as the preview does.
    const std::unique_ptr<QTextDocument> body(job.document->clone());
    body->documentLayout()->setPaintDevice(&device);
    body->setPageSize(QSizeF(width, bodyHeight));
    // At least one page, so an empty document still prints its header and footer. The count must
    // be known before painting because bands may show "{pages}".
    const int pages = std::max(body->pageCount(), 1);

    QPainter painter(&device);
    for (int page = 0; page < pages; ++page) {
        // Starting the painter has already opened the first page; a newPage() there would leave a
        // blank sheet in front.
        if (page > 0) {
            device.newPage();
        }
        drawBand(painter, pageBand(job.pageHeaderHtml, page + 1, pages, device, width), 0);
        painter.save();
        // Moves this page's strip of the document under the header. With bodyTop 100 and
        // bodyHeight 800, the second page shifts by -700, so the strip from 800 to 1600 lands at
        // 100 to 900.
        painter.translate(0, bodyTop - page * bodyHeight);
        drawDocument(painter, *body, QRectF(0, page * bodyHeight, width, bodyHeight));
        painter.restore();
        // The footer's top is set from the height measured earlier, so the band ends at the lower
        // edge of the printable area.
        drawBand(painter, pageBand(job.pageFooterHtml, page + 1, pages, device, width),
                 height - footerHeight);
    }
    return pages;
}

// ---------------------------------------------------------------------------------------------
// WidgetInteraction

Button WidgetInteraction::message(MessageType type, const QString& text, Buttons buttons,
                                  const QString& title) {
    const MessageStyle& style = styleOf(type);
    QMessageBox box(style.icon, title.isEmpty() ? style.title : title, withLineBreaks(text),
                    QMessageBox::NoButton, dialogParent());
    // Buttons are added by caption and role, so the clicked one is recognised by its pointer and
    // mapped back to our Button value.
    std::map<QAbstractButton*, Button> chosen;
    const Buttons offered = effectiveButtons(buttons);
    for (const Button button : allButtons) {
        if (offers(offered, button)) {
            chosen.emplace(box.addButton(styleOf(button).caption, styleOf(button).role), button);
        }
    }
    box.exec();
    const auto it = chosen.find(box.clickedButton());
    // A box dismissed without one of these buttons counts as Cancel, which offeredAnswer turns
    // into an answer that was offered, such as No for a Yes/No question.
    return it != chosen.end() ? it->second : offeredAnswer(Button::Cancel, offered);
}

QString WidgetInteraction::saveFileName(const QString& title, const QString& filter,
                                        const QString& defaultExtension) {
    QFileDialog dialog(dialogParent(), title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(qtFileFilter(filter).split(QStringLiteral(";;"), Qt::SkipEmptyParts));
    dialog.setDefaultSuffix(defaultExtension);
    // The callers ask their own question about replacing a file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    // Completes a name that left the dialog without an extension; one that has its own is kept.
    return withDefaultExtension(dialog.selectedFiles().constFirst(), defaultExtension);
}

QString WidgetInteraction::openFileName(const QString& title, const QString& filter) {
    QFileDialog dialog(dialogParent(), title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(qtFileFilter(filter).split(QStringLiteral(";;"), Qt::SkipEmptyParts));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

int WidgetInteraction::execModal(QWidget& screen) {
    if (auto* dialog = qobject_cast<QDialog*>(&screen)) {
        return dialog->exec();
    }
    // A plain widget: modal through a local event loop that ends when the widget closes.
    QPointer<QWidget> guard(&screen);
    // An invalid value removes the property, so a result left from an earlier showing cannot be
    // returned again.
    screen.setProperty("modalResult", QVariant());
    // Qt applies a change of modality only when the window is next shown, so this has to precede
    // show().
    screen.setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    HideWatcher watcher(screen, loop);
    screen.show();
    loop.exec(QEventLoop::DialogExec);
    // The screen may have been deleted while the loop ran; from here on it is reached only through
    // the guard.
    if (!guard) {
        return QDialog::Rejected;
    }
    guard->removeEventFilter(&watcher);
    // Undone so that a later showModeless() of the same widget does not block the other windows.
    guard->setWindowModality(Qt::NonModal);
    const QVariant result = guard->property("modalResult");
    return result.isValid() ? result.toInt() : int(QDialog::Rejected);
}

void WidgetInteraction::showModeless(QWidget& screen) {
    screen.show();
    // show() does nothing for a window that is already visible, so it is also brought to the front
    // and given the focus.
    screen.raise();
    screen.activateWindow();
}

void WidgetInteraction::print(const PrintJob& job) {
    // Straight to the workstation's default printer: the user is not asked which one.
    QPrinter printer(QPrinter::HighResolution);
    // Without a printer the user gets a warning and nothing is rendered; the caller is not told.
    if (!printer.isValid()) {
        message(MessageType::Warning, QStringLiteral("Nenhuma impressora instalada."), int(Button::Ok));
        return;
    }
    printer.setDocName(job.title);
    renderPrintJob(job, printer);
}

void WidgetInteraction::printPreview(const PrintJob& job) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(job.title);
    // Set before the dialog is built, so that the preview opens with the job's orientation and
    // margins.
    applyPageLayout(job, printer);
    QPrintPreviewDialog preview(&printer, dialogParent());
    if (!job.title.isEmpty()) {
        preview.setWindowTitle(job.title);
    }
    // Each request renders the whole job again, page layout included, so the job's layout replaces
    // one chosen in the preview. Capturing the job by reference works because exec() returns only
    // after the dialog closes.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&job](QPrinter* target) { renderPrintJob(job, *target); });
    if (job.maximized) {
        preview.setWindowState(preview.windowState() | Qt::WindowMaximized);
    }
    preview.exec();
}

void WidgetInteraction::openWithAssociatedProgram(const QString& path) {
    // fromLocalFile keeps characters such as "#" as part of the path, where parsing it as a URL
    // would cut the name there.
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace ui
