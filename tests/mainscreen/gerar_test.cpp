// "Gerar" on the main screen: the sending's branch of each page, the reload of the lists, and what
// reaches the user when the sending stops.
#include "enginetest.h"

#include "hostdb/hostdb.h"
#include "remittance/arquivoremessa.h"
#include "remittance/envio.h"
#include "remittance/estacao.h"
#include "routing/mainscreen.h"
#include "ui/common/datagrid.h"
#include "ui/common/errorhandler.h"
#include "ui/interaction/interaction.h"

#include <QApplication>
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

TEST_P(GerarTest, EnviarSaysTheWebServiceSendingIsNotAvailable) {
    defineParametros(4, pastas_.path());
    TF_IntegracaoPedidosRoteirizacao& screen = telaComPendentesMarcados();
    ASSERT_EQ(screen.B_Gerar->text(), QString("Enviar"));
    const int antes = enviados();
    screen.B_Gerar->click();
    EXPECT_EQ(user_.texts("information"), QStringList{remessa::mensagemEnvioRavex()});
    EXPECT_TRUE(user_.texts("confirmation").isEmpty());
    EXPECT_EQ(enviados(), antes);
    EXPECT_TRUE(screen.pnlProgressBar->isHidden());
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

INSTANTIATE_ENGINE_TEST_SUITE_P(GerarTest);

} // namespace
