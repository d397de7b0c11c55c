#include "interaction.h"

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

constexpr std::array allButtons{Button::Yes, Button::No, Button::Ok, Button::Cancel};

bool offers(Buttons buttons, Button button) {
    return (buttons & int(button)) != 0;
}

// A message without buttons still has its OK button.
Buttons effectiveButtons(Buttons buttons) {
    return buttons == 0 ? int(Button::Ok) : buttons;
}

// The entry of STYLES for KEY; the last entry when none is.
template <typename Style, std::size_t N>
const Style& entryFor(const std::array<Style, N>& styles, decltype(Style::key) key) {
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
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// The answer of a question when the wanted button is not offered: its counterpart (Yes/OK,
// No/Cancel), else the negative button offered, else the first one.
Button offeredAnswer(Button wanted, Buttons offered) {
    if (offers(offered, wanted)) {
        return wanted;
    }
    const std::map<Button, Button> counterpart{{Button::Yes, Button::Ok},
                                               {Button::Ok, Button::Yes},
                                               {Button::No, Button::Cancel},
                                               {Button::Cancel, Button::No}};
    if (const auto it = counterpart.find(wanted); it != counterpart.end() && offers(offered, it->second)) {
        return it->second;
    }
    for (const Button negative : {Button::Cancel, Button::No}) {
        if (offers(offered, negative)) {
            return negative;
        }
    }
    for (const Button button : allButtons) {
        if (offers(offered, button)) {
            return button;
        }
    }
    return Button::None;
}

QString modalResultName(int result) {
    switch (result) {
    case QDialog::Accepted:
        return QStringLiteral("accepted");
    case QDialog::Rejected:
        return QStringLiteral("rejected");
    default:
        return QString::number(result);
    }
}

// Ends the modal life of SCREEN with RESULT.
void closeWithResult(QWidget& screen, int result) {
    if (auto* dialog = qobject_cast<QDialog*>(&screen)) {
        dialog->done(result);
    } else {
        screen.setProperty("modalResult", result);
        screen.close();
    }
}

// Quits a local event loop when the watched window is hidden or destroyed.
class HideWatcher : public QObject {
public:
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
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop& loop_;
};

// Where the header and the footer bands begin, from the paper's edges: their distances, never
// beyond the margins.
double bandEdgeMm(double distanceMm, double marginMm) {
    return distanceMm > 0 ? std::min(distanceMm, marginMm) : marginMm;
}

// The device's printable area runs from the header's edge to the footer's.
void applyPageLayout(const PrintJob& job, QPagedPaintDevice& device) {
    device.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), job.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                    QMarginsF(job.marginLeftMm, bandEdgeMm(job.headerMm, job.marginTopMm), job.marginRightMm,
                              bandEdgeMm(job.footerMm, job.marginBottomMm)),
                    QPageLayout::Millimeter));
}

// The part of a margin that lies between the band's edge and the body, in device units.
qreal marginBeyondBand(double distanceMm, double marginMm, const QPaintDevice& device) {
    return (marginMm - bandEdgeMm(distanceMm, marginMm)) * device.logicalDpiY() / 25.4;
}

// A page header or footer laid out for DEVICE across WIDTH.
std::unique_ptr<QTextDocument> pageBand(const QString& html, int page, int pages, QPaintDevice& device,
                                        qreal width) {
    if (html.isEmpty()) {
        return nullptr;
    }
    auto band = std::make_unique<QTextDocument>();
    band->documentLayout()->setPaintDevice(&device);
    QString text = html;
    text.replace(QStringLiteral("{page}"), QString::number(page));
    text.replace(QStringLiteral("{pages}"), QString::number(pages));
    band->setHtml(text);
    band->setTextWidth(width);
    return band;
}

qreal heightOf(const std::unique_ptr<QTextDocument>& band) {
    return band ? band->size().height() : 0;
}

void drawDocument(QPainter& painter, QTextDocument& document, const QRectF& clip) {
    QAbstractTextDocumentLayout::PaintContext context;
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
    return QApplication::activeWindow();
}

} // namespace

QString messageTypeName(MessageType type) {
    return QString::fromLatin1(styleOf(type).name);
}

QString buttonName(Button button) {
    return QString::fromLatin1(styleOf(button).name);
}

