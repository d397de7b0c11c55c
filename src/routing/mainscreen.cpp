/*
 * Drives the screen that lists orders for route planners, sends them, imports the planners'
 * answers and makes the initial load of products, vehicles and customers. The chosen company's
 * parameters are loaded into empresa_, whose layout decides which pages and buttons show and
 * whether work goes through files or a web service. Each list is a ScreenQuery paired with a grid,
 * and reopening one detaches the grid, replaces the rows and attaches it again. Marks live in the
 * rows themselves, so operations pass the rows on and refresh the grid afterwards.
 * B_LocalizarClick is the common reload after sending.
 */
#include "routing/mainscreen.h"

#include "dbengine/database.h"
#include "dbengine/query.h"
#include "net/curlclient.h"
#include "operations/cargainicial.h"
#include "operations/importacaoretorno.h"
#include "operations/roteirizados.h"
#include "operations/servicovisilog.h"
#include "remittance/arquivoremessa.h"
#include "remittance/cargainicial.h"
#include "remittance/envio.h"
#include "returns/tf_importacaorotas.h"
#include "returns/tf_roteirizadosdetalhes.h"
#include "routing/memopopup.h"
#include "services/tf_consultaclientesefazmultiselecao.h"
#include "services/tf_integracaomonitoramentoviagens.h"
#include "session/datamodule.h"
#include "session/sessionutils.h"
#include "ui/common/datagrid.h"
#include "ui/common/errorhandler.h"
#include "ui/common/gridexport.h"
#include "ui/common/gridprint.h"
#include "ui/interaction/interaction.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

namespace routing {
// A QPointer becomes null by itself when the screen is deleted, so it does not keep a dangling
// address.
QPointer<TF_IntegracaoPedidosRoteirizacao> F_IntegracaoPedidosRoteirizacao;
}

using ops::OrderListKind;

namespace {

// Looked up by name at each use, so the screen stores no connection of its own.
dbengine::Database& dataBase() {
    return dbengine::Database::byName("Data_Base");
}

// Companies the user may work for, shown as "05 - NAME".
const char* const sqlEmpresa = R"(
SELECT CODIGO_EMPRESA,
       CASE WHEN CODIGO_EMPRESA < 10 THEN '0' ELSE '' END || CAST(CODIGO_EMPRESA AS VARCHAR(10))
         || ' - ' || RAZAO_SOCIAL AS RAZAO_SOCIAL
  FROM VORTA_FIS.EMPRESA
 WHERE VORTA.PERMISSAO_EMPRESA(EMPRESA.CODIGO_EMPRESA) = 1
 ORDER BY 2)";

// Captions of "Gerar" and of the vehicles load: "Enviar" under the Ravex layout.
constexpr const char* enviar = "Enviar";
// The ampersand gives the tool-bar button a keyboard mnemonic; the vehicles button inside the page
// has the same word without one.
constexpr const char* gerarToolBar = "&Gerar";
constexpr const char* gerarVeiculos = "Gerar";

// FormShow derives the default periods from this date, taken from the session's server time and
// not from the workstation clock.
QDate serverToday() {
    return session::DataHoraServidor().date();
}

// "Selecionar Todos", "Desmarcar Todos", "Inverter Seleção" of the "Carga Inicial" lists.
enum ModoMarcacao { Desmarcar = 0, Selecionar = 1, Inverter = 2 };

// Text for the progress panel while MarcaRegistrosCarga runs; a mode other than the two listed
// cases is described as an inversion.
QString rotuloMarcacao(int modo) {
    switch (modo) {
    case Desmarcar:
        return QStringLiteral("Desmarcando registros...");
    case Selecionar:
        return QStringLiteral("Selecionando registros...");
    default:
        break;
    }
    return QStringLiteral("Invertendo seleção de registros...");
}

// The rows of a "Carga Inicial" list the user marked, in list order.
std::vector<int> linhasMarcadas(const ScreenQuery& lista) {
    std::vector<int> linhas;
    // A list that is not open counts as having nothing marked, and its rows are not read.
    if (!lista.active)
        return linhas;
    for (int linha = 0; linha < lista.rows.rowCount(); ++linha)
        if (lista.rows.value(linha, "SELECIONADO").toInt() == 1)
            linhas.push_back(linha);
    return linhas;
}

// Puts the current row of a list's grid back once an operation over the list has ended; the
// list may have been reopened meanwhile.
class LinhaAtualRestaurada {
public:
    // Remembers the row by its position in the list, not by its record, so after a reopening the
    // same position may hold another record.
    LinhaAtualRestaurada(ui::DataGrid& grid, const ScreenQuery& lista)
        : grid_(grid)
        , lista_(lista)
        , linha_(grid.currentSourceRow()) {}
    // The position is checked against the list as it is now: with row 7 remembered and 5 rows
    // left, the grid stays where it is. A negative row means there was no current row to put back.
    ~LinhaAtualRestaurada() {
        if (linha_ >= 0 && lista_.active && linha_ < lista_.rows.rowCount())
            grid_.setCurrentSourceRow(linha_);
    }
    // A copy would put the row back a second time when it is destroyed.
    LinhaAtualRestaurada(const LinhaAtualRestaurada&) = delete;
    LinhaAtualRestaurada& operator=(const LinhaAtualRestaurada&) = delete;

private:
    ui::DataGrid& grid_;
    // Held by reference so the destructor sees the list after the operation and not as it was at
    // the start.
    const ScreenQuery& lista_;
    const int linha_;
};

} // namespace

TF_IntegracaoPedidosRoteirizacao::TF_IntegracaoPedidosRoteirizacao(QWidget* parent)
    : TF_Single_Form5(parent) {
    setObjectName(QStringLiteral("F_IntegracaoPedidosRoteirizacao"));
    setupBody(static_cast<Ui_TF_IntegracaoPedidosRoteirizacaoBody&>(*this));
    // Dereferences the panel's widgets, so it has to come after setupBody has set these pointers.
    progress_ = std::make_unique<routing::ScreenProgress>(*pnlProgressBar, *cxProgressBar, *cxLblProgressBar);
    setWindowTitle(QString::fromUtf8(ops::captionWithoutLayout));
    // setWindowFlags replaces the whole set, so each title-bar button the window should keep is
    // named here.
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setWindowState(Qt::WindowMaximized);
    B_Localizar = addToolButton("B_Localizar", "&Localizar", "Localizar Pedidos");
    B_Gerar = addToolButton("B_Gerar", gerarToolBar, "Gerar Arquivo Exportação");
    B_ProcessarRetorno =
        addToolButton("B_ProcessarRetorno", "&Processar Retorno", "Processar Arquivo de Retorno");
    // Grids and tool-bar buttons are set up before the handlers are connected, since
    // connectHandlers uses both.
    setUpGrids();
    connectHandlers();
    ui::runHandler(this, [this] { FormCreate(); });
}

