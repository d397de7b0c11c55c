// The route-import core: a reader's routes become manifests, links and order updates in one
// transaction; problems go to the in-memory list and undo the whole run.
#include "dbengine/database.h"
#include "dbengine/query.h"
#include "importacaofixture.h"
#include "operations/errors.h"
#include "operations/importacao.h"
#include "ui/interaction/interaction.h"

#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

using dbengine::Query;
using ops::PedidoRota;
using ops::RegraPlaca;
using ops::RetornoRotas;
using ops::Rota;

namespace {

// The run's error text is compared whole with this string, so the two must agree character for
// character, spelling and punctuation included.
const QString mensagemInconsistencias =
    "Os pedidos listados não foram importados, existe(m) inconsistência(s) nos dados! Favor verique.";

// An order left without `ordem` keeps an empty loading position, which the run stores as NULL on
// the link rather than as 0.
PedidoRota pedido(qint64 numero, const QString& placa, std::optional<int> ordem = std::nullopt) {
    PedidoRota lido;
    lido.pedido = numero;
    lido.placa = placa;
    lido.ordemCarregamento = ordem;
    return lido;
}

// The route and its orders each carry a plate of their own. The vehicle is looked up from the
// route's plate, while the link row stores a plate too, so tests give both, usually with the same
// text.
Rota rota(const QString& placa, std::vector<PedidoRota> pedidos, double km = 0, double pedagio = 0) {
    Rota lida;
    lida.placa = placa;
    lida.kmFinal = km;
    lida.valorPedagio = pedagio;
    lida.pedidos = std::move(pedidos);
    return lida;
}

// Orders under this flag have no manifest to go to, so they end up in the list even though the
// route's plate belongs to a known vehicle.
Rota semRomaneio(std::vector<PedidoRota> pedidos) {
    Rota lida = rota("ABC-1234", std::move(pedidos));
    lida.semRomaneio = true;
    return lida;
}

// A refused order makes the run fail without adding a row to the list. A failed run with an empty
// list is therefore a valid outcome.
PedidoRota recusado(qint64 numero, const QString& placa) {
    PedidoRota lido = pedido(numero, placa);
    lido.aceitoPeloLeitor = false;
    return lido;
}

RetornoRotas retorno(std::vector<Rota> rotas) {
    RetornoRotas lido;
    lido.nomeArquivo = "retorno.txt";
    // The CRLF line ends and the lone byte E7, which is not valid UTF-8 here, make the stored file
    // differ from this one if it were ever converted as text on its way to the database.
    lido.arquivo = QByteArray("linha 1\r\nlinha 2\xE7\r\n");
    lido.rotas = std::move(rotas);
    return lido;
}

// The rows every run may write, so that a run that did not succeed can be shown to leave none.
struct Contagem {
    // `contagem()` fills these by position and they share one type, so a change of order here must
    // be repeated there; the compiler would not notice a mismatch.
    qint64 retornos, vinculos, romaneios, pedidosEmRomaneio, inconsistenciasGravadas;
    // Comparing every field means that one leftover row in a single table is enough to make two
    // counts differ.
    bool operator==(const Contagem&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `Contagem`. A failed comparison then prints, say, 1/3/3/4/2: one header, three links, three
// manifests, four routed orders and two stored inconsistencies.
void PrintTo(const Contagem& c, std::ostream* out) {
    *out << c.retornos << "/" << c.vinculos << "/" << c.romaneios << "/" << c.pedidosEmRomaneio << "/"
         << c.inconsistenciasGravadas;
}

class ImportacaoTest : public ImportacaoFixture {
protected:
    // The 7 stored as FRETE_PADRAO is the value the good run later expects in each new manifest's
    // CODIGO_MODALIDADE_FRETE.
    void prepareSuite() override {
        exec("INSERT INTO VORTA_VEN.PARAMETROS (CODIGO_EMPRESA, FRETE_PADRAO) VALUES (1, 7)");
        // This older row belongs to order 101, which most runs here import. It shows that
        // importing an order does not clear its stored inconsistencies, and that clearing another
        // order's rows leaves this one alone.
        exec("INSERT INTO VORTA_VEN.RETORNO_ROTEIRIZADOR_INCONSIS (ID_INCONSISTENCIA, SEQUENCIAL_PEDIDO,"
             " DESCRICAO_INCONSISTENCIA) VALUES (901, 101, 'antiga')");
    }

    Contagem contagem() {
        return {count("SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR"),
                count("SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO"),
                count("SELECT COUNT(*) FROM VORTA_VEN.ROMANEIO"),
                count("SELECT COUNT(*) FROM VORTA_VEN.PEDIDO WHERE SEQUENCIAL_ROMANEIO IS NOT NULL"),
                count("SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_INCONSIS")};
    }

    // Each call builds a new importer, so the list starts empty. The result is the new header's id
    // on success, 0 when inconsistencies undid the run, and -1 on a failure or when the input
    // brings its own closing message for errors.
    qint64 importa(const RetornoRotas& entrada, RegraPlaca regra = RegraPlaca::HifenViraEspaco) {
        ops::ImportacaoRotas importacao(contexto(), regra);
        const qint64 resultado = importacao.processaRetorno(entrada);
        // The list is taken over after the run and before the importer goes out of scope, so tests
        // can read it once this method has returned.
        inconsistencias_ = importacao.inconsistencias();
        return resultado;
    }
};

TEST_P(ImportacaoTest, GoodRunWritesHeaderManifestsLinksAndOrders) {
    PedidoRota monitorado = pedido(103, "XYZ9876");
    // Extra columns are pairs of column name and value that the run writes to the order's own row;
    // the value is read back from PEDIDO further down.
    monitorado.colunasExtras = {{"ROTA_MONITORAMENTO_ID", "R-77"}};
    // The planned positions run against the input order (101 is second, 102 first), so numbering
    // by input order would be noticed. The spaces around the second plate check that the vehicle
    // is found all the same.
    const RetornoRotas entrada =
        retorno({rota("ABC-1234", {pedido(101, "ABC-1234", 2), pedido(102, "ABC-1234", 1)}, 120.5, 33.4),
                 rota(" XYZ9876 ", {monitorado}, 8)});

    const qint64 id = importa(entrada);

    // The id is asserted first because the later queries depend on it. On failure the messages
    // shown to the user explain what went wrong.
    ASSERT_GT(id, 0) << user_.texts().join('\n').toStdString();
    EXPECT_EQ(user_.texts("information"), QStringList{"Arquivo importado com sucesso!"});
    EXPECT_TRUE(inconsistencias_.isEmpty());

    const dbengine::DataSet cabecalho =
        rows("SELECT CODIGO_EMPRESA, NOME_ARQUIVO, SITUACAO, ARQUIVO, DATA_IMPORTACAO, INCONSISTENCIAS"
             " FROM VORTA_VEN.RETORNO_ROTEIRIZADOR");
    ASSERT_EQ(cabecalho.rowCount(), 1);
    EXPECT_EQ(cabecalho.value(0, "CODIGO_EMPRESA").toInt(), empresa);
    EXPECT_EQ(cabecalho.value(0, "NOME_ARQUIVO").toString(), "retorno.txt");
    EXPECT_EQ(cabecalho.value(0, "SITUACAO").toString(), "F");
    // The stored file has to match the input byte for byte, including the byte that is not valid
    // UTF-8.
    EXPECT_EQ(cabecalho.value(0, "ARQUIVO").toByteArray(), entrada.arquivo);
    EXPECT_FALSE(cabecalho.value(0, "DATA_IMPORTACAO").isNull());
    EXPECT_TRUE(cabecalho.value(0, "INCONSISTENCIAS").isNull());

    // Manifest 500 exists before the run and is left out. Sorting by number puts the first route
    // in row 0, since manifests are numbered in route order.
    const dbengine::DataSet romaneios = rows(
        "SELECT SEQUENCIAL_ROMANEIO, CODIGO_EMPRESA, DATA, DATA_SAIDA, EXPORTACAO, TIPO_TRANSPORTE, EXPEDIDO,"
        " LIBERADO, VALOR_FRETE, LOCAL_EXPEDICAO, CODIGO_MODALIDADE_FRETE, FRETE, KM_FINAL, KM_INICIAL,"
        " USUARIO_VISTO, CODIGO_VEICULO, VALOR_PEDAGIO, ID_RETORNO_ROTEIRIZADOR FROM VORTA_VEN.ROMANEIO"
        " WHERE SEQUENCIAL_ROMANEIO <> 500 ORDER BY SEQUENCIAL_ROMANEIO");
    ASSERT_EQ(romaneios.rowCount(), 2);
    for (int linha = 0; linha < 2; ++linha) {
        EXPECT_EQ(romaneios.value(linha, "CODIGO_EMPRESA").toInt(), empresa);
        EXPECT_FALSE(romaneios.value(linha, "DATA").isNull());
        EXPECT_FALSE(romaneios.value(linha, "DATA_SAIDA").isNull());
        EXPECT_EQ(romaneios.value(linha, "TIPO_TRANSPORTE").toString(), "PR");
        EXPECT_EQ(romaneios.value(linha, "EXPEDIDO").toInt(), 0);
        EXPECT_EQ(romaneios.value(linha, "LIBERADO").toInt(), 1);
        EXPECT_EQ(romaneios.value(linha, "LOCAL_EXPEDICAO").toString(), "L");
        // Taken from the company's FRETE_PADRAO, which `prepareSuite` sets to 7.
        EXPECT_EQ(romaneios.value(linha, "CODIGO_MODALIDADE_FRETE").toInt(), 7);
        EXPECT_EQ(romaneios.value(linha, "FRETE").toString(), "E");
        EXPECT_EQ(romaneios.value(linha, "KM_INICIAL").toDouble(), 0);
        EXPECT_FALSE(romaneios.value(linha, "USUARIO_VISTO").toString().isEmpty());
        EXPECT_EQ(romaneios.value(linha, "ID_RETORNO_ROTEIRIZADOR").toLongLong(), id);
    }
    // Under the default rule "ABC-1234" is looked up as "ABC 1234", which is vehicle 10; " XYZ9876
    // " is trimmed and gives vehicle 11.
    EXPECT_EQ(romaneios.value(0, "CODIGO_VEICULO").toInt(), 10);
    EXPECT_DOUBLE_EQ(romaneios.value(0, "KM_FINAL").toDouble(), 120.5);
    EXPECT_DOUBLE_EQ(romaneios.value(0, "VALOR_PEDAGIO").toDouble(), 33.4);
    EXPECT_EQ(romaneios.value(1, "CODIGO_VEICULO").toInt(), 11);
    const qint64 primeiro = romaneios.value(0, "SEQUENCIAL_ROMANEIO").toLongLong();
    const qint64 segundo = romaneios.value(1, "SEQUENCIAL_ROMANEIO").toLongLong();

    const dbengine::DataSet vinculos =
        rows("SELECT ID_RETORNO_ROTEIRIZADOR, CODIGO_EMPRESA, PLACA, ORDEM_CARREGAMENTO, SEQUENCIAL_PEDIDO"
             " FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO ORDER BY SEQUENCIAL_PEDIDO");
    ASSERT_EQ(vinculos.rowCount(), 3);
    // The links keep the positions as they were read. The empty QVariant for order 103 stands for
    // NULL, because that order came without a position.
    const std::vector<std::tuple<qint64, QString, QVariant>> esperados{
        {101, "ABC-1234", 2}, {102, "ABC-1234", 1}, {103, "XYZ9876", QVariant()}};
    for (int linha = 0; linha < 3; ++linha) {
        const auto& [numero, placa, ordem] = esperados[std::size_t(linha)];
        EXPECT_EQ(vinculos.value(linha, "SEQUENCIAL_PEDIDO").toLongLong(), numero);
        EXPECT_EQ(vinculos.value(linha, "ID_RETORNO_ROTEIRIZADOR").toLongLong(), id);
        EXPECT_EQ(vinculos.value(linha, "CODIGO_EMPRESA").toInt(), empresa);
        EXPECT_EQ(vinculos.value(linha, "PLACA").toString(), placa);
        // NULL is checked apart from the number, because `toInt()` gives 0 for a null value and
        // would hide the difference.
        EXPECT_EQ(vinculos.value(linha, "ORDEM_CARREGAMENTO").isNull(), ordem.isNull());
        if (!ordem.isNull()) {
            EXPECT_EQ(vinculos.value(linha, "ORDEM_CARREGAMENTO").toInt(), ordem.toInt());
        }
    }

    // The sequence adjustment ran in the same run: the first manifest's orders are numbered by
    // their planned position.
    const dbengine::DataSet pedidos =
        rows("SELECT SEQUENCIAL_PEDIDO, SEQUENCIAL_ROMANEIO, ORDEM_CARREGAMENTO, USUARIO_INCLUSAO_ROMANEIO,"
             " DATA_INCLUSAO_ROMANEIO, ROTA_MONITORAMENTO_ID FROM VORTA_VEN.PEDIDO"
             " WHERE SEQUENCIAL_PEDIDO IN (101, 102, 103) ORDER BY SEQUENCIAL_PEDIDO");
    ASSERT_EQ(pedidos.rowCount(), 3);
    EXPECT_EQ(pedidos.value(0, "SEQUENCIAL_ROMANEIO").toLongLong(), primeiro);
    EXPECT_EQ(pedidos.value(1, "SEQUENCIAL_ROMANEIO").toLongLong(), primeiro);
    EXPECT_EQ(pedidos.value(2, "SEQUENCIAL_ROMANEIO").toLongLong(), segundo);
    EXPECT_EQ(pedidos.value(0, "ORDEM_CARREGAMENTO").toInt(), 2);
    EXPECT_EQ(pedidos.value(1, "ORDEM_CARREGAMENTO").toInt(), 1);
    // Order 103 had no planned position, and its link stays NULL, yet the sequence adjustment
    // numbers it 1 as the only order of its manifest.
    EXPECT_EQ(pedidos.value(2, "ORDEM_CARREGAMENTO").toInt(), 1);
    EXPECT_EQ(pedidos.value(2, "ROTA_MONITORAMENTO_ID").toString(), "R-77");
    for (int linha = 0; linha < 3; ++linha) {
        EXPECT_FALSE(pedidos.value(linha, "USUARIO_INCLUSAO_ROMANEIO").toString().isEmpty());
        EXPECT_FALSE(pedidos.value(linha, "DATA_INCLUSAO_ROMANEIO").isNull());
    }
    // Nothing of the run is a stored inconsistency, and older ones stay.
    EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_INCONSIS"), 2);
}

TEST_P(ImportacaoTest, EmptyFretePadraoIsModalityZero) {
    exec("UPDATE VORTA_VEN.PARAMETROS SET FRETE_PADRAO = NULL");
    // The company context is loaded again after the update, so that the run works with the emptied
    // parameter and not with the 7 read before.
    empresa_ = ops::loadCompanyContext(db(), empresa);
    ASSERT_GT(importa(retorno({rota("ABC 1234", {pedido(101, "ABC 1234")})})), 0);
    // `count` serves here to read a single value: the modality of the one manifest the run
    // created.
    EXPECT_EQ(
        count("SELECT CODIGO_MODALIDADE_FRETE FROM VORTA_VEN.ROMANEIO WHERE SEQUENCIAL_ROMANEIO <> 500"), 0);
    // This separates a stored 0 from NULL. Only the older manifest 500 may have no modality.
    EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA_VEN.ROMANEIO WHERE CODIGO_MODALIDADE_FRETE IS NULL"),
              1); // 500
}

TEST_P(ImportacaoTest, PlateRulesOfEachLayout) {
    struct Case {
        RegraPlaca regra;
        QString placa;
        qint64 veiculo;
    };
    // With the hyphen turned into a space, "ABC-1234" finds vehicle 10 but "ABC1234" does not, and
    // "XYZ-9876" becomes "XYZ 9876" and misses vehicle 11. With hyphens and spaces dropped, all of
    // these spellings match. The last entry checks that a quote in a plate is treated as part of
    // the text and finds no vehicle.
    const Case cases[] = {
        {RegraPlaca::HifenViraEspaco, "ABC-1234", 10},   {RegraPlaca::HifenViraEspaco, "ABC 1234 ", 10},
        {RegraPlaca::HifenViraEspaco, "ABC1234", 0},     {RegraPlaca::HifenViraEspaco, "XYZ-9876", 0},
        {RegraPlaca::SemHifenSemEspaco, "ABC-1234", 10}, {RegraPlaca::SemHifenSemEspaco, "ABC1234", 10},
        {RegraPlaca::SemHifenSemEspaco, "XYZ-9876", 11}, {RegraPlaca::SemHifenSemEspaco, "INA0001", 0},
        {RegraPlaca::HifenViraEspaco, "INA-0001", 0},    {RegraPlaca::HifenViraEspaco, "' OR 1=1 --", 0},
    };
    for (const Case& caso : cases) {
        SCOPED_TRACE(caso.placa.toStdString());
        // A new importer for each case keeps the list down to that case's own row, which the row
        // count below relies on.
        ops::ImportacaoRotas importacao(contexto(), caso.regra);
        // The 77 is just a manifest number handed in; the lookup does not need such a manifest to
        // exist, and the number comes back in the listed row.
        EXPECT_EQ(importacao.codigoVeiculo(77, caso.placa), caso.veiculo);
        const dbengine::DataSet& lista = importacao.inconsistencias();
        ASSERT_EQ(lista.rowCount(), caso.veiculo == 0 ? 1 : 0);
        if (caso.veiculo == 0) {
            EXPECT_EQ(lista.value(0, "DESCRICAO_INCONSISTENCIA").toString(), "Veículo não cadastrado.");
            // The problem belongs to the route and not to one order, so the order number is 0.
            EXPECT_EQ(lista.value(0, "SEQUENCIAL_PEDIDO").toInt(), 0);
            EXPECT_EQ(lista.value(0, "SEQUENCIAL_ROMANEIO").toInt(), 77);
            // The plate is listed as it was given, not in its normalised form, so a user can find
            // it again in the file.
            EXPECT_EQ(lista.value(0, "PLACA").toString(), caso.placa);
        }
    }
}

// Each case holds good orders beside the faulty one: the run must still leave nothing behind.
TEST_P(ImportacaoTest, RunWithInconsistenciesLeavesNothingAndListsEveryProblem) {
    struct Esperada {
        qint64 pedido;
        QString placa;
        QString mensagem; // "%1" stands for the manifest of the run's first route
    };
    struct Case {
        const char* nome;
        std::vector<Rota> rotas;
        std::vector<Esperada> esperadas;
    };
    const QString desconhecida = "QQQ-0000";
    // An unknown plate gives one row for the route and none for its orders. For order 107 the
    // company message wins over the missing manifest. In the repeated order's case, the second
    // route already sees the link made by the first one inside the same transaction. The last case
    // shows that checking goes on after a faulty order, with rows in input order and none for the
    // good order 102.
    const std::vector<Case> cases{
        {"unknown plate with orders",
         {rota(desconhecida, {pedido(101, desconhecida), pedido(102, desconhecida)})},
         {{0, desconhecida, "Veículo não cadastrado."}}},
        {"orders before the first manifest",
         {semRomaneio({pedido(101, "ABC-1234"), pedido(107, "ABC-1234")}),
          rota("ABC-1234", {pedido(102, "ABC-1234")})},
         {{101, "ABC-1234",
           "O pedido está numa linha de rota 0, antes da primeira rota, e não tem romaneio."},
          {107, "ABC-1234", "O pedido não é da empresa selecionada."}}},
        {"order refused by the reader",
         {rota("ABC-1234", {pedido(101, "ABC-1234"), recusado(102, "ABC-1234")})},
         {}},
        {"order twice in one run",
         {rota("ABC-1234", {pedido(101, "ABC-1234"), pedido(102, "ABC-1234")}),
          rota("XYZ9876", {pedido(101, "XYZ9876")})},
         {{101, "XYZ9876", "O pedido já está vinculado ao romaneio %1."}}},
        {"order already routed, other company, unknown, cancelled and reproved",
         {rota("ABC-1234", {pedido(102, "ABC-1234"), pedido(108, "ABC-1234"), pedido(107, "ABC-1234"),
                            pedido(999, "ABC-1234"), pedido(106, "ABC-1234"), pedido(109, "ABC-1234")})},
         {{108, "ABC-1234", "O pedido já está vinculado ao romaneio 500."},
          {107, "ABC-1234", "O pedido não é da empresa selecionada."},
          {999, "ABC-1234", "O pedido não é da empresa selecionada."},
          {106, "ABC-1234", "O pedido está cancelado ou reprovado."},
          {109, "ABC-1234", "O pedido está cancelado ou reprovado."}}},
    };
    for (const Case& caso : cases) {
        SCOPED_TRACE(caso.nome);
        // Messages pile up across the loop, and the check below expects exactly one for this case.
        user_.clear();
        const Contagem antes = contagem();
        // Drawing a number predicts the next one: if this yields 40, the run's first manifest gets
        // 41. Nothing else may draw from the sequence between here and the import, or the message
        // with "%1" will not match.
        const qint64 proximoRomaneio = count("SELECT VORTA_VEN.SQ_ROMANEIO.NEXTVAL FROM DUAL") + 1;

        EXPECT_EQ(importa(retorno(caso.rotas)), 0);

        EXPECT_EQ(contagem(), antes);
        // Equal totals would also result from one stored row removed and another added, so the
        // older row 900 is checked by its id.
        EXPECT_EQ(
            count(
                "SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_INCONSIS WHERE ID_INCONSISTENCIA = 900"),
            1);
        EXPECT_EQ(user_.texts("error"), QStringList{mensagemInconsistencias});
        // The sizes are asserted before the loop, because the loop indexes `esperadas` by the
        // list's row number.
        ASSERT_EQ(inconsistencias_.rowCount(), int(caso.esperadas.size()));
        for (int linha = 0; linha < inconsistencias_.rowCount(); ++linha) {
            const Esperada& esperada = caso.esperadas[std::size_t(linha)];
            EXPECT_EQ(inconsistencias_.value(linha, "SEQUENCIAL_PEDIDO").toLongLong(), esperada.pedido);
            EXPECT_EQ(inconsistencias_.value(linha, "PLACA").toString(), esperada.placa);
            // `arg` is applied only where the marker is present, since Qt warns when a string has
            // no place for the argument.
            EXPECT_EQ(inconsistencias_.value(linha, "DESCRICAO_INCONSISTENCIA").toString(),
                      esperada.mensagem.contains("%1") ? esperada.mensagem.arg(proximoRomaneio)
                                                       : esperada.mensagem);
            EXPECT_EQ(inconsistencias_.value(linha, "CODIGO_EMPRESA").toInt(), empresa);
            EXPECT_FALSE(inconsistencias_.value(linha, "DATA_IMPORTACAO").isNull());
            // Listed rows carry an id and a date although the run never stored them.
            EXPECT_FALSE(inconsistencias_.value(linha, "ID_INCONSISTENCIA").isNull());
        }
    }
}

// The plate alone is no error: only the route's orders are, so a route without orders is stored
// without vehicle and the run succeeds with the plate listed.
TEST_P(ImportacaoTest, UnknownPlateWithoutOrdersCommitsTheManifestWithoutVehicle) {
    const QString desconhecida = "QQQ-0000";
    // The second route has a plate without a vehicle and no orders, so the run returns an id and
    // still leaves a row in the list. Callers have to judge success by the result and not by an
    // empty list.
    const qint64 id = importa(retorno({rota("ABC-1234", {pedido(101, "ABC-1234")}), rota(desconhecida, {})}));

    ASSERT_GT(id, 0) << user_.texts().join('\n').toStdString();
    EXPECT_EQ(user_.texts("information"), QStringList{"Arquivo importado com sucesso!"});
    EXPECT_TRUE(user_.texts("error").isEmpty());
    ASSERT_EQ(inconsistencias_.rowCount(), 1);
    EXPECT_EQ(inconsistencias_.value(0, "DESCRICAO_INCONSISTENCIA").toString(), "Veículo não cadastrado.");
    EXPECT_EQ(inconsistencias_.value(0, "PLACA").toString(), desconhecida);
    // Limiting the count to this run's header keeps older manifests from being counted.
    EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA_VEN.ROMANEIO WHERE CODIGO_VEICULO IS NULL"
                    " AND ID_RETORNO_ROTEIRIZADOR = " +
                    QString::number(id)),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO"), 1);
}

// The layout's options: the loading position on the link only, no sequence adjustment, the
// closing message that replaces the list.
TEST_P(ImportacaoTest, LayoutOptionsOfARun) {
    RetornoRotas semOrdem = retorno({rota("ABC-1234", {pedido(101, "ABC-1234", 7)})});
    // With both options off nothing writes a position to the order: the 7 stays on the link, and
    // the order's column remains NULL. With the adjustment left on, the order would be numbered
    // anyway.
    semOrdem.ordemNoPedido = false;
    semOrdem.ajustaSequencia = false;
    ASSERT_GT(importa(semOrdem), 0);
    EXPECT_EQ(count("SELECT ORDEM_CARREGAMENTO FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO"), 7);
    EXPECT_TRUE(rows("SELECT ORDEM_CARREGAMENTO FROM VORTA_VEN.PEDIDO WHERE SEQUENCIAL_PEDIDO = 101")
                    .value(0, 0)
                    .isNull());

    user_.clear();
    RetornoRotas comMensagem = retorno({rota("ABC-1234", {recusado(102, "ABC-1234")})});
    comMensagem.mensagemSeHouverErros = "Outra mensagem.";
    const Contagem antes = contagem();
    // The same kind of failure without its own closing message returns 0. With one, the result is
    // -1 and only the given text is shown, but the rollback is the same.
    EXPECT_EQ(importa(comMensagem), -1);
    EXPECT_EQ(user_.texts("error"), QStringList{"Outra mensagem."});
    EXPECT_EQ(contagem(), antes);

    // Without errors the message is not used.
    user_.clear();
    // The same input is used again with the order now accepted. Order 102 is still free, because
    // the previous run was undone.
    comMensagem.rotas.front().pedidos.front().aceitoPeloLeitor = true;
    EXPECT_GT(importa(comMensagem), 0);
    EXPECT_EQ(user_.texts("information"), QStringList{"Arquivo importado com sucesso!"});
}

TEST_P(ImportacaoTest, DatabaseErrorFailsTheRunWithMinusOne) {
    // The broken order comes second, so order 101 has already been handled when the database
    // reports the error, and the unchanged counts show that its rows were undone as well.
    PedidoRota quebrado = pedido(102, "ABC-1234");
    quebrado.colunasExtras = {{"COLUNA_INEXISTENTE", 1}};
    const Contagem antes = contagem();

    EXPECT_EQ(importa(retorno({rota("ABC-1234", {pedido(101, "ABC-1234"), quebrado})})), -1);

    EXPECT_EQ(contagem(), antes);
    // An open transaction left here would swallow the next run's work or block it.
    EXPECT_FALSE(db().inTransaction());
    const QStringList erros = user_.texts("error");
    ASSERT_EQ(erros.size(), 1);
    // Only the start is compared, because the rest is the database's own error text and differs
    // between engines.
    EXPECT_TRUE(erros.front().startsWith("Não foi possível importar o arquivo. Ocorreu o seguinte erro: "))
        << erros.front().toStdString();
    // The connection is usable again: the next run succeeds.
    EXPECT_GT(importa(retorno({rota("ABC-1234", {pedido(101, "ABC-1234")})})), 0);
}

TEST_P(ImportacaoTest, LimpaInconsistenciaPedidoDeletesOnlyThatOrdersRows) {
    ops::ImportacaoRotas importacao(contexto(), RegraPlaca::HifenViraEspaco);
    // Company 1 and order 106 select the rows to delete; the row seeded for order 101 has to
    // survive.
    importacao.limpaInconsistenciaPedido(1, 106);
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_INCONSIS WHERE SEQUENCIAL_PEDIDO = 106"),
        0);
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_INCONSIS WHERE SEQUENCIAL_PEDIDO = 101"),
        1);
}

