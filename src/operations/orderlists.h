#pragma once

#include "dbengine/dataset.h"
#include "dbengine/query.h"

#include <QDate>
#include <QString>
#include <vector>

namespace dbengine {
class Database;
}

// The order lists of the "Pedidos" page: orders waiting to be sent (Q_Pedidos), orders held back
// because the customer is blocked in the state tax registry (Q_PedidosInconsistente) and orders
// already sent (Q_PedidosEnviados), with the selection helpers that work on their rows.
namespace ops {

enum class OrderListKind {
    Pending,  // "Pendentes", Q_Pedidos
    HeldBack, // "Inconsistentes", Q_PedidosInconsistente
    Sent,     // "Enviados", Q_PedidosEnviados
};

// One visible column of a list's grid: the field of the row, its caption, its display format in
// the system's notation (see ui/common/displayformat.h; empty: by the value's type) and whether
// it is the check box of the user's mark.
struct OrderColumn {
    QString field;
    QString caption;
    QString format;
    bool check = false;
};

// The statement of a list, in portable SQL. Parameters: CODIGO_EMPRESA, DATA_INICIAL,
// DATA_FINAL. The company's ROTEIRIZAR_PEDIDOS and ROTEIRIZAR_PEDIDOS_FILTRO are read from
// VORTA_VEN.PARAMETROS by the statement itself. Rows ordered by SEQUENCIAL_PEDIDO.
QString orderListSql(OrderListKind kind);

// True for the lists whose rows carry the user's mark SELECIONADO (pending and sent).
bool hasMarks(OrderListKind kind);

// Runs the list's statement for the company and the period (both days bound at midnight) and
// gives its rows. The pending and sent lists start with the mark SELECIONADO, 0 on every row;
// marks are edits held only in the data set and never written to the database.
// Server errors pass unchanged (dbengine::DatabaseError).
dbengine::DataSet loadOrderList(dbengine::Database& database, OrderListKind kind, int codigoEmpresa,
                                QDate dataInicial, QDate dataFinal);
// The list's statement with its values bound, as loadOrderList runs it.
dbengine::Query orderListQuery(dbengine::Database& database, OrderListKind kind, int codigoEmpresa,
                               QDate dataInicial, QDate dataFinal);

// The rules behind the lists' delivery columns, for statements that must compute the same values
// (the item totals follow operations/regrasitem.h). Their aliases: P the order (VORTA_VEN.PEDIDO),
// C its customer (VORTA_FIN.CLIENTE, the order's CODIGO_CLIENTE_REMESSA else CODIGO_CLIENTE) and
// LE the order's delivery location (VORTA_FIN.LOCAL_ENTREGA, left-joined on
// SEQUENCIAL_LOCAL_ENTREGA).
//
// How the lists compute the delivery columns "ENDERECO", "BAIRRO", "CEP" and "TELEFONE" of an
// order (aliases P, C, LE); empty for any other name.
QString enderecoEntregaSql(const QString& coluna);

// The columns the list's grid shows, in order; the spreadsheet export shows the same.
std::vector<OrderColumn> visibleColumns(OrderListKind kind);

// Cells of the list drawn in red (unless selected) for an order in SITUACAO.
bool drawnRed(OrderListKind kind, const QString& situacao);

// "Selecionar Todos" (1) and "Desmarcar Todos" (0): sets the mark of every row the grid shows.
// VISIBLE_ROWS are row numbers of the data set, in the order the grid shows them.
void MarcarTodos(dbengine::DataSet& list, const std::vector<int>& visibleRows, int valor);

// "Inverter Seleção": on every row the grid shows, a mark that is not 0 becomes 0, else 1.
void InverterSelecao(dbengine::DataSet& list, const std::vector<int>& visibleRows);

// Puts the marked orders of LIST (all its rows, whatever the grid shows) into the scratch list
// VORTA.CLAUSULA_IN under key 1 and gives how many. Key 1 is always emptied first; a list that
// is not open (null) or has no rows gives 0. The list's current row ends after its last row.
int ColetaSelecionados(dbengine::DataSet* list);

} // namespace ops
