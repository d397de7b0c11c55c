/*
 * Builds a screen on TF_Single_Form5, sends it key events and button clicks, and checks where the
 * focus lands, what gets typed and when the screen closes. The fixture shows a fresh TF_Teste
 * before each of its cases and waits for its window to become active, since the focus checks
 * depend on that. The modal and show-failure cases build their own screen, because they must set
 * it up before it is shown. The last case looks at the bare TF_Global_Form5 frame without showing
 * it.
 */
#include "datagrid.h"
#include "errorhandler.h"
#include "widgetinteraction.h"
#include "modalguard.h"
#include "tf_single_form5.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A working screen with one control of each kind, in tab order.
class TF_Teste : public TF_Single_Form5 {
public:
    // Widgets are built in the order they are to be visited: Qt's default focus chain follows
    // construction order, so moving a line here changes which control the Enter and Tab cases
    // reach next.
    TF_Teste() {
        setObjectName(QStringLiteral("F_Teste"));
        auto* layout = new QVBoxLayout(body());
        edtPrimeiro = add<QLineEdit>(layout, "edtPrimeiro");
        edtSegundo = add<QLineEdit>(layout, "edtSegundo");
        memObservacao = add<QPlainTextEdit>(layout, "memObservacao");
        memLeitura = add<QPlainTextEdit>(layout, "memLeitura");
        // Read-only stops editing but not focusing, which the read-only case relies on.
        memLeitura->setReadOnly(true);
        grdPlana = add<QTableWidget>(layout, "grdPlana");
        // Three columns give the Enter case a middle one to start from, a last one to reach and a
        // first one to wrap to; the extra rows would show a wrap that wrongly changed the row.
        grdPlana->setRowCount(3);
        grdPlana->setColumnCount(3);
        cxGrid = add<ui::DataGrid>(layout, "cxGrid");
        cxGrid->setFilterRowVisible(false);
        edtUltimo = add<QLineEdit>(layout, "edtUltimo");
        B_Novo = addToolButton(QStringLiteral("B_Novo"), QStringLiteral("&Novo"), QStringLiteral("Incluir"));
    }

    // Filled in by FormShow, so a case can tell whether the name was already recorded during the
    // show step and not only afterwards.
    QString nameSeenInShow;
    // Has to be set before show(), as FormShow reads it only while the screen is being shown.
    bool failInShow = false;

    // Runs the base's step first, so the name read next is the one that step left. The throw comes
    // last, so nameSeenInShow is filled in even when the step fails.
    void FormShow() override {
        TF_Single_Form5::FormShow();
        nameSeenInShow = ui::currentScreenName();
        if (failInShow) {
            throw std::runtime_error("falha ao mostrar");
        }
    }

    QLineEdit* edtPrimeiro;
    QLineEdit* edtSegundo;
    QPlainTextEdit* memObservacao;
    QPlainTextEdit* memLeitura;
    QTableWidget* grdPlana;
    ui::DataGrid* cxGrid;
    QLineEdit* edtUltimo;
    QToolButton* B_Novo;

private:
    // The body becomes the parent and so the owner: the widget is deleted with it, and the
    // pointers kept above must not outlive the screen.
    template <class W> W* add(QVBoxLayout* layout, const char* name) {
        auto* widget = new W(body());
        widget->setObjectName(QString::fromLatin1(name));
        layout->addWidget(widget);
        return widget;
    }
};

class ScreenTest : public ::testing::Test {
protected:
    // Only a widget in the active window gets the keyboard focus, so the focus checks would be
    // unreliable any earlier. A failed ASSERT here keeps the case's body from running.
    void SetUp() override {
        screen = std::make_unique<TF_Teste>();
        screen->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    }

    // Pending events are processed before the check so that the focus change has settled. A failed
    // ASSERT leaves this helper only; the calling case goes on.
    void focus(QWidget* widget) {
        widget->setFocus();
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), widget);
    }

    std::unique_ptr<TF_Teste> screen;
};

// returnPressed must stay silent, which shows that the screen takes the key before the line edit
// acts on it. The main Enter and the keypad's are different Qt keys, so both are tried.
TEST_F(ScreenTest, EnterInALineEditMovesOnAndTypesNothing) {
    screen->edtPrimeiro->setText(QStringLiteral("abc"));
    bool returnPressed = false;
    QObject::connect(screen->edtPrimeiro, &QLineEdit::returnPressed, [&] { returnPressed = true; });
    focus(screen->edtPrimeiro);

    QTest::keyClick(screen->edtPrimeiro, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), screen->edtSegundo);
    EXPECT_EQ(screen->edtPrimeiro->text(), QStringLiteral("abc"));
    EXPECT_FALSE(returnPressed);

    QTest::keyClick(screen->edtSegundo, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(QApplication::focusWidget(), screen->memObservacao);
}

TEST_F(ScreenTest, EnterInAMultiLineTextBoxInsertsALineBreak) {
    screen->memObservacao->setPlainText(QStringLiteral("abc"));
    // setPlainText leaves the cursor at the start; without this move the result would be a line
    // break, then "dabc".
    screen->memObservacao->moveCursor(QTextCursor::End);
    focus(screen->memObservacao);

    QTest::keyClick(screen->memObservacao, Qt::Key_Return);
    QTest::keyClicks(screen->memObservacao, QStringLiteral("d"));

    EXPECT_EQ(screen->memObservacao->toPlainText(), QStringLiteral("abc\nd"));
    EXPECT_EQ(QApplication::focusWidget(), screen->memObservacao);
}

