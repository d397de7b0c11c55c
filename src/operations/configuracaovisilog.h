#pragma once

#include <QString>

namespace ops {

// The installation's settings of the Visilog route service (VORTA.CONFIG_VORTA): the service's
// address (ENDERECO_WS_VISILOG, an http or https URL) and the account (CONTA_VISILOG).
struct ConfiguracaoVisilog {
    QString endereco;
    qint64 conta = 0;
};

} // namespace ops
