#include "services/tf_sefaz.h"

TF_SEFAZ::TF_SEFAZ(dbengine::Database& database, net::HttpTransport& http, QWidget* parent)
    : TF_Single_Form5(parent)
    , consulta_(database, http) {
    setObjectName(QStringLiteral("F_SEFAZ"));
    setWindowTitle(QStringLiteral("Consulta Cadastro"));
}