TF_IntegracaoPedidosRoteirizacao::~TF_IntegracaoPedidosRoteirizacao() {
    ui::runHandler(this, [this] { FormDestroy(); });
}

// One details form serves all runs: btnDetalhesRotaClick points it at the current run before each
// showing.
void TF_IntegracaoPedidosRoteirizacao::FormCreate() {
    detalhes_ = std::make_unique<TF_RoteirizadosDetalhes>(this);
    pgPedidos->setCurrentWidget(tabPedidoPendente);
}

// The form is both a child widget and owned by detalhes_. Deleting it here takes it out of the
// child list, so the QWidget destructor does not delete it again.
void TF_IntegracaoPedidosRoteirizacao::FormDestroy() {
    detalhes_.reset();
}

void TF_IntegracaoPedidosRoteirizacao::connectHandlers() {
    using Self = TF_IntegracaoPedidosRoteirizacao;
    ui::connectHandler(B_Localizar, &QToolButton::clicked, this, &Self::B_LocalizarClick);
    ui::connectHandler(B_Gerar, &QToolButton::clicked, this, &Self::B_GerarClick);
    ui::connectHandler(B_ProcessarRetorno, &QToolButton::clicked, this, &Self::B_ProcessarRetornoClick);
    // QComboBox::activated fires for a choice made by the user, even of the same company, and not
    // for setCurrentIndex in code; FormShow therefore loads the parameters itself.
    ui::connectHandler(cmbEmpresa, &QComboBox::activated, this, &Self::cmbEmpresaCloseUp);
    // currentChanged also fires when code changes the page, which is why FormShow blocks it while
    // it brings the orders page to the front.
    ui::connectHandler(pgPrincipal, &QTabWidget::currentChanged, this, &Self::pgPrincipalChange);
    ui::connectHandler(pgCargaInicial, &QTabWidget::currentChanged, this, &Self::pgCargaInicialChange);
    ui::connectHandler(btnExportaExcel, &QPushButton::clicked, this, &Self::btnExportaExcelClick);
    ui::connectHandler(SpeedButton1, &QPushButton::clicked, this, &Self::SpeedButton1Click);
    ui::connectHandler(SpeedButton3, &QPushButton::clicked, this, &Self::SpeedButton3Click);
    ui::connectHandler(btnDetalhesRota, &QPushButton::clicked, this, &Self::btnDetalhesRotaClick);
    ui::connectHandler(btnExcluirRota, &QPushButton::clicked, this, &Self::btnExcluirRotaClick);
    ui::connectHandler(btnVisualizarArq, &QPushButton::clicked, this, &Self::btnVisualizarArqClick);
    // Whether the file button is enabled depends on the current run, so it is worked out again at
    // each change of row.
    QObject::connect(
        cxGridRota->view()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this] { ui::runHandler(this, [this] { cxGridRotaDBTableView1CustomDrawCell(); }); });
    // A click in another column does nothing here. The row passed on is the grid's own, which
    // mostraInconsistencias translates to a row of the list.
    QObject::connect(cxGridRota->view(), &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (cxGridRota->model()->column(index.column()).field == u"INCONSISTENCIAS")
            ui::runHandler(this, [this, index] { mostraInconsistencias(index.row()); });
    });

    // Connects buttons whose handlers need arguments. The action is captured by copy because it
    // runs long after this method has returned.
    const auto selection = [this](QPushButton* button, std::function<void()> action) {
        QObject::connect(button, &QPushButton::clicked, this,
                         [button, action] { ui::runHandler(button, action); });
    };
    // The grid says which list is meant and the number is the mark to write, 1 for marked and 0
    // for unmarked.
    selection(b_SelecionarTodos, [this] { MarcarTodos(*cxGridPendentes, 1); });
    selection(b_DesmarcarTodos, [this] { MarcarTodos(*cxGridPendentes, 0); });
    selection(b_InverterSelecao, [this] { InverterSelecao(*cxGridPendentes); });
    selection(b_SelecionarTodosEnviados, [this] { MarcarTodos(*cxGridEnviados, 1); });
    selection(b_DesmarcarTodosEnviados, [this] { MarcarTodos(*cxGridEnviados, 0); });
    selection(b_InverterSelecaoEnviados, [this] { InverterSelecao(*cxGridEnviados); });

    ui::connectHandler(btnSelecionarTodosProdutos, &QPushButton::clicked, this,
                       &Self::btnSelecionarTodosProdutosClick);
    ui::connectHandler(btnDesmarcarTodosProdutos, &QPushButton::clicked, this,
                       &Self::btnDesmarcarTodosProdutosClick);
    ui::connectHandler(btnInverterSelecaoProdutos, &QPushButton::clicked, this,
                       &Self::btnInverterSelecaoProdutosClick);
    ui::connectHandler(btnSelecionarTodosVeiculos, &QPushButton::clicked, this,
                       &Self::btnSelecionarTodosVeiculosClick);
    ui::connectHandler(btnDesmarcarTodosVeiculos, &QPushButton::clicked, this,
                       &Self::btnDesmarcarTodosVeiculosClick);
    ui::connectHandler(btnInverterSelecaoVeiculos, &QPushButton::clicked, this,
                       &Self::btnInverterSelecaoVeiculosClick);
    ui::connectHandler(btnCargaProdutos, &QPushButton::clicked, this, &Self::btnCargaProdutosClick);
    ui::connectHandler(btnCargaVeiculos, &QPushButton::clicked, this, &Self::btnCargaVeiculosClick);
    ui::connectHandler(SpeedButton2, &QPushButton::clicked, this, &Self::SpeedButton2Click);
}

// Builds the columns from the definition in the operations core, so field, caption, format and
// check box of an order list are decided there and not on the screen.
void TF_IntegracaoPedidosRoteirizacao::setUpOrderGrid(ui::DataGrid& grid, OrderListKind kind) {
    std::vector<ui::GridColumn> columns;
    for (const ops::OrderColumn& column : ops::visibleColumns(kind)) {
        ui::GridColumn gridColumn;
        gridColumn.field = column.field;
        gridColumn.caption = column.caption;
        gridColumn.format = column.format;
        gridColumn.checkBox = column.check;
        gridColumn.headerAlignment = Qt::AlignCenter;
        columns.push_back(gridColumn);
    }
    grid.setColumns(std::move(columns));
    // Cells not selected are drawn in red for the situations the list points out.
    grid.setTextColor([kind](const dbengine::DataSet& rows, int row, const ui::GridColumn&) {
        return ops::drawnRed(kind, rows.value(row, "SITUACAO").toString()) ? QColor(Qt::red)
                                                                               : QColor(Qt::black);
    });
}

