/*
 * Opens the routing screen against a test database and checks how the company in use shapes it:
 * captions, tabs, buttons, default dates, company list and operation context. A test inserts
 * companies, sets the session's company and only then opens the screen, since the screen takes its
 * starting state from the session. A scripted user stands in for dialogs and records what was
 * shown. A second fixture fills the database with generated orders and follows marks, printing,
 * export and colours through the lists.
 */
#include "enginetest.h"

#include "hostdb/hostdb.h"
#include "routing/mainscreen.h"
#include "session/datamodule.h"
#include "ui/common/datagrid.h"
#include "ui/interaction/interaction.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

using dbengine::Query;

namespace {

// Base fixture of the screen tests. The usual order is addCompany, useCompany, openScreen;
// chooseCompany then changes the company on a screen already open.
class MainScreenTest : public EngineTest {
protected:
    void addCompany(int codigo, const QString& nome, const QVariant& layout) {
        Query(db(), "INSERT INTO VORTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (:c, :n)")
            .bind("c", codigo)
            .bind("n", nome)
            .exec();
        // An invalid QVariant means no PARAMETROS row at all. A null QVariant that has a type is
        // still valid, so it gets a row whose layout is NULL; the two cases are tested apart.
        if (layout.isValid())
            Query(db(), "INSERT INTO VORTA_VEN.PARAMETROS (CODIGO_EMPRESA, LAYOUT_EXPORTACAO_DADOS, "
                        "ROTEIRIZAR_PEDIDOS, ROTEIRIZAR_PEDIDOS_FILTRO) VALUES (:c, :l, 'A', 'E')")
                .bind("c", codigo)
                .bind("l", layout)
                .exec();
    }
    void useCompany(int codigo) {
        // The function is called for its effect on the session, so the result of the SELECT is
        // dropped. It has to run before openScreen for the screen to start on this company.
        Query(db(), "SELECT VORTA.PKG_VORTA.SET_EMPRESA(:e) FROM DUAL").bind("e", codigo).open();
    }

    std::unique_ptr<TF_IntegracaoPedidosRoteirizacao> openScreen() {
        auto screen = std::make_unique<TF_IntegracaoPedidosRoteirizacao>();
        screen->show();
        QApplication::processEvents();
        return screen;
    }
    // Asks for the tab's own visibility flag, not whether the page is the current one, so it works
    // for pages inside another tab that is not in front.
    static bool tabShown(QTabWidget* pages, QWidget* page) {
        return pages->isTabVisible(pages->indexOf(page));
    }
    static void chooseCompany(TF_IntegracaoPedidosRoteirizacao& screen, int codigo) {
        const int index = screen.cmbEmpresa->findData(codigo);
        // A fatal assertion leaves only this helper, not the calling test, which goes on with the
        // company unchanged; callers therefore check codigoEmpresa() or the context afterwards.
        ASSERT_GE(index, 0);
        screen.cmbEmpresa->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt keeps for choices made by the user, so
        // the signal is sent by hand to imitate one.
        emit screen.cmbEmpresa->activated(index);
        QApplication::processEvents();
    }

