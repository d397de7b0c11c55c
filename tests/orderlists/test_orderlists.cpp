// The order lists of the "Pedidos" page on both engines: which orders each list shows, the
// columns of a row, the item totals, and the marks with their collection into the scratch list.
#include "enginetest.h"
#include "hostrows.h"
#include "operations/orderlists.h"

#include <QDateTime>
#include <QDir>
#include <QStringList>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <set>

using dbengine::DataSet;
using dbengine::Query;
using ops::OrderListKind;

namespace {

// The load helper passes this company on each call. Company 2 exists in the fixture to show that
// an order of another company stays off these lists.
constexpr int empresa = 1;
// Default period of the load helper, the whole of March 2024. Tests that need a date outside it
// use May, April or the end of February, or pass a period of their own.
const QDate inicio(2024, 3, 1);
const QDate fim(2024, 3, 31);

// The year is fixed at 2024 to match the default period. The hour defaults to midnight, which
// matters because the period is compared with the time of day included: dia(3, 31) is inside it
// and dia(3, 31, 8) is not.
QDateTime dia(int month, int day, int hour = 0) {
    return QDateTime(QDate(2024, month, day), QTime(hour, 0));
}

// Columns of an insert and their values.
using Valores = testsupport::ValoresLinha;

// Replaces (or adds) the value of a column.
Valores com(Valores valores, const QString& coluna, const QVariant& valor) {
    // The list arrives by value, so the caller's row is untouched and calls can be nested. An
    // existing column is overwritten where it stands, which keeps it from being named twice in the
    // insert.
    for (auto& [nome, atual] : valores)
        if (nome == coluna) {
            atual = valor;
            return valores;
        }
    // Reached when the base row lacks the column, as when ROTULO is added to item().
    valores.append({coluna, valor});
    return valores;
}

// Customers 100 (the order's) and 200 (a shipping customer), a delivery location 500 of
// customer 100 in a state the registry does not know, products of every kind.
class OrderListsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // A skip raised in the base SetUp returns from that function alone, so this one has to
        // look for it and leave before it touches the database.
        if (IsSkipped())
            return;
        // Situation "L" is routed and filter "E" compares the issue date. The accepted order from
        // pedido() relies on both values, and a test that changes them has to do so before it
        // loads.
        insert(
            "VORTA_VEN.PARAMETROS",
            {{"CODIGO_EMPRESA", empresa}, {"ROTEIRIZAR_PEDIDOS", "L"}, {"ROTEIRIZAR_PEDIDOS_FILTRO", "E"}});
        // Company 2 gets the same parameters, so the "another company" case differs from the
        // accepted order by its company and nothing else.
        insert("VORTA_VEN.PARAMETROS",
               {{"CODIGO_EMPRESA", 2}, {"ROTEIRIZAR_PEDIDOS", "L"}, {"ROTEIRIZAR_PEDIDOS_FILTRO", "E"}});
        // SP and MG are the registered states. Delivery location 500 uses EX and customer 400 uses
        // ZZ, which have no row here; adding either would change what the address and list tests
        // expect.
        insert("VORTA_MAT.ESTADO", {{"UF", "SP"}, {"NOME", "São Paulo"}});
        insert("VORTA_MAT.ESTADO", {{"UF", "MG"}, {"NOME", "Minas Gerais"}});
        insert("VORTA_FIN.REGIAO_VENDA", {{"SEQUENCIAL_REGIAO_VENDA", 7}, {"NOME", "Capital"}});
        insert("VORTA_FIN.REPRESENTANTE", {{"CODIGO_REPRESENTANTE", 3}, {"NOME_FANTASIA", "Vendedor Três"}});
        insert("VORTA_FIN.TIPO_CLIENTE",
               {{"SEQUENCIAL_TIPO_CLIENTE", 4}, {"DESCRICAO_TIPO_CLIENTE", "Varejo"}});
        // The flag set on this category is what the pending row shows as CONSULTA_SEFAZ = 1.
        insert("VORTA_VEN.CATEGORIA_PEDIDO",
               {{"SEQUENCIAL_CATEGORIA_PEDIDO", 5}, {"CONSULTA_SIT_CLIENTE_SEFAZ", 1}});
        insert("VORTA_VEN.CATEGORIA_PEDIDO", {{"SEQUENCIAL_CATEGORIA_PEDIDO", 6}});
        insert("VORTA_VEN.ENTIDADE", {{"ID_ENTIDADE", 10}, {"NOME", "Mercado Central"}});
        // cliente() links its customers to entity 10, so orders of customers 100 and 200 show this
        // same number, reduced to its digits: "(11) 3333-4444" becomes 1133334444.
        insert("VORTA_VEN.ENTIDADE_TELEFONE", {{"ID_ENTIDADE_TELEFONE", 1},
                                               {"ID_ENTIDADE", 10},
                                               {"NUMERO", "(11) 3333-4444"},
                                               {"PRINCIPAL", 1}});
        insert("VORTA_FIN.CLIENTE", cliente(100, "Mercado Central Ltda", "Mercado Central"));
        // Customer 200 differs from the base customer in names, state and street. It keeps the
        // base city and postal code, which is why the address test expects São Paulo next to MG.
        insert("VORTA_FIN.CLIENTE", com(com(cliente(200, "Atacado Sul S/A", "Atacado Sul"), "UF", "MG"),
                                        "ENDERECO", "Rua do Porto"));
        // The location has no number and no district, so a row that takes its address from here
        // shows "0" and a single blank in those columns.
        insert("VORTA_FIN.LOCAL_ENTREGA", {{"SEQUENCIAL_LOCAL_ENTREGA", 500},
                                           {"CODIGO_CLIENTE", 100},
                                           {"ENDERECO", "Avenida das Docas"},
                                           {"CIDADE", "Santos"},
                                           {"UF", "EX"},
                                           {"CEP", "11.010-000"}});
        // Products: by unit, weighed in KG (weight unit or unit of measure), and without weight.
        insert("VORTA_VEN.PRODUTO", {{"SEQUENCIAL_PRODUTO", unidade},
                                     {"PESO_LIQUIDO", 2.0},
                                     {"CODIGO_UNIDADE_MEDIDA", "UN"},
                                     {"CODIGO_UNIDADE_PESO", "UN"}});
        // The weight unit KG makes this a product valued by weight although its unit of measure is
        // CX: 4 units of 0.5 kg at 3.00 are worth 2 kg x 3.00 = 6.00.
        insert("VORTA_VEN.PRODUTO", {{"SEQUENCIAL_PRODUTO", quilo},
                                     {"PESO_LIQUIDO", 0.5},
                                     {"CODIGO_UNIDADE_MEDIDA", "CX"},
                                     {"CODIGO_UNIDADE_PESO", "KG"}});
        // With no weight unit the unit of measure decides, so this product counts as KG too: 8
        // units of 0.25 kg at 2.00 give 2 kg and 4.00.
        insert(
            "VORTA_VEN.PRODUTO",
            {{"SEQUENCIAL_PRODUTO", quiloMedida}, {"PESO_LIQUIDO", 0.25}, {"CODIGO_UNIDADE_MEDIDA", "KG"}});
        // The missing net weight is the point of this product: with no average weight on the item
        // either, there is nothing to divide a weighed quantity by.
        insert("VORTA_VEN.PRODUTO", {{"SEQUENCIAL_PRODUTO", semPeso}, {"CODIGO_UNIDADE_MEDIDA", "PC"}});
    }

    // These four numbers are repeated as U, KG, KGM and SP for the case table, which lies outside
    // the fixture. Change both sets together.
    static constexpr int unidade = 1;
    static constexpr int quilo = 2;
    static constexpr int quiloMedida = 3;
    static constexpr int semPeso = 4;

    // The base customer fills each column that the row tests read and refers to rows inserted by
    // SetUp. Tests derive variants with com(), so a value changed here moves the expected rows as
    // well.
    static Valores cliente(int codigo, const QString& razaoSocial, const QString& nomeFantasia) {
        return {{"CODIGO_CLIENTE", codigo},
                {"RAZAO_SOCIAL", razaoSocial},
                {"NOME_FANTAZIA", nomeFantasia},
                {"CGC", "12.345.678/0001-90"},
                {"TIPO_PESSOA", "J"},
                {"INSCRICAO_ESTADUAL", "110042490114"},
                {"E_MAIL", "compras@mercado.com.br"},
                {"CONTATO", "Ana"},
                {"ID_ENTIDADE", 10},
                {"SEQUENCIAL_TIPO_CLIENTE", 4},
                {"SEQUENCIAL_REGIAO_VENDA", 7},
                {"ENDERECO", "Rua Augusta"},
                {"NUMERO", "1500"},
                {"BAIRRO", "Consolação"},
                {"CIDADE", "São Paulo"},
                {"UF", "SP"},
                {"CEP", "01305-100"},
                {"ID_INTEGRACAO_RAVEX", "RVX-100"}};
    }

    // A closed order of company 1, issued on 10/03/2024, that every pending rule accepts.
    static Valores pedido(int sequencial) {
        // Each field satisfies one of the list rules, so a test can break a single rule by
        // replacing a single column. The three dates differ but all fall in March, which keeps the
        // order in the period under filter F, E or T.
        return {{"SEQUENCIAL_PEDIDO", sequencial},
                {"CODIGO_EMPRESA", empresa},
                {"CODIGO_CLIENTE", 100},
                {"CODIGO_REPRESENTANTE", 3},
                {"SEQUENCIAL_CATEGORIA_PEDIDO", 5},
                {"DATA_EMISSAO", dia(3, 10)},
                {"DATA_ENTREGA", dia(3, 12)},
                {"DATA_FATURAMENTO", dia(3, 11)},
                {"FECHADO", 1},
                {"SITUACAO", "L"},
                {"SITUACAO_SINTEGRA", "N"}};
    }

    // One item by unit, not shipped, without ROTULO.
    static Valores item(int pedido) {
        // Worked through the rules this item gives 2 volumes, 2 x 2.0 kg = 4 kg and 2 x 10.00 =
        // 20.00. The missing label matters: an order whose items are all labelled is on none of
        // the lists.
        return {{"SEQUENCIAL_PEDIDO", pedido}, {"SEQUENCIAL_PRODUTO", unidade}, {"QUANTIDADE", 2.0},
                {"VALOR_UNITARIO", 10.0},      {"TIPO_UNIDADE_MEDIDA", "U"},    {"EXPEDIDO", 0}};
    }

    void insert(const QString& tabela, const Valores& valores) {
        testsupport::insereLinha(db(), tabela, valores);
    }

    void insertItem(const Valores& valores) {
        // The key comes from a counter of the fixture object, and com() sets it last, so a key
        // given by the caller would be replaced. Going through here keeps item keys distinct
        // within a test.
        insert("VORTA_VEN.ITEM_PEDIDO", com(valores, "SEQUENCIAL_ITEM_PEDIDO", ++ultimoItem_));
    }

    // An order accepted by the pending list, with one plain item.
    void insertPedido(int sequencial) {
        insert("VORTA_VEN.PEDIDO", pedido(sequencial));
        // Without this item the order would not be listed at all, as the "no items" case shows.
        insertItem(item(sequencial));
    }

    // Binds by name, so the column slot of each pair holds the parameter name without its colon.
    // With no values the statement runs as written.
    void exec(const QString& sql, const Valores& valores = {}) {
        Query query(db(), sql);
        for (const auto& [nome, valor] : valores)
            query.bind(nome, valor);
        query.exec();
    }

    // Changes company 1 alone. An invalid QVariant stores a missing value, which the date filter
    // test uses for a company that has made no choice.
    void setFiltro(const QVariant& filtro) {
        exec("UPDATE VORTA_VEN.PARAMETROS SET ROTEIRIZAR_PEDIDOS_FILTRO = :F WHERE CODIGO_EMPRESA = 1",
             {{"F", filtro}});
    }

    // The order number doubles as the key of the bookkeeping row, so an order can be recorded once
    // per test. SITUACAO_PEDIDO is fixed at "L" even when the order itself is in another
    // situation.
    void registraEnvio(int pedido, const QString& situacao, const QString& arquivo) {
        insert("VORTA_VEN.PEDIDO_INTEGRACAO", {{"ID_PEDIDO_INTEGRACAO", pedido},
                                               {"SEQUENCIAL_PEDIDO", pedido},
                                               {"SITUACAO_PEDIDO", "L"},
                                               {"SITUACAO_INTEGRACAO", situacao},
                                               {"NOME_ARQUIVO", arquivo}});
    }

    DataSet load(OrderListKind kind, QDate de = inicio, QDate ate = fim) {
        return ops::loadOrderList(db(), kind, empresa, de, ate);
    }

    // Keeps the order of the rows, so comparing the result with a vector checks the sorting of the
    // list as well as its content.
    static std::vector<qlonglong> pedidos(const DataSet& list) {
        std::vector<qlonglong> numbers;
        for (int row = 0; row < list.rowCount(); ++row)
            numbers.push_back(list.value(row, "SEQUENCIAL_PEDIDO").toLongLong());
        return numbers;
    }

    // Gives -1 when the order is not listed. Callers compare with 0 before they use the row, since
    // -1 is an expected answer in the tests of list membership.
    static int rowOf(const DataSet& list, int pedido) {
        for (int row = 0; row < list.rowCount(); ++row)
            if (list.value(row, "SEQUENCIAL_PEDIDO").toLongLong() == pedido)
                return row;
        return -1;
    }

    // Sorted by number, so the comparison does not depend on the order in which the marks were
    // collected.
    std::vector<qlonglong> clausulaIn(int chave) {
        Query query(db(), "SELECT NUMERO FROM VORTA.CLAUSULA_IN WHERE CHAVE = :CHAVE ORDER BY NUMERO");
        query.bind("CHAVE", chave);
        const DataSet rows = query.open();
        std::vector<qlonglong> numbers;
        for (int row = 0; row < rows.rowCount(); ++row)
            numbers.push_back(rows.value(row, 0).toLongLong());
        return numbers;
    }

    // Writes straight to the scratch table, bypassing the collection under test, to plant rows
    // that it must remove or leave alone.
    void insereClausulaIn(int chave, int numero) {
        insert("VORTA.CLAUSULA_IN", {{"CHAVE", chave}, {"NUMERO", numero}});
    }

