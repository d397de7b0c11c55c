/*
 * Checks how the program talks to its user: file dialog helpers, the scripted interaction used by
 * tests, the process-wide interaction, the widget one and the page layout of print jobs.
 * ScriptedInteraction answers from queues and hooks and records each exchange, so its tests
 * compare that record. WidgetInteraction opens real modal dialogs that block the caller, so its
 * tests arrange the answer first, by whenModalShows() or a timer, and only then make the call.
 * Print jobs are rendered to PDF files in a temporary folder and compared by page count and page
 * layout.
 */
#include "widgetinteraction.h"
#include "modalguard.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

using ui::Button;
using ui::ScriptedInteraction;

namespace {

// Finds the button by its visible caption. If none matches, nothing is clicked and the box stays
// open.
void clickButton(QMessageBox& box, const QString& caption) {
    for (QAbstractButton* button : box.buttons()) {
        if (button->text() == caption) {
            button->click();
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// File dialog helpers

struct FilterCase {
    const char* system;
    const char* qt;
};

// Runs once for each FilterCase listed below.
class FileFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FileFilterTest, SystemFilterBecomesQtFilterWithBothSpellings) {
    EXPECT_EQ(ui::qtFileFilter(QString::fromUtf8(GetParam().system)), QString::fromUtf8(GetParam().qt));
}

// A system filter alternates label and patterns between bars; the Qt form puts the patterns in
// brackets after the label. Each pattern appears in both cases, because file names can be
// case-sensitive: "*.RET" becomes "*.RET *.ret". Patterns already in the label are not repeated,
// and "*.*" has no letters to vary.
INSTANTIATE_TEST_SUITE_P(
    Filters, FileFilterTest,
    ::testing::Values(FilterCase{"Excel XLSX (*.xlsx)|*.XLSX|Excel XLS (*.xls)|*.XLS",
                                 "Excel XLSX (*.xlsx *.XLSX);;Excel XLS (*.xls *.XLS)"},
                      FilterCase{"Arquivos texto|*.txt;*.csv", "Arquivos texto (*.txt *.TXT *.csv *.CSV)"},
                      FilterCase{"Todos os arquivos (*.*)|*.*", "Todos os arquivos (*.*)"},
                      FilterCase{"Retorno Pathfind|*.RET", "Retorno Pathfind (*.RET *.ret)"}));

struct ExtensionCase {
    const char* typed;
    const char* defaultExtension;
    const char* chosen;
};

// Runs once for each ExtensionCase listed below.
class DefaultExtensionTest : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(DefaultExtensionTest, AppendedOnlyToANameWithoutExtension) {
    EXPECT_EQ(ui::withDefaultExtension(QString::fromUtf8(GetParam().typed),
                                       QString::fromUtf8(GetParam().defaultExtension)),
              QString::fromUtf8(GetParam().chosen));
}

// Only a dot in the last path component counts, so "pasta.v2/relatorio" still gets its extension.
// ".txt" and "txt" style defaults both add a single dot. An empty name stays empty, which keeps a
// cancelled dialog recognisable.
INSTANTIATE_TEST_SUITE_P(
    Names, DefaultExtensionTest,
    ::testing::Values(ExtensionCase{"/tmp/relatorio", "Null", "/tmp/relatorio.Null"},
                      ExtensionCase{"/tmp/relatorio.XLSX", "Null", "/tmp/relatorio.XLSX"},
                      ExtensionCase{"/tmp/pasta.v2/relatorio", "xls", "/tmp/pasta.v2/relatorio.xls"},
                      ExtensionCase{"relatorio", ".txt", "relatorio.txt"},
                      ExtensionCase{"relatorio", "", "relatorio"}, ExtensionCase{"", "Null", ""}));

// ---------------------------------------------------------------------------------------------
// ScriptedInteraction

TEST(ScriptedInteractionTest, QuestionsTakeQueuedAnswersThenTheDefault) {
    ScriptedInteraction scripted;
    // Two queued answers serve three questions: q1 takes Yes, q2 takes No, and q3 finds the queue
    // empty and gets the default.
    scripted.answers = {Button::Yes, Button::No};
    scripted.defaultAnswer = Button::Yes;

    scripted.inform(QStringLiteral("aviso")); // one button: no answer consumed
    EXPECT_TRUE(scripted.confirm(QStringLiteral("q1")));
    scripted.warn(QStringLiteral("cuidado"));
    EXPECT_FALSE(scripted.confirm(QStringLiteral("q2")));
    EXPECT_TRUE(scripted.confirm(QStringLiteral("q3"))); // queue empty: default

    ASSERT_EQ(scripted.shown().size(), 5U);
    const std::vector<std::pair<QString, QString>> expected{{"information", "ok"},
                                                            {"confirmation", "yes"},
                                                            {"warning", "ok"},
                                                            {"confirmation", "no"},
                                                            {"confirmation", "yes"}};
    // Entries are recorded in call order; the index is printed on failure to tell which one
    // differs.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(scripted.shown()[i].kind, expected[i].first) << i;
        EXPECT_EQ(scripted.shown()[i].answer, expected[i].second) << i;
    }
    EXPECT_EQ(scripted.texts(QStringLiteral("confirmation")), (QStringList{"q1", "q2", "q3"}));
    // The offered buttons are kept as a bit mask, not as a list.
    EXPECT_EQ(scripted.shown()[1].buttons, int(Button::Yes) | int(Button::No));
}

// With only OK and Cancel offered, a queued Yes counts as OK and a queued No as Cancel. The third
// message offers no choice, so it returns OK without touching the queue, and one of the three
// answers is left.
TEST(ScriptedInteractionTest, AnswerNotOfferedBecomesItsCounterpart) {
    ScriptedInteraction scripted;
    scripted.answers = {Button::Yes, Button::No, Button::Yes};
    const ui::Buttons okCancel = int(Button::Ok) | int(Button::Cancel);
    EXPECT_EQ(scripted.message(ui::MessageType::Confirmation, "a", okCancel), Button::Ok);
    EXPECT_EQ(scripted.message(ui::MessageType::Confirmation, "b", okCancel), Button::Cancel);
    EXPECT_EQ(scripted.message(ui::MessageType::Error, "c", 0), Button::Ok); // no buttons: OK
    EXPECT_EQ(scripted.answers.size(), 1U);
}

TEST(ScriptedInteractionTest, FileDialogsAnswerFromTheQueueOrAreCancelled) {
    ScriptedInteraction scripted;
    // Three names for five dialogs: save and open draw from the same queue in call order, and the
    // last two find it empty, which counts as cancelling.
    scripted.fileNames = {QStringLiteral("/tmp/grid"), QStringLiteral("/tmp/grid.XLSX"),
                          QStringLiteral("/tmp/retorno.txt")};
    const QString filter = QStringLiteral("Excel XLSX (*.xlsx)|*.XLSX");

    // The added extension is the default one passed in, not one derived from the filter; the next
    // call shows that a typed extension is kept.
    EXPECT_EQ(scripted.saveFileName("Exportar", filter, "Null"), QStringLiteral("/tmp/grid.Null"));
    EXPECT_EQ(scripted.saveFileName("Exportar", filter, "Null"), QStringLiteral("/tmp/grid.XLSX"));
    EXPECT_EQ(scripted.openFileName("Abrir", filter), QStringLiteral("/tmp/retorno.txt"));
    EXPECT_EQ(scripted.saveFileName("Exportar", filter, "Null"), QString()); // cancelled
    EXPECT_EQ(scripted.openFileName("Abrir", filter), QString());

    ASSERT_EQ(scripted.shown().size(), 5U);
    EXPECT_EQ(scripted.shown()[0].kind, QStringLiteral("save"));
    EXPECT_EQ(scripted.shown()[0].text, QStringLiteral("Exportar"));
    EXPECT_EQ(scripted.shown()[2].kind, QStringLiteral("open"));
    EXPECT_EQ(scripted.shown()[3].answer, QString());
}

// With no hook set, the screen must not block the test: it is closed again and the record holds
// its window title and the result.
TEST(ScriptedInteractionTest, ModalScreenIsClosedRejectedByDefault) {
    ScriptedInteraction scripted;
    QDialog screen;
    screen.setWindowTitle(QStringLiteral("Tela"));
    EXPECT_EQ(scripted.execModal(screen), int(QDialog::Rejected));
    EXPECT_FALSE(screen.isVisible());
    ASSERT_EQ(scripted.shown().size(), 1U);
    EXPECT_EQ(scripted.shown()[0].kind, QStringLiteral("modal"));
    EXPECT_EQ(scripted.shown()[0].text, QStringLiteral("Tela"));
    EXPECT_EQ(scripted.shown()[0].answer, QStringLiteral("rejected"));
}

TEST(ScriptedInteractionTest, ModalHookSeesTheScreenShownAndGivesTheResult) {
    ScriptedInteraction scripted;
    QDialog screen;
    screen.setWindowTitle(QStringLiteral("Tela"));
    bool visibleInHook = false;
    // The hook stands in for the user: it runs while the screen is open, and its return value
    // becomes the dialog's result.
    scripted.onModal = [&](QWidget& shown) {
        visibleInHook = shown.isVisible();
        scripted.inform(QStringLiteral("durante"));
        return int(QDialog::Accepted);
    };
    EXPECT_EQ(scripted.execModal(screen), int(QDialog::Accepted));
    EXPECT_TRUE(visibleInHook);
    EXPECT_FALSE(screen.isVisible());
    EXPECT_EQ(screen.result(), int(QDialog::Accepted));
    // The screen comes first in the record, then what was shown while it was open.
    EXPECT_EQ(scripted.texts(), (QStringList{"Tela", "durante"}));
    // The entry is created before the hook runs, yet its answer is known only afterwards, so it
    // has to be filled in later.
    EXPECT_EQ(scripted.shown()[0].answer, QStringLiteral("accepted"));
}

// A bare QWidget has no accept() or reject(), so it takes a different path from QDialog but must
// end the same way.
TEST(ScriptedInteractionTest, PlainWidgetScreenIsClosedToo) {
    ScriptedInteraction scripted;
    QWidget screen;
    EXPECT_EQ(scripted.execModal(screen), int(QDialog::Rejected));
    EXPECT_FALSE(screen.isVisible());
}

TEST(ScriptedInteractionTest, PrintJobsReachTheHookAndEveryEntryTheShownHook) {
    ScriptedInteraction scripted;
    std::vector<std::pair<QString, bool>> printed;
    QStringList seen;
    // The flag tells the two routes apart: false for print(), true for printPreview(). Opening a
    // file does not reach this hook, only onShown.
    scripted.onPrint = [&](const ui::PrintJob& job, bool preview) {
        printed.emplace_back(job.title, preview);
    };
    scripted.onShown = [&](const ui::Shown& entry) { seen << entry.kind; };
    QTextDocument document(QStringLiteral("linha"));
    ui::PrintJob job;
    job.title = QStringLiteral("Relatório");
    job.document = &document;

    scripted.print(job);
    scripted.printPreview(job);
    scripted.openWithAssociatedProgram(QStringLiteral("/tmp/a.xlsx"));

    EXPECT_EQ(printed, (std::vector<std::pair<QString, bool>>{{"Relatório", false}, {"Relatório", true}}));
    EXPECT_EQ(seen, (QStringList{"print", "preview", "open-with"}));
    EXPECT_EQ(scripted.texts(QStringLiteral("open-with")), QStringList{"/tmp/a.xlsx"});
}

// ---------------------------------------------------------------------------------------------
// The process-wide interaction

TEST(ProcessInteractionTest, GuardsInstallAndRestoreInOrder) {
    ui::WidgetInteraction widgets;
    // The default is kept as a pointer to this local object, so the last line of the test has to
    // clear it before the object goes out of scope.
    ui::setDefaultInteraction(&widgets);
    EXPECT_EQ(&ui::interaction(), &widgets);
    ScriptedInteraction outer;
    ScriptedInteraction inner;
    {
        // Each guard puts back the interaction it found, so nested scopes unwind from inner to
        // outer to the default.
        const ui::InteractionGuard first(outer);
        EXPECT_EQ(&ui::interaction(), &outer);
        {
            const ui::InteractionGuard second(inner);
            EXPECT_EQ(&ui::interaction(), &inner);
        }
        EXPECT_EQ(&ui::interaction(), &outer);
    }
    EXPECT_EQ(&ui::interaction(), &widgets);
    ui::setDefaultInteraction(nullptr);
}

// The fallback answers without opening anything, so code running with no user interface cannot
// hang on a question, and a question is never agreed to by accident.
TEST(ProcessInteractionTest, WithoutADefaultQuestionsAreAnsweredNoAndDialogsCancelled) {
    // A default left behind by another test would make the checks below meaningless, so the test
    // stops here in that case.
    ASSERT_EQ(ui::defaultInteraction(), nullptr);
    EXPECT_EQ(ui::interaction().message(ui::MessageType::Confirmation, "Continuar?",
                                        int(ui::Button::Yes) | int(ui::Button::No)),
              ui::Button::No);
    EXPECT_TRUE(ui::interaction().openFileName("Abrir", "Texto (*.txt)|*.TXT").isEmpty());
}

// ---------------------------------------------------------------------------------------------
// WidgetInteraction, answered from inside its own dialogs

struct MessageCase {
    ui::MessageType type;
    ui::Buttons buttons;
    const char* clicked;
    QStringList captions; // sorted
    QMessageBox::Icon icon;
    Button answer;
};

class WidgetMessageTest : public ::testing::TestWithParam<MessageCase> {};

// The callback reads the box and clicks; the values it collected are compared once message() has
// returned.
TEST_P(WidgetMessageTest, ShowsPortugueseButtonsAndGivesTheOneClicked) {
    const MessageCase& param = GetParam();
    QStringList captions;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Must be set up before message() is called, since that call blocks until the box is closed.
    whenModalShows([&](QWidget& modal) {
        // Casting to a reference throws std::bad_cast if some other kind of window turns up.
        auto& box = dynamic_cast<QMessageBox&>(modal);
        icon = box.icon();
        for (QAbstractButton* button : box.buttons()) {
            captions << button->text();
        }
        clickButton(box, QString::fromUtf8(param.clicked));
    });
    ui::WidgetInteraction widgets;
    EXPECT_EQ(widgets.message(param.type, QStringLiteral("texto"), param.buttons), param.answer);
    // The order of buttons in a box depends on the platform's style, so both sides are compared
    // sorted.
    captions.sort();
    EXPECT_EQ(captions, param.captions);
    EXPECT_EQ(icon, param.icon);
}

// The last case passes no buttons at all and still expects an OK button, since the box could not
// be closed by a choice otherwise.
INSTANTIATE_TEST_SUITE_P(
    Messages, WidgetMessageTest,
    ::testing::Values(MessageCase{ui::MessageType::Confirmation,
                                  int(Button::Yes) | int(Button::No),
                                  "Não",
                                  {"Não", "Sim"},
                                  QMessageBox::Question,
                                  Button::No},
                      MessageCase{ui::MessageType::Error,
                                  int(Button::Ok) | int(Button::Cancel),
                                  "OK",
                                  {"Cancelar", "OK"},
                                  QMessageBox::Critical,
                                  Button::Ok},
                      MessageCase{
                          ui::MessageType::Warning, 0, "OK", {"OK"}, QMessageBox::Warning, Button::Ok}));

// The report goes straight to the default printer; no printer dialog ever asks which one (when
// the workstation has no printer at all, a warning says so).
TEST(WidgetInteractionTest, PrintAsksForNoPrinter) {
    QTextDocument document;
    document.setPlainText(QStringLiteral("linha"));
    ui::PrintJob job;
    job.title = QStringLiteral("Relatório");
    job.document = &document;
    QStringList shown;
    QTimer poll;
    // Whether a dialog appears depends on the machine having a printer, so a timer polls instead
    // of expecting one. It fires inside the dialog's own event loop, and reject() lets print()
    // return.
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            shown << QString::fromLatin1(modal->metaObject()->className());
            modal->reject();
        }
    });
    poll.start(10);
    ui::WidgetInteraction().print(job);
    poll.stop();
    EXPECT_FALSE(shown.contains(QStringLiteral("QPrintDialog"))) << shown.join(u',').toStdString();
    // No dialog when a printer exists, one warning when none does.
    EXPECT_LE(shown.size(), 1);
}