void TF_IntegracaoPedidosRoteirizacao::setUpGrids() {
    setUpOrderGrid(*cxGridPendentes, OrderListKind::Pending);
    setUpOrderGrid(*cxGridInconsistentes, OrderListKind::HeldBack);
    setUpOrderGrid(*cxGridEnviados, OrderListKind::Sent);
    // SELECIONADO is the field openCargaInicialList adds to the rows after the query, so the
    // column name here and the field name there must stay the same.
    cxGridProdutos->setColumns(
        {{"SELECIONADO", "", {}, {}, true}, {"FAMILIA", "Família"}, {"GRUPO", "Grupo"}});
    cxGridVeiculos->setColumns({{"SELECIONADO", "", {}, {}, true},
                                {"CODIGO", "Código"},
                                {"ID_INTEGRACAO_RAVEX", "ID Ravex"},
                                {"DENOMINACAO", "Descrição"},
                                {"NUMERO_PLACA", "Placa"},
                                {"UF_PLACA", "UF"},
                                {"MODELO", "Modelo"},
                                {"PROPRIETARIO", "Proprietário"}});
    // "ID Ravex" is shown under the Ravex layout only.
    cxGridVeiculos->view()->setColumnHidden(cxGridVeiculos->model()->columnOf("ID_INTEGRACAO_RAVEX"), true);
    cxGridClientes->setColumns({{"CODIGO_CLIENTE", "Código"},
                                {"RAZAO_SOCIAL", "Razão Social"},
                                {"ENDERECO", "Endereço"},
                                {"CEP", "CEP"},
                                {"MUNICIPIO", "Cidade"},
                                {"ESTADO", "UF"}});
    setUpRotaGrid();
}

void TF_IntegracaoPedidosRoteirizacao::setUpRotaGrid() {
    cxGridRota->setColumns({{"ID_RETORNO_ROTEIRIZADOR", "Código"},
                            {"DATA_IMPORTACAO", "Data Importação"},
                            {"INCONSISTENCIAS", "Inconsistências"}});
    cxGridRota->view()->horizontalHeader()->setStretchLastSection(true);
    // Created with the screen as parent, which deletes it. It has to exist before
    // reabreRoteirizados, which hides it without testing the pointer.
    memoInconsistencias_ = new routing::MemoPopup(this);
    // No run is listed yet; cxGridRotaDBTableView1CustomDrawCell enables the button once the
    // current run has a file.
    btnVisualizarArq->setEnabled(false);
}

// Returns 0 when no company is selected, for example when FormShow does not find the session's
// company in the box. B_ProcessarRetornoClick tests for that 0.
int TF_IntegracaoPedidosRoteirizacao::codigoEmpresa() const {
    return cmbEmpresa->currentIndex() < 0 ? 0 : cmbEmpresa->currentData().toInt();
}

QVariant TF_IntegracaoPedidosRoteirizacao::parametro(const QString& coluna) const {
    return empresa_.parametro(coluna);
}

// Put together at each use, so an operation started after a change of company works with the
// parameters loaded last.
ops::OperationContext TF_IntegracaoPedidosRoteirizacao::operationContext() {
    return {dataBase(), ui::interaction(), *progress_, empresa_};
}

// The client is created at the first request with the installation's TLS options and kept for
// later ones, so a change to those settings does not reach a client that already exists.
net::HttpTransport& TF_IntegracaoPedidosRoteirizacao::http() {
    if (!http_)
        http_ = std::make_unique<net::CurlClient>(session::InstallationSettings::load().tlsOptions());
    return *http_;
}

void TF_IntegracaoPedidosRoteirizacao::openEmpresas() {
    Q_Empresa.close();
    Q_Empresa.rows = dbengine::Query(dataBase(), sqlEmpresa).open();
    Q_Empresa.active = true;
    // clear and addItem move the current index; with signals blocked, filling the box is not taken
    // for a change of company.
    const QSignalBlocker blocker(cmbEmpresa);
    cmbEmpresa->clear();
    // The code travels as the item's data, and codigoEmpresa reads it back from there; the visible
    // text is for the user alone.
    for (int row = 0; row < Q_Empresa.rows.rowCount(); ++row)
        cmbEmpresa->addItem(Q_Empresa.rows.value(row, "RAZAO_SOCIAL").toString(),
                            Q_Empresa.rows.value(row, "CODIGO_EMPRESA").toInt());
}

// Replaces the company context and then reshapes the screen. empresa_ has to be assigned before
// Q_ParametrosAfterOpen, which reads the layout from it.
void TF_IntegracaoPedidosRoteirizacao::openParametros(int codigo) {
    Q_Parametros.close();
    empresa_ = ops::loadCompanyContext(dataBase(), codigo);
    Q_Parametros.rows = empresa_.parametros();
    Q_Parametros.active = true;
    Q_ParametrosAfterOpen();
}

// A hidden tab keeps its index and its page. Hiding the tab in front makes Qt select another one
// and emit currentChanged, so the page handlers can run as a side effect of this call.
void TF_IntegracaoPedidosRoteirizacao::setPageVisible(QTabWidget& pages, QWidget& page, bool visible) {
    pages.setTabVisible(pages.indexOf(&page), visible);
}

// Prepares the screen in dependent steps: the companies fill the box, the session's company is
// selected in it, its parameters shape the pages, and then the default periods are set. No order
// list is loaded here; that waits for B_Localizar.
void TF_IntegracaoPedidosRoteirizacao::FormShow() {
    TF_Single_Form5::FormShow();
    openEmpresas();
    const int empresa = session::EmpresaAtual();
    {
        // findData gives -1 for a company that is not in the box, which leaves nothing selected.
        const QSignalBlocker blocker(cmbEmpresa);
        cmbEmpresa->setCurrentIndex(cmbEmpresa->findData(empresa));
    }
    openParametros(empresa);

    const QDate today = serverToday();
    // Orders default to the last 30 days and the customers of the initial load to the last 360.
    // With a server date of 31 March, the orders start on 1 March.
    edtDataInicial->setDate(today.addDays(-30));
    edtDataFinal->setDate(today);
    cxDtInicialCargaDados->setDate(today.addDays(-360));
    cxDtFinalCargaDados->setDate(today);

    applyLayout();

    {
        // Without the blocker pgPrincipalChange could run too. The call below does its work
        // explicitly, which also covers the case where the page was already in front and no signal
        // would come.
        const QSignalBlocker blocker(pgPrincipal);
        pgPrincipal->setCurrentWidget(tabPedidos);
    }
    tabPedidosShow();
    // Nothing has been started at this point; finishing leaves the panel in its idle state when
    // the screen opens.
    hideProgress();
}

void TF_IntegracaoPedidosRoteirizacao::applyLayout() {
    // The caption is the layout's of the company the screen opened with; everything else follows
    // the chosen company (Q_ParametrosAfterOpen).
    setWindowTitle(ops::layoutAppearance(empresa_.layout()).caption);
}

void TF_IntegracaoPedidosRoteirizacao::cmbEmpresaCloseUp() {
    // The customers of the initial load are the company's: reopened on entering their page.
    cxGridClientes->setDataSet(nullptr);
    // Products and vehicles stay open with their marks, because their queries take no company.
    Q_CargaIinicialCliente.close();
    openParametros(codigoEmpresa());
}

