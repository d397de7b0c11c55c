#pragma once

#include "dbengine/dataset.h"
#include "operations/operationcontext.h"
#include "ui/common/tf_single_form5.h"
#include "ui_tf_consultaclientesefazmultiselecao.h"

#include <exception>
#include <utility>

class TF_SEFAZ;

namespace net {
class HttpTransport;
}

// "Consulta Cliente Sefaz": checks the customers of the selected pending orders against the
// state tax registry when it is shown, and lists one line per order checked (memPedidos) until
// the user closes it. Orders of blocked customers are unmarked in the pending list it is given.
class TF_ConsultaClienteSefazMultiSelecao : public TF_Single_Form5,
                                            public Ui_TF_ConsultaClienteSefazMultiSelecaoBody {
    Q_OBJECT
public:
    // CTX is the main screen's (its progress panel, its company); PENDENTES its pending list.
    TF_ConsultaClienteSefazMultiSelecao(const ops::OperationContext& ctx, net::HttpTransport& http,
                                        dbengine::DataSet& pendentes, QWidget* parent = nullptr);
    ~TF_ConsultaClienteSefazMultiSelecao() override;

    dbengine::DataSet memPedidos;
    TF_SEFAZ* F_SEFAZ() const { return sefaz_; }

    // Shows the screen modally when some selected order asks for the check; otherwise does
    // nothing. An error that stopped the check is raised again here, after the screen closed.
    void gerenciaConsultaClienteSefaz();
    // The check itself, over the pending list, with the grid disabled while it runs.
    void consultarDadosSefaz();

    void FormShow() override;

private:
    ops::OperationContext ctx_;
    dbengine::DataSet& pendentes_;
    TF_SEFAZ* sefaz_; // child: freed with this screen
    std::exception_ptr failure_;
};
