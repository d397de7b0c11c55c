#pragma once

#include "remittance/pathfind.h"

#include <QString>

namespace ops {
struct OperationContext;
}

// The Roadnet remittance files: the customers file in its Roadnet form and the semicolon-separated
// "Pedido" and "Produto" files, over the statements of the Pathfind files.
namespace remessa {

// The writers with the statements given; the ones of escritores.h run the Pathfind statements.
QString GeraRemessaClienteRoadnet(const ops::OperationContext& ctx, const QString& pasta, int codigoEmpresa,
                                  const QString& sqlClientes);
QString GeraRemessaPedidoRoadnet(const ops::OperationContext& ctx, const QString& pasta, int codigoEmpresa,
                                 const ConsultasPedido& consultas);

} // namespace remessa
