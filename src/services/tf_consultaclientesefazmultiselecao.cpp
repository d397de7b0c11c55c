/*
 * Runs a registry check inside a modal screen and shows its result lines in a grid. The entry
 * method opens the screen only when the pending list needs the check; showing it then empties the
 * result list, starts the progress panel and runs the check. An exception cannot simply leave the
 * show handler, so it is parked in a member and raised again once the modal call returns.
 */
#include "services/tf_consultaclientesefazmultiselecao.h"

#include "operations/consultasefaz.h"
#include "services/tf_sefaz.h"
#include "ui/common/datagrid.h"
#include "ui/interaction/interaction.h"

#include <QColor>
#include <QTableView>
#include <iterator>

namespace {

// Text colour of the lines by their COR; selected cells keep the grid's own.
QColor corDaLinha(const dbengine::DataSet& rows, int row, const ui::GridColumn&) {
    const QString cor = rows.value(row, "COR").toString();
    if (cor == u"Green")
        return QColor(0, 128, 0);
    if (cor == u"Red")
        return QColor(Qt::red);
    // Black also covers an empty COR and any value other than the two above, which are matched
    // with their exact case.
    return QColor(Qt::black);
}

} // namespace

TF_ConsultaClienteSefazMultiSelecao::TF_ConsultaClienteSefazMultiSelecao(const ops::OperationContext& ctx,
                                                                         net::HttpTransport& http,
                                                                         dbengine::DataSet& pendentes,
                                                                         QWidget* parent)
    : TF_Single_Form5(parent)
    , memPedidos(ops::novaListaConsulta())
    , ctx_(ctx)
    , pendentes_(pendentes)
    , sefaz_(new TF_SEFAZ(ctx, http, this)) {
    setObjectName(QStringLiteral("F_ConsultaClienteSefazMultiSelecao"));
    setupBody(static_cast<Ui_TF_ConsultaClienteSefazMultiSelecaoBody&>(*this));
    cxGridConsulta->setColumns({{.field = "PEDIDO", .caption = "Pedido"},
                                {.field = "CLIENTE", .caption = "Cliente"},
                                {.field = "SITUACAO", .caption = "Situação Sefaz"},
                                {.field = "BLOQUEADO", .caption = "Bloqueado"}});
    cxGridConsulta->setTextColor(corDaLinha);
    cxGridConsulta->setFilterRowVisible(false);
    // Widths follow the order of the columns set above, so a column added or moved there needs its
    // width changed here too.
    const int larguras[] = {80, 330, 200, 80};
    for (int column = 0; column < int(std::size(larguras)); ++column)
        cxGridConsulta->view()->setColumnWidth(column, larguras[column]);
    cxGridConsulta->setDataSet(&memPedidos);
}

TF_ConsultaClienteSefazMultiSelecao::~TF_ConsultaClienteSefazMultiSelecao() {
    // The result list is a member and is destroyed before the base class frees the child widgets,
    // so the grid has to let go of it first.
    cxGridConsulta->setDataSet(nullptr);
}

void TF_ConsultaClienteSefazMultiSelecao::gerenciaConsultaClienteSefaz() {
    if (!ops::precisaConsultarSefaz(pendentes_))
        return;
    // Drops an error kept from an earlier showing, so that only this one's can be raised below.
    failure_ = nullptr;
    ctx_.interaction.execModal(*this);
    if (failure_)
        std::rethrow_exception(std::exchange(failure_, nullptr));
}

void TF_ConsultaClienteSefazMultiSelecao::FormShow() {
    TF_Single_Form5::FormShow();
    // The new list is assigned into the same member, so the grid's pointer to it stays valid and a
    // refresh is enough.
    memPedidos = ops::novaListaConsulta();
    cxGridConsulta->refresh();
    ctx_.progress.start(QString(), 0);
    try {
        consultarDadosSefaz();
    } catch (...) {
        // The caller hears of it once the screen is closed.
        failure_ = std::current_exception();
    }
}

void TF_ConsultaClienteSefazMultiSelecao::consultarDadosSefaz() {
    cxGridConsulta->setEnabled(false);
    // The destructor runs on a normal return and on an exception alike, so the grid comes back
    // enabled and shows the lines gathered up to then.
    struct Reenable {
        ui::DataGrid* grid;
        ~Reenable() {
            grid->setEnabled(true);
            grid->refresh();
        }
    } reenable{cxGridConsulta};
    ops::consultarDadosSefaz(ctx_, sefaz_->consulta(), pendentes_, memPedidos);
}
