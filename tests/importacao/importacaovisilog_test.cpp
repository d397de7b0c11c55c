// The import of the Visilog service's routes: a run keeps what it accepted, stores its problems,
// and fails whole only when the answer cannot be read.
#include "dbengine/query.h"
#include "importacaofixture.h"
#include "operations/errors.h"
#include "operations/importacao.h"
#include "operations/importacaoretorno.h"
#include "operations/importacaovisilog.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

// The tests compare this text and the next one whole against the list of messages shown, so
// wording and punctuation must match what the import shows. The failure text is only the opening
// of a message whose ending names the reason.
const QString mensagemSucesso = "Arquivo importado com sucesso!";
const QString mensagemInconsistencias =
    "Os pedidos listados não foram importados, existe(m) inconsistência(s) nos dados! Favor verique.";
const QString mensagemFalha = "Não foi possível importar o arquivo. Ocorreu o seguinte erro: ";

// Each test gets the fixture's rows plus those of prepareSuite, runs the import through importa
// and then reads the tables back. The parameter is the database engine, so what the checks expect
// has to hold on each engine the suite is instantiated for.
class ImportacaoVisilogTest : public ImportacaoFixture {
protected:
    // Vehicle 10 belongs to owner 55, whose tax number is carrier 31's entity's (and, later in the
    // table, carrier 32's); vehicle 11 has no owner.
    void prepareSuite() override {
        // This 7 comes back as CODIGO_MODALIDADE_FRETE of the manifests in the first test. The row
        // must exist before the fixture loads the company context, which is why it is inserted
        // here and not in a test.
        exec("INSERT INTO VORTA_VEN.PARAMETROS (CODIGO_EMPRESA, FRETE_PADRAO) VALUES (1, 7)");
        exec("INSERT INTO VORTA_FRO.PROPRIETARIO (CODIGO_PROPRIETARIO, CNPJ_CPF) VALUES (55, '12345678000199')");
        exec("INSERT INTO VORTA_VEN.ENTIDADE (ID_ENTIDADE, CPF_CNPJ) VALUES (70, '12345678000199')");
        // Carrier 32 is inserted before 31 and both point at entity 70. The first test expects 31,
        // so a lookup that followed the order of insertion would fail it.
        exec("INSERT INTO VORTA_VEN.TRANSPORTADORA (SEQUENCIAL_TRANSPORTADORA, ID_ENTIDADE) VALUES (32, 70)");
        exec("INSERT INTO VORTA_VEN.TRANSPORTADORA (SEQUENCIAL_TRANSPORTADORA, ID_ENTIDADE) VALUES (31, 70)");
    }

    // Returns the import's number: the id of the stored header when the run counts as a success, 0
    // when it kept a header but refused an order or a route without a plate, and -1 when it failed
    // whole. The problem list and the message go into members that the next call overwrites, while
    // the messages in user_ are left to the caller to clear.
    qint64 importa(const QString& json) {
        const ops::ResultadoImportacao resultado = ops::importaRotasVisilog(contexto(), json);
        inconsistencias_ = resultado.inconsistencias;
        mensagem_ = resultado.mensagem;
        return resultado.resultado;
    }

