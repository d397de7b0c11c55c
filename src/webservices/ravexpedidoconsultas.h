#pragma once

#include "dbengine/dataset.h"

#include <QString>

namespace dbengine {
class Database;
}

// What the Ravex order run reads of one order of a company, each statement with its values bound.
// Every reader gives the rows as the database has them now: a step that follows one that wrote
// ids reads again.
namespace webservices {

// The company and order a run works on.
struct ChavePedidoRavex {
    int codigoEmpresa = 0;
    double sequencialPedido = 0;
};

// The order with its customer (CODIGO_CLIENTE_REMESSA, else CODIGO_CLIENTE), the customer's type
// and the delivery columns as the order lists compute them: SEQUENCIAL_PEDIDO, DATA_ENTREGA,
// DATA_EMISSAO, VALOR, OBSERVACAO, CODIGO_CLIENTE, CGC, INSCRICAO_ESTADUAL, RAZAO_SOCIAL, TELEFONE,
// E_MAIL, CONTATO, ENDERECO, BAIRRO, CEP, GRUPO_REFERENCIA_ID (the type's Ravex id),
// PONTO_REFERENCIA_ID (the customer's), PED_INTEGRACAO_RAVEX (the order's) and DESCRICAO_TIPO_CLIENTE.
// No row when the order, its customer or the customer's type is missing.
dbengine::DataSet consultaPedidoRavex(dbengine::Database& database, const ChavePedidoRavex& chave);

// The order's customer and its type: CODIGO_CLIENTE, SEQUENCIAL_TIPO_CLIENTE,
// CLIENTE_INTEGRACAO_RAVEX, TIPO_CLIENTE_INTEGRACAO_RAVEX.
dbengine::DataSet consultaClienteRavex(dbengine::Database& database, const ChavePedidoRavex& chave);

// The order's items with their products, by SEQUENCIAL_ITEM_PEDIDO: QUANTIDADE, VALOR_UNITARIO,
// SEQUENCIAL_ITEM_PEDIDO, ITEM_INTEGRACAO_RAVEX, PED_INTEGRACAO_RAVEX, PROD_INTEGRACAO_RAVEX,
// CODIGO_PRODUTO, SEQUENCIAL_PRODUTO, DESCRICAO, UNIDADE_MEDIDA_INDEA, PESO_BRUTO, PESO_LIQUIDO,
// PRECO_VENDA and TOTAL_REGISTRO (the number of rows, on every row).
dbengine::DataSet consultaItensPedidoRavex(dbengine::Database& database, const ChavePedidoRavex& chave);

// The order's total weight by the order lists' rule for an item, in kilograms with a point and two
// decimals ("12.50"); "0.00" for an order without items.
QString pesoPedidoRavex(dbengine::Database& database, const ChavePedidoRavex& chave);

// The order's bookkeeping row of VORTA_VEN.PEDIDO_INTEGRACAO: ID_PEDIDO_INTEGRACAO,
// SITUACAO_INTEGRACAO.
dbengine::DataSet consultaPedidoIntegracao(dbengine::Database& database, const ChavePedidoRavex& chave);

// Records the order as sent: its bookkeeping row becomes "E" (left alone when it already is), or
// a new row "F"/"E" named "API" is inserted.
void registraPedidoEnviadoRavex(dbengine::Database& database, const ChavePedidoRavex& chave);

} // namespace webservices