TEST(NormalizaPlaca, EachRule) {
    // Spaces at the ends are trimmed, and each hyphen becomes a space, not only the first.
    EXPECT_EQ(ops::normalizaPlaca(" ABC-12-34 ", RegraPlaca::HifenViraEspaco), "ABC 12 34");
    // Spaces inside the plate go as well as the hyphen, so the result is one unbroken word.
    EXPECT_EQ(ops::normalizaPlaca(" ABC - 1234 ", RegraPlaca::SemHifenSemEspaco), "ABC1234");
}

// Records the moments a run calls its effects at, and fails a route when asked to.
class EfeitoRegistrado : public ops::EfeitoImportacao {
public:
    // Holds one line per call in the order of the calls, such as "inicio ABC-1234 10" for plate
    // and vehicle, "fim ABC-1234 2" for plate and linked orders, and "execucao 1" for the run's
    // errors.
    QStringList momentos;
    qint64 falhaNoRomaneioDaPlaca = 0;
    QString placaQueFalha;

    // Called once the manifest number and the vehicle are known and before the route's orders are
    // linked. The returned number is added to the run's errors, while an exception ends the run.
    // The moment is recorded before either, so a failing route leaves its trace too.
    int inicioRota(ops::ImportacaoRotas& execucao, const ops::RotaImportada& rota) override {
        momentos << QStringLiteral("inicio %1 %2").arg(rota.rota.placa).arg(rota.veiculo);
        if (rota.rota.placa == placaQueFalha)
            throw ops::OperationError{"efeito recusou a rota"};
        // An effect's own record counts as its error.
        if (rota.rota.placa == "XYZ9876") {
            // The row names the route's manifest and uses 0 as the order. The run then reports one
            // error and not two, so adding the row and returning 1 count once.
            execucao.registraInconsistencia(rota.romaneio, 0, rota.rota.placa, "efeito");
            return 1;
        }
        return 0;
    }
    // By now the route's orders are linked, so the number of links is final.
    int fimRota(ops::ImportacaoRotas&, const ops::RotaImportada& rota) override {
        momentos << QStringLiteral("fim %1 %2").arg(rota.rota.placa).arg(rota.pedidosVinculados);
        return 0;
    }
    void fimExecucao(ops::ImportacaoRotas&, int erros) override { momentos << QStringLiteral("execucao %1").arg(erros); }
};