// Fits the initial load to the layout: which sub-pages exist, whether the Ravex id shows, and how
// the sending buttons are called. It runs after the parameters are loaded and again on entering
// the page.
void TF_IntegracaoPedidosRoteirizacao::shapeCargaInicial() {
    using ops::CargaInicial;
    const std::optional<ops::Layout> layout = empresa_.layout();
    setPageVisible(*pgCargaInicial, *tbProdutos, ops::cargaDisponivel(layout, CargaInicial::Produtos));
    setPageVisible(*pgCargaInicial, *tbVeiculos, ops::cargaDisponivel(layout, CargaInicial::Veiculos));
    setPageVisible(*pgCargaInicial, *tbCargaClientes, ops::cargaDisponivel(layout, CargaInicial::Clientes));
    // This flag comes from the layout's appearance, while the click handlers compare the layout
    // with Ravex directly; captions and behaviour agree as long as the two mean the same layout.
    const bool ravex = ops::layoutAppearance(layout).sendsThroughWebService;
    cxGridVeiculos->view()->setColumnHidden(cxGridVeiculos->model()->columnOf("ID_INTEGRACAO_RAVEX"), !ravex);
    // Both captions are set in both directions, since the user can switch from a Ravex company to
    // another one and back.
    B_Gerar->setText(ravex ? enviar : gerarToolBar);
    btnCargaVeiculos->setText(ravex ? enviar : gerarVeiculos);
}

// Applies the layout of the company just loaded: the return button and the routed page share one
// condition, and the initial load has its own.
void TF_IntegracaoPedidosRoteirizacao::Q_ParametrosAfterOpen() {
    const ops::LayoutAppearance appearance = ops::layoutAppearance(empresa_.layout());
    // A tool-bar button shows and hides through its action.
    for (QAction* action : ToolBar1->actions())
        if (ToolBar1->widgetForAction(action) == B_ProcessarRetorno)
            action->setVisible(appearance.returnAndRoutedVisible);
    // Goes together with the return button above, so a layout without returns has no list of runs
    // either.
    setPageVisible(*pgPedidos, *tabPedidoRoteirizado, appearance.returnAndRoutedVisible);
    setPageVisible(*pgPrincipal, *tbCargaInicial, appearance.initialLoadVisible);
    shapeCargaInicial();
}

void TF_IntegracaoPedidosRoteirizacao::pgPrincipalChange() {
    if (pgPrincipal->currentWidget() == tabPedidos) {
        tabPedidosShow();
        return;
    }
    if (pgPrincipal->currentWidget() != tbCargaInicial)
        return;
    // The sub-pages are shaped before the current one is entered; otherwise a list could be loaded
    // for a sub-page that the layout then hides.
    tbCargaInicialShow();
    shapeCargaInicial();
    pgCargaInicialChange();
}

// Loads a list whose rows can be marked. SELECIONADO is added with 0 in each row, so opening the
// list again discards earlier marks.
void TF_IntegracaoPedidosRoteirizacao::openCargaInicialList(ScreenQuery& query, ui::DataGrid& grid,
                                                            const QString& sql) {
    grid.setDataSet(nullptr);
    query.close();
    query.rows = dbengine::Query(dataBase(), sql).open();
    query.rows.addField("SELECIONADO", 0);
    // Set after the query has returned, so a query that throws does not get as far as marking the
    // list open.
    query.active = true;
    grid.setDataSet(&query.rows);
}

void TF_IntegracaoPedidosRoteirizacao::pgCargaInicialChange() {
    // Sub-pages shown or hidden while the page is not in front are not entered.
    if (pgPrincipal->currentWidget() != tbCargaInicial)
        return;
    // Each list is loaded the first time its sub-page is entered and then kept, so moving between
    // sub-pages does not lose marks. The customers load again after a change of company, because
    // cmbEmpresaCloseUp closes them.
    QWidget* page = pgCargaInicial->currentWidget();
    if (page == tbProdutos && !qryProdutos.active)
        openCargaInicialList(qryProdutos, *cxGridProdutos, ops::sqlGruposCarga());
    if (page == tbVeiculos && !qryVeiculos.active)
        openCargaInicialList(qryVeiculos, *cxGridVeiculos, ops::sqlVeiculosCarga());
    if (page == tbCargaClientes && !Q_CargaIinicialCliente.active)
        AbreClientesCarga();
}

void TF_IntegracaoPedidosRoteirizacao::tabPedidosShow() {
    pgPedidos->setCurrentWidget(tabPedidoPendente);
}

// Together with orderGrid this maps a kind to its rows and its grid. The two switches must pair
// the same kinds, since openOrderList attaches one to the other.
ScreenQuery& TF_IntegracaoPedidosRoteirizacao::orderQuery(OrderListKind kind) {
    switch (kind) {
    case OrderListKind::Pending:
        return Q_Pedidos;
    case OrderListKind::HeldBack:
        return Q_PedidosInconsistente;
    // Leaves the switch for the return below, so the function returns a reference on every path.
    case OrderListKind::Sent:
        break;
    }
    return Q_PedidosEnviados;
}

ui::DataGrid& TF_IntegracaoPedidosRoteirizacao::orderGrid(OrderListKind kind) {
    switch (kind) {
    case OrderListKind::Pending:
        return *cxGridPendentes;
    case OrderListKind::HeldBack:
        return *cxGridInconsistentes;
    case OrderListKind::Sent:
        break;
    }
    return *cxGridEnviados;
}

// Reloads one order list for the selected company and the period in the date boxes. Rows that come
// back are new, so marks made before are gone.
void TF_IntegracaoPedidosRoteirizacao::openOrderList(OrderListKind kind) {
    ScreenQuery& query = orderQuery(kind);
    ui::DataGrid& grid = orderGrid(kind);
    // The grid points at query.rows, so it lets go before the rows are replaced.
    grid.setDataSet(nullptr);
    query.close();
    query.rows = ops::loadOrderList(dataBase(), kind, codigoEmpresa(), edtDataInicial->date(),
                                        edtDataFinal->date());
    query.active = true;
    grid.setDataSet(&query.rows);
    // Widths are measured from the contents, so this follows the attachment of the new rows.
    grid.view()->resizeColumnsToContents();
    switch (kind) {
    case OrderListKind::Pending:
        Q_PedidosAfterOpen();
        break;
    case OrderListKind::HeldBack:
        Q_PedidosInconsistenteAfterOpen();
        break;
    case OrderListKind::Sent:
        Q_PedidosEnviadosAfterOpen();
        break;
    }
}

void TF_IntegracaoPedidosRoteirizacao::applyOrderFormats(OrderListKind kind) {
    // TOTAL_PESO "##,##0.00" and TOTAL_QTDE "##,##0" come with the list's columns.
    orderGrid(kind).refresh();
}