    // Leaves out the fixture's manifest 500, so the rows are those the import created. They come
    // in key order, which lets the tests pair row 0 with the first route and row 1 with the
    // second.
    dbengine::DataSet romaneiosNovos() {
        return rows("SELECT SEQUENCIAL_ROMANEIO, TIPO_TRANSPORTE, KM_FINAL, KM_INICIAL, FRETE,"
                    " CODIGO_MODALIDADE_FRETE, CODIGO_VEICULO, PLACA_VEICULO, SEQUENCIAL_TRANSPORTADORA,"
                    " VALOR_PEDAGIO, LIBERADO, LOCAL_EXPEDICAO, ID_RETORNO_ROTEIRIZADOR, DATA"
                    " FROM VORTA_VEN.ROMANEIO WHERE SEQUENCIAL_ROMANEIO <> 500 ORDER BY SEQUENCIAL_ROMANEIO");
    }
    // No filter is needed, because neither the fixture nor prepareSuite inserts a link. Sorting by
    // order number makes the row positions predictable.
    dbengine::DataSet vinculos() {
        return rows("SELECT SEQUENCIAL_PEDIDO, PLACA, ORDEM_CARREGAMENTO, CODIGO_ROTA_VISILOG, ID_RETORNO_ROTEIRIZADOR"
                    " FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO ORDER BY SEQUENCIAL_PEDIDO");
    }
    // Record 900 is the one of an earlier run, so it is left out. Engines differ on whether nulls
    // sort first or last, but no case expects records with and without an order number together,
    // so the expected lists do not depend on it.
    dbengine::DataSet gravadas() {
        return rows("SELECT SEQUENCIAL_ROMANEIO, SEQUENCIAL_PEDIDO, PLACA, DESCRICAO_INCONSISTENCIA, CODIGO_EMPRESA,"
                    " DATA_IMPORTACAO FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_INCONSIS"
                    " WHERE ID_INCONSISTENCIA NOT IN (900) ORDER BY SEQUENCIAL_PEDIDO, ID_INCONSISTENCIA");
    }
    // Back to the fixture's rows after a run, for the next case of a table.
    void limpa() {
        exec("DELETE FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO");
        exec("DELETE FROM VORTA_VEN.RETORNO_ROTEIRIZADOR");
        exec("DELETE FROM VORTA_VEN.ROMANEIO WHERE SEQUENCIAL_ROMANEIO <> 500");
        // Order 108 must keep manifest 500, since a case expects it to be refused for that link.
        // The other orders start without a manifest, so null is their original state. The user and
        // date of inclusion stay as the run left them; the table of cases that calls this does not
        // read them.
        exec("UPDATE VORTA_VEN.PEDIDO SET SEQUENCIAL_ROMANEIO = NULL, ORDEM_CARREGAMENTO = NULL"
             " WHERE SEQUENCIAL_PEDIDO <> 108");
        // This only removes records and cannot bring 900 back once a run has replaced it. The one
        // case that names order 106 puts it on a route without a plate, whose orders are not
        // examined, so 900 survives the whole table. A new case that examines 106 would have to
        // insert 900 again.
        exec("DELETE FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_INCONSIS WHERE ID_INCONSISTENCIA <> 900");
        user_.clear();
    }
    // Message of the last importa call. The checks print it when they fail, so that the import's
    // own reason shows up in the test output.
    QString mensagem_;
};

