// The monitoring screen of a web-service run: its memo drawn in colours, its hidden panels and
// buttons, its runs against ravex-sim on both engines, and the main screen driving one.
#include "enginetest.h"
#include "hostrows.h"
#include "ravexsim.h"

#include "dbengine/query.h"
#include "net/curlclient.h"
#include "routing/mainscreen.h"
#include "services/memotela.h"
#include "services/tf_integracaomonitoramentoviagens.h"
#include "ui/common/errorhandler.h"
#include "ui/interaction/interaction.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QUuid>
#include <functional>

using dbengine::Query;
using ops::CorMemo;

namespace {

// A new random value on each call, so finding it in a memo or log can only mean that the
// credential itself got there.
QString credencialNova() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A line of the memo as drawn: its text, colour and weight.
struct LinhaDesenhada {
    QString texto;
    QColor cor;
    bool negrito = false;
};

// Each text block is one drawn line. Colour and weight are read from the block's first fragment,
// which is enough as long as a line is written in a single format.
QList<LinhaDesenhada> linhasDesenhadas(const QTextEdit& caixa) {
    QList<LinhaDesenhada> linhas;
    for (QTextBlock bloco = caixa.document()->begin(); bloco.isValid(); bloco = bloco.next()) {
        LinhaDesenhada linha{bloco.text(), {}, false};
        // An empty line has no fragment to read, so it keeps an invalid colour and no bold.
        if (bloco.begin() != bloco.end()) {
            const QTextCharFormat formato = bloco.begin().fragment().charFormat();
            linha.cor = formato.foreground().color();
            linha.negrito = formato.fontWeight() == QFont::Bold;
        }
        linhas.append(linha);
    }
    return linhas;
}

TEST(MemoTelaTest, EachMessageIsALineOfItsColourFollowedByAnEmptyLine) {
    QTextEdit caixa;
    MemoTela memo(caixa);
    struct Caso {
        CorMemo cor;
        QColor esperada;
        bool negrito;
    };
    // Black is the only colour drawn in normal weight. The highlight colour comes from the box's
    // own palette, so the expectation holds under whatever theme the test runs with.
    const Caso casos[] = {{CorMemo::Preto, QColor(0, 0, 0), false},
                          {CorMemo::Verde, QColor(0, 128, 0), true},
                          {CorMemo::Vermelho, QColor(255, 0, 0), true},
                          {CorMemo::Destaque, caixa.palette().color(QPalette::Highlight), true}};
    int numero = 0;
    for (const Caso& caso : casos)
        memo.exibirLog(QStringLiteral("mensagem %1").arg(++numero), caso.cor);
    memo.exibirLog(QStringLiteral("duas\nlinhas"), CorMemo::Preto);

    const QList<LinhaDesenhada> linhas = linhasDesenhadas(caixa);
    // Four messages give a line and an empty line each, which makes 8; the message with a line
    // break gives two lines and one empty line, which makes 3; 11 in all.
    ASSERT_EQ(linhas.size(), 2 * 4 + 3);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(linhas[2 * i].texto, QStringLiteral("mensagem %1").arg(i + 1));
        EXPECT_EQ(linhas[2 * i].cor, casos[i].esperada);
        EXPECT_EQ(linhas[2 * i].negrito, casos[i].negrito);
        EXPECT_TRUE(linhas[2 * i + 1].texto.isEmpty());
    }
    EXPECT_EQ(caixa.toPlainText(), "mensagem 1\n\nmensagem 2\n\nmensagem 3\n\nmensagem 4\n\nduas\nlinhas\n");
}

// These three ids are repeated as plain numbers in the parameter strings of prepareDatabase, so a
// change has to be made in both places.
constexpr qint64 idApiRavex = 41;
constexpr qint64 idApiPathfind = 42;
constexpr qint64 idApiTrafegus = 43;
constexpr int idLogin = 410;

const QString mensagemSemApi =
    "Atenção, API para comunicação com sistema de monitoramento não parametrizada. Verifique nos "
    "Parâmetros Comerciais, aba Sistema Monitoramento";