TEST(WidgetInteractionTest, SaveDialogOffersTheFiltersAndAddsTheDefaultExtension) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QStringList filters;
    whenModalShows([&](QWidget& modal) {
        auto& dialog = dynamic_cast<QFileDialog&>(modal);
        filters = dialog.nameFilters();
        dialog.setDirectory(folder.path());
        dialog.selectFile(QStringLiteral("grid"));
        // Queued, so the dialog is accepted after this callback has returned. The call goes by
        // name because accept() is not public in QFileDialog.
        QMetaObject::invokeMethod(&dialog, "accept", Qt::QueuedConnection);
    });
    ui::WidgetInteraction widgets;
    const QString chosen = widgets.saveFileName(
        QStringLiteral("Exportar dados do grid"),
        QStringLiteral("Excel XLSX (*.xlsx)|*.XLSX|Excel XLS (*.xls)|*.XLS"), QStringLiteral("Null"));
    // The typed "grid" has no extension, so it gets the default "Null" even though the filters
    // offer .XLSX and .XLS.
    EXPECT_EQ(chosen, folder.filePath(QStringLiteral("grid.Null")));
    EXPECT_EQ(filters, (QStringList{"Excel XLSX (*.xlsx *.XLSX)", "Excel XLS (*.xls *.XLS)"}));
}