// Two routes with nothing to object to, followed from the answer to the header, the manifests, the
// links and the order rows.
TEST_P(ImportacaoVisilogTest, CleanAnswerBecomesTeManifestsWithTheOwnersCarrier) {
    // The answer mixes notations on purpose of the check: "103" and "9" are texts and 2.0 is
    // written as a decimal, yet all are taken as numbers or codes. The plates differ from the
    // stored ones too: "ABC-1234" has to find vehicle 10, stored as ' ABC 1234', and "XYZ 98-76"
    // vehicle 11, stored as 'XYZ9876'. Order 103 names route 8 although it is listed under route
    // 7.
    const qint64 id = importa(R"([
        {"ROT_CODROTA": 7, "ROT_PLACA": "ABC-1234", "ROT_LISTPED": [
            {"PED_DOC": 101, "PED_ROTA_SEQ": 1, "PED_ROTA": 7},
            {"PED_DOC": 102, "PED_ROTA_SEQ": 3, "PED_ROTA": 7},
            {"PED_DOC": "103", "PED_ROTA_SEQ": 2.0, "PED_ROTA": 8}]},
        {"ROT_CODROTA": "9", "ROT_PLACA": "XYZ 98-76", "ROT_LISTPED": [
            {"PED_DOC": 104, "PED_ROTA_SEQ": 1, "PED_ROTA": 9}]}])");

    ASSERT_GT(id, 0) << mensagem_.toStdString();
    EXPECT_EQ(user_.texts("information"), QStringList{mensagemSucesso});
    EXPECT_TRUE(inconsistencias_.isEmpty());
    const dbengine::DataSet cabecalho =
        rows("SELECT ID_RETORNO_ROTEIRIZADOR, NOME_ARQUIVO, ARQUIVO, SITUACAO, CODIGO_EMPRESA"
             " FROM VORTA_VEN.RETORNO_ROTEIRIZADOR");
    ASSERT_EQ(cabecalho.rowCount(), 1);
    EXPECT_EQ(cabecalho.value(0, "ID_RETORNO_ROTEIRIZADOR").toLongLong(), id);
    // The answer comes from a service and not from a file, so the header carries a fixed name and
    // its content column stays null.
    EXPECT_EQ(cabecalho.value(0, "NOME_ARQUIVO").toString(), "WSVisilog.txt");
    EXPECT_TRUE(cabecalho.value(0, "ARQUIVO").isNull());
    EXPECT_EQ(cabecalho.value(0, "SITUACAO").toString(), "F");

    const dbengine::DataSet romaneios = romaneiosNovos();
    ASSERT_EQ(romaneios.rowCount(), 2);
    // One entry for each manifest in key order. The plate is expected as the service wrote it, not
    // as the vehicle's row has it. The carrier is a QVariant so that "none", for the vehicle
    // without an owner, is distinct from a carrier numbered 0.
    const struct {
        qint64 veiculo;
        QString placa;
        QVariant transportadora;
    } esperados[] = {{10, "ABC-1234", 31}, {11, "XYZ 98-76", QVariant()}};
    for (int linha = 0; linha < 2; ++linha) {
        SCOPED_TRACE(linha);
        EXPECT_EQ(romaneios.value(linha, "TIPO_TRANSPORTE").toString(), "TE");
        EXPECT_EQ(romaneios.value(linha, "KM_FINAL").toDouble(), 0);
        EXPECT_EQ(romaneios.value(linha, "KM_INICIAL").toDouble(), 0);
        EXPECT_TRUE(romaneios.value(linha, "FRETE").isNull());
        EXPECT_EQ(romaneios.value(linha, "CODIGO_MODALIDADE_FRETE").toInt(), 7);
        EXPECT_EQ(romaneios.value(linha, "CODIGO_VEICULO").toLongLong(), esperados[linha].veiculo);
        EXPECT_EQ(romaneios.value(linha, "PLACA_VEICULO").toString(), esperados[linha].placa);
        EXPECT_EQ(romaneios.value(linha, "SEQUENCIAL_TRANSPORTADORA"), esperados[linha].transportadora);
        EXPECT_EQ(romaneios.value(linha, "VALOR_PEDAGIO").toDouble(), 0);
        EXPECT_EQ(romaneios.value(linha, "LIBERADO").toInt(), 1);
        EXPECT_EQ(romaneios.value(linha, "LOCAL_EXPEDICAO").toString(), "L");
        EXPECT_EQ(romaneios.value(linha, "ID_RETORNO_ROTEIRIZADOR").toLongLong(), id);
        EXPECT_FALSE(romaneios.value(linha, "DATA").isNull());
    }

    // Loading positions: the route's count of orders minus the delivery position plus one.
    const dbengine::DataSet links = vinculos();
    ASSERT_EQ(links.rowCount(), 4);
    // Route 7 has three orders: 101 is delivered first and gets 3 - 1 + 1 = 3, 102 is delivered
    // third and gets 3 - 3 + 1 = 1, and 103 gets 3 - 2 + 1 = 2. Order 104 is alone on its route
    // and gets 1. The route code is the order's own PED_ROTA, hence 8 for 103.
    const struct {
        qint64 pedido, ordem, rota;
        QString placa;
    } ligados[] = {{101, 3, 7, "ABC-1234"}, {102, 1, 7, "ABC-1234"}, {103, 2, 8, "ABC-1234"}, {104, 1, 9, "XYZ 98-76"}};
    for (int linha = 0; linha < 4; ++linha) {
        SCOPED_TRACE(linha);
        EXPECT_EQ(links.value(linha, "SEQUENCIAL_PEDIDO").toLongLong(), ligados[linha].pedido);
        EXPECT_EQ(links.value(linha, "ORDEM_CARREGAMENTO").toLongLong(), ligados[linha].ordem);
        EXPECT_EQ(links.value(linha, "CODIGO_ROTA_VISILOG").toLongLong(), ligados[linha].rota);
        EXPECT_EQ(links.value(linha, "PLACA").toString(), ligados[linha].placa);
        const dbengine::DataSet pedido =
            rows(QStringLiteral("SELECT SEQUENCIAL_ROMANEIO, ORDEM_CARREGAMENTO, USUARIO_INCLUSAO_ROMANEIO,"
                                " DATA_INCLUSAO_ROMANEIO FROM VORTA_VEN.PEDIDO WHERE SEQUENCIAL_PEDIDO = %1")
                     .arg(ligados[linha].pedido));
        // The links are sorted by order, so the first three rows (101 to 103) belong to the first
        // manifest and the fourth (104) to the second.
        EXPECT_EQ(pedido.value(0, "SEQUENCIAL_ROMANEIO").toLongLong(),
                  romaneios.value(linha < 3 ? 0 : 1, "SEQUENCIAL_ROMANEIO").toLongLong());
        // The loading position is kept twice, in the link and in the order itself, and both must
        // agree.
        EXPECT_EQ(pedido.value(0, "ORDEM_CARREGAMENTO").toLongLong(), ligados[linha].ordem);
        EXPECT_FALSE(pedido.value(0, "USUARIO_INCLUSAO_ROMANEIO").isNull());
        EXPECT_FALSE(pedido.value(0, "DATA_INCLUSAO_ROMANEIO").isNull());
    }
    EXPECT_EQ(gravadas().rowCount(), 0);
}

