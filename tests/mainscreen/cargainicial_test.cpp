// The page "Carga Inicial" of the main screen: its shape under each layout, the marks over the rows
// the grids show, the loads that write the remittance files and the messages that stop them, the
// customers list, and the Ravex vehicle runs on the monitoring screen against ravex-sim.
#include "enginetest.h"
#include "hostrows.h"
#include "ravexsim.h"

#include "hostdb/hostdb.h"
#include "operations/cargainicial.h"
#include "remittance/estacao.h"
#include "routing/mainscreen.h"
#include "services/tf_integracaomonitoramentoviagens.h"
#include "ui/common/datagrid.h"
#include "ui/common/errorhandler.h"
#include "ui/interaction/interaction.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QUuid>
#include <functional>
#include <set>

using dbengine::Query;

namespace {

// The groups page stops with this message and the vehicles page with semVeiculo. The tests compare
// the whole text, so a change of wording on the screen has to be repeated here.
const QString semRegistro =
    "OPERAÇÃO NÃO PERMITIDA! É necessário selecionar ao menos um registro. Por favor verifique.";
const QString semVeiculo =
    "OPERAÇÃO NÃO PERMITIDA! É necessário selecionar ao menos um veículo. Por favor verifique.";

using Tela = TF_IntegracaoPedidosRoteirizacao;

class CargaInicialTelaTest : public EngineTest {
protected:
    // The handler goes first because a derived fixture installs one that captures the fixture
    // itself. The screen goes before the base's tear-down, so that it does not outlive what the
    // base set up.
    void TearDown() override {
        ui::setUnhandledErrorHandler({});
        screen_.reset();
        EngineTest::TearDown();
    }

    // The screen opened for EMPRESA, as the host opens it.
    Tela& abreTela(int empresa) {
        // The company is set on the connection before the screen is built, because the constructor
        // receives no company.
        Query(db(), "SELECT VORTA.PKG_VORTA.SET_EMPRESA(:e) FROM DUAL").bind("e", empresa).open();
        // The new screen is built before the previous one is destroyed by the assignment. A
        // reference returned by an earlier call is dangling from here on, so each case must use
        // the one it has just received.
        screen_ = std::make_unique<Tela>();
        screen_->show();
        QApplication::processEvents();
        return *screen_;
    }
    // The user goes to "Carga Inicial" and, when given, to one of its sub-pages.
    static void entra(Tela& tela, QWidget* subPagina = nullptr) {
        // The main page is brought to the front before the sub-page, as a user would do it. Events
        // are then processed so that whatever the page changes queued has run before the test
        // looks at the lists.
        tela.pgPrincipal->setCurrentWidget(tela.tbCargaInicial);
        if (subPagina)
            tela.pgCargaInicial->setCurrentWidget(subPagina);
        QApplication::processEvents();
    }
    static bool mostrada(QTabWidget* paginas, QWidget* pagina) {
        return paginas->isTabVisible(paginas->indexOf(pagina));
    }
    // The rows of a list whose mark is set.
    static std::set<int> marcadas(const ScreenQuery& lista) {
        // These are row numbers of the data, not positions in the grid, so a filter on the grid
        // does not change them and rows hidden by it are counted too.
        std::set<int> linhas;
        for (int linha = 0; linha < lista.rows.rowCount(); ++linha)
            if (lista.rows.value(linha, "SELECIONADO").toInt() == 1)
                linhas.insert(linha);
        return linhas;
    }
    // The folder is taken from the company loaded in the screen, so the same helper serves every
    // company. A folder that does not exist gives an empty list.
    static QStringList arquivos(const Tela& tela) {
        return QDir(tela.empresa().pastaRemessa()).entryList(QDir::Files);
    }

