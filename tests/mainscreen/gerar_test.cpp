// "Gerar" on the main screen: the sending's branch of each page, the reload of the lists, and what
// reaches the user when the sending stops.
#include "../remittance/remessafixture.h"
#include "enginetest.h"

#include "hostdb/hostdb.h"
#include "remittance/arquivoremessa.h"
#include "remittance/envio.h"
#include "remittance/estacao.h"
#include "routing/mainscreen.h"
#include "services/tf_integracaomonitoramentoviagens.h"
#include "ui/common/datagrid.h"
#include "ui/common/errorhandler.h"
#include "ui/interaction/interaction.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

using dbengine::Query;

namespace {

constexpr int empresa = 1;

// A small demo database; company 1 without registry check, so that no invoice server is needed.
class GerarTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped())
            return;
        hostdb::DemoOptions options;
        options.orders = 120;
        options.companies = 3;
        options.seed = 11;
        options.exportFolder = pastas_.path();
        hostdb::generateDemo(db(), options);
        Query(db(), "UPDATE VORTA_VEN.CATEGORIA_PEDIDO SET CONSULTA_SIT_CLIENTE_SEFAZ = 0").exec();
        Query(db(), "SELECT VORTA.PKG_VORTA.SET_EMPRESA(:e) FROM DUAL").bind("e", empresa).open();
        ui::setUnhandledErrorHandler([this](QObject*, const QString& message) {
            errosNaoTratados_ << message;
            painelOcultoNoErro_ = screen_ && screen_->pnlProgressBar->isHidden();
        });
    }
    void TearDown() override {
        ui::setUnhandledErrorHandler({});
        screen_.reset();
        EngineTest::TearDown();
    }

    void defineParametros(int layout, const QString& pasta) {
        Query(db(), "UPDATE VORTA_VEN.PARAMETROS SET LAYOUT_EXPORTACAO_DADOS = :L,"
                    " CAMINHO_GRAVACAO_ARQUIVO_EXP = :P WHERE CODIGO_EMPRESA = :E")
            .bind("L", layout)
            .bind("P", pasta)
            .bind("E", empresa)
            .exec();
    }

    // The screen with the pending list loaded and every order marked.
    TF_IntegracaoPedidosRoteirizacao& telaComPendentesMarcados() {
        screen_ = std::make_unique<TF_IntegracaoPedidosRoteirizacao>();
        screen_->show();
        QApplication::processEvents();
        screen_->B_LocalizarClick();
        screen_->b_SelecionarTodos->click();
        return *screen_;
    }
    int marcados() const {
        const dbengine::DataSet& rows = screen_->Q_Pedidos.rows;
        int n = 0;
        for (int row = 0; row < rows.rowCount(); ++row)
            n += rows.value(row, "SELECIONADO").toInt();
        return n;
    }
    int enviados() {
        return Query(db(), "SELECT COUNT(*) FROM VORTA_VEN.PEDIDO_INTEGRACAO").scalar().toInt();
    }

    QTemporaryDir pastas_;
    ui::ScriptedInteraction user_;
    ui::InteractionGuard guard_{user_};
    remessa::EstacaoTemporaria estacao_{remessa::Estacao{}};
    std::unique_ptr<TF_IntegracaoPedidosRoteirizacao> screen_;
    QStringList errosNaoTratados_;
    bool painelOcultoNoErro_ = false;
};

TEST_P(GerarTest, DecliningReloadsThePendingList) {
    TF_IntegracaoPedidosRoteirizacao& screen = telaComPendentesMarcados();
    ASSERT_GT(marcados(), 0);
    const int antes = enviados();
    screen.B_Gerar->click();
    EXPECT_EQ(
        user_.texts("confirmation"),
        QStringList{
            "Confirma a geração dos Arquivos de Roteirização de Remessa para os pedidos selecionados?"});
    EXPECT_EQ(marcados(), 0); // reloaded
    EXPECT_EQ(enviados(), antes);
    EXPECT_TRUE(screen.pnlProgressBar->isHidden());
    EXPECT_TRUE(errosNaoTratados_.isEmpty());
}