TEST_P(ImportacaoTest, EffectsRunAtTheirMomentsAndTheirErrorsCount) {
    EfeitoRegistrado efeito;
    ops::ImportacaoRotas importacao(contexto(), RegraPlaca::HifenViraEspaco);
    // The importer calls this very object, since its `momentos` are read afterwards; it is
    // declared first so that it outlives the importer.
    importacao.adicionaEfeito(efeito);
    const qint64 resultado = importacao.processaRetorno(
        retorno({rota("ABC-1234", {pedido(101, "ABC-1234"), pedido(102, "ABC-1234")}), rota("XYZ9876", {})}));

    EXPECT_EQ(resultado, 0);
    // The first route is finished before the second begins, and the closing call comes once with
    // the total of errors. It is made even though the run is then undone.
    EXPECT_EQ(efeito.momentos,
              QStringList({"inicio ABC-1234 10", "fim ABC-1234 2", "inicio XYZ9876 11", "fim XYZ9876 0", "execucao 1"}));
    ASSERT_EQ(importacao.inconsistencias().rowCount(), 1);
    EXPECT_EQ(importacao.inconsistencias().value(0, "DESCRICAO_INCONSISTENCIA").toString(), "efeito");
    EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR"), 0);
}

TEST_P(ImportacaoTest, AHeaderPerRouteKeepsTheRoutesCommittedBeforeAFailure) {
    EfeitoRegistrado efeito;
    efeito.placaQueFalha = "INA-0001";
    ops::RegrasImportacao regras = ops::RegrasImportacao::arquivo(RegraPlaca::HifenViraEspaco);
    // Each route now gets its own header and its own commit, in place of one transaction around
    // the whole file. All other rules stay as `arquivo` sets them.
    regras.gravacao = ops::PoliticaGravacao::CabecalhoPorRota;
    ops::ImportacaoRotas importacao(contexto(), regras);
    importacao.adicionaEfeito(efeito);
    // The first two plates lead to the same vehicle but remain separate routes with separate
    // headers. The third matches `placaQueFalha`, so the effect throws after two routes have been
    // committed.
    const RetornoRotas entrada = retorno({rota("ABC-1234", {pedido(101, "ABC-1234")}),
                                          rota("ABC 1234", {pedido(102, "ABC 1234")}),
                                          rota("INA-0001", {pedido(103, "INA-0001")})});

    // The result is -1 although two routes were kept, so a caller using this policy has to read
    // `idsRetorno` to learn what was stored.
    EXPECT_EQ(importacao.processaRetorno(entrada), -1);
    EXPECT_TRUE(importacao.mensagem().endsWith("efeito recusou a rota")) << importacao.mensagem().toStdString();
    const std::vector<qint64>& ids = importacao.resultado().idsRetorno;
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR"), 2);
    for (const qint64 id : ids) {
        SCOPED_TRACE(id);
        // One manifest and one link per header show that the routes were not gathered under a
        // single header.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VORTA_VEN.ROMANEIO WHERE ID_RETORNO_ROTEIRIZADOR = %1").arg(id)), 1);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO"
                                       " WHERE ID_RETORNO_ROTEIRIZADOR = %1").arg(id)),
                  1);
    }
    // The failing route left nothing: neither its header, its manifest nor its order's link.
    EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA_VEN.PEDIDO WHERE SEQUENCIAL_PEDIDO = 103 AND SEQUENCIAL_ROMANEIO IS NOT NULL"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA_VEN.ROMANEIO WHERE SEQUENCIAL_ROMANEIO <> 500"), 2);
}