private:
    int ultimoItem_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Item rules: volumes, weight and value of one item, each case in an order of its own.

struct ItemCase {
    const char* name;
    int expedido;
    const char* tipoUnidade;
    const char* modoEmbarque;
    int produto;
    // In the optional fields nullopt is stored as a missing value, which is not the same case as
    // 0. The table holds both, because a zero shipped or weighed quantity also falls back to
    // another one.
    std::optional<double> quantidade;
    std::optional<double> quantidadeExpedido;
    std::optional<double> quantidadePeso;
    std::optional<double> pesoMedio;
    double valorUnitario;
    double volumes;
    std::optional<double> peso; // nullopt: no weight at all (an empty quantity)
    // Already rounded to cents, as the list returns it: 3 x 0.3333 = 0.9999 is expected as 1.0.
    double valor;
};

constexpr int U = 1, KG = 2, KGM = 3, SP = 4; // products, as in the fixture
// Shorthand for a missing value in the item table and, further down, for an order without a
// bookkeeping row.
constexpr auto none = std::nullopt;

// name; EXPEDIDO, TIPO_UNIDADE_MEDIDA, MODO_EMBARQUE, product; QUANTIDADE, QUANTIDADE_EXPEDIDO,
// QUANTIDADE_PESO, PESO_MEDIO_ESTOQUE, VALOR_UNITARIO; expected volumes, weight and value.
const ItemCase itemCases[] = {
    // shipped
    {"shipped unit: shipped quantity, weighed quantity", 1, "U", "A", U, 10, 8, 15, none, 3, 8, 15, 24},
    {"shipped unit: zeros fall back to the quantity", 1, "U", "A", U, 10, 0, 0, none, 3, 10, 10, 30},
    {"shipped unit in KG: quantity times net weight", 1, "U", "A", KG, 4, none, none, none, 3, 4, 4, 6},
    {"shipped unit in KG: weighed quantity", 1, "U", "A", KG, 4, none, 2.2, none, 3, 4, 2.2, 6.6},
    {"shipped unit in KG by unit of measure", 1, "U", "A", KGM, 8, none, none, none, 2, 8, 8, 4},
    {"shipped weighed: weighed quantity", 1, "P", "A", U, 5, 3, 4.75, none, 2, 3, 4.75, 9.5},
    {"shipped weighed: zero weighed quantity", 1, "P", "A", U, 5, 3, 0, none, 2, 3, 5, 10},
    {"shipped by mode B: weight as not shipped", 1, "U", "B", U, 10, none, 7, 1.5, 1, 10, 15, 10},
    // not shipped
    {"unit: product's net weight", 0, "U", "A", U, 6, none, none, none, 1.25, 6, 12, 7.5},
    {"unit: average weight first", 0, "U", "A", U, 6, none, none, 1.5, 1.25, 6, 9, 7.5},
    {"unit in KG: quantity times net weight", 0, "U", "A", KG, 4, none, none, none, 3, 4, 2, 6},
    {"unit in KG by unit of measure", 0, "U", "A", KGM, 8, none, none, none, 2, 8, 2, 4},
    {"unit without quantity", 0, "U", "A", U, none, none, none, none, 5, 1, none, 0},
    {"weighed 0.4 kg of 1 kg units", 0, "P", "A", U, 0.4, none, none, 1, 10, 1, 0.4, 4},
    {"weighed 2.5 kg of 1 kg units", 0, "P", "A", U, 2.5, none, none, 1, 10, 2.5, 2.5, 25},
    {"weighed by the product's net weight", 0, "P", "A", KG, 3, none, none, none, 2, 6, 3, 6},
    {"weighed without quantity", 0, "P", "A", U, none, none, none, 1, 2, 1, 0, 0},
    {"weighed, no weight anywhere: one volume", 0, "P", "A", SP, 3, none, none, none, 2, 1, 3, 6},
    {"weighed, zero average, no net weight: one volume", 0, "P", "A", SP, 3, none, none, 0, 2, 1, 3, 6},
    {"value rounded to cents", 0, "U", "A", U, 3, none, none, none, 0.3333, 3, 6, 1.0},
};

