// "Processar Retorno" on the main screen: the question, the company check, the file dialog, the
// reader the company's parameters choose, and what the dispatcher shows after each result.
#include "enginetest.h"
#include "hostrows.h"
#include "simprocess.h"

#include "operations/errors.h"
#include "returns/tf_importacaorotas.h"
#include "routing/mainscreen.h"
#include "ui/common/datagrid.h"
#include "ui/interaction/interaction.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QTemporaryDir>

using dbengine::Query;

namespace {

// Builds the vehicle's header record, 90 characters long, from pairs of position and text. The
// plate starts at position 8, as in the order records that follow it.
QString cabecalhoPathfind(const QString& placa) {
    return testsupport::registroFixo(90, {{1, "HEADER"}, {8, placa}, {25, "2"}, {76, "42.5"}, {84, "0"}});
}

// An order record of 58 characters: plate at position 8, place in the route at 17, order number at
// 44. Its length matters, because the monitoring reading needs longer records and fails on these.
QString pedidoPathfind(const QString& placa, int ordem, int pedido) {
    return testsupport::registroFixo(
        58, {{8, placa}, {17, QString::number(ordem)}, {44, QString::number(pedido)}});
}

// Fixture of the return runs read from files. Each company has three orders, the third of them
// cancelled, so a test builds a good or a bad file by choosing order numbers.
class ProcessaRetornoTest : public EngineTest {
protected:
    void prepareDatabase() override {
        testsupport::insereEmpresa(db(), 1, "Generico", 1);
        testsupport::insereEmpresa(db(), 3, "Pathfind", 3);
        testsupport::insereEmpresa(db(), 5, "Roadnet", 5);
        // Trip monitoring asked for, but through another planner: the classic Pathfind reading.
        testsupport::insereEmpresa(db(), 6, "Pathfind monitorado por outro", 3,
                                   "UTILIZA_MONITORAMENTO_VIAGEM = 1, LAYOUT_INTEGRACAO = 'X'");
        testsupport::insereEmpresa(db(), 7, "Pathfind monitorado", 3,
                                   "UTILIZA_MONITORAMENTO_VIAGEM = 1, LAYOUT_INTEGRACAO = 'P'");
        // The one vehicle is stored with a space in its plate. The Pathfind files write it with a
        // hyphen and the Roadnet files with nothing, and both have to find it.
        exec("INSERT INTO VORTA_FRO.EQUIPAMENTO (CODIGO_EQUIPAMENTO, NUMERO_PLACA, ATIVO_INATIVO)"
             " VALUES (10, 'ABC 1234', 'A')");
        // Numbers run on from 101, three per company in the order of the list below: company 1 has
        // 101 to 103, company 3 has 104 to 106. The first two are "L", the third is "C".
        int numero = 100;
        for (const int empresa : {1, 3, 5, 6, 7})
            for (int i = 1; i <= 3; ++i)
                exec(QStringLiteral(
                         "INSERT INTO VORTA_VEN.PEDIDO (SEQUENCIAL_PEDIDO, CODIGO_EMPRESA, SITUACAO)"
                         " VALUES (%1, %2, '%3')")
                         .arg(++numero)
                         .arg(empresa)
                         .arg(i == 3 ? "C" : "L"));
    }
    void exec(const QString& sql) { Query(db(), sql).exec(); }
    // Orders of company C: first is C's first order number.
    static int primeiroPedido(int empresa) {
        // Must list the companies in the same order as prepareDatabase. Company 5 is at index 2,
        // so its first order is 101 + 3 * 2 = 107. The company passed in must be one of these
        // five.
        const int ordem[] = {1, 3, 5, 6, 7};
        int indice = 0;
        while (ordem[indice] != empresa)
            ++indice;
        return 101 + 3 * indice;
    }
    QString grava(const QString& nome, const QStringList& linhas) {
        const QString caminho = pasta_.filePath(nome);
        QFile arquivo(caminho);
        EXPECT_TRUE(arquivo.open(QIODevice::WriteOnly));
        // Records end in CR LF and are written as Latin-1, the last one included. The file is
        // closed when the function returns, so the reader finds it complete.
        arquivo.write((linhas.join("\r\n") + "\r\n").toLatin1());
        return caminho;
    }
    std::unique_ptr<TF_IntegracaoPedidosRoteirizacao> openScreen(int empresa) {
        Query(db(), "SELECT VORTA.PKG_VORTA.SET_EMPRESA(:e) FROM DUAL").bind("e", empresa).open();
        auto screen = std::make_unique<TF_IntegracaoPedidosRoteirizacao>();
        screen->show();
        QApplication::processEvents();
        screen->cmbEmpresa->setCurrentIndex(screen->cmbEmpresa->findData(empresa));
        // The index set from code does not count as a user's choice, so the handler that follows a
        // choice is called directly before the lists are loaded.
        screen->cmbEmpresaCloseUp();
        screen->B_LocalizarClick();
        // Comes last, so that tests see only the messages of their own steps and not those of
        // opening and loading.
        user.clear();
        return screen;
    }
    // Counts the stored runs of one company; orders inside a run do not change it.
    qint64 retornos(int empresa) {
        return Query(db(), "SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR WHERE CODIGO_EMPRESA = :E")
            .bind("E", empresa)
            .scalar()
            .toLongLong();
    }
    // Counts the rows the routed grid shows, so both the loaded period and the grid's filters have
    // a say.
    static int listados(const TF_IntegracaoPedidosRoteirizacao& screen) {
        return int(screen.cxGridRota->visibleSourceRows().size());
    }