QString qtFileFilter(const QString& systemFilter) {
    static const QRegularExpression trailingPatterns(QStringLiteral("^(.*?)\\s*\\(([^()]*)\\)\\s*$"));
    const QStringList parts = systemFilter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        QStringList given;
        if (const auto match = trailingPatterns.match(description); match.hasMatch()) {
            description = match.captured(1);
            given +=
                match.captured(2).split(QRegularExpression(QStringLiteral("[;\\s]+")), Qt::SkipEmptyParts);
        }
        if (i + 1 < parts.size()) {
            given += parts[i + 1].split(QRegularExpression(QStringLiteral("[;\\s]+")), Qt::SkipEmptyParts);
        }
        QStringList patterns;
        for (const QString& pattern : std::as_const(given)) {
            for (const QString& spelling : {pattern, pattern.toLower(), pattern.toUpper()}) {
                if (!patterns.contains(spelling)) {
                    patterns << spelling;
                }
            }
        }
        filters << (patterns.isEmpty()
                        ? description
                        : QStringLiteral("%1 (%2)").arg(description, patterns.join(QLatin1Char(' '))));
    }
    return filters.join(QStringLiteral(";;"));
}

QString withDefaultExtension(const QString& fileName, const QString& defaultExtension) {
    QString extension = defaultExtension;
    while (extension.startsWith(QLatin1Char('.'))) {
        extension.remove(0, 1);
    }
    if (fileName.isEmpty() || extension.isEmpty() || !QFileInfo(fileName).suffix().isEmpty()) {
        return fileName;
    }
    return fileName + QLatin1Char('.') + extension;
}

int renderPrintJob(const PrintJob& job, QPagedPaintDevice& device) {
    if (job.document == nullptr) {
        return 0;
    }
    applyPageLayout(job, device);
    const qreal width = device.width();
    const qreal height = device.height();
    // Band heights do not depend on the page numbers; lay them out once to size the body.
    const qreal headerHeight = heightOf(pageBand(job.pageHeaderHtml, 1, 1, device, width));
    const qreal footerHeight = heightOf(pageBand(job.pageFooterHtml, 1, 1, device, width));
    const qreal bodyTop = std::max(headerHeight, marginBeyondBand(job.headerMm, job.marginTopMm, device));
    const qreal bodyBottom =
        std::max(footerHeight, marginBeyondBand(job.footerMm, job.marginBottomMm, device));
    const qreal bodyHeight = std::max(height - bodyTop - bodyBottom, height / 4);

    const std::unique_ptr<QTextDocument> body(job.document->clone());
    body->documentLayout()->setPaintDevice(&device);
    body->setPageSize(QSizeF(width, bodyHeight));
    const int pages = std::max(body->pageCount(), 1);

    QPainter painter(&device);
    for (int page = 0; page < pages; ++page) {
        if (page > 0) {
            device.newPage();
        }
        drawBand(painter, pageBand(job.pageHeaderHtml, page + 1, pages, device, width), 0);
        painter.save();
        painter.translate(0, bodyTop - page * bodyHeight);
        drawDocument(painter, *body, QRectF(0, page * bodyHeight, width, bodyHeight));
        painter.restore();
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
    std::map<QAbstractButton*, Button> chosen;
    const Buttons offered = effectiveButtons(buttons);
    for (const Button button : allButtons) {
        if (offers(offered, button)) {
            chosen.emplace(box.addButton(styleOf(button).caption, styleOf(button).role), button);
        }
    }
    box.exec();
    const auto it = chosen.find(box.clickedButton());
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
    screen.setProperty("modalResult", QVariant());
    screen.setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    HideWatcher watcher(screen, loop);
    screen.show();
    loop.exec(QEventLoop::DialogExec);
    if (!guard) {
        return QDialog::Rejected;
    }
    guard->removeEventFilter(&watcher);
    guard->setWindowModality(Qt::NonModal);
    const QVariant result = guard->property("modalResult");
    return result.isValid() ? result.toInt() : int(QDialog::Rejected);
}

void WidgetInteraction::showModeless(QWidget& screen) {
    screen.show();
    screen.raise();
    screen.activateWindow();
}

void WidgetInteraction::print(const PrintJob& job) {
    // Straight to the workstation's default printer: the user is not asked which one.
    QPrinter printer(QPrinter::HighResolution);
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
    applyPageLayout(job, printer);
    QPrintPreviewDialog preview(&printer, dialogParent());
    if (!job.title.isEmpty()) {
        preview.setWindowTitle(job.title);
    }
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&job](QPrinter* target) { renderPrintJob(job, *target); });
    if (job.maximized) {
        preview.setWindowState(preview.windowState() | Qt::WindowMaximized);
    }
    preview.exec();
}

