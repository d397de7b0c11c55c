// The Pathfind remittance files: their bytes from the fixture's marked orders, the statements'
// choice of rows, the numbers as the statements give them, dated names and the writers' errors.
#include "operations/errors.h"
#include "pathfindfixture.h"
#include "remittance/arquivoremessa.h"
#include "remittance/envio.h"
#include "remittance/escritores.h"
#include "remittance/pathfind.h"

#include <cmath>

using namespace remessa;
using namespace remessateste;

namespace {

// A field of a line: POSICAO counted from 1, as the layouts give it.
QByteArray campo(const QByteArray& linha, int posicao, int largura) {
    return linha.mid(posicao - 1, largura);
}

TEST(TextoDecimal, NumbersAsTheStatementsWriteThem) {
    struct Case {
        QVariant valor;
        int casas;
        const char* esperado;
    };
    const Case casos[] = {
        {0.5, 2, ".50"},
        {120.0, 2, "120.00"},
        {0.0, 2, ".00"},
        {1234.5, 3, "1234.500"},
        {2.675, 2, "2.68"},
        {1.005, 2, "1.01"},
        {99.995, 2, "100.00"},
        {0.9999, 3, "1.000"},
        {-0.5, 2, "-.50"},
        {-12.345, 2, "-12.35"},
        {-0.001, 2, ".00"},
        {0.1 + 0.2, 2, ".30"},
        {qlonglong(7), 2, "7.00"},
        {QString("3.14159"), 3, "3.142"},
        {1e15, 2, "1000000000000000.00"},
        {QVariant(), 2, ""},
    };
    for (const Case& caso : casos)
        EXPECT_EQ(textoDecimal(caso.valor, caso.casas), QString(caso.esperado))
            << caso.valor.toString().toStdString();
}

INSTANTIATE_ENGINE_TEST_SUITE_P(PathfindTest);

TEST_P(PathfindTest, FilesOfASendingByteForByte) {
    const QString clientes = GeraRemessaCliente(ctx(), pastaRemessa(), codigoEmpresa);
    GeraRemessaProduto(ctx(), pastaRemessa(), codigoEmpresa, ModoEnvio);
    const QString pedidos = GeraRemessaPedido(ctx(), pastaRemessa(), codigoEmpresa);

    EXPECT_EQ(clientes, nomeDatado("REMESSA_CLIENTE"));
    EXPECT_EQ(pedidos, nomeDatado("REMESSA_PEDIDO"));
    const QByteArray bytesClientes = conteudo(clientes);
    const QByteArray bytesProdutos = conteudo(nomeDatado("REMESSA_PRODUTO"));
    const QByteArray bytesPedidos = conteudo(pedidos);
    EXPECT_EQ(bytesClientes, golden("pathfind_cliente.txt", bytesClientes));
    EXPECT_EQ(bytesProdutos, golden("pathfind_produto.txt", bytesProdutos));
    EXPECT_EQ(bytesPedidos, golden("pathfind_pedido.txt", bytesPedidos));

    // Customers: 100 once (two of its orders), 200 at its own address and at its location; 300 is
    // abroad. Names folded, the ampersand dropped with the blanks around it kept.
    const QList<QByteArray> linhasClientes = linhas(bytesClientes);
    ASSERT_EQ(linhasClientes.size(), 3);
    for (const QByteArray& linha : linhasClientes)
        EXPECT_EQ(linha.size(), 237);
    EXPECT_EQ(campo(linhasClientes[0], 1, 17), "10100            ");
    EXPECT_EQ(campo(linhasClientes[0], 18, 30), "Acao Comercio  Filhos Ltda.   ");
    EXPECT_EQ(campo(linhasClientes[0], 48, 50).trimmed(), "RUA DAS FLORES123");
    EXPECT_EQ(campo(linhasClientes[0], 178, 16), "01305100  VAREJ0");
    EXPECT_EQ(campo(linhasClientes[0], 194, 44), "-23.55052  -46.633308 0000000012345678000190");
    EXPECT_EQ(campo(linhasClientes[1], 18, 30), "CONFECCOES BRASILIA DO NORTE L");
    // A long street without a number keeps its first 49 characters.
    EXPECT_EQ(campo(linhasClientes[1], 48, 50), "AVENIDA PRESIDENTE JUSCELINO KUBITSCHEK DE OLIVEI ");
    EXPECT_EQ(campo(linhasClientes[1], 193, 1), "1");
    // A long street with a number is cut so that the number fits.
    EXPECT_EQ(campo(linhasClientes[2], 48, 50), "RODOVIA GOVERNADOR MARIO COVAS KM 282 GALPAO 1500 ");

    const QList<QByteArray> linhasProdutos = linhas(bytesProdutos);
    ASSERT_EQ(linhasProdutos.size(), 6); // 1001: two active products; 1002, 1004: one; 1003: two
    for (const QByteArray& linha : linhasProdutos)
        EXPECT_EQ(linha.size(), 153);
    EXPECT_EQ(campo(linhasProdutos[0], 26, 30), "A\xE7\xFA"
                                                "car Cristal Refinado Especi");
    EXPECT_EQ(campo(linhasProdutos[0], 86, 37), "  120.0000000000005.25000000000000.50");
    EXPECT_EQ(campo(linhasProdutos[1], 1, 5), "P-002");

    // Orders: by customer, then order number; 1007 has no items. 1001 carries three items.
    const QList<QByteArray> linhasPedidos = linhas(bytesPedidos);
    ASSERT_EQ(linhasPedidos.size(), 4);
    EXPECT_EQ(linhasPedidos[0].size(), 118 + 3 * 68);
    EXPECT_EQ(campo(linhasPedidos[1], 44, 15), "000000000001003");
    EXPECT_EQ(campo(linhasPedidos[2], 36, 23), "20260310000000000001002"); // no delivery date: issued
    EXPECT_EQ(campo(linhasPedidos[3], 44, 15), "000000000001004");
    EXPECT_EQ(campo(linhasPedidos[0], 110, 9), "002596.95");
    EXPECT_EQ(campo(linhasPedidos[0], 118 + 68 + 1, 68),
              "P-002          00000001234.500000000000000000" + QByteArray(16, '0') + "1235.00");

    EXPECT_EQ(usuario_.texts(), QStringList{"Arquivos gerados com sucesso!"});
    EXPECT_EQ(progresso_.encerramentos, 2); // after the products and after the orders
}

TEST_P(PathfindTest, ProgressOfTheOrdersFile) {
    const QString pedidos = GeraRemessaPedido(ctx(), pastaRemessa(), codigoEmpresa);
    EXPECT_EQ(progresso_.rotulos, QStringList({"...", "Gerando arquivo " + pedidos + "..."}));
    EXPECT_EQ(progresso_.maximo, 4);
    EXPECT_EQ(progresso_.posicoes, (std::vector<int>{0, 0, 1, 2, 3}));
}

// The statements take the orders of scratch key 1, whatever the records of the sending hold: an
// order hidden from the grid but marked is written, an unmarked one is not.
TEST_P(PathfindTest, ScratchKeyDecidesWhatIsWritten) {
    struct Case {
        QList<int> marcados;
        int clientes;
        int produtos;
        QList<QByteArray> pedidos;
    };
    const Case casos[] = {
        {{1004}, 0, 1, {"000000000001004"}},
        {{1006}, 1, 1, {"000000000001006"}},
        {{1003, 1002}, 2, 3, {"000000000001003", "000000000001002"}},
        {{1007}, 1, 0, {}},
        {{}, 0, 0, {}},
    };
    for (const Case& caso : casos) {
        marca(caso.marcados);
        QDir(pastaRemessa()).removeRecursively();
        const QString clientes = GeraRemessaCliente(ctx(), pastaRemessa(), codigoEmpresa);
        GeraRemessaProduto(ctx(), pastaRemessa(), codigoEmpresa, ModoEnvio);
        const QString pedidos = GeraRemessaPedido(ctx(), pastaRemessa(), codigoEmpresa);
        EXPECT_EQ(linhas(conteudo(clientes)).size(), caso.clientes);
        EXPECT_EQ(linhas(conteudo(nomeDatado("REMESSA_PRODUTO"))).size(), caso.produtos);
        QList<QByteArray> numeros;
        for (const QByteArray& linha : linhas(conteudo(pedidos)))
            numeros << campo(linha, 44, 15);
        EXPECT_EQ(numeros, caso.pedidos);
    }
    // A short street without a number: the street alone.
    marca({1006});
    QDir(pastaRemessa()).removeRecursively();
    const QList<QByteArray> clientes =
        linhas(conteudo(GeraRemessaCliente(ctx(), pastaRemessa(), codigoEmpresa)));
    ASSERT_EQ(clientes.size(), 1);
    EXPECT_EQ(campo(clientes[0], 48, 50), "Rua do Cais" + QByteArray(39, ' '));
    // An order in the scratch list twice is written once, with its own totals.
    marca({1002, 1002});
    QDir(pastaRemessa()).removeRecursively();
    const QList<QByteArray> pedidos =
        linhas(conteudo(GeraRemessaPedido(ctx(), pastaRemessa(), codigoEmpresa)));
    EXPECT_EQ(pedidos, QList<QByteArray>{linhas(conteudo(caminhoGolden("pathfind_pedido.txt"))).value(2)});
}

TEST_P(PathfindTest, SecondSendingOfTheDayTakesTheNextNumber) {
    for (int vez = 0; vez < 3; ++vez) {
        GeraRemessaCliente(ctx(), pastaRemessa(), codigoEmpresa);
        GeraRemessaProduto(ctx(), pastaRemessa(), codigoEmpresa, ModoEnvio);
        GeraRemessaPedido(ctx(), pastaRemessa(), codigoEmpresa);
    }
    for (const char* prefixo : {"REMESSA_CLIENTE", "REMESSA_PRODUTO", "REMESSA_PEDIDO"}) {
        const QByteArray primeiro = conteudo(nomeDatado(prefixo));
        EXPECT_FALSE(primeiro.isEmpty()) << prefixo;
        EXPECT_EQ(conteudo(nomeDatado(prefixo, "_1")), primeiro) << prefixo;
        EXPECT_EQ(conteudo(nomeDatado(prefixo, "_2")), primeiro) << prefixo;
    }
    EXPECT_EQ(QDir(pastaRemessa()).entryList(QDir::Files).size(), 9);
}

// An error before the file exists is shown with the writer's text and stops the sending.
TEST_P(PathfindTest, ErrorBeforeTheFileStopsTheSending) {
    struct Escritor {
        const char* prefixo;
        QString textoErro;
        std::function<void(const QString& pasta)> gera;
    };
    const Escritor escritores[] = {
        {"REMESSA_CLIENTE", erroClientes,
         [&](const QString& pasta) { GeraRemessaCliente(ctx(), pasta, codigoEmpresa); }},
        {"REMESSA_PRODUTO", erroProdutos,
         [&](const QString& pasta) { GeraRemessaProduto(ctx(), pasta, codigoEmpresa, ModoEnvio); }},
        {"REMESSA_PEDIDO", erroPedidos,
         [&](const QString& pasta) { GeraRemessaPedido(ctx(), pasta, codigoEmpresa); }},
    };
    for (const Escritor& escritor : escritores) {
        usuario_.clear();
        const QString pasta = pastaImpossivel();
        EXPECT_THROW(escritor.gera(pasta), EnvioInterrompido) << escritor.prefixo;
        EXPECT_EQ(usuario_.texts(),
                  QStringList{escritor.textoErro + "Não foi possível criar a pasta " + pasta + "."})
            << escritor.prefixo;

        usuario_.clear();
        bloqueiaNome(escritor.prefixo);
        EXPECT_THROW(escritor.gera(pastaRemessa()), EnvioInterrompido) << escritor.prefixo;
        const QStringList erros = usuario_.texts("error");
        ASSERT_EQ(erros.size(), 1) << escritor.prefixo;
        EXPECT_TRUE(erros[0].startsWith(escritor.textoErro + "Não foi possível criar o arquivo " +
                                        nomeDatado(escritor.prefixo)))
            << erros[0].toStdString();
        EXPECT_EQ(usuario_.texts().size(), 1) << escritor.prefixo;
    }
}

// A statement that fails once the file exists: the message, the file left as written, its path
// reported so that the sending goes on; no success message.
TEST_P(PathfindTest, ErrorAfterTheFileExistedIsReportedAndTheFileKept) {
    ConsultasPedido consultas;
    consultas.itens = "SELECT * FROM VORTA_VEN.ITEM_PEDIDO_INEXISTENTE WHERE 1 = :CODIGO_EMPRESA";
    const QString pedidos = GeraRemessaPedido(ctx(), pastaRemessa(), codigoEmpresa, consultas);
    EXPECT_EQ(pedidos, nomeDatado("REMESSA_PEDIDO"));
    EXPECT_TRUE(QFileInfo::exists(pedidos));
    EXPECT_TRUE(conteudo(pedidos).isEmpty());
    const QStringList textos = usuario_.texts();
    ASSERT_EQ(textos.size(), 1);
    EXPECT_TRUE(textos[0].startsWith(erroPedidos)) << textos[0].toStdString();
    EXPECT_GT(textos[0].size(), erroPedidos.size());
    EXPECT_EQ(usuario_.texts("error"), textos);
}

// A marked order that the grid's filter hides reaches the files through scratch key 1, but only
// the orders the grid shows are recorded as sent; the hidden one stays pending.
TEST_P(PathfindTest, MarkedOrderHiddenByTheGridFilterIsWrittenButStaysPending) {
    const struct {
        int layout;
        const char* arquivoPedidos;
    } casos[] = {{3, "REMESSA_PEDIDO"}, {5, "Pedido"}};
    for (const auto& caso : casos) {
        defineParametros(caso.layout, pastaRemessa());
        QDir(pastaRemessa()).removeRecursively();
        dbengine::Query(db(), "DELETE FROM VORTA_VEN.PEDIDO_INTEGRACAO").exec();
        dbengine::DataSet lista({"SELECIONADO", "SEQUENCIAL_PEDIDO", "CODIGO_CLIENTE", "PEDIDO_INATIVO",
                                 "TOTAL_PESO", "TOTAL_QTDE", "SITUACAO"},
                                {{1, 1001, 100, QVariant(), 1247.5, 1247.5, "L"},
                                 {1, 1002, 200, QVariant(), 0.5, 1.0, "L"},
                                 {0, 1003, 200, QVariant(), 1.4, 3.0, "L"}});
        usuario_.clear();
        usuario_.answers = {ui::Button::Yes};
        Envio envio{ctx(), lista, {0, 2}, {}}; // 1002 is filtered out of the grid
        EnviaPedidosPendentes(envio);

        const QString arquivo = nomeDatado(caso.arquivoPedidos);
        const QByteArray pedidos = conteudo(arquivo);
        EXPECT_EQ(linhas(pedidos).size(), 2) << caso.layout;
        EXPECT_TRUE(pedidos.contains("1001")) << caso.layout;
        EXPECT_TRUE(pedidos.contains("1002")) << caso.layout;
        const dbengine::DataSet registrados =
            dbengine::Query(db(), "SELECT SEQUENCIAL_PEDIDO, SITUACAO_INTEGRACAO, NOME_ARQUIVO"
                                  " FROM VORTA_VEN.PEDIDO_INTEGRACAO")
                .open();
        ASSERT_EQ(registrados.rowCount(), 1) << caso.layout;
        EXPECT_EQ(registrados.value(0, "SEQUENCIAL_PEDIDO").toInt(), 1001);
        EXPECT_EQ(registrados.value(0, "SITUACAO_INTEGRACAO").toString(), "E");
        EXPECT_EQ(registrados.value(0, "NOME_ARQUIVO").toString(), arquivo);
        EXPECT_EQ(usuario_.texts("error"), QStringList()) << caso.layout;
    }
}

// Modes of the products file: the sending binds the company, the initial load its own statement
// without one and tells the user when the file is done.
TEST_P(PathfindTest, ProductsModes) {
    GeraRemessaProduto(ctx(), pastaRemessa(), codigoEmpresa, ModoEnvio);
    EXPECT_TRUE(usuario_.shown().empty());
    QDir(pastaRemessa()).removeRecursively();
    GeraRemessaProduto(ctx(), pastaRemessa(), codigoEmpresa, ModoCargaInicial,
                       "SELECT CODIGO_PRODUTO, SEQUENCIAL_LINHA, DESCRICAO, QUANTIDADE_CAIXA, PESO_BRUTO,"
                       " PESO_LIQUIDO, 'I' AS SITUACAO FROM VORTA_VEN.PRODUTO WHERE SITUACAO = 1");
    const QList<QByteArray> produtos = linhas(conteudo(nomeDatado("REMESSA_PRODUTO")));
    ASSERT_EQ(produtos.size(), 1);
    EXPECT_EQ(produtos[0], "P-003          " + QByteArray(10, ' ') + "Fora de linha" + QByteArray(49, ' ') +
                               QByteArray(20, '0') + "000000000002.00" + QByteArray(30, '0') + "I");
    EXPECT_EQ(usuario_.texts("information"), QStringList{"Arquivo gerado com sucesso!"});
}

} // namespace