// Order 106 stands between two good orders, so the test shows both that the orders after a refused
// one are still taken and what the refusal does to their positions.
TEST_P(ImportacaoVisilogTest, ACancelledOrderIsStoredAndTheRestIsKept) {
    const qint64 id = importa(R"([{"ROT_CODROTA": 7, "ROT_PLACA": "ABC1234", "ROT_LISTPED": [
        {"PED_DOC": 101, "PED_ROTA_SEQ": 1, "PED_ROTA": 7},
        {"PED_DOC": 106, "PED_ROTA_SEQ": 2, "PED_ROTA": 7},
        {"PED_DOC": 102, "PED_ROTA_SEQ": 3, "PED_ROTA": 7}]}])");

    // Zero here means that something was refused, not that the run was undone: the header, the
    // manifest and two links are checked below.
    EXPECT_EQ(id, 0);
    EXPECT_EQ(user_.texts("error"), QStringList{mensagemInconsistencias});
    EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR"), 1);
    const dbengine::DataSet romaneios = romaneiosNovos();
    ASSERT_EQ(romaneios.rowCount(), 1);
    const dbengine::DataSet links = vinculos();
    ASSERT_EQ(links.rowCount(), 2);
    // The refused order still counts. With three orders listed, 101 gets 3 - 1 + 1 = 3 and 102
    // gets 3 - 3 + 1 = 1, which leaves position 2 unused rather than closing the gap.
    EXPECT_EQ(links.value(0, "ORDEM_CARREGAMENTO").toInt(), 3);
    EXPECT_EQ(links.value(1, "ORDEM_CARREGAMENTO").toInt(), 1);

    // The order's earlier record (900) gives way to this run's, stored with the day alone.
    EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_INCONSIS WHERE ID_INCONSISTENCIA = 900"), 0);
    const dbengine::DataSet problemas = gravadas();
    ASSERT_EQ(problemas.rowCount(), 1);
    EXPECT_EQ(problemas.value(0, "SEQUENCIAL_PEDIDO").toLongLong(), 106);
    // The manifest survives because 101 and 102 are on it, so the record can name the manifest the
    // refused order was meant for.
    EXPECT_EQ(problemas.value(0, "SEQUENCIAL_ROMANEIO"), romaneios.value(0, "SEQUENCIAL_ROMANEIO"));
    EXPECT_EQ(problemas.value(0, "PLACA").toString(), "ABC1234");
    EXPECT_EQ(problemas.value(0, "DESCRICAO_INCONSISTENCIA").toString(), "O pedido está cancelado ou reprovado.");
    EXPECT_EQ(problemas.value(0, "CODIGO_EMPRESA").toInt(), empresa);
    EXPECT_EQ(problemas.value(0, "DATA_IMPORTACAO").toDateTime().time(), QTime(0, 0));

    // The list the screen shows is the stored rows of the run.
    ASSERT_EQ(inconsistencias_.rowCount(), 1);
    EXPECT_EQ(inconsistencias_.value(0, "SEQUENCIAL_PEDIDO").toLongLong(), 106);
    EXPECT_EQ(inconsistencias_.value(0, "DESCRICAO_INCONSISTENCIA"), problemas.value(0, "DESCRICAO_INCONSISTENCIA"));
}