// The screen's rule leaves Enter to any multi-line text box: a read-only one keeps the focus.
TEST_F(ScreenTest, EnterInAReadOnlyTextBoxIsLeftToTheBox) {
    screen->memLeitura->setPlainText(QStringLiteral("abc"));
    focus(screen->memLeitura);
    QTest::keyClick(screen->memLeitura, Qt::Key_Return);
    EXPECT_EQ(screen->memLeitura->toPlainText(), QStringLiteral("abc"));
    EXPECT_EQ(QApplication::focusWidget(), screen->memLeitura);
}

// Starting at row 1, column 1, the presses lead to column 2, then back to column 0 of the same
// row. With column 1 hidden, the third press goes from 0 straight to 2.
TEST_F(ScreenTest, EnterInAPlainTableMovesToTheNextColumnAndWraps) {
    QTableWidget* table = screen->grdPlana;
    focus(table);
    table->setCurrentCell(1, 1);

    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_EQ(table->currentRow(), 1);
    EXPECT_EQ(table->currentColumn(), 2);

    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_EQ(table->currentRow(), 1);
    EXPECT_EQ(table->currentColumn(), 0);
    EXPECT_EQ(QApplication::focusWidget(), table);

    // A hidden column is passed over.
    table->hideColumn(1);
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_EQ(table->currentColumn(), 2);
}

TEST_F(ScreenTest, EnterInALibraryDataGridMovesOn) {
    // The key goes to the grid's inner view, which is what holds the focus, not to the DataGrid
    // around it. Unlike the plain table, it gives up the focus on Enter.
    focus(screen->cxGrid->view());
    QTest::keyClick(screen->cxGrid->view(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), screen->edtUltimo);
}

TEST_F(ScreenTest, OtherKeysAreLeftToTheControls) {
    focus(screen->edtPrimeiro);
    QTest::keyClicks(screen->edtPrimeiro, QStringLiteral("xy"));
    QTest::keyClick(screen->edtPrimeiro, Qt::Key_Tab);
    EXPECT_EQ(screen->edtPrimeiro->text(), QStringLiteral("xy"));
    EXPECT_EQ(QApplication::focusWidget(), screen->edtSegundo);
}

// memObservacao keeps Enter for itself, so it is a good place to show that Esc still gets through
// to the screen.
TEST_F(ScreenTest, EscAnywhereClosesTheScreen) {
    focus(screen->memObservacao);
    QTest::keyClick(screen->memObservacao, Qt::Key_Escape);
    EXPECT_FALSE(screen->isVisible());
}

TEST_F(ScreenTest, ExitButtonComesFirstAndClosesTheScreen) {
    const QList<QToolButton*> buttons =
        screen->ToolBar1->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly);
    QStringList names;
    // The action list follows the display order, so the names come out as the buttons stand on the
    // bar. widgetForAction takes a non-const pointer, hence the cast.
    for (const QAction* action : screen->ToolBar1->actions()) {
        names << screen->ToolBar1->widgetForAction(const_cast<QAction*>(action))->objectName();
    }
    EXPECT_EQ(names, (QStringList{"B_Sair", "B_Novo"}));
    EXPECT_EQ(screen->B_Sair->text(), QStringLiteral("&Sair"));
    EXPECT_EQ(screen->B_Sair->toolTip(), QStringLiteral("Fechar a tela"));
    EXPECT_EQ(screen->B_Sair->size(), QSize(70, 26));
    EXPECT_EQ(screen->B_Novo->size(), QSize(70, 26));
    EXPECT_EQ(screen->Panel_ToolBar->height(), 37);
    EXPECT_EQ(screen->PopupMenu3->actions(), QList<QAction*>{screen->Sair1});
    EXPECT_EQ(screen->Sair1->shortcut(), QKeySequence(Qt::Key_Escape));

    screen->B_Sair->click();
    EXPECT_FALSE(screen->isVisible());
}

TEST_F(ScreenTest, ShowRecordsTheScreenNameAndDestructionClearsIt) {
    EXPECT_TRUE(ui::screenCreated());
    EXPECT_EQ(screen->nameSeenInShow, QStringLiteral("F_Teste")); // the base's step ran first
    EXPECT_EQ(ui::currentScreenName(), QStringLiteral("F_Teste"));
    screen.reset();
    EXPECT_EQ(ui::currentScreenName(), QString());
}

TEST(ScreenModalTest, EscEndsAModalScreenWithRejected) {
    TF_Teste screen;
    screen.B_Novo->setFocus();
    // Must be arranged before execModal, which does not return until the screen closes; the key is
    // sent from a timer inside that loop. The window itself gets the key when no widget has the
    // focus.
    whenModalShows([](QWidget& modal) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &modal, Qt::Key_Escape);
    });
    ui::WidgetInteraction widgets;
    EXPECT_EQ(widgets.execModal(screen), int(QDialog::Rejected));
    EXPECT_FALSE(screen.isVisible());
}

TEST(ScreenModalTest, ErrorInTheShowStepGoesToTheErrorHandler) {
    QStringList messages;
    // The handler refers to the local list, so it is taken out again as soon as show() is over.
    // show() must return normally and leave the screen visible: the error is reported, not thrown
    // on.
    ui::setUnhandledErrorHandler([&](QObject* sender, const QString& message) { messages << message; });
    TF_Teste screen;
    screen.failInShow = true;
    screen.show();
    ui::setUnhandledErrorHandler({});
    EXPECT_EQ(messages, QStringList{"falha ao mostrar"});
    EXPECT_TRUE(screen.isVisible());
}

TEST(ScreenBodyTest, FrameCaptionUntilTheScreenSetsItsOwn) {
    const TF_Global_Form5 frame;
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("<Inserir um Título>"));
    // A body without a layout lets each screen install its own, as TF_Teste does; Qt refuses a
    // second layout on the same widget.
    EXPECT_EQ(frame.body()->layout(), nullptr);
}

} // namespace