void WidgetInteraction::openWithAssociatedProgram(const QString& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// ---------------------------------------------------------------------------------------------
// ScriptedInteraction

Button ScriptedInteraction::message(MessageType type, const QString& text, Buttons buttons,
                                    const QString& title) {
    const Buttons offered = effectiveButtons(buttons);
    Button answer = Button(offered);
    if (std::popcount(unsigned(offered)) > 1) {
        Button wanted = defaultAnswer;
        if (!answers.empty()) {
            wanted = answers.front();
            answers.pop_front();
        }
        answer = offeredAnswer(wanted, offered);
    }
    record({messageTypeName(type), text, buttons, title, buttonName(answer)});
    return answer;
}

QString ScriptedInteraction::saveFileName(const QString& title, const QString& filter,
                                          const QString& defaultExtension) {
    QString fileName;
    if (!fileNames.empty()) {
        fileName = withDefaultExtension(fileNames.front(), defaultExtension);
        fileNames.pop_front();
    }
    record({QStringLiteral("save"), title, 0, {}, fileName});
    return fileName;
}

QString ScriptedInteraction::openFileName(const QString& title, const QString& filter) {
    QString fileName;
    if (!fileNames.empty()) {
        fileName = fileNames.front();
        fileNames.pop_front();
    }
    record({QStringLiteral("open"), title, 0, {}, fileName});
    return fileName;
}

int ScriptedInteraction::execModal(QWidget& screen) {
    // Recorded before the screen runs, so that what it shows comes after it.
    record({QStringLiteral("modal"), screen.windowTitle(), 0, {}, {}});
    const std::size_t entry = shown_.size() - 1;
    QPointer<QWidget> guard(&screen);
    screen.show();
    QCoreApplication::processEvents();
    const int result = onModal ? onModal(screen) : int(QDialog::Rejected);
    if (guard && guard->isVisible()) {
        closeWithResult(*guard, result);
    }
    if (entry < shown_.size()) {
        shown_[entry].answer = modalResultName(result);
    }
    return result;
}

void ScriptedInteraction::showModeless(QWidget& screen) {
    record({QStringLiteral("modeless"), screen.windowTitle(), 0, {}, {}});
    screen.show();
}

void ScriptedInteraction::print(const PrintJob& job) {
    record({QStringLiteral("print"), job.title, 0, {}, {}});
    if (onPrint) {
        onPrint(job, false);
    }
}

void ScriptedInteraction::printPreview(const PrintJob& job) {
    record({QStringLiteral("preview"), job.title, 0, {}, {}});
    if (onPrint) {
        onPrint(job, true);
    }
}

void ScriptedInteraction::openWithAssociatedProgram(const QString& path) {
    record({QStringLiteral("open-with"), path, 0, {}, {}});
}

QStringList ScriptedInteraction::texts(const QString& kind) const {
    QStringList result;
    for (const Shown& entry : shown_) {
        if (kind.isEmpty() || entry.kind == kind) {
            result << entry.text;
        }
    }
    return result;
}

void ScriptedInteraction::record(Shown entry) {
    shown_.push_back(std::move(entry));
    if (onShown) {
        onShown(shown_.back());
    }
}

// ---------------------------------------------------------------------------------------------
// The process-wide interaction

namespace {

Interaction* installedInteraction = nullptr;

WidgetInteraction& defaultInteraction() {
    static WidgetInteraction instance;
    return instance;
}

} // namespace

Interaction& interaction() {
    return installedInteraction ? *installedInteraction : defaultInteraction();
}

void installInteraction(Interaction* interaction) {
    installedInteraction = interaction;
}

InteractionGuard::InteractionGuard(Interaction& installed)
    : previous_(installedInteraction) {
    installedInteraction = &installed;
}

InteractionGuard::~InteractionGuard() {
    installedInteraction = previous_;
}

} // namespace ui