// Each case starts from the fixture's rows, imports one answer and compares the returned number,
// the count of manifests and links, and the exact stored records. Each of them leaves a header
// behind, even when no manifest remains.
TEST_P(ImportacaoVisilogTest, RoutesThatCannotBeTakenWhole) {
    struct Caso {
        const char* nome;
        QString json;
        qint64 resultadoEsperado; // -2: the header id
        int romaneios, vinculos;
        // An order number of 0 stands for a record that concerns the route and not one order. "#0"
        // in a text is replaced by the key of the first new manifest, which is not known until the
        // run is over.
        QStringList registros; // "pedido|placa|texto" of the stored records, by order
    };
    // Two kinds of plate problem must stay apart: a plate that matches no active vehicle leaves a
    // record but the run still returns the header id, while an empty plate drops the route and
    // makes the result 0. An order that does not exist (999) is refused with the same text as one
    // of another company (107).
    const Caso casos[] = {
        {"unknown plate: vehicle 0, orders linked, no error",
         R"([{"ROT_CODROTA": 5, "ROT_PLACA": "ZZZ-0000", "ROT_LISTPED": [{"PED_DOC": 101, "PED_ROTA_SEQ": 1, "PED_ROTA": 5}]}])",
         -2, 1, 1, {"0|ZZZ-0000|Veículo não cadastrado."}},
        {"inactive vehicle's plate is unknown",
         R"([{"ROT_CODROTA": 5, "ROT_PLACA": "INA0001", "ROT_LISTPED": [{"PED_DOC": 101, "PED_ROTA_SEQ": 1, "PED_ROTA": 5}]}])",
         -2, 1, 1, {"0|INA0001|Veículo não cadastrado."}},
        {"every order failing: the manifest goes, the records stay",
         R"([{"ROT_CODROTA": 5, "ROT_PLACA": "ABC-1234", "ROT_LISTPED": [
             {"PED_DOC": 107, "PED_ROTA_SEQ": 1, "PED_ROTA": 5}, {"PED_DOC": 108, "PED_ROTA_SEQ": 2, "PED_ROTA": 5},
             {"PED_DOC": 109, "PED_ROTA_SEQ": 3, "PED_ROTA": 5}, {"PED_DOC": 999, "PED_ROTA_SEQ": 4, "PED_ROTA": 5}]}])",
         0, 0, 0,
         {"107|ABC-1234|O pedido não é da empresa selecionada.", "108|ABC-1234|O pedido já está vinculado ao romaneio 500.",
          "109|ABC-1234|O pedido está cancelado ou reprovado.", "999|ABC-1234|O pedido não é da empresa selecionada."}},
        {"empty plate: one record naming the route, none of its orders examined",
         R"([{"ROT_CODROTA": 77, "ROT_PLACA": "", "ROT_LISTPED": [{"PED_DOC": 106, "PED_ROTA_SEQ": 1, "PED_ROTA": 77}]},
             {"ROT_CODROTA": 78, "ROT_PLACA": "ABC-1234", "ROT_LISTPED": [{"PED_DOC": 101, "PED_ROTA_SEQ": 1, "PED_ROTA": 78}]}])",
         0, 1, 1, {"0||Placa não Cadastrada para a Rota: 77"}},
        {"empty plate: its orders are not even read",
         R"([{"ROT_CODROTA": 7, "ROT_PLACA": "", "ROT_LISTPED": [{"PED_DOC": "x"}]},
             {"ROT_CODROTA": 8, "ROT_PLACA": "", "ROT_LISTPED": "nada"}])",
         0, 0, 0, {"0||Placa não Cadastrada para a Rota: 7", "0||Placa não Cadastrada para a Rota: 8"}},
        {"null plate is empty",
         R"([{"ROT_CODROTA": "R-1", "ROT_PLACA": null}])", 0, 0, 0, {"0||Placa não Cadastrada para a Rota: R-1"}},
        {"routes without orders keep no manifest and are no error",
         R"([{"ROT_CODROTA": 1, "ROT_PLACA": "ABC-1234"}, {"ROT_CODROTA": 2, "ROT_PLACA": "ABC-1234", "ROT_LISTPED": []},
             {"ROT_CODROTA": 3, "ROT_PLACA": "ABC-1234", "ROT_LISTPED": null}])",
         -2, 0, 0, {}},
        {"an order twice: the second names the first's manifest",
         R"([{"ROT_CODROTA": 1, "ROT_PLACA": "ABC-1234", "ROT_LISTPED": [{"PED_DOC": 101, "PED_ROTA_SEQ": 1, "PED_ROTA": 1}]},
             {"ROT_CODROTA": 2, "ROT_PLACA": "XYZ9876", "ROT_LISTPED": [{"PED_DOC": 101, "PED_ROTA_SEQ": 1, "PED_ROTA": 2}]}])",
         0, 1, 1, {"101|XYZ9876|O pedido já está vinculado ao romaneio #0."}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        limpa();
        const qint64 resultado = importa(caso.json);
        // The tables were emptied just before the run, so the highest id is that of this run's
        // header. Without a header MAX gives null, which reads as 0 and fails the next check.
        const qint64 cabecalho = count("SELECT MAX(ID_RETORNO_ROTEIRIZADOR) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR");
        EXPECT_GT(cabecalho, 0) << mensagem_.toStdString();
        EXPECT_EQ(resultado, caso.resultadoEsperado == -2 ? cabecalho : caso.resultadoEsperado);
        const dbengine::DataSet romaneios = romaneiosNovos();
        EXPECT_EQ(romaneios.rowCount(), caso.romaneios);
        EXPECT_EQ(vinculos().rowCount(), caso.vinculos);
        QStringList registros;
        const dbengine::DataSet problemas = gravadas();
        // The number is filled in first and the two texts together in one call, so a percent sign
        // within the plate is not taken for a placeholder when the description goes in.
        for (int linha = 0; linha < problemas.rowCount(); ++linha)
            registros << QStringLiteral("%1|%2|%3")
                             .arg(problemas.value(linha, "SEQUENCIAL_PEDIDO").toLongLong())
                             .arg(problemas.value(linha, "PLACA").toString(),
                                  problemas.value(linha, "DESCRICAO_INCONSISTENCIA").toString());
        QStringList esperados = caso.registros;
        // Only the case with the repeated order uses "#0". There the first route's manifest is the
        // only one left, because the second route lost its single order, so row 0 is the one the
        // text must name.
        if (!romaneios.isEmpty())
            esperados.replaceInStrings("#0", romaneios.value(0, "SEQUENCIAL_ROMANEIO").toString());
        EXPECT_EQ(registros, esperados);
        // What the screen is given must be as many rows as were stored, also for records that name
        // no order.
        EXPECT_EQ(inconsistencias_.rowCount(), problemas.rowCount());
        // An empty plate is stored as no plate at all.
        EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_INCONSIS WHERE PLACA = ''"), 0);
    }
}