// Each case has an order to itself, so the order's totals are that one item's figures. Shipped
// case: 10 ordered, 8 shipped, 15 kg weighed at 3.00 give 8 volumes, 15 kg and 8 x 3.00 = 24.00.
// Weighed case: 3 kg of a 0.5 kg product at 2.00 give 3 / 0.5 = 6 volumes, 3 kg and 6.00. Mode B
// case: the 7 kg weighed are ignored, and the weight is 10 x 1.5 = 15 kg.
TEST_P(OrderListsTest, ItemRulesGiveVolumesWeightAndValue) {
    int numero = 1000;
    for (const ItemCase& c : itemCases) {
        insert("VORTA_VEN.PEDIDO", pedido(++numero));
        // An invalid QVariant is bound as a missing value, so nullopt reaches the database as such
        // and not as zero.
        const auto optional = [](const std::optional<double>& value) {
            return value ? QVariant(*value) : QVariant();
        };
        insertItem({{"SEQUENCIAL_PEDIDO", numero},
                    {"SEQUENCIAL_PRODUTO", c.produto},
                    {"QUANTIDADE", optional(c.quantidade)},
                    {"QUANTIDADE_EXPEDIDO", optional(c.quantidadeExpedido)},
                    {"QUANTIDADE_PESO", optional(c.quantidadePeso)},
                    {"PESO_MEDIO_ESTOQUE", optional(c.pesoMedio)},
                    {"VALOR_UNITARIO", c.valorUnitario},
                    {"TIPO_UNIDADE_MEDIDA", c.tipoUnidade},
                    {"MODO_EMBARQUE", c.modoEmbarque},
                    {"EXPEDIDO", c.expedido}});
    }
    // The rest of the list loads too: no case stops it (no division by zero).
    const DataSet list = load(OrderListKind::Pending);
    // Checked before the rows are compared: a case that dropped out of the list would otherwise
    // show up as a confusing failure further on.
    ASSERT_EQ(list.rowCount(), int(std::size(itemCases)));
    // The second pass counts from the same start, so case n is looked up under the number it was
    // inserted with, 1001 for the first.
    numero = 1000;
    for (const ItemCase& c : itemCases) {
        SCOPED_TRACE(c.name);
        const int row = rowOf(list, ++numero);
        ASSERT_GE(row, 0);
        EXPECT_NEAR(list.value(row, "TOTAL_QTDE").toDouble(), c.volumes, 1e-9);
        // A missing value converts to 0.0, so reading the number could not tell "no weight" from a
        // weight of zero. Both occur: a unit item without quantity has no weight, a weighed one
        // has 0.
        if (c.peso) {
            EXPECT_NEAR(list.value(row, "TOTAL_PESO").toDouble(), *c.peso, 1e-9);
        } else {
            EXPECT_TRUE(list.value(row, "TOTAL_PESO").isNull());
        }
        EXPECT_NEAR(list.value(row, "VALOR_TOTAL").toDouble(), c.valor, 1e-9);
    }
}