const QString mensagemSemRecurso = "Atenção, recurso login não parametrizado no Console de Integração";

// Fixture of the monitoring screen. Its companies differ in how complete their parameters are, so
// a test picks a company to pick the outcome; tests that must get as far as a login also call
// iniciaRavex.
class MonitoramentoTest : public EngineTest {
protected:
    void prepareDatabase() override {
        testsupport::insereEmpresa(db(), 1, "Matriz", 1);
        // Company 4 already names API 41 here, but the row of that API exists only after
        // iniciaRavex has run.
        testsupport::insereEmpresa(db(), 4, "Ravex", 4, "LAYOUT_INTEGRACAO = 'X', ID_API_RAVEX = 41");
        // Without LAYOUT_INTEGRACAO the screen is expected to show an empty layout and API id 0,
        // unlike company 6, which has the layout but no account.
        testsupport::insereEmpresa(db(), 5, "Ravex sem parâmetros de API", 4);
        testsupport::insereEmpresa(db(), 6, "Ravex sem conta", 4, "LAYOUT_INTEGRACAO = 'X'");
        testsupport::insereEmpresa(db(), 7, "Pathfind", 4, "LAYOUT_INTEGRACAO = 'P', ID_API_CARGA_PATHFIND = 42");
        testsupport::insereEmpresa(db(), 8, "Trafegus sem PGR", 4, "LAYOUT_INTEGRACAO = 'T', ID_API_CARGA_TRAFEGUS = 43");
    }
    void TearDown() override {
        // The handler is set through a free function and is not a member, so the fixture's
        // destruction would not remove it.
        ui::setUnhandledErrorHandler({});
        EngineTest::TearDown();
    }

    // Starts ravex-sim with a fresh account and registers it as company 4's Ravex API, with SENHA
    // as the password the installation keeps.
    bool iniciaRavex(const QString& senhaRegistrada = {}) {
        sim_ = std::make_unique<RavexSim>(RAVEX_SIM_BINARY, usuario_, senha_, QStringLiteral("OP"), senha_);
        // Nothing has been written to the database yet when the simulator fails to start, and the
        // caller skips its test.
        if (!sim_->iniciado())
            return false;
        // An empty senhaRegistrada stores the password the simulator accepts; another value makes
        // the login fail. TOKEN starts as NULL, so the first run has no token to reuse and has to
        // log in.
        Query(db(), "INSERT INTO VORTA_MAT.INTEGRACAO_API (ID_INTEGRACAO_API, NOME, DOMINIO, USUARIO, SENHA, TOKEN)"
                    " VALUES (:ID, 'Ravex', NULL, :USUARIO, :SENHA, NULL)")
            .bind("ID", idApiRavex)
            .bind("USUARIO", usuario_)
            .bind("SENHA", senhaRegistrada.isEmpty() ? senha_ : senhaRegistrada)
            .exec();
        // For this resource the STORED_PROCEDURE column holds the address of the login call, built
        // from the simulator's own base address.
        Query(db(), "INSERT INTO VORTA_MAT.INTEGRACAO_RECURSO (ID_INTEGRACAO_RECURSO, ID_INTEGRACAO_API, NOME_RECURSO,"
                    " STORED_PROCEDURE, PONTEIRO_INTEGRACAO, FREQUENCIA) VALUES (:ID, :API, 'Authenticate', :URL,"
                    " NULL, 5)")
            .bind("ID", idLogin)
            .bind("API", idApiRavex)
            .bind("URL", sim_->http() + "/oauth/token")
            .exec();
        return true;
    }

    // A monitoring screen for EMPRESA, shown as its callers show it.
    std::unique_ptr<TF_IntegracaoMonitoramentoViagens> telaMostrada(int empresa) {
        auto tela = std::make_unique<TF_IntegracaoMonitoramentoViagens>(db(), http_);
        // Set before show(), because the parameters and the account are expected to be those of
        // this company once the screen is showing.
        tela->vCodigoEmpresa = empresa;
        tela->pnlRomaneio->hide();
        tela->pnlOperacoes->hide();
        tela->show();
        QApplication::processEvents();
        return tela;
    }