// A failed reading leaves the fixture's rows as they were, so the cases can follow one another
// without limpa and only the messages are cleared.
TEST_P(ImportacaoVisilogTest, AnAnswerThatCannotBeReadFailsWithNothingStored) {
    // The reason is searched for as a part of the message. Routes and orders are counted from 1 in
    // it, so the second order of the first route is "rota 1, pedido 2". Several cases with a plate
    // leave ROT_CODROTA out and still fail for the reason under test. The last answer holds
    // 1,000,001 empty objects: each lacks ROT_PLACA, so getting "mais de" instead shows that the
    // size is judged before the routes are.
    const struct {
        const char* nome;
        QString json;
        QString motivo;
    } casos[] = {
        {"not JSON", "Erro interno do servidor", "Erro interno do servidor"},
        {"an object, not a list", R"({"ROT_PLACA": "ABC-1234"})", "não é uma lista de rotas"},
        {"a route without ROT_PLACA", R"([{"ROT_CODROTA": 1, "ROT_LISTPED": []}])", "falta ROT_PLACA na rota 1"},
        {"an empty plate without ROT_CODROTA", R"([{"ROT_PLACA": ""}])", "falta ROT_CODROTA na rota 1"},
        {"an order without PED_DOC",
         R"([{"ROT_PLACA": "ABC-1234", "ROT_LISTPED": [{"PED_DOC": 101, "PED_ROTA_SEQ": 1, "PED_ROTA": 1},
             {"PED_ROTA_SEQ": 2, "PED_ROTA": 1}]}])",
         "falta PED_DOC na rota 1, pedido 2"},
        {"a position that is no number",
         R"([{"ROT_PLACA": "ABC-1234", "ROT_LISTPED": [{"PED_DOC": 101, "PED_ROTA_SEQ": "x", "PED_ROTA": 1}]}])",
         "PED_ROTA_SEQ da rota 1, pedido 1 não é um número inteiro"},
        {"a fraction", R"([{"ROT_PLACA": "A", "ROT_LISTPED": [{"PED_DOC": 101.5, "PED_ROTA_SEQ": 1, "PED_ROTA": 1}]}])",
         "PED_DOC da rota 1, pedido 1 não é um número inteiro"},
        {"a number beyond the columns",
         R"([{"ROT_PLACA": "A", "ROT_LISTPED": [{"PED_DOC": 101, "PED_ROTA_SEQ": 1, "PED_ROTA": 99999999999}]}])",
         "PED_ROTA da rota 1, pedido 1 não é um número inteiro"},
        {"a route that is no object", R"([[1, 2]])", "a rota 1 não é um objeto"},
        {"orders that are no list", R"([{"ROT_PLACA": "A", "ROT_LISTPED": "101"}])", "ROT_LISTPED da rota 1 não é uma lista"},
        {"a plate that is an object", R"([{"ROT_PLACA": {"x": 1}}])", "ROT_PLACA da rota 1 não é um texto"},
        {"nesting without end", QString(5000, '[') + QString(5000, ']'), "aninhados"},
        {"more lists and objects than any period has", "[" + QStringList(1'000'001, "{}").join(',') + "]",
         "mais de"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // Line up one message per case: without clearing, the list compared below would also hold
        // those of the cases before.
        user_.clear();
        EXPECT_EQ(importa(caso.json), -1);
        // The message is put together from the general failure text, the reader's own opening and
        // the reason, in that order.
        EXPECT_TRUE(mensagem_.startsWith(mensagemFalha + "A resposta do serviço de rotas Visilog não pôde ser lida: "))
            << mensagem_.toStdString();
        EXPECT_TRUE(mensagem_.contains(caso.motivo)) << mensagem_.toStdString();
        EXPECT_EQ(user_.texts("error"), QStringList{mensagem_});
        EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR"), 0);
        // The one manifest left is the fixture's 500, and the one record below is its 900.
        EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA_VEN.ROMANEIO"), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_INCONSIS"), 1);
    }
    // A long answer is echoed cut.
    user_.clear();
    EXPECT_EQ(importa("<html>" + QString(5000, 'x')), -1);
    // The answer has 5,006 characters, so a message under 400, fixed texts included, can hold only
    // a small part of it.
    EXPECT_LT(mensagem_.size(), 400);
}