    ui::ScriptedInteraction user_;
    ui::InteractionGuard guard_{user_};
    // Declared last and so destroyed first: the screen is gone before the guard and the scripted
    // user it talks to.
    std::unique_ptr<Tela> screen_;
};

// Companies of every shape: 3 Pathfind, 4 Ravex, 5 Roadnet, 1 generic, 9 without parameters.
class FormaDaPaginaTest : public CargaInicialTelaTest {
protected:
    // The layout number doubles as the company code, so company 3 has layout 3. Company 9 has no
    // parameters row at all, which the screen must treat like the generic layout.
    void prepareDatabase() override {
        for (const int layout : {1, 3, 4, 5})
            testsupport::insereEmpresa(db(), layout, QStringLiteral("Layout %1").arg(layout), layout);
        Query(db(),
              "INSERT INTO VORTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (9, 'Sem parâmetros')")
            .exec();
    }
};

TEST_P(FormaDaPaginaTest, TheLayoutChoosesTheSubPagesTheVehicleColumnAndTheCaptions) {
    struct Caso {
        int empresa;
        bool pagina;
        bool produtos, veiculos, clientes;
        bool idRavex;
        const char* gerar;
        const char* gerarVeiculos;
    };
    // The flags follow the order of the struct: company 4 shows the page with vehicles only, shows
    // the Ravex id column and says "Enviar" on both buttons. Companies 1 and 9 have no page, and
    // their captions are the ordinary ones.
    const Caso casos[] = {
        {3, true, true, true, true, false, "&Gerar", "Gerar"},
        {4, true, false, true, false, true, "Enviar", "Enviar"},
        {5, true, true, false, true, false, "&Gerar", "Gerar"},
        {1, false, false, false, false, false, "&Gerar", "Gerar"},
        {9, false, false, false, false, false, "&Gerar", "Gerar"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.empresa);
        Tela& tela = abreTela(caso.empresa);
        EXPECT_EQ(mostrada(tela.pgPrincipal, tela.tbCargaInicial), caso.pagina);
        if (caso.pagina)
            entra(tela);
        // The sub-pages are checked even when the page itself is hidden, so a hidden page must not
        // leave visible sub-pages behind it.
        EXPECT_EQ(mostrada(tela.pgCargaInicial, tela.tbProdutos), caso.produtos);
        EXPECT_EQ(mostrada(tela.pgCargaInicial, tela.tbVeiculos), caso.veiculos);
        EXPECT_EQ(mostrada(tela.pgCargaInicial, tela.tbCargaClientes), caso.clientes);
        // The column exists in the model under every layout and is only hidden in the view, which
        // is why the caption can be checked for all companies.
        const int colunaId = tela.cxGridVeiculos->model()->columnOf("ID_INTEGRACAO_RAVEX");
        EXPECT_EQ(tela.cxGridVeiculos->model()->column(colunaId).caption, QString("ID Ravex"));
        EXPECT_EQ(!tela.cxGridVeiculos->view()->isColumnHidden(colunaId), caso.idRavex);
        EXPECT_EQ(tela.B_Gerar->text(), QString(caso.gerar));
        EXPECT_EQ(tela.btnCargaVeiculos->text(), QString(caso.gerarVeiculos));
        // Entering the page opens the list of the sub-page in front, and only that one.
        QWidget* frente = tela.pgCargaInicial->currentWidget();
        // For a company without the page all three lists must stay closed. For company 4 the
        // vehicles are the only sub-page that can be in front, so the vehicles list is the one
        // open.
        EXPECT_EQ(tela.qryProdutos.active, caso.pagina && frente == tela.tbProdutos);
        EXPECT_EQ(tela.qryVeiculos.active, caso.pagina && frente == tela.tbVeiculos);
        EXPECT_EQ(tela.Q_CargaIinicialCliente.active, caso.pagina && frente == tela.tbCargaClientes);
        if (caso.pagina) {
            // Hiding tabs must not leave a hidden one as the current page; its list would then be
            // opened where the user cannot see it.
            EXPECT_TRUE(mostrada(tela.pgCargaInicial, frente));
        }
    }
}

TEST_P(FormaDaPaginaTest, LeavingTheRavexCompanyHidesItsColumnAndCaptions) {
    Tela& tela = abreTela(4);
    // The entry is looked up by company code, since its position in the box depends on how the
    // companies are listed.
    const int indice = tela.cmbEmpresa->findData(3);
    ASSERT_GE(indice, 0);
    tela.cmbEmpresa->setCurrentIndex(indice);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
    // signal is sent by hand to reach the code that reacts to the choice.
    emit tela.cmbEmpresa->activated(indice);
    QApplication::processEvents();
    EXPECT_TRUE(tela.cxGridVeiculos->view()->isColumnHidden(
        tela.cxGridVeiculos->model()->columnOf("ID_INTEGRACAO_RAVEX")));
    EXPECT_EQ(tela.B_Gerar->text(), QString("&Gerar"));
    EXPECT_EQ(tela.btnCargaVeiculos->text(), QString("Gerar"));
    // Company 3 uses all three sub-pages, so the two that company 4 had hidden must come back.
    for (QWidget* pagina : {tela.tbProdutos, tela.tbVeiculos, tela.tbCargaClientes})
        EXPECT_TRUE(mostrada(tela.pgCargaInicial, pagina));
}

// The demonstration data: company 1 is Pathfind, 2 Roadnet, 3 Visilog, 4 Ravex, each with an
// export folder of its own; groups, vehicles, and customers with orders of the last days.
class CargaInicialDemoTest : public CargaInicialTelaTest {
protected:
    void SetUp() override {
        CargaInicialTelaTest::SetUp();
        // A skip in the base's SetUp returns only from that function. Without this check the
        // demonstration data would be generated although the test is being skipped.
        if (IsSkipped())
            return;
        // The seed is fixed so that repeated runs ask for the same data. The export folders lie
        // under a temporary directory that is removed together with the fixture.
        hostdb::DemoOptions options;
        options.orders = 80;
        options.companies = 4;
        options.seed = 5;
        options.exportFolder = pastas_.path();
        hostdb::generateDemo(db(), options);
        // Errors that no code handles are collected rather than shown, and the tests check that
        // the list is empty or holds just the failure they provoked.
        ui::setUnhandledErrorHandler(
            [this](QObject*, const QString& mensagem) { errosNaoTratados_ << mensagem; });
    }