// Summing first would give 0.999 and then 1.00, so the expected 0.99 tells the two orders of
// rounding apart. The item with the empty label keeps the order on the list; the two labelled ones
// still add their volume and their 2 kg.
TEST_P(OrderListsTest, TotalsSumEveryItemAndRoundEachValueFirst) {
    insert("VORTA_VEN.PEDIDO", pedido(1));
    // 0.333 + 0.333 + 0.333: each rounds to 0.33 before the sum, the labelled item counts too.
    for (const char* rotulo : {"", "ETQ-1", "ETQ-2"})
        insertItem(com(com(com(item(1), "QUANTIDADE", 1.0), "VALOR_UNITARIO", 0.333), "ROTULO", rotulo));
    const DataSet list = load(OrderListKind::Pending);
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_NEAR(list.value(0, "TOTAL_QTDE").toDouble(), 3, 1e-9);
    EXPECT_NEAR(list.value(0, "TOTAL_PESO").toDouble(), 6, 1e-9);
    EXPECT_NEAR(list.value(0, "VALOR_TOTAL").toDouble(), 0.99, 1e-9);
}

// A weighed item not yet shipped whose product has neither an average nor a net weight used to
// divide by zero and refuse the whole list: it counts as one volume and the list loads.
TEST_P(OrderListsTest, WeighedItemWithoutAnyWeightCountsOneVolumeAndTheListLoads) {
    // Orders 1 and 3 are plain neighbours of the difficult order 2. They show that its item costs
    // the list neither the rows before it nor those after it.
    insertPedido(1);
    insert("VORTA_VEN.PEDIDO", pedido(2));
    // 7 weighed units of the product without net weight, and no average on the item: the volumes
    // fall back to 1 and the weight is the quantity itself, 7.
    insertItem(
        com(com(com(item(2), "TIPO_UNIDADE_MEDIDA", "P"), "SEQUENCIAL_PRODUTO", SP), "QUANTIDADE", 7.0));
    insertItem(com(item(2), "QUANTIDADE", 3.0)); // plus 3 volumes by unit
    insertPedido(3);
    const DataSet list = load(OrderListKind::Pending);
    EXPECT_EQ(pedidos(list), (std::vector<qlonglong>{1, 2, 3}));
    // 1 volume for the weighed item plus 3 for the item by unit.
    EXPECT_NEAR(list.value(rowOf(list, 2), "TOTAL_QTDE").toDouble(), 4, 1e-9);
    EXPECT_NEAR(list.value(rowOf(list, 2), "TOTAL_PESO").toDouble(), 7 + 3 * 2, 1e-9);
}

// ---------------------------------------------------------------------------------------------
// Date filter: the company parameter chooses the date compared with the period.

struct FiltroCase {
    // "F" selects the invoice date, "E" the issue date and "T" the delivery date. An unknown
    // letter or a missing value matches no date, so the list is empty rather than unfiltered.
    const char* filtro; // nullptr: no value
    std::vector<qlonglong> listed;
};

// Each of the first three orders has exactly one of its dates in March and the other two on 1 May.
// The order that shows up therefore names the date that was compared.
TEST_P(OrderListsTest, DateFilterFollowsTheCompanyParameter) {
    const auto outside = dia(5, 1);
    // 1: invoiced in the period; 2: issued in it; 3: delivered in it; 4: none of them.
    insert("VORTA_VEN.PEDIDO",
           com(com(com(pedido(1), "DATA_FATURAMENTO", dia(3, 5)), "DATA_EMISSAO", outside), "DATA_ENTREGA",
               outside));
    insert("VORTA_VEN.PEDIDO",
           com(com(com(pedido(2), "DATA_FATURAMENTO", outside), "DATA_EMISSAO", dia(3, 5)), "DATA_ENTREGA",
               outside));
    insert("VORTA_VEN.PEDIDO", com(com(com(pedido(3), "DATA_FATURAMENTO", outside), "DATA_EMISSAO", outside),
                                   "DATA_ENTREGA", dia(3, 5)));
    insert("VORTA_VEN.PEDIDO", com(com(com(pedido(4), "DATA_FATURAMENTO", outside), "DATA_EMISSAO", outside),
                                   "DATA_ENTREGA", outside));
    for (int numero = 1; numero <= 4; ++numero)
        insertItem(item(numero));

    const FiltroCase cases[] = {
        {"F", {1}}, {"E", {2}}, {"T", {3}}, {"X", {}}, {nullptr, {}},
    };
    // The orders stay the same throughout; the company parameter is the one thing changed between
    // loads.
    for (const FiltroCase& c : cases) {
        SCOPED_TRACE(c.filtro ? c.filtro : "null");
        setFiltro(c.filtro ? QVariant(c.filtro) : QVariant());
        EXPECT_EQ(pedidos(load(OrderListKind::Pending)), c.listed);
    }
}

TEST_P(OrderListsTest, PeriodIncludesBothDaysAtMidnight) {
    // The dates sit around both limits: an hour before the first day (2024 is a leap year), each
    // limit at midnight, eight hours into the last day, and the midnight after it.
    const std::pair<int, QDateTime> emissoes[] = {
        {1, dia(2, 29, 23)}, {2, dia(3, 1)}, {3, dia(3, 31)}, {4, dia(3, 31, 8)}, {5, dia(4, 1)},
    };
    for (const auto& [numero, emissao] : emissoes) {
        insert("VORTA_VEN.PEDIDO", com(pedido(numero), "DATA_EMISSAO", emissao));
        insertItem(item(numero));
    }
    // The last day is bound at midnight: an order issued later that day falls outside.
    EXPECT_EQ(pedidos(load(OrderListKind::Pending)), (std::vector<qlonglong>{2, 3}));
}