// Order 106 comes first so that its old record 900 is replaced before the error occurs. The
// undoing must therefore bring back deleted rows as well as remove new ones.
TEST_P(ImportacaoVisilogTest, ADatabaseErrorUndoesTheWholeRun) {
    // The second route's plate does not fit the manifest's column: everything of the run goes,
    // the first route and its stored record included.
    const qint64 resultado = importa(QStringLiteral(R"([
        {"ROT_CODROTA": 1, "ROT_PLACA": "ABC-1234", "ROT_LISTPED": [{"PED_DOC": 106, "PED_ROTA_SEQ": 1, "PED_ROTA": 1},
            {"PED_DOC": 101, "PED_ROTA_SEQ": 2, "PED_ROTA": 1}]},
        {"ROT_CODROTA": 2, "ROT_PLACA": "%1", "ROT_LISTPED": [{"PED_DOC": 102, "PED_ROTA_SEQ": 1, "PED_ROTA": 2}]}])")
                                         .arg(QString(300, 'P')));
    // SQLite does not enforce a declared text length, so the plate of 300 characters causes no
    // error there and the checks below would not apply.
    if (GetParam() == dbengine::Engine::SQLite)
        GTEST_SKIP() << "SQLite does not bound text columns";
    EXPECT_EQ(resultado, -1);
    EXPECT_TRUE(mensagem_.startsWith(mensagemFalha)) << mensagem_.toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA_VEN.ROMANEIO"), 1);
    // The one order still on a manifest is 108, which the fixture put on 500. Order 101 was linked
    // before the error and has to be free again.
    EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA_VEN.PEDIDO WHERE SEQUENCIAL_ROMANEIO IS NOT NULL"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_INCONSIS WHERE ID_INCONSISTENCIA = 900"), 1);
}