    QTemporaryDir pastas_;
    remessa::EstacaoTemporaria estacao_{remessa::Estacao{}};
    QStringList errosNaoTratados_;
};

TEST_P(CargaInicialDemoTest, MarksChangeOnlyTheRowsTheGridShows) {
    // Pointers to members let one table describe both lists before any screen exists; they are
    // applied to the open screen with tela.*.
    struct Lista {
        const char* nome;
        QWidget* Tela::*pagina;
        ui::DataGrid* Tela::*grade;
        ScreenQuery Tela::*lista;
        const char* coluna; // filtered by the first row's value
        QPushButton* Tela::*selecionar;
        QPushButton* Tela::*desmarcar;
        QPushButton* Tela::*inverter;
    };
    const Lista listas[] = {
        {"groups", &Tela::tbProdutos, &Tela::cxGridProdutos, &Tela::qryProdutos, "FAMILIA",
         &Tela::btnSelecionarTodosProdutos, &Tela::btnDesmarcarTodosProdutos,
         &Tela::btnInverterSelecaoProdutos},
        {"vehicles", &Tela::tbVeiculos, &Tela::cxGridVeiculos, &Tela::qryVeiculos, "UF_PLACA",
         &Tela::btnSelecionarTodosVeiculos, &Tela::btnDesmarcarTodosVeiculos,
         &Tela::btnInverterSelecaoVeiculos},
    };
    Tela& tela = abreTela(1);
    for (const Lista& lista : listas) {
        SCOPED_TRACE(lista.nome);
        entra(tela, tela.*lista.pagina);
        ui::DataGrid& grade = *(tela.*lista.grade);
        const ScreenQuery& dados = tela.*lista.lista;
        ASSERT_TRUE(dados.active);
        const int coluna = grade.model()->columnOf(lista.coluna);
        // Filtering by the first row's own value guarantees at least one match.
        const QString filtro = dados.rows.value(0, lista.coluna).toString();
        grade.setFilterText(coluna, filtro);
        const std::vector<int> mostradas = grade.visibleSourceRows();
        // The filter has to show some rows and hide others. If it showed them all, the steps below
        // could not tell the visible rows from the whole list.
        ASSERT_GE(mostradas.size(), 1u);
        ASSERT_LT(int(mostradas.size()), dados.rows.rowCount());
        grade.clearFilters();

        // filtradas and resto split the list in two: the rows the filter shows and the rows it
        // hides.
        std::set<int> todas, filtradas(mostradas.begin(), mostradas.end()), resto;
        for (int linha = 0; linha < dados.rows.rowCount(); ++linha) {
            todas.insert(linha);
            if (!filtradas.contains(linha))
                resto.insert(linha);
        }
        struct Passo {
            bool filtra;
            QPushButton* Tela::*botao;
            const char* rotulo;
            std::set<int> esperadas;
        };
        // Each step starts from the marks the previous one left. With five rows, of which the
        // filter shows 0 and 2: select gives {0,2}; inverting without the filter gives {1,3,4};
        // inverting under the filter adds 0 and 2 again, so all five; clearing under the filter
        // leaves {1,3,4}; clearing without it leaves none.
        const Passo passos[] = {
            {true, lista.selecionar, "Selecionando registros...", filtradas},
            {false, lista.inverter, "Invertendo seleção de registros...", resto},
            {true, lista.inverter, "Invertendo seleção de registros...", todas},
            {true, lista.desmarcar, "Desmarcando registros...", resto},
            {false, lista.desmarcar, "Desmarcando registros...", {}},
        };
        int numero = 0;
        for (const Passo& passo : passos) {
            SCOPED_TRACE(++numero);
            if (passo.filtra)
                grade.setFilterText(coluna, filtro);
            else
                grade.clearFilters();
            // Seen while the marks move: the panel and its label.
            QString rotuloVisto;
            bool painelVisto = false;
            // click() runs the whole operation before it returns, so this timer can fire in time
            // only if the operation processes events while it works. That is also what lets the
            // user see the panel; otherwise painelVisto stays false.
            QTimer::singleShot(0, &tela, [&] {
                rotuloVisto = tela.cxLblProgressBar->text();
                painelVisto = !tela.pnlProgressBar->isHidden();
            });
            (tela.*passo.botao)->click();
            // The marks are read over all the data, so a change to a row hidden by the filter
            // fails here.
            EXPECT_EQ(marcadas(dados), passo.esperadas);
            EXPECT_TRUE(painelVisto);
            EXPECT_EQ(rotuloVisto, QString(passo.rotulo));
            // The bar runs over the positions of the visible rows starting at 0, so two visible
            // rows give a maximum of 1, not the size of the whole list.
            EXPECT_EQ(tela.cxProgressBar->maximum(), grade.visibleRowCount() - 1);
            EXPECT_TRUE(tela.pnlProgressBar->isHidden());
            EXPECT_TRUE(tela.cxLblProgressBar->text().isEmpty());
        }
        grade.clearFilters();
    }
    EXPECT_TRUE(user_.shown().empty());
    EXPECT_TRUE(errosNaoTratados_.isEmpty());
}

// Without a mark the load stops at its message and writes nothing, under files and under Ravex.
TEST_P(CargaInicialDemoTest, WithoutAMarkNothingIsWritten) {
    struct Caso {
        int empresa;
        QWidget* Tela::*pagina;
        QPushButton* Tela::*botao;
        QString pergunta;
        QString mensagem;
    };
    // Companies 1 and 2 write files and company 4 sends to Ravex. The question is the same for
    // each kind of record, and the message depends on the page, not on the way of sending.
    const Caso casos[] = {
        {1, &Tela::tbProdutos, &Tela::btnCargaProdutos,
         "Deseja gerar a carga inicial dos produtos selecionados?", semRegistro},
        {1, &Tela::tbVeiculos, &Tela::btnCargaVeiculos,
         "Deseja gerar a carga inicial dos veículos selecionados?", semVeiculo},
        {2, &Tela::tbProdutos, &Tela::btnCargaProdutos,
         "Deseja gerar a carga inicial dos produtos selecionados?", semRegistro},
        {4, &Tela::tbVeiculos, &Tela::btnCargaVeiculos,
         "Deseja gerar a carga inicial dos veículos selecionados?", semVeiculo},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.empresa);
        Tela& tela = abreTela(caso.empresa);
        entra(tela, tela.*caso.pagina);
        const QStringList antes = arquivos(tela);
        user_.clear();
        // The user agrees to the question, so what stops the load is the missing mark and not a
        // refusal.
        user_.answers = {ui::Button::Yes};
        (tela.*caso.botao)->click();
        // Exactly two messages, in this order: the question comes before the check of the marks.
        // The size is fatal because both entries are indexed below.
        ASSERT_EQ(user_.shown().size(), 2u);
        EXPECT_EQ(user_.shown()[0].kind, QString("confirmation"));
        EXPECT_EQ(user_.shown()[0].text, caso.pergunta);
        EXPECT_EQ(user_.shown()[0].title, tela.windowTitle());
        EXPECT_EQ(user_.shown()[1].kind, QString("error"));
        EXPECT_EQ(user_.shown()[1].text, caso.mensagem);
        EXPECT_EQ(arquivos(tela), antes);
        EXPECT_TRUE(tela.pnlProgressBar->isHidden());
    }
    EXPECT_TRUE(errosNaoTratados_.isEmpty());
}