    // Ordered by the log's id, so row 0 is the first entry written.
    dbengine::DataSet logs() {
        return Query(db(), "SELECT IDENTIFICADOR, SITUACAO, JSON_ENVIO, JSON_RETORNO, MENSAGEM_RETORNO"
                           " FROM VORTA_MAT.INTEGRACAO_LOG ORDER BY ID_INTEGRACAO_LOG")
            .open();
    }

    // No secret of the account in the memo, the log or the stored token's neighbours.
    void semSegredos(const QString& memo) {
        // The memo is searched once, then three text columns of each log row. With an empty log
        // only the memo is checked.
        for (const QString& segredo : {senha_}) {
            EXPECT_FALSE(memo.contains(segredo));
            const dbengine::DataSet linhas = logs();
            for (int linha = 0; linha < linhas.rowCount(); ++linha)
                for (const char* coluna : {"JSON_ENVIO", "JSON_RETORNO", "MENSAGEM_RETORNO"})
                    EXPECT_FALSE(linhas.value(linha, coluna).toString().contains(segredo)) << coluna;
        }
    }

    const QString usuario_ = "u" + credencialNova().left(8);
    const QString senha_ = credencialNova();
    // Null until iniciaRavex is called; tests of refusals before the login work without it.
    std::unique_ptr<RavexSim> sim_;
    // Handed to each screen made by telaMostrada. The screens are local to the tests, so they are
    // gone before this client is.
    net::CurlClient http_;
    ui::ScriptedInteraction user_;
    ui::InteractionGuard guard_{user_};
};

TEST_P(MonitoramentoTest, ShowingTakesTheAccountOfTheCompanysLayoutAndKeepsTheButtonsHidden) {
    struct Caso {
        int empresa;
        QString layout;
        qint64 idApi;
    };
    // iniciaRavex is not called here: the ids expected are those in the companies' parameters, and
    // company 5 stands for having none.
    for (const Caso& caso : {Caso{4, "X", idApiRavex}, Caso{7, "P", idApiPathfind}, Caso{8, "T", idApiTrafegus},
                             Caso{5, "", 0}}) {
        SCOPED_TRACE(caso.empresa);
        const auto tela = telaMostrada(caso.empresa);
        EXPECT_EQ(tela->windowTitle(), QString("Integração Monitoramento de Viagens"));
        EXPECT_EQ(tela->grpProgresso->title(), QString(" Progresso "));
        EXPECT_EQ(tela->parametros().layout, caso.layout);
        EXPECT_EQ(tela->vIdApi, caso.idApi);
        EXPECT_TRUE(tela->pnlRomaneio->isHidden());
        EXPECT_TRUE(tela->pnlOperacoes->isHidden());
        const std::pair<QPushButton*, const char*> botoes[] = {{tela->btnEnviaPedidos, "Envia Pedidos"},
                                                               {tela->btnProcessaRetorno, "Processa Retorno"},
                                                               {tela->btnEnviaCarga, "Envia Carga"}};
        // The captions are checked although the buttons stay hidden; only their click handlers are
        // used by the other tests.
        for (const auto& [botao, legenda] : botoes) {
            EXPECT_EQ(botao->text(), QString(legenda));
            EXPECT_TRUE(botao->isHidden());
        }
        EXPECT_TRUE(tela->memoRetorno->isReadOnly());
    }
}