void TF_IntegracaoPedidosRoteirizacao::Q_PedidosAfterOpen() {
    applyOrderFormats(OrderListKind::Pending);
}
void TF_IntegracaoPedidosRoteirizacao::Q_PedidosEnviadosAfterOpen() {
    applyOrderFormats(OrderListKind::Sent);
}
void TF_IntegracaoPedidosRoteirizacao::Q_PedidosInconsistenteAfterOpen() {
    applyOrderFormats(OrderListKind::HeldBack);
}

// Reloads what the user is looking at. On the initial load it opens the customers, whichever
// sub-page is in front. On the orders page it opens the list of the current sub-page, leaves the
// other two order lists as they were, and reloads the routed runs as well.
void TF_IntegracaoPedidosRoteirizacao::B_LocalizarClick() {
    if (pgPrincipal->currentWidget() == tbCargaInicial) {
        AbreClientesCarga();
        return;
    }
    QWidget* page = pgPedidos->currentWidget();
    if (page == tabPedidoPendente)
        openOrderList(OrderListKind::Pending);
    else if (page == tabPedidosInconsistente)
        openOrderList(OrderListKind::HeldBack);
    else if (page == tabPedidoEnviado)
        openOrderList(OrderListKind::Sent);
    // Outside the chain of tests, so the runs follow the period even when the routed page is in
    // front and none of the order lists matches.
    reabreRoteirizados();
    hideProgress();
}

// Sends orders along one of three paths: the web service under Ravex, a file of the marked pending
// orders, or the sent orders once more. The sub-page in front picks between the last two, and on
// another sub-page nothing is sent. All paths end with the panel closed.
void TF_IntegracaoPedidosRoteirizacao::B_GerarClick() {
    try {
        showProgress(0, QString());
        // Lets the panel be painted before the sending occupies the event loop.
        QApplication::processEvents();
        // Tested before the sub-page, because under Ravex the order sent is the current pending
        // one whatever page is in front.
        if (empresa_.layout() == ops::Layout::Ravex) {
            EnviaPedidosRavex();
            hideProgress();
            return;
        }
        QWidget* page = pgPedidos->currentWidget();
        if (page == tabPedidoPendente) {
            // Has to precede the sending, since it can take the mark off orders that must then
            // stay out of the file.
            consultaClientesSefaz();
            remessa::Envio envio = envioDaLista(OrderListKind::Pending);
            remessa::EnviaPedidosPendentes(envio);
            // The sending can reload the lists through the callback it was given; the flag saves
            // loading them twice.
            if (!envio.listasRecarregadas)
                B_LocalizarClick();
        } else if (page == tabPedidoEnviado) {
            remessa::Envio envio = envioDaLista(OrderListKind::Sent);
            remessa::ReenviaPedidosEnviados(envio);
        }
        hideProgress();
    } catch (const remessa::EnvioInterrompido&) {
        // The user was told why the sending stopped.
        hideProgress();
    } catch (...) {
        // Anything else reaches the error form, once the panel is out of the way.
        hideProgress();
        // Rethrows the same exception object, so its type and message are kept for the handler
        // outside.
        throw;
    }
}

// Pairs a list's rows with the row numbers its grid shows, so the sending can tell rows hidden by
// the user's filter. The last member is the reload it may call.
remessa::Envio TF_IntegracaoPedidosRoteirizacao::envioDaLista(OrderListKind kind) {
    return {operationContext(), orderQuery(kind).rows, orderGrid(kind).visibleSourceRows(),
            [this] { B_LocalizarClick(); }};
}

// The registry check of the customers of the marked pending orders: blocked orders lose their mark.
void TF_IntegracaoPedidosRoteirizacao::consultaClientesSefaz() {
    TF_ConsultaClienteSefazMultiSelecao consulta(operationContext(), http(), Q_Pedidos.rows, this);
    consulta.gerenciaConsultaClienteSefaz();
    // The check changed marks in the rows behind the grid, so the grid is drawn again before the
    // sending starts.
    cxGridPendentes->refresh();
}

namespace {

// The return file of a file layout, as the dispatcher picks it (empty when cancelled).
QString escolheArquivoRetorno() {
    return ui::interaction().openFileName(QString(), QStringLiteral("Arquivos de Texto (*.txt)|*.TXT"));
}

} // namespace

// Imports a planner's answer. After the confirmation, the layout and the company's parameters
// choose the source: the monitoring form for Ravex, the Visilog service, or a file picked by the
// user. The import returns a header id, 0 for problems to list, or -1 for a failure.
void TF_IntegracaoPedidosRoteirizacao::B_ProcessarRetornoClick() {
    ui::Interaction& user = ui::interaction();
    if (user.message(ui::MessageType::Confirmation, QStringLiteral("Deseja Confirmar o Processo de Retorno?"),
                     int(ui::Button::Yes) | int(ui::Button::No)) != ui::Button::Yes)
        return;
    const std::optional<ops::Layout> layout = empresa_.layout();
    // These companies have no planner to read from, so the run ends without a message.
    if (!layout || *layout == ops::Layout::Generico)
        return;
    if (codigoEmpresa() == 0) {
        user.inform(QStringLiteral("Atenção! Selecione a empresa que deseja fazer a importação."));
        // Focus is given when the box can take it; the message is shown in either case.
        if (cmbEmpresa->isEnabled() && cmbEmpresa->isVisible())
            cmbEmpresa->setFocus();
        return;
    }
    if (*layout == ops::Layout::Ravex) {
        // Ravex needs no file: the monitoring form fetches the returns itself, and 0 is passed
        // because no single order is meant. The order lists are then reloaded along with the runs.
        executaMonitoramento(0, [](TF_IntegracaoMonitoramentoViagens& tela) { tela.btnProcessaRetornoClick(); });
        B_LocalizarClick();
        return;
    }
    const std::optional<ops::LeituraRetorno> leitura = ops::leituraRetorno(empresa_);
    if (!leitura)
        return;

    // Holds whichever planner's screen ran, through the common base, because its list may have to
    // be shown after the branches have ended. It is a child of this screen but is deleted when
    // this method returns.
    std::unique_ptr<TF_ImportacaoRotas> tela;
    qint64 resultado = -1;
    if (!ops::leArquivo(*leitura)) {
        auto visilog = std::make_unique<TF_ImportacaoVisilogRotas>(this);
        // The context goes in before processaRetorno, which works with it; the other two branches
        // keep the same order.
        visilog->defineContexto(operationContext());
        const QString rotas = ConsultaRotasVisilog();
        // A period without routes ends here, before anything is imported and without reloading the
        // runs.
        if (ops::semRotasVisilog(rotas)) {
            user.warn(QStringLiteral("Não foi Encontrada rotas Ativas nesse Período!"));
            return;
        }
        resultado = visilog->processaRetorno(rotas);
        tela = std::move(visilog);
    } else {
        const QString caminho = escolheArquivoRetorno();
        // The user cancelled the dialog.
        if (caminho.isEmpty())
            return;
        // 0 stands for a company without a toll expense type, so the import gets a number in
        // either case.
        const QVariant pedagio = empresa_.tipoDespesaPedagio().value_or(0);
        if (*leitura == ops::LeituraRetorno::Roadnet) {
            auto roadnet = std::make_unique<TF_ImportacaoRoadnetRotas>(this);
            roadnet->defineContexto(operationContext());
            roadnet->idTipoDespesaPedagio = pedagio;
            resultado = roadnet->processaRetorno(caminho, codigoEmpresa());
            tela = std::move(roadnet);
        } else {
            auto pathfind = std::make_unique<TF_ImportacaoPathFindRotas>(this);
            pathfind->defineContexto(operationContext());
            pathfind->idTipoDespesaPedagio = pedagio;
            // The 14_6 variant has its own entry in the same screen class; the other file reading
            // that reaches this branch uses the general one.
            resultado = *leitura == ops::LeituraRetorno::Pathfind14_6
                            ? pathfind->processaRetorno14_6(caminho, codigoEmpresa())
                            : pathfind->processaRetorno(caminho, codigoEmpresa());
            tela = std::move(pathfind);
        }
    }
    // Taking 0 as the sign for problems, a result of 118 is a stored header and skips the list,
    // and so does -1 for a failure.
    if (resultado == 0)
        user.execModal(*tela);
    // Done whatever the result was, so the list of runs shows what is stored now.
    reabreRoteirizados();
}

