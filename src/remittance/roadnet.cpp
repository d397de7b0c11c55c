/*
 * Builds the Roadnet remittance by giving line layouts and file names to writers shared with the
 * Pathfind files. Customers are delegated whole, with a flag choosing the Roadnet form. For
 * orders, one callback creates two files and another writes each order to the first and its items
 * to the second, while the shared writer runs the statements and drives both callbacks.
 */
#include "remittance/roadnet.h"

#include "operations/operationcontext.h"
#include "remittance/arquivoremessa.h"
#include "remittance/escritores.h"
#include "ui/interaction/interaction.h"

#include <QStringList>

namespace remessa {

namespace {

// The statements' decimal texts with a comma for the point (".500" gives ",500").
QString comVirgula(const QString& decimal) {
    return QString(decimal).replace(u'.', u',');
}

// A weight in the workstation's separators, thousands grouped, three decimals ("1.234,500").
QString pesoAgrupado(const Estacao& estacao, double peso) {
    return estacao.numeroAgrupado(peso, 3);
}

// A null total arrives as an empty text and stays as an empty field between semicolons, so later
// fields keep their position. A totalPeso of "1234.500" becomes "1234,500" without grouping,
// whereas pesoCco takes the workstation's separators.
QString linhaPedido(const Estacao& estacao, const PedidoRemessa& pedido) {
    return QStringList{pedido.sequencialPedido,      pedido.codigoCliente,
                       pedido.codigoRepresentante,   pedido.nomeRepresentante,
                       comVirgula(pedido.totalPeso), pesoAgrupado(estacao, pedido.pesoCco),
                       comVirgula(pedido.totalQtde)}
        .join(u';');
}

QString linhaItem(const Estacao& estacao, const ItemRemessa& item, int numero) {
    return QStringList{item.sequencialPedido,
                       item.codigoProduto,
                       comVirgula(item.pesoBruto),
                       pesoAgrupado(estacao, item.pesoCco),
                       comVirgula(item.quantidadeCaixa),
                       QString::number(numero)}
        .join(u';');
}

} // namespace

QString GeraRemessaClienteRoadnet(const ops::OperationContext& ctx, const QString& pasta, int codigoEmpresa,
                                  const QString& sqlClientes) {
    return escreveRemessaCliente(ctx, pasta, codigoEmpresa, sqlClientes, FormaClientes::Roadnet);
}

QString GeraRemessaClienteRoadnet(const ops::OperationContext& ctx, const QString& pasta, int codigoEmpresa) {
    return GeraRemessaClienteRoadnet(ctx, pasta, codigoEmpresa, pathfind::sqlClientes());
}

QString GeraRemessaPedidoRoadnet(const ops::OperationContext& ctx, const QString& pasta, int codigoEmpresa,
                                 const ConsultasPedido& consultas) {
    ArquivoTexto* pedidos = nullptr;
    ArquivoTexto* itens = nullptr;
    // Has to run before the order callback, which dereferences both pointers set here.
    const auto criaArquivos = [&](ExecucaoEscritor& escritor) -> ArquivoTexto& {
        pedidos = &escritor.criaArquivo(pasta, QStringLiteral("Pedido"));
        itens = &escritor.criaArquivo(pasta, QStringLiteral("Produto"));
        return *pedidos;
    };
    const Estacao& estacao = Estacao::atual();
    // Numbers items across the whole sending, not per order: when the first order has two items
    // they get 1 and 2, and the next order's first item gets 3. Capture by reference keeps the
    // count between calls.
    int numeroItem = 1;
    return escreveRemessaPedidos(ctx, codigoEmpresa, consultas, criaArquivos,
                                 [&](const PedidoRemessa& pedido) {
                                     pedidos->escreveLinha(linhaPedido(estacao, pedido));
                                     for (const ItemRemessa& item : pedido.itens)
                                         itens->escreveLinha(linhaItem(estacao, item, numeroItem++));
                                 });
}

QString GeraRemessaPedidoRoadnet(const ops::OperationContext& ctx, const QString& pasta, int codigoEmpresa) {
    return GeraRemessaPedidoRoadnet(ctx, pasta, codigoEmpresa, ConsultasPedido{});
}

} // namespace remessa
