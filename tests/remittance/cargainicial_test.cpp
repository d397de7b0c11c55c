// The initial master-data loads: which loads each layout offers, the lists the user marks from,
// the scratch keys the marks go to, the statements' choice of rows and the files written.
#include "operations/cargainicial.h"
#include "pathfindfixture.h"

#include <QDir>

using namespace remessateste;

namespace {

TEST(CargaDisponivel, LoadsOfEachLayout) {
    using ops::CargaInicial;
    using ops::Layout;
    struct Case {
        std::optional<Layout> layout;
        bool produtos;
        bool veiculos;
        bool clientes;
    };
    const Case casos[] = {
        {Layout::Pathfind, true, true, true},  {Layout::Roadnet, true, false, true},
        {Layout::Ravex, false, true, false},   {Layout::Generico, false, false, false},
        {Layout::Visilog, false, false, false}, {std::nullopt, false, false, false},
    };
    for (const Case& caso : casos) {
        const int codigo = caso.layout ? int(*caso.layout) : 0;
        EXPECT_EQ(ops::cargaDisponivel(caso.layout, CargaInicial::Produtos), caso.produtos) << codigo;
        EXPECT_EQ(ops::cargaDisponivel(caso.layout, CargaInicial::Veiculos), caso.veiculos) << codigo;
        EXPECT_EQ(ops::cargaDisponivel(caso.layout, CargaInicial::Clientes), caso.clientes) << codigo;
    }
}

// The column VALUES of every row of DADOS, as text.
QStringList coluna(const dbengine::DataSet& dados, const QString& nome) {
    QStringList valores;
    for (int linha = 0; linha < dados.rowCount(); ++linha)
        valores << dados.value(linha, nome).toString();
    return valores;
}

// The column names of DADOS in upper case (PostgreSQL gives them in lower case).
QStringList colunas(const dbengine::DataSet& dados) {
    QStringList nomes;
    for (const QString& nome : dados.fieldNames())
        nomes << nome.toUpper();
    return nomes;
}

// Over the sending's fixture: product families and groups with their materials and products,
// vehicles, and customers whose orders and delivery locations the customers load reads.
//   customer 100: two locations without coordinates (its own coordinates are taken)
//   customer 200: location 600 with coordinates; customer 300: only a location abroad
//   customer 400: only a cancelled order; customer 500: issued 01/02, invoiced 10/03 14:30
class CargaInicialTest : public PathfindTest {
protected:
    void prepareDatabase() override {
        PathfindTest::prepareDatabase();
        insere("VORTA_FIN.LOCAL_ENTREGA", {{"SEQUENCIAL_LOCAL_ENTREGA", 610},
                                           {"CODIGO_CLIENTE", 100},
                                           {"ENDERECO", "Rua Um"},
                                           {"NUMERO", "1"},
                                           {"CIDADE", "Campinas"},
                                           {"UF", "SP"},
                                           {"CEP", "13.010-111"}});
        insere("VORTA_FIN.LOCAL_ENTREGA", {{"SEQUENCIAL_LOCAL_ENTREGA", 611},
                                           {"CODIGO_CLIENTE", 100},
                                           {"ENDERECO", "Rua Dois"},
                                           {"NUMERO", "2"},
                                           {"CIDADE", "Campinas"},
                                           {"UF", "SP"},
                                           {"CEP", "1301022299"}});
        insere("VORTA_FIN.CLIENTE", {{"CODIGO_CLIENTE", 400}, {"RAZAO_SOCIAL", "Cancelado"}, {"UF", "SP"}});
        insere("VORTA_FIN.CLIENTE", {{"CODIGO_CLIENTE", 500},
                                     {"RAZAO_SOCIAL", "Zeta Atacado"},
                                     {"ENDERECO", "Rua Cinco"},
                                     {"NUMERO", "5"},
                                     {"CIDADE", "Sorocaba"},
                                     {"UF", "SP"},
                                     {"LATITUDE", "-23.5"},
                                     {"LONGITUDE", "-47.4"}});
        pedido(1008, {{"CODIGO_CLIENTE", 400}, {"SITUACAO", "C"}});
        pedido(1009, {{"CODIGO_CLIENTE", 500},
                      {"DATA_EMISSAO", dia(2, 1)},
                      {"DATA_FATURAMENTO", QDateTime(QDate(2026, 3, 10), QTime(14, 30))}});

        for (const auto& [codigo, nome] : {std::pair{1, "Alimentos"}, std::pair{2, "Limpeza"}})
            insere("VORTA_MAT.FAMILIA", {{"CODIGO_FAMILIA", codigo}, {"NOME", nome}});
        struct Grupo {
            int familia;
            int grupo;
            const char* nome;
            int ativo;
        };
        for (const Grupo& grupo : {Grupo{1, 10, "Grãos", 1}, Grupo{1, 20, "Doces", 1}, Grupo{2, 10, "Sabões", 1},
                                   Grupo{2, 20, "Desinfetantes", 1}, Grupo{2, 30, "Descontinuado", 0}})
            insere("VORTA_MAT.GRUPO", {{"CODIGO_FAMILIA", grupo.familia},
                                       {"CODIGO_GRUPO", grupo.grupo},
                                       {"NOME", grupo.nome},
                                       {"ATIVO", grupo.ativo}});

        insere("VORTA_FRO.MODELO", {{"CODIGO_MODELO", 1}, {"DESCRICAO", "Truck 24"}});
        insere("VORTA_FRO.PROPRIETARIO", {{"CODIGO_PROPRIETARIO", 1}, {"DESCRICAO", "Frota própria"}});
        insere("VORTA_FRO.DENOMINACAO", {{"CODIGO_DENOMINACAO", 1}, {"DESCRICAO", "Caminhão"}});
        insere("VORTA_FRO.EQUIPAMENTO", {{"CODIGO_EQUIPAMENTO", 30},
                                         {"NUMERO_PLACA", "XYZ 9876"},
                                         {"UF_PLACA", "SP"},
                                         {"CODIGO_MODELO", 1},
                                         {"CODIGO_PROPRIETARIO", 1},
                                         {"CODIGO_DENOMINACAO", 1},
                                         {"CAPACIDADE_CARGA", 12.5},
                                         {"CAPACIDADE_M3", 40.0}});
        insere("VORTA_FRO.EQUIPAMENTO", {{"CODIGO_EQUIPAMENTO", 7},
                                         {"NUMERO_PLACA", "ABC 1234"},
                                         {"UF_PLACA", "MG"},
                                         {"CAPACIDADE_CARGA", 1500.0},
                                         {"CAPACIDADE_M3", 0.5}});
        insere("VORTA_FRO.EQUIPAMENTO",
               {{"CODIGO_EQUIPAMENTO", 8}, {"NUMERO_PLACA", "OFF 0000"}, {"ATIVO_INATIVO", "I"}});
    }

