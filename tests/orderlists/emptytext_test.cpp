// Empty texts in the order lists: the host database keeps an empty text as a missing value, so
// the lists compare it as one, on both engines. The layer binds an empty text as NULL already;
// here the empty texts come as the host's own statements write them, as literals.
#include "enginetest.h"
#include "operations/orderlists.h"

#include <QDateTime>
#include <gtest/gtest.h>

using dbengine::DataSet;
using dbengine::Query;
using ops::OrderListKind;

namespace {

constexpr int empresa = 1;

// One company routing its orders of situation "L" by the issue date, and what a pending order
// needs around it: a customer with its state, type and representative, an order category and a
// product of 2 kg by unit.
class EmptyTextTest : public EngineTest {
protected:
    void prepareDatabase() override {
        for (const char* sql : {
                 "INSERT INTO VORTA_VEN.PARAMETROS (CODIGO_EMPRESA, ROTEIRIZAR_PEDIDOS, "
                 "ROTEIRIZAR_PEDIDOS_FILTRO) "
                 "VALUES (1, 'L', 'E')",
                 "INSERT INTO VORTA_MAT.ESTADO (UF, NOME) VALUES ('SP', 'São Paulo')",
                 "INSERT INTO VORTA_FIN.REPRESENTANTE (CODIGO_REPRESENTANTE, NOME_FANTASIA) VALUES (3, "
                 "'Vendedor')",
                 "INSERT INTO VORTA_FIN.TIPO_CLIENTE (SEQUENCIAL_TIPO_CLIENTE, DESCRICAO_TIPO_CLIENTE) "
                 "VALUES (4, 'Varejo')",
                 "INSERT INTO VORTA_VEN.CATEGORIA_PEDIDO (SEQUENCIAL_CATEGORIA_PEDIDO) VALUES (5)",
                 "INSERT INTO VORTA_FIN.CLIENTE (CODIGO_CLIENTE, RAZAO_SOCIAL, SEQUENCIAL_TIPO_CLIENTE, UF) "
                 "VALUES (100, 'Mercado Central Ltda', 4, 'SP')",
                 "INSERT INTO VORTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, PESO_LIQUIDO) VALUES (1, 2.0)",
             })
            Query(db(), QString::fromUtf8(sql)).exec();
    }

    // A closed order of the period in SITUACAO, with one item of 2 units, weighed 9 kg when shipped.
    void insertPedido(int sequencial, const QVariant& situacao, const QVariant& modoEmbarque) {
        Query(db(), "INSERT INTO VORTA_VEN.PEDIDO (SEQUENCIAL_PEDIDO, CODIGO_EMPRESA, CODIGO_CLIENTE, "
                    "CODIGO_REPRESENTANTE, SEQUENCIAL_CATEGORIA_PEDIDO, DATA_EMISSAO, FECHADO, SITUACAO, "
                    "SITUACAO_SINTEGRA) VALUES (:P, 1, 100, 3, 5, :EMISSAO, 1, :SITUACAO, 'N')")
            .bind("P", sequencial)
            .bind("EMISSAO", QDateTime(QDate(2024, 3, 10), QTime(0, 0)))
            .bind("SITUACAO", situacao)
            .exec();
        Query(db(), "INSERT INTO VORTA_VEN.ITEM_PEDIDO (SEQUENCIAL_ITEM_PEDIDO, SEQUENCIAL_PEDIDO, "
                    "SEQUENCIAL_PRODUTO, QUANTIDADE, QUANTIDADE_PESO, TIPO_UNIDADE_MEDIDA, EXPEDIDO, "
                    "MODO_EMBARQUE) VALUES (:P, :P, 1, 2, 9, 'U', 1, :MODO)")
            .bind("P", sequencial)
            .bind("MODO", modoEmbarque)
            .exec();
    }

    // What a statement of the host writes: an empty literal.
    void esvazia(const QString& tabela, const QString& coluna) {
        Query(db(), "UPDATE " + tabela + " SET " + coluna + " = ''").exec();
    }

    DataSet load(OrderListKind kind) {
        return ops::loadOrderList(db(), kind, empresa, QDate(2024, 3, 1), QDate(2024, 3, 31));
    }
};

struct ModoCase {
    const char* name;
    const char* modoEmbarque; // nullptr: missing
    double peso;
};

// A shipped item weighs its weighed quantity unless its shipping mode is "B"; a mode that is
// missing, or empty, takes the rule of an item not shipped (quantity times unit weight).
TEST_P(EmptyTextTest, EmptyShippingModeTakesTheNotShippedWeightRule) {
    const ModoCase cases[] = {
        {"mode A", "A", 9},
        {"mode B", "B", 4},
        {"empty mode", "E", 4}, // emptied below
        {"no mode", nullptr, 4},
    };
    int numero = 0;
    for (const ModoCase& c : cases)
        insertPedido(++numero, "L", c.modoEmbarque ? QVariant(c.modoEmbarque) : QVariant());
    Query(db(), "UPDATE VORTA_VEN.ITEM_PEDIDO SET MODO_EMBARQUE = '' WHERE MODO_EMBARQUE = 'E'").exec();
    const DataSet list = load(OrderListKind::Pending);
    ASSERT_EQ(list.rowCount(), int(std::size(cases)));
    for (int row = 0; row < list.rowCount(); ++row) {
        const ModoCase& c = cases[list.value(row, "SEQUENCIAL_PEDIDO").toInt() - 1];
        EXPECT_NEAR(list.value(row, "TOTAL_PESO").toDouble(), c.peso, 1e-9) << c.name;
    }
}

// A company whose routed situation is empty routes nothing: an order whose situation is empty
// as well does not match it.
TEST_P(EmptyTextTest, EmptySituationParameterListsNoOrderOfEmptySituation) {
    esvazia("VORTA_VEN.PARAMETROS", "ROTEIRIZAR_PEDIDOS");
    insertPedido(1, QVariant(), "A");
    esvazia("VORTA_VEN.PEDIDO", "SITUACAO");
    insertPedido(2, QVariant(), "A");
    insertPedido(3, "L", "A");
    EXPECT_EQ(load(OrderListKind::Pending).rowCount(), 0);
    Query(db(), "UPDATE VORTA_VEN.PEDIDO SET SITUACAO_SINTEGRA = 'B'").exec();
    EXPECT_EQ(load(OrderListKind::HeldBack).rowCount(), 0);
}

INSTANTIATE_ENGINE_TEST_SUITE_P(EmptyTextTest);

} // namespace