// The TEST_P bodies above run only through this instantiation, which supplies the engines as
// parameters.
INSTANTIATE_ENGINE_TEST_SUITE_P(ImportacaoVisilogTest);

// Calls the reader directly, without a database, so it is a plain TEST and runs once. A plate
// written as a number becomes text, and blanks around an order number in a text are ignored.
TEST(LeRotasVisilog, TextsAndNumbersAsTheServiceWritesThem) {
    const ops::RetornoRotas retorno = ops::leRotasVisilog(QStringLiteral(R"([
        {"ROT_CODROTA": 12, "ROT_PLACA": 1234567, "ROT_LISTPED": [
            {"PED_DOC": " 55 ", "PED_ROTA_SEQ": 2, "PED_ROTA": 12}, {"PED_DOC": 56, "PED_ROTA_SEQ": 1, "PED_ROTA": 12}]},
        {"ROT_CODROTA": 13, "ROT_PLACA": "ÁBC-1234", "ROT_LISTPED": [{"PED_DOC": 57, "PED_ROTA_SEQ": 5, "PED_ROTA": 13}]}])"));
    EXPECT_EQ(retorno.nomeArquivo, "WSVisilog.txt");
    EXPECT_TRUE(retorno.arquivo.isNull());
    ASSERT_EQ(retorno.rotas.size(), 2u);
    EXPECT_EQ(retorno.rotas[0].placa, "1234567");
    ASSERT_EQ(retorno.rotas[0].pedidos.size(), 2u);
    EXPECT_EQ(retorno.rotas[0].pedidos[0].pedido, 55);
    // With two orders, delivery position 2 gives 2 - 2 + 1 = 1 and position 1 gives 2. The orders
    // keep the sequence of the answer; only their positions are reversed.
    EXPECT_EQ(retorno.rotas[0].pedidos[0].ordemCarregamento, 1);
    EXPECT_EQ(retorno.rotas[0].pedidos[1].ordemCarregamento, 2);
    EXPECT_EQ(retorno.rotas[0].pedidos[1].codigoRota, 12);
    // The plate is written once on the route but is repeated on each of its orders.
    EXPECT_EQ(retorno.rotas[0].pedidos[1].placa, "1234567");
    EXPECT_EQ(retorno.rotas[1].placa, "ÁBC-1234");
    // A delivery position beyond the count gives a position below one, as computed.
    EXPECT_EQ(retorno.rotas[1].pedidos[0].ordemCarregamento, -3);
}

// The two rules differ only at the ends of the text as far as shown here: both drop hyphens, but a
// tab, which is not a blank, stays at the end under SemHifenSemEspacoSemAparar and is trimmed away
// under SemHifenSemEspaco.
TEST(NormalizaPlaca, VisilogRemovesHyphensAndBlanksOnly) {
    EXPECT_EQ(ops::normalizaPlaca(" ABC-12 34 ", ops::RegraPlaca::SemHifenSemEspacoSemAparar), "ABC1234");
    EXPECT_EQ(ops::normalizaPlaca("ABC-1234\t", ops::RegraPlaca::SemHifenSemEspacoSemAparar), "ABC1234\t");
    EXPECT_EQ(ops::normalizaPlaca("ABC-1234\t", ops::RegraPlaca::SemHifenSemEspaco), "ABC1234");
}

} // namespace