// GoogleTest runs `TEST_P` cases only for a suite that is instantiated, so a new parameterised
// suite in this namespace needs a line like this one.
INSTANTIATE_ENGINE_TEST_SUITE_P(ImportacaoTest);

// Two dispatchers importing the same order at once, each on its own connection.
class ImportacaoConcorrenteTest : public ImportacaoTest {
protected:
    // The base class may already have skipped the test, so that is checked before the engine is
    // asked for. SQLite is left out because the test depends on `FOR UPDATE` and on PostgreSQL's
    // activity view.
    void SetUp() override {
        ImportacaoTest::SetUp();
        if (!IsSkipped() && isSqlite())
            GTEST_SKIP() << "PostgreSQL row locks";
    }

    // Number of other connections waiting for a lock.
    qint64 esperando() {
        // The activity view is read once per transaction unless its snapshot is dropped.
        Query(db(), "SELECT pg_stat_clear_snapshot()").scalar();
        // This counts every session of the current database that waits for a lock, so other work
        // on the same database would disturb the numbers.
        return count("SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'"
                     " AND datname = current_database()");
    }
    // Polls every 20 ms for up to five seconds. It returns false instead of failing the test, so
    // the caller can still release its lock and join its threads.
    bool aguardaEsperando(qint64 quantos) {
        QElapsedTimer relogio;
        relogio.start();
        while (relogio.elapsed() < 5000) {
            if (esperando() >= quantos)
                return true;
            QThread::msleep(20);
        }
        return false;
    }
};