TEST_P(GerarTest, AMessageThatStopsTheSendingIsAllTheUserSees) {
    defineParametros(3, QString());
    TF_IntegracaoPedidosRoteirizacao& screen = telaComPendentesMarcados();
    const int marcadosAntes = marcados();
    user_.answers = {ui::Button::Yes};
    screen.B_Gerar->click();
    EXPECT_EQ(user_.texts("error"), QStringList{remessa::mensagemSemPasta()});
    EXPECT_EQ(marcados(), marcadosAntes); // no reload after a message
    EXPECT_TRUE(screen.pnlProgressBar->isHidden());
    EXPECT_TRUE(errosNaoTratados_.isEmpty());
}

// "Enviar" under the Ravex layout: the order under the cursor, not the marked ones, goes to the
// monitoring screen's run, which is shown modally and released; then the lists are reloaded.
TEST_P(GerarTest, EnviarRunsTheOrderUnderTheCursorOnTheMonitoringScreen) {
    defineParametros(4, pastas_.path());
    TF_IntegracaoPedidosRoteirizacao& screen = telaComPendentesMarcados();
    ASSERT_EQ(screen.B_Gerar->text(), QString("Enviar"));
    ASSERT_GE(screen.Q_Pedidos.rows.rowCount(), 2);
    screen.cxGridPendentes->setCurrentSourceRow(1);
    const double pedido = screen.Q_Pedidos.rows.value(1, "SEQUENCIAL_PEDIDO").toDouble();
    const int antes = enviados();

    QPointer<TF_IntegracaoMonitoramentoViagens> vista;
    double pedidoDaTela = 0;
    int empresaDaTela = 0;
    QString acao;
    QString memo;
    bool paineisOcultos = false;
    user_.onModal = [&](QWidget& modal) {
        vista = qobject_cast<TF_IntegracaoMonitoramentoViagens*>(&modal);
        if (vista) {
            pedidoDaTela = vista->vSequencialPedido;
            empresaDaTela = vista->vCodigoEmpresa;
            acao = vista->actionButton;
            memo = vista->memoRetorno->toPlainText();
            paineisOcultos = vista->pnlRomaneio->isHidden() && vista->pnlOperacoes->isHidden();
        }
        return int(QDialog::Rejected);
    };
    screen.B_Gerar->click();
    EXPECT_EQ(user_.texts("modal"), QStringList{"Integração Monitoramento de Viagens"});
    EXPECT_EQ(pedidoDaTela, pedido);
    EXPECT_EQ(empresaDaTela, empresa);
    EXPECT_EQ(acao, QString("Envia Pedido"));
    EXPECT_TRUE(paineisOcultos);
    // The company has no web-service account: the run stops at the login, in red.
    EXPECT_TRUE(memo.startsWith("Atenção, recurso login não parametrizado no Console de Integração"));
    EXPECT_TRUE(vista.isNull());
    EXPECT_TRUE(user_.texts("confirmation").isEmpty());
    EXPECT_EQ(enviados(), antes);
    EXPECT_EQ(marcados(), 0); // reloaded
    EXPECT_TRUE(screen.pnlProgressBar->isHidden());
    EXPECT_TRUE(errosNaoTratados_.isEmpty());
}

TEST_P(GerarTest, ResendDeclinedDoesNotReload) {
    TF_IntegracaoPedidosRoteirizacao& screen = telaComPendentesMarcados();
    screen.pgPedidos->setCurrentWidget(screen.tabPedidoEnviado);
    screen.B_LocalizarClick();
    if (screen.Q_PedidosEnviados.rows.isEmpty())
        GTEST_SKIP() << "the demo sent no order of company 1 in the period";
    ui::DataGrid& grid = *screen.cxGridEnviados;
    screen.MarcarTodos(grid, 1);
    screen.B_Gerar->click();
    EXPECT_EQ(user_.texts("confirmation"),
              QStringList{"Confima a geração dos Arquivos de Remessa para os pedidos selecionados?"});
    EXPECT_EQ(screen.Q_PedidosEnviados.rows.value(0, "SELECIONADO").toInt(), 1);
}

