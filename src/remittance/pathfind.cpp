#include "remittance/escritores.h"

#include "operations/errors.h"

namespace remessa {

QString GeraRemessaCliente(const ops::OperationContext&, const QString&, int) {
    throw ops::OperationError(QStringLiteral("Remessa de clientes Pathfind ainda não disponível."));
}

void GeraRemessaProduto(const ops::OperationContext&, const QString&, int, int) {
    throw ops::OperationError(QStringLiteral("Remessa de produtos Pathfind ainda não disponível."));
}

QString GeraRemessaPedido(const ops::OperationContext&, const QString&, int) {
    throw ops::OperationError(QStringLiteral("Remessa de pedidos Pathfind ainda não disponível."));
}

} // namespace remessa
