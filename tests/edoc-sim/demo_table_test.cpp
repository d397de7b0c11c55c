// The demo's invoice-server wiring: the demo data's settings and the shipped table of answers.
#include "enginetest.h"
#include "table.h"

#include "hostdb/hostdb.h"

#include <QDir>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

using dbengine::DataSet;
using dbengine::Query;

namespace {

// Checks that the demo database, the shipped table of simulator answers and the script that
// generates this table agree with each other. The fixture fills a database with demo data, and the
// tests query it and compare the rows with the loaded table, or the script's output with the
// file's bytes. A change to the demo customers or to the script therefore needs a newly generated
// table.
std::string commandOutput(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    // Appending by length keeps the output byte for byte, even with zero bytes in it.
    for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, read);
    // Waits for the command to end. Its exit status is not used, so a failing script shows up as
    // text that differs from the table.
    pclose(pipe);
    return output;
}

std::string shippedTable() {
    std::ifstream input(DEMO_TABLE_FILE, std::ios::binary);
    std::ostringstream text;
    text << input.rdbuf();
    return text.str();
}

// The demo database as `roteirizacao open` makes it.
class DemoInvoiceServer : public EngineTest {
protected:
    void prepareDatabase() override {
        hostdb::DemoOptions defaults;
        defaults.exportFolder = QDir::temp().filePath(QStringLiteral("roteirizacao-demo"));
        hostdb::generateDemo(db(), defaults);
    }
};

TEST_P(DemoInvoiceServer, EveryCompanyReachesTheLocalSimulatorWithDemoCredentials) {
    // The LEFT JOIN keeps a company without parameters as a row with null settings, which then
    // fails the checks below instead of going unnoticed.
    const DataSet parametros =
        Query(db(), "SELECT E.CODIGO_EMPRESA, P.EDOC_HOST, P.EDOC_PORTA, P.EDOC_GRUPO, "
                    "P.EDOC_USUARIO, P.EDOC_SENHA FROM VORTA_FIS.EMPRESA E "
                    "LEFT JOIN VORTA_NFE.PARAMETROS P ON P.CODIGO_EMPRESA = E.CODIGO_EMPRESA")
            .open();
    ASSERT_EQ(parametros.rowCount(), 5);
    for (int row = 0; row < parametros.rowCount(); ++row) {
        SCOPED_TRACE(parametros.value(row, "CODIGO_EMPRESA").toInt());
        EXPECT_EQ(parametros.value(row, "EDOC_HOST").toString(), "http://127.0.0.1");
        EXPECT_EQ(parametros.value(row, "EDOC_PORTA").toInt(), 8581);
        for (const char* column : {"EDOC_GRUPO", "EDOC_USUARIO", "EDOC_SENHA"})
            EXPECT_FALSE(parametros.value(row, column).toString().isEmpty()) << column;
    }
}

TEST_P(DemoInvoiceServer, ShippedTableAnswersEveryCompanyCustomerWithAMixOfOutcomes) {
    const edocsim::Table table = edocsim::Table::load(DEMO_TABLE_FILE);
    // CHECADOS is a subquery rather than a join so that customers without orders stay in the
    // result, with a count of 0.
    const DataSet clientes =
        Query(db(),
              "SELECT C.CGC, C.INSCRICAO_ESTADUAL, C.CODIGO_CLIENTE, "
              "(SELECT COUNT(*) FROM VORTA_VEN.PEDIDO P JOIN VORTA_VEN.CATEGORIA_PEDIDO CP "
              "ON CP.SEQUENCIAL_CATEGORIA_PEDIDO = P.SEQUENCIAL_CATEGORIA_PEDIDO "
              "WHERE P.CODIGO_CLIENTE = C.CODIGO_CLIENTE AND CP.CONSULTA_SIT_CLIENTE_SEFAZ > 0) AS CHECADOS "
              "FROM VORTA_FIN.CLIENTE C WHERE C.TIPO_PESSOA = 'J' ORDER BY C.CODIGO_CLIENTE")
            .open();
    ASSERT_GT(clientes.rowCount(), 100);
    // Equal sizes, together with the lookup of every customer below, leave no room for foreign
    // entries as long as each CGC is distinct.
    EXPECT_EQ(table.size(), std::size_t(clientes.rowCount())) << "nothing but the demo's customers";
    // Gathers only the kinds met by customers whose order category asks for the check, the ones a
    // demo user can run into.
    std::set<edocsim::Kind> checkedKinds;
    for (int row = 0; row < clientes.rowCount(); ++row) {
        const std::string cgc = clientes.value(row, "CGC").toString().toStdString();
        const edocsim::Entry* entry = table.find(cgc);
        ASSERT_NE(entry, nullptr) << cgc;
        if (clientes.value(row, "CHECADOS").toInt() > 0)
            checkedKinds.insert(entry->kind);
        // Several registrations: one of them is the customer's own, or the answer shows a block.
        const std::string ie =
            edocsim::digitsOf(clientes.value(row, "INSCRICAO_ESTADUAL").toString().toStdString());
        // For instance customer 34, as 34 % 20 = 14: its second block must carry its own
        // registration with cSit 1.
        if (entry->kind == edocsim::Kind::Varias &&
            clientes.value(row, "CODIGO_CLIENTE").toInt() % 20 == 14) {
            // Stops here on a wrong count, since the next lines index the second block.
            ASSERT_EQ(entry->blocks.size(), 2u);
            EXPECT_EQ(entry->blocks[1].ie, ie);
            EXPECT_EQ(entry->blocks[1].cSit, "1");
        }
    }
    for (const edocsim::Kind kind :
         {edocsim::Kind::Habilitado, edocsim::Kind::NaoHabilitado, edocsim::Kind::Varias,
          edocsim::Kind::NaoEncontrado, edocsim::Kind::Excecao})
        EXPECT_TRUE(checkedKinds.contains(kind))
            << "kind " << int(kind) << " among customers of checked orders";
}

TEST_P(DemoInvoiceServer, ShippedTableIsWhatTheGeneratorMakesOfTheDemoData) {
    // The single quotes protect paths and URL from the shell, so none of them may contain one.
    // Error output is merged in, which makes a script's complaint visible in the failed
    // comparison.
    const std::string command = "ROTEIRIZACAO='" ROTEIRIZACAO_BINARY "' '" DEMO_TABLE_SCRIPT "' --db '" +
                                url().toStdString() + "' 2>&1";
    EXPECT_EQ(commandOutput(command), shippedTable());
}

INSTANTIATE_ENGINE_TEST_SUITE_P(DemoInvoiceServer);

} // namespace