    ui::ScriptedInteraction user;
    // Built from user, so it must be declared after it; members are destroyed in reverse order and
    // the guard goes first.
    ui::InteractionGuard guard{user};
};

// One layout code and the screen expected for it. The ravex flag covers what only that layout
// changes: the "Enviar" captions, vehicle column 2, and the missing product and customer tabs.
struct LayoutCase {
    const char* name;
    QVariant layout;
    const char* caption;
    bool returnShown;
    bool initialLoadShown;
    bool ravex;
};

TEST_P(MainScreenTest, LayoutShapesTheScreen) {
    const LayoutCase cases[] = {
        {"generic", 1, "Integração Pedidos Roteirizador", false, false, false},
        {"visilog", 2, "Integração Pedidos - Visilog", true, false, false},
        {"pathfind", 3, "Integração Pedidos Pathfind", true, true, false},
        {"ravex", 4, "Integração Pedidos Ravex 2.0", true, true, true},
        {"roadnet", 5, "Integração Pedidos Roadnet", true, true, false},
        {"unknown code", 9, "Integração Roteirização", false, false, false},
        {"empty code", QVariant(QMetaType(QMetaType::Int)), "Integração Roteirização", false, false, false},
        {"no parameter row", QVariant(), "Integração Roteirização", false, false, false},
    };
    int codigo = 1;
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        addCompany(codigo, QString("Empresa %1").arg(codigo), c.layout);
        // The company code is used and then advanced, so each case has a company of its own in the
        // shared database: codes 1 to 8, unrelated to the layout code. The unknown layout 9, for
        // instance, belongs to company 6.
        useCompany(codigo++);
        const auto screen = openScreen();
        EXPECT_EQ(screen->windowTitle(), QString(c.caption));
        // isHidden() tells whether the widget itself was hidden. isVisible() would also be false
        // for a widget on a page that is not in front, and would mix up the two.
        EXPECT_EQ(!screen->B_ProcessarRetorno->isHidden(), c.returnShown);
        EXPECT_EQ(tabShown(screen->pgPedidos, screen->tabPedidoRoteirizado), c.returnShown);
        EXPECT_EQ(tabShown(screen->pgPrincipal, screen->tbCargaInicial), c.initialLoadShown);
        EXPECT_EQ(screen->B_Gerar->text(), QString(c.ravex ? "Enviar" : "&Gerar"));
        EXPECT_EQ(screen->btnCargaVeiculos->text(), QString(c.ravex ? "Enviar" : "Gerar"));
        // Two conditions meet here: Pathfind and Roadnet show the initial load with products and
        // customers, Ravex shows the initial load without them, and the other layouts have no
        // initial load.
        EXPECT_EQ(tabShown(screen->pgCargaInicial, screen->tbProdutos), c.initialLoadShown && !c.ravex);
        EXPECT_EQ(tabShown(screen->pgCargaInicial, screen->tbCargaClientes), c.initialLoadShown && !c.ravex);
        EXPECT_EQ(!screen->cxGridVeiculos->view()->isColumnHidden(2), c.ravex);
        EXPECT_EQ(screen->pgPrincipal->currentWidget(), screen->tabPedidos);
        EXPECT_EQ(screen->pgPedidos->currentWidget(), screen->tabPedidoPendente);
        EXPECT_TRUE(screen->pnlProgressBar->isHidden());
    }
}

// The caption belongs to the company the screen opened with, while tabs and buttons follow the
// choice. Starting from layout 1, choosing company 3 brings the return button and both tabs, yet
// the title stays that of layout 1.
TEST_P(MainScreenTest, ChoosingAnotherCompanyChangesVisibilitiesButNotTheCaption) {
    addCompany(1, "Generica", 1);
    addCompany(3, "Pathfind", 3);
    useCompany(1);
    const auto screen = openScreen();
    // Checked before the choice, so that the button seen later is known to come from it.
    ASSERT_TRUE(screen->B_ProcessarRetorno->isHidden());
    chooseCompany(*screen, 3);
    EXPECT_EQ(screen->codigoEmpresa(), 3);
    EXPECT_EQ(screen->windowTitle(), QString("Integração Pedidos Roteirizador"));
    EXPECT_FALSE(screen->B_ProcessarRetorno->isHidden());
    EXPECT_TRUE(tabShown(screen->pgPedidos, screen->tabPedidoRoteirizado));
    EXPECT_TRUE(tabShown(screen->pgPrincipal, screen->tbCargaInicial));
}

