// The sending: which records the marked rows give under each layout, the bookkeeping of sent
// orders and customers, and how a sending ends (question, missing folder, no mark, errors).
#include "dbengine/database.h"
#include "operations/errors.h"
#include "remessafixture.h"
#include "remittance/arquivoremessa.h"
#include "remittance/envio.h"

#include <QDateTime>
#include <QDir>
#include <algorithm>

using dbengine::DataSet;
using dbengine::Query;
using namespace remessa;
using namespace remessateste;

namespace {

// Names and cells are matched by position alone: defineLista() joins these 23 names to the 23
// values that linha() returns. A column added, dropped or moved here needs the same change there,
// or the cells after it end up under the wrong names.
const QStringList colunasLista = {"SELECIONADO",
                                  "SEQUENCIAL_PEDIDO",
                                  "PEDIDO_INATIVO",
                                  "SITUACAO",
                                  "DATA_ENTREGA",
                                  "TEMPO_SERVICO",
                                  "TOTAL_QTDE",
                                  "TOTAL_PESO",
                                  "VALOR_TOTAL",
                                  "CODIGO_CLIENTE",
                                  "RAZAO_SOCIAL",
                                  "NOME_FANTAZIA",
                                  "ENDERECO",
                                  "NUMERO",
                                  "BAIRRO",
                                  "CIDADE",
                                  "UF",
                                  "ESTADO",
                                  "CEP",
                                  "TELEFONE",
                                  "FAX",
                                  "SEQUENCIAL_REGIAO_VENDA",
                                  "NOME"};

// One row of the pending list as the list's statement gives it.
std::vector<QVariant> linha(int marcado, int pedido, int cliente, double peso, double volumes,
                            const QVariant& entrega = QDateTime(QDate(2026, 12, 20), QTime(0, 0))) {
    // The cells follow colunasLista, not the parameter list: volumes (TOTAL_QTDE) comes before
    // peso (TOTAL_PESO), although the parameters come the other way round. The null third cell is
    // PEDIDO_INATIVO; tests that need a value there set it with setCell().
    return {marcado,
            pedido,
            QVariant(),
            "L",
            entrega,
            20.0,
            volumes,
            peso,
            150.25,
            cliente,
            QStringLiteral("Mercado Central Ltda %1").arg(cliente),
            QStringLiteral("Mercado %1").arg(cliente),
            "Rua Augusta, 1500",
            "1500",
            "Consolação",
            "São Paulo",
            "SP",
            "São Paulo",
            "01305100",
            "1133334444",
            "1133334444",
            7,
            "Capital"};
}

// Keeps the pending list as a member because the sendings work on it: the claim test reads a
// cleared mark back from lista_ after the sending. A test therefore calls defineLista() before
// envio(), which derives the displayed rows from the list as it stands at that moment.
class EnvioTest : public RemessaTest {
protected:
    // exibidas holds row indexes of lista_ in grid order. Empty stands for "no filter" and is
    // replaced by all the rows, so this helper cannot describe a grid that shows nothing.
    Envio envio(std::vector<int> exibidas = {}) {
        // The callback captures this and counts the reload requests in recargas_, so the Envio
        // must not outlive the fixture.
        Envio e{ctx(), lista_, std::move(exibidas), [this] { ++recargas_; }};
        if (e.linhasExibidas.empty())
            e.linhasExibidas = todasAsLinhas(lista_);
        return e;
    }
    void defineLista(std::vector<std::vector<QVariant>> linhas) {
        lista_ = DataSet(colunasLista, std::move(linhas));
    }

    // Each inner list is order, bookkeeping key, order situation, integration situation, file
    // name. Sorting by order number makes the result independent of insertion order, and the fixed
    // conversions let whole rows be compared with literals.
    QList<QVariantList> integracoes() {
        const DataSet linhas =
            Query(db(), "SELECT SEQUENCIAL_PEDIDO, ID_PEDIDO_INTEGRACAO, SITUACAO_PEDIDO,"
                        " SITUACAO_INTEGRACAO, NOME_ARQUIVO FROM VORTA_VEN.PEDIDO_INTEGRACAO"
                        " ORDER BY SEQUENCIAL_PEDIDO")
                .open();
        QList<QVariantList> resultado;
        for (int l = 0; l < linhas.rowCount(); ++l)
            resultado.append({linhas.value(l, 0).toLongLong(), linhas.value(l, 1).toLongLong(),
                              linhas.value(l, 2).toString(), linhas.value(l, 3).toString(),
                              linhas.value(l, 4).toString()});
        return resultado;
    }
    // Gives the order numbers that a sending left in the scratch table under key 1. They are
    // sorted so that tests can compare them with a plain vector.
    std::vector<int> clausulaIn() {
        const DataSet linhas =
            Query(db(), "SELECT NUMERO FROM VORTA.CLAUSULA_IN WHERE CHAVE = 1 ORDER BY NUMERO").open();
        std::vector<int> numeros;
        for (int l = 0; l < linhas.rowCount(); ++l)
            numeros.push_back(linhas.value(l, 0).toInt());
        return numeros;
    }

