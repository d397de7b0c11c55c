// The demonstration data: volume, what the order lists will show, determinism.
#include "enginetest.h"
#include "sql.h"

#include "hostdb/hostdb.h"
#include "hostdb/schema.h"

#include <QDateTime>
#include <QDir>
#include <gtest/gtest.h>

using dbengine::Database;
using dbengine::DatabaseError;
using dbengine::DataSet;
using dbengine::Query;

namespace {

using hostdbtest::scalarOn;
using hostdbtest::Values;

// Fills databases through hostdb::generateDemo and questions the resulting rows with SQL. Each
// test generates its own data with options(), then reads it back through scalar and count, while
// dump flattens a whole database into text so that two can be compared. Generation has to come
// first in each test, as the fixture itself inserts nothing. The checks cover volume, dates, order
// states, earlier imports, sequences, repeatability and behaviour inside a caller's transaction.
class DemoTest : public EngineTest {
protected:
    // Five companies and 20 days are fixed here because the assertions below repeat them as plain
    // numbers; changing one side means changing the other. The volume and the seed are what a test
    // chooses.
    static hostdb::DemoOptions options(int orders, std::uint32_t seed = 42) {
        hostdb::DemoOptions demo;
        demo.orders = orders;
        demo.seed = seed;
        demo.companies = 5;
        demo.daysBack = 20;
        demo.exportFolder = QDir::temp().filePath(QStringLiteral("roteirizacao-demo"));
        return demo;
    }

    QVariant scalar(const QString& sql, const Values& values = {}) { return scalarOn(db(), sql, values); }
    // The argument is whatever follows FROM, so joins, WHERE clauses and subselects pass through.
    // It is spliced in as text without bindings; a query that needs bound values goes through
    // scalar instead.
    int count(const QString& from) { return scalar(QStringLiteral("SELECT COUNT(*) FROM ") + from).toInt(); }

    // Every row of every table, in key order, as text.
    static QStringList dump(Database& database) {
        QStringList lines;
        for (const hostdb::schema::Table& table : hostdb::schema::hostSchema().tables) {
            // A table without a primary key is sorted by all its columns. Without a fixed order,
            // two databases with equal rows could give lists that differ, since the lists are
            // compared position by position.
            QStringList order = table.primaryKey;
            if (order.isEmpty())
                for (const hostdb::schema::Column& column : table.columns)
                    order << column.name;
            const DataSet rows = Query(database, QStringLiteral("SELECT * FROM %1 ORDER BY %2")
                                                     .arg(table.qualifiedName(), order.join(u',')))
                                     .open();
            for (int row = 0; row < rows.rowCount(); ++row) {
                QStringList cells;
                for (int column = 0; column < rows.fieldCount(); ++column)
                    cells << rows.value(row, column).toString();
                // The table name in front keeps equal cells of two tables from looking like the
                // same row.
                lines << table.qualifiedName() + u':' + cells.join(u'|');
            }
        }
        return lines;
    }