TEST_P(MonitoramentoTest, RefusedRunsShowTheirRedLineAndLogNothing) {
    struct Caso {
        int empresa;
        QString mensagem;
    };
    // Each company stops at a different check: 6 has a layout but no API id, 7 lacks the
    // monitoring point of the order, 8 lacks the default PGR code, and 5 gets as far as the
    // missing login resource.
    const Caso casos[] = {
        {6, mensagemSemApi},
        {7, "Atenção, pedido sem poi de monitoramento informado. Integração com o Pathfind não disponível para "
            "este envio"},
        {8, "Atenção, Código PGR Padrão para comunicação com sistema de monitoramento não parametrizada. Verifique "
            "nos Parâmetros Comerciais, aba Sistema Monitoramento"},
        {5, mensagemSemRecurso}};
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.empresa);
        const auto tela = telaMostrada(caso.empresa);
        tela->btnEnviaCargaClick();
        EXPECT_EQ(tela->actionButton, QString("Envia Carga"));
        const QList<LinhaDesenhada> linhas = linhasDesenhadas(*tela->memoRetorno);
        ASSERT_FALSE(linhas.isEmpty());
        EXPECT_EQ(linhas.first().texto, caso.mensagem);
        EXPECT_EQ(linhas.first().cor, QColor(255, 0, 0));
        EXPECT_TRUE(linhas.first().negrito);
        // Refusals found before any login carry 999, while a login refused by the service keeps
        // its HTTP status, 401 in the failed-login test.
        EXPECT_EQ(tela->estado().statusCode, 999);
    }
    // Counted after all four runs, so one entry from any of them would show.
    EXPECT_EQ(logs().rowCount(), 0);
}

TEST_P(MonitoramentoTest, EachButtonLogsInAndRunsItsOperation) {
    if (!iniciaRavex())
        GTEST_SKIP() << "ravex-sim did not start";
    struct Caso {
        // Calls the click handler directly on the screen, since the button behind it is hidden.
        std::function<void(TF_IntegracaoMonitoramentoViagens&)> pressiona;
        QString acao;
        QString aviso;
        bool destaque; // a notice; else the error that ended the run, in black and logged
    };
    // No order chosen: the order run ends at its error.
    const Caso casos[] = {
        {[](TF_IntegracaoMonitoramentoViagens& t) { t.btnEnviaPedidosClick(); }, "Envia Pedido",
         "Pedido 0 não encontrado na empresa 4, ou sem cliente e tipo de cliente.", false},
        {[](TF_IntegracaoMonitoramentoViagens& t) { t.btnProcessaRetornoClick(); }, "Processa Retorno",
         "O retorno de rotas do Ravex 2.0 ainda não está disponível nesta versão.", true},
        {[](TF_IntegracaoMonitoramentoViagens& t) { t.btnEnviaCargaClick(); }, "Envia Carga",
         "O cadastro de veículos no Ravex 2.0 ainda não está disponível nesta versão.", true}};
    // Only a run that ends in an error adds a log entry. The order run is the one such case here,
    // so the total expected below is 1 login + 1 error = 2.
    int errosRegistrados = 0;
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.acao.toStdString());
        // Each run has a new screen, so a token reused by the second and third cannot come from
        // the screen object.
        const auto tela = telaMostrada(4);
        caso.pressiona(*tela);
        EXPECT_EQ(tela->actionButton, caso.acao);
        const QList<LinhaDesenhada> linhas = linhasDesenhadas(*tela->memoRetorno);
        // One message and the empty line after it: a login that succeeds adds no line to the memo.
        ASSERT_EQ(linhas.size(), 2);
        EXPECT_EQ(linhas[0].texto, caso.aviso);
        EXPECT_EQ(linhas[0].cor, caso.destaque ? tela->memoRetorno->palette().color(QPalette::Highlight)
                                               : QColor(0, 0, 0));
        errosRegistrados += caso.destaque ? 0 : 1;
        semSegredos(tela->memoRetorno->toPlainText());
    }
    // One login for the three runs: the token is kept in the account's row and reused.
    const dbengine::DataSet linhas = logs();
    ASSERT_EQ(linhas.rowCount(), 1 + errosRegistrados);
    EXPECT_EQ(linhas.value(0, "IDENTIFICADOR").toString(), QString("Atualização Token INCLUSÃO"));
    EXPECT_EQ(linhas.value(0, "SITUACAO").toString(), QString("Integração Concluida"));
    // Asks the simulator's own record whether the login request arrived, independently of what the
    // screen logged.
    EXPECT_TRUE(sim_->registrou("POST\t/oauth/token"));
}

