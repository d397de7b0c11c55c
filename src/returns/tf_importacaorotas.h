#pragma once

#include "dbengine/dataset.h"
#include "ui/common/tf_single_form5.h"
#include "ui_tf_importacaorotas.h"

#include <QVariant>

// The screen of a route import: after a run that found problems it lists them (order, plate,
// message), read-only, and exports the list to a spreadsheet. The import itself is the
// operations core's; each planner's screen derives from this one.
class TF_ImportacaoRotas : public TF_Single_Form5, public Ui_TF_ImportacaoRotasBody {
    Q_OBJECT
public:
    explicit TF_ImportacaoRotas(QWidget* parent = nullptr);

    // The run's problems (SEQUENCIAL_PEDIDO, PLACA, DESCRICAO_INCONSISTENCIA at least), kept as
    // given, in their order.
    void setInconsistencias(const dbengine::DataSet& inconsistencias);
    const dbengine::DataSet& qryInconsistencias() const { return inconsistencias_; }

    void btnExportarExcelClick();

private:
    dbengine::DataSet inconsistencias_;
};

class TF_ImportacaoPathFindRotas : public TF_ImportacaoRotas {
    Q_OBJECT
public:
    explicit TF_ImportacaoPathFindRotas(QWidget* parent = nullptr);
    // ID_TIPO_DESPESA_PEDAGIO of the company (0 when empty): the expense type of the tolls.
    QVariant idTipoDespesaPedagio;
};

class TF_ImportacaoRoadnetRotas : public TF_ImportacaoRotas {
    Q_OBJECT
public:
    explicit TF_ImportacaoRoadnetRotas(QWidget* parent = nullptr);
    QVariant idTipoDespesaPedagio;
};
