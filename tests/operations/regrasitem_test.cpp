// The item rules on both engines, as the order lists and the Pathfind orders files use them: an
// item's volumes and weight are the same in both; its value is rounded to cents in the lists and
// kept as computed in the files.
#include "enginetest.h"
#include "hostrows.h"
#include "operations/orderlists.h"
#include "remittance/pathfind.h"
#include "session/sessionutils.h"

#include <QDateTime>
#include <QHash>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>

using dbengine::DataSet;
using dbengine::Query;

namespace {

constexpr int empresa = 1;

// Products, one per way of telling a KG unit.
enum Produto : int {
    Unidade = 1,   // 2 kg by unit, weight unit "UN"
    KgPeso = 2,    // 0.5 kg, weight unit "KG", unit of measure "CX"
    KgMedida = 3,  // 0.25 kg, no weight unit, unit of measure "KG"
    PesoVazio = 4, // 0.25 kg, weight unit '', unit of measure "KG"
    PesoNaoKg = 5, // 0.25 kg, weight unit "UN", unit of measure "KG"
    SemPeso = 6,   // no net weight, unit of measure "PC"
    Cco = 7,       // 1 kg, classified "CCO", unit of measure "KG"
};

using Valores = testsupport::ValoresLinha;

// A company that routes its orders of situation "L" by the issue date, a customer the pending
// list accepts, and the products above. The weight unit '' is a row the empty-text trigger never
// saw: the trigger of the products is dropped first, as in a database that holds such rows.
class RegrasItemTest : public EngineTest {
protected:
    void prepareDatabase() override {
        for (const char* sql : {
                 "INSERT INTO VORTA_VEN.PARAMETROS (CODIGO_EMPRESA, ROTEIRIZAR_PEDIDOS, "
                 "ROTEIRIZAR_PEDIDOS_FILTRO) VALUES (1, 'L', 'E')",
                 "INSERT INTO VORTA_MAT.ESTADO (UF, NOME) VALUES ('SP', 'São Paulo')",
                 "INSERT INTO VORTA_FIN.REPRESENTANTE (CODIGO_REPRESENTANTE, NOME_FANTASIA) "
                 "VALUES (3, 'Vendedor')",
                 "INSERT INTO VORTA_FIN.TIPO_CLIENTE (SEQUENCIAL_TIPO_CLIENTE, DESCRICAO_TIPO_CLIENTE) "
                 "VALUES (4, 'Varejo')",
                 "INSERT INTO VORTA_VEN.CATEGORIA_PEDIDO (SEQUENCIAL_CATEGORIA_PEDIDO) VALUES (5)",
                 "INSERT INTO VORTA_FIN.CLIENTE (CODIGO_CLIENTE, RAZAO_SOCIAL, SEQUENCIAL_TIPO_CLIENTE, UF) "
                 "VALUES (100, 'Mercado Central Ltda', 4, 'SP')",
             })
            Query(db(), QString::fromUtf8(sql)).exec();
        if (isSqlite()) {
            Query(db(), "DROP TRIGGER VORTA_VEN.PRODUTO_TEXTO_VAZIO_I").exec();
            Query(db(), "DROP TRIGGER VORTA_VEN.PRODUTO_TEXTO_VAZIO_U").exec();
        } else {
            Query(db(), "DROP TRIGGER TEXTO_VAZIO ON VORTA_VEN.PRODUTO").exec();
        }
        produto(Unidade, 2.0, "UN", "UN");
        produto(KgPeso, 0.5, "CX", "KG");
        produto(KgMedida, 0.25, "KG", {});
        produto(PesoVazio, 0.25, "KG", {});
        produto(PesoNaoKg, 0.25, "KG", "UN");
        produto(SemPeso, {}, "PC", {});
        produto(Cco, 1.0, "KG", {}, "CCO");
        // A bound empty text is null: the empty weight unit is written as a literal.
        Query(db(), "UPDATE VORTA_VEN.PRODUTO SET CODIGO_UNIDADE_PESO = '' WHERE SEQUENCIAL_PRODUTO = 4")
            .exec();
    }

