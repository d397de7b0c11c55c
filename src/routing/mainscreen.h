#pragma once

#include "dbengine/dataset.h"
#include "operations/cargainicial.h"
#include "operations/companycontext.h"
#include "operations/layout.h"
#include "operations/operationcontext.h"
#include "operations/orderlists.h"
#include "remittance/envio.h"
#include "routing/screenprogress.h"
#include "ui/common/tf_single_form5.h"
#include "ui_tf_integracaopedidosroteirizacao.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TF_IntegracaoMonitoramentoViagens;
class TF_RoteirizadosDetalhes;

namespace routing {
class MemoPopup;
}

namespace net {
class HttpTransport;
}

namespace ui {
class DataGrid;
}

// A query of the screen: its rows while it is open.
struct ScreenQuery {
    dbengine::DataSet rows;
    bool active = false;

    void close() {
        rows = {};
        active = false;
    }
    dbengine::DataSet* openRows() { return active ? &rows : nullptr; }
};

// "Integração Roteirização": the one screen the host opens. The dispatcher picks a company and a
// period, lists the company's orders, marks some and sends them to the route planner, imports the
// planned routes back and makes initial loads of master data. The company's layout code
// (LAYOUT_EXPORTACAO_DADOS) decides the route planner and shapes the screen.
class TF_IntegracaoPedidosRoteirizacao : public TF_Single_Form5,
                                         public Ui_TF_IntegracaoPedidosRoteirizacaoBody {
    Q_OBJECT
public:
    explicit TF_IntegracaoPedidosRoteirizacao(QWidget* parent = nullptr);
    ~TF_IntegracaoPedidosRoteirizacao() override;

    QToolButton* B_Localizar;
    QToolButton* B_Gerar;
    QToolButton* B_ProcessarRetorno;

    ScreenQuery Q_Empresa;
    ScreenQuery Q_Parametros;
    ScreenQuery Q_Pedidos;
    ScreenQuery Q_PedidosInconsistente;
    ScreenQuery Q_PedidosEnviados;
    // The "Carga Inicial" lists: groups and vehicles carry a SELECIONADO mark kept only here.
    ScreenQuery qryProdutos;
    ScreenQuery qryVeiculos;
    ScreenQuery Q_CargaIinicialCliente;
    // The routed list: the company's import runs of the period (page "Roteirizados").
    ScreenQuery qryRetorno;

    TF_RoteirizadosDetalhes* F_RoteirizadosDetalhes() const { return detalhes_.get(); }

    // The company chosen in cmbEmpresa (0 when none).
    int codigoEmpresa() const;
    // The company whose parameters Q_Parametros holds, as the operations read it.
    const ops::CompanyContext& empresa() const { return empresa_; }
    // A column of the company's parameter row (null when the company has no row).
    QVariant parametro(const QString& coluna) const;
    // The progress panel, as the operations report to it.
    ops::Progress& progress() { return *progress_; }
    // What an operation run from this screen works with: the connection, the user, the progress
    // panel and the chosen company.
    ops::OperationContext operationContext();
    // The HTTP client of the web exchanges started from this screen, made on first use with the
    // installation's TLS settings.
    net::HttpTransport& http();
    // "Enviar" under the Ravex layout: the order under the pending list's cursor is sent through
    // the monitoring screen, then the lists are reloaded.
    void EnviaPedidosRavex();
    // A web-service run on the monitoring screen: made for the chosen company (and the order, when
    // one is sent), owned by this screen, its panels hidden, shown while PRESSIONA presses its
    // buttons (once or, for a vehicle run, once per vehicle: one memo for all), then shown
    // modally for the user to read its memo, and released however the run ended.
    void executaMonitoramento(double sequencialPedido,
                              const std::function<void(TF_IntegracaoMonitoramentoViagens&)>& pressiona);
    // The Visilog route service's routes text for the period of the date boxes, as they show it.
    QString ConsultaRotasVisilog();

    // Event handlers.
    void FormShow() override;
    void FormDestroy();
    void cmbEmpresaCloseUp();
    void Q_ParametrosAfterOpen();
    void pgPrincipalChange();
    void pgCargaInicialChange();
    void tabPedidosShow();
    void tbCargaInicialShow() {}
    void B_LocalizarClick();
    void B_GerarClick();
    void B_ProcessarRetornoClick();
    void Q_PedidosAfterOpen();
    void Q_PedidosEnviadosAfterOpen();
    void Q_PedidosInconsistenteAfterOpen();
    void btnExportaExcelClick();
    void SpeedButton1Click();
    void SpeedButton3Click();

    // The page "Carga Inicial".
    void btnSelecionarTodosProdutosClick();
    void btnDesmarcarTodosProdutosClick();
    void btnInverterSelecaoProdutosClick();
    void btnSelecionarTodosVeiculosClick();
    void btnDesmarcarTodosVeiculosClick();
    void btnInverterSelecaoVeiculosClick();
    void btnCargaProdutosClick();
    void btnCargaVeiculosClick();
    // "Gerar Carga" of the customers: the load of the period, then the list reloaded.
    void SpeedButton2Click();
    // Reopens the customers list with the chosen company and the period of its boxes.
    void AbreClientesCarga();
    // Marks of a "Carga Inicial" list over the rows GRID shows: MODO 0 clears them, 1 sets them,
    // 2 inverts them; the progress panel follows the rows.
    void MarcaRegistrosCarga(ui::DataGrid& grid, int modo, ScreenQuery& lista);

    // The routed list ("Roteirizados").
    struct ParametrosRetorno {
        int codigoEmpresa;
        QDate dataInicial;
        QDate dataFinal;
    };
    // The company and the period, cut to the day, that the routed list opens with.
    ParametrosRetorno qryRetornoBeforeOpen() const;
    // Reopens the routed list with the screen's company and period; the first run becomes current.
    void reabreRoteirizados();
    void btnDetalhesRotaClick();
    void btnExcluirRotaClick();
    void btnVisualizarArqClick();
    // "Visualizar Arquivo de Retorno" is enabled only for a current run with a stored file; run
    // whenever the current row changes (the grid draws its selected cell then).
    void cxGridRotaDBTableView1CustomDrawCell();
    // The current run's INCONSISTENCIAS dropped down under its cell.
    void mostraInconsistencias(int linhaDaGrade);
    routing::MemoPopup* memoInconsistencias() const { return memoInconsistencias_; }

    // Selection on the pending and sent grids (the rows each grid shows).
    void MarcarTodos(ui::DataGrid& grid, int valor);
    void InverterSelecao(ui::DataGrid& grid);
    // The marked orders of a list into scratch key 1; gives how many.
    int ColetaSelecionados(ScreenQuery& query);

    // Progress panel of long operations.
    void showProgress(int maximum, const QString& text);
    void hideProgress();

private:
    void FormCreate();
    void connectHandlers();
    void setUpGrids();
    void setUpOrderGrid(ui::DataGrid& grid, ops::OrderListKind kind);
    void openEmpresas();
    void openParametros(int codigoEmpresa);
    void applyLayout();
    void openOrderList(ops::OrderListKind kind);
    ScreenQuery& orderQuery(ops::OrderListKind kind);
    ui::DataGrid& orderGrid(ops::OrderListKind kind);
    void applyOrderFormats(ops::OrderListKind kind);
    void openCargaInicialList(ScreenQuery& query, ui::DataGrid& grid, const QString& sql);
    // The "Carga Inicial" sub-pages the company's layout offers, its vehicle column and captions.
    void shapeCargaInicial();
    // The marked rows of the groups and vehicles lists, in list order.
    std::vector<ops::GrupoCarga> gruposMarcados() const;
    std::vector<int> veiculosMarcados() const;
    // The question asked before a products or vehicles load, titled with the screen's caption.
    bool confirmaCarga(ops::CargaInicial carga);
    // The Ravex vehicle run: each marked vehicle registered on the monitoring screen.
    void enviaVeiculosRavex(const std::vector<int>& codigos);
    void setPageVisible(QTabWidget& pages, QWidget& page, bool visible);
    void consultaClientesSefaz();
    void setUpRotaGrid();
    // The current run's row of qryRetorno, or -1.
    int linhaRetornoAtual() const;
    // A sending of the marked rows of a list, as its grid shows them.
    remessa::Envio envioDaLista(ops::OrderListKind kind);

    std::unique_ptr<TF_RoteirizadosDetalhes> detalhes_;
    ops::CompanyContext empresa_;
    std::unique_ptr<routing::ScreenProgress> progress_;
    std::unique_ptr<net::HttpTransport> http_;
    routing::MemoPopup* memoInconsistencias_ = nullptr; // owned by the screen
};

namespace routing {
// The newest main screen, while it exists.
extern QPointer<TF_IntegracaoPedidosRoteirizacao> F_IntegracaoPedidosRoteirizacao;
} // namespace routing