// Every layout that writes files: "Gerar" on "Pendentes" writes them into the company's remittance
// folder and moves the orders to "Enviados"; "Gerar" there sends them again.
TEST_P(GerarTest, EveryLayoutSendsAndResends) {
    struct Case {
        int layout;
        QStringList prefixos;
    };
    const Case casos[] = {
        {3, {"REMESSA_CLIENTE-", "REMESSA_PEDIDO-", "REMESSA_PRODUTO-"}},
        {5, {"Pedido-", "Produto-", "REMESSA_CLIENTE-"}},
        {1, {"CLI", "PED"}},
        {2, {"CLI", "PED"}}, // the demo never sent a customer to Visilog
    };
    for (const Case& caso : casos) {
        SCOPED_TRACE(caso.layout);
        // Layouts 3 and 5 create the folder with its parents; the generic writer needs it to exist.
        const QString pasta = pastas_.filePath(QStringLiteral("layout_%1/sub").arg(caso.layout));
        if (caso.layout == 1 || caso.layout == 2)
            QDir().mkpath(pasta);
        defineParametros(caso.layout, pasta);
        // Each layout sends the same orders: the rows of the previous case are taken back.
        const qint64 ultimoRegistro =
            Query(db(), "SELECT COALESCE(MAX(ID_PEDIDO_INTEGRACAO), 0) FROM VORTA_VEN.PEDIDO_INTEGRACAO")
                .scalar()
                .toLongLong();
        TF_IntegracaoPedidosRoteirizacao& screen = telaComPendentesMarcados();
        const int pedidos = marcados();
        ASSERT_GT(pedidos, 0);
        const int antes = enviados();
        user_.clear();
        user_.defaultAnswer = ui::Button::Yes;
        screen.B_Gerar->click();
        EXPECT_TRUE(errosNaoTratados_.isEmpty()) << errosNaoTratados_.join('\n').toStdString();
        EXPECT_TRUE(user_.texts("error").isEmpty()) << user_.texts("error").join('\n').toStdString();
        QStringList prefixos;
        for (const QString& arquivo : QDir(pasta).entryList(QDir::Files, QDir::Name))
            prefixos << arquivo.left(caso.prefixos.value(prefixos.size()).size());
        EXPECT_EQ(prefixos, caso.prefixos);
        EXPECT_EQ(enviados(), antes + pedidos);
        EXPECT_TRUE(screen.Q_Pedidos.rows.isEmpty()); // every order moved to "Enviados"

        screen.pgPedidos->setCurrentWidget(screen.tabPedidoEnviado);
        screen.B_LocalizarClick();
        screen.MarcarTodos(*screen.cxGridEnviados, 1);
        screen.B_Gerar->click();
        EXPECT_EQ(enviados(), antes + pedidos);
        // Spreadsheets of the same second are overwritten (the user said Yes); text files never.
        if (caso.layout != 2) {
            EXPECT_EQ(QDir(pasta).entryList(QDir::Files).size(), 2 * caso.prefixos.size());
        }
        user_.defaultAnswer = ui::Button::No;
        Query(db(), "DELETE FROM VORTA_VEN.PEDIDO_INTEGRACAO WHERE ID_PEDIDO_INTEGRACAO > :U")
            .bind("U", ultimoRegistro)
            .exec();
    }
}

// A failure of the bookkeeping reaches the error form after the panel is hidden; the lists are
// reloaded once, and what was recorded before the failure stays.
TEST_P(GerarTest, BookkeepingFailureReachesTheErrorForm) {
    defineParametros(3, pastas_.path());
    remessateste::recusaPedidos(db(), isSqlite(), "NEW.SEQUENCIAL_PEDIDO > 0");
    TF_IntegracaoPedidosRoteirizacao& screen = telaComPendentesMarcados();
    user_.defaultAnswer = ui::Button::Yes;
    screen.B_Gerar->click();
    ASSERT_EQ(errosNaoTratados_.size(), 1);
    EXPECT_TRUE(errosNaoTratados_[0].contains("pedido recusado")) << errosNaoTratados_[0].toStdString();
    EXPECT_TRUE(painelOcultoNoErro_);
    EXPECT_EQ(marcados(), 0); // reloaded
}

INSTANTIATE_ENGINE_TEST_SUITE_P(GerarTest);

} // namespace