// ---------------------------------------------------------------------------------------------
// Which list shows an order.

enum class Itens { SemRotulo, Rotulados, Nenhum };
// One bit per list, so an expectation can name none, one or several lists and is tested with a
// mask.
enum Listas : unsigned { Nenhuma = 0, Pendente = 1, Retido = 2, Enviado = 4 };

// A case states how an order departs from the accepted one and where it must then appear. To test
// a new rule, change one thing and name the resulting lists.
struct ListCase {
    const char* name;
    // Applied column by column over pedido(), so an empty list leaves the accepted order as it is.
    Valores pedido;               // changes to the accepted order
    // nullopt means that no bookkeeping row is written. "E" puts the order on the sent list; with
    // "X" the order is on none of the three.
    std::optional<QString> envio; // a bookkeeping row with this situation
    Itens itens;
    unsigned listas; // where the order shows
};

// The orders of all cases are in the database together, so three loads serve the whole table and
// each order has to be sorted out among the others.
TEST_P(OrderListsTest, EachRuleDecidesTheListOfAnOrder) {
    const QString E = "E";
    // The lists differ in what they require. A held-back order may lack its category but needs a
    // representative. A sent one needs an unlabelled item, a representative and the customer's
    // state, and is shown whatever its situation, closing flag, registry code, category or
    // customer type.
    const ListCase cases[] = {
        {"accepted", {}, none, Itens::SemRotulo, Pendente},
        {"empty registry code counts as N",
         {{"SITUACAO_SINTEGRA", QVariant()}},
         none,
         Itens::SemRotulo,
         Pendente},
        {"another company", {{"CODIGO_EMPRESA", 2}}, none, Itens::SemRotulo, Nenhuma},
        {"not closed", {{"FECHADO", 0}}, none, Itens::SemRotulo, Nenhuma},
        {"issued outside the period", {{"DATA_EMISSAO", dia(4, 2)}}, none, Itens::SemRotulo, Nenhuma},
        {"sent", {}, E, Itens::SemRotulo, Enviado},
        {"recorded in another situation", {}, QString("X"), Itens::SemRotulo, Nenhuma},
        {"situation not routed by the company", {{"SITUACAO", "F"}}, none, Itens::SemRotulo, Nenhuma},
        {"blocked in the registry", {{"SITUACAO_SINTEGRA", "B"}}, none, Itens::SemRotulo, Retido},
        {"every item labelled", {}, none, Itens::Rotulados, Nenhuma},
        {"no items", {}, none, Itens::Nenhum, Nenhuma},
        {"no order category", {{"SEQUENCIAL_CATEGORIA_PEDIDO", QVariant()}}, none, Itens::SemRotulo, Nenhuma},
        {"held back without order category",
         {{"SEQUENCIAL_CATEGORIA_PEDIDO", 99}, {"SITUACAO_SINTEGRA", "B"}},
         none,
         Itens::SemRotulo,
         Retido},
        {"no representative", {{"CODIGO_REPRESENTANTE", 99}}, none, Itens::SemRotulo, Nenhuma},
        {"blocked without representative",
         {{"CODIGO_REPRESENTANTE", 99}, {"SITUACAO_SINTEGRA", "B"}},
         none,
         Itens::SemRotulo,
         Nenhuma},
        {"customer without type", {{"CODIGO_CLIENTE", 300}}, none, Itens::SemRotulo, Nenhuma},
        {"customer without known state", {{"CODIGO_CLIENTE", 400}}, none, Itens::SemRotulo, Nenhuma},
        {"sent even when cancelled, open and blocked",
         {{"SITUACAO", "C"}, {"FECHADO", 0}, {"SITUACAO_SINTEGRA", "B"}},
         E,
         Itens::SemRotulo,
         Enviado},
        {"sent needs an unlabelled item", {}, E, Itens::Rotulados, Nenhuma},
        {"sent needs a representative", {{"CODIGO_REPRESENTANTE", 99}}, E, Itens::SemRotulo, Nenhuma},
        {"sent needs the customer's state", {{"CODIGO_CLIENTE", 400}}, E, Itens::SemRotulo, Nenhuma},
        {"sent without category nor customer type",
         {{"SEQUENCIAL_CATEGORIA_PEDIDO", QVariant()}, {"CODIGO_CLIENTE", 300}},
         E,
         Itens::SemRotulo,
         Enviado},
    };
    // Type 99 and state ZZ have no row of their own, so these two customers break one link each.
    // They are inserted before the orders that refer to them.
    insert("VORTA_FIN.CLIENTE", com(cliente(300, "Sem Tipo", "Sem Tipo"), "SEQUENCIAL_TIPO_CLIENTE", 99));
    insert("VORTA_FIN.CLIENTE", com(cliente(400, "Sem Estado", "Sem Estado"), "UF", "ZZ"));

    int numero = 0;
    for (const ListCase& c : cases) {
        ++numero;
        // The cases are numbered from 1 in table order, and the checks below count the same way.
        Valores valores = pedido(numero);
        for (const auto& [coluna, valor] : c.pedido)
            valores = com(valores, coluna, valor);
        insert("VORTA_VEN.PEDIDO", valores);
        // Itens::Nenhum matches neither branch and leaves the order without items.
        if (c.itens == Itens::SemRotulo)
            insertItem(item(numero));
        if (c.itens == Itens::Rotulados) {
            // Both items carry a label, because a single unlabelled one is enough to keep an order
            // listed.
            insertItem(com(item(numero), "ROTULO", "ETQ-1"));
            insertItem(com(item(numero), "ROTULO", "ETQ-2"));
        }
        if (c.envio)
            registraEnvio(numero, *c.envio, "REMESSA_PEDIDO_" + QString::number(numero) + ".txt");
    }

    const DataSet pending = load(OrderListKind::Pending);
    const DataSet held = load(OrderListKind::HeldBack);
    const DataSet sent = load(OrderListKind::Sent);
    numero = 0;
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        ++numero;
        // Compares presence with the expected bit in both directions, so an order that turns up on
        // a list it should not be on fails as well.
        EXPECT_EQ(rowOf(pending, numero) >= 0, bool(c.listas & Pendente));
        EXPECT_EQ(rowOf(held, numero) >= 0, bool(c.listas & Retido));
        EXPECT_EQ(rowOf(sent, numero) >= 0, bool(c.listas & Enviado));
    }
}