// Operations run from the screen see the chosen company and report on the progress panel.
TEST_P(MainScreenTest, OperationContextFollowsTheChosenCompanyAndMovesTheProgressPanel) {
    addCompany(1, "Generica", 1);
    addCompany(3, "Pathfind", 3);
    useCompany(1);
    const auto screen = openScreen();
    chooseCompany(*screen, 3);
    // Taken after chooseCompany, so it has to describe company 3 and not company 1, with which the
    // screen was opened.
    const ops::OperationContext context = screen->operationContext();
    EXPECT_EQ(context.company.codigo(), 3);
    // The company was inserted as "Pathfind"; the context is expected to give the name in
    // capitals.
    EXPECT_EQ(context.company.nome(), "PATHFIND");
    EXPECT_EQ(context.company.layout(), ops::Layout::Pathfind);
    EXPECT_EQ(screen->Q_Parametros.rows.value(0, "LAYOUT_EXPORTACAO_DADOS").toInt(), 3);
    // Compares addresses: the context must refer to the very object the fixture's guard installed,
    // not to another interaction.
    EXPECT_EQ(&context.interaction, &user);

    // A total of 4 and two steps must leave the bar at 2 of 4 with the panel showing; finish()
    // then hides the panel although the total was not reached.
    context.progress.start("Gerando arquivo /tmp/REMESSA_PEDIDO.txt...", 4);
    context.progress.step();
    context.progress.step();
    EXPECT_FALSE(screen->pnlProgressBar->isHidden());
    EXPECT_EQ(screen->cxProgressBar->maximum(), 4);
    EXPECT_EQ(screen->cxProgressBar->value(), 2);
    EXPECT_EQ(screen->cxLblProgressBar->text(), "Gerando arquivo /tmp/REMESSA_PEDIDO.txt...");
    context.progress.finish();
    EXPECT_TRUE(screen->pnlProgressBar->isHidden());
}

TEST_P(MainScreenTest, RoadnetInitialLoadNeverShowsVehicles) {
    addCompany(5, "Roadnet", 5);
    useCompany(5);
    const auto screen = openScreen();
    // The vehicles page is made current before the initial load is brought to the front, so the
    // test also holds that the screen moves off a page whose tab is hidden.
    screen->pgCargaInicial->setCurrentWidget(screen->tbVeiculos);
    screen->pgPrincipal->setCurrentWidget(screen->tbCargaInicial);
    EXPECT_FALSE(tabShown(screen->pgCargaInicial, screen->tbVeiculos));
    EXPECT_TRUE(tabShown(screen->pgCargaInicial, screen->tbProdutos));
    EXPECT_TRUE(tabShown(screen->pgCargaInicial, screen->tbCargaClientes));
    EXPECT_NE(screen->pgCargaInicial->currentWidget(), screen->tbVeiculos);
}

TEST_P(MainScreenTest, PeriodDefaultsFromTheServerClock) {
    addCompany(1, "Empresa", 3);
    useCompany(1);
    // Moves the server clock three days back before the screen opens. With both clocks equal,
    // dates taken from the local machine would pass unnoticed.
    hostdb::setServerClockOffset(db(), -3 * 86400);
    const QDate today = QDateTime::currentDateTime().addSecs(-3 * 86400).date();
    const auto screen = openScreen();
    EXPECT_EQ(screen->edtDataFinal->date(), today);
    // The orders' period reaches 30 days back and that of the initial load 360, both counted from
    // the server's date.
    EXPECT_EQ(screen->edtDataInicial->date(), today.addDays(-30));
    EXPECT_EQ(screen->cxDtFinalCargaDados->date(), today);
    EXPECT_EQ(screen->cxDtInicialCargaDados->date(), today.addDays(-360));
}

TEST_P(MainScreenTest, CompanyListShowsPermittedCompaniesWithTheirCode) {
    addCompany(2, "Beta", 1);
    addCompany(11, "Alfa", 1);
    useCompany(11);
    const auto screen = openScreen();
    ASSERT_EQ(screen->cmbEmpresa->count(), 2);
    // The list runs by code and not by name: 2 comes before 11 although "Alfa" sorts before
    // "Beta". Codes below 10 are padded to two digits.
    EXPECT_EQ(screen->cmbEmpresa->itemText(0), QString("02 - Beta"));
    EXPECT_EQ(screen->cmbEmpresa->itemText(1), QString("11 - Alfa"));
    EXPECT_EQ(screen->codigoEmpresa(), 11);
}

