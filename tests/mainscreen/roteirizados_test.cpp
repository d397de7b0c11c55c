// The page "Roteirizados" of the main screen: the routed list, its buttons (details, undo, the
// stored file), and the import screens that list a run's problems.
#include "enginetest.h"
#include "hostrows.h"

#include "operations/importacao.h"
#include "returns/tf_importacaorotas.h"
#include "returns/tf_roteirizadosdetalhes.h"
#include "routing/mainscreen.h"
#include "routing/memopopup.h"
#include "ui/common/datagrid.h"
#include "ui/interaction/interaction.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>

using dbengine::Query;

namespace {

class RoteirizadosScreenTest : public EngineTest {
protected:
    void prepareDatabase() override {
        testsupport::insereEmpresa(db(), 3, "Pathfind", 3);
        testsupport::insereEmpresa(db(), 4, "Ravex", 4);
        exec("INSERT INTO VORTA_FRO.EQUIPAMENTO (CODIGO_EQUIPAMENTO, NUMERO_PLACA, ATIVO_INATIVO)"
             " VALUES (10, 'ABC 1234', 'A')");
        exec("INSERT INTO VORTA_FIN.CLIENTE (CODIGO_CLIENTE, RAZAO_SOCIAL) VALUES (7, 'Mercado Sete')");
        for (int numero = 101; numero <= 103; ++numero)
            exec(QStringLiteral("INSERT INTO VORTA_VEN.PEDIDO (SEQUENCIAL_PEDIDO, CODIGO_EMPRESA, SITUACAO,"
                                " CODIGO_CLIENTE, ID_INTEGRACAO_RAVEX) VALUES (%1, 3, 'L', 7, 'RX-%1')")
                     .arg(numero));
    }
    void exec(const QString& sql) { Query(db(), sql).exec(); }
    // A run recorded today, with or without a stored file.
    void insereRetorno(qint64 id, int empresa, const QByteArray& arquivo, const QString& nome = "rota.txt") {
        Query(db(), "INSERT INTO VORTA_VEN.RETORNO_ROTEIRIZADOR (ID_RETORNO_ROTEIRIZADOR, CODIGO_EMPRESA,"
                    " DATA_IMPORTACAO, NOME_ARQUIVO, SITUACAO, ARQUIVO, INCONSISTENCIAS)"
                    " VALUES (:I, :E, SYSDATE, :N, 'F', :A, :T)")
            .bind("I", id)
            .bind("E", empresa)
            .bind("N", nome)
            .bind("A", arquivo)
            .bind("T", QStringLiteral("motivo do retorno %1\nsegunda linha").arg(id))
            .exec();
    }
    // A run of company 3 through the import core: orders 101 and 102 on one manifest.
    qint64 importa() {
        const ops::CompanyContext empresa = ops::loadCompanyContext(db(), 3);
        ui::ScriptedInteraction quiet;
        ops::NoProgress progress;
        ops::ImportacaoRotas importacao({db(), quiet, progress, empresa}, ops::RegraPlaca::HifenViraEspaco);
        ops::RetornoRotas retorno;
        retorno.nomeArquivo = "rotas.txt";
        retorno.arquivo = "rotas";
        ops::Rota& rota = retorno.rotas.emplace_back();
        rota.placa = "ABC-1234";
        rota.kmFinal = 10;
        rota.pedidos = {{101, "ABC-1234", 1, {}}, {102, "ABC-1234", 2, {}}};
        const qint64 id = importacao.processaRetorno(retorno);
        EXPECT_GT(id, 0);
        return id;
    }

    std::unique_ptr<TF_IntegracaoPedidosRoteirizacao> openScreen(int empresa) {
        Query(db(), "SELECT VORTA.PKG_VORTA.SET_EMPRESA(:e) FROM DUAL").bind("e", empresa).open();
        auto screen = std::make_unique<TF_IntegracaoPedidosRoteirizacao>();
        screen->show();
        QApplication::processEvents();
        screen->pgPedidos->setCurrentWidget(screen->tabPedidoRoteirizado);
        screen->B_LocalizarClick();
        return screen;
    }
    static std::vector<qint64> listed(const TF_IntegracaoPedidosRoteirizacao& screen) {
        std::vector<qint64> ids;
        for (const int row : screen.cxGridRota->visibleSourceRows())
            ids.push_back(screen.qryRetorno.rows.value(row, "ID_RETORNO_ROTEIRIZADOR").toLongLong());
        return ids;
    }
    static qint64 currentId(const TF_IntegracaoPedidosRoteirizacao& screen) {
        return screen.qryRetorno.rows.value(screen.cxGridRota->currentSourceRow(), "ID_RETORNO_ROTEIRIZADOR")
            .toLongLong();
    }

