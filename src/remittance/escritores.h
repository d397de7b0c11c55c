#pragma once

#include "remittance/registros.h"

#include <QString>
#include <optional>

namespace ops {
struct OperationContext;
}

// The remittance writers, one per file family of each route planner. Each writes into the
// company's remittance folder PASTA under the rules of arquivoremessa.h: an error after its file
// was created is shown and the writer still reports the file; an error before that is shown and
// stops the sending (EnvioInterrompido). Other errors pass unchanged.
namespace remessa {

// Products file modes.
constexpr int ModoEnvio = 0;        // the products of the marked orders (scratch key 1)
constexpr int ModoCargaInicial = 1; // the initial load of products

// The error text of the products files, of a sending and of the initial load.
QString textoErroProdutos();

// Pathfind (and every layout sent the same way). The statements select the marked orders of
// company CODIGO_EMPRESA through scratch key 1 of VORTA.CLAUSULA_IN.
// "REMESSA_CLIENTE": gives the file's full path.
QString GeraRemessaCliente(const ops::OperationContext& ctx, const QString& pasta, int codigoEmpresa);
// "REMESSA_PRODUTO"; hides the progress panel at the end (in the initial load whatever the end)
// and gives the file's full path.
QString GeraRemessaProduto(const ops::OperationContext& ctx, const QString& pasta, int codigoEmpresa, int modo);
// "REMESSA_PEDIDO", the orders with their items: gives the file's full path.
QString GeraRemessaPedido(const ops::OperationContext& ctx, const QString& pasta, int codigoEmpresa);

// Roadnet. "REMESSA_CLIENTE" in its Roadnet form: gives the file's full path.
QString GeraRemessaClienteRoadnet(const ops::OperationContext& ctx, const QString& pasta, int codigoEmpresa);
// "Pedido" and "Produto": gives the full path of the "Pedido" file.
QString GeraRemessaPedidoRoadnet(const ops::OperationContext& ctx, const QString& pasta, int codigoEmpresa);

// Generic route planner (text files) and Visilog (spreadsheets), written into the company's
// remittance folder from the records collected by the sending. Each gives the file's name
// without folder, or none when no file was written (the user declined to overwrite a
// spreadsheet, or it could not be saved; the user has been told). An empty remittance folder is
// reported and stops the sending (EnvioInterrompido).
// Kind 0: "PED…txt".
std::optional<QString> GeraArquivoRemessa(const ops::OperationContext& ctx,
                                          const ListaPedidosRoteirizador& pedidos);
// Kind 1: "CLI…txt".
std::optional<QString> GeraArquivoRemessa(const ops::OperationContext& ctx,
                                          const ListaClientesRoteirizador& clientes);
// Kind 2: "PED…xls", sheet "Pedidos_xls".
std::optional<QString> GeraArquivoRemessa(const ops::OperationContext& ctx,
                                          const ListaPedidosRastreador& pedidos);
// Kind 3: "CLI…xls", sheet "Clientes_xls".
std::optional<QString> GeraArquivoRemessa(const ops::OperationContext& ctx,
                                          const ListaClientesRastreador& clientes);

} // namespace remessa
