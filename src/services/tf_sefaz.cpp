#include "services/tf_sefaz.h"

#include "session/sessionutils.h"

TF_SEFAZ::TF_SEFAZ(const ops::OperationContext& ctx, net::HttpTransport& http, QWidget* parent)
    : TF_Single_Form5(parent)
    // The check uses the invoice settings of the host session's company.
    , consulta_(ctx, http, session::EmpresaAtual()) {
    setObjectName(QStringLiteral("F_SEFAZ"));
    setWindowTitle(QStringLiteral("Consulta Cadastro"));
}
