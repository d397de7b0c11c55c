#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

namespace dbengine {
class Database;
}
namespace ops {
struct OperationContext;
}

// The Pathfind remittance files and what the Roadnet files and the initial loads take from them:
// the statements over the marked orders (scratch key 1 of VORTA.CLAUSULA_IN), the text form of
// their numbers, and the customers file.
namespace remessa {

class ArquivoTexto;
class ExecucaoEscritor;

namespace pathfind {

// qryRemessaCliente: the customers of the marked orders of :CODIGO_EMPRESA, one row per distinct
// customer and delivery address, by name.
QString sqlClientes();
// qryRemessaProduto: the active products of the marked orders of :CODIGO_EMPRESA, once per order
// (and item value) that carries them, by order and description.
QString sqlProdutos();
// qryRemessaPedido: the marked orders of :CODIGO_EMPRESA that have items, with their totals, by
// customer and order number.
QString sqlPedidos();
// The items of every marked order of :CODIGO_EMPRESA, by order and product: the items of each
// order row, read in one statement instead of one per order.
QString sqlItensPedidos();

} // namespace pathfind

// A decimal number as the statements give it to the files: rounded half away from zero to CASAS
// decimals, a point before the decimals, no zero before the point and no blanks (0.5 with two
// decimals gives ".50", 120 gives "120.00"). A null value gives an empty text. The number's own
// digits decide the rounding (2.675 gives "2.68" whatever its binary form).
QString textoDecimal(const QVariant& valor, int casas);

// One item of an order as the items statement gives it, numbers already in their text form.
struct ItemRemessa {
    QString sequencialPedido;
    QString codigoProduto;
    QString quantidadeCaixa; // volumes rounded to a whole number, two decimals
    QString pesoBruto;       // three decimals
    QString valorTotal;      // two decimals
    QString volume;
    double pesoCco = 0;
};

// One order of the orders statement with its items.
struct PedidoRemessa {
    qlonglong sequencial = 0;
    QString sequencialPedido;
    QString codigoCliente;
    QString tipoEntrega;
    QString ano;
    QString mes;
    QString dia;
    QString codigoRepresentante;
    QString nomeRepresentante;
    QString valorTotal; // two decimals
    QString totalQtde;  // two decimals
    QString totalPeso;  // three decimals
    double pesoCco = 0;
    std::vector<ItemRemessa> itens;
};

// The statements of the orders files, replaceable for the runs that select orders otherwise.
struct ConsultasPedido {
    QString pedidos = pathfind::sqlPedidos();
    QString itens = pathfind::sqlItensPedidos();
};

// Runs the orders statement for the company (items not read yet).
std::vector<PedidoRemessa> consultaPedidos(dbengine::Database& database, const QString& sql,
                                           int codigoEmpresa);
// Runs the items statement for the company and hands each item to its order.
void consultaItens(dbengine::Database& database, const QString& sql, int codigoEmpresa,
                   std::vector<PedidoRemessa>& pedidos);

// The customers file "REMESSA_CLIENTE" from SQL_CLIENTES (bound to the company). The Roadnet
// form writes the coordinates with a comma for a point and tells the user when it is done.
enum class FormaClientes { Pathfind, Roadnet };
QString escreveRemessaCliente(const ops::OperationContext& ctx, const QString& pasta, int codigoEmpresa,
                              const QString& sqlClientes, FormaClientes forma);
// Values bound to a statement, by parameter name.
using ParametrosConsulta = QList<QPair<QString, QVariant>>;
// The same with every value SQL_CLIENTES names (the initial load binds its period too).
QString escreveRemessaCliente(const ops::OperationContext& ctx, const QString& pasta,
                              const ParametrosConsulta& parametros, const QString& sqlClientes,
                              FormaClientes forma);

// Writes the orders of CONSULTAS under the orders writer's rules: CRIA_ARQUIVOS creates the
// files and gives the one the progress and the caller name, ESCREVE_PEDIDO writes an order with
// its items; at the end the progress panel is hidden and the user told. The files make one
// remittance: when any of them cannot be created the sending stops after the message.
QString escreveRemessaPedidos(const ops::OperationContext& ctx, int codigoEmpresa,
                              const ConsultasPedido& consultas,
                              const std::function<ArquivoTexto&(ExecucaoEscritor&)>& criaArquivos,
                              const std::function<void(const PedidoRemessa&)>& escrevePedido);

// The writers with the statements given; the ones of escritores.h run the statements above.
QString GeraRemessaCliente(const ops::OperationContext& ctx, const QString& pasta, int codigoEmpresa,
                           const QString& sqlClientes);
// Mode ModoCargaInicial binds no company to SQL_PRODUTOS. Gives the file's full path.
QString GeraRemessaProduto(const ops::OperationContext& ctx, const QString& pasta, int codigoEmpresa, int modo,
                        const QString& sqlProdutos);
QString GeraRemessaPedido(const ops::OperationContext& ctx, const QString& pasta, int codigoEmpresa,
                          const ConsultasPedido& consultas);

} // namespace remessa