// Even a company that routes cancelled or returned orders never lists them as pending.
TEST_P(OrderListsTest, CancelledAndReturnedOrdersAreNeverPending) {
    // "C" and "R" are refused even when they are the routed situation. "F" is accepted here though
    // the fixture does not route it, which shows that the parameter is followed otherwise.
    const std::pair<const char*, bool> cases[] = {{"C", false}, {"R", false}, {"L", true}, {"F", true}};
    for (const auto& [situacao, listed] : cases) {
        SCOPED_TRACE(situacao);
        // Items go before the orders they belong to. Clearing both lets each pass reuse order
        // number 1.
        exec("DELETE FROM VORTA_VEN.ITEM_PEDIDO");
        exec("DELETE FROM VORTA_VEN.PEDIDO");
        exec("UPDATE VORTA_VEN.PARAMETROS SET ROTEIRIZAR_PEDIDOS = :S", {{"S", situacao}});
        // The order's situation equals the one the company routes, so the parameter cannot be what
        // hides it.
        insert("VORTA_VEN.PEDIDO", com(pedido(1), "SITUACAO", situacao));
        insertItem(item(1));
        EXPECT_EQ(load(OrderListKind::Pending).rowCount(), listed ? 1 : 0);
    }
}

TEST_P(OrderListsTest, ListsAreOrderedByOrderNumber) {
    // Inserted out of sequence, so the expected order cannot come from the order of insertion.
    for (const int numero : {30, 10, 20})
        insertPedido(numero);
    EXPECT_EQ(pedidos(load(OrderListKind::Pending)), (std::vector<qlonglong>{10, 20, 30}));
}

// ---------------------------------------------------------------------------------------------
// The row.

TEST_P(OrderListsTest, RowsHaveTheColumnsOfTheirList) {
    // One order for each list: 1 is pending, 2 is blocked and so held back, 3 is recorded as sent.
    // That is why each load below must return a single row.
    insertPedido(1);
    insert("VORTA_VEN.PEDIDO", com(pedido(2), "SITUACAO_SINTEGRA", "B"));
    insertItem(item(2));
    insertPedido(3);
    registraEnvio(3, "E", "/export/REMESSA_PEDIDO_1.txt");

    // The expected columns are assembled from groups the lists share. The comparison is by
    // position, so moving a name between groups or within one changes what is required.
    const QStringList comuns = {"SEQUENCIAL_PEDIDO", "PEDIDO_INATIVO", "SITUACAO"};
    const QStringList datas = {"DATA_EMISSAO", "DATA_ENTREGA"};
    const QStringList totais = {"OBSERVACAO_PEDIDO", "TEMPO_SERVICO", "TOTAL_QTDE",
                                "TOTAL_PESO",        "VALOR_TOTAL",   "CODIGO_CLIENTE",
                                "RAZAO_SOCIAL",      "NOME_FANTAZIA", "ENDERECO"};
    const QStringList endereco = {
        "BAIRRO", "CIDADE", "UF", "ESTADO", "CEP", "TELEFONE", "FAX", "ID_ENTRADA", "SEQUENCIAL_REGIAO_VENDA",
        "NOME"};
    const QStringList pendentes = {"CGC",
                                   "CODIGO_EMPRESA",
                                   "TIPO_PESSOA",
                                   "CONSULTA_SEFAZ",
                                   "DESCRICAO_TIPO_CLIENTE",
                                   "INSCRICAO_ESTADUAL",
                                   "E_MAIL",
                                   "CONTATO",
                                   "ID_INTEGRACAO_RAVEX",
                                   "CODIGO_REPRESENTANTE"};
    // Entries follow the sequence of kinds below: pending, held back, sent. The held-back list has
    // no mark column, and the sent list has the file name but no NUMERO.
    const QStringList expected[] = {
        QStringList{"SELECIONADO"} + comuns + QStringList{"SITUACAO_SINTEGRA"} + datas + totais +
            QStringList{"NUMERO"} + endereco + QStringList{"SEQUENCIAL_ROMANEIO", "REPRESENTANTE"} +
            pendentes,
        comuns + QStringList{"SITUACAO_SINTEGRA"} + datas + totais + QStringList{"NUMERO"} + endereco +
            QStringList{"SEQUENCIAL_ROMANEIO", "REPRESENTANTE"},
        QStringList{"SELECIONADO"} + comuns + datas + QStringList{"NOME_ARQUIVO"} + totais + endereco +
            QStringList{"REPRESENTANTE"},
    };
    const OrderListKind kinds[] = {OrderListKind::Pending, OrderListKind::HeldBack, OrderListKind::Sent};
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        SCOPED_TRACE(i);
        const DataSet list = load(kinds[i]);
        ASSERT_EQ(list.rowCount(), 1);
        QStringList names = list.fieldNames();
        // The engines may report names in different case, so they are brought to upper case before
        // the comparison.
        for (QString& name : names)
            name = name.toUpper();
        EXPECT_EQ(names, expected[i]);
        // hasMarks() and the statement decide separately whether a list can be marked; this keeps
        // the two in agreement.
        EXPECT_EQ(ops::hasMarks(kinds[i]), list.hasField("SELECIONADO"));
        if (list.hasField("SELECIONADO")) {
            // A freshly loaded row is unmarked.
            EXPECT_EQ(list.value(0, "SELECIONADO").toInt(), 0);
        }
        // The grid and the export show fields of the row.
        for (const ops::OrderColumn& column : ops::visibleColumns(kinds[i]))
            EXPECT_TRUE(list.hasField(column.field)) << column.field.toStdString();
    }
}