TEST(WidgetInteractionTest, PlainWidgetRunsModalUntilClosedWithItsResult) {
    QWidget screen;
    whenModalShows([](QWidget& modal) {
        // A plain widget has no result() of its own, so this property carries it. It must be set
        // before close(), which ends the modal run.
        modal.setProperty("modalResult", int(QDialog::Accepted));
        modal.close();
    });
    ui::WidgetInteraction widgets;
    EXPECT_EQ(widgets.execModal(screen), int(QDialog::Accepted));
    EXPECT_FALSE(screen.isVisible());
    // execModal() makes the widget modal only for the call and has to undo that afterwards.
    EXPECT_FALSE(screen.isModal());
}

// ---------------------------------------------------------------------------------------------
// Page layout of print jobs

TEST(RenderPrintJobTest, PageHeaderAndFooterTakeRoomFromTheBodyOnEveryPage) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QTextDocument document;
    QStringList lines;
    // Enough paragraphs to fill several pages; with a single page, a smaller body area might not
    // change the page count.
    for (int i = 0; i < 400; ++i) {
        lines << QStringLiteral("<p>linha %1</p>").arg(i);
    }
    document.setHtml(lines.join(QString()));
    ui::PrintJob job;
    job.document = &document;

    QPdfWriter plain(folder.filePath(QStringLiteral("plain.pdf")));
    const int plainPages = ui::renderPrintJob(job, plain);

    // The bands are deliberately tall: they shrink the body on each page, so the same 400
    // paragraphs must spread over more pages than in the plain run.
    job.pageHeaderHtml = QStringLiteral("<h1>Título</h1><p>Empresa:</p><p>Período:</p><p>.</p><p>.</p>");
    job.pageFooterHtml = QStringLiteral("<p>Pag.: {page} de {pages}</p><p>.</p><p>.</p><p>.</p>");
    QPdfWriter banded(folder.filePath(QStringLiteral("banded.pdf")));
    const int bandedPages = ui::renderPrintJob(job, banded);

    EXPECT_GT(plainPages, 1);
    EXPECT_GT(bandedPages, plainPages);
    EXPECT_EQ(banded.pageLayout().pageSize().id(), QPageSize::A4);
    EXPECT_EQ(banded.pageLayout().orientation(), QPageLayout::Portrait);

    // Same job, only turned: the orientation comes from the job, not from the writer handed in.
    job.landscape = true;
    QPdfWriter landscape(folder.filePath(QStringLiteral("landscape.pdf")));
    ui::renderPrintJob(job, landscape);
    EXPECT_EQ(landscape.pageLayout().orientation(), QPageLayout::Landscape);
}

