#include "operations/orderlists.h"

#include "dbengine/database.h"
#include "dbengine/query.h"
#include "operations/regrasitem.h"
#include "session/sessionutils.h"

#include <QStringList>
#include <QTime>
#include <array>

namespace ops {

namespace {

// Which lists a piece of the statement belongs to.
enum ListMask : unsigned {
    Pending = 1u << 0,
    HeldBack = 1u << 1,
    Sent = 1u << 2,
    MarkedLists = Pending | Sent,
    PendingAndHeld = Pending | HeldBack,
    AllLists = Pending | HeldBack | Sent,
};

unsigned maskOf(OrderListKind kind) {
    switch (kind) {
    case OrderListKind::Pending:
        return Pending;
    case OrderListKind::HeldBack:
        return HeldBack;
    case OrderListKind::Sent:
        return Sent;
    }
    return 0;
}

struct Piece {
    unsigned lists;
    QString text;
};

QStringList piecesOf(const std::vector<Piece>& pieces, unsigned list) {
    QStringList texts;
    for (const Piece& piece : pieces)
        if (piece.lists & list)
            texts << piece.text;
    return texts;
}

// What the order itself must be to enter a list. Pending and held-back orders: closed, never
// sent, in the situation the company routes (PAR is the company's parameter row), neither
// cancelled nor returned; the registry-check code (empty counts as "N") tells the two apart.
// Sent orders: a bookkeeping row "E".
const std::vector<Piece>& juncoesPedido() {
    static const std::vector<Piece> juncoes = {
        {Sent, "JOIN VORTA_VEN.PEDIDO_INTEGRACAO PI ON PI.SEQUENCIAL_PEDIDO = P.SEQUENCIAL_PEDIDO"
               " AND PI.SITUACAO_INTEGRACAO = 'E'"},
    };
    return juncoes;
}

const std::vector<Piece>& condicoesPedido() {
    static const std::vector<Piece> condicoes = {
        {PendingAndHeld, "P.FECHADO = 1"},
        {PendingAndHeld, "P.SITUACAO = PAR.ROTEIRIZAR_PEDIDOS"},
        {PendingAndHeld, "NOT EXISTS (SELECT 1 FROM VORTA_VEN.PEDIDO_INTEGRACAO PE"
                         " WHERE PE.SEQUENCIAL_PEDIDO = P.SEQUENCIAL_PEDIDO)"},
        {PendingAndHeld, "P.SITUACAO NOT IN ('C', 'R')"},
        {Pending, "COALESCE(NULLIF(P.SITUACAO_SINTEGRA, ''), 'N') <> 'B'"},
        {HeldBack, "P.SITUACAO_SINTEGRA = 'B'"},
    };
    return condicoes;
}

// The company's orders of the list in the period, by the date that ROTEIRIZAR_PEDIDOS_FILTRO
// chooses. One branch per date column, so that each reads its own index (CODIGO_EMPRESA, date)
// and only the window's orders; the branches whose code is not the company's stop at the
// parameter row. Any other code lists nothing.
QString pedidosDoPeriodo(unsigned list) {
    static const std::array<std::pair<const char*, const char*>, 3> filtros = {{
        {"F", "DATA_FATURAMENTO"},
        {"E", "DATA_EMISSAO"},
        {"T", "DATA_ENTREGA"},
    }};
    const QString juncoes = piecesOf(juncoesPedido(), list).join(' ');
    const QStringList condicoes = piecesOf(condicoesPedido(), list);
    QStringList branches;
    for (const auto& [codigo, coluna] : filtros) {
        QStringList where = {
            "P.CODIGO_EMPRESA = :CODIGO_EMPRESA",
            QStringLiteral("PAR.ROTEIRIZAR_PEDIDOS_FILTRO = '%1'").arg(QLatin1String(codigo)),
            QStringLiteral("P.%1 BETWEEN :DATA_INICIAL AND :DATA_FINAL").arg(QLatin1String(coluna))};
        branches << "SELECT P.SEQUENCIAL_PEDIDO"
                    " FROM VORTA_VEN.PARAMETROS PAR"
                    " JOIN VORTA_VEN.PEDIDO P ON P.CODIGO_EMPRESA = PAR.CODIGO_EMPRESA " +
                        juncoes + " WHERE " + (where + condicoes).join(" AND ");
    }
    return branches.join("\n UNION ALL\n ");
}

// The orders of the list with their totals over all their items (I, inner join to the product
// PR), each item's value rounded to cents before it is summed; only orders with at least one item
// without ROTULO.
QString totaisPorPedido(unsigned list) {
    return "SELECT PERIODO.SEQUENCIAL_PEDIDO,\n SUM(" + volumesItemSql(VolumesExpedidos::Todos) +
           ") AS TOTAL_QTDE,\n SUM(" + pesoItemSql() + ") AS TOTAL_PESO,\n SUM(" +
           valorItemSql(ArredondamentoValor::Centavos) + ") AS VALOR_TOTAL\n FROM (" +
           pedidosDoPeriodo(list) +
           ") PERIODO"
           "\n JOIN VORTA_VEN.ITEM_PEDIDO I ON I.SEQUENCIAL_PEDIDO = PERIODO.SEQUENCIAL_PEDIDO"
           "\n JOIN VORTA_VEN.PRODUTO PR ON PR.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO"
           "\n GROUP BY PERIODO.SEQUENCIAL_PEDIDO"
           "\n HAVING MAX(CASE WHEN COALESCE(I.ROTULO, '') = '' THEN 1 ELSE 0 END) = 1";
}

// Delivery address: the order's location LE when it has one (SEQUENCIAL_LOCAL_ENTREGA filled and
// not 0), else the customer C.
QString endereco(const QString& campo) {
    return "CASE WHEN COALESCE(P.SEQUENCIAL_LOCAL_ENTREGA, 0) <> 0 THEN LE." + campo + " ELSE C." + campo +
           " END";
}

QString valorOuBranco(const QString& campo) {
    return "COALESCE(NULLIF(" + endereco(campo) + ", ''), ' ')";
}

// A column of the row: its name and how the server computes it, or the name of the column whose
// value it repeats.
struct Coluna {
    unsigned lists;
    QString nome;
    QString expressao;
    QString repete = {};
};

// The row, in order. The fax repeats the telephone, the entity's main telephone: the routine
// runs once per row.
std::vector<Coluna> colunas() {
    return {
        {MarkedLists, "SELECIONADO", "0"},
        {AllLists, "SEQUENCIAL_PEDIDO", "P.SEQUENCIAL_PEDIDO"},
        {AllLists, "PEDIDO_INATIVO", "CASE WHEN P.SITUACAO = 'C' THEN 'S' END"},
        {AllLists, "SITUACAO", "P.SITUACAO"},
        {Pending, "SITUACAO_SINTEGRA", "P.SITUACAO_SINTEGRA"},
        {HeldBack, "SITUACAO_SINTEGRA", "CASE WHEN P.SITUACAO_SINTEGRA = 'B' THEN 'Bloqueado na SEFAZ' END"},
        {AllLists, "DATA_EMISSAO", "P.DATA_EMISSAO"},
        {AllLists, "DATA_ENTREGA", "P.DATA_ENTREGA"},
        {Sent, "NOME_ARQUIVO", "PI.NOME_ARQUIVO"},
        {AllLists, "OBSERVACAO_PEDIDO", "SUBSTR(COALESCE(NULLIF(P.OBSERVACAO, ''), C.NOME_FANTAZIA), 1, 20)"},
        {AllLists, "TEMPO_SERVICO", "COALESCE(P.HORA_FINAL - P.HORA_INICIAL, 20)"},
        {AllLists, "TOTAL_QTDE", "T.TOTAL_QTDE"},
        {AllLists, "TOTAL_PESO", "T.TOTAL_PESO"},
        {AllLists, "VALOR_TOTAL", "T.VALOR_TOTAL"},
        {AllLists, "CODIGO_CLIENTE", "C.CODIGO_CLIENTE"},
        {AllLists, "RAZAO_SOCIAL", "C.RAZAO_SOCIAL"},
        {AllLists, "NOME_FANTAZIA", "C.NOME_FANTAZIA"},
        {AllLists, "ENDERECO",
         "COALESCE(" + endereco("ENDERECO") + ", '') || CASE WHEN COALESCE(" + endereco("NUMERO") +
             ", '') <> '' THEN ', ' || " + endereco("NUMERO") + " ELSE '' END"},
        {PendingAndHeld, "NUMERO", "COALESCE(NULLIF(" + endereco("NUMERO") + ", ''), '0')"},
        {AllLists, "BAIRRO", valorOuBranco("BAIRRO")},
        {AllLists, "CIDADE", valorOuBranco("CIDADE")},
        {AllLists, "UF", valorOuBranco("UF")},
        {AllLists, "ESTADO",
         "COALESCE(CASE WHEN COALESCE(P.SEQUENCIAL_LOCAL_ENTREGA, 0) <> 0 THEN EL.NOME ELSE EC.NOME END,"
         " ' ')"},
        {AllLists, "CEP", "SUBSTR(VORTA.SO_NUMERO(" + endereco("CEP") + "), 1, 10)"},
        {AllLists, "TELEFONE",
         "SUBSTR(VORTA.SO_NUMERO(VORTA_VEN.PKG_ENTIDADE.TELEFONE_ENTIDADE(C.ID_ENTIDADE, NULL)), 1, 20)"},
        {AllLists, "FAX", {}, "TELEFONE"},
        {AllLists, "ID_ENTRADA", "'A'"},
        {AllLists, "SEQUENCIAL_REGIAO_VENDA", "RV.SEQUENCIAL_REGIAO_VENDA"},
        {AllLists, "NOME", "RV.NOME"},
        {PendingAndHeld, "SEQUENCIAL_ROMANEIO", "P.SEQUENCIAL_ROMANEIO"},
        {AllLists, "REPRESENTANTE", "R.NOME_FANTASIA"},
        {Pending, "CGC", "C.CGC"},
        {Pending, "CODIGO_EMPRESA", "P.CODIGO_EMPRESA"},
        {Pending, "TIPO_PESSOA", "C.TIPO_PESSOA"},
        {Pending, "CONSULTA_SEFAZ", "COALESCE(CP.CONSULTA_SIT_CLIENTE_SEFAZ, 0)"},
        {Pending, "DESCRICAO_TIPO_CLIENTE", "TC.DESCRICAO_TIPO_CLIENTE"},
        {Pending, "INSCRICAO_ESTADUAL", "C.INSCRICAO_ESTADUAL"},
        {Pending, "E_MAIL", "C.E_MAIL"},
        {Pending, "CONTATO", "C.CONTATO"},
        {Pending, "ID_INTEGRACAO_RAVEX", "C.ID_INTEGRACAO_RAVEX"},
        {Pending, "CODIGO_REPRESENTANTE", "P.CODIGO_REPRESENTANTE"},
    };
}

// The customer is the order's CODIGO_CLIENTE_REMESSA when filled, else its CODIGO_CLIENTE. Inner
// joins are requirements of the list: representative and customer's state always, order
// category and customer type for the pending list.
std::vector<Piece> juncoes() {
    return {
        {AllLists, "JOIN VORTA_VEN.PEDIDO P ON P.SEQUENCIAL_PEDIDO = T.SEQUENCIAL_PEDIDO"},
        {Sent, "JOIN VORTA_VEN.PEDIDO_INTEGRACAO PI ON PI.SEQUENCIAL_PEDIDO = P.SEQUENCIAL_PEDIDO"},
        {AllLists, "JOIN VORTA_FIN.CLIENTE C"
                   " ON C.CODIGO_CLIENTE = COALESCE(P.CODIGO_CLIENTE_REMESSA, P.CODIGO_CLIENTE)"},
        {AllLists, "JOIN VORTA_FIN.REPRESENTANTE R ON R.CODIGO_REPRESENTANTE = P.CODIGO_REPRESENTANTE"},
        {AllLists, "JOIN VORTA_MAT.ESTADO EC ON EC.UF = C.UF"},
        {Pending, "JOIN VORTA_VEN.CATEGORIA_PEDIDO CP"
                  " ON CP.SEQUENCIAL_CATEGORIA_PEDIDO = P.SEQUENCIAL_CATEGORIA_PEDIDO"},
        {Pending, "JOIN VORTA_FIN.TIPO_CLIENTE TC ON TC.SEQUENCIAL_TIPO_CLIENTE = C.SEQUENCIAL_TIPO_CLIENTE"},
        {AllLists,
         "LEFT JOIN VORTA_FIN.LOCAL_ENTREGA LE ON LE.SEQUENCIAL_LOCAL_ENTREGA = P.SEQUENCIAL_LOCAL_ENTREGA"},
        {AllLists, "LEFT JOIN VORTA_MAT.ESTADO EL ON EL.UF = LE.UF"},
        {AllLists,
         "LEFT JOIN VORTA_FIN.REGIAO_VENDA RV ON RV.SEQUENCIAL_REGIAO_VENDA = C.SEQUENCIAL_REGIAO_VENDA"},
    };
}

// The rows are computed once (materialized, so that no engine repeats a routine for a column that
// repeats another) and then given in the row's order.
QString buildSql(OrderListKind kind) {
    const unsigned list = maskOf(kind);
    QStringList computadas, linha;
    for (const Coluna& coluna : colunas()) {
        if (!(coluna.lists & list))
            continue;
        if (coluna.repete.isEmpty()) {
            computadas << coluna.expressao + " AS " + coluna.nome;
            linha << "L." + coluna.nome;
        } else {
            linha << "L." + coluna.repete + " AS " + coluna.nome;
        }
    }
    return "WITH LISTA AS MATERIALIZED (\nSELECT " + computadas.join(",\n ") + "\nFROM (" +
           totaisPorPedido(list) + ") T\n" + piecesOf(juncoes(), list).join('\n') + "\n)\nSELECT " +
           linha.join(", ") + "\nFROM LISTA L\nORDER BY L.SEQUENCIAL_PEDIDO";
}

} // namespace

QString enderecoEntregaSql(const QString& coluna) {
    static const QStringList colunasEntrega = {"ENDERECO", "BAIRRO", "CEP", "TELEFONE"};
    if (!colunasEntrega.contains(coluna))
        return {};
    for (const Coluna& candidata : colunas())
        if (candidata.nome == coluna && (candidata.lists & Pending))
            return candidata.expressao;
    return {};
}

QString orderListSql(OrderListKind kind) {
    static const std::array<QString, 3> statements = {
        buildSql(OrderListKind::Pending),
        buildSql(OrderListKind::HeldBack),
        buildSql(OrderListKind::Sent),
    };
    return statements[static_cast<std::size_t>(kind)];
}

bool hasMarks(OrderListKind kind) {
    return kind != OrderListKind::HeldBack;
}

dbengine::Query orderListQuery(dbengine::Database& database, OrderListKind kind, int codigoEmpresa,
                               QDate dataInicial, QDate dataFinal) {
    dbengine::Query query(database, orderListSql(kind));
    query.bind("CODIGO_EMPRESA", codigoEmpresa);
    query.bind("DATA_INICIAL", QDateTime(dataInicial, QTime(0, 0)));
    query.bind("DATA_FINAL", QDateTime(dataFinal, QTime(0, 0)));
    return query;
}

dbengine::DataSet loadOrderList(dbengine::Database& database, OrderListKind kind, int codigoEmpresa,
                                QDate dataInicial, QDate dataFinal) {
    return orderListQuery(database, kind, codigoEmpresa, dataInicial, dataFinal).open();
}

std::vector<OrderColumn> visibleColumns(OrderListKind kind) {
    const OrderColumn marca{"SELECIONADO", "", "", true};
    const OrderColumn pedido{"SEQUENCIAL_PEDIDO", "Pedido", ""};
    const OrderColumn romaneio{"SEQUENCIAL_ROMANEIO", "Romaneio", ""};
    const OrderColumn motivo{"SITUACAO_SINTEGRA", "Motivo", ""};
    const OrderColumn razaoSocial{"RAZAO_SOCIAL", "Razão Social", ""};
    const OrderColumn cliente{"RAZAO_SOCIAL", "Cliente", ""};
    const OrderColumn nomeFantasia{"NOME_FANTAZIA", "Nome Fantasia", ""};
    const OrderColumn bairro{"BAIRRO", "Bairro", ""};
    const OrderColumn cidade{"CIDADE", "Cidade", ""};
    const OrderColumn vendedor{"REPRESENTANTE", "Vendedor", ""};
    const OrderColumn emissao{"DATA_EMISSAO", "Emissão", ""};
    const OrderColumn entrega{"DATA_ENTREGA", "Entrega", ""};
    const OrderColumn peso{"TOTAL_PESO", "Peso", "##,##0.00"};
    const OrderColumn volumes{"TOTAL_QTDE", "Volumes", "##,##0"};
    const OrderColumn regiao{"NOME", "Região Venda", ""};
    const OrderColumn arquivo{"NOME_ARQUIVO", "Arquivo", ""};
    switch (kind) {
    case OrderListKind::Pending:
        return {marca,    pedido,  romaneio, razaoSocial, nomeFantasia, bairro, cidade,
                vendedor, emissao, entrega,  peso,        volumes,      regiao};
    case OrderListKind::HeldBack:
        return {pedido,   romaneio, motivo,  razaoSocial, nomeFantasia, bairro, cidade,
                vendedor, emissao,  entrega, peso,        volumes,      regiao};
    case OrderListKind::Sent:
        return {marca,    pedido,  cliente, nomeFantasia, bairro,  cidade,
                vendedor, emissao, entrega, peso,         volumes, arquivo};
    }
    return {};
}

bool drawnRed(OrderListKind kind, const QString& situacao) {
    switch (kind) {
    case OrderListKind::Pending:
        return situacao == u"C";
    case OrderListKind::Sent:
        return situacao == u"C" || situacao == u"R";
    case OrderListKind::HeldBack:
        break;
    }
    return false;
}

void MarcarTodos(dbengine::DataSet& list, const std::vector<int>& visibleRows, int valor) {
    for (const int row : visibleRows)
        list.setCell(row, "SELECIONADO", valor);
}

void InverterSelecao(dbengine::DataSet& list, const std::vector<int>& visibleRows) {
    for (const int row : visibleRows)
        list.setCell(row, "SELECIONADO", list.value(row, "SELECIONADO").toInt() != 0 ? 0 : 1);
}

int ColetaSelecionados(dbengine::DataSet* list) {
    session::LimpaClausulaIn(1);
    if (list == nullptr || list->isEmpty())
        return 0;
    int selecionados = 0;
    for (list->first(); !list->eof(); list->next()) {
        if (list->value("SELECIONADO").toInt() != 1)
            continue;
        session::InsereClausulaIn(1, list->value("SEQUENCIAL_PEDIDO").toInt());
        ++selecionados;
    }
    return selecionados;
}

} // namespace ops