    void produto(int sequencial, const QVariant& pesoLiquido, const QString& unidadeMedida,
                 const QVariant& unidadePeso, const QVariant& classificacao = {}) {
        insere("VORTA_VEN.PRODUTO", {{"SEQUENCIAL_PRODUTO", sequencial},
                                     {"CODIGO_PRODUTO", QStringLiteral("P-%1").arg(sequencial)},
                                     {"SITUACAO", 0},
                                     {"PESO_LIQUIDO", pesoLiquido},
                                     {"CODIGO_UNIDADE_MEDIDA", unidadeMedida},
                                     {"CODIGO_UNIDADE_PESO", unidadePeso},
                                     {"TIPO_CLASSIFICACAO", classificacao}});
    }

    void insere(const QString& tabela, const Valores& valores) {
        testsupport::insereLinha(db(), tabela, valores);
    }

    // A pending order of the period, marked for the files (scratch key 1), with ITENS.
    void pedido(int sequencial, const std::vector<Valores>& itens) {
        insere("VORTA_VEN.PEDIDO", {{"SEQUENCIAL_PEDIDO", sequencial},
                                    {"CODIGO_EMPRESA", empresa},
                                    {"CODIGO_CLIENTE", 100},
                                    {"CODIGO_REPRESENTANTE", 3},
                                    {"SEQUENCIAL_CATEGORIA_PEDIDO", 5},
                                    {"DATA_EMISSAO", QDateTime(QDate(2024, 3, 10), QTime(0, 0))},
                                    {"FECHADO", 1},
                                    {"SITUACAO", "L"},
                                    {"SITUACAO_SINTEGRA", "N"}});
        for (Valores item : itens) {
            item.append({"SEQUENCIAL_ITEM_PEDIDO", ++itens_});
            item.append({"SEQUENCIAL_PEDIDO", sequencial});
            insere("VORTA_VEN.ITEM_PEDIDO", item);
        }
        session::InsereClausulaIn(1, sequencial);
    }

    DataSet lista() {
        return ops::loadOrderList(db(), ops::OrderListKind::Pending, empresa, QDate(2024, 3, 1),
                                  QDate(2024, 3, 31));
    }

    // The rows of a files' statement, as the writers read them.
    DataSet arquivo(const QString& sql) {
        Query query(db(), sql);
        query.bind("CODIGO_EMPRESA", empresa);
        return query.open();
    }