// Covers the three sources of the row's address and what is shown for missing parts. Order 3 also
// changes the customer: with a shipping customer set, the code, name and address are those of
// customer 200.
TEST_P(OrderListsTest, CustomerAddressAndTelephoneOfTheRow) {
    // 1: the customer's address; 2: the delivery location's; 3: the shipping customer's.
    insert("VORTA_VEN.PEDIDO",
           com(com(com(pedido(1), "OBSERVACAO", "Entregar pela manhã, portão 2"), "HORA_INICIAL", 8.0),
               "HORA_FINAL", 11.5));
    insert("VORTA_VEN.PEDIDO", com(pedido(2), "SEQUENCIAL_LOCAL_ENTREGA", 500));
    insert("VORTA_VEN.PEDIDO",
           com(com(pedido(3), "CODIGO_CLIENTE_REMESSA", 200), "SEQUENCIAL_LOCAL_ENTREGA", 0));
    for (int numero = 1; numero <= 3; ++numero)
        insertItem(item(numero));
    // With no number the street stands alone ("Rua do Porto", without a comma), NUMERO becomes "0"
    // and the missing district becomes a blank.
    exec("UPDATE VORTA_FIN.CLIENTE SET NUMERO = NULL, BAIRRO = NULL WHERE CODIGO_CLIENTE = 200");

    const DataSet list = load(OrderListKind::Pending);
    // The table below is read by position, so row 0 has to be order 1, and so on.
    ASSERT_EQ(pedidos(list), (std::vector<qlonglong>{1, 2, 3}));
    struct Expected {
        const char* field;
        QVariant values[3];
    };
    // Each entry gives the values for orders 1, 2 and 3. The observation "Entregar pela manhã,
    // portão 2" is cut to its first 20 characters, "Entregar pela manhã,"; the two orders without
    // one show the customer's trade name. The postal code loses its punctuation, 11.010-000
    // becoming 11010000, and the unregistered state EX has a blank for its name.
    const Expected expected[] = {
        {"CODIGO_CLIENTE", {qlonglong(100), qlonglong(100), qlonglong(200)}},
        {"RAZAO_SOCIAL", {"Mercado Central Ltda", "Mercado Central Ltda", "Atacado Sul S/A"}},
        {"ENDERECO", {"Rua Augusta, 1500", "Avenida das Docas", "Rua do Porto"}},
        {"NUMERO", {"1500", "0", "0"}},
        {"BAIRRO", {"Consolação", " ", " "}},
        {"CIDADE", {"São Paulo", "Santos", "São Paulo"}},
        {"UF", {"SP", "EX", "MG"}},
        {"ESTADO", {"São Paulo", " ", "Minas Gerais"}},
        {"CEP", {"01305100", "11010000", "01305100"}},
        {"TELEFONE", {"1133334444", "1133334444", "1133334444"}},
        {"FAX", {"1133334444", "1133334444", "1133334444"}},
        {"OBSERVACAO_PEDIDO", {"Entregar pela manhã,", "Mercado Central", "Atacado Sul"}},
        {"ID_ENTRADA", {"A", "A", "A"}},
        {"NOME", {"Capital", "Capital", "Capital"}},
        {"REPRESENTANTE", {"Vendedor Três", "Vendedor Três", "Vendedor Três"}},
        {"DESCRICAO_TIPO_CLIENTE", {"Varejo", "Varejo", "Varejo"}},
        {"ID_INTEGRACAO_RAVEX", {"RVX-100", "RVX-100", "RVX-100"}},
        {"DATA_EMISSAO", {dia(3, 10), dia(3, 10), dia(3, 10)}},
    };
    for (const Expected& e : expected)
        for (int row = 0; row < 3; ++row) {
            SCOPED_TRACE(std::string(e.field) + " of order " + std::to_string(row + 1));
            // Compared as text, so the numeric type an engine returns does not matter. A missing
            // value would equal an empty text here, which is why blanks are written out as " " in
            // the table.
            EXPECT_EQ(list.value(row, e.field).toString(), e.values[row].toString());
        }
    // The service time is the final hour minus the initial one, 11.5 - 8.0 = 3.5. Order 2 has
    // neither hour and gets 20.
    EXPECT_DOUBLE_EQ(list.value(0, "TEMPO_SERVICO").toDouble(), 3.5);
    EXPECT_DOUBLE_EQ(list.value(1, "TEMPO_SERVICO").toDouble(), 20);
    EXPECT_EQ(list.value(0, "CONSULTA_SEFAZ").toInt(), 1);
    // The column is filled for a cancelled order, where it reads "S", and stays missing for an
    // order in situation "L".
    EXPECT_TRUE(list.value(0, "PEDIDO_INATIVO").isNull());
}

// The telephone routine keeps its statement prepared on the connection between rows and lists;
// closing the connection must still let go of its files.
TEST_P(OrderListsTest, ConnectionThatLoadedAListClosesItsFiles) {
    if (!isSqlite())
        GTEST_SKIP() << "the files of a connection are SQLite's";
    insert("VORTA_VEN.PEDIDO", pedido(1));
    insertItem(item(1));
    const dbengine::ConnectionTarget target = dbengine::ConnectionTarget::fromUrl(url());
    // Counts the descriptors of this process that point into the database folder, read from /proc,
    // so it works on Linux.
    const auto openFilesOfTheDatabase = [&target] {
        // The links in /proc hold resolved paths, so the folder is resolved too; a symbolic link
        // in its path would otherwise make the prefix match nothing.
        const std::string folder = QDir(target.folder).canonicalPath().toStdString();
        int count = 0;
        for (const auto& descriptor : std::filesystem::directory_iterator("/proc/self/fd")) {
            // The error code form does not throw when a descriptor has gone by the time it is
            // read. The path is then empty and does not count.
            std::error_code error;
            count +=
                std::filesystem::read_symlink(descriptor.path(), error).string().starts_with(folder) ? 1 : 0;
        }
        return count;
    };
    // The fixture's own connection may hold files of the same database, so the test compares with
    // this count and not with zero.
    const int before = openFilesOfTheDatabase();

    dbengine::Session& session = dbengine::Session::defaultSession();
    dbengine::DatabaseHandle* handle = session.openDatabase(target);
    {
        // This object lives inside the block, so it is gone before its handle is closed below.
        dbengine::Database lista("Lista_Fechada");
        lista.attach(handle);
        // The second load runs on a connection that has already used the telephone routine, so it
        // covers the reuse of the kept statement.
        for (int vez = 0; vez < 2; ++vez) {
            const DataSet list = ops::loadOrderList(lista, OrderListKind::Pending, empresa, inicio, fim);
            ASSERT_EQ(list.rowCount(), 1);
            EXPECT_EQ(list.value(0, "TELEFONE"), "1133334444");
        }
        // Shows that the count does see the files of the second connection. Without this check the
        // final comparison could hold with a counter that finds nothing.
        EXPECT_GT(openFilesOfTheDatabase(), before);
    }
    session.closeDatabase(handle);
    EXPECT_EQ(openFilesOfTheDatabase(), before);
}

TEST_P(OrderListsTest, HeldBackListGivesTheReason) {
    // Code "B" alone moves the order from the pending list to this one, where the code is replaced
    // by a readable reason.
    insert("VORTA_VEN.PEDIDO", com(com(pedido(1), "SITUACAO_SINTEGRA", "B"), "SEQUENCIAL_ROMANEIO", 77));
    insertItem(item(1));
    const DataSet list = load(OrderListKind::HeldBack);
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.value(0, "SITUACAO_SINTEGRA").toString(), "Bloqueado na SEFAZ");
    EXPECT_EQ(list.value(0, "SEQUENCIAL_ROMANEIO").toLongLong(), 77);
    EXPECT_TRUE(load(OrderListKind::Pending).isEmpty());
}