    QTemporaryDir pasta_;
    ui::ScriptedInteraction user;
    ui::InteractionGuard guard{user};
};

TEST_P(ProcessaRetornoTest, OnlyAYesOfAFileLayoutReachesTheFileDialog) {
    struct Case {
        const char* name;
        int empresa;
        ui::Button answer;
    };
    for (const Case& c : {Case{"declined", 3, ui::Button::No}, Case{"generic layout", 1, ui::Button::Yes}}) {
        SCOPED_TRACE(c.name);
        const auto screen = openScreen(c.empresa);
        user.answers = {c.answer};
        // A file is offered in both cases, so that an import would really take place if the dialog
        // were reached.
        user.fileNames = {grava("nunca.txt", {cabecalhoPathfind("ABC-1234")})};
        screen->B_ProcessarRetornoClick();
        // Compares the full record: the question is the only thing shown, with no dialog and no
        // message after it.
        EXPECT_EQ(user.texts(), QStringList{"Deseja Confirmar o Processo de Retorno?"});
        EXPECT_EQ(retornos(c.empresa), 0);
        // The name was not used up and would otherwise still be waiting in the next case.
        user.fileNames.clear();
    }
}

TEST_P(ProcessaRetornoTest, ACancelledFileDialogImportsNothing) {
    const auto screen = openScreen(3);
    // No file name is scripted, which the file dialog takes as a cancel.
    user.answers = {ui::Button::Yes};
    screen->B_ProcessarRetornoClick();
    EXPECT_EQ(user.texts("open").size(), 1);
    EXPECT_EQ(user.texts("information").size(), 0);
    EXPECT_EQ(retornos(3), 0);
}

TEST_P(ProcessaRetornoTest, NoCompanyChosenIsReported) {
    const auto screen = openScreen(3);
    // Index -1 leaves the box without a company. The question still comes first, so a Yes is
    // needed to reach the company check.
    screen->cmbEmpresa->setCurrentIndex(-1);
    user.answers = {ui::Button::Yes};
    screen->B_ProcessarRetornoClick();
    EXPECT_EQ(user.texts("information"),
              QStringList{"Atenção! Selecione a empresa que deseja fazer a importação."});
    EXPECT_TRUE(user.texts("open").isEmpty());
}

// Each company's parameters choose the reading; a good file imports without showing the
// inconsistency screen, and the routed list shows the new run at once.
TEST_P(ProcessaRetornoTest, AGoodFileIsImportedByTheCompanysReader) {
    struct Case {
        const char* name;
        int empresa;
        QStringList linhas;
    };
    // The first order gets place 2 and the second place 1, so the places in the route do not
    // follow the order of the lines. Only the two orders that are not cancelled are used.
    const auto pathfind = [](int primeiro) {
        return QStringList{cabecalhoPathfind("ABC-1234"), pedidoPathfind("ABC-1234", 2, primeiro),
                           pedidoPathfind("ABC-1234", 1, primeiro + 1)};
    };
    const auto roadnet = [](int primeiro) {
        return QStringList{QStringLiteral("ABC1234;12.5;1;2026-12-14;%1;7").arg(primeiro),
                           QStringLiteral("ABC1234;12.5;2;2026-12-14;%1;7").arg(primeiro + 1)};
    };
    const std::vector<Case> cases{
        {"Pathfind", 3, pathfind(primeiroPedido(3))},
        {"Roadnet", 5, roadnet(primeiroPedido(5))},
        {"monitoring through another planner", 6, pathfind(primeiroPedido(6))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto screen = openScreen(c.empresa);
        user.answers = {ui::Button::Yes};
        user.fileNames = {grava(QStringLiteral("retorno_%1.txt").arg(c.empresa), c.linhas)};
        screen->B_ProcessarRetornoClick();
        EXPECT_EQ(user.texts("information"), QStringList{"Arquivo importado com sucesso!"});
        EXPECT_TRUE(user.texts("modal").isEmpty());
        EXPECT_EQ(retornos(c.empresa), 1);
        // The test does not press the search button again, so the run can be listed only if the
        // screen reloaded the list itself.
        EXPECT_EQ(listados(*screen), 1);
    }
}

// A run with problems shows its list in the planner's screen; nothing is stored and the routed
// list stays as it was. A failed run shows no screen.
TEST_P(ProcessaRetornoTest, InconsistenciesShowTheScreenAndFailuresDoNot) {
    struct Case {
        const char* name;
        int empresa;
        QStringList linhas;
        QString caption; // empty: no screen
        int rows;
    };
    const int pathfind = primeiroPedido(3);
    // For company 3 the first order is 104, so adding 2 gives 106, the cancelled one: one good
    // order and one inconsistency. The file for company 7 has order records of 58 characters, too
    // short for its reading, so it fails before there is a list to show.
    const std::vector<Case> cases{
        {"cancelled order",
         3,
         {cabecalhoPathfind("ABC-1234"), pedidoPathfind("ABC-1234", 1, pathfind),
          pedidoPathfind("ABC-1234", 2, pathfind + 2)},
         "Importação Pathfind Inconsistências",
         1},
        {"Roadnet unknown plate",
         5,
         {QStringLiteral("ZZZ9999;3;1;2026-12-14;%1;1").arg(primeiroPedido(5))},
         "Importação Roadnet Inconsistências",
         1},
        // The monitoring reading wants order records up to position 85.
        {"classic file under trip monitoring",
         7,
         {cabecalhoPathfind("ABC-1234"), pedidoPathfind("ABC-1234", 1, primeiroPedido(7))},
         "",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto screen = openScreen(c.empresa);
        // Stays at -1 when no screen opens, which differs from a screen with an empty list.
        int linhasNaTela = -1;
        user.onModal = [&](QWidget& tela) {
            // The cast is unchecked and relies on the import screen being the only modal screen of
            // this run; the caption is compared further down.
            linhasNaTela = static_cast<TF_ImportacaoRotas&>(tela).qryInconsistencias().rowCount();
            return 0;
        };
        user.answers = {ui::Button::Yes};
        user.fileNames = {grava(QStringLiteral("retorno_%1.txt").arg(c.empresa), c.linhas)};
        screen->B_ProcessarRetornoClick();
        EXPECT_EQ(user.texts("modal"), c.caption.isEmpty() ? QStringList{} : QStringList{c.caption});
        if (!c.caption.isEmpty()) {
            EXPECT_EQ(linhasNaTela, c.rows);
        }
        // Both kinds of failure give exactly one error message, with the inconsistency screen or
        // without it.
        EXPECT_EQ(user.texts("error").size(), 1);
        EXPECT_EQ(retornos(c.empresa), 0);
        EXPECT_EQ(listados(*screen), 0);
        // The callback holds a reference to linhasNaTela, which ends with this turn of the loop.
        user.onModal = nullptr;
    }
}


// The Visilog layout fetches the period's routes from the service instead of asking for a file:
// "[]" is a warning and nothing more; a run with inconsistencies shows the records stored for it;
// a clean run shows no screen. The routed list shows the run at once.
class ProcessaRetornoVisilogTest : public ProcessaRetornoTest {
protected:
    void prepareDatabase() override {
        // The base data comes first; company 2 is added here with orders 201 and 202 free and 203
        // cancelled. It is not in primeiroPedido's list, so its tests write the numbers out.
        ProcessaRetornoTest::prepareDatabase();
        testsupport::insereEmpresa(db(), 2, "Visilog", 2,
                                   "USUARIO_WS_VISILOG = 'roteiros', SENHA_WS_VISILOG = 'senha-teste'");
        for (const auto& [pedido, situacao] : {std::pair{201, "L"}, std::pair{202, "L"}, std::pair{203, "C"}})
            exec(QStringLiteral("INSERT INTO VORTA_VEN.PEDIDO (SEQUENCIAL_PEDIDO, CODIGO_EMPRESA, SITUACAO)"
                                " VALUES (%1, 2, '%2')")
                     .arg(pedido)
                     .arg(situacao));
    }

    // Starts the service with one route of plate ABC-1234 dated today holding ORDERS, and points
    // the installation at it.
    bool iniciaServico(const std::vector<int>& pedidos) {
        // The date comes from the database clock, on which the screen's default period is based
        // too, so the route falls inside that period.
        const QString hoje =
            Query(db(), "SELECT SYSDATE FROM DUAL").scalar().toDateTime().date().toString("dd/MM/yyyy");
        std::string tabela;
        int posicao = 0;
        // One line per order, numbered from 1 in the sequence given.
        for (const int pedido : pedidos)
            tabela += QStringLiteral("%1\tABC-1234\t77\t%2\t%3\t77\n").arg(hoje).arg(pedido).arg(++posicao).toStdString();
        writeFile(servicoPasta_ / "rotas.txt", tabela);
        // Port 0 lets the system pick a free one, so the real address is known only once the
        // service is listening and is read from urls() below.
        servico_ = std::make_unique<SimProcess>(
            VISILOG_SIM_BINARY, std::vector<std::string>{"--table", (servicoPasta_ / "rotas.txt").string(), "--conta", "77",
                                                         "--user", "roteiros", "--password", "senha-teste",
                                                         "--http-port", "0"});
        if (!servico_->waitUntilListening())
            return false;
        // Runs again for each start, because a new process may listen on another port.
        Query(db(), "UPDATE VORTA.CONFIG_VORTA SET ENDERECO_WS_VISILOG = :E, CONTA_VISILOG = 77")
            .bind("E", QString::fromStdString(servico_->urls().at(0)) +
                           "/Visilog_Rotas_PR_G/Service/VisiLog_Rotas_PRO_WS.asmx")
            .exec();
        return true;
    }

    // Declared before servico_, so the process is ended before the folder with its table is
    // removed.
    TempFolder servicoPasta_;
    std::unique_ptr<SimProcess> servico_;
};

TEST_P(ProcessaRetornoVisilogTest, ThePeriodsRoutesAreFetchedAndImported) {
    struct Case {
        const char* name;
        std::vector<int> pedidos;
        bool outroPeriodo; // the date boxes on a period without routes
        QStringList modal;
        int linhasNaTela, execucoes;
        const char* mensagem;
    };
    // Unlike the file readings, a run with a cancelled order is stored here as well: it opens the
    // screen with one row, reports an error and still counts as one run.
    const Case cases[] = {
        {"no routes in the period", {201}, true, {}, -1, 0, "warning"},
        {"a cancelled order", {201, 203}, false, {"Importação de Rotas Visilog"}, 1, 1, "error"},
        {"every order taken", {202}, false, {}, -1, 1, "information"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(iniciaServico(c.pedidos)) << servico_->errors();
        auto screen = openScreen(2);
        // The cases share one database, so earlier runs are still there: the third case starts at
        // 1 and ends at 2.
        const qint64 antes = retornos(2);
        if (c.outroPeriodo) {
            // January 2019 cannot contain the route, which is dated today.
            screen->edtDataInicial->setDate(QDate(2019, 1, 1));
            screen->edtDataFinal->setDate(QDate(2019, 1, 31));
        }
        int linhasNaTela = -1;
        user.onModal = [&](QWidget& tela) {
            linhasNaTela = static_cast<TF_ImportacaoRotas&>(tela).qryInconsistencias().rowCount();
            return 0;
        };
        user.answers = {ui::Button::Yes};
        screen->B_ProcessarRetornoClick();
        EXPECT_TRUE(user.texts("open").isEmpty());
        EXPECT_EQ(user.texts("modal"), c.modal);
        EXPECT_EQ(linhasNaTela, c.linhasNaTela);
        EXPECT_EQ(user.texts(c.mensagem).size(), 1) << user.texts().join('\n').toStdString();
        if (c.outroPeriodo) {
            EXPECT_EQ(user.texts("warning"), QStringList{"Não foi Encontrada rotas Ativas nesse Período!"});
        }
        EXPECT_EQ(retornos(2), antes + c.execucoes);
        // The list follows the date boxes: none for 2019, otherwise all runs so far, since they
        // carry today's route.
        EXPECT_EQ(listados(*screen), c.outroPeriodo ? 0 : int(retornos(2)));
        user.onModal = nullptr;
        // The screen's connection goes first: the service would wait out its keep-alive.
        screen.reset();
        servico_.reset();
    }
}

// A refused login and a service that is not there reach the error form with their reason, never
// with the password; nothing is imported and no screen is shown.
TEST_P(ProcessaRetornoVisilogTest, AServiceThatRefusesOrIsNotThereReachesTheErrorForm) {
    for (const bool desligado : {false, true}) {
        SCOPED_TRACE(desligado ? "service not there" : "password refused");
        ASSERT_TRUE(iniciaServico({201}));
        // Changed before the screen opens, so the wrong password is the one it works with. The
        // service still expects the original.
        Query(db(), "UPDATE VORTA_VEN.PARAMETROS SET SENHA_WS_VISILOG = 'errada-123' WHERE CODIGO_EMPRESA = 2")
            .exec();
        if (desligado)
            servico_.reset();
        auto screen = openScreen(2);
        user.answers = {ui::Button::Yes};
        QString mensagem;
        // The error leaves the click handler as an exception and is caught here in place of the
        // application's error form. If nothing were thrown, the text would stay empty and the
        // first check below would fail.
        try {
            screen->B_ProcessarRetornoClick();
        } catch (const ops::OperationError& erro) {
            mensagem = erro.message();
        }
        // With the service gone the message must name Visilog; with a refused login it must say
        // that the query was refused.
        EXPECT_TRUE(mensagem.contains(desligado ? "Visilog" : "recusou a consulta")) << mensagem.toStdString();
        EXPECT_FALSE(mensagem.contains("errada-123")) << mensagem.toStdString();
        EXPECT_TRUE(user.texts("modal").isEmpty());
        EXPECT_EQ(retornos(2), 0);
        screen.reset();
        servico_.reset();
    }
}

} // namespace

// Each fixture is instantiated by itself; the Visilog fixture inherits the helpers of the first
// but does not repeat its tests.
INSTANTIATE_ENGINE_TEST_SUITE_P(ProcessaRetornoTest);
INSTANTIATE_ENGINE_TEST_SUITE_P(ProcessaRetornoVisilogTest);