// With the demonstration data: the lists load, marks follow the grid's filter, and the held-back
// list prints or says why not.
class MainScreenDemoTest : public MainScreenTest {
protected:
    void SetUp() override {
        MainScreenTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be looked for
        // here before the database is filled.
        if (IsSkipped())
            return;
        hostdb::DemoOptions options;
        options.orders = 300;
        options.companies = 3;
        // The seed is fixed and the three companies match the codes 1 to 3 that
        // screenWithPendingOrders tries.
        options.seed = 7;
        hostdb::generateDemo(db(), options);
    }
    // The company of the demo whose pending list of the default period is the longest.
    std::unique_ptr<TF_IntegracaoPedidosRoteirizacao> screenWithPendingOrders() {
        // Stays null when no company has pending orders, which is why each caller asserts the
        // result first. On equal counts the earlier company is kept, and a screen that is not
        // longer than the best is destroyed at the end of its turn.
        std::unique_ptr<TF_IntegracaoPedidosRoteirizacao> best;
        int most = 0;
        for (int codigo = 1; codigo <= 3; ++codigo) {
            useCompany(codigo);
            auto screen = openScreen();
            screen->B_LocalizarClick();
            if (screen->Q_Pedidos.rows.rowCount() > most) {
                most = screen->Q_Pedidos.rows.rowCount();
                best = std::move(screen);
            }
        }
        return best;
    }
};

TEST_P(MainScreenDemoTest, MarksFollowTheRowsTheGridShows) {
    const auto screen = screenWithPendingOrders();
    ASSERT_TRUE(screen);
    ui::DataGrid& grid = *screen->cxGridPendentes;
    ASSERT_GE(grid.visibleRowCount(), 3);
    // Filter the grid down to one order number.
    const int pedidoColumn = grid.model()->columnOf("SEQUENCIAL_PEDIDO");
    // Taking the number from a loaded row ensures that the filter keeps at least one row.
    const QString pedido = screen->Q_Pedidos.rows.value(0, "SEQUENCIAL_PEDIDO").toString();
    grid.setFilterText(pedidoColumn, pedido);
    const int shown = grid.visibleRowCount();
    ASSERT_GE(shown, 1);
    // Some rows must be filtered out, or marking the visible rows could not be told from marking
    // them all.
    ASSERT_LT(shown, screen->Q_Pedidos.rows.rowCount());

    screen->b_SelecionarTodos->click();
    EXPECT_EQ(screen->ColetaSelecionados(screen->Q_Pedidos), shown);
    // Besides returning the number of marked rows, ColetaSelecionados leaves them in CLAUSULA_IN
    // under key 1, so both counts have to agree.
    Query scratch(db(), "SELECT COUNT(*) FROM VORTA.CLAUSULA_IN WHERE CHAVE = 1");
    EXPECT_EQ(scratch.scalar().toInt(), shown);

    grid.clearFilters();
    // Without the filter the inversion reaches every row: with 40 rows and 1 marked, 39 are marked
    // now, and inverting again brings back the 1.
    screen->b_InverterSelecao->click();
    EXPECT_EQ(screen->ColetaSelecionados(screen->Q_Pedidos), screen->Q_Pedidos.rows.rowCount() - shown);
    screen->b_InverterSelecao->click();
    EXPECT_EQ(screen->ColetaSelecionados(screen->Q_Pedidos), shown);
    screen->b_DesmarcarTodos->click();
    EXPECT_EQ(screen->ColetaSelecionados(screen->Q_Pedidos), 0);
}

TEST_P(MainScreenDemoTest, ReloadingAListClearsItsMarks) {
    const auto screen = screenWithPendingOrders();
    ASSERT_TRUE(screen);
    screen->b_SelecionarTodos->click();
    // Without marks at this point the zero after the reload would prove nothing.
    ASSERT_GT(screen->ColetaSelecionados(screen->Q_Pedidos), 0);
    screen->B_LocalizarClick();
    EXPECT_EQ(screen->ColetaSelecionados(screen->Q_Pedidos), 0);
}