// The order is cancelled on purpose: the sent list still shows it, flags it "S" and draws it red.
TEST_P(OrderListsTest, SentListShowsTheFileWhileTheSituationIsE) {
    insert("VORTA_VEN.PEDIDO", com(pedido(1), "SITUACAO", "C"));
    insertItem(item(1));
    registraEnvio(1, "E", "/export/REMESSA_PEDIDO_20240310.txt");
    DataSet list = load(OrderListKind::Sent);
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.value(0, "NOME_ARQUIVO").toString(), "/export/REMESSA_PEDIDO_20240310.txt");
    EXPECT_EQ(list.value(0, "PEDIDO_INATIVO").toString(), "S");
    EXPECT_TRUE(ops::drawnRed(OrderListKind::Sent, list.value(0, "SITUACAO").toString()));

    // Any row of the sent list depends on this situation. Once it is "X" the order leaves the
    // list, and being cancelled it does not come back as pending.
    exec("UPDATE VORTA_VEN.PEDIDO_INTEGRACAO SET SITUACAO_INTEGRACAO = 'X' WHERE SEQUENCIAL_PEDIDO = 1");
    EXPECT_TRUE(load(OrderListKind::Sent).isEmpty());
    EXPECT_TRUE(load(OrderListKind::Pending).isEmpty());
}

// A plain test, since the colour depends on the list and the situation and needs no database. "C"
// is red on the pending and sent lists, "R" on the sent list, and "C" on the held-back list is not
// red.
TEST(OrderListColours, RedByTheOrderSituation) {
    struct Case {
        OrderListKind kind;
        const char* situacao;
        bool red;
    };
    const Case cases[] = {
        {OrderListKind::Pending, "C", true},   {OrderListKind::Pending, "R", false},
        {OrderListKind::Pending, "L", false},  {OrderListKind::Sent, "C", true},
        {OrderListKind::Sent, "R", true},      {OrderListKind::Sent, "F", false},
        {OrderListKind::HeldBack, "C", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ops::drawnRed(c.kind, c.situacao), c.red) << int(c.kind) << c.situacao;
}

// ---------------------------------------------------------------------------------------------
// Marks and their collection.

class OrderSelectionTest : public OrderListsTest {
protected:
    void SetUp() override {
        OrderListsTest::SetUp();
        // The skip has to be checked again here: the return inside the parent's SetUp does not
        // leave this function.
        if (IsSkipped())
            return;
        // Orders 10 to 100 in steps of ten, so row r of the sorted list holds order (r + 1) x 10.
        // The expected numbers below are derived this way.
        for (int numero = 1; numero <= 10; ++numero)
            insertPedido(numero * 10);
        list_ = load(OrderListKind::Pending);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use row
        // numbers up to 9 without checking them.
        ASSERT_EQ(list_.rowCount(), 10);
    }

    // Reads the marks of all rows, not just the shown ones, so a change to a hidden row is
    // noticed.
    std::vector<int> marks() const {
        std::vector<int> values;
        for (int row = 0; row < list_.rowCount(); ++row)
            values.push_back(list_.value(row, "SELECIONADO").toInt());
        return values;
    }

    DataSet list_;
    // The grid filtered to three of the ten rows.
    const std::vector<int> visible_{1, 4, 7};
};

// Follows the marks from the grid to the scratch list: marking touches the shown rows 1, 4 and 7,
// and collecting writes their orders 20, 50 and 80 under key 1.
TEST_P(OrderSelectionTest, SelectAllMarksTheShownRowsAndCollectsThem) {
    // Left-overs of an earlier operation under key 1 go; other keys stay.
    insereClausulaIn(1, 999);
    // A row under another key, which the collection must leave in place.
    insereClausulaIn(2, 555);

    ops::MarcarTodos(list_, visible_, 1);
    EXPECT_EQ(marks(), (std::vector<int>{0, 1, 0, 0, 1, 0, 0, 1, 0, 0}));
    EXPECT_EQ(ops::ColetaSelecionados(&list_), 3);
    EXPECT_EQ(clausulaIn(1), (std::vector<qlonglong>{20, 50, 80}));
    EXPECT_EQ(clausulaIn(2), (std::vector<qlonglong>{555}));
    // The collection walks the list with its cursor and leaves it past the last row. Code that
    // goes on reading the current row has to position it first.
    EXPECT_TRUE(list_.eof());

    ops::MarcarTodos(list_, visible_, 0);
    EXPECT_EQ(marks(), std::vector<int>(10, 0));
    // Collecting with no marks still clears key 1, so the orders of the previous selection do not
    // linger.
    EXPECT_EQ(ops::ColetaSelecionados(&list_), 0);
    EXPECT_TRUE(clausulaIn(1).empty());
}

TEST_P(OrderSelectionTest, InvertTwiceRestoresTheMarks) {
    // Row 0 is hidden by the grid and row 4 is shown, so the test can tell a marked row that must
    // stay from one that must flip.
    list_.setCell(0, "SELECIONADO", 1);
    list_.setCell(4, "SELECIONADO", 1);
    const std::vector<int> before = marks();

    // Shown rows flip: 1 and 7 become marked and 4 is cleared. Hidden row 0 keeps its mark, so
    // orders 10, 20 and 80 are collected.
    ops::InverterSelecao(list_, visible_);
    EXPECT_EQ(marks(), (std::vector<int>{1, 1, 0, 0, 0, 0, 0, 1, 0, 0}));
    // Every row counts for the collection, whatever the grid shows.
    EXPECT_EQ(ops::ColetaSelecionados(&list_), 3);
    EXPECT_EQ(clausulaIn(1), (std::vector<qlonglong>{10, 20, 80}));

    ops::InverterSelecao(list_, visible_);
    EXPECT_EQ(marks(), before);
}

TEST_P(OrderSelectionTest, ClosedOrEmptyListCollectsNothingAndEmptiesKeyOne) {
    insereClausulaIn(1, 999);
    // A null pointer stands for a closed list. It counts as no selection, yet key 1 is emptied all
    // the same.
    EXPECT_EQ(ops::ColetaSelecionados(nullptr), 0);
    EXPECT_TRUE(clausulaIn(1).empty());

    // Planted again because the call above removed it; otherwise the second check would pass
    // without the collection doing anything.
    insereClausulaIn(1, 999);
    // No order of the fixture is dated in January 2023, which gives an open list without rows.
    DataSet empty = load(OrderListKind::Pending, QDate(2023, 1, 1), QDate(2023, 1, 31));
    ASSERT_TRUE(empty.isEmpty());
    EXPECT_EQ(ops::ColetaSelecionados(&empty), 0);
    EXPECT_TRUE(clausulaIn(1).empty());
}

// Marks live in the loaded rows and not in the database, so a new load starts with all ten
// unmarked. A selection has to be collected before the list is refreshed.
TEST_P(OrderSelectionTest, ReloadingClearsTheMarks) {
    ops::MarcarTodos(list_, visible_, 1);
    list_ = load(OrderListKind::Pending);
    EXPECT_EQ(marks(), std::vector<int>(10, 0));
}

// Each fixture needs its own instantiation, the derived one included: tests written with TEST_P do
// not run for a suite that lacks it.
INSTANTIATE_ENGINE_TEST_SUITE_P(OrderListsTest);
INSTANTIATE_ENGINE_TEST_SUITE_P(OrderSelectionTest);

} // namespace
