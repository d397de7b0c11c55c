#include "returns/tf_importacaorotas.h"

#include "ui/common/datagrid.h"
#include "ui/common/errorhandler.h"
#include "ui/common/gridexport.h"

#include <QPushButton>
#include <QTableView>

TF_ImportacaoRotas::TF_ImportacaoRotas(QWidget* parent)
    : TF_Single_Form5(parent) {
    setObjectName(QStringLiteral("F_ImportacaoRotas"));
    setupBody(static_cast<Ui_TF_ImportacaoRotasBody&>(*this));
    cxGridPendentes->setColumns(
        {{"SEQUENCIAL_PEDIDO", "Pedido"}, {"PLACA", "Placa"}, {"DESCRICAO_INCONSISTENCIA", "Mensagem"}});
    ui::connectHandler(btnExportarExcel, &QPushButton::clicked, this,
                       &TF_ImportacaoRotas::btnExportarExcelClick);
}

void TF_ImportacaoRotas::setInconsistencias(const dbengine::DataSet& inconsistencias) {
    cxGridPendentes->setDataSet(nullptr);
    inconsistencias_ = inconsistencias;
    cxGridPendentes->setDataSet(&inconsistencias_);
}

void TF_ImportacaoRotas::btnExportarExcelClick() {
    session::ExportaGridExcel(*cxGridPendentes->view());
}

TF_ImportacaoPathFindRotas::TF_ImportacaoPathFindRotas(QWidget* parent)
    : TF_ImportacaoRotas(parent) {
    setObjectName(QStringLiteral("F_ImportacaoPathFindRotas"));
    setWindowTitle(QStringLiteral("Importação Pathfind Inconsistências"));
}

TF_ImportacaoRoadnetRotas::TF_ImportacaoRoadnetRotas(QWidget* parent)
    : TF_ImportacaoRotas(parent) {
    setObjectName(QStringLiteral("F_ImportacaoRoadnetRotas"));
    setWindowTitle(QStringLiteral("Importação Roadnet Inconsistências"));
}
