/*
 * Shows one import run as two linked levels. The caller names the run and the Ravex flag first;
 * showing the form then loads the manifests and all orders of the run together. When another
 * manifest becomes current, its orders are picked out of the loaded set in memory, without a new
 * query. The grids hold pointers to data sets that belong to the form, so a grid is detached
 * before the set behind it is replaced.
 */
#include "returns/tf_roteirizadosdetalhes.h"

#include "dbengine/database.h"
#include "operations/roteirizados.h"
#include "ui/common/datagrid.h"
#include "ui/common/errorhandler.h"

#include <QItemSelectionModel>
#include <QTableView>

namespace {

// Position, counted from 0, of ID_INTEGRACAO_RAVEX in both column lists of the constructor;
// reordering either list means changing this too.
constexpr int colunaIdRavex = 1;

} // namespace

TF_RoteirizadosDetalhes::TF_RoteirizadosDetalhes(QWidget* parent)
    : TF_Single_Form5(parent) {
    setObjectName(QStringLiteral("F_RoteirizadosDetalhes"));
    setupBody(static_cast<Ui_TF_RoteirizadosDetalhesBody&>(*this));
    setWindowState(Qt::WindowMaximized);
    cxGridPedidos->setColumns({{"SEQUENCIAL_ROMANEIO", "Romaneio"},
                               {"ID_INTEGRACAO_RAVEX", "ID Ravex"},
                               {"DATA_SAIDA", "Data Saída"},
                               {"HORA_SAIDA", "Hora Saída"},
                               {"NUMERO_PLACA", "Placa"},
                               {"MODELO", "Modelo"},
                               {"PROPRIETARIO", "Proprietário"}});
    cxGridPedidosDoRomaneio->setColumns({{"SEQUENCIAL_PEDIDO", "Pedido"},
                                         {"ID_INTEGRACAO_RAVEX", "ID Ravex"},
                                         {"DATA_EMISSAO", "Emissão"},
                                         {"RAZAO_SOCIAL", "Cliente"},
                                         {"VALOR", "Valor"},
                                         {"ORDEM_CARREGAMENTO", "Ordem"}});
    QObject::connect(cxGridPedidos->view()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                     [this] { ui::runHandler(this, [this] { cxGridPedidosFocusedRecordChanged(); }); });
}

void TF_RoteirizadosDetalhes::setRetorno(const QVariant& idRetorno, bool ravex) {
    idRetorno_ = idRetorno;
    ravex_ = ravex;
}

void TF_RoteirizadosDetalhes::FormShow() {
    TF_Single_Form5::FormShow();
    abreConsultas();
    // Applied on every show, because the main screen reuses one form object and passes the flag
    // anew each time.
    cxGridPedidos->view()->setColumnHidden(colunaIdRavex, !ravex_);
    cxGridPedidosDoRomaneio->view()->setColumnHidden(colunaIdRavex, !ravex_);
}

void TF_RoteirizadosDetalhes::abreConsultas() {
    lblRetorno->setText(QStringLiteral("Retorno: ") + idRetorno_.toString());
    // Both grids point at sets that are reassigned below.
    cxGridPedidos->setDataSet(nullptr);
    cxGridPedidosDoRomaneio->setDataSet(nullptr);
    dbengine::Database& database = dbengine::Database::byName(QStringLiteral("Data_Base"));
    qryPedidos = ops::pedidosRoteirizados(database, idRetorno_);
    qryRomaneios = ops::romaneiosRoteirizados(database, idRetorno_);
    cxGridPedidos->setDataSet(&qryRomaneios);
    if (!qryRomaneios.isEmpty())
        cxGridPedidos->setCurrentSourceRow(0);
    // Called directly too, so the orders level is also rebuilt when the run has no manifest and no
    // row change is signalled.
    cxGridPedidosFocusedRecordChanged();
}

// The orders level follows the manifest that is current on the manifests level.
void TF_RoteirizadosDetalhes::cxGridPedidosFocusedRecordChanged() {
    // A negative row leaves the manifest null: the loop does not run and the orders grid gets its
    // fields but no rows.
    const int linha = cxGridPedidos->currentSourceRow();
    const QVariant romaneio = linha < 0 ? QVariant() : qryRomaneios.value(linha, "SEQUENCIAL_ROMANEIO");
    cxGridPedidosDoRomaneio->setDataSet(nullptr);
    pedidosDoRomaneio_ = dbengine::DataSet(qryPedidos.fieldNames());
    for (int pedido = 0; !romaneio.isNull() && pedido < qryPedidos.rowCount(); ++pedido) {
        // With manifest 12 current and orders of 12, 15 and 12, the first and third are copied, in
        // query order.
        if (qryPedidos.value(pedido, "SEQUENCIAL_ROMANEIO").toLongLong() != romaneio.toLongLong())
            continue;
        pedidosDoRomaneio_.append();
        for (const QString& campo : qryPedidos.fieldNames())
            pedidosDoRomaneio_.setValue(campo, qryPedidos.value(pedido, campo));
        pedidosDoRomaneio_.post();
    }
    cxGridPedidosDoRomaneio->setDataSet(&pedidosDoRomaneio_);
}