struct Resultado {
    // The runs here return an id, 0 or -1, so a remaining -2 shows that the thread never got a
    // result.
    qint64 valor = -2;
    QStringList mensagens;
    QString inconsistencia;
};

// Runs one import on a connection of its own, in the calling thread.
void importaEmOutraConexao(const QString& nome, const QString& url, const RetornoRotas& entrada,
                           Resultado& saida) {
    dbengine::Database database(nome);
    database.setParams({"URL=" + url});
    database.open();
    const ops::CompanyContext empresaContexto = ops::loadCompanyContext(database, empresa);
    ui::ScriptedInteraction user;
    ops::NoProgress progress;
    const ops::OperationContext contexto{database, user, progress, empresaContexto};
    ops::ImportacaoRotas importacao(contexto, RegraPlaca::HifenViraEspaco);
    saida.valor = importacao.processaRetorno(entrada);
    saida.mensagens = user.texts();
    // Only the first row's text is kept, which is enough because the second import has a single
    // order. `saida` belongs to the starting thread and may be read only after the join.
    if (!importacao.inconsistencias().isEmpty())
        saida.inconsistencia = importacao.inconsistencias().value(0, "DESCRICAO_INCONSISTENCIA").toString();
    database.close();
}

TEST_P(ImportacaoConcorrenteTest, AnOrderIsNeverLinkedToTwoManifests) {
    // This connection holds order 102, so the first import stops there with 101 already linked
    // but not committed; the second import, for 101, must wait for it instead of linking 101 too.
    db().startTransaction();
    Query(db(), "SELECT SEQUENCIAL_PEDIDO FROM VORTA_VEN.PEDIDO WHERE SEQUENCIAL_PEDIDO = 102 FOR UPDATE")
        .open();

    // Both results are declared before the threads and outlive them. They are passed with
    // `std::ref` because `std::thread` copies its arguments otherwise.
    Resultado primeiro;
    Resultado segundo;
    std::thread primeiraImportacao(
        importaEmOutraConexao, QString("Primeira"), url(),
        retorno({rota("ABC-1234", {pedido(101, "ABC-1234"), pedido(102, "ABC-1234")})}), std::ref(primeiro));
    // The second import may start only once the first is seen waiting, as the first then holds
    // order 101. The outcome is kept in a variable and checked after the joins, since leaving the
    // test with a joinable thread would terminate the program.
    const bool primeiraEspera = aguardaEsperando(1);
    std::thread segundaImportacao(importaEmOutraConexao, QString("Segunda"), url(),
                                  retorno({rota("XYZ9876", {pedido(101, "XYZ9876")})}), std::ref(segundo));
    // Two waiters mean that the first import is stopped at order 102 and the second at order 101.
    const bool segundaEspera = aguardaEsperando(2);
    // This frees order 102 so that the first import can commit, after which the second goes on and
    // finds 101 linked. It has to come before the joins, or both threads would wait for a lock
    // this thread still holds.
    db().rollback();
    primeiraImportacao.join();
    segundaImportacao.join();

    EXPECT_TRUE(primeiraEspera);
    EXPECT_TRUE(segundaEspera);
    EXPECT_GT(primeiro.valor, 0) << primeiro.mensagens.join('\n').toStdString();
    EXPECT_EQ(segundo.valor, 0) << segundo.mensagens.join('\n').toStdString();
    // The manifest number comes from the other import and is not known here, so only the text
    // before it is compared.
    EXPECT_TRUE(segundo.inconsistencia.startsWith("O pedido já está vinculado ao romaneio "))
        << segundo.inconsistencia.toStdString();
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO WHERE SEQUENCIAL_PEDIDO = 101"), 1);
    // The one header is the first import's; the second import's was undone along with its run.
    EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR"), 1);
}

// The tests of `ImportacaoTest` are not repeated for this derived class, because GoogleTest ties
// each test to the suite it was written for.
INSTANTIATE_ENGINE_TEST_SUITE_P(ImportacaoConcorrenteTest);

} // namespace