    DataSet lista_;
    int recargas_ = 0;
};

// ----- collection ------------------------------------------------------------------------------

TEST_P(EnvioTest, OrdersAndCustomersOfTheGenericLayout) {
    // Rows 0 to 4 are orders 11 to 15, and only row 1 is unmarked. With the display order {4, 0,
    // 1, 2}, row 4 gives 15, row 0 gives 11, row 1 is skipped and row 2 gives 13. Order 14 is
    // marked but not displayed, so it gives no record.
    defineLista({linha(1, 11, 100, 12.5, 3), linha(0, 12, 100, 1, 1), linha(1, 13, 100, -2.25, 0),
                 linha(1, 14, 200, 0, 1), linha(1, 15, 300, 1, 1)});
    // A code of 19 characters against a field of 15: the record keeps the first 15,
    // "123456789012345". Shorter codes are padded with blanks on the left, so "100" gets 12
    // blanks.
    lista_.setCell(4, "CODIGO_CLIENTE", "1234567890123456789");
    lista_.setCell(2, "PEDIDO_INATIVO", "S");
    // The grid shows row 4 first and hides row 3 (a filter).
    const Envio e = envio({4, 0, 1, 2});
    const ListaPedidosRoteirizador pedidos = coletaPedidosRoteirizador(e);
    ASSERT_EQ(pedidos.count(), 3);
    // The keys are the padded order numbers and keep the display order, not numeric order.
    EXPECT_EQ(pedidos.chave(0), "             15");
    EXPECT_EQ(pedidos.chave(1), "             11");
    EXPECT_EQ(pedidos.chave(2), "             13");
    const TPedidoRoteirizador& primeiro = pedidos[1];
    EXPECT_EQ(primeiro.FIdCliente, "            100");
    EXPECT_EQ(primeiro.FNumeroPedido, "             11");
    // The null PEDIDO_INATIVO of row 0 becomes one blank, not an empty string, so the field keeps
    // its width.
    EXPECT_EQ(primeiro.FPedidoInativo, " ");
    // Numbers take 16 characters: nine for the sign and integer digits, the separator and six
    // decimals. The minus sign uses one of the nine places, so -2.25 gives "-00000002,250000", as
    // wide as a positive value.
    EXPECT_EQ(primeiro.FPeso, "000000012,500000");
    EXPECT_EQ(primeiro.FVolume, "000000003,000000");
    EXPECT_EQ(primeiro.FSituacaoPedido, "L");
    EXPECT_EQ(primeiro.FSituacaoIntegracao, "E");
    EXPECT_EQ(pedidos[2].FPedidoInativo, "S");
    EXPECT_EQ(pedidos[2].FPeso, "-00000002,250000");
    EXPECT_EQ(pedidos[0].FIdCliente, "123456789012345");

    const ListaClientesRoteirizador clientes = coletaClientesRoteirizador(e);
    // Orders 11 and 13 share customer 100, which appears once, at the place of its first order.
    // Customer 200 is missing because its only order is hidden.
    ASSERT_EQ(clientes.count(), 2);
    EXPECT_EQ(clientes.chave(0), "123456789012345");
    EXPECT_EQ(clientes.chave(1), "            100");
    const TClienteRoteirizador& cliente = clientes[1];
    // Text fields are filled with blanks on the right, while the postal code and the telephone
    // numbers are filled on the left: the eight digits of "01305100" get two blanks to reach ten.
    EXPECT_EQ(cliente.FNome, QString("Mercado Central Ltda 100").leftJustified(60));
    EXPECT_EQ(cliente.FEndereco, QString("Rua Augusta, 1500").leftJustified(50));
    EXPECT_EQ(cliente.FCidade, QString("São Paulo").leftJustified(30));
    EXPECT_EQ(cliente.FEstado, QString("São Paulo").leftJustified(20));
    EXPECT_EQ(cliente.FCep, "  01305100");
    EXPECT_EQ(cliente.FTelefone, QString("1133334444").rightJustified(20));
    EXPECT_EQ(cliente.FFax, QString("1133334444").rightJustified(20));
}

TEST_P(EnvioTest, WeightsInTheWorkstationsDecimalSeparator) {
    Estacao ponto;
    // The test above expects a comma for the same fields. Only the separator changes here; the
    // padding and the six decimals stay as they were.
    ponto.separadorDecimal = ".";
    const EstacaoTemporaria estacao(ponto);
    defineLista({linha(1, 11, 100, 1234.5, 2)});
    const ListaPedidosRoteirizador pedidos = coletaPedidosRoteirizador(envio());
    EXPECT_EQ(pedidos[0].FPeso, "000001234.500000");
    EXPECT_EQ(pedidos[0].FVolume, "000000002.000000");
}

TEST_P(EnvioTest, RoadnetOrders) {
    defineLista({linha(1, 11, 100, 1, 1), linha(1, 12, 200, 1, 1)});
    // Displaying row 1 before row 0 puts order 12 first, so this collection follows the grid order
    // as well.
    const ListaPedidosRoadnet pedidos = coletaPedidosRoadnet(envio({1, 0}));
    ASSERT_EQ(pedidos.count(), 2);
    EXPECT_EQ(pedidos.chave(0), "             12");
    EXPECT_EQ(pedidos[0].FCodigoCliente, "            200");
    EXPECT_EQ(pedidos[0].FSituacaoPedido, "L");
    EXPECT_EQ(pedidos[0].FSituacaoIntegracao, "E");
    // The row has a weight of 1, but this layout leaves the record's weight empty.
    EXPECT_TRUE(pedidos[0].FPeso.isEmpty());
}

TEST_P(EnvioTest, VisilogCustomersByTheirBookkeepingRow) {
    // The three customers cover the three bookkeeping states: 100 has no row, 200 has a row with
    // 'E' and 300 has a row with 'P'. The outcome of the first sending depends on this difference.
    Query(db(),
          "INSERT INTO VORTA_VEN.CLIENTE_INTEGRACAO (ID_CLIENTE_INTEGRACAO, CODIGO_CLIENTE,"
          " SITUACAO_INTEGRACAO, NOME_ARQUIVO) VALUES (1, 200, 'E', 'CLI1.xls'), (2, 300, 'P', 'CLI1.xls')")
        .exec();
    // Order 14 repeats customer 100, so four orders give at most three customers. Its null
    // delivery date must come out as an invalid date, not as some default day.
    defineLista({linha(1, 11, 100, 12.5, 3), linha(1, 12, 200, 1, 1), linha(1, 13, 300, 1, 1),
                 linha(1, 14, 100, 1, 1, QVariant())});
    // Both texts are longer than a field limit. The 60 letters of the trade name are cut to 50 in
    // the order record, and the number is cut only on a resend.
    lista_.setCell(0, "NUMERO", "1500 - fundos, bloco 2");
    lista_.setCell(0, "NOME_FANTAZIA", QString(60, u'N'));
    struct Case {
        bool reenvio;
        QStringList codigos;
        QStringList entradas;
        QString numero;
    };
    // A first sending leaves out customer 200, already 'E', and gives "I" to 100, which has no
    // row, and "A" to 300, which has one. A resend takes all three with "A", even 100 without a
    // row. It also cuts the number to 15 characters: "1500 - fundos, " ends with the blank after
    // the comma.
    for (const Case& caso : {Case{false, {"100", "300"}, {"I", "A"}, "1500 - fundos, bloco 2"},
                             Case{true, {"100", "200", "300"}, {"A", "A", "A"}, "1500 - fundos, "}}) {
        const RegistrosVisilog registros = coletaRegistrosVisilog(envio(), caso.reenvio);
        QStringList codigos, entradas;
        for (const auto& entrada : registros.clientes) {
            codigos << entrada.chave;
            entradas << entrada.registro.FIDEntrada;
        }
        EXPECT_EQ(codigos, caso.codigos) << caso.reenvio;
        EXPECT_EQ(entradas, caso.entradas) << caso.reenvio;
        // Every order is sent, whatever its customer's row says.
        ASSERT_EQ(registros.pedidos.count(), 4);
        const TPedidoRastreador& pedido = registros.pedidos[0];
        EXPECT_EQ(pedido.FNumero, caso.numero);
        EXPECT_EQ(registros.clientes[0].FNumero, caso.numero);
        EXPECT_EQ(pedido.FDocumento, "11");
        // In these records FCNPJCliente, and FCNPJ in the customer record, carry the customer code
        // of the list.
        EXPECT_EQ(pedido.FCNPJCliente, "100");
        // The order's name comes from NOME_FANTAZIA, whereas the customer record further down
        // takes RAZAO_SOCIAL.
        EXPECT_EQ(pedido.FNome, QString(50, u'N'));
        EXPECT_EQ(pedido.FDTPrevistaOperacao, QDate(2026, 12, 20));
        EXPECT_FALSE(registros.pedidos[3].FDTPrevistaOperacao.isValid());
        EXPECT_DOUBLE_EQ(pedido.FPeso, 12.5);
        EXPECT_DOUBLE_EQ(pedido.FVolume, 3);
        EXPECT_DOUBLE_EQ(pedido.FValor, 150.25);
        EXPECT_DOUBLE_EQ(pedido.FTempoServico, 20);
        EXPECT_EQ(pedido.FEstadoUF, "SP");
        const TClienteRastreador& cliente = registros.clientes[0];
        EXPECT_EQ(cliente.FCNPJ, "100");
        EXPECT_EQ(cliente.FNome, "Mercado Central Ltda 100");
        EXPECT_EQ(cliente.FCodRegiao, "7");
        EXPECT_EQ(cliente.FDescRegiao, "Capital");
        EXPECT_EQ(cliente.FSituacaoIntegracao, "E");
    }
}

// ----- bookkeeping -----------------------------------------------------------------------------

ListaPedidosRoteirizador pedidosRoteirizador(std::initializer_list<int> numeros) {
    ListaPedidosRoteirizador pedidos;
    for (const int numero : numeros) {
        TPedidoRoteirizador pedido;
        // Padded to 15 characters like a collected record, so the bookkeeping has to turn a text
        // with leading blanks back into the order number; integracoes() then reads it as 11.
        pedido.FNumeroPedido = QString::number(numero).rightJustified(15);
        pedido.FSituacaoPedido = "L";
        pedido.FSituacaoIntegracao = "E";
        pedidos.adiciona(pedido.FNumeroPedido, pedido);
    }
    return pedidos;
}

TEST_P(EnvioTest, OrderBookkeepingUpdatesElseInsertsWithOneSequenceValuePerRecord) {
    GravaPedidoIntegracao(ctx(), pedidosRoteirizador({11, 12}), "/r/REMESSA_PEDIDO-13-12-2026.txt");
    const auto primeira = integracoes();
    ASSERT_EQ(primeira.size(), 2);
    // The sequence's starting value is not assumed. The first key read back becomes the base, and
    // the other keys are checked relative to it.
    const qint64 id = primeira[0][1].toLongLong();
    EXPECT_EQ(primeira[1][1].toLongLong(), id + 1);

    ListaPedidosRoteirizador segunda = pedidosRoteirizador({11, 13});
    // Order 11 already has a row and is updated, 13 is new, and 12 is not in this list and so must
    // keep its first file name. The first call stored a full path and this one a bare name: both
    // are recorded as given.
    GravaPedidoIntegracao(ctx(), segunda, "PED13122026_143005.txt");
    const QList<QVariantList> esperado = {
        {11, id, "L", "E", "PED13122026_143005.txt"},
        {12, id + 1, "L", "E", "/r/REMESSA_PEDIDO-13-12-2026.txt"},
        // Order 11 took id + 2 and kept its key.
        {13, id + 3, "L", "E", "PED13122026_143005.txt"},
    };
    EXPECT_EQ(integracoes(), esperado);
}

TEST_P(EnvioTest, OrderBookkeepingOfEveryRecordFamily) {
    ListaPedidosRoadnet roadnet;
    // The key "k" differs from the order number on purpose: row 21 can only come from the record's
    // own field. The situation "F", unlike the "L" used elsewhere, shows that the value is copied
    // from the record and not fixed.
    roadnet.adiciona("k", {"             21", "            100", {}, {}, {}, {}, {}, {}, "F", "E"});
    GravaPedidoIntegracao(ctx(), roadnet, "/r/Pedido-13-12-2026.txt");
    ListaPedidosRastreador visilog;
    TPedidoRastreador pedido;
    // This record family carries the order number in FDocumento, unpadded, and the same
    // bookkeeping function has to find it there.
    pedido.FDocumento = "22";
    pedido.FSituacaoPedido = "L";
    pedido.FSituacaoIntegracao = "E";
    visilog.adiciona("22", pedido);
    GravaPedidoIntegracao(ctx(), visilog, "PED13122026_143005.xls");
    const auto linhas = integracoes();
    ASSERT_EQ(linhas.size(), 2);
    EXPECT_EQ(linhas[0][0].toInt(), 21);
    EXPECT_EQ(linhas[0][2].toString(), "F");
    EXPECT_EQ(linhas[0][4].toString(), "/r/Pedido-13-12-2026.txt");
    EXPECT_EQ(linhas[1][0].toInt(), 22);
    EXPECT_EQ(linhas[1][4].toString(), "PED13122026_143005.xls");
}

TEST_P(EnvioTest, CustomerBookkeeping) {
    ListaClientesRastreador clientes;
    for (const char* codigo : {"100", "200"}) {
        TClienteRastreador cliente;
        cliente.FCNPJ = codigo;
        cliente.FSituacaoIntegracao = "E";
        clientes.adiciona(codigo, cliente);
    }
    // Customer 200 already has a row and must keep its key 900000 while situation and file name
    // change. Customer 100 has none and must get a new row.
    Query(db(), "INSERT INTO VORTA_VEN.CLIENTE_INTEGRACAO (ID_CLIENTE_INTEGRACAO, CODIGO_CLIENTE,"
                " SITUACAO_INTEGRACAO, NOME_ARQUIVO) VALUES (900000, 200, 'P', 'CLI_antigo.xls')")
        .exec();
    GravaClienteIntegracao(ctx(), clientes, "CLI13122026_143005.xls");
    const DataSet linhas = Query(db(), "SELECT CODIGO_CLIENTE, ID_CLIENTE_INTEGRACAO, SITUACAO_INTEGRACAO,"
                                       " NOME_ARQUIVO FROM VORTA_VEN.CLIENTE_INTEGRACAO ORDER BY 1")
                               .open();
    ASSERT_EQ(linhas.rowCount(), 2);
    EXPECT_EQ(linhas.value(0, 2).toString(), "E");
    EXPECT_EQ(linhas.value(1, 1).toLongLong(), 900000);
    EXPECT_EQ(linhas.value(1, 2).toString(), "E");
    EXPECT_EQ(linhas.value(1, 3).toString(), "CLI13122026_143005.xls");
}

// A server error in the middle of the bookkeeping: what came before stays recorded, the rest stays
// pending, and the error passes.
class EnvioErroServidorTest : public EnvioTest {
protected:
    // The condition matches one order number only, so the bookkeeping fails at a known record and
    // the others are accepted.
    void prepareDatabase() override {
        EnvioTest::prepareDatabase();
        recusaPedidos(db(), isSqlite(), "NEW.SEQUENCIAL_PEDIDO = 900000");
    }
};

TEST_P(EnvioErroServidorTest, RecordsBeforeTheErrorStayRecorded) {
    ListaPedidosRoteirizador pedidos;
    // The records before the refused one must all survive the error, so the expected row count
    // equals this number.
    const int antes = 1005;
    for (int numero = 1; numero <= antes; ++numero)
        pedidos.adiciona(QString::number(numero), {{}, QString::number(numero), {}, {}, {}, "L", "E"});
    pedidos.adiciona("900000", {{}, "900000", {}, {}, {}, "L", "E"});
    // This record would be accepted by the server. Its absence afterwards shows that the
    // bookkeeping stops at the error instead of skipping one record and going on.
    pedidos.adiciona("900001", {{}, "900001", {}, {}, {}, "L", "E"});
    EXPECT_THROW(GravaPedidoIntegracao(ctx(), pedidos, "x.txt"), dbengine::DatabaseError);
    const auto linhas = integracoes();
    ASSERT_EQ(linhas.size(), antes);
    EXPECT_EQ(linhas.back()[0].toInt(), antes);
    // The error must not leave a transaction open on the connection, or later statements would run
    // inside it.
    EXPECT_FALSE(db().inTransaction());
}

// ----- how a sending ends ----------------------------------------------------------------------

TEST_P(EnvioTest, DecliningTheQuestionSendsNothing) {
    defineLista({linha(1, 11, 100, 1, 1)});
    for (const auto& [reenvio, pergunta] :
         {std::pair{
              false,
              "Confirma a geração dos Arquivos de Roteirização de Remessa para os pedidos selecionados?"},
          std::pair{true, "Confima a geração dos Arquivos de Remessa para os pedidos selecionados?"}}) {
        // Clearing drops the question of the previous round, so each round finds exactly one
        // confirmation. No Yes is queued, so the question counts as declined.
        usuario_.clear();
        Envio e = envio();
        reenvio ? ReenviaPedidosEnviados(e) : EnviaPedidosPendentes(e);
        EXPECT_EQ(usuario_.texts("confirmation"), QStringList{QString::fromUtf8(pergunta)});
        // A declined question must leave both this flag and the recargas_ counter below untouched.
        EXPECT_FALSE(e.listasRecarregadas);
    }
    EXPECT_TRUE(integracoes().isEmpty());
    EXPECT_EQ(recargas_, 0);
}

TEST_P(EnvioTest, ScratchLayoutsStopAfterTheirMessage) {
    const QString semPasta = mensagemSemPasta();
    const QString semMarca =
        "OPERAÇÃO NÃO PERMITIDA! É necessário selecionar ao menos um pedido. Por favor verifique.";
    struct Case {
        QVariant layout;
        QString pasta;
        int marca;
        QString mensagem;
    };
    // Each case breaks one condition only: the missing-folder cases have a marked order, and the
    // no-mark cases have a folder. A folder of blanks counts as missing, and a null layout goes
    // through the same mark check as 3 and 5.
    const Case casos[] = {
        {3, "", 1, semPasta},
        {5, "  ", 1, semPasta},
        {9, "", 1, semPasta},
        {3, pastaRemessa(), 0, semMarca},
        {5, pastaRemessa(), 0, semMarca},
        {QVariant(), pastaRemessa(), 0, semMarca},
    };
    for (const Case& caso : casos) {
        defineParametros(caso.layout, caso.pasta);
        defineLista({linha(caso.marca, 11, 100, 1, 1)});
        usuario_.clear();
        usuario_.answers = {ui::Button::Yes};
        // The counter adds up over all the cases, so its value before the sending is kept. Exactly
        // one more closing is expected: the progress display is closed even though the sending
        // ends with an exception.
        const int encerramentos = progresso_.encerramentos;
        Envio e = envio();
        EXPECT_THROW(EnviaPedidosPendentes(e), EnvioInterrompido) << caso.layout.toString().toStdString();
        EXPECT_EQ(usuario_.texts("error"), QStringList{caso.mensagem})
            << caso.layout.toString().toStdString();
        EXPECT_EQ(progresso_.encerramentos, encerramentos + 1);
        EXPECT_FALSE(e.listasRecarregadas);
    }
    EXPECT_TRUE(integracoes().isEmpty());
    EXPECT_EQ(recargas_, 0);
}

TEST_P(EnvioTest, MarkedOrdersHiddenByAFilterReachOnlyTheScratchList) {
    for (const int layout : {3, 5}) {
        defineParametros(layout, pastaRemessa());
        defineLista({linha(1, 11, 100, 1, 1), linha(0, 12, 100, 1, 1), linha(1, 13, 100, 1, 1)});
        usuario_.clear();
        usuario_.answers = {ui::Button::Yes};
        // The grid shows only the unmarked order: no record, so no file and no bookkeeping.
        Envio e = envio({1});
        EnviaPedidosPendentes(e);
        // The scratch list takes the marked rows 0 and 2 whether displayed or not, while records
        // come only from rows that are both marked and displayed. The second layout expects {11,
        // 13} again, so the rows of the first pass must not pile up.
        EXPECT_EQ(clausulaIn(), (std::vector<int>{11, 13}));
        EXPECT_EQ(usuario_.texts("error"), QStringList());
        // With no record to write, the sending does not even create the folder.
        EXPECT_FALSE(QFileInfo::exists(pastaRemessa()));
    }
    EXPECT_TRUE(integracoes().isEmpty());
}

// ----- the claim and the files ----------------------------------------------------------------

// Orders that another sending recorded after this one loaded its list: the claim leaves them out,
// with a warning when some remain and an error when none does.
TEST_P(EnvioTest, OrdersRecordedByAnotherSendingAreLeftOut) {
    const QString nadaRestou =
        "Nenhum pedido foi enviado: os pedidos selecionados já foram enviados por outra remessa.";
    struct Caso {
        const char* nome;
        int layout;
        std::vector<std::vector<QVariant>> linhas;
        QStringList avisos;
        QStringList erros;
        QStringList arquivos; // prefixes of the files written
        int recusados;       // orders after 11 recorded by this sending
    };
    // The rows that are not "all taken" need both lists of files and warnings; an entry in erros
    // also tells the loop below to expect an exception.
    const Caso casos[] = {
        {"generic, one of two taken", 1, {linha(1, 11, 100, 1, 1), linha(1, 12, 200, 1, 1)},
         {"1 dos pedidos selecionados já tinham sido enviados por outra remessa e ficaram fora desta."},
         {},
         {"CLI", "PED"},
         1},
        {"generic, all taken", 1, {linha(1, 11, 100, 1, 1)}, {}, {nadaRestou}, {}, 0},
        {"Visilog, all taken", 2, {linha(1, 11, 100, 1, 1)}, {}, {nadaRestou}, {}, 0},
        {"Pathfind, all taken", 3, {linha(1, 11, 100, 1, 1)}, {}, {nadaRestou}, {}, 0},
        {"Roadnet, all taken", 5, {linha(1, 11, 100, 1, 1)}, {}, {nadaRestou}, {}, 0},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // The cases share one database and one folder, so rows and files of the previous case
        // would spoil the counts below.
        Query(db(), "DELETE FROM VORTA_VEN.PEDIDO_INTEGRACAO").exec();
        QDir(pastaRemessa()).removeRecursively();
        QDir().mkpath(pastaRemessa());
        defineParametros(caso.layout, pastaRemessa());
        defineLista(caso.linhas);
        // Another dispatcher sent order 11 after this list was loaded.
        Query(db(), "INSERT INTO VORTA_VEN.PEDIDO_INTEGRACAO (ID_PEDIDO_INTEGRACAO, SEQUENCIAL_PEDIDO,"
                    " SITUACAO_PEDIDO, SITUACAO_INTEGRACAO, NOME_ARQUIVO) VALUES (900000, 11, 'L', 'E',"
                    " 'outra.txt')")
            .exec();
        usuario_.clear();
        usuario_.answers = {ui::Button::Yes};
        Envio e = envio();
        if (caso.erros.isEmpty())
            EnviaPedidosPendentes(e);
        else
            EXPECT_THROW(EnviaPedidosPendentes(e), EnvioInterrompido);
        EXPECT_EQ(usuario_.texts("warning"), caso.avisos);
        EXPECT_EQ(usuario_.texts("error"), caso.erros);
        // Row 0 is order 11 in every case. Its mark must be gone even when the sending ends with
        // the exception.
        EXPECT_EQ(lista_.value(0, "SELECIONADO").toInt(), 0);
        const auto linhas = integracoes();
        // One row belongs to the other sending. It must keep "outra.txt", although the bookkeeping
        // function on its own would update the row of an order already recorded.
        ASSERT_EQ(linhas.size(), 1 + caso.recusados);
        EXPECT_EQ(linhas[0][4].toString(), "outra.txt");
        // entryList() sorts by name, so the customers file ("CLI") is at index 0 and the orders
        // file ("PED") at index 1. The indexes used below rely on this.
        const QStringList arquivos = QDir(pastaRemessa()).entryList(QDir::Files);
        ASSERT_EQ(arquivos.size(), caso.arquivos.size()) << arquivos.join(u' ').toStdString();
        for (int i = 0; i < arquivos.size(); ++i)
            EXPECT_TRUE(arquivos[i].startsWith(caso.arquivos[i])) << arquivos[i].toStdString();
        EXPECT_EQ(e.arquivosGravados.size(), caso.arquivos.size());
        if (caso.recusados == 0)
            continue;
        // The files hold the order left, and only it; the bookkeeping names the orders file.
        const QString pedidos = pastaRemessa() + "/" + arquivos[1];
        const QByteArray conteudoPedidos = conteudo(pedidos);
        // Each record ends with CRLF, so one line end means one order.
        EXPECT_EQ(conteudoPedidos.count("\r\n"), 1);
        EXPECT_TRUE(conteudoPedidos.contains("             12"));
        EXPECT_FALSE(conteudoPedidos.contains("             11"));
        // Customer 100 belongs only to order 11, so it must leave the customers file together with
        // that order.
        EXPECT_FALSE(conteudo(pastaRemessa() + "/" + arquivos[0]).contains("            100"));
        EXPECT_EQ(linhas[1][0].toLongLong(), 12);
        // The bookkeeping holds the bare file name, whereas arquivosGravados holds full paths,
        // customers file first.
        EXPECT_EQ(linhas[1][4].toString(), arquivos[1]);
        EXPECT_EQ(e.arquivosGravados, (QStringList{pastaRemessa() + "/" + arquivos[0], pedidos}));
    }
}

// At each position of a writer: the folder's files under final names and its hidden files.
class ProgressoQueOlhaAPasta : public ProgressoGravado {
public:
    explicit ProgressoQueOlhaAPasta(QString pasta)
        : pasta_(std::move(pasta)) {}
    // The base call keeps the normal recording of positions. The lists grow at each call and are
    // never reset, so one visible file at any moment is enough to fail the test.
    void setPosition(int position) override {
        ProgressoGravado::setPosition(position);
        const QDir dir(pasta_);
        visiveis << dir.entryList(QDir::Files);
        // QDir::Hidden is needed because names starting with a dot are hidden on Unix, and
        // entryList() leaves those out by default.
        ocultos << dir.entryList({".*.parcial"}, QDir::Files | QDir::Hidden);
    }
    QStringList visiveis;
    QStringList ocultos;

private:
    QString pasta_;
};

// The files appear under their final names only once all of them are complete, together with the
// bookkeeping: while the orders file is written the customers file is still hidden. The temporary
// files of a killed run are removed when the folder is taken, other hidden files are kept.
TEST_P(EnvioTest, FilesAppearOnlyWhenTheSendingEnds) {
    const QString deixado = ".PED01012026_101010.txt.parcial";
    QDir().mkpath(pastaRemessa());
    // The first name fits the ".*.parcial" pattern of temporary files and the second does not, so
    // the cleanup must select by pattern and not simply remove what is hidden.
    for (const QString& nome : {deixado, QStringLiteral(".outro")}) {
        QFile arquivo(pastaRemessa() + "/" + nome);
        ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly));
        arquivo.write("deixado por uma remessa interrompida\r\n");
    }
    defineParametros(1, pastaRemessa());
    defineLista({linha(1, 11, 100, 1, 1), linha(1, 12, 200, 1, 1)});
    usuario_.answers = {ui::Button::Yes};
    ProgressoQueOlhaAPasta progresso(pastaRemessa());
    // Built by hand because envio() uses the fixture's own progress object. The empty last member
    // means that there is no reload callback.
    Envio e{{db(), usuario_, progresso, empresa_}, lista_, todasAsLinhas(lista_), {}};
    EnviaPedidosPendentes(e);

    EXPECT_EQ(progresso.visiveis, QStringList());
    // Without this check the empty visiveis above would prove nothing: it shows that the folder
    // was observed while temporary files were there.
    EXPECT_FALSE(progresso.ocultos.isEmpty());
    EXPECT_FALSE(progresso.ocultos.contains(deixado));
    const QStringList depois = QDir(pastaRemessa()).entryList(QDir::Files);
    ASSERT_EQ(depois.size(), 2);
    EXPECT_EQ(e.arquivosGravados, (QStringList{pastaRemessa() + "/" + depois[0], pastaRemessa() + "/" + depois[1]}));
    EXPECT_EQ(QDir(pastaRemessa()).entryList({".*.parcial"}, QDir::Files | QDir::Hidden), QStringList());
    EXPECT_TRUE(QFileInfo::exists(pastaRemessa() + "/.outro"));
    EXPECT_EQ(integracoes().size(), 2);
}