// A header and a footer placed at their distances from the paper's edges sit in the margins:
// when they fit there the body keeps all its room.
TEST(RenderPrintJobTest, BandsAtTheirDistancesFromTheEdgesLeaveTheBodyItsRoom) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QTextDocument document;
    document.setHtml(QStringLiteral("<p>linha</p>").repeated(400));
    ui::PrintJob job;
    job.document = &document;
    job.landscape = true;
    job.marginLeftMm = job.marginTopMm = job.marginRightMm = job.marginBottomMm = 12.7;
    QPdfWriter plain(folder.filePath(QStringLiteral("plain.pdf")));
    const int plainPages = ui::renderPrintJob(job, plain);

    job.pageHeaderHtml = QStringLiteral("<p style=\"font-size: 7pt;\">Pedidos</p>");
    job.pageFooterHtml = QStringLiteral("<p style=\"font-size: 7pt;\">Pag.: {page}</p>");
    // Bands starting 6.35 mm from the edge have 12.7 - 6.35 = 6.35 mm before the body begins. A
    // line of 7 pt type is about 2.5 mm high, so both fit and the page count stays the same.
    job.headerMm = job.footerMm = 6.35;
    QPdfWriter banded(folder.filePath(QStringLiteral("banded.pdf")));
    EXPECT_EQ(ui::renderPrintJob(job, banded), plainPages);
    // The page's top and bottom margins shrink to the band distances so that the bands can be
    // drawn there, while the side margins keep the job's 12.7 mm.
    const QMarginsF margins = banded.pageLayout().margins(QPageLayout::Millimeter);
    EXPECT_NEAR(margins.top(), 6.35, 0.01);
    EXPECT_NEAR(margins.bottom(), 6.35, 0.01);
    EXPECT_NEAR(margins.right(), 12.7, 0.01);

    // Bands that do not fit there push the body in.
    job.pageHeaderHtml = QStringLiteral("<h1>Título</h1><p>Empresa:</p><p>Período:</p>");
    QPdfWriter tall(folder.filePath(QStringLiteral("tall.pdf")));
    // A heading and two paragraphs need more than the 6.35 mm available, so the body starts lower
    // and the text takes more pages.
    EXPECT_GT(ui::renderPrintJob(job, tall), plainPages);
}

// A default PrintJob has no document; the function must return 0 pages instead of reading through
// the missing one.
TEST(RenderPrintJobTest, NoDocumentPrintsNothing) {
    QTemporaryDir folder;
    QPdfWriter writer(folder.filePath(QStringLiteral("empty.pdf")));
    EXPECT_EQ(ui::renderPrintJob(ui::PrintJob{}, writer), 0);
}

} // namespace