    ui::ScriptedInteraction user;
    ui::InteractionGuard guard{user};
};

TEST_P(RoteirizadosScreenTest, LocalizarListsTheCompanysRunsAndTheFileButtonFollowsTheCurrentRow) {
    insereRetorno(21, 3, QByteArray("conteudo"));
    insereRetorno(22, 3, QByteArray());
    insereRetorno(23, 4, QByteArray("outra empresa"));
    const auto screen = openScreen(3);

    const QAbstractItemModel* model = screen->cxGridRota->view()->model();
    ASSERT_EQ(model->columnCount(), 3);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Código");
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Data Importação");
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), "Inconsistências");
    EXPECT_FALSE(model->flags(model->index(0, 2)) & Qt::ItemIsEditable);
    EXPECT_EQ(listed(*screen), (std::vector<qint64>{21, 22}));
    EXPECT_EQ(currentId(*screen), 21);
    EXPECT_TRUE(screen->btnVisualizarArq->isEnabled());

    screen->cxGridRota->setCurrentSourceRow(1);
    EXPECT_FALSE(screen->btnVisualizarArq->isEnabled());
    screen->cxGridRota->setCurrentSourceRow(0);
    EXPECT_TRUE(screen->btnVisualizarArq->isEnabled());

    // A new run appears at the next "Localizar", whichever order page is active.
    insereRetorno(24, 3, QByteArray());
    screen->pgPedidos->setCurrentWidget(screen->tabPedidoPendente);
    screen->B_LocalizarClick();
    EXPECT_EQ(listed(*screen), (std::vector<qint64>{21, 22, 24}));

    // A company without runs: nothing to view.
    screen->cmbEmpresa->setCurrentIndex(screen->cmbEmpresa->findData(4));
    screen->B_LocalizarClick();
    EXPECT_EQ(listed(*screen), (std::vector<qint64>{23}));
    screen->edtDataInicial->setDate(screen->edtDataFinal->date().addDays(1));
    screen->edtDataFinal->setDate(screen->edtDataFinal->date().addDays(1));
    screen->reabreRoteirizados();
    EXPECT_TRUE(listed(*screen).empty());
    EXPECT_FALSE(screen->btnVisualizarArq->isEnabled());
}

