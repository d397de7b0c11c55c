// The initial master-data loads: which loads each layout offers, the lists the user marks from,
// the scratch keys the marks go to, the statements' choice of rows and the files written.
#include "operations/cargainicial.h"
#include "pathfindfixture.h"
#include "remittance/arquivoremessa.h"
#include "remittance/cargainicial.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

using namespace remessateste;

namespace {

const QString erroVeiculos =
    "Não foi possível gerar o arquivo de remessa para veículos! \rOcorreu o seguinte erro: ";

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
//   customer 100: two locations, 610 with coordinates of its own (the customer's are taken)
//   customer 200: location 600 with coordinates; customer 300: only a location abroad
//   customer 400: only a cancelled order; customer 500: issued 01/02, invoiced 10/03 14:30
//   customer 600: a latitude only, location 620 with both; its one order (05/01/2027) has no
//   situation, which is not a cancelled one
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
                                           {"CEP", "13.010-111"},
                                           {"LATITUDE", "-22.90556"},
                                           {"LONGITUDE", "-47.06083"}});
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
        insere("VORTA_FIN.CLIENTE", {{"CODIGO_CLIENTE", 600},
                                     {"RAZAO_SOCIAL", "Meia Coordenada"},
                                     {"UF", "SP"},
                                     {"LATITUDE", "-10.1"}});
        insere("VORTA_FIN.LOCAL_ENTREGA", {{"SEQUENCIAL_LOCAL_ENTREGA", 620},
                                           {"CODIGO_CLIENTE", 600},
                                           {"ENDERECO", "Rua Seis"},
                                           {"NUMERO", "6"},
                                           {"CIDADE", "Jundiaí"},
                                           {"UF", "SP"},
                                           {"LATITUDE", "-20.2"},
                                           {"LONGITUDE", "-40.4"}});
        pedido(1008, {{"CODIGO_CLIENTE", 400}, {"SITUACAO", "C"}});
        pedido(1010, {{"CODIGO_CLIENTE", 600},
                      {"SITUACAO", QVariant()},
                      {"DATA_EMISSAO", QDateTime(QDate(2027, 1, 5), QTime(0, 0))}});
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

        // Materials of every family and group pair; products: two on one material, an inactive one,
        // one of a group not marked, a long description.
        struct Material {
            int codigo;
            int familia;
            int grupo;
        };
        for (const Material& material : {Material{1, 1, 10}, Material{2, 2, 20}, Material{3, 1, 20},
                                         Material{4, 2, 10}, Material{5, 2, 30}})
            insere("VORTA_MAT.MATERIAL", {{"CODIGO_MATERIAL", material.codigo},
                                          {"CODIGO_FAMILIA", material.familia},
                                          {"CODIGO_GRUPO", material.grupo}});
        struct Produto {
            int sequencial;
            const char* codigo;
            const char* descricao;
            int material;
            int situacao;
        };
        for (const Produto& produto :
             {Produto{11, "000123", "ARROZ TIPO 1 5KG", 1, 0}, Produto{12, "000124", "FEIJÃO CARIOCA 1KG", 1, 0},
              Produto{13, "000125", "ARROZ INTEGRAL", 1, 1}, Produto{14, "000200", "DESINFETANTE LAVANDA 2L", 2, 0},
              Produto{15, "000300", "BALA DE GOMA SORTIDA EMBALAGEM FAMÍLIA 1KG", 3, 0},
              Produto{16, "000400", "SABÃO EM BARRA", 4, 0}, Produto{17, "000500", "VELHO", 5, 0}})
            insere("VORTA_VEN.PRODUTO", {{"SEQUENCIAL_PRODUTO", produto.sequencial},
                                         {"CODIGO_PRODUTO", produto.codigo},
                                         {"DESCRICAO", produto.descricao},
                                         {"SEQUENCIAL_LINHA", produto.sequencial * 10},
                                         {"CODIGO_MATERIAL", produto.material},
                                         {"SITUACAO", produto.situacao},
                                         {"QUANTIDADE_CAIXA", 12.0},
                                         {"PESO_BRUTO", 5.125},
                                         {"PESO_LIQUIDO", 5.0}});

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

    // The company's layout, with its remittance folder.
    void defineLayout(ops::Layout layout) { defineParametros(int(layout), pastaRemessa()); }

    QStringList arquivosEscritos() const {
        return QDir(pastaRemessa()).entryList(QDir::Files | QDir::Hidden | QDir::System);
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
        {"E", QDate(2027, 1, 1), QDate(2027, 1, 31), {"600"}}, // an order without situation counts
    };
    for (const Case& caso : casos) {
        defineFiltro(caso.filtro);
        const dbengine::DataSet clientes = ops::abreClientesCarga(db(), codigoEmpresa, caso.inicial, caso.final_);
        EXPECT_EQ(coluna(clientes, "CODIGO_CLIENTE"), caso.clientes)
            << caso.filtro.toString().toStdString() << " " << caso.inicial.toString().toStdString();
    }
    EXPECT_TRUE(ops::abreClientesCarga(db(), 2, dezDeMarco, dezDeMarco).isEmpty()); // order 1005 is issued 10/03 too
}

