/*
 * Forms that import a planner's route return file and show the inconsistencies found. The base
 * form owns the grid, its data and the operation context; each derived form sets its titles and
 * picks the reader. An import runs first, then its inconsistencies go to the grid and its result
 * code goes back to the caller.
 */
#include "returns/tf_importacaorotas.h"

#include "operations/errors.h"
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

// The grid receives the address of the form's own member, because the argument may belong to a
// temporary import result. It is detached before the member is overwritten and attached again
// afterwards, so it is not bound to data being replaced.
void TF_ImportacaoRotas::setInconsistencias(const dbengine::DataSet& inconsistencias) {
    cxGridPendentes->setDataSet(nullptr);
    inconsistencias_ = inconsistencias;
    cxGridPendentes->setDataSet(&inconsistencias_);
}

void TF_ImportacaoRotas::btnExportarExcelClick() {
    session::ExportaGridExcel(*cxGridPendentes->view());
}

// The context must be set before an import starts; otherwise this throws while the import's
// arguments are being evaluated, before any reading.
const ops::OperationContext& TF_ImportacaoRotas::contexto() const {
    if (!contexto_)
        throw ops::OperationError{QStringLiteral("A importação não recebeu a conexão da tela principal.")};
    return *contexto_;
}

// Reached only when the import returns normally; if it throws, the grid keeps the rows of the
// previous import.
qint64 TF_ImportacaoRotas::terminaImportacao(const ops::ResultadoImportacao& resultado) {
    setInconsistencias(resultado.inconsistencias);
    return resultado.resultado;
}

TF_ImportacaoPathFindRotas::TF_ImportacaoPathFindRotas(QWidget* parent)
    : TF_ImportacaoRotas(parent) {
    // Replaces the object name the base constructor has already set.
    setObjectName(QStringLiteral("F_ImportacaoPathFindRotas"));
    setWindowTitle(QStringLiteral("Importação Pathfind Inconsistências"));
}

TF_ImportacaoRoadnetRotas::TF_ImportacaoRoadnetRotas(QWidget* parent)
    : TF_ImportacaoRotas(parent) {
    setObjectName(QStringLiteral("F_ImportacaoRoadnetRotas"));
    setWindowTitle(QStringLiteral("Importação Roadnet Inconsistências"));
}

TF_ImportacaoVisilogRotas::TF_ImportacaoVisilogRotas(QWidget* parent)
    : TF_ImportacaoRotas(parent) {
    setObjectName(QStringLiteral("F_ImportacaoVisilogRotas"));
    setWindowTitle(QStringLiteral("Importação de Rotas Visilog"));
}

// The company code is accepted but not used; the reader is chosen by the LeituraRetorno value.
qint64 TF_ImportacaoPathFindRotas::processaRetorno(const QString& caminho, int /*codigo_empresa*/) {
    return terminaImportacao(
        ops::importaArquivoRetorno(contexto(), ops::LeituraRetorno::Pathfind, caminho, idTipoDespesaPedagio));
}

qint64 TF_ImportacaoPathFindRotas::processaRetorno14_6(const QString& caminho, int /*codigo_empresa*/) {
    return terminaImportacao(ops::importaArquivoRetorno(contexto(), ops::LeituraRetorno::Pathfind14_6, caminho,
                                                        idTipoDespesaPedagio));
}

qint64 TF_ImportacaoRoadnetRotas::processaRetorno(const QString& caminho, int /*codigo_empresa*/) {
    return terminaImportacao(
        ops::importaArquivoRetorno(contexto(), ops::LeituraRetorno::Roadnet, caminho, idTipoDespesaPedagio));
}

qint64 TF_ImportacaoVisilogRotas::processaRetorno(const QString& arquivoJSon) {
    return terminaImportacao(ops::importaRotasVisilog(contexto(), arquivoJSon));
}
