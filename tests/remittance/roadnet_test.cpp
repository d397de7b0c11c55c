// The Roadnet remittance files: the customers file with its coordinates, the semicolon-separated
// "Pedido" and "Produto" files under the workstation's number settings, dated names and errors.
#include "pathfindfixture.h"
#include "remittance/arquivoremessa.h"
#include "remittance/escritores.h"
#include "remittance/roadnet.h"

using namespace remessa;
using namespace remessateste;

namespace {

// Adds no members of its own. Deriving a class gives these tests their own suite name for the
// instantiation below, while fixture data and helpers are inherited.
class RoadnetTest : public PathfindTest {};

INSTANTIATE_ENGINE_TEST_SUITE_P(RoadnetTest);

TEST_P(RoadnetTest, FilesOfASendingByteForByte) {
    // Customers go first and orders second, and both calls share usuario_ and progresso_. The
    // checks at the end on the sequence of messages and on the last label depend on this order.
    const QString clientes = GeraRemessaClienteRoadnet(ctx(), pastaRemessa(), codigoEmpresa);
    const QString pedidos = GeraRemessaPedidoRoadnet(ctx(), pastaRemessa(), codigoEmpresa);

    EXPECT_EQ(clientes, nomeDatado("REMESSA_CLIENTE"));
    EXPECT_EQ(pedidos, nomeDatado("Pedido"));
    const QByteArray bytesClientes = conteudo(clientes);
    const QByteArray bytesPedidos = conteudo(pedidos);
    // The orders call returns just the "Pedido" name, so the items file written in the same call
    // is found through its dated name.
    const QByteArray bytesItens = conteudo(nomeDatado("Produto"));
    EXPECT_EQ(bytesClientes, golden("roadnet_cliente.txt", bytesClientes));
    EXPECT_EQ(bytesPedidos, golden("roadnet_pedido.txt", bytesPedidos));
    EXPECT_EQ(bytesItens, golden("roadnet_produto.txt", bytesItens));

    // The customers file is the Pathfind one but for the commas in the coordinates.
    const QList<QByteArray> linhasClientes = linhas(bytesClientes);
    ASSERT_EQ(linhasClientes.size(), 3);
    EXPECT_EQ(linhasClientes[0].size(), 237);
    // The 22 bytes from offset 193 are the two coordinates, 11 bytes each, padded with blanks on
    // the right: "-23,55052" plus two blanks, then "-46,633308" plus one.
    EXPECT_EQ(linhasClientes[0].mid(193, 22), "-23,55052  -46,633308 ");
    // Up to offset 193 there is no coordinate yet, so the bytes must match the Pathfind golden
    // file exactly.
    EXPECT_EQ(linhasClientes[0].left(193), conteudo(caminhoGolden("pathfind_cliente.txt")).left(193));

    // Orders by customer and number, names as they are (";" included), weights as the statements
    // give them with a comma, the CCO weight in the workstation's format.
    const QByteArray representante = "JOAO DA CONCEICAO; Representa\xE7\xF5"
                                     "es";
    // The first weight of an order is the sum over its items: 5,000 + 1234,500 + 8,000 gives
    // 1247,500 for order 1001. Below one, that weight has no leading zero (",500"), whereas the
    // CCO weight does ("0,400").
    EXPECT_EQ(linhas(bytesPedidos), (QList<QByteArray>{
                                        "1001;100;3;" + representante + ";1247,500;1.234,500;1247,50",
                                        "1003;200;3;" + representante + ";1,400;0,400;3,00",
                                        "1002;200;3;" + representante + ";,500;0,000;1,00",
                                        "1004;300;3;" + representante + ";3,000;0,000;6,00",
                                    }));
    // One line per item, numbered across the orders of the file.
    EXPECT_EQ(linhas(bytesItens), (QList<QByteArray>{
                                      "1001;P-001;5,000;0,000;10,00;1",
                                      "1001;P-002;1234,500;1.234,500;1235,00;2",
                                      "1001;P-003;8,000;0,000;4,00;3",
                                      "1003;P-001;1,000;0,000;2,00;4",
                                      "1003;P-002;,400;0,400;1,00;5",
                                      "1002;P-001;,500;0,000;1,00;6",
                                      "1004;P-001;3,000;0,000;6,00;7",
                                  }));
    // The last line ends in CR LF as well: the break closes a line and does not merely separate
    // two of them.
    EXPECT_TRUE(bytesItens.endsWith("6,00;7\r\n"));

    // The singular text belongs to the customers file, the plural one to the orders sending, which
    // writes two files.
    EXPECT_EQ(usuario_.texts("information"),
              QStringList({"Arquivo gerado com sucesso!", "Arquivos gerados com sucesso!"}));
    EXPECT_EQ(usuario_.texts().size(), 2);
    EXPECT_EQ(progresso_.rotulos.last(), "Gerando arquivo " + pedidos + "...");
    // The maximum counts the 4 orders, not the 7 item lines.
    EXPECT_EQ(progresso_.maximo, 4);
    // The two sendings together finish the progress once.
    EXPECT_EQ(progresso_.encerramentos, 1);
}

// Only the CCO weight follows the workstation's separators; the other decimals keep their comma.
TEST_P(RoadnetTest, SeparatorsOfTheWorkstation) {
    // The field pedido holds only the tail of the first order line; item holds the whole second
    // item line.
    struct Case {
        const char* decimal;
        const char* milhar;
        const char* pedido;
        const char* item;
    };
    const Case casos[] = {
        {",", ".", ";1247,500;1.234,500;1247,50", "1001;P-002;1234,500;1.234,500;1235,00;2"},
        {".", ",", ";1247,500;1,234.500;1247,50", "1001;P-002;1234,500;1,234.500;1235,00;2"},
        {",", "", ";1247,500;1234,500;1247,50", "1001;P-002;1234,500;1234,500;1235,00;2"},
    };
    for (const Case& caso : casos) {
        Estacao estacao;
        estacao.separadorDecimal = caso.decimal;
        estacao.separadorMilhar = caso.milhar;
        // Needs a name: an unnamed temporary would be destroyed at the end of this statement and
        // the separators would be back before the files are written. Here it lasts for one pass of
        // the loop.
        const EstacaoTemporaria local(estacao);
        // Frees the dated names for this pass. With the earlier files still there the new ones
        // would get a "_1", and nomeDatado("Produto") below would read the items of the previous
        // case.
        QDir(pastaRemessa()).removeRecursively();
        const QList<QByteArray> pedidos =
            linhas(conteudo(GeraRemessaPedidoRoadnet(ctx(), pastaRemessa(), codigoEmpresa)));
        const QList<QByteArray> itens = linhas(conteudo(nomeDatado("Produto")));
        ASSERT_EQ(pedidos.size(), 4);
        ASSERT_EQ(itens.size(), 7);
        EXPECT_TRUE(pedidos[0].endsWith(caso.pedido)) << pedidos[0].toStdString();
        EXPECT_EQ(itens[1], caso.item);
        // A zero CCO weight uses the separator too: with "." the first item ends in
        // ";0.000;10,00;1", its last decimal still written with a comma.
        EXPECT_TRUE(itens[0].endsWith(QByteArray(";0") + caso.decimal + "000;10,00;1"))
            << itens[0].toStdString();
    }
}

// Finding no customer is not an error: the file is still created, with zero bytes, and the success
// message is the only text shown.
TEST_P(RoadnetTest, CustomersWithoutRowsStillEndWithTheMessage) {
    marca({1004}); // abroad: no customer row
    const QString clientes = GeraRemessaClienteRoadnet(ctx(), pastaRemessa(), codigoEmpresa);
    EXPECT_TRUE(QFileInfo::exists(clientes));
    EXPECT_TRUE(conteudo(clientes).isEmpty());
    EXPECT_EQ(usuario_.texts(), QStringList{"Arquivo gerado com sucesso!"});
}

// Each of the two names takes its own first free number.
TEST_P(RoadnetTest, OrdersAndItemsFilesNumberedEachOnItsOwn) {
    // Opening a file does not create its folder, and the fixture only names this one.
    QDir().mkpath(pastaRemessa());
    // An empty file is enough to take the plain "Produto" name, so the items numbering runs one
    // ahead: the first sending writes "Pedido" with "Produto_1", the second "Pedido_1" with
    // "Produto_2".
    QFile(nomeDatado("Produto")).open(QIODevice::WriteOnly);
    EXPECT_EQ(GeraRemessaPedidoRoadnet(ctx(), pastaRemessa(), codigoEmpresa), nomeDatado("Pedido"));
    EXPECT_EQ(linhas(conteudo(nomeDatado("Produto", "_1"))).size(), 7);
    EXPECT_EQ(GeraRemessaPedidoRoadnet(ctx(), pastaRemessa(), codigoEmpresa), nomeDatado("Pedido", "_1"));
    EXPECT_EQ(linhas(conteudo(nomeDatado("Produto", "_2"))).size(), 7);
    EXPECT_EQ(GeraRemessaClienteRoadnet(ctx(), pastaRemessa(), codigoEmpresa), nomeDatado("REMESSA_CLIENTE"));
    EXPECT_EQ(GeraRemessaClienteRoadnet(ctx(), pastaRemessa(), codigoEmpresa),
              nomeDatado("REMESSA_CLIENTE", "_1"));
}

TEST_P(RoadnetTest, ErrorBeforeTheFilesStopsTheSending) {
    const QString pasta = pastaImpossivel();
    // In this phase the user is told the cause and the exception stops the caller as well, so both
    // effects are checked for both functions.
    EXPECT_THROW(GeraRemessaClienteRoadnet(ctx(), pasta, codigoEmpresa), EnvioInterrompido);
    EXPECT_THROW(GeraRemessaPedidoRoadnet(ctx(), pasta, codigoEmpresa), EnvioInterrompido);
    const QString causa = "Não foi possível criar a pasta " + pasta + ".";
    EXPECT_EQ(usuario_.texts(), QStringList({erroClientes + causa, erroPedidos + causa}));

    // Drops the two folder messages, so that the count of one error below concerns the blocked
    // name alone.
    usuario_.clear();
    bloqueiaNome("Produto");
    EXPECT_THROW(GeraRemessaPedidoRoadnet(ctx(), pastaRemessa(), codigoEmpresa), EnvioInterrompido);
    ASSERT_EQ(usuario_.texts("error").size(), 1);
    EXPECT_TRUE(usuario_.texts("error")[0].startsWith(erroPedidos + "Não foi possível criar o arquivo " +
                                                      nomeDatado("Produto")));
    // The "Pedido" file was created before the failure and is left as it was.
    EXPECT_TRUE(QFileInfo::exists(nomeDatado("Pedido")));
}

TEST_P(RoadnetTest, ErrorAfterTheFilesExistedLeavesThemAndReportsTheOrdersFile) {
    ConsultasPedido consultas;
    // The statement keeps the :CODIGO_EMPRESA parameter; what makes it fail is the table, which
    // does not exist. That happens after both files have been created.
    consultas.itens = "SELECT * FROM VORTA_VEN.ITEM_PEDIDO_INEXISTENTE WHERE 1 = :CODIGO_EMPRESA";
    // Unlike the failures before the files exist, this one does not throw: the name of the orders
    // file is returned and the error reaches the user only as a message.
    EXPECT_EQ(GeraRemessaPedidoRoadnet(ctx(), pastaRemessa(), codigoEmpresa, consultas),
              nomeDatado("Pedido"));
    EXPECT_TRUE(QFileInfo::exists(nomeDatado("Pedido")));
    EXPECT_TRUE(QFileInfo::exists(nomeDatado("Produto")));
    const QStringList textos = usuario_.texts();
    ASSERT_EQ(textos.size(), 1);
    EXPECT_TRUE(textos[0].startsWith(erroPedidos));
    // The single text is the error, so no success message went with it.
    EXPECT_EQ(usuario_.texts("error"), textos);
}

} // namespace
