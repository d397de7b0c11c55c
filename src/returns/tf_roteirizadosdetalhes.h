#pragma once

#include "dbengine/dataset.h"
#include "ui/common/tf_single_form5.h"
#include "ui_tf_roteirizadosdetalhes.h"

#include <QVariant>

// What one import run produced: the load manifests its orders belong to now and, under the
// current manifest, its orders. The main screen creates it with itself, points it at the current
// run of its routed list (dsrRetorno) and shows it modally; it releases it with itself.
//
// The two levels are two grids: cxGridPedidos lists the manifests, cxGridPedidosDoRomaneio the
// run's orders of the manifest that is current in it.
class TF_RoteirizadosDetalhes : public TF_Single_Form5, public Ui_TF_RoteirizadosDetalhesBody {
    Q_OBJECT
public:
    explicit TF_RoteirizadosDetalhes(QWidget* parent = nullptr);

    // dsrRetorno: the run shown (ID_RETORNO_ROTEIRIZADOR; null shows nothing) and whether the
    // company works with Ravex, which shows the "ID Ravex" columns.
    void setRetorno(const QVariant& idRetorno, bool ravex);
    QVariant idRetorno() const { return idRetorno_; }

    dbengine::DataSet qryRomaneios;
    dbengine::DataSet qryPedidos;

    void FormShow() override;
    void cxGridPedidosFocusedRecordChanged();

private:
    void abreConsultas();

    QVariant idRetorno_;
    bool ravex_ = false;
    dbengine::DataSet pedidosDoRomaneio_;
};