    // Row of each order in ROWS.
    static QHash<qlonglong, int> linhasPorPedido(const DataSet& rows) {
        QHash<qlonglong, int> linhas;
        for (int row = 0; row < rows.rowCount(); ++row)
            linhas.insert(rows.value(row, "SEQUENCIAL_PEDIDO").toLongLong(), row);
        return linhas;
    }

private:
    int itens_ = 0;
};

struct ItemCase {
    const char* name;
    int produto;
    int expedido;
    const char* tipoUnidade;
    const char* modoEmbarque;
    double quantidade;
    std::optional<double> quantidadeExpedido;
    std::optional<double> quantidadePeso;
    std::optional<double> pesoMedio;
    double valorUnitario;
    double volumes;     // the order's, as the lists and the orders file count them
    double volumesItem; // the items file's: a shipped item in bulk counts its quantity
    double peso;
    double valor; // as computed; the lists round it to cents
};

constexpr auto none = std::nullopt;

// name; product, EXPEDIDO, TIPO_UNIDADE_MEDIDA, MODO_EMBARQUE; QUANTIDADE, QUANTIDADE_EXPEDIDO,
// QUANTIDADE_PESO, PESO_MEDIO_ESTOQUE, VALOR_UNITARIO; expected volumes (order, item), weight and
// value. Every value has more than two decimals, so rounding shows.
const ItemCase itemCases[] = {
    {"unit: net weight", Unidade, 0, "U", "A", 3, none, none, none, 1.111, 3, 3, 6, 3.333},
    {"unit: average weight first", Unidade, 0, "U", "A", 3, none, none, 1.5, 1.111, 3, 3, 4.5, 3.333},
    {"shipped unit: shipped and weighed", Unidade, 1, "U", "A", 10, 8, 15, none, 0.3333, 8, 8, 15, 2.6664},
    {"shipped unit in bulk", Unidade, 1, "U", "B", 4, 3, 7, none, 0.3333, 3, 4, 8, 0.9999},
    {"weighed: average units", Unidade, 0, "P", "A", 2.5, none, none, 1, 1.001, 2.5, 2.5, 2.5, 2.5025},
    {"weighed below one unit: one volume", Unidade, 0, "P", "A", 0.4, none, none, 1, 0.777, 1, 1, 0.4,
     0.3108},
    {"weighed, no weight anywhere: one volume", SemPeso, 0, "P", "A", 3, none, none, none, 0.777, 1, 1, 3,
     2.331},
    {"shipped weighed: weighed quantity", Unidade, 1, "P", "A", 5, 3, 4.75, none, 2.001, 3, 3, 4.75, 9.50475},
    {"KG by weight unit", KgPeso, 0, "U", "A", 4, none, none, none, 3.333, 4, 4, 2, 6.666},
    {"KG by weight unit, shipped", KgPeso, 1, "U", "A", 4, none, 2.2, none, 3.333, 4, 4, 2.2, 7.3326},
    {"KG by unit of measure, no weight unit", KgMedida, 0, "U", "A", 8, none, none, none, 1.111, 8, 8, 2,
     2.222},
    // An empty weight unit is a missing one, in the files too: read as a unit of its own it would
    // value the item by its quantity, as the next row.
    {"KG by unit of measure, empty weight unit", PesoVazio, 0, "U", "A", 8, none, none, none, 1.111, 8, 8, 2,
     2.222},
    {"weight unit UN wins over a KG unit of measure", PesoNaoKg, 0, "U", "A", 8, none, none, none, 1.111, 8,
     8, 2, 8.888},
    {"CCO product", Cco, 0, "P", "A", 1.5, none, none, none, 3.333, 1.5, 1.5, 1.5, 4.9995},
};

TEST_P(RegrasItemTest, ListsAndPathfindFilesTakeEachItemFromTheSameRules) {
    const auto opcional = [](const std::optional<double>& valor) {
        return valor ? QVariant(*valor) : QVariant();
    };
    int numero = 1000;
    for (const ItemCase& c : itemCases)
        pedido(++numero, {{{"SEQUENCIAL_PRODUTO", c.produto},
                           {"EXPEDIDO", c.expedido},
                           {"TIPO_UNIDADE_MEDIDA", c.tipoUnidade},
                           {"MODO_EMBARQUE", c.modoEmbarque},
                           {"QUANTIDADE", c.quantidade},
                           {"QUANTIDADE_EXPEDIDO", opcional(c.quantidadeExpedido)},
                           {"QUANTIDADE_PESO", opcional(c.quantidadePeso)},
                           {"PESO_MEDIO_ESTOQUE", opcional(c.pesoMedio)},
                           {"VALOR_UNITARIO", c.valorUnitario}}});
    // The weight unit really is '' (no trigger turned it into a missing value).
    ASSERT_EQ(
        Query(db(), "SELECT COUNT(*) FROM VORTA_VEN.PRODUTO WHERE CODIGO_UNIDADE_PESO = ''").scalar().toInt(),
        1);

    const DataSet doLista = lista();
    const DataSet pedidos = arquivo(remessa::pathfind::sqlPedidos());
    const DataSet itens = arquivo(remessa::pathfind::sqlItensPedidos());
    const QHash<qlonglong, int> naLista = linhasPorPedido(doLista);
    const QHash<qlonglong, int> noPedido = linhasPorPedido(pedidos);
    const QHash<qlonglong, int> noItem = linhasPorPedido(itens);
    ASSERT_EQ(naLista.size(), int(std::size(itemCases)));
    ASSERT_EQ(noPedido.size(), int(std::size(itemCases)));
    ASSERT_EQ(itens.rowCount(), int(std::size(itemCases)));

    numero = 1000;
    for (const ItemCase& c : itemCases) {
        SCOPED_TRACE(c.name);
        ++numero;
        ASSERT_TRUE(naLista.contains(numero) && noPedido.contains(numero) && noItem.contains(numero));
        const auto daLista = [&](const char* coluna) {
            return doLista.value(naLista[numero], coluna).toDouble();
        };
        const auto doPedido = [&](const char* coluna) {
            return pedidos.value(noPedido[numero], coluna).toDouble();
        };
        const auto doItem = [&](const char* coluna) {
            return itens.value(noItem[numero], coluna).toDouble();
        };

        EXPECT_NEAR(daLista("TOTAL_QTDE"), c.volumes, 1e-9);
        EXPECT_NEAR(doPedido("TOTAL_QTDE"), c.volumes, 1e-9);
        EXPECT_NEAR(doItem("QUANTIDADE_CAIXA"), c.volumesItem, 1e-9);

        EXPECT_NEAR(daLista("TOTAL_PESO"), c.peso, 1e-9);
        EXPECT_NEAR(doPedido("TOTAL_PESO"), c.peso, 1e-9);
        EXPECT_NEAR(doItem("PESO_BRUTO"), c.peso, 1e-9);
        const double pesoCco = c.produto == Cco ? c.peso : 0;
        EXPECT_NEAR(doPedido("PESO_CCO"), pesoCco, 1e-9);
        EXPECT_NEAR(doItem("PESO_CCO"), pesoCco, 1e-9);

        EXPECT_NEAR(daLista("VALOR_TOTAL"), std::round(c.valor * 100) / 100, 1e-9);
        EXPECT_NEAR(doPedido("VALOR_TOTAL"), c.valor, 1e-9);
        EXPECT_NEAR(doItem("VALOR_TOTAL"), c.valor, 1e-9);
    }
}

// An order's value: the lists sum the items rounded to cents, the orders file rounds the sum of
// the items as computed, and writes each item's value rounded on its own.
TEST_P(RegrasItemTest, ListsSumRoundedValuesAndTheOrdersFileRoundsTheSum) {
    const Valores item = {{"SEQUENCIAL_PRODUTO", Unidade},
                          {"EXPEDIDO", 0},
                          {"TIPO_UNIDADE_MEDIDA", "U"},
                          {"QUANTIDADE", 1.0},
                          {"VALOR_UNITARIO", 0.333}};
    pedido(1, {item, item, item});

    const DataSet doLista = lista();
    ASSERT_EQ(doLista.rowCount(), 1);
    EXPECT_NEAR(doLista.value(0, "VALOR_TOTAL").toDouble(), 0.99, 1e-9);

    std::vector<remessa::PedidoRemessa> pedidos =
        remessa::consultaPedidos(db(), remessa::pathfind::sqlPedidos(), empresa);
    remessa::consultaItens(db(), remessa::pathfind::sqlItensPedidos(), empresa, pedidos);
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(pedidos[0].valorTotal, "1.00");
    ASSERT_EQ(pedidos[0].itens.size(), 3u);
    for (const remessa::ItemRemessa& escrito : pedidos[0].itens)
        EXPECT_EQ(escrito.valorTotal, ".33");
}

INSTANTIATE_ENGINE_TEST_SUITE_P(RegrasItemTest);

} // namespace
