#include "remittance/escritores.h"

#include "operations/errors.h"

namespace remessa {

QString GeraRemessaClienteRoadnet(const ops::OperationContext&, const QString&, int) {
    throw ops::OperationError(QStringLiteral("Remessa de clientes Roadnet ainda não disponível."));
}

QString GeraRemessaPedidoRoadnet(const ops::OperationContext&, const QString&, int) {
    throw ops::OperationError(QStringLiteral("Remessa de pedidos Roadnet ainda não disponível."));
}

} // namespace remessa
