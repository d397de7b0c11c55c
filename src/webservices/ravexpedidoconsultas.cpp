/*
 * Runs the order's queries through one helper that binds the same company and order number, so an
 * order of another company yields no rows. The order and customer readings choose the customer by
 * the same rule, and the item list and the weight share one FROM clause, so each pair speaks of
 * the same records. Only registraPedidoEnviadoRavex writes, after reading the bookkeeping row to
 * choose between leaving, updating and inserting.
 */
#include "webservices/ravexpedidoconsultas.h"

#include "dbengine/query.h"
#include "operations/orderlists.h"
#include "operations/regrasitem.h"
#include "webservices/registro.h"

#include <cmath>

namespace webservices {

namespace {

// The order number is held as a double but bound as an integer; rounding instead of truncating
// keeps a value such as 1044.9999999 at 1045.
qint64 numeroPedido(const ChavePedidoRavex& chave) {
    return std::llround(chave.sequencialPedido);
}

// The SQL passed in must contain both :EMPRESA and :PEDIDO, since both are bound each time.
dbengine::Query consulta(dbengine::Database& database, const QString& sql, const ChavePedidoRavex& chave) {
    dbengine::Query query(database, sql);
    query.bind("EMPRESA", chave.codigoEmpresa);
    query.bind("PEDIDO", numeroPedido(chave));
    return query;
}

QString sqlPedido() {
    // The inner joins remove an order without customer or customer type, while the LEFT JOIN keeps
    // one without a delivery place. Three tables have an ID_INTEGRACAO_RAVEX column, so each gets
    // an alias of its own.
    return "SELECT P.SEQUENCIAL_PEDIDO, P.DATA_ENTREGA, P.DATA_EMISSAO, P.VALOR, P.OBSERVACAO,"
           " C.CODIGO_CLIENTE, C.CGC, C.INSCRICAO_ESTADUAL, C.RAZAO_SOCIAL, " +
           ops::enderecoEntregaSql("TELEFONE") + " AS TELEFONE, C.E_MAIL, C.CONTATO, " +
           ops::enderecoEntregaSql("ENDERECO") + " AS ENDERECO, " + ops::enderecoEntregaSql("BAIRRO") +
           " AS BAIRRO, " + ops::enderecoEntregaSql("CEP") +
           " AS CEP,"
           " TC.ID_INTEGRACAO_RAVEX AS GRUPO_REFERENCIA_ID, C.ID_INTEGRACAO_RAVEX AS PONTO_REFERENCIA_ID,"
           " P.ID_INTEGRACAO_RAVEX AS PED_INTEGRACAO_RAVEX, TC.DESCRICAO_TIPO_CLIENTE"
           " FROM VORTA_VEN.PEDIDO P"
           " JOIN VORTA_FIN.CLIENTE C ON C.CODIGO_CLIENTE = COALESCE(P.CODIGO_CLIENTE_REMESSA, P.CODIGO_CLIENTE)"
           " JOIN VORTA_FIN.TIPO_CLIENTE TC ON TC.SEQUENCIAL_TIPO_CLIENTE = C.SEQUENCIAL_TIPO_CLIENTE"
           " LEFT JOIN VORTA_FIN.LOCAL_ENTREGA LE ON LE.SEQUENCIAL_LOCAL_ENTREGA = P.SEQUENCIAL_LOCAL_ENTREGA"
           " WHERE P.CODIGO_EMPRESA = :EMPRESA AND P.SEQUENCIAL_PEDIDO = :PEDIDO";
}

// The items joined to their order, so that an order of another company has none.
const QString itensDoPedido = QStringLiteral(
    " FROM VORTA_VEN.ITEM_PEDIDO I"
    " JOIN VORTA_VEN.PEDIDO P ON P.SEQUENCIAL_PEDIDO = I.SEQUENCIAL_PEDIDO"
    " JOIN VORTA_VEN.PRODUTO PR ON PR.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO"
    " WHERE P.CODIGO_EMPRESA = :EMPRESA AND P.SEQUENCIAL_PEDIDO = :PEDIDO");

} // namespace

dbengine::DataSet consultaPedidoRavex(dbengine::Database& database, const ChavePedidoRavex& chave) {
    // Built on the first call and reused afterwards, which is possible because the text holds
    // placeholders and none of the order's values.
    static const QString sql = sqlPedido();
    return consulta(database, sql, chave).open();
}

// The COALESCE must stay equal to the one in sqlPedido. With CODIGO_CLIENTE_REMESSA 70 and
// CODIGO_CLIENTE 12 both choose 70; if they differed, the run would test one customer's id and
// send another.
dbengine::DataSet consultaClienteRavex(dbengine::Database& database, const ChavePedidoRavex& chave) {
    return consulta(database, R"(
SELECT C.CODIGO_CLIENTE, C.SEQUENCIAL_TIPO_CLIENTE, C.ID_INTEGRACAO_RAVEX AS CLIENTE_INTEGRACAO_RAVEX,
       TC.ID_INTEGRACAO_RAVEX AS TIPO_CLIENTE_INTEGRACAO_RAVEX
FROM VORTA_VEN.PEDIDO P
JOIN VORTA_FIN.CLIENTE C ON C.CODIGO_CLIENTE = COALESCE(P.CODIGO_CLIENTE_REMESSA, P.CODIGO_CLIENTE)
JOIN VORTA_FIN.TIPO_CLIENTE TC ON TC.SEQUENCIAL_TIPO_CLIENTE = C.SEQUENCIAL_TIPO_CLIENTE
WHERE P.CODIGO_EMPRESA = :EMPRESA AND P.SEQUENCIAL_PEDIDO = :PEDIDO)",
                    chave)
        .open();
}