// Works on the current row of the pending grid and not on the marks. Without a current row the
// order number is 0.
void TF_IntegracaoPedidosRoteirizacao::EnviaPedidosRavex() {
    const int linha = cxGridPendentes->currentSourceRow();
    const double pedido = linha < 0 ? 0 : Q_Pedidos.rows.value(linha, "SEQUENCIAL_PEDIDO").toDouble();
    executaMonitoramento(pedido, [](TF_IntegracaoMonitoramentoViagens& tela) { tela.btnEnviaPedidosClick(); });
    B_LocalizarClick();
}

// Runs one action of the monitoring form as if its button had been pressed, then leaves the form
// open for the user. The caller passes the action, so sending orders, reading returns and sending
// vehicles share the same preparation and clean-up.
void TF_IntegracaoPedidosRoteirizacao::executaMonitoramento(
    double sequencialPedido, const std::function<void(TF_IntegracaoMonitoramentoViagens&)>& pressiona) {
    // Released when this returns, however the run ended.
    const std::unique_ptr<TF_IntegracaoMonitoramentoViagens> tela =
        std::make_unique<TF_IntegracaoMonitoramentoViagens>(dataBase(), http(), this);
    // Company and order are set before the action is run, so it starts with the values chosen on
    // this screen.
    tela->vCodigoEmpresa = codigoEmpresa();
    tela->vSequencialPedido = sequencialPedido;
    tela->pnlRomaneio->hide();
    tela->pnlOperacoes->hide();
    // Shown without blocking, so the form is visible while the action runs inside this call.
    tela->show();
    pressiona(*tela);
    // Qt applies a change of modality when a window is shown, so the form is hidden before it
    // opens again as modal. If the action throws, this part is skipped and the form is simply
    // released.
    tela->hide();
    ui::interaction().execModal(*tela);
}

// Passes the dates as the boxes display them, so the format the service call receives follows
// their display format.
QString TF_IntegracaoPedidosRoteirizacao::ConsultaRotasVisilog() {
    return ops::ConsultaRotasVisilog(operationContext(), http(), edtDataInicial->text(), edtDataFinal->text());
}

// Marks the rows the grid shows; rows hidden by a filter keep the mark they had. Without a list
// loaded there is no data set and nothing happens.
void TF_IntegracaoPedidosRoteirizacao::MarcarTodos(ui::DataGrid& grid, int valor) {
    dbengine::DataSet* rows = grid.model()->dataSet();
    if (!rows)
        return;
    ops::MarcarTodos(*rows, grid.visibleSourceRows(), valor);
    grid.refresh();
}

// Inverts the visible rows alone: marks 1, 0, 1 with the third row filtered out become 0, 1, 1.
void TF_IntegracaoPedidosRoteirizacao::InverterSelecao(ui::DataGrid& grid) {
    dbengine::DataSet* rows = grid.model()->dataSet();
    if (!rows)
        return;
    ops::InverterSelecao(*rows, grid.visibleSourceRows());
    grid.refresh();
}

int TF_IntegracaoPedidosRoteirizacao::ColetaSelecionados(ScreenQuery& query) {
    return ops::ColetaSelecionados(query.openRows());
}

// Exports the pending list, whichever sub-page is in front, and does nothing when the list is
// closed or empty.
void TF_IntegracaoPedidosRoteirizacao::btnExportaExcelClick() {
    if (Q_Pedidos.active && !Q_Pedidos.rows.isEmpty())
        session::ExportaGridExcel(*cxGridPendentes->view());
}

void TF_IntegracaoPedidosRoteirizacao::SpeedButton1Click() {
    if (Q_PedidosEnviados.active && !Q_PedidosEnviados.rows.isEmpty())
        session::ExportaGridExcel(*cxGridEnviados->view());
}

// Prints the held-back orders. Unlike the two exports, an empty or closed list is answered with a
// message.
void TF_IntegracaoPedidosRoteirizacao::SpeedButton3Click() {
    if (!Q_PedidosInconsistente.active || Q_PedidosInconsistente.rows.isEmpty()) {
        ui::interaction().message(ui::MessageType::Information,
                                  "ATENÇÃO! Não existem dados inconsistentes visíveis para a impressão",
                                  int(ui::Button::Ok));
        return;
    }
    ui::GridPrint impressao(*cxGridInconsistentes, QStringLiteral("Pedidos Inconsistentes"));
    // A reference into impressao, which therefore has to stay alive until the preview returns.
    ui::PrintJob& job = impressao.job();
    job.landscape = true;
    // 12.7 mm is half an inch, and the 6.35 mm of header and footer is a quarter, so both fit
    // inside the margins.
    job.marginLeftMm = job.marginTopMm = job.marginRightMm = job.marginBottomMm = 12.7;
    job.headerMm = job.footerMm = 6.35;
    job.maximized = true;
    ui::interaction().printPreview(job);
}

// Reads the company and period at the moment of opening, so the runs use the same filter as the
// order lists.
TF_IntegracaoPedidosRoteirizacao::ParametrosRetorno
TF_IntegracaoPedidosRoteirizacao::qryRetornoBeforeOpen() const {
    return {codigoEmpresa(), edtDataInicial->date(), edtDataFinal->date()};
}

// Reloads the import runs of the company and period, makes the first one current and brings the
// file button into line with it.
void TF_IntegracaoPedidosRoteirizacao::reabreRoteirizados() {
    // The open text belongs to a row that is about to be replaced.
    memoInconsistencias_->hide();
    cxGridRota->setDataSet(nullptr);
    qryRetorno.close();
    const ParametrosRetorno parametros = qryRetornoBeforeOpen();
    qryRetorno.rows = ops::listaRoteirizados(dataBase(), parametros.codigoEmpresa, parametros.dataInicial,
                                             parametros.dataFinal);
    qryRetorno.active = true;
    cxGridRota->setDataSet(&qryRetorno.rows);
    if (!qryRetorno.rows.isEmpty())
        cxGridRota->setCurrentSourceRow(0);
    // Called directly because an empty list, for one, may bring no change of row, and the button
    // would keep its old state.
    cxGridRotaDBTableView1CustomDrawCell();
}