// A file that cannot be put under its final name at the end: nothing is recorded, and no file of
// the sending is left under a final name (nor hidden), so a rerun sends the same orders once.
class ProgressoQueOcupaUmNome : public ProgressoGravado {
public:
    explicit ProgressoQueOcupaUmNome(QString pasta)
        : pasta_(std::move(pasta)) {}
    void setPosition(int position) override {
        ProgressoGravado::setPosition(position);
        // Only one name is blocked, the first one seen. The other file can still be renamed, which
        // lets the test check that it is taken back too.
        if (!ocupado.isEmpty())
            return;
        // Until a temporary file exists the final name is unknown, so the attempt is repeated at
        // each position. For ".PED13122026_143005.txt.parcial", dropping the first character and
        // the eight of ".parcial" leaves "PED13122026_143005.txt".
        const QStringList ocultos = QDir(pasta_).entryList({".*.parcial"}, QDir::Files | QDir::Hidden);
        if (ocultos.isEmpty())
            return;
        // ".NAME.parcial": a folder that is not empty now stands at NAME, so the rename onto it fails.
        ocupado = ocultos.first().mid(1).chopped(QStringLiteral(".parcial").size());
        // The inner folder is what makes the obstacle non-empty; mkpath() creates both levels in
        // one call.
        QDir(pasta_).mkpath(ocupado + "/dentro");
    }
    QString ocupado;

private:
    QString pasta_;
};