    // The day comes from the database and not from the machine running the test, so the two clocks
    // need not agree.
    QDate today() { return scalar("SELECT SYSDATE FROM DUAL").toDateTime().date(); }
};

TEST_P(DemoTest, GeneratesTheAskedVolumeOfClosedOrdersInTheRecentPast) {
    hostdb::generateDemo(db(), options(300));
    EXPECT_EQ(count("VORTA_VEN.PEDIDO"), 300);
    EXPECT_EQ(count("VORTA_VEN.PEDIDO WHERE FECHADO = 1"), 300);
    EXPECT_EQ(count("VORTA_VEN.PEDIDO P WHERE NOT EXISTS (SELECT 1 FROM VORTA_VEN.ITEM_PEDIDO I "
                    "WHERE I.SEQUENCIAL_PEDIDO = P.SEQUENCIAL_PEDIDO)"),
              0);
    // An average of two items per order: 300 orders, 600 items.
    EXPECT_GE(count("VORTA_VEN.ITEM_PEDIDO"), 600);
    EXPECT_EQ(count("VORTA_MAT.ESTADO"), 27);
    EXPECT_EQ(count("VORTA_FIS.EMPRESA"), 5);
    EXPECT_EQ(count("VORTA_FIS.EMPRESA E WHERE E.UF IS NULL OR E.CIDADE IS NULL OR E.CGC IS NULL"), 0);
    // The query below counts orders outside the period, which includes its first day and excludes
    // today. If today is the 21st, emissions from the 1st to the 20th pass and one at midnight of
    // the 21st is counted as an error.
    const QDate hoje = today();
    EXPECT_EQ(
        scalar("SELECT COUNT(*) FROM VORTA_VEN.PEDIDO WHERE DATA_EMISSAO < :INICIO OR DATA_EMISSAO >= :HOJE",
               {{"INICIO", hoje.addDays(-20)}, {"HOJE", hoje}})
            .toInt(),
        0)
        << "period: the 20 days before today";
    const DataSet parametros =
        Query(db(), "SELECT LAYOUT_EXPORTACAO_DADOS, ROTEIRIZAR_PEDIDOS, ROTEIRIZAR_PEDIDOS_FILTRO, "
                    "CAMINHO_GRAVACAO_ARQUIVO_EXP FROM VORTA_VEN.PARAMETROS ORDER BY LAYOUT_EXPORTACAO_DADOS")
            .open();
    // Fatal, because the loop reads rows 0 to 4 by index.
    ASSERT_EQ(parametros.rowCount(), 5);
    for (int row = 0; row < 5; ++row) {
        // The rows are sorted by layout, so this holds when the layouts 1 to 5 occur once each
        // among the five companies.
        EXPECT_EQ(parametros.value(row, "LAYOUT_EXPORTACAO_DADOS").toInt(), row + 1);
        EXPECT_TRUE(QStringList({"E", "T", "F"})
                        .contains(parametros.value(row, "ROTEIRIZAR_PEDIDOS_FILTRO").toString()));
        EXPECT_FALSE(parametros.value(row, "ROTEIRIZAR_PEDIDOS").isNull());
        EXPECT_FALSE(parametros.value(row, "CAMINHO_GRAVACAO_ARQUIVO_EXP").toString().isEmpty());
    }
}

TEST_P(DemoTest, MostOrdersArePendingWhileSomeAreHeldBackCancelledOrSent) {
    hostdb::generateDemo(db(), options(800));
    const QDate hoje = today();
    // The pending list's rules, company by company.
    const QString pendentes =
        "SELECT COUNT(*) FROM VORTA_VEN.PEDIDO P "
        "JOIN VORTA_VEN.PARAMETROS PA ON PA.CODIGO_EMPRESA = P.CODIGO_EMPRESA "
        "JOIN VORTA_FIN.CLIENTE C ON C.CODIGO_CLIENTE = COALESCE(P.CODIGO_CLIENTE_REMESSA, P.CODIGO_CLIENTE) "
        "JOIN VORTA_FIN.TIPO_CLIENTE T ON T.SEQUENCIAL_TIPO_CLIENTE = C.SEQUENCIAL_TIPO_CLIENTE "
        "JOIN VORTA_MAT.ESTADO E ON E.UF = C.UF "
        "JOIN VORTA_VEN.CATEGORIA_PEDIDO CP ON CP.SEQUENCIAL_CATEGORIA_PEDIDO = "
        "P.SEQUENCIAL_CATEGORIA_PEDIDO "
        "JOIN VORTA_FIN.REPRESENTANTE R ON R.CODIGO_REPRESENTANTE = P.CODIGO_REPRESENTANTE "
        "WHERE P.CODIGO_EMPRESA = :EMPRESA AND P.FECHADO = 1 AND P.SITUACAO = PA.ROTEIRIZAR_PEDIDOS "
        "AND P.SITUACAO NOT IN ('C', 'R') AND COALESCE(P.SITUACAO_SINTEGRA, 'N') <> 'B' "
        "AND NOT EXISTS (SELECT 1 FROM VORTA_VEN.PEDIDO_INTEGRACAO I WHERE I.SEQUENCIAL_PEDIDO = "
        "P.SEQUENCIAL_PEDIDO) "
        "AND EXISTS (SELECT 1 FROM VORTA_VEN.ITEM_PEDIDO IT WHERE IT.SEQUENCIAL_PEDIDO = P.SEQUENCIAL_PEDIDO "
        "AND IT.ROTULO IS NULL) "
        "AND CASE PA.ROTEIRIZAR_PEDIDOS_FILTRO WHEN 'F' THEN P.DATA_FATURAMENTO WHEN 'E' THEN P.DATA_EMISSAO "
        "ELSE P.DATA_ENTREGA END BETWEEN :INICIO AND :FIM";
    int total = 0;
    for (int empresa = 1; empresa <= 5; ++empresa) {
        const int daEmpresa =
            count(QStringLiteral("VORTA_VEN.PEDIDO WHERE CODIGO_EMPRESA = %1").arg(empresa));
        // The date compared depends on the company's filter: F takes the billing date, E the
        // emission date, and the rest the delivery date. The window, 30 days back to 10 days
        // ahead, is wider than the 20-day emission period at both ends.
        const int pendente =
            scalar(pendentes,
                   {{"EMPRESA", empresa}, {"INICIO", hoje.addDays(-30)}, {"FIM", hoje.addDays(10)}})
                .toInt();
        // The division is on integers: with 161 orders the bound is 80, so at least 81 must be
        // pending.
        EXPECT_GT(pendente, daEmpresa / 2) << "company " << empresa;
        total += pendente;
    }
    // At least one order has to fall outside the pending lists, or the rules of the query would
    // not be exercised.
    EXPECT_LT(total, 800);
    const int bloqueados = count("VORTA_VEN.PEDIDO WHERE SITUACAO_SINTEGRA = 'B'");
    EXPECT_GT(bloqueados, 0);
    // Fewer than a tenth of the 800 orders may be blocked.
    EXPECT_LT(bloqueados, 80);
    EXPECT_GT(count("VORTA_VEN.PEDIDO WHERE SITUACAO = 'C'"), 0);
    // Orders with a row in this table drop out of the pending count above through its NOT EXISTS.
    EXPECT_GT(count("VORTA_VEN.PEDIDO_INTEGRACAO WHERE SITUACAO_INTEGRACAO = 'E'"), 0);
    // Weighed items always have a weight to divide by (the volumes rule).
    EXPECT_EQ(
        count(
            "VORTA_VEN.ITEM_PEDIDO I JOIN VORTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO "
            "WHERE I.TIPO_UNIDADE_MEDIDA <> 'U' AND COALESCE(I.PESO_MEDIO_ESTOQUE, P.PESO_LIQUIDO, 0) = 0"),
        0);
    // The order's value is the sum of its items' values.
    EXPECT_EQ(
        count("VORTA_VEN.PEDIDO P WHERE ABS(P.VALOR - (SELECT SUM(ROUND(I.QUANTIDADE * I.VALOR_UNITARIO, 2)) "
              "FROM VORTA_VEN.ITEM_PEDIDO I WHERE I.SEQUENCIAL_PEDIDO = P.SEQUENCIAL_PEDIDO)) > 0.011"),
        0);
    // Every telephone of a customer is there for the order lists.
    EXPECT_EQ(count("VORTA_FIN.CLIENTE C WHERE VORTA_VEN.PKG_ENTIDADE.TELEFONE_ENTIDADE(C.ID_ENTIDADE, NULL) "
                    "IS NULL"),
              0);
}

// As a host takes orders: numbers grow with the emission date and items follow their order.
TEST_P(DemoTest, OrdersAreWrittenDayAfterDayWithTheirItems) {
    hostdb::generateDemo(db(), options(300));
    // Fifteen instead of twenty leaves room for days of the period without an order.
    EXPECT_GE(count("(SELECT DISTINCT DATA_EMISSAO FROM VORTA_VEN.PEDIDO) D"), 15)
        << "spread over the period";
    // The join pairs each order with the ones of higher key, so a pair is compared once and equal
    // dates pass. The number of pairs grows with the square of the volume: 300 orders already give
    // 44,850.
    EXPECT_EQ(count("VORTA_VEN.PEDIDO A JOIN VORTA_VEN.PEDIDO B ON B.SEQUENCIAL_PEDIDO > A.SEQUENCIAL_PEDIDO "
                    "WHERE B.DATA_EMISSAO < A.DATA_EMISSAO"),
              0)
        << "a later key with an earlier date";
    // Numbers are compared within one company, so two companies may use the same number on
    // different dates.
    EXPECT_EQ(count("VORTA_VEN.PEDIDO A JOIN VORTA_VEN.PEDIDO B ON B.CODIGO_EMPRESA = A.CODIGO_EMPRESA "
                    "AND B.NUMERO_PEDIDO > A.NUMERO_PEDIDO WHERE B.DATA_EMISSAO < A.DATA_EMISSAO"),
              0)
        << "a company's later number with an earlier date";
    // The strict comparison lets several items of one order stand next to each other.
    EXPECT_EQ(count("VORTA_VEN.ITEM_PEDIDO A JOIN VORTA_VEN.ITEM_PEDIDO B "
                    "ON B.SEQUENCIAL_ITEM_PEDIDO > A.SEQUENCIAL_ITEM_PEDIDO "
                    "WHERE B.SEQUENCIAL_PEDIDO < A.SEQUENCIAL_PEDIDO"),
              0)
        << "an item written after a later order's";
}

TEST_P(DemoTest, EarlierImportsHoldRoutedOrdersAndCanBeUndoneUnlessShipped) {
    hostdb::generateDemo(db(), options(800));
    // Fatal, because the next check counts violations and would pass on an empty table.
    ASSERT_GT(count("VORTA_VEN.RETORNO_ROTEIRIZADOR"), 0);
    // NOT EXISTS also catches an order whose manifest key is null, since a null matches no
    // manifest.
    EXPECT_EQ(count("VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO L JOIN VORTA_VEN.PEDIDO P "
                    "ON P.SEQUENCIAL_PEDIDO = L.SEQUENCIAL_PEDIDO WHERE NOT EXISTS (SELECT 1 FROM "
                    "VORTA_VEN.ROMANEIO R "
                    "WHERE R.SEQUENCIAL_ROMANEIO = P.SEQUENCIAL_ROMANEIO)"),
              0);
    // The placeholder takes 1 for a shipped manifest and 0 for an open one. MIN over no rows gives
    // null, which the assertions below catch before the value is used as an import's key.
    const QString importacaoCom =
        "SELECT MIN(L.ID_RETORNO_ROTEIRIZADOR) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO L "
        "JOIN VORTA_VEN.PEDIDO P ON P.SEQUENCIAL_PEDIDO = L.SEQUENCIAL_PEDIDO "
        "JOIN VORTA_VEN.ROMANEIO R ON R.SEQUENCIAL_ROMANEIO = P.SEQUENCIAL_ROMANEIO WHERE R.EXPEDIDO = %1";
    const QVariant expedida = scalar(importacaoCom.arg(1));
    const QVariant aberta = scalar(importacaoCom.arg(0));
    ASSERT_FALSE(expedida.isNull());
    ASSERT_FALSE(aberta.isNull());
    const QString desfazer = "SELECT vorta_ven.pkg_romaneio.desfazer_roteirizados(:ID) FROM DUAL";
    // The undo function reports through its result: 0 when the import stays because its manifest
    // was shipped, 1 when it was undone. The count below confirms that the undone import's row is
    // gone.
    EXPECT_EQ(scalar(desfazer, {{"ID", expedida}}).toInt(), 0);
    EXPECT_EQ(scalar(desfazer, {{"ID", aberta}}).toInt(), 1);
    EXPECT_EQ(
        scalar("SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR WHERE ID_RETORNO_ROTEIRIZADOR = :ID",
               {{"ID", aberta}})
            .toInt(),
        0);
}

TEST_P(DemoTest, TheSameSeedGivesTheSameRowsAndAnotherSeedOthers) {
    Database& twin = makeDatabase(QStringLiteral("Gemeo"), true);
    Database& other = makeDatabase(QStringLiteral("Outra_Semente"), true);
    // The three calls agree in volume and options. The third differs in its seed alone, so a
    // difference in its rows must come from the seed.
    hostdb::generateDemo(db(), options(150, 7));
    hostdb::generateDemo(twin, options(150, 7));
    hostdb::generateDemo(other, options(150, 8));
    const QStringList rows = dump(db());
    // Keeps the comparisons from passing on nearly empty dumps.
    EXPECT_GT(rows.size(), 500);
    EXPECT_EQ(rows, dump(twin));
    EXPECT_NE(rows, dump(other));
}

TEST_P(DemoTest, SequencesContinueAfterTheGeneratedKeys) {
    hostdb::generateDemo(db(), options(50));
    // Fifty orders take the keys 1 to 50, so the next is 51. NEXTVAL uses up a value, so reading
    // it twice would give 52 the second time.
    EXPECT_EQ(scalar("SELECT VORTA_VEN.SQ_PEDIDO.NEXTVAL FROM DUAL").toInt(), 51);
    // The options do not set the number of manifests, so the highest key is read from the table.
    const int romaneios = scalar("SELECT MAX(SEQUENCIAL_ROMANEIO) FROM VORTA_VEN.ROMANEIO").toInt();
    EXPECT_EQ(scalar("SELECT VORTA_VEN.SQ_ROMANEIO.NEXTVAL FROM DUAL").toInt(), romaneios + 1);
    // The row count stands for the highest key here, which holds while customer keys run from 1
    // without gaps.
    EXPECT_EQ(scalar("SELECT VORTA_FIN.SQ_CLIENTE.NEXTVAL FROM DUAL").toInt(),
              count("VORTA_FIN.CLIENTE") + 1);
}

TEST_P(DemoTest, RefusesADatabaseThatAlreadyHoldsData) {
    hostdb::generateDemo(db(), options(20));
    EXPECT_THROW(hostdb::generateDemo(db(), options(20)), DatabaseError);
    // The refused call must leave the first data as it was: 20 orders, not 40.
    EXPECT_EQ(count("VORTA_VEN.PEDIDO"), 20);
}

TEST_P(DemoTest, JoinsTheCallersTransactionSoThatARollbackLeavesNothing) {
    std::vector<std::pair<int, int>> reported;
    hostdb::DemoOptions demo = options(2500);
    // The lambda keeps a reference to the local vector, which outlives the generation because both
    // end with this test.
    demo.onOrders = [&reported](int done, int total) { reported.emplace_back(done, total); };
    db().startTransaction();
    hostdb::generateDemo(db(), demo);
    EXPECT_TRUE(db().inTransaction()) << "the caller's transaction stays open";
    EXPECT_EQ(count("VORTA_VEN.PEDIDO"), 2500);
    // If the generation had committed on its own, this rollback would have nothing to undo and the
    // counts below would not be zero. The company count shows that the base data belongs to the
    // same transaction as the orders.
    db().rollback();
    EXPECT_EQ(count("VORTA_FIS.EMPRESA"), 0);
    EXPECT_EQ(count("VORTA_VEN.PEDIDO"), 0);
    // Progress comes after each full thousand and once more at the end, so 2500 orders give three
    // reports.
    const std::vector<std::pair<int, int>> expected = {{1000, 2500}, {2000, 2500}, {2500, 2500}};
    EXPECT_EQ(reported, expected);
}

INSTANTIATE_ENGINE_TEST_SUITE_P(DemoTest);

} // namespace