TEST_P(RoteirizadosScreenTest, InconsistenciesDropDownAsAWideReadOnlyMemo) {
    insereRetorno(21, 3, QByteArray());
    const auto screen = openScreen(3);
    QTableView* view = screen->cxGridRota->view();
    emit view->clicked(view->model()->index(0, 0));
    EXPECT_FALSE(screen->memoInconsistencias()->isVisible()) << "only the Inconsistências cell drops down";
    emit view->clicked(view->model()->index(0, 2));
    routing::MemoPopup* popup = screen->memoInconsistencias();
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->width(), 800);
    EXPECT_TRUE(popup->memo()->isReadOnly());
    EXPECT_EQ(popup->memo()->toPlainText(), "motivo do retorno 21\nsegunda linha");
    EXPECT_EQ(popup->memo()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(popup->memo()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    popup->hide();
}

TEST_P(RoteirizadosScreenTest, ViewingTheFileWritesItToTheTemporaryFolderAndOpensIt) {
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    const QByteArray anterior = qgetenv("TMPDIR");
    qputenv("TMPDIR", pasta.path().toLocal8Bit());
    insereRetorno(21, 3, QByteArray("linha 1\r\nlinha \xE7\r\n"), "../../saida/ROTA.TXT");
    const auto screen = openScreen(3);
    screen->btnVisualizarArq->click();
    if (anterior.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", anterior);

    ASSERT_EQ(user.texts("open-with").size(), 1);
    const QString caminho = user.texts("open-with").front();
    EXPECT_EQ(QFileInfo(caminho).canonicalFilePath(),
              QFileInfo(pasta.filePath("ROTA.TXT")).canonicalFilePath());
    QFile arquivo(caminho);
    ASSERT_TRUE(arquivo.open(QIODevice::ReadOnly));
    EXPECT_EQ(arquivo.readAll(), QByteArray("linha 1\r\nlinha \xE7\r\n"));
}

struct UndoCase {
    const char* name;
    int empresa;
    bool shipped; // the run's manifest already left: the server refuses
    ui::Button answer;
    bool rowStays;
    const char* message; // empty: nothing after the question
    bool titled;
};

TEST_P(RoteirizadosScreenTest, UndoAsksThenReportsWhatTheServerDid) {
    const UndoCase cases[] = {
        {"declined", 3, false, ui::Button::No, true, "", false},
        {"accepted", 3, false, ui::Button::Yes, false, "Processo desfazer rota concluído.", true},
        {"refused by the server", 3, true, ui::Button::Yes, true,
         "A rota não pode ser desfeita, verifique o motivo no campo inconsistências.", true},
        {"Ravex", 4, false, ui::Button::Yes, true, "Processo desfazer rota Ravex não permitido.", false},
    };
    for (const UndoCase& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_INCONSIS");
        exec("DELETE FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO");
        exec("DELETE FROM VORTA_VEN.RETORNO_ROTEIRIZADOR");
        exec("UPDATE VORTA_VEN.PEDIDO SET SEQUENCIAL_ROMANEIO = NULL");
        exec("DELETE FROM VORTA_VEN.ROMANEIO");
        qint64 id = 31;
        if (c.empresa == 3) {
            id = importa();
            if (c.shipped)
                exec("UPDATE VORTA_VEN.ROMANEIO SET EXPEDIDO = 1");
        } else {
            insereRetorno(id, c.empresa, QByteArray());
        }
        const auto screen = openScreen(c.empresa);
        ASSERT_EQ(listed(*screen), (std::vector<qint64>{id}));
        user.clear();
        user.answers = {c.answer};

        screen->btnExcluirRota->click();

        ASSERT_GE(user.shown().size(), 1u);
        const ui::Shown& question = user.shown().front();
        EXPECT_EQ(question.kind, "confirmation");
        EXPECT_EQ(question.text, "Deseja desfazer a rota importada pelo sistema?");
        EXPECT_EQ(question.title, screen->windowTitle());
        EXPECT_EQ(question.buttons, int(ui::Button::Yes) | int(ui::Button::No));
        if (QString(c.message).isEmpty()) {
            EXPECT_EQ(user.shown().size(), 1u);
        } else {
            ASSERT_EQ(user.shown().size(), 2u);
            EXPECT_EQ(user.shown()[1].kind, "information");
            EXPECT_EQ(user.shown()[1].text, QString(c.message));
            EXPECT_EQ(user.shown()[1].title, c.titled ? screen->windowTitle() : QString());
        }
        EXPECT_EQ(listed(*screen), c.rowStays ? std::vector<qint64>{id} : std::vector<qint64>{});
        if (c.shipped) {
            EXPECT_TRUE(screen->qryRetorno.rows.value(0, "INCONSISTENCIAS").toString().contains("expedido"));
        }
    }
}

TEST_P(RoteirizadosScreenTest, UndoOfAnEmptyListAsksNothing) {
    const auto screen = openScreen(3);
    screen->btnExcluirRota->click();
    EXPECT_TRUE(user.shown().empty());
}

TEST_P(RoteirizadosScreenTest, DetailsShowTheCurrentRunModally) {
    const qint64 id = importa();
    const qint64 romaneio =
        Query(db(), "SELECT SEQUENCIAL_ROMANEIO FROM VORTA_VEN.PEDIDO WHERE SEQUENCIAL_PEDIDO = 101")
            .scalar()
            .toLongLong();
    // Order 102 now belongs to a manifest without vehicle.
    exec("INSERT INTO VORTA_VEN.ROMANEIO (SEQUENCIAL_ROMANEIO, CODIGO_EMPRESA) VALUES (900000, 3)");
    exec("UPDATE VORTA_VEN.PEDIDO SET SEQUENCIAL_ROMANEIO = 900000 WHERE SEQUENCIAL_PEDIDO = 102");
    const auto screen = openScreen(3);

    struct Seen {
        QString caption, label;
        bool maximized = false, idRavexShown = true;
        std::vector<QString> manifests, ordersOfFirst, ordersOfSecond;
    } seen;
    const auto column = [](const ui::DataGrid& grid, int col) {
        std::vector<QString> values;
        const QAbstractItemModel* model = grid.view()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            values.push_back(model->index(row, col).data().toString());
        return values;
    };
    user.onModal = [&](QWidget& shownScreen) {
        auto& detalhes = dynamic_cast<TF_RoteirizadosDetalhes&>(shownScreen);
        seen.caption = detalhes.windowTitle();
        seen.label = detalhes.lblRetorno->text();
        seen.maximized = detalhes.windowState().testFlag(Qt::WindowMaximized);
        seen.idRavexShown = !detalhes.cxGridPedidos->view()->isColumnHidden(1) ||
                            !detalhes.cxGridPedidosDoRomaneio->view()->isColumnHidden(1);
        seen.manifests = column(*detalhes.cxGridPedidos, 0);
        seen.ordersOfFirst = column(*detalhes.cxGridPedidosDoRomaneio, 0);
        detalhes.cxGridPedidos->setCurrentSourceRow(1);
        seen.ordersOfSecond = column(*detalhes.cxGridPedidosDoRomaneio, 0);
        return int(QDialog::Rejected);
    };
    screen->btnDetalhesRota->click();

    EXPECT_EQ(seen.caption, "Pedidos Detalhes");
    EXPECT_EQ(seen.label, QString("Retorno: %1").arg(id));
    EXPECT_TRUE(seen.maximized);
    EXPECT_FALSE(seen.idRavexShown);
    EXPECT_EQ(seen.manifests, (std::vector<QString>{QString::number(romaneio), "900000"}));
    EXPECT_EQ(seen.ordersOfFirst, (std::vector<QString>{"101"}));
    EXPECT_EQ(seen.ordersOfSecond, (std::vector<QString>{"102"}));
    EXPECT_EQ(screen->F_RoteirizadosDetalhes()->idRetorno().toLongLong(), id);
}

TEST_P(RoteirizadosScreenTest, DetailsShowTheRavexIdsUnderRavex) {
    insereRetorno(31, 4, QByteArray());
    const auto screen = openScreen(4);
    bool gridsShowIds = false;
    QString label;
    user.onModal = [&](QWidget& shownScreen) {
        auto& detalhes = dynamic_cast<TF_RoteirizadosDetalhes&>(shownScreen);
        gridsShowIds = !detalhes.cxGridPedidos->view()->isColumnHidden(1) &&
                       !detalhes.cxGridPedidosDoRomaneio->view()->isColumnHidden(1);
        label = detalhes.lblRetorno->text();
        return int(QDialog::Rejected);
    };
    screen->btnDetalhesRota->click();
    EXPECT_TRUE(gridsShowIds);
    EXPECT_EQ(label, "Retorno: 31");
}

INSTANTIATE_ENGINE_TEST_SUITE_P(RoteirizadosScreenTest);

// The import screens list a run's problems and export them.
TEST(ImportacaoRotasScreen, ListsTheProblemsReadOnlyAndExportsThem) {
    ui::ScriptedInteraction user;
    const ui::InteractionGuard guard(user);
    dbengine::DataSet problemas(
        {"ID_INCONSISTENCIA", "SEQUENCIAL_PEDIDO", "PLACA", "DESCRICAO_INCONSISTENCIA"});
    problemas.append();
    problemas.setValue("SEQUENCIAL_PEDIDO", 105);
    problemas.setValue("PLACA", "ABC-1234");
    problemas.setValue("DESCRICAO_INCONSISTENCIA", "O pedido está cancelado ou reprovado.");
    problemas.post();

    TF_ImportacaoPathFindRotas pathfind;
    TF_ImportacaoRoadnetRotas roadnet;
    EXPECT_EQ(pathfind.windowTitle(), "Importação Pathfind Inconsistências");
    EXPECT_EQ(roadnet.windowTitle(), "Importação Roadnet Inconsistências");
    EXPECT_EQ(pathfind.btnExportarExcel->toolTip(), "Exportar");
    EXPECT_FALSE(pathfind.idTipoDespesaPedagio.isValid());

    pathfind.setInconsistencias(problemas);
    const QAbstractItemModel* model = pathfind.cxGridPendentes->view()->model();
    ASSERT_EQ(model->columnCount(), 3);
    ASSERT_EQ(model->rowCount(), 1);
    const QStringList captions = {model->headerData(0, Qt::Horizontal).toString(),
                                  model->headerData(1, Qt::Horizontal).toString(),
                                  model->headerData(2, Qt::Horizontal).toString()};
    EXPECT_EQ(captions, (QStringList{"Pedido", "Placa", "Mensagem"}));
    EXPECT_EQ(model->index(0, 1).data().toString(), "ABC-1234");
    EXPECT_EQ(model->index(0, 2).data().toString(), "O pedido está cancelado ou reprovado.");
    for (int col = 0; col < 3; ++col)
        EXPECT_FALSE(model->flags(model->index(0, col)) & Qt::ItemIsEditable);

    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    user.fileNames = {pasta.filePath("problemas.xlsx")};
    pathfind.btnExportarExcel->click();
    EXPECT_TRUE(QFileInfo(pasta.filePath("problemas.xlsx")).size() > 0);
    EXPECT_EQ(user.texts("save"), QStringList{"Exportar dados do grid"});
}

} // namespace