TEST_P(EnvioTest, FilesThatCannotBePublishedLeaveNothingRecordedNorPublished) {
    QDir().mkpath(pastaRemessa());
    defineParametros(1, pastaRemessa());
    defineLista({linha(1, 11, 100, 1, 1), linha(1, 12, 200, 1, 1)});
    usuario_.answers = {ui::Button::Yes};
    ProgressoQueOcupaUmNome progresso(pastaRemessa());
    Envio e{{db(), usuario_, progresso, empresa_}, lista_, todasAsLinhas(lista_), {}};
    EXPECT_THROW(EnviaPedidosPendentes(e), ops::OperationError);

    // Confirms that the obstacle was really put in place, so the exception above can be attributed
    // to the blocked name.
    ASSERT_FALSE(progresso.ocupado.isEmpty());
    // The filter takes files only, so the blocking folder does not count. The list must be empty
    // of final and temporary names alike.
    EXPECT_EQ(QDir(pastaRemessa()).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_EQ(e.arquivosGravados, QStringList());
    EXPECT_EQ(integracoes().size(), 0);
}

// Runs the suite's tests for the engines the macro provides. The derived suite needs its own line,
// because GoogleTest registers parameterized tests by suite name and does not inherit the
// instantiation.
INSTANTIATE_ENGINE_TEST_SUITE_P(EnvioTest);
INSTANTIATE_ENGINE_TEST_SUITE_P(EnvioErroServidorTest);

} // namespace