// Gives -1 while the list is closed or has no current row, so callers need one test before reading
// a row.
int TF_IntegracaoPedidosRoteirizacao::linhaRetornoAtual() const {
    return qryRetorno.active ? cxGridRota->currentSourceRow() : -1;
}

void TF_IntegracaoPedidosRoteirizacao::cxGridRotaDBTableView1CustomDrawCell() {
    const int linha = linhaRetornoAtual();
    // The row is tested first, so no field is read when there is no current run. A run stored
    // without a file leaves the button disabled.
    btnVisualizarArq->setEnabled(linha >= 0 &&
                                 !qryRetorno.rows.value(linha, "ARQUIVO").toByteArray().isEmpty());
}

// Two row numbers are in play: the grid's, which places the popup, and the list's, which finds the
// text. They differ once the grid is sorted or filtered; grid row 0 may be list row 4.
void TF_IntegracaoPedidosRoteirizacao::mostraInconsistencias(int linhaDaGrade) {
    const int linha = cxGridRota->sourceRow(linhaDaGrade);
    if (!qryRetorno.active || linha < 0)
        return;
    QTableView* view = cxGridRota->view();
    const int coluna = cxGridRota->model()->columnOf(QStringLiteral("INCONSISTENCIAS"));
    // Measured in the coordinates of the view's viewport, so the corner below is mapped from there
    // to the screen, and the text drops down under the clicked cell.
    const QRect celula = view->visualRect(view->model()->index(linhaDaGrade, coluna));
    memoInconsistencias_->dropDown(qryRetorno.rows.value(linha, "INCONSISTENCIAS").toString(),
                                   view->viewport()->mapToGlobal(celula.bottomLeft()));
}

// Without a current run the id is null and the details open empty. The form reads the id when it
// is shown, so it has to be set first.
void TF_IntegracaoPedidosRoteirizacao::btnDetalhesRotaClick() {
    const int linha = linhaRetornoAtual();
    const QVariant id = linha < 0 ? QVariant() : qryRetorno.rows.value(linha, "ID_RETORNO_ROTEIRIZADOR");
    detalhes_->setRetorno(id, empresa_.layout() == ops::Layout::Ravex);
    ui::interaction().execModal(*detalhes_);
}

// Undoes an imported run after the user confirms. A refusal shows its reason and leaves the list
// alone; otherwise the list is reloaded, the same run is looked up again and the result message
// follows.
void TF_IntegracaoPedidosRoteirizacao::btnExcluirRotaClick() {
    if (!qryRetorno.active || qryRetorno.rows.isEmpty())
        return;
    ui::Interaction& user = ui::interaction();
    if (user.message(ui::MessageType::Confirmation,
                     QStringLiteral("Deseja desfazer a rota importada pelo sistema?"),
                     int(ui::Button::Yes) | int(ui::Button::No), windowTitle()) != ui::Button::Yes)
        return;
    const int linha = linhaRetornoAtual();
    if (linha < 0)
        return;
    // Kept by id because the reload below replaces the rows and a row number would no longer
    // identify the run.
    const qint64 id = qryRetorno.rows.value(linha, "ID_RETORNO_ROTEIRIZADOR").toLongLong();
    const ops::ResultadoDesfazer resultado = ops::desfazRoteirizado(dataBase(), empresa_, id);
    if (resultado.situacao == ops::DesfazerRota::NaoPermitido) {
        user.inform(resultado.mensagem);
        return;
    }
    reabreRoteirizados();
    // If the run is no longer listed, nothing matches and the first row, chosen by the reload,
    // stays current.
    for (int row = 0; row < qryRetorno.rows.rowCount(); ++row)
        if (qryRetorno.rows.value(row, "ID_RETORNO_ROTEIRIZADOR").toLongLong() == id)
            cxGridRota->setCurrentSourceRow(row);
    user.message(ui::MessageType::Information, resultado.mensagem, int(ui::Button::Ok), windowTitle());
}

// Writes the stored file to disk under a path built from its name and run id, then opens it with
// the program the system associates with it. The checks repeat those of the button's state, so a
// direct call without a file does nothing.
void TF_IntegracaoPedidosRoteirizacao::btnVisualizarArqClick() {
    const int linha = linhaRetornoAtual();
    if (linha < 0)
        return;
    const QByteArray arquivo = qryRetorno.rows.value(linha, "ARQUIVO").toByteArray();
    if (arquivo.isEmpty())
        return;
    const QString caminho =
        ops::gravaArquivoRetorno(arquivo, qryRetorno.rows.value(linha, "NOME_ARQUIVO").toString(),
                                 qryRetorno.rows.value(linha, "ID_RETORNO_ROTEIRIZADOR").toLongLong());
    ui::interaction().openWithAssociatedProgram(caminho);
}

// The grid and the list passed by each of these six handlers must belong together, since the row
// numbers of one index the other.
void TF_IntegracaoPedidosRoteirizacao::btnSelecionarTodosProdutosClick() {
    MarcaRegistrosCarga(*cxGridProdutos, Selecionar, qryProdutos);
}
void TF_IntegracaoPedidosRoteirizacao::btnDesmarcarTodosProdutosClick() {
    MarcaRegistrosCarga(*cxGridProdutos, Desmarcar, qryProdutos);
}
void TF_IntegracaoPedidosRoteirizacao::btnInverterSelecaoProdutosClick() {
    MarcaRegistrosCarga(*cxGridProdutos, Inverter, qryProdutos);
}
void TF_IntegracaoPedidosRoteirizacao::btnSelecionarTodosVeiculosClick() {
    MarcaRegistrosCarga(*cxGridVeiculos, Selecionar, qryVeiculos);
}
void TF_IntegracaoPedidosRoteirizacao::btnDesmarcarTodosVeiculosClick() {
    MarcaRegistrosCarga(*cxGridVeiculos, Desmarcar, qryVeiculos);
}
void TF_IntegracaoPedidosRoteirizacao::btnInverterSelecaoVeiculosClick() {
    MarcaRegistrosCarga(*cxGridVeiculos, Inverter, qryVeiculos);
}