// The period is read through the indexes (company, date) of both date columns: on the benchmark's
// hundreds of thousands of orders nothing scans the orders table.
TEST_P(CargaInicialTest, PeriodIsReadThroughTheDateIndexes) {
    if (!isSqlite())
        dbengine::Query(db(), "SET enable_seqscan = off").exec();
    dbengine::Query plano(db(), (isSqlite() ? "EXPLAIN QUERY PLAN " : "EXPLAIN ") + ops::sqlClientesCarga());
    for (const auto& [nome, valor] : ops::parametrosClientesCarga(1, QDate(2026, 3, 1), QDate(2026, 3, 31)))
        plano.bind(nome, valor);
    const dbengine::DataSet linhas = plano.open();
    QString texto;
    for (int linha = 0; linha < linhas.rowCount(); ++linha)
        texto += linhas.value(linha, linhas.fieldCount() - 1).toString() + u'\n';
    if (isSqlite()) {
        EXPECT_TRUE(texto.contains("INDEX IX_PEDIDO_EMPRESA_FATURAMENTO (CODIGO_EMPRESA=? AND DATA_FATURAMENTO>? AND "
                                   "DATA_FATURAMENTO<?)"))
            << texto.toStdString();
        EXPECT_TRUE(texto.contains(
            "INDEX IX_PEDIDO_EMPRESA_EMISSAO (CODIGO_EMPRESA=? AND DATA_EMISSAO>? AND DATA_EMISSAO<?)"))
            << texto.toStdString();
    } else {
        // On a table this small the server may read either index for either branch; the range
        // reaching the index condition is what shows the filter can use it.
        EXPECT_TRUE(texto.contains("Index Cond: ((codigo_empresa = 1) AND (data_faturamento >= "))
            << texto.toStdString();
        EXPECT_FALSE(texto.contains("Seq Scan on pedido")) << texto.toStdString();
    }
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

// A customer's coordinates go as a pair: its own when it has both (customer 100, whose location
// 610 has others), else the location's (customer 600 has a latitude only).
TEST_P(CargaInicialTest, CoordinatesArePairsOfOneSource) {
    defineFiltro("E");
    struct Case {
        QDate dia;
        QStringList latitudes;
        QStringList longitudes;
    };
    const Case casos[] = {
        {QDate(2026, 3, 10),
         {"-23.55052", "-23.55052", "-23.4543"},
         {"-46.633308", "-46.633308", "-46.5333"}},
        {QDate(2027, 1, 5), {"-20.2"}, {"-40.4"}},
    };
    for (const Case& caso : casos) {
        const dbengine::DataSet clientes = ops::abreClientesCarga(db(), codigoEmpresa, caso.dia, caso.dia);
        EXPECT_EQ(coluna(clientes, "LATITUDE"), caso.latitudes) << caso.dia.toString().toStdString();
        EXPECT_EQ(coluna(clientes, "LONGITUDE"), caso.longitudes) << caso.dia.toString().toStdString();
    }
}

// Vehicles: the plate without its blank, the code and situation zero-filled, the capacities with
// two implied decimals whatever the workstation's separators; the inactive vehicle is left out.
TEST_P(CargaInicialTest, VehiclesFileByteForByte) {
    ops::ColetaVeiculosSelecionados(db(), {30, 8, 7, 7});
    remessa::Estacao pontoDecimal;
    pontoDecimal.separadorDecimal = ".";
    pontoDecimal.separadorMilhar = ",";
    QByteArray primeiro;
    for (const remessa::Estacao& estacao : {remessa::Estacao{}, pontoDecimal}) {
        remessa::EstacaoTemporaria naEstacao(estacao);
        QLocale::setDefault(QLocale(estacao.separadorDecimal == "," ? QLocale::Portuguese : QLocale::English,
                                    estacao.separadorDecimal == "," ? QLocale::Brazil : QLocale::UnitedStates));
        const std::vector<QString> arquivos = remessa::cargaVeiculos(ctx(), 3);
        QLocale::setDefault(QLocale::c());
        ASSERT_EQ(arquivos.size(), 1u);
        const QByteArray bytes = conteudo(arquivos[0]);
        if (primeiro.isEmpty()) {
            EXPECT_EQ(arquivos[0], nomeDatado("REMESSA_VEICULO"));
            EXPECT_EQ(bytes, golden("carga_veiculo.txt", bytes));
            primeiro = bytes;
        }
        EXPECT_EQ(bytes, primeiro);
    }
    const QList<QByteArray> linhasVeiculos = linhas(primeiro);
    ASSERT_EQ(linhasVeiculos.size(), 2);
    EXPECT_EQ(linhasVeiculos[0], "ABC1234             000000000000007000000150000000000000000000000000050");
    EXPECT_EQ(linhasVeiculos[1], "XYZ9876             000000000000030000000001250000000000000000000004000");
    EXPECT_EQ(usuario_.texts(), QStringList({"Arquivo gerado com sucesso!", "Arquivo gerado com sucesso!"}));
    EXPECT_EQ(progresso_.encerramentos, 2);
}

// Families and groups are matched apart: marking 1/10 and 2/20 also loads 1/20 and 2/10.
TEST_P(CargaInicialTest, ProductsOfEveryMarkedFamilyWithEveryMarkedGroup) {
    struct Case {
        std::vector<ops::GrupoCarga> marcados;
        QStringList codigos;
    };
    const Case casos[] = {
        {{{1, 10}, {2, 20}}, {"000123", "000300", "000200", "000124", "000400"}},
        {{{1, 10}}, {"000123", "000124"}},
        {{{1, 20}}, {"000300"}},
        {{{2, 30}}, {"000500"}},
        {{{3, 10}}, {}},
    };
    for (const Case& caso : casos) {
        ops::ColetaGruposSelecionados(db(), caso.marcados);
        const dbengine::DataSet produtos = dbengine::Query(db(), remessa::sqlCargaInicialProduto()).open();
        EXPECT_EQ(coluna(produtos, "CODIGO_PRODUTO"), caso.codigos) << caso.marcados.size();
    }
}

TEST_P(CargaInicialTest, ProductsFilesOfEachLayout) {
    ops::ColetaGruposSelecionados(db(), {{1, 10}, {2, 20}});
    struct Case {
        ops::Layout layout;
        const char* golden;
        int largura;
    };
    for (const Case& caso : {Case{ops::Layout::Roadnet, "carga_produto_roadnet.txt", -1},
                             Case{ops::Layout::Pathfind, "carga_produto_pathfind.txt", 153}}) {
        defineLayout(caso.layout);
        QDir(pastaRemessa()).removeRecursively();
        usuario_.clear();
        const std::vector<QString> arquivos = remessa::cargaProdutos(ctx(), 2);
        ASSERT_EQ(arquivos, std::vector<QString>{nomeDatado("REMESSA_PRODUTO")}) << caso.golden;
        const QByteArray bytes = conteudo(arquivos[0]);
        EXPECT_EQ(bytes, golden(caso.golden, bytes));
        const QList<QByteArray> linhasProdutos = linhas(bytes);
        ASSERT_EQ(linhasProdutos.size(), 5) << caso.golden;
        if (caso.largura > 0) {
            for (const QByteArray& linha : linhasProdutos)
                EXPECT_EQ(linha.size(), caso.largura);
        }
        EXPECT_EQ(usuario_.texts(), QStringList{"Arquivo gerado com sucesso!"}) << caso.golden;
    }
    // The Roadnet line keeps the value as read, a semicolon after each field.
    const QList<QByteArray> roadnet = linhas(conteudo(caminhoGolden("carga_produto_roadnet.txt")));
    EXPECT_EQ(roadnet.value(0), "000123;ARROZ TIPO 1 5KG;");
    EXPECT_EQ(roadnet.value(1), "000300;BALA DE GOMA SORTIDA EMBALAGEM;");
}

// Customers of the period in both forms; customer 100 is written once per location.
TEST_P(CargaInicialTest, CustomersFilesOfEachLayout) {
    defineFiltro("E");
    struct Case {
        ops::Layout layout;
        const char* golden;
        QStringList mensagens;
    };
    for (const Case& caso : {Case{ops::Layout::Pathfind, "carga_cliente_pathfind.txt", {}},
                             Case{ops::Layout::Roadnet, "carga_cliente_roadnet.txt", {"Arquivo gerado com sucesso!"}}}) {
        defineLayout(caso.layout);
        QDir(pastaRemessa()).removeRecursively();
        usuario_.clear();
        const std::vector<QString> arquivos =
            remessa::cargaClientes(ctx(), QDate(2026, 3, 1), QDate(2026, 3, 31));
        ASSERT_EQ(arquivos, std::vector<QString>{nomeDatado("REMESSA_CLIENTE")}) << caso.golden;
        const QByteArray bytes = conteudo(arquivos[0]);
        EXPECT_EQ(bytes, golden(caso.golden, bytes));
        const QList<QByteArray> linhasClientes = linhas(bytes);
        ASSERT_EQ(linhasClientes.size(), 3) << caso.golden;
        EXPECT_EQ(linhasClientes[0].mid(0, 17), "10100            ");
        EXPECT_EQ(linhasClientes[1].mid(0, 17), "10100            ");
        EXPECT_EQ(linhasClientes[2].mid(0, 17), "10200            ");
        EXPECT_EQ(usuario_.texts(), caso.mensagens) << caso.golden;
    }
    EXPECT_EQ(linhas(conteudo(caminhoGolden("carga_cliente_roadnet.txt"))).value(0).mid(193, 22),
              "-23,55052  -46,633308 ");
}

// What stops a load before anything is written: a load the layout does not offer, no remittance
// folder, no mark. The user is told once and no file appears.
TEST_P(CargaInicialTest, MessagesThatStopALoad) {
    const QString semPasta = remessa::mensagemSemPasta();
    const QString semRegistro = "OPERAÇÃO NÃO PERMITIDA! É necessário selecionar ao menos um registro. Por favor verifique.";
    const QString semVeiculo = "OPERAÇÃO NÃO PERMITIDA! É necessário selecionar ao menos um veículo. Por favor verifique.";
    EXPECT_EQ(remessa::mensagemSemRegistroMarcado(), semRegistro);
    EXPECT_EQ(remessa::mensagemSemVeiculoMarcado(), semVeiculo);
    const auto produtos = [&](int marcados) { return remessa::cargaProdutos(ctx(), marcados); };
    const auto veiculos = [&](int marcados) { return remessa::cargaVeiculos(ctx(), marcados); };
    const auto clientes = [&](int) { return remessa::cargaClientes(ctx(), QDate(2026, 3, 1), QDate(2026, 3, 31)); };
    struct Case {
        QVariant layout;
        bool comPasta;
        std::function<std::vector<QString>(int)> carga;
        int marcados;
        QString mensagem;
    };
    const Case casos[] = {
        {3, true, produtos, 0, semRegistro},
        {5, true, produtos, 0, semRegistro},
        {3, true, veiculos, 0, semVeiculo},
        {3, false, produtos, 2, semPasta},
        {5, false, produtos, 0, semPasta},
        {3, false, veiculos, 2, semPasta},
        {5, false, clientes, 0, semPasta},
        {5, true, veiculos, 2, "Carga de veículos não disponível para o layout da empresa."},
        {4, true, produtos, 2, "Carga de produtos não disponível para o layout da empresa."},
        {4, true, clientes, 0, "Carga de clientes não disponível para o layout da empresa."},
        {1, true, clientes, 0, "Carga de clientes não disponível para o layout da empresa."},
        {QVariant(), true, veiculos, 2, "Carga de veículos não disponível para o layout da empresa."},
    };
    ops::ColetaGruposSelecionados(db(), {{1, 10}});
    ops::ColetaVeiculosSelecionados(db(), {7});
    for (const Case& caso : casos) {
        defineParametros(caso.layout, caso.comPasta ? pastaRemessa() : QString());
        usuario_.clear();
        EXPECT_TRUE(caso.carga(caso.marcados).empty()) << caso.mensagem.toStdString();
        EXPECT_EQ(usuario_.texts(), QStringList{caso.mensagem});
        EXPECT_TRUE(arquivosEscritos().isEmpty()) << caso.mensagem.toStdString();
    }
    // Under Ravex the vehicles go to the web service, never to a file.
    defineLayout(ops::Layout::Ravex);
    usuario_.clear();
    EXPECT_TRUE(remessa::cargaVeiculos(ctx(), 2).empty());
    EXPECT_EQ(usuario_.texts().size(), 1);
    EXPECT_TRUE(arquivosEscritos().isEmpty());
}

// A writer that cannot create its file shows its own error text and the load ends with no file.
TEST_P(CargaInicialTest, FileThatCannotBeCreated) {
    ops::ColetaGruposSelecionados(db(), {{1, 10}});
    ops::ColetaVeiculosSelecionados(db(), {7});
    defineLayout(ops::Layout::Pathfind);
    struct Case {
        const char* prefixo;
        QString textoErro;
        std::function<std::vector<QString>()> carga;
    };
    const Case casos[] = {
        {"REMESSA_VEICULO", erroVeiculos, [&] { return remessa::cargaVeiculos(ctx(), 1); }},
        {"REMESSA_PRODUTO", erroProdutos, [&] { return remessa::cargaProdutos(ctx(), 1); }},
        {"REMESSA_CLIENTE", erroClientes,
         [&] { return remessa::cargaClientes(ctx(), QDate(2026, 3, 1), QDate(2026, 3, 31)); }},
    };
    for (const Case& caso : casos) {
        usuario_.clear();
        progresso_.encerramentos = 0;
        bloqueiaNome(caso.prefixo);
        EXPECT_TRUE(caso.carga().empty()) << caso.prefixo;
        ASSERT_EQ(usuario_.texts().size(), 1) << caso.prefixo;
        EXPECT_TRUE(usuario_.texts()[0].startsWith(caso.textoErro)) << usuario_.texts()[0].toStdString();
        EXPECT_EQ(progresso_.encerramentos, 1) << caso.prefixo; // the panel is hidden all the same
    }
}

// Takes the final name of the file being written with a folder as soon as the writer names it, so
// that the file cannot be published under it.
class ProgressoQueOcupaONome : public ProgressoGravado {
public:
    void setLabel(const QString& label) override {
        ProgressoGravado::setLabel(label);
        const QString inicio = QStringLiteral("Gerando arquivo ");
        const QString fim = QStringLiteral("...");
        if (label.startsWith(inicio) && label.endsWith(fim))
            QDir().mkpath(label.mid(inicio.size(), label.size() - inicio.size() - fim.size()));
    }
};

// A file written whole but not published under its final name is an error of the writer: the user
// is told that and not that the file was generated, no file is given and the panel is hidden.
TEST_P(CargaInicialTest, FileThatCannotBePublished) {
    ops::ColetaGruposSelecionados(db(), {{1, 10}});
    ops::ColetaVeiculosSelecionados(db(), {7});
    defineFiltro("E");
    ProgressoQueOcupaONome progresso;
    const ops::OperationContext contexto{db(), usuario_, progresso, empresa_};
    struct Case {
        ops::Layout layout;
        const char* prefixo;
        QString textoErro;
        std::function<std::vector<QString>()> carga;
    };
    const Case casos[] = {
        {ops::Layout::Pathfind, "REMESSA_VEICULO", erroVeiculos,
         [&] { return remessa::cargaVeiculos(contexto, 1); }},
        {ops::Layout::Pathfind, "REMESSA_PRODUTO", erroProdutos,
         [&] { return remessa::cargaProdutos(contexto, 1); }},
        {ops::Layout::Roadnet, "REMESSA_PRODUTO", erroProdutos,
         [&] { return remessa::cargaProdutos(contexto, 1); }},
        {ops::Layout::Roadnet, "REMESSA_CLIENTE", erroClientes,
         [&] { return remessa::cargaClientes(contexto, QDate(2026, 3, 1), QDate(2026, 3, 31)); }},
    };
    for (const Case& caso : casos) {
        defineLayout(caso.layout);
        QDir(pastaRemessa()).removeRecursively();
        usuario_.clear();
        progresso.encerramentos = 0;
        const std::string nome = caso.prefixo + std::string(" ") + std::to_string(int(caso.layout));
        EXPECT_TRUE(caso.carga().empty()) << nome;
        ASSERT_EQ(usuario_.texts("error").size(), 1) << nome;
        EXPECT_TRUE(
            usuario_.texts("error")[0].startsWith(caso.textoErro + "Não foi possível gravar o arquivo "))
            << usuario_.texts("error")[0].toStdString();
        EXPECT_FALSE(usuario_.texts().contains(remessa::mensagemArquivoGerado())) << nome;
        EXPECT_TRUE(QFileInfo(nomeDatado(caso.prefixo)).isDir()) << nome; // nothing took the folder's place
        EXPECT_EQ(progresso.encerramentos, 1) << nome;
    }
}

} // namespace
