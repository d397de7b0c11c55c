// The operations core: the company context every operation reads its settings from, the
// transaction guard, and the console's progress line.
#include "dbengine/query.h"
#include "enginetest.h"
#include "operations/companycontext.h"
#include "operations/errors.h"
#include "operations/progress.h"
#include "operations/transaction.h"

#include <QTemporaryFile>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

using dbengine::Query;

namespace {

class CompanyContextTest : public EngineTest {
protected:
    void prepareDatabase() override {
        exec(
            "INSERT INTO VORTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'Distribuidora Norte')");
        exec("INSERT INTO VORTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (2, 'Sem Parametros')");
        Query parametros(db(), R"(
INSERT INTO VORTA_VEN.PARAMETROS (CODIGO_EMPRESA, LAYOUT_EXPORTACAO_DADOS, CAMINHO_GRAVACAO_ARQUIVO_EXP,
  ROTEIRIZAR_PEDIDOS_FILTRO, ID_TIPO_DESPESA_PEDAGIO, UTILIZA_MONITORAMENTO_VIAGEM, ID_API_RAVEX,
  ID_EMPRESA_RAVEX)
VALUES (1, 3, :PASTA, 'E', 12, 1, NULL, :RAVEX))");
        parametros.bind("PASTA", "/srv/remessa");
        parametros.bind("RAVEX", "");
        parametros.exec();
    }
    void exec(const QString& sql) { Query(db(), sql).exec(); }
};

TEST_P(CompanyContextTest, ReadsTheCompanyAndItsParameterRowTyped) {
    const ops::CompanyContext empresa = ops::loadCompanyContext(db(), 1);
    EXPECT_TRUE(empresa.cadastrada());
    EXPECT_TRUE(empresa.temParametros());
    EXPECT_EQ(empresa.codigo(), 1);
    EXPECT_EQ(empresa.nome(), "DISTRIBUIDORA NORTE");
    EXPECT_EQ(empresa.layout(), ops::Layout::Pathfind);
    EXPECT_EQ(empresa.pastaRemessa(), "/srv/remessa");
    EXPECT_EQ(empresa.filtroDataPedidos(), "E");
    EXPECT_EQ(empresa.tipoDespesaPedagio(), 12);
    EXPECT_TRUE(empresa.utilizaMonitoramentoViagem());
    // Missing values, whether null or empty text, read as missing.
    EXPECT_EQ(empresa.apiRavex(), std::nullopt);
    EXPECT_TRUE(empresa.parametro("ID_EMPRESA_RAVEX").isNull());
    EXPECT_TRUE(empresa.roteirizarPedidos().isEmpty());
    EXPECT_EQ(empresa.parametros().rowCount(), 1);
}

TEST_P(CompanyContextTest, CompanyWithoutParametersOrUnknown) {
    struct Case {
        int codigo;
        bool cadastrada;
    };
    for (const Case& caso : {Case{2, true}, Case{99, false}}) {
        SCOPED_TRACE(caso.codigo);
        const ops::CompanyContext empresa = ops::loadCompanyContext(db(), caso.codigo);
        EXPECT_EQ(empresa.cadastrada(), caso.cadastrada);
        EXPECT_FALSE(empresa.temParametros());
        EXPECT_EQ(empresa.layout(), std::nullopt);
        EXPECT_TRUE(empresa.parametro("LAYOUT_EXPORTACAO_DADOS").isNull());
        EXPECT_FALSE(empresa.utilizaMonitoramentoViagem());
    }
}

TEST_P(CompanyContextTest, RequireCompanyRefusesAnUnknownOneWithAMessageForTheUser) {
    EXPECT_EQ(ops::requireCompany(db(), 2).codigo(), 2);
    try {
        ops::requireCompany(db(), 99);
        FAIL() << "an unknown company was accepted";
    } catch (const ops::OperationError& error) {
        EXPECT_EQ(error.message(), "Empresa 99 não encontrada.");
    }
}

INSTANTIATE_ENGINE_TEST_SUITE_P(CompanyContextTest);

class TransactionGuardTest : public RawEngineTest {
protected:
    void prepareDatabase() override { Query(db(), "CREATE TABLE VORTA.T (N INTEGER)").exec(); }
    int rows() { return Query(db(), "SELECT COUNT(*) FROM VORTA.T").open().value(0, 0).toInt(); }
    void insertRow() { Query(db(), "INSERT INTO VORTA.T (N) VALUES (1)").exec(); }
};

TEST_P(TransactionGuardTest, RollsBackWhenLeftByAnErrorAndKeepsWhatWasCommitted) {
    try {
        ops::TransactionGuard transaction(db());
        insertRow();
        throw ops::OperationError("falhou no meio");
    } catch (const ops::OperationError&) {
    }
    EXPECT_FALSE(db().inTransaction());
    EXPECT_EQ(rows(), 0);

    {
        ops::TransactionGuard transaction(db());
        insertRow();
        transaction.commit();
    }
    EXPECT_EQ(rows(), 1);
}

INSTANTIATE_ENGINE_TEST_SUITE_P(TransactionGuardTest);

// The console's progress line goes to a terminal only: scripts reading standard error see
// nothing of it.
TEST(ConsoleProgressTest, WritesNothingWhenStandardErrorIsNotATerminal) {
    QTemporaryFile capture;
    ASSERT_TRUE(capture.open());
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(capture.handle(), STDERR_FILENO);
    {
        ops::ConsoleProgress progress;
        progress.start("Gerando arquivo", 10);
        for (int i = 0; i < 10; ++i)
            progress.step();
        progress.finish();
    }
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    EXPECT_EQ(capture.size(), 0);
}

} // namespace