// Changes the marks of the visible rows one at a time, with progress. A failure is reported here
// and goes no further; rows already changed keep their new marks.
void TF_IntegracaoPedidosRoteirizacao::MarcaRegistrosCarga(ui::DataGrid& grid, int modo, ScreenQuery& lista) {
    try {
        // The grid's rows are the list's: the rows it shows, after the user's filter, are the
        // list rows whose marks change.
        const std::vector<int> linhas = lista.active ? grid.visibleSourceRows() : std::vector<int>{};
        // Positions count from 0, so 5 rows give a maximum of 4. An empty list would give -1,
        // which max raises to 0.
        progress_->start(rotuloMarcacao(modo), std::max(0, int(linhas.size()) - 1));
        grid.view()->clearFocus();
        for (int posicao = 0; posicao < int(linhas.size()); ++posicao) {
            const int linha = linhas[size_t(posicao)];
            const bool marcada = lista.rows.value(linha, "SELECIONADO").toInt() == 1;
            // For the other two modes the mode itself is the mark, 1 or 0, so the values of
            // ModoMarcacao cannot be renumbered freely. Inverter turns a marked row to 0 and an
            // unmarked one to 1.
            const int marca = modo == Inverter ? (marcada ? 0 : 1) : modo;
            lista.rows.setCell(linha, "SELECIONADO", marca);
            progress_->setPosition(posicao);
            // Lets the panel repaint between rows.
            QApplication::processEvents();
        }
        grid.refresh();
        progress_->setLabel(QString());
        progress_->finish();
    } catch (const std::exception& erro) {
        // The same closing steps as after success, done before the message so the panel is not
        // left open behind it.
        grid.refresh();
        progress_->setLabel(QString());
        progress_->finish();
        ui::interaction().message(ui::MessageType::Error,
                                  QStringLiteral("Ocorreu o seguinte erro: ") + ui::errorMessage(erro),
                                  int(ui::Button::Ok));
    }
}

// A product group is passed on as family code and group code together, read from the marked rows
// in list order.
std::vector<ops::GrupoCarga> TF_IntegracaoPedidosRoteirizacao::gruposMarcados() const {
    std::vector<ops::GrupoCarga> marcados;
    for (const int linha : linhasMarcadas(qryProdutos))
        marcados.push_back({qryProdutos.rows.value(linha, "CODIGO_FAMILIA").toInt(),
                            qryProdutos.rows.value(linha, "CODIGO_GRUPO").toInt()});
    return marcados;
}

// Includes marked rows that a filter hides at the moment, since linhasMarcadas goes through the
// whole list and not the grid.
std::vector<int> TF_IntegracaoPedidosRoteirizacao::veiculosMarcados() const {
    std::vector<int> marcados;
    for (const int linha : linhasMarcadas(qryVeiculos))
        marcados.push_back(qryVeiculos.rows.value(linha, "CODIGO").toInt());
    return marcados;
}

bool TF_IntegracaoPedidosRoteirizacao::confirmaCarga(ops::CargaInicial carga) {
    return ui::interaction().message(ui::MessageType::Confirmation, ops::perguntaCarga(carga),
                                     int(ui::Button::Yes) | int(ui::Button::No), windowTitle()) == ui::Button::Yes;
}

// Registers the marked groups in the database and hands their count to the load that writes them
// out. Declining the question leaves everything untouched.
void TF_IntegracaoPedidosRoteirizacao::btnCargaProdutosClick() {
    if (!confirmaCarga(ops::CargaInicial::Produtos))
        return;
    // Declared before the panel's guard and so destroyed after it: the panel closes first, then
    // the row is put back.
    const LinhaAtualRestaurada linhaAtual(*cxGridProdutos, qryProdutos);
    showProgress(0, QString());
    // Runs on each way out, including an exception from the load.
    const auto painel = qScopeGuard([this] { hideProgress(); });
    const int marcados = ops::ColetaGruposSelecionados(dataBase(), gruposMarcados());
    remessa::cargaProdutos(operationContext(), marcados);
}

// Vehicles take one of two ways after the marks are collected: the file load, or the web service
// under Ravex.
void TF_IntegracaoPedidosRoteirizacao::btnCargaVeiculosClick() {
    if (!confirmaCarga(ops::CargaInicial::Veiculos))
        return;
    const LinhaAtualRestaurada linhaAtual(*cxGridVeiculos, qryVeiculos);
    showProgress(0, QString());
    const auto painel = qScopeGuard([this] { hideProgress(); });
    // Kept in a variable because the codes are needed twice: to register the selection and, under
    // Ravex, to send each vehicle.
    const std::vector<int> codigos = veiculosMarcados();
    const int marcados = ops::ColetaVeiculosSelecionados(dataBase(), codigos);
    // The count is passed on even when it is 0, so the file load decides what to do without marks.
    if (empresa_.layout() != ops::Layout::Ravex) {
        remessa::cargaVeiculos(operationContext(), marcados);
        return;
    }
    // Under Ravex the vehicles go to its web service, which needs a mark too.
    if (marcados < 1) {
        ui::interaction().error(remessa::mensagemSemVeiculoMarcado());
        return;
    }
    enviaVeiculosRavex(codigos);
}

void TF_IntegracaoPedidosRoteirizacao::enviaVeiculosRavex(const std::vector<int>& codigos) {
    // One form serves the whole selection: three codes mean three presses and a single modal
    // showing at the end. Capturing the codes by reference works because the action runs before
    // executaMonitoramento returns.
    executaMonitoramento(0, [&codigos](TF_IntegracaoMonitoramentoViagens& tela) {
        for (const int codigo : codigos) {
            // Set before each press, so each sending is for the vehicle just named.
            tela.vCodigoVeiculo = codigo;
            tela.btnEnviaCargaClick();
        }
    });
    // The vehicles come back with the ids the service gave them, and without marks.
    openCargaInicialList(qryVeiculos, *cxGridVeiculos, ops::sqlVeiculosCarga());
}

// Loads the customers of the chosen period and then reopens the list for the same dates, so the
// grid shows the state after the load. No confirmation is asked on this screen first.
void TF_IntegracaoPedidosRoteirizacao::SpeedButton2Click() {
    remessa::cargaClientes(operationContext(), cxDtInicialCargaDados->date(), cxDtFinalCargaDados->date());
    AbreClientesCarga();
}

// Opens the customers for the selected company and the period of the initial load, which has its
// own date boxes, separate from those of the orders. No mark field is added: this list is taken as
// a whole.
void TF_IntegracaoPedidosRoteirizacao::AbreClientesCarga() {
    cxGridClientes->setDataSet(nullptr);
    Q_CargaIinicialCliente.close();
    Q_CargaIinicialCliente.rows = ops::abreClientesCarga(
        dataBase(), codigoEmpresa(), cxDtInicialCargaDados->date(), cxDtFinalCargaDados->date());
    Q_CargaIinicialCliente.active = true;
    cxGridClientes->setDataSet(&Q_CargaIinicialCliente.rows);
}

// The maximum comes first here and the text first in start, so the arguments change places.
void TF_IntegracaoPedidosRoteirizacao::showProgress(int maximum, const QString& text) {
    progress_->start(text, maximum);
}

// Also called on paths where a panel may already be closed, as when B_LocalizarClick runs inside
// B_GerarClick and both finish it.
void TF_IntegracaoPedidosRoteirizacao::hideProgress() {
    progress_->finish();
}