TEST_P(MonitoramentoTest, AFailedLoginIsRedWithoutItsPasswordAndEndsTheRun) {
    const QString senhaErrada = credencialNova();
    // The simulator keeps senha_ while the database gets the wrong password, so the login itself
    // is answered and refused.
    if (!iniciaRavex(senhaErrada))
        GTEST_SKIP() << "ravex-sim did not start";
    const auto tela = telaMostrada(4);
    tela->btnProcessaRetornoClick();
    const QList<LinhaDesenhada> linhas = linhasDesenhadas(*tela->memoRetorno);
    ASSERT_EQ(linhas.size(), 2);
    EXPECT_TRUE(linhas[0].texto.startsWith("Erro ao executar ")) << linhas[0].texto.toStdString();
    EXPECT_EQ(linhas[0].cor, QColor(255, 0, 0));
    EXPECT_EQ(tela->estado().identificador, QString("Validação Token Pendente"));
    // The status comes from the service's answer, and the run ends there: two memo lines, no
    // notice from the operation, and no log entry.
    EXPECT_EQ(tela->estado().statusCode, 401);
    EXPECT_FALSE(tela->memoRetorno->toPlainText().contains(senhaErrada));
    EXPECT_EQ(logs().rowCount(), 0);
}

// "Processar Retorno" under the Ravex layout: the run on the monitoring screen, shown modally,
// released, and the lists reloaded.
TEST_P(MonitoramentoTest, ProcessarRetornoRunsOnTheMonitoringScreen) {
    if (!iniciaRavex())
        GTEST_SKIP() << "ravex-sim did not start";
    Query(db(), "SELECT VORTA.PKG_VORTA.SET_EMPRESA(4) FROM DUAL").open();
    auto screen = std::make_unique<TF_IntegracaoPedidosRoteirizacao>();
    screen->show();
    QApplication::processEvents();
    screen->cmbEmpresa->setCurrentIndex(screen->cmbEmpresa->findData(4));
    // Setting the index from code is not a choice by the user, so the handler of the closing list
    // is called directly.
    screen->cmbEmpresaCloseUp();
    user_.clear();

    // A QPointer turns null when its widget is destroyed, which lets the test see that the screen
    // was released without touching freed memory.
    QPointer<TF_IntegracaoMonitoramentoViagens> vista;
    QString memo;
    bool paineisOcultos = false;
    // Runs in place of the user when the monitoring screen is shown modally. The memo already
    // holds the outcome at that point, and it is copied here because the screen no longer exists
    // after the click returns.
    user_.onModal = [&](QWidget& modal) {
        vista = qobject_cast<TF_IntegracaoMonitoramentoViagens*>(&modal);
        if (vista) {
            memo = vista->memoRetorno->toPlainText();
            paineisOcultos = vista->pnlRomaneio->isHidden() && vista->pnlOperacoes->isHidden();
            EXPECT_EQ(vista->vCodigoEmpresa, 4);
            EXPECT_EQ(vista->actionButton, QString("Processa Retorno"));
        }
        return int(QDialog::Rejected);
    };
    // Answers the confirmation question; the modal screen gets its result from onModal instead.
    user_.answers = {ui::Button::Yes};
    screen->B_ProcessarRetornoClick();
    EXPECT_EQ(user_.texts("modal"), QStringList{"Integração Monitoramento de Viagens"});
    EXPECT_TRUE(memo.contains("O retorno de rotas do Ravex 2.0 ainda não está disponível nesta versão."));
    EXPECT_TRUE(paineisOcultos);
    EXPECT_TRUE(vista.isNull()); // released once the user closed it
    // The list of returns is open again after the run, which shows that the main screen reloaded
    // it.
    EXPECT_TRUE(screen->qryRetorno.active);
}

} // namespace

// Needed only for the TEST_P cases; MemoTelaTest is a plain TEST and runs without an engine.
INSTANTIATE_ENGINE_TEST_SUITE_P(MonitoramentoTest);
