#pragma once

#include "dbengine/dataset.h"
#include "operations/importacaoretorno.h"
#include "operations/operationcontext.h"
#include "ui/common/tf_single_form5.h"
#include "ui_tf_importacaorotas.h"

#include <QVariant>
#include <optional>

// The screen of a route import: after a run that found problems it lists them (order, plate,
// message), read-only, and exports the list to a spreadsheet. The import itself is the
// operations core's (importacaoretorno.h); each planner's screen is this list with its own caption
// and input.
class TF_ImportacaoRotas : public TF_Single_Form5, public Ui_TF_ImportacaoRotasBody {
    Q_OBJECT
public:
    explicit TF_ImportacaoRotas(QWidget* parent = nullptr);

    // The run's problems (SEQUENCIAL_PEDIDO, PLACA, DESCRICAO_INCONSISTENCIA at least), kept as
    // given, in their order.
    void setInconsistencias(const dbengine::DataSet& inconsistencias);
    const dbengine::DataSet& qryInconsistencias() const { return inconsistencias_; }

    void btnExportarExcelClick();

    // What the run works with (the main screen's connection, user, progress and company); set by
    // the caller before processaRetorno.
    void defineContexto(const ops::OperationContext& contexto) { contexto_.emplace(contexto); }

protected:
    const ops::OperationContext& contexto() const;
    // Keeps the run's problems for the list and passes its result on.
    qint64 terminaImportacao(const ops::ResultadoImportacao& resultado);

private:
    dbengine::DataSet inconsistencias_;
    std::optional<ops::OperationContext> contexto_;
};

class TF_ImportacaoPathFindRotas : public TF_ImportacaoRotas {
    Q_OBJECT
public:
    explicit TF_ImportacaoPathFindRotas(QWidget* parent = nullptr);
    // ID_TIPO_DESPESA_PEDAGIO of the company (0 when empty): the expense type of the tolls.
    QVariant idTipoDespesaPedagio;

    // The import of the return file CAMINHO: the header id, 0 after inconsistencies (listed
    // here), -1 after a failure. The company is the context's, which the caller gives as
    // CODIGO_EMPRESA too.
    qint64 processaRetorno(const QString& caminho, int codigo_empresa);
    // The same for the trip-monitoring order records.
    qint64 processaRetorno14_6(const QString& caminho, int codigo_empresa);
};

class TF_ImportacaoRoadnetRotas : public TF_ImportacaoRotas {
    Q_OBJECT
public:
    explicit TF_ImportacaoRoadnetRotas(QWidget* parent = nullptr);
    QVariant idTipoDespesaPedagio;

    qint64 processaRetorno(const QString& caminho, int codigo_empresa);
};

class TF_ImportacaoVisilogRotas : public TF_ImportacaoRotas {
    Q_OBJECT
public:
    explicit TF_ImportacaoVisilogRotas(QWidget* parent = nullptr);

    // The import of the routes text the Visilog service answered: the header id, 0 when the run
    // stored inconsistencies (listed here, as stored, by order), -1 after a failure.
    qint64 processaRetorno(const QString& arquivoJSon);
};