dbengine::DataSet consultaItensPedidoRavex(dbengine::Database& database, const ChavePedidoRavex& chave) {
    // COUNT(*) OVER () counts the rows after the joins, so an item whose product is missing is
    // neither listed nor counted. The ordering makes both readings of a run go through the items
    // in the same sequence.
    return consulta(database,
                    "SELECT I.QUANTIDADE, I.VALOR_UNITARIO, I.SEQUENCIAL_ITEM_PEDIDO,"
                    " I.ID_INTEGRACAO_RAVEX AS ITEM_INTEGRACAO_RAVEX, P.ID_INTEGRACAO_RAVEX AS PED_INTEGRACAO_RAVEX,"
                    " PR.ID_INTEGRACAO_RAVEX AS PROD_INTEGRACAO_RAVEX, PR.CODIGO_PRODUTO, PR.SEQUENCIAL_PRODUTO,"
                    " PR.DESCRICAO, PR.UNIDADE_MEDIDA_INDEA, PR.PESO_BRUTO, PR.PESO_LIQUIDO, PR.PRECO_VENDA,"
                    " COUNT(*) OVER () AS TOTAL_REGISTRO" +
                        itensDoPedido + " ORDER BY I.SEQUENCIAL_ITEM_PEDIDO",
                    chave)
        .open();
}

QString pesoPedidoRavex(dbengine::Database& database, const ChavePedidoRavex& chave) {
    static const QString sql = "SELECT SUM(" + ops::pesoItemSql() + ")" + itensDoPedido;
    const QVariant total = consulta(database, sql, chave).scalar();
    // SUM over no rows gives NULL, which becomes zero here. QString::number ignores the
    // workstation's locale, so 1234.5 gives "1234.50", without a thousands separator.
    return QString::number(total.isNull() ? 0.0 : total.toDouble(), 'f', 2);
}

// PEDIDO is joined only to restrict the row to the company, which the filter takes from P.
dbengine::DataSet consultaPedidoIntegracao(dbengine::Database& database, const ChavePedidoRavex& chave) {
    return consulta(database, R"(
SELECT PI.ID_PEDIDO_INTEGRACAO, PI.SITUACAO_INTEGRACAO
FROM VORTA_VEN.PEDIDO_INTEGRACAO PI
JOIN VORTA_VEN.PEDIDO P ON P.SEQUENCIAL_PEDIDO = PI.SEQUENCIAL_PEDIDO
WHERE P.CODIGO_EMPRESA = :EMPRESA AND P.SEQUENCIAL_PEDIDO = :PEDIDO)",
                    chave)
        .open();
}

void registraPedidoEnviadoRavex(dbengine::Database& database, const ChavePedidoRavex& chave) {
    const dbengine::DataSet linhas = consultaPedidoIntegracao(database, chave);
    if (!linhas.isEmpty()) {
        // An order already marked is not written again, so repeating a finished run changes
        // nothing here.
        if (linhas.value(0, "SITUACAO_INTEGRACAO").toString() == u"E")
            return;
        // Only SITUACAO_INTEGRACAO changes; SITUACAO_PEDIDO and NOME_ARQUIVO keep what the row
        // had.
        dbengine::Query(database, "UPDATE VORTA_VEN.PEDIDO_INTEGRACAO SET SITUACAO_INTEGRACAO = 'E'"
                                  " WHERE ID_PEDIDO_INTEGRACAO = :ID")
            .bind("ID", linhas.value(0, "ID_PEDIDO_INTEGRACAO"))
            .exec();
        return;
    }
    // Reached only when the order has no bookkeeping row, so an order that has one does not gain a
    // second.
    dbengine::Query(database, "INSERT INTO VORTA_VEN.PEDIDO_INTEGRACAO (ID_PEDIDO_INTEGRACAO, SEQUENCIAL_PEDIDO,"
                              " SITUACAO_PEDIDO, SITUACAO_INTEGRACAO, NOME_ARQUIVO) VALUES (:ID, :PEDIDO, 'F', 'E', 'API')")
        .bind("ID", Sequence(QStringLiteral("vorta_ven.sq_pedido_integracao")))
        .bind("PEDIDO", numeroPedido(chave))
        .exec();
}

} // namespace webservices