// Every row marked, the load writes its file into the company's remittance folder; the list keeps
// its current row. Answering No writes nothing.
TEST_P(CargaInicialDemoTest, LoadsWriteTheirFilesIntoTheRemittanceFolder) {
    struct Caso {
        int empresa;
        QWidget* Tela::*pagina;
        ui::DataGrid* Tela::*grade;
        QPushButton* Tela::*marcaTodos; // null: the customers, which have no marks
        QPushButton* Tela::*botao;
        const char* prefixo;
    };
    // Company 2 has no vehicles case because its layout does not show that sub-page.
    const Caso casos[] = {
        {1, &Tela::tbProdutos, &Tela::cxGridProdutos, &Tela::btnSelecionarTodosProdutos,
         &Tela::btnCargaProdutos, "REMESSA_PRODUTO"},
        {1, &Tela::tbVeiculos, &Tela::cxGridVeiculos, &Tela::btnSelecionarTodosVeiculos,
         &Tela::btnCargaVeiculos, "REMESSA_VEICULO"},
        {1, &Tela::tbCargaClientes, &Tela::cxGridClientes, nullptr, &Tela::SpeedButton2, "REMESSA_CLIENTE"},
        {2, &Tela::tbProdutos, &Tela::cxGridProdutos, &Tela::btnSelecionarTodosProdutos,
         &Tela::btnCargaProdutos, "REMESSA_PRODUTO"},
        {2, &Tela::tbCargaClientes, &Tela::cxGridClientes, nullptr, &Tela::SpeedButton2, "REMESSA_CLIENTE"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(std::to_string(caso.empresa) + " " + caso.prefixo);
        Tela& tela = abreTela(caso.empresa);
        entra(tela, tela.*caso.pagina);
        ui::DataGrid& grade = *(tela.*caso.grade);
        // Row 2 is made current below, so the grid needs at least three rows.
        ASSERT_GE(grade.visibleRowCount(), 3);
        if (caso.marcaTodos)
            (tela.*caso.marcaTodos)->click();
        // Set after the marking, so that the later check concerns only what the load does to the
        // current row.
        grade.setCurrentSourceRow(2);
        const QStringList antes = arquivos(tela);

        // Only the lists with marks are tried with No. The rows stay marked, so the Yes below
        // starts from the same selection.
        if (caso.marcaTodos) {
            user_.clear();
            user_.answers = {ui::Button::No};
            (tela.*caso.botao)->click();
            EXPECT_EQ(user_.texts("confirmation").size(), 1);
            EXPECT_EQ(user_.shown().size(), 1u);
            EXPECT_EQ(arquivos(tela), antes);
        }

        user_.clear();
        user_.answers = {ui::Button::Yes};
        (tela.*caso.botao)->click();
        EXPECT_TRUE(user_.texts("error").isEmpty()) << user_.texts("error").join(" | ").toStdString();
        // Companies repeat in the table and their folder keeps the files of earlier cases, so the
        // new file is found by taking away the names that were there before. Replacing an existing
        // file would leave none and fail the count.
        QStringList novos = arquivos(tela);
        for (const QString& nome : antes)
            novos.removeOne(nome);
        ASSERT_EQ(novos.size(), 1) << novos.join(" ").toStdString();
        EXPECT_TRUE(novos[0].startsWith(caso.prefixo)) << novos[0].toStdString();
        if (caso.marcaTodos) {
            EXPECT_EQ(grade.currentSourceRow(), 2);
        } else { // the customers list is reopened
            // The expected number comes from running the customers query again with the company
            // and the two dates on the screen, so it does not depend on how many customers were
            // generated.
            EXPECT_EQ(grade.visibleRowCount(),
                      ops::abreClientesCarga(db(), caso.empresa, tela.cxDtInicialCargaDados->date(),
                                             tela.cxDtFinalCargaDados->date())
                          .rowCount());
        }
        EXPECT_TRUE(tela.pnlProgressBar->isHidden());
    }
    EXPECT_TRUE(errosNaoTratados_.isEmpty());
}

// A load that fails underneath reaches the error form with the panel out of the way.
TEST_P(CargaInicialDemoTest, AFailedLoadReachesTheErrorFormWithThePanelHidden) {
    Tela& tela = abreTela(1);
    entra(tela, tela.tbProdutos);
    tela.btnSelecionarTodosProdutos->click();
    bool painelOcultoNoErro = false;
    // Takes the place of the fixture's handler to look at the panel at the moment the error
    // arrives; a check after the click could not tell whether the panel was still in the way by
    // then.
    ui::setUnhandledErrorHandler([&](QObject*, const QString& mensagem) {
        errosNaoTratados_ << mensagem;
        painelOcultoNoErro = tela.pnlProgressBar->isHidden();
    });
    // The marks have nowhere to go (on PostgreSQL the scratch list is a view of the connection's rows).
    Query(db(), isSqlite() ? "DROP TABLE VORTA.CLAUSULA_IN" : "DROP VIEW VORTA.CLAUSULA_IN").exec();
    // The question is still answered with Yes, so the load really starts and fails on the dropped
    // object.
    user_.answers = {ui::Button::Yes};
    tela.btnCargaProdutos->click();
    // One failure must be reported once, and no file may be left in the folder.
    EXPECT_EQ(errosNaoTratados_.size(), 1);
    EXPECT_TRUE(painelOcultoNoErro);
    EXPECT_TRUE(arquivos(tela).isEmpty());
}

// "Localizar" on this page reloads the customers of the period boxes, and nothing else: the
// order lists stay closed and the marks of the other lists stay.
TEST_P(CargaInicialDemoTest, LocalizarReloadsOnlyTheCustomers) {
    Tela& tela = abreTela(1);
    entra(tela, tela.tbProdutos);
    tela.btnSelecionarTodosProdutos->click();
    // Kept to compare at the end. It must not be empty, or the comparison would hold even if the
    // marks had been lost.
    const std::set<int> gruposMarcados = marcadas(tela.qryProdutos);
    ASSERT_FALSE(gruposMarcados.empty());
    entra(tela, tela.tbCargaClientes);
    ASSERT_TRUE(tela.Q_CargaIinicialCliente.active);
    const int doAno = tela.Q_CargaIinicialCliente.rows.rowCount();
    ASSERT_GT(doAno, 0);

    const QDate ultimo = tela.cxDtFinalCargaDados->date();
    // The first period covers the last six days up to the final date on the screen. The second
    // begins the day after that date and must come back empty, which shows that the old rows are
    // replaced and not kept.
    const struct {
        QDate inicial, final_;
    } periodos[] = {{ultimo.addDays(-5), ultimo}, {ultimo.addDays(1), ultimo.addDays(30)}};
    for (const auto& periodo : periodos) {
        tela.cxDtInicialCargaDados->setDate(periodo.inicial);
        tela.cxDtFinalCargaDados->setDate(periodo.final_);
        tela.B_Localizar->click();
        // The same query run directly with the same dates gives the expected count, and both the
        // list and its grid must agree with it.
        const int esperadas = ops::abreClientesCarga(db(), 1, periodo.inicial, periodo.final_).rowCount();
        EXPECT_EQ(tela.Q_CargaIinicialCliente.rows.rowCount(), esperadas);
        EXPECT_EQ(tela.cxGridClientes->visibleRowCount(), esperadas);
    }
    EXPECT_EQ(tela.Q_CargaIinicialCliente.rows.rowCount(), 0); // a period after the last order
    // The main button also serves other pages of the screen, so the order and return lists are
    // checked to be still closed.
    EXPECT_FALSE(tela.Q_Pedidos.active);
    EXPECT_FALSE(tela.qryRetorno.active);
    EXPECT_EQ(marcadas(tela.qryProdutos), gruposMarcados);
    EXPECT_TRUE(user_.shown().empty());
}

INSTANTIATE_ENGINE_TEST_SUITE_P(FormaDaPaginaTest);
INSTANTIATE_ENGINE_TEST_SUITE_P(CargaInicialDemoTest);

// A new random value on each call, so that no fixed credential is written in the tests.
QString credencialNova() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The company row in prepareDatabase repeats this number as text in its ID_API_RAVEX = 41, so the
// two must change together.
constexpr qint64 idApiRavex = 41;
// Used both for the owner of vehicle 31 and for the carrier given to the simulator; the search for
// the carrier succeeds only while the two are equal.
const QString cnpjConhecido = QStringLiteral("11222333000181");

// A Ravex company with its account on ravex-sim, which knows one carrier; vehicle 30's owner has
// no tax number (Ravex cannot find it), vehicle 31's is the known carrier.
class VeiculosRavexTest : public CargaInicialTelaTest {
protected:
    void prepareDatabase() override {
        testsupport::insereEmpresa(db(), 4, "Ravex", 4, "LAYOUT_INTEGRACAO = 'X', ID_API_RAVEX = 41");
        // Both vehicles share this type, so the owner is what makes one fail and the other
        // succeed.
        testsupport::insereLinha(db(), "VORTA_FRO.TIPO_FROTA",
                                 {{"CODIGO_TIPO", 10},
                                  {"DESCRICAO", "TRUCK"},
                                  {"CAPACIDADE_KG", 12000.5},
                                  {"CAPACIDADE_M3", 40.25},
                                  {"TIPO_CARROCERIA", "02"}});
        testsupport::insereLinha(
            db(), "VORTA_FRO.PROPRIETARIO",
            {{"CODIGO_PROPRIETARIO", 20}, {"DESCRICAO", "Transportes"}, {"CNPJ_CPF", cnpjConhecido}});
        testsupport::insereLinha(
            db(), "VORTA_FRO.PROPRIETARIO",
            {{"CODIGO_PROPRIETARIO", 21}, {"DESCRICAO", "Sem Cadastro"}, {"CNPJ_CPF", QVariant()}});
        // Vehicle 30, the one that fails, comes before 31 in the list. The test relies on this:
        // row 1 is the vehicle that gets an id, and the failure must not stop the one after it.
        for (const auto& [codigo, dono, placa] :
             {std::tuple{30, 21, "OWN0E01"}, std::tuple{31, 20, "ABC1D23"}})
            testsupport::insereLinha(db(), "VORTA_FRO.EQUIPAMENTO",
                                     {{"CODIGO_EQUIPAMENTO", codigo},
                                      {"NUMERO_PLACA", placa},
                                      {"ATIVO_INATIVO", "A"},
                                      {"CODIGO_PROPRIETARIO", dono},
                                      {"CODIGO_TIPO", 10},
                                      {"NUMERO_PATRIMONIO", QStringLiteral("F%1").arg(codigo)},
                                      {"TARA_KG", 7000.5}});
    }

    // Called by the test and not by the set-up, so the test can skip itself when the simulator
    // does not start. The service rows are written only after the start because their addresses
    // use the one the running simulator reports.
    bool iniciaRavex() {
        sim_ = std::make_unique<RavexSim>(
            RAVEX_SIM_BINARY, usuario_, senha_, QStringLiteral("OP"), senha_,
            std::vector<std::string>{"--transportadora", cnpjConhecido.toStdString() + ":Transportes"});
        if (!sim_->iniciado())
            return false;
        // The user and password stored here must be the ones given to the simulator above, or the
        // authentication would be refused.
        testsupport::insereLinha(
            db(), "VORTA_MAT.INTEGRACAO_API",
            {{"ID_INTEGRACAO_API", idApiRavex}, {"NOME", "Ravex"}, {"USUARIO", usuario_}, {"SENHA", senha_}});
        const QList<QPair<QString, QString>> recursos{{"Authenticate", "/oauth/token"},
                                                      {"enviarTipoVeiculo", "/api/v1/tipos-veiculo"},
                                                      {"localizarTransportadora", "/api/v1/transportadoras/"},
                                                      {"enviarVeiculo", "/api/v1/veiculos"}};
        // The four resources take the numbers 410 to 413 and are tied to the account by
        // idApiRavex.
        int id = 410;
        for (const auto& [nome, caminho] : recursos)
            testsupport::registraRecurso(db(), id++, idApiRavex, nome, sim_->http() + caminho);
        return true;
    }
    // A vehicle without an id gives an empty string, as the null column converts to one.
    QString idRavex(int veiculo) {
        return Query(db(),
                     "SELECT ID_INTEGRACAO_RAVEX FROM VORTA_FRO.EQUIPAMENTO WHERE CODIGO_EQUIPAMENTO = :C")
            .bind("C", veiculo)
            .scalar()
            .toString();
    }

    const QString usuario_ = "u" + credencialNova().left(8);
    // Being random, it cannot appear in the memo by chance, so finding it there would mean that
    // the screen had printed it.
    const QString senha_ = credencialNova();
    std::unique_ptr<RavexSim> sim_;
};

// Both marked vehicles run on one monitoring screen, in list order: the first fails at its owner,
// the second is registered. One memo shows both, the screen is shown modally and released, and
// the list comes back without marks and with the id Ravex gave.
TEST_P(VeiculosRavexTest, EachMarkedVehicleRunsOnOneMonitoringScreen) {
    if (!iniciaRavex())
        GTEST_SKIP() << "ravex-sim did not start";
    Tela& tela = abreTela(4);
    entra(tela, tela.tbVeiculos);
    ASSERT_EQ(tela.qryVeiculos.rows.rowCount(), 2);
    tela.btnSelecionarTodosVeiculos->click();
    // The current row is put on the second vehicle because the first is where a reopened list
    // would most likely stand; finding row 1 later shows that the position was restored.
    tela.cxGridVeiculos->setCurrentSourceRow(1);

    // A QPointer becomes null when its object is deleted, which is how the test learns that the
    // screen was released.
    QPointer<TF_IntegracaoMonitoramentoViagens> vista;
    QString memo;
    bool daTela = false;
    bool paineisOcultos = false;
    int empresaDaTela = 0;
    user_.clear();
    // Everything is read while the screen is open, since it no longer exists once the click
    // returns. The cast leaves vista null if another dialog appears, and the values then keep
    // their defaults and fail the checks.
    user_.onModal = [&](QWidget& modal) {
        vista = qobject_cast<TF_IntegracaoMonitoramentoViagens*>(&modal);
        if (vista) {
            memo = vista->memoRetorno->toPlainText();
            daTela = vista->parent() == &tela;
            paineisOcultos = vista->pnlRomaneio->isHidden() && vista->pnlOperacoes->isHidden();
            empresaDaTela = vista->vCodigoEmpresa;
        }
        // The screen is closed as rejected, and the list must be refreshed all the same.
        return int(QDialog::Rejected);
    };
    user_.answers = {ui::Button::Yes};
    tela.btnCargaVeiculos->click();

    EXPECT_EQ(user_.texts("confirmation"),
              QStringList{"Deseja gerar a carga inicial dos veículos selecionados?"});
    // One modal for two vehicles: a screen opened for each would give two entries.
    EXPECT_EQ(user_.texts("modal"), QStringList{"Integração Monitoramento de Viagens"});
    EXPECT_TRUE(vista.isNull()); // released once closed
    EXPECT_TRUE(daTela);
    EXPECT_TRUE(paineisOcultos);
    EXPECT_EQ(empresaDaTela, 4);
    const QStringList linhas = memo.split(u'\n', Qt::SkipEmptyParts);
    // indexOf gives -1 for a missing line. Requiring falha to be at least 0 and sucesso to be
    // greater proves that both lines are present and that the failure came first.
    const qsizetype falha = linhas.indexOf("Transportadora não localizada");
    const qsizetype sucesso = linhas.indexOf("Veículo enviado com sucesso...");
    EXPECT_GE(falha, 0) << memo.toStdString();
    EXPECT_GT(sucesso, falha) << memo.toStdString();
    // Only vehicle 31 may report success; a second line would mean that 30 had been sent without
    // its carrier.
    EXPECT_EQ(linhas.count("Veículo enviado com sucesso..."), 1) << memo.toStdString();
    EXPECT_FALSE(memo.contains(senha_));
    EXPECT_TRUE(sim_->registrou("POST\t/api/v1/veiculos"));

    // Read from the database, so the id is known to be stored and not only shown; the list is
    // compared with it below.
    EXPECT_TRUE(idRavex(30).isEmpty());
    const QString id = idRavex(31);
    EXPECT_FALSE(id.isEmpty());
    // The list must have been opened again before its rows are read.
    ASSERT_TRUE(tela.qryVeiculos.active);
    EXPECT_TRUE(marcadas(tela.qryVeiculos).empty());
    EXPECT_EQ(tela.qryVeiculos.rows.value(1, "ID_INTEGRACAO_RAVEX").toString(), id);
    EXPECT_EQ(tela.cxGridVeiculos->currentSourceRow(), 1);
    EXPECT_TRUE(tela.pnlProgressBar->isHidden());
    // The rows were marked, so the message about a missing vehicle must not appear even though one
    // of them failed.
    EXPECT_FALSE(user_.texts().contains(semVeiculo));
}

INSTANTIATE_ENGINE_TEST_SUITE_P(VeiculosRavexTest);

} // namespace