    // The company's ROTEIRIZAR_PEDIDOS_FILTRO (null: none).
    void defineFiltro(const QVariant& filtro) {
        dbengine::Query(db(), "UPDATE VORTA_VEN.PARAMETROS SET ROTEIRIZAR_PEDIDOS_FILTRO = :F"
                              " WHERE CODIGO_EMPRESA = 1")
            .bind("F", filtro)
            .exec();
    }

    // The numbers of scratch key CHAVE, in order.
    QStringList chave(int numero) {
        return coluna(dbengine::Query(db(), "SELECT CAST(NUMERO AS BIGINT) AS NUMERO FROM VORTA.CLAUSULA_IN"
                                            " WHERE CHAVE = :CHAVE ORDER BY NUMERO")
                          .bind("CHAVE", numero)
                          .open(),
                      "NUMERO");
    }
};

INSTANTIATE_ENGINE_TEST_SUITE_P(CargaInicialTest);

TEST_P(CargaInicialTest, ListsTheUserMarksFrom) {
    const dbengine::DataSet grupos = ops::abreGruposCarga(db());
    EXPECT_EQ(colunas(grupos), QStringList({"CODIGO_GRUPO", "GRUPO", "CODIGO_FAMILIA", "FAMILIA"}));
    EXPECT_EQ(coluna(grupos, "GRUPO"), QStringList({"Grãos", "Doces", "Sabões", "Desinfetantes"}));
    EXPECT_EQ(coluna(grupos, "FAMILIA"), QStringList({"Alimentos", "Alimentos", "Limpeza", "Limpeza"}));

    const dbengine::DataSet veiculos = ops::abreVeiculosCarga(db());
    EXPECT_EQ(colunas(veiculos), QStringList({"CODIGO", "NUMERO_PLACA", "UF_PLACA", "MODELO", "PROPRIETARIO",
                                                  "DENOMINACAO", "ID_INTEGRACAO_RAVEX"}));
    EXPECT_EQ(coluna(veiculos, "CODIGO"), QStringList({"7", "30"})); // by code, the inactive one left out
    EXPECT_EQ(coluna(veiculos, "MODELO"), QStringList({"", "Truck 24"}));
    EXPECT_EQ(coluna(veiculos, "PROPRIETARIO"), QStringList({"", "Frota própria"}));
    EXPECT_EQ(coluna(veiculos, "DENOMINACAO"), QStringList({"", "Caminhão"}));
}

TEST_P(CargaInicialTest, MarksGoToTheirScratchKeysEmptiedFirst) {
    session::InsereClausulaIn(ops::chaveFamilias, 9);
    session::InsereClausulaIn(ops::chaveVeiculos, 99);
    EXPECT_EQ(ops::ColetaGruposSelecionados(db(), {{1, 10}, {2, 20}, {1, 20}}), 3);
    EXPECT_EQ(chave(ops::chaveFamilias), QStringList({"1", "2"}));
    EXPECT_EQ(chave(ops::chaveGrupos), QStringList({"10", "20"}));
    EXPECT_EQ(ops::ColetaVeiculosSelecionados(db(), {30, 7}), 2);
    EXPECT_EQ(chave(ops::chaveVeiculos), QStringList({"7", "30"}));
    EXPECT_EQ(chave(1).size(), 6); // the sending's marks are left alone

    EXPECT_EQ(ops::ColetaGruposSelecionados(db(), {}), 0);
    EXPECT_TRUE(chave(ops::chaveFamilias).isEmpty());
    EXPECT_TRUE(chave(ops::chaveGrupos).isEmpty());
    EXPECT_EQ(ops::ColetaVeiculosSelecionados(db(), {}), 0);
    EXPECT_TRUE(chave(ops::chaveVeiculos).isEmpty());
}

// The period applies to the date the company's filter names; cancelled orders and other companies'
// orders give no customer; every location of a customer is a row of its own.
TEST_P(CargaInicialTest, CustomersOfThePeriodByTheCompanysDate) {
    struct Case {
        QVariant filtro;
        QDate inicial;
        QDate final_;
        QStringList clientes;
    };
    const QDate dezDeMarco(2026, 3, 10);
    const Case casos[] = {
        {"E", dezDeMarco, dezDeMarco, {"100", "100", "200"}},
        {QVariant(), dezDeMarco, dezDeMarco, {"100", "100", "200"}},
        {"T", dezDeMarco, dezDeMarco, {"100", "100", "200"}},
        {"E", QDate(2026, 2, 1), QDate(2026, 2, 1), {"500"}},
        {"E", QDate(2026, 1, 1), QDate(2026, 12, 31), {"100", "100", "200", "500"}},
        {"E", QDate(2026, 3, 11), QDate(2026, 3, 31), {}},
        {"F", dezDeMarco, dezDeMarco, {"500"}}, // invoiced in the afternoon of the last day
        {"F", QDate(2026, 3, 9), QDate(2026, 3, 9), {}},
        {"F", QDate(2026, 2, 1), QDate(2026, 2, 1), {}},
    };
    for (const Case& caso : casos) {
        defineFiltro(caso.filtro);
        const dbengine::DataSet clientes = ops::abreClientesCarga(db(), codigoEmpresa, caso.inicial, caso.final_);
        EXPECT_EQ(coluna(clientes, "CODIGO_CLIENTE"), caso.clientes)
            << caso.filtro.toString().toStdString() << " " << caso.inicial.toString().toStdString();
    }
    EXPECT_TRUE(ops::abreClientesCarga(db(), 2, dezDeMarco, dezDeMarco).isEmpty()); // order 1005 is issued 10/03 too
}

TEST_P(CargaInicialTest, CustomerColumnsOfTheLoad) {
    defineFiltro("E");
    const QDate dezDeMarco(2026, 3, 10);
    const dbengine::DataSet clientes = ops::abreClientesCarga(db(), codigoEmpresa, dezDeMarco, dezDeMarco);
    EXPECT_EQ(colunas(clientes),
              QStringList({"CODIGO_CLIENTE", "RAZAO_SOCIAL", "ENDERECO", "MUNICIPIO", "BAIRRO", "ESTADO", "CEP",
                           "CANAL", "SITUACAO", "LATITUDE", "LONGITUDE", "HORA_INICIAL", "HORA_FINAL", "CNPJ"}));
    ASSERT_EQ(clientes.rowCount(), 3);
    // Customer 100 at each of its locations, with its own coordinates; 200 at its location with the
    // location's. The street is cut so that the number fits.
    EXPECT_EQ(coluna(clientes, "ENDERECO"), QStringList({"Rua Dois,2", "Rua Um,1",
                                                         "RODOVIA GOVERNADOR MÁRIO COVAS KM 282 GALPAO ,1500"}));
    EXPECT_EQ(coluna(clientes, "CEP"), QStringList({"1301022299", "13010111", "07034911"}));
    EXPECT_EQ(coluna(clientes, "LATITUDE"), QStringList({"-23.55052", "-23.55052", "-23.4543"}));
    EXPECT_EQ(coluna(clientes, "LONGITUDE"), QStringList({"-46.633308", "-46.633308", "-46.5333"}));
    EXPECT_EQ(coluna(clientes, "CANAL"), QStringList({"VAREJ", "VAREJ", ""}));
    EXPECT_EQ(coluna(clientes, "CNPJ"), QStringList({"12345678000190", "12345678000190", "98765432000110"}));
}

} // namespace