TEST_P(MainScreenDemoTest, HeldBackPrintPreviewOrMessage) {
    const auto screen = screenWithPendingOrders();
    ASSERT_TRUE(screen);
    screen->SpeedButton3Click(); // list not loaded yet
    EXPECT_EQ(user.texts("information"),
              QStringList{"ATENÇÃO! Não existem dados inconsistentes visíveis para a impressão"});

    // The page in front decides which list B_LocalizarClick loads, so the held-back page must be
    // chosen before the call.
    screen->pgPedidos->setCurrentWidget(screen->tabPedidosInconsistente);
    screen->B_LocalizarClick();
    // Drops the message of the first attempt, so that the counts below belong to the second alone.
    user.clear();
    ui::PrintJob previewed;
    // The job is copied out of the callback so its page settings can be checked after the click
    // has returned.
    user.onPrint = [&](const ui::PrintJob& job, bool) { previewed = job; };
    screen->SpeedButton3Click();
    // The generated data may or may not hold back orders for this company, so both outcomes are
    // accepted, each with its own check.
    if (screen->Q_PedidosInconsistente.rows.isEmpty()) {
        EXPECT_EQ(user.texts("information").size(), 1);
    } else {
        EXPECT_EQ(user.texts("preview").size(), 1);
        // A4 landscape, right and bottom margins 12.7 mm, header and footer 6.35 mm, maximised.
        EXPECT_TRUE(previewed.landscape);
        EXPECT_EQ(previewed.marginRightMm, 12.7);
        EXPECT_EQ(previewed.marginBottomMm, 12.7);
        EXPECT_EQ(previewed.headerMm, 6.35);
        EXPECT_EQ(previewed.footerMm, 6.35);
        EXPECT_TRUE(previewed.maximized);
        EXPECT_EQ(screen->Q_PedidosInconsistente.rows.value(0, "SITUACAO_SINTEGRA").toString(),
                  QString("Bloqueado na SEFAZ"));
    }
}

TEST_P(MainScreenDemoTest, ExportOfAnEmptyListDoesNothing) {
    addCompany(9, "Sem pedidos", 3);
    useCompany(9);
    const auto screen = openScreen();
    screen->B_LocalizarClick();
    ASSERT_TRUE(screen->Q_Pedidos.rows.isEmpty());
    screen->btnExportaExcel->click();
    // Neither a message nor a file dialog may appear, so the record of the scripted user has to be
    // empty.
    EXPECT_TRUE(user.shown().empty());
}

TEST_P(MainScreenDemoTest, SentGridDrawsCancelledOrdersInRed) {
    const auto screen = screenWithPendingOrders();
    ASSERT_TRUE(screen);
    screen->pgPedidos->setCurrentWidget(screen->tabPedidoEnviado);
    screen->B_LocalizarClick();
    const dbengine::DataSet& rows = screen->Q_PedidosEnviados.rows;
    const ui::DataSetModel& model = *screen->cxGridEnviados->model();
    for (int row = 0; row < rows.rowCount(); ++row) {
        const QString situacao = rows.value(row, "SITUACAO").toString();
        // "C" and "R" are the two situations drawn in red; each other value must be black.
        const QColor expected = (situacao == "C" || situacao == "R") ? QColor(Qt::red) : QColor(Qt::black);
        EXPECT_EQ(model.data(model.index(row, 1), Qt::ForegroundRole).value<QColor>(), expected) << row;
    }
}

TEST_P(MainScreenDemoTest, GerarHidesTheProgressPanelAgain) {
    const auto screen = screenWithPendingOrders();
    ASSERT_TRUE(screen);
    screen->B_Gerar->click();
    // How the run ends is left open; the test holds only that the panel is hidden once click() has
    // returned.
    EXPECT_TRUE(screen->pnlProgressBar->isHidden());
}

// A TEST_P runs only when its fixture is instantiated, and the derived fixture needs a line of its
// own. Its tests are its own too: those of MainScreenTest are not repeated with the demonstration
// data.
INSTANTIATE_ENGINE_TEST_SUITE_P(MainScreenTest);
INSTANTIATE_ENGINE_TEST_SUITE_P(MainScreenDemoTest);

} // namespace
