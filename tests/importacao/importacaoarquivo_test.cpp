// The Pathfind and Roadnet readers over files built here: each record kind, the toll posting,
// the trip-monitoring route id, the file checks and code pages, and all or nothing.
#include "dbengine/database.h"
#include "dbengine/query.h"
#include "hostrows.h"
#include "importacaofixture.h"
#include "operations/importacaoarquivo.h"
#include "operations/importacaoretorno.h"
#include "ui/interaction/interaction.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utility>

using dbengine::Query;

namespace {

// Leads each failure message that esperaFalha checks. The reason follows directly, as in "...
// erro: linha 1: ...", so the trailing blank is part of the text compared.
const QString prefixoFalha = "Não foi possível importar o arquivo. Ocorreu o seguinte erro: ";
// Shown when a run ends with result 0: the records were readable but at least one was refused, so
// the whole run is undone. The reasons are then in the inconsistency list, not in this text.
const QString mensagemInconsistencias =
    "Os pedidos listados não foram importados, existe(m) inconsistência(s) nos dados! Favor verique.";
const QString sucesso = "Arquivo importado com sucesso!";
// Recorded against a route's plate with order number 0. A route that also has a toll to post gets
// it a second time, from the posting.
const QString veiculoNaoCadastrado = "Veículo não cadastrado.";

// Builds a 90-character route header. The record starts at position 1, the plate at 8, the
// delivery count fills 25 to 26, the distance 76 to 83 and the toll 84 to 90. The defaults include
// a toll of 33.40, so a test that passes an expense type posts an expense unless it sets the toll
// to 0.
QString cabecalho(const QString& placa, const QString& entregas = "2", const QString& km = "120.5",
                  const QString& pedagio = "33.40") {
    return testsupport::registroFixo(90,
                                     {{1, "HEADER"}, {8, placa}, {25, entregas}, {76, km}, {84, pedagio}});
}

// Builds the 58-character order record: plate at 8, loading position at 17 to 19, order number at
// 44 to 58. Positions 1 to 7 stay unset, so the record type holds neither HEADER nor POLY.
QString pedidoClassico(const QString& placa, const QString& ordem, const QString& pedido) {
    return testsupport::registroFixo(58, {{8, placa}, {17, ordem}, {44, pedido}});
}

// Builds the order record of the trip-monitoring reading at its full 101 characters. The order
// number fills 71 to 85 and the point of interest 87 to 101, so cutting the record to 85 leaves
// out just the point of interest, while 84 already cuts into the order field. The plate is fixed,
// so these orders go under a header for ABC-1234.
QString pedidoMonitorado(const QString& idRota, const QString& pedido, const QString& poi = "POI-1",
                         const QString& ordem = "1") {
    return testsupport::registroFixo(
        101, {{1, "COD-9"}, {10, idRota}, {35, "ABC-1234"}, {44, ordem}, {71, pedido}, {87, poi}});
}

// Joins the six fields in file order: plate, distance, loading position, date, order, route. The
// date is the last parameter because few cases change it, yet it is the fourth field of the line.
QString roadnet(const QString& placa, const QString& km, const QString& ordem, const QString& pedido,
                const QString& rota, const QString& data = "2024-03-05") {
    return QStringList{placa, km, ordem, data, pedido, rota}.join(u';');
}

// The rows of every table a run writes, so that a run that did not succeed can be shown to leave
// none, and none of the earlier rows it deletes.
struct Contagem {
    // Row counts, not contents: a row rewritten in place would go unnoticed here. Tests compare a
    // count taken before the run with one taken after it, since the starting numbers need not be
    // zero.
    qint64 retornos, vinculos, romaneios, pedidosAlterados, clausulaIn, lancamentos, itens, inconsistencias;
    bool operator==(const Contagem&) const = default;
};

// GoogleTest finds this function by its name and argument type and uses it when two counts differ.
// The message then names the table that changed instead of dumping the struct's bytes.
void PrintTo(const Contagem& c, std::ostream* out) {
    *out << "retornos " << c.retornos << ", vinculos " << c.vinculos << ", romaneios " << c.romaneios
         << ", pedidos " << c.pedidosAlterados << ", clausula_in " << c.clausulaIn << ", lancamentos "
         << c.lancamentos << ", itens " << c.itens << ", inconsistencias " << c.inconsistencias;
}

// A faulty line placed among good ones, and what the failure message must say.
struct LinhaIlegivel {
    // Label for SCOPED_TRACE, so that a failure inside the loop tells which case it came from.
    const char* nome;
    QString linha;
    // A part of the expected message, not all of it. Most cases include the line number, so they
    // check where the fault was reported as well as what it was.
    QString trecho;
};

// The company's parameter row: freight modality 7, trip category 4.
const char* const parametros =
    "INSERT INTO VORTA_VEN.PARAMETROS (CODIGO_EMPRESA, FRETE_PADRAO, ID_CATEGORIA_VIAGEM) VALUES (1, 7, 4)";

// One expected row of the inconsistency list. Rows are compared by position, so a test lists them
// in the order in which the run records them.
struct Inconsistencia {
    // The two negative values are markers for esperaInconsistencias. A plain 0 is a real
    // expectation: the run recorded the order without a manifest, as for Roadnet lines that
    // precede the first route.
    qint64 romaneio; // -1: the manifest of the run's first route; -2: not checked
    qint64 pedido;
    QString placa;
    // May hold "%1", which stands for the first manifest number of the run. That number comes from
    // a sequence and is not known when the case is written.
    QString mensagem;
};

class ImportacaoArquivoTest : public ImportacaoFixture {
protected:
    // Adds the rows behind the expected tolls. Expense type 3 needs no approval and belongs to
    // group 8, type 4 needs it and belongs to group 9. Supplier 29 belongs to another entity and
    // has the lower number, so a posting that took the first supplier found would show up as 29
    // instead of 30.
    void prepareSuite() override {
        for (const char* sql : {
                 parametros,
                 "INSERT INTO VORTA_FRO.TIPO_DESPESA (SEQUENCIAL_TIPO_DESPESA, ID_GRUPO_DESPESA,"
                 " NECESSITA_APROVACAO) VALUES (3, 8, 0)",
                 "INSERT INTO VORTA_FRO.TIPO_DESPESA (SEQUENCIAL_TIPO_DESPESA, ID_GRUPO_DESPESA,"
                 " NECESSITA_APROVACAO) VALUES (4, 9, 1)",
                 // The company itself as a supplier, and a supplier of the other company.
                 "INSERT INTO VORTA_VEN.ENTIDADE (ID_ENTIDADE, CPF_CNPJ) VALUES (20, '11222333000181')",
                 "INSERT INTO VORTA_VEN.ENTIDADE (ID_ENTIDADE, CPF_CNPJ) VALUES (21, '99888777000100')",
                 "INSERT INTO VORTA_MAT.FORNECEDOR (CODIGO_FORNECEDOR, ID_ENTIDADE) VALUES (29, 21)",
                 "INSERT INTO VORTA_MAT.FORNECEDOR (CODIGO_FORNECEDOR, ID_ENTIDADE) VALUES (30, 20)",
                 // Scratch numbers of earlier work: a failed run must leave them as they were.
                 "INSERT INTO VORTA.CLAUSULA_IN (CHAVE, NUMERO) VALUES (1, 41)",
                 "INSERT INTO VORTA.CLAUSULA_IN (CHAVE, NUMERO) VALUES (2, 42)",
                 "INSERT INTO VORTA.CLAUSULA_IN (CHAVE, NUMERO) VALUES (3, 43)",
             })
            exec(sql);
        // Checked before the path is used: without a valid folder the later file writes would fail
        // for reasons that have nothing to do with the import.
        ASSERT_TRUE(pasta_.isValid());
        // The workstation settings of the run: none unless a test writes them.
        configuracao_ = pasta_.filePath("roteirizacao.conf");
        // The variable is set before the file exists. A test that never calls configura therefore
        // runs with a path to no file, and the import falls back to Windows-1252.
        qputenv("ROTEIRIZACAO_CONFIG", configuracao_.toUtf8());
    }
    void TearDown() override {
        // The environment belongs to the whole process. Left set, it would point tests that follow
        // at a settings path in this test's temporary folder.
        qunsetenv("ROTEIRIZACAO_CONFIG");
        EngineTest::TearDown();
    }

    // Draws one number and returns the next, which the run's first route will receive. If the draw
    // gives 40, the routes get 41, 42 and so on. Call it once, shortly before the run: another
    // call, or another manifest in between, moves the sequence on and makes the returned number
    // wrong.
    qint64 proximoRomaneio() { return count("SELECT VORTA_VEN.SQ_ROMANEIO.NEXTVAL FROM DUAL") + 1; }

    // Counts orders by any of the five columns a run fills in, so an order that kept its loading
    // position but lost its manifest is still noticed. Orders that were routed earlier are in the
    // number from the start.
    Contagem contagem() {
        return {count("SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR"),
                count("SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO"),
                count("SELECT COUNT(*) FROM VORTA_VEN.ROMANEIO"),
                count("SELECT COUNT(*) FROM VORTA_VEN.PEDIDO WHERE SEQUENCIAL_ROMANEIO IS NOT NULL"
                      " OR ORDEM_CARREGAMENTO IS NOT NULL OR USUARIO_INCLUSAO_ROMANEIO IS NOT NULL"
                      " OR ROTA_MONITORAMENTO_ID IS NOT NULL OR ROTA_MONITORAMENTO_POI IS NOT NULL"),
                count("SELECT COUNT(*) FROM VORTA.CLAUSULA_IN"),
                count("SELECT COUNT(*) FROM VORTA_FRO.LANCAMENTO_DESPESA"),
                count("SELECT COUNT(*) FROM VORTA_FRO.ITEM_LANCAMENTO_DESPESA"),
                count("SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_INCONSIS")};
    }

    // Writes the settings file that ROTEIRIZACAO_CONFIG points to. It must be called before the
    // run, and a test that tries several code pages has to remove the file again, or the setting
    // stays in force for the next case.
    void configura(const QString& codePage) {
        QFile arquivo(configuracao_);
        ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly));
        arquivo.write("[workstation]\ncode_page=" + codePage.toUtf8() + "\n");
    }

    // Writes the bytes unchanged, so a test controls line endings and encoding exactly. Opening
    // for writing truncates, which lets the loops reuse the default name. The local QFile is
    // closed on return, so the content is on disk before the caller hands the path to a run.
    QString grava(const QByteArray& bytes, const QString& nome = "retorno.txt") {
        const QString caminho = pasta_.filePath(nome);
        QFile arquivo(caminho);
        EXPECT_TRUE(arquivo.open(QIODevice::WriteOnly));
        arquivo.write(bytes);
        return caminho;
    }
    // Lines in Windows-1252 (Latin-1 for the characters used here), ending in CR LF.
    QString grava(const QStringList& linhas) { return grava((linhas.join("\r\n") + "\r\n").toLatin1()); }

    // The default expense type of 0 posts no toll, whatever the header says. With monitoramento
    // set, the order lines must come from pedidoMonitorado, because the two readings expect
    // different record lengths.
    qint64 pathfind(const QStringList& linhas, QVariant tipoPedagio = 0, bool monitoramento = false) {
        return pathfindArquivo(grava(linhas), std::move(tipoPedagio), monitoramento);
    }
    // Runs one import and returns its result: the id of the stored return when positive, 0 when
    // inconsistencies undid the run, -1 when it failed. The importer lives only for this call, so
    // its list is copied to the fixture for the checks that follow.
    qint64 pathfindArquivo(const QString& caminho, QVariant tipoPedagio = 0, bool monitoramento = false) {
        ops::ImportacaoPathfind importacao(contexto());
        importacao.idTipoDespesaPedagio = std::move(tipoPedagio);
        const qint64 resultado = monitoramento ? importacao.processaRetorno14_6(caminho, empresa)
                                               : importacao.processaRetorno(caminho, empresa);
        inconsistencias_ = importacao.inconsistencias();
        return resultado;
    }
    qint64 roadnetArquivo(const QString& caminho) {
        ops::ImportacaoRoadnet importacao(contexto());
        // A toll expense type is set although the Roadnet line has no toll field. This lets a test
        // show that no expense is posted even when one is configured.
        importacao.idTipoDespesaPedagio = 3;
        const qint64 resultado = importacao.processaRetorno(caminho, empresa);
        inconsistencias_ = importacao.inconsistencias();
        return resultado;
    }
    qint64 roadnetLinhas(const QStringList& linhas) { return roadnetArquivo(grava(linhas)); }

    // Compares the list of the last run row by row. Pass the number from proximoRomaneio whenever
    // a case uses -1 or "%1"; the default of 0 suits neither.
    void esperaInconsistencias(const std::vector<Inconsistencia>& esperadas, qint64 primeiroRomaneio = 0) {
        // Stops here on a different row count, because the loop indexes the expected vector by the
        // row number and would otherwise read past its end.
        ASSERT_EQ(inconsistencias_.rowCount(), int(esperadas.size()));
        for (int linha = 0; linha < inconsistencias_.rowCount(); ++linha) {
            const Inconsistencia& esperada = esperadas[std::size_t(linha)];
            SCOPED_TRACE(esperada.mensagem.toStdString());
            EXPECT_EQ(inconsistencias_.value(linha, "SEQUENCIAL_PEDIDO").toLongLong(), esperada.pedido);
            EXPECT_EQ(inconsistencias_.value(linha, "PLACA").toString(), esperada.placa);
            // Uses replace rather than arg because many messages have no marker: replace leaves
            // those as they are, while arg would warn about the missing place.
            EXPECT_EQ(inconsistencias_.value(linha, "DESCRICAO_INCONSISTENCIA").toString(),
                      QString(esperada.mensagem).replace("%1", QString::number(primeiroRomaneio)));
            if (esperada.romaneio != -2) {
                EXPECT_EQ(inconsistencias_.value(linha, "SEQUENCIAL_ROMANEIO").toLongLong(),
                          esperada.romaneio == -1 ? primeiroRomaneio : esperada.romaneio);
            }
        }
    }
    // IMPORTA fails: -1, one error message holding TRECHO, and nothing written.
    void esperaFalhaSemGravar(const std::function<qint64()>& importa, const QString& trecho) {
        // Earlier messages would be counted by esperaFalha, which accepts exactly one error. The
        // row counts are taken before the call, so whatever the test prepared is part of the
        // baseline and only the run's own effect is compared.
        user_.clear();
        const Contagem antes = contagem();
        EXPECT_EQ(importa(), -1);
        esperaFalha(trecho);
        EXPECT_EQ(contagem(), antes);
    }
    // The run failed before or during its transaction: one error message with the failure's text.
    void esperaFalha(const QString& trecho) {
        // Looks at errors only; notices of another kind would pass here. Tests that allow no other
        // message check the full list themselves. The open-transaction check matters because a
        // transaction left behind would still show its uncommitted rows to the following queries.
        const QStringList erros = user_.texts("error");
        ASSERT_EQ(erros.size(), 1) << user_.texts().join('\n').toStdString();
        EXPECT_TRUE(erros.front().startsWith(prefixoFalha)) << erros.front().toStdString();
        EXPECT_TRUE(erros.front().contains(trecho)) << erros.front().toStdString();
        EXPECT_FALSE(db().inTransaction());
    }

    QTemporaryDir pasta_;
    QString configuracao_;
};

TEST_P(ImportacaoArquivoTest, PathfindRunWritesManifestsPathsLinksAndTheToll) {
    // Two routes. A path record belongs to the header above it and may stand before, between or
    // after the orders. The text after "POLY´" is the path, and characters may precede POLY. The
    // second route carries two path records and a toll of 0, so it covers both the replacement of
    // a path and a route without an expense.
    const QString caminho = grava(QStringList{
        cabecalho("ABC-1234", "2", "120.5", "33.40"),
        "xxPOLY´primeiro;trajeto",
        pedidoClassico("ABC-1234", "2", "101"),
        pedidoClassico("ABC-1234", "1", "102"),
        cabecalho("XYZ9876", "1", "8", "0"),
        "POLYantigo!",
        pedidoClassico("XYZ9876", "5", "103"),
        "POLY sem acento?",
    });
    // Taken after the file is written and right before the run, so the first route gets this
    // number and the second gets the next one.
    const qint64 romaneio = proximoRomaneio();

    const qint64 id = pathfindArquivo(caminho, 3);

    // The id is used in the query below, so the test stops if the run gave none. The messages
    // shown to the user are printed as the likely reason.
    ASSERT_GT(id, 0) << user_.texts().join('\n').toStdString();
    EXPECT_EQ(user_.texts(), QStringList{sucesso});
    EXPECT_TRUE(inconsistencias_.isEmpty());
    const dbengine::DataSet cabecalhos =
        rows("SELECT NOME_ARQUIVO, ARQUIVO FROM VORTA_VEN.RETORNO_ROTEIRIZADOR");
    ASSERT_EQ(cabecalhos.rowCount(), 1);
    EXPECT_EQ(cabecalhos.value(0, "NOME_ARQUIVO").toString(), "retorno.txt");
    QFile arquivo(caminho);
    ASSERT_TRUE(arquivo.open(QIODevice::ReadOnly));
    // The file is stored byte for byte, including its CR LF line ends and the 0xB4 accents, not as
    // decoded text.
    EXPECT_EQ(cabecalhos.value(0, "ARQUIVO").toByteArray(), arquivo.readAll());

    const dbengine::DataSet romaneios =
        rows("SELECT SEQUENCIAL_ROMANEIO, CODIGO_VEICULO, KM_FINAL, VALOR_PEDAGIO, POLYLINE_ROTEIRIZADOR"
             " FROM VORTA_VEN.ROMANEIO WHERE ID_RETORNO_ROTEIRIZADOR = " +
             QString::number(id) + " ORDER BY SEQUENCIAL_ROMANEIO");
    ASSERT_EQ(romaneios.rowCount(), 2);
    EXPECT_EQ(romaneios.value(0, "SEQUENCIAL_ROMANEIO").toLongLong(), romaneio);
    // Vehicle 10 is the one found for plate ABC-1234, and vehicle 11 for XYZ9876.
    EXPECT_EQ(romaneios.value(0, "CODIGO_VEICULO").toInt(), 10);
    EXPECT_DOUBLE_EQ(romaneios.value(0, "KM_FINAL").toDouble(), 120.5);
    EXPECT_DOUBLE_EQ(romaneios.value(0, "VALOR_PEDAGIO").toDouble(), 33.4);
    EXPECT_EQ(romaneios.value(0, "POLYLINE_ROTEIRIZADOR").toString(), "primeiro;trajeto");
    EXPECT_EQ(romaneios.value(1, "CODIGO_VEICULO").toInt(), 11);
    // The last path record of the route wins; without the accent the line loses its last character.
    EXPECT_EQ(romaneios.value(1, "POLYLINE_ROTEIRIZADOR").toString(), "POLY sem acento");

    // The loading position is the link's; the order's own comes from the sequence adjustment.
    const dbengine::DataSet vinculos =
        rows("SELECT L.SEQUENCIAL_PEDIDO, L.PLACA, L.ORDEM_CARREGAMENTO AS ORDEM_LINK, P.ORDEM_CARREGAMENTO,"
             " P.SEQUENCIAL_ROMANEIO FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO L JOIN VORTA_VEN.PEDIDO P"
             " ON P.SEQUENCIAL_PEDIDO = L.SEQUENCIAL_PEDIDO ORDER BY L.SEQUENCIAL_PEDIDO");
    ASSERT_EQ(vinculos.rowCount(), 3);
    // Each row is order, plate, position on the link, position on the order, manifest. Orders 101
    // and 102 already run from 1 to 2 and keep their places. Order 103 has position 5 in the file
    // but is alone on its manifest, so the adjustment moves it to 1 while the link keeps the 5.
    const std::vector<std::tuple<qint64, QString, int, int, qint64>> esperados{
        {101, "ABC-1234", 2, 2, romaneio},
        {102, "ABC-1234", 1, 1, romaneio},
        {103, "XYZ9876", 5, 1, romaneio + 1}};
    for (int linha = 0; linha < 3; ++linha) {
        const auto& [pedido, placa, ordemLink, ordem, doRomaneio] = esperados[std::size_t(linha)];
        EXPECT_EQ(vinculos.value(linha, "SEQUENCIAL_PEDIDO").toLongLong(), pedido);
        EXPECT_EQ(vinculos.value(linha, "PLACA").toString(), placa);
        EXPECT_EQ(vinculos.value(linha, "ORDEM_LINK").toInt(), ordemLink);
        EXPECT_EQ(vinculos.value(linha, "ORDEM_CARREGAMENTO").toInt(), ordem);
        EXPECT_EQ(vinculos.value(linha, "SEQUENCIAL_ROMANEIO").toLongLong(), doRomaneio);
    }

    // The toll of the first route (the second has none) as the manifest's trip expense.
    const dbengine::DataSet lancamentos = rows(
        "SELECT SEQUENCIAL_CONTROLE, CODIGO_EQUIPAMENTO, CODIGO_PROPRIETARIO, DATA_VIAGEM, DATA_FINAL_VIAGEM,"
        " QUANTIDADE_ENTREGA, KM_INICIAL, KM_FINAL, SEQUENCIAL_ROMANEIO, ID_CATEGORIA_VIAGEM"
        " FROM VORTA_FRO.LANCAMENTO_DESPESA");
    // One row for two routes: the first header has a toll of 33.40, the second has 0.
    ASSERT_EQ(lancamentos.rowCount(), 1);
    EXPECT_EQ(lancamentos.value(0, "CODIGO_EQUIPAMENTO").toInt(), 10);
    EXPECT_EQ(lancamentos.value(0, "CODIGO_PROPRIETARIO").toInt(), 55);
    EXPECT_FALSE(lancamentos.value(0, "DATA_VIAGEM").isNull());
    // The trip date is stored as a day without a time, and the final date equals it. A time of day
    // here would break comparisons by date.
    EXPECT_EQ(lancamentos.value(0, "DATA_VIAGEM").toDateTime().time(), QTime(0, 0));
    EXPECT_EQ(lancamentos.value(0, "DATA_FINAL_VIAGEM").toDateTime(),
              lancamentos.value(0, "DATA_VIAGEM").toDateTime());
    // The delivery count and the final distance come from the header fields, here 2 and 120.5, and
    // the initial distance is 0. The count is the header's own number, not a count of the order
    // lines.
    EXPECT_EQ(lancamentos.value(0, "QUANTIDADE_ENTREGA").toInt(), 2);
    EXPECT_DOUBLE_EQ(lancamentos.value(0, "KM_INICIAL").toDouble(), 0);
    EXPECT_DOUBLE_EQ(lancamentos.value(0, "KM_FINAL").toDouble(), 120.5);
    EXPECT_EQ(lancamentos.value(0, "SEQUENCIAL_ROMANEIO").toLongLong(), romaneio);
    // Category 4 comes from the company's parameter row.
    EXPECT_EQ(lancamentos.value(0, "ID_CATEGORIA_VIAGEM").toInt(), 4);
    const dbengine::DataSet itens =
        rows("SELECT SEQUENCIAL_CONTROLE, SEQUENCIAL_TIPO_DESPESA, DATA_OCORRENCIA, VALOR_DESPESA,"
             " ID_GRUPO_DESPESA, ORIGEM, CODIGO_FORNECEDOR, SITUACAO_APROVACAO, DATA_CRIACAO, USUARIO_CRIACAO"
             " FROM VORTA_FRO.ITEM_LANCAMENTO_DESPESA");
    ASSERT_EQ(itens.rowCount(), 1);
    EXPECT_EQ(itens.value(0, "SEQUENCIAL_CONTROLE"), lancamentos.value(0, "SEQUENCIAL_CONTROLE"));
    EXPECT_EQ(itens.value(0, "SEQUENCIAL_TIPO_DESPESA").toInt(), 3);
    EXPECT_EQ(itens.value(0, "DATA_OCORRENCIA").toDateTime().time(), QTime(0, 0));
    EXPECT_DOUBLE_EQ(itens.value(0, "VALOR_DESPESA").toDouble(), 33.4);
    // Group 8 and status "A" both follow from expense type 3, which needs no approval. Supplier 30
    // is the one whose entity is the company itself.
    EXPECT_EQ(itens.value(0, "ID_GRUPO_DESPESA").toInt(), 8);
    EXPECT_EQ(itens.value(0, "ORIGEM").toString(), "A");
    EXPECT_EQ(itens.value(0, "CODIGO_FORNECEDOR").toInt(), 30);
    EXPECT_EQ(itens.value(0, "SITUACAO_APROVACAO").toString(), "A");
    EXPECT_FALSE(itens.value(0, "DATA_CRIACAO").isNull());
    EXPECT_FALSE(itens.value(0, "USUARIO_CRIACAO").toString().isEmpty());
}

// Each case runs a one-route file with a toll; "%1" in a message stands for the route's manifest.
TEST_P(ImportacaoArquivoTest, TollPosting) {
    struct Case {
        const char* nome;
        // Statements that put the database into the state the case needs. The matching desfaz
        // statements undo them after the run, because the cases share one database.
        std::vector<const char*> preparo;
        std::vector<const char*> desfaz;
        QVariant tipo;
        QStringList linhas;
        // Any positive id counts as 1, since the real id is not known beforehand. Every other
        // value is compared as it is.
        qint64 resultado; // 1: success
        std::vector<Inconsistencia> esperadas;
        int lancamentos; // after the run
        QString situacao;
        // Null means that the expense must be stored with no vehicle at all, which is not the same
        // as vehicle 0.
        QVariant veiculo;
    };
    // The successful cases each take an order of their own, 101 to 104, because an order can be
    // put on a manifest only once. The refused cases all use 105, which the rollback leaves free
    // again.
    const auto rotaBoa = [](const char* pedido) {
        return QStringList{cabecalho("ABC-1234"), pedidoClassico("ABC-1234", "1", pedido)};
    };
    const char* semFornecedor = "DELETE FROM VORTA_MAT.FORNECEDOR WHERE CODIGO_FORNECEDOR = 30";
    const char* comFornecedor =
        "INSERT INTO VORTA_MAT.FORNECEDOR (CODIGO_FORNECEDOR, ID_ENTIDADE) VALUES (30, 20)";
    // The type decides whether anything is posted: 0 and null skip the toll, 3 gives status "A"
    // and 4 gives "P". A missing category and a missing supplier are recorded separately, so the
    // case that lacks both expects two rows. The unknown plate is also recorded twice, for the
    // route and for its toll, yet the run succeeds because no order depends on it.
    const std::vector<Case> cases{
        {"without approval", {}, {}, 3, rotaBoa("101"), 1, {}, 1, "A", 10},
        {"with approval", {}, {}, 4, rotaBoa("102"), 1, {}, 1, "P", 10},
        {"no expense type", {}, {}, 0, rotaBoa("103"), 1, {}, 0, {}, {}},
        {"null expense type", {}, {}, QVariant(), rotaBoa("104"), 1, {}, 0, {}, {}},
        {"no toll", {}, {}, 3, {cabecalho("ABC-1234", "2", "120.5", "0")}, 1, {}, 0, {}, {}},
        {"no parameter row",
         {"DELETE FROM VORTA_VEN.PARAMETROS"},
         {parametros},
         3,
         rotaBoa("105"),
         0,
         {{-1, 0, "ABC-1234", "Não foi configurado a Categoria de Viagem no Parametros de Vendas."}},
         0,
         {},
         {}},
        {"no supplier",
         {semFornecedor},
         {comFornecedor},
         3,
         rotaBoa("105"),
         0,
         {{-1, 0, "ABC-1234", "Não Existe nenhuma Fornecedor vinculados a Empresa."}},
         0,
         {},
         {}},
        {"neither category nor supplier",
         {"UPDATE VORTA_VEN.PARAMETROS SET ID_CATEGORIA_VIAGEM = NULL", semFornecedor},
         {"UPDATE VORTA_VEN.PARAMETROS SET ID_CATEGORIA_VIAGEM = 4", comFornecedor},
         3,
         rotaBoa("105"),
         0,
         {{-1, 0, "ABC-1234", "Não foi configurado a Categoria de Viagem no Parametros de Vendas."},
          {-1, 0, "ABC-1234", "Não Existe nenhuma Fornecedor vinculados a Empresa."}},
         0,
         {},
         {}},
        // The plate alone is no error: the manifest and the expense are stored without vehicle.
        {"unknown plate without orders",
         {},
         {},
         3,
         {cabecalho("QQQ-0000")},
         1,
         {{-1, 0, "QQQ-0000", veiculoNaoCadastrado}, {-1, 0, "QQQ-0000", veiculoNaoCadastrado}},
         1,
         "A",
         QVariant()},
    };
    for (const Case& caso : cases) {
        SCOPED_TRACE(caso.nome);
        for (const char* sql : caso.preparo)
            exec(sql);
        user_.clear();
        const Contagem antes = contagem();
        // Drawn anew for each case. A rollback does not give sequence numbers back, so a number
        // computed once before the loop would be out of step after the first run, whether it
        // succeeded or not.
        const qint64 romaneio = proximoRomaneio();

        const qint64 resultado = pathfind(caso.linhas, caso.tipo);

        if (caso.resultado == 1) {
            EXPECT_GT(resultado, 0) << user_.texts().join('\n').toStdString();
        } else {
            EXPECT_EQ(resultado, caso.resultado);
            EXPECT_EQ(user_.texts("error"), QStringList{mensagemInconsistencias});
            // An exact comparison: the manifest, the link and the stored file were written earlier
            // in the same transaction and must all be gone.
            EXPECT_EQ(contagem(), antes);
        }
        // Checked for successful runs as well, since the unknown plate leaves rows in the list
        // even though the run is kept.
        esperaInconsistencias(caso.esperadas, romaneio);
        // Finds the posting through the manifest, so expenses left by earlier cases do not count.
        // After a refused run the manifest number was used up but never stored, and the query
        // returns no row.
        const dbengine::DataSet lancamento =
            rows("SELECT D.CODIGO_EQUIPAMENTO, I.SITUACAO_APROVACAO FROM VORTA_FRO.LANCAMENTO_DESPESA D"
                 " JOIN VORTA_FRO.ITEM_LANCAMENTO_DESPESA I ON I.SEQUENCIAL_CONTROLE = D.SEQUENCIAL_CONTROLE"
                 " WHERE D.SEQUENCIAL_ROMANEIO = " +
                 QString::number(romaneio));
        ASSERT_EQ(lancamento.rowCount(), caso.lancamentos);
        if (caso.lancamentos > 0) {
            EXPECT_EQ(lancamento.value(0, "SITUACAO_APROVACAO").toString(), caso.situacao);
            // Null is checked apart from the number, because toInt gives 0 for a null value and
            // would not tell a missing vehicle from vehicle 0.
            EXPECT_EQ(lancamento.value(0, "CODIGO_EQUIPAMENTO").isNull(), caso.veiculo.isNull());
            EXPECT_EQ(lancamento.value(0, "CODIGO_EQUIPAMENTO").toInt(), caso.veiculo.toInt());
        }
        for (const char* sql : caso.desfaz)
            exec(sql);
    }
}

TEST_P(ImportacaoArquivoTest, ExistingTripExpenseAndItemAreRewritten) {
    // The expense is planted under the number that the run's route is about to receive, so the
    // posting finds one already there and must update it instead of adding a second.
    const qint64 romaneio = proximoRomaneio();
    Query(db(),
          "INSERT INTO VORTA_FRO.LANCAMENTO_DESPESA (SEQUENCIAL_CONTROLE, CODIGO_EQUIPAMENTO, DATA_VIAGEM,"
          " KM_INICIAL, KM_FINAL, QUANTIDADE_ENTREGA, SEQUENCIAL_ROMANEIO, ID_CATEGORIA_VIAGEM)"
          " VALUES (700, 99, :DATA, 5, 1, 9, :ROMANEIO, 77)")
        .bind("DATA", QDate(2020, 1, 2))
        .bind("ROMANEIO", romaneio)
        .exec();
    // Two items under the same expense. The run uses type 4, so item 800 is its match, while item
    // 801 of type 5 has to come through untouched.
    exec("INSERT INTO VORTA_FRO.ITEM_LANCAMENTO_DESPESA (SEQUENCIAL_ITEM_LANCAMENTO, SEQUENCIAL_CONTROLE,"
         " SEQUENCIAL_TIPO_DESPESA, VALOR_DESPESA, SITUACAO_APROVACAO) VALUES (800, 700, 4, 1, 'X')");
    exec("INSERT INTO VORTA_FRO.ITEM_LANCAMENTO_DESPESA (SEQUENCIAL_ITEM_LANCAMENTO, SEQUENCIAL_CONTROLE,"
         " SEQUENCIAL_TIPO_DESPESA, VALOR_DESPESA, SITUACAO_APROVACAO) VALUES (801, 700, 5, 2, 'X')");

    // A header alone is enough, as the toll is posted for the route and not for its orders.
    ASSERT_GT(pathfind({cabecalho("ABC-1234", "3", "77.5", "12.5")}, 4), 0)
        << user_.texts().join('\n').toStdString();

    const dbengine::DataSet lancamento =
        rows("SELECT SEQUENCIAL_CONTROLE, CODIGO_EQUIPAMENTO, DATA_VIAGEM, DATA_FINAL_VIAGEM, KM_INICIAL,"
             " KM_FINAL, QUANTIDADE_ENTREGA, ID_CATEGORIA_VIAGEM FROM VORTA_FRO.LANCAMENTO_DESPESA");
    ASSERT_EQ(lancamento.rowCount(), 1);
    // The vehicle changes from 99 to 10, the distances from 5 and 1 to 0 and 77.5, the deliveries
    // from 9 to 3, and the empty final date is filled in. The planted trip date and category 77
    // stay, so an update keeps what was chosen for the trip before.
    EXPECT_EQ(lancamento.value(0, "CODIGO_EQUIPAMENTO").toInt(), 10);
    EXPECT_EQ(lancamento.value(0, "DATA_VIAGEM").toDate(), QDate(2020, 1, 2));
    EXPECT_FALSE(lancamento.value(0, "DATA_FINAL_VIAGEM").isNull());
    EXPECT_DOUBLE_EQ(lancamento.value(0, "KM_INICIAL").toDouble(), 0);
    EXPECT_DOUBLE_EQ(lancamento.value(0, "KM_FINAL").toDouble(), 77.5);
    EXPECT_EQ(lancamento.value(0, "QUANTIDADE_ENTREGA").toInt(), 3);
    EXPECT_EQ(lancamento.value(0, "ID_CATEGORIA_VIAGEM").toInt(), 77);
    const dbengine::DataSet itens =
        rows("SELECT SEQUENCIAL_ITEM_LANCAMENTO, VALOR_DESPESA, SITUACAO_APROVACAO, ID_GRUPO_DESPESA, ORIGEM"
             " FROM VORTA_FRO.ITEM_LANCAMENTO_DESPESA ORDER BY SEQUENCIAL_ITEM_LANCAMENTO");
    ASSERT_EQ(itens.rowCount(), 2);
    EXPECT_DOUBLE_EQ(itens.value(0, "VALOR_DESPESA").toDouble(), 12.5);
    // Goes from "X" to "P" because type 4 needs approval. The group is taken from that type too,
    // since the planted item had none.
    EXPECT_EQ(itens.value(0, "SITUACAO_APROVACAO").toString(), "P");
    EXPECT_EQ(itens.value(0, "ID_GRUPO_DESPESA").toInt(), 9);
    EXPECT_EQ(itens.value(0, "ORIGEM").toString(), "A");
    EXPECT_DOUBLE_EQ(itens.value(1, "VALOR_DESPESA").toDouble(), 2);
    EXPECT_EQ(itens.value(1, "SITUACAO_APROVACAO").toString(), "X");
}

// The trip expense's insert fails (its key is taken): the database's text is recorded, and so is
// the item's, which then has no trip expense; the run goes on to the end and is rolled back.
TEST_P(ImportacaoArquivoTest, FailedTripExpenseInsertIsRecorded) {
    // Predicts the next expense key in the same way as proximoRomaneio: one number is drawn, and
    // the run will draw the one after it.
    const qint64 controle = count("SELECT VORTA_FRO.SQ_LANCAMENTO_DESPESA.NEXTVAL FROM DUAL") + 1;
    // Takes the predicted key for manifest 500, so the run does not find this row as the expense
    // of its own manifest. It tries to insert instead and collides.
    Query(db(), "INSERT INTO VORTA_FRO.LANCAMENTO_DESPESA (SEQUENCIAL_CONTROLE, SEQUENCIAL_ROMANEIO)"
                " VALUES (:CONTROLE, 500)")
        .bind("CONTROLE", controle)
        .exec();
    // Counted after the planted row, which has to be there after the rollback as well.
    const Contagem antes = contagem();
    const qint64 romaneio = proximoRomaneio();

    EXPECT_EQ(pathfind({cabecalho("ABC-1234"), pedidoClassico("ABC-1234", "1", "101"), cabecalho("XYZ9876"),
                        pedidoClassico("XYZ9876", "1", "102")},
                       3),
              0);

    EXPECT_EQ(user_.texts(), QStringList{mensagemInconsistencias});
    EXPECT_EQ(contagem(), antes);
    // The second route's posting finds the sequence past the taken key.
    ASSERT_EQ(inconsistencias_.rowCount(), 2);
    // Both rows belong to the first route: the failed expense, then the item that lacks it. The
    // second route draws the following key and succeeds, so it adds nothing to the list, but it is
    // undone with the rest.
    for (int linha = 0; linha < 2; ++linha) {
        EXPECT_EQ(inconsistencias_.value(linha, "SEQUENCIAL_PEDIDO").toInt(), 0);
        EXPECT_EQ(inconsistencias_.value(linha, "SEQUENCIAL_ROMANEIO").toLongLong(), romaneio);
        EXPECT_EQ(inconsistencias_.value(linha, "PLACA").toString(), "ABC-1234");
        // The text is the database's own and may differ between engines, so the test only asks
        // that there is one.
        EXPECT_FALSE(inconsistencias_.value(linha, "DESCRICAO_INCONSISTENCIA").toString().isEmpty());
    }
}

TEST_P(ImportacaoArquivoTest, PathfindFirstLineChecks) {
    const QString tamanho = "O arquivo selecionado não é válido. Cabeçalho com tamanho diferente de 90";
    const QString tipo =
        "O arquivo selecionado não é um arquivo de retorno. Cabeçalho não inicia como HEADER";
    struct Case {
        const char* nome;
        QByteArray arquivo;
        QString motivo;
    };
    const QString valido = cabecalho("ABC-1234");
    const QString pedido = pedidoClassico("ABC-1234", "1", "101");
    // The length is checked before the type, so a line of 89 or 91 characters is refused for its
    // size although it starts with HEADER. An empty file counts as a first line of length 0. The
    // last two cases have exactly 90 characters and so reach the check of the type.
    const std::vector<Case> cases{
        {"89 characters", (valido.left(89) + "\r\n" + pedido + "\r\n").toLatin1(), tamanho},
        {"91 characters", (valido + "9\r\n" + pedido + "\r\n").toLatin1(), tamanho},
        {"empty file", QByteArray(), tamanho},
        {"one huge line", QByteArray(100000, 'H'), tamanho},
        {"not a header",
         (testsupport::registroFixo(90, {{1, "HEADEX"}}) + "\r\n" + pedido + "\r\n").toLatin1(), tipo},
        {"an order first",
         (testsupport::registroFixo(90, {{8, "ABC-1234"}, {44, "101"}}) + "\r\n").toLatin1(), tipo},
    };
    for (const Case& caso : cases) {
        SCOPED_TRACE(caso.nome);
        user_.clear();
        const Contagem antes = contagem();

        EXPECT_EQ(pathfindArquivo(grava(caso.arquivo), 3), -1);

        // The reason itself is the run's error, on one line.
        ASSERT_EQ(user_.shown().size(), 1u) << user_.texts().join('\n').toStdString();
        EXPECT_EQ(user_.shown()[0].kind, "error");
        const QString erro = user_.shown()[0].text;
        // The reason must come straight after the prefix and the line number, which is stricter
        // than the partial match in esperaFalha.
        EXPECT_TRUE(erro.startsWith(prefixoFalha + "linha 1: " + caso.motivo)) << erro.toStdString();
        EXPECT_FALSE(erro.contains(u'\n')) << erro.toStdString();
        EXPECT_EQ(contagem(), antes);
    }
}

// A field that does not convert, or a line too short for its fields, fails the run whole; the
// message names the line. The faulty record comes after good routes, with a toll posted.
TEST_P(ImportacaoArquivoTest, PathfindUnreadableFieldsFailTheRun) {
    const std::vector<LinhaIlegivel> cases{
        {"blank deliveries", cabecalho("XYZ9876", "  "),
         "linha 4: o campo quantidade de entregas (posições 25 a 26)"},
        {"blank distance", cabecalho("XYZ9876", "1", ""),
         "linha 4: o campo distância (posições 76 a 83) está vazio"},
        {"blank toll", cabecalho("XYZ9876", "1", "8", ""),
         "linha 4: o campo pedágio (posições 84 a 90) está vazio"},
        {"toll with a comma", cabecalho("XYZ9876", "1", "8", "1,5"), "linha 4: o campo pedágio"},
        {"toll with text", cabecalho("XYZ9876", "1", "8", "abc"), "(\"abc\")"},
        {"short later header", cabecalho("XYZ9876").left(89),
         "linha 4: o registro de cabeçalho tem 89 caracteres"},
        {"blank loading position", pedidoClassico("ABC-1234", "", "103"),
         "linha 4: o campo ordem de carregamento"},
        {"blank order", pedidoClassico("ABC-1234", "1", ""),
         "linha 4: o campo pedido (posições 44 a 58) está vazio"},
        {"fractional order", pedidoClassico("ABC-1234", "1", "103.5"), "não é um número inteiro"},
        {"short order", pedidoClassico("ABC-1234", "1", "103").left(57),
         "linha 4: o registro de pedido tem 57"},
    };
    for (const LinhaIlegivel& caso : cases) {
        SCOPED_TRACE(caso.nome);
        esperaFalhaSemGravar(
            [&] {
                return pathfind({cabecalho("ABC-1234"), pedidoClassico("ABC-1234", "1", "101"),
                                 pedidoClassico("ABC-1234", "2", "102"), caso.linha},
                                3);
            },
            caso.trecho);
        // Counts messages of all kinds, so a success notice or the inconsistency text next to the
        // error would fail the case.
        EXPECT_EQ(user_.texts().size(), 1);
        // A field that cannot be read is a failure of the run, not an inconsistency of an order,
        // so the list stays empty.
        EXPECT_TRUE(inconsistencias_.isEmpty());
    }
}

// Every record kind has its length (a trip-monitoring order its bounds): one byte more or less
// would shift the fields after it. A control character or a number written with anything but its
// digits, sign and point fails the run too. The faulty record follows good routes.
TEST_P(ImportacaoArquivoTest, PathfindRecordsOutsideTheirBoundsFailTheRun) {
    struct Case {
        const char* nome;
        bool monitoramento;
        QString linha;
        QString trecho;
    };
    // Positions count from 1, as in the messages, while insert counts from 0. The result is one
    // character longer. The cases about control characters cut it back to 58, so that the length
    // check passes and the character itself is the cause of the failure.
    const auto comByte = [](QString linha, qsizetype posicao, const QString& bytes) {
        return linha.insert(posicao - 1, bytes);
    };
    const std::vector<Case> cases{
        // Read at 84-90 the toll would be 5000.00.
        {"header one byte longer", false, comByte(cabecalho("XYZ9876", "1", "8", "500.00"), 87, "0"),
         "linha 4: o registro de cabeçalho tem 91 caracteres, e deve ter 90."},
        {"classic order one byte longer", false, comByte(pedidoClassico("ABC-1234", "1", "1136"), 30, "x"),
         "linha 4: o registro de pedido tem 59 caracteres, e deve ter 58."},
        {"monitoring order longer than its point of interest", true, pedidoMonitorado("ROTA-1", "103") + "X",
         "linha 4: o registro de pedido tem 102 caracteres, e deve ter de 85 a 101."},
        {"tab in a plate", false, cabecalho("XYZ\t9876"),
         "linha 4: caractere de controle 0x09 na posição 11."},
        {"NUL in an order", false,
         comByte(pedidoClassico("ABC-1234", "1", "103"), 30, QString(QChar(0))).left(58),
         "linha 4: caractere de controle 0x00 na posição 30."},
        {"CR inside a line", false, comByte(pedidoClassico("ABC-1234", "1", "103"), 20, "\r").left(58),
         "linha 4: caractere de controle 0x0D na posição 20."},
        {"toll with an exponent", false, cabecalho("XYZ9876", "1", "8", "5e4"),
         "linha 4: o campo pedágio (posições 84 a 90) não é um número (\"5e4\")."},
        {"distance with an exponent", false, cabecalho("XYZ9876", "1", "1E2"), "não é um número (\"1E2\")"},
        {"order with an exponent", false, pedidoClassico("ABC-1234", "1", "1e2"),
         "linha 4: o campo pedido (posições 44 a 58) não é um número (\"1e2\")."},
        {"sign after the digits", false, pedidoClassico("ABC-1234", "1-", "103"),
         "o campo ordem de carregamento (posições 17 a 19) não é um número (\"1-\")."},
        {"two points", true, cabecalho("XYZ9876", "1", "1.2.3"), "não é um número (\"1.2.3\")"},
    };
    for (const Case& caso : cases) {
        SCOPED_TRACE(caso.nome);
        const QString pedido =
            caso.monitoramento ? pedidoMonitorado("ROTA-1", "101") : pedidoClassico("ABC-1234", "1", "101");
        const QString outro = caso.monitoramento ? pedidoMonitorado("ROTA-1", "102", "POI", "2")
                                                 : pedidoClassico("ABC-1234", "2", "102");
        esperaFalhaSemGravar(
            [&] {
                return pathfind({cabecalho("ABC-1234"), pedido, outro, caso.linha}, 3, caso.monitoramento);
            },
            caso.trecho);
        EXPECT_TRUE(inconsistencias_.isEmpty());
    }
}

// Only a regular file is read, up to the installation's limit (64 MB unless it sets one); a
// device, a FIFO or a folder is refused without waiting on it.
TEST_P(ImportacaoArquivoTest, ReadingIsBoundToARegularFileWithinTheLimit) {
    const QString fifo = pasta_.filePath("retorno.fifo");
    // Opening a FIFO for reading normally blocks until something writes to it. Nothing does here,
    // so an import that opened it that way would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = pasta_.filePath("zero.txt");
    // The link itself sits in an ordinary folder, so the check has to look at what it leads to.
    // Reading /dev/zero would never come to an end.
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    // Sparse: its size is what counts, it is never read.
    const QString grande = pasta_.filePath("grande.txt");
    {
        QFile arquivo(grande);
        ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly));
        // One byte over 64 MB: 64 * 1024 * 1024 is 67,108,864, and the file has 67,108,865.
        ASSERT_TRUE(arquivo.resize(64LL * 1024 * 1024 + 1));
    }
    // The pair sits on both sides of a limit of 1 MB: 1,048,576 bytes are read and 1,048,577 are
    // refused. The content is blanks, so the file that is read fails on its first line, and that
    // message proves it got past the size check.
    const QString umMb = grava(QByteArray(1024 * 1024, ' '), "um-mb.txt");
    const QString maisQueUmMb = grava(QByteArray(1024 * 1024 + 1, ' '), "mais.txt");
    struct Case {
        const char* nome;
        QString caminho;
        QVariant limiteMb;
        QString trecho;
    };
    const QString naoComum = "não é um arquivo comum";
    // An empty limit binds null, which gives the default of 64 MB. A limit of 0 is not taken as a
    // size: the 1 MB file is still read and is refused for its content.
    const std::vector<Case> cases{
        {"folder", pasta_.path(), {}, naoComum},
        {"FIFO", fifo, {}, naoComum},
        {"link to /dev/zero", zero, {}, naoComum},
        {"over the default limit", grande, {}, "tem mais que o limite de 64 MB"},
        {"over the installation's limit", maisQueUmMb, 1, "tem mais que o limite de 1 MB"},
        // Within the limit the file is read, and refused for its content.
        {"at the installation's limit", umMb, 1, "Cabeçalho com tamanho diferente de 90"},
        {"a limit that is no size", umMb, 0, "Cabeçalho com tamanho diferente de 90"},
    };
    for (const Case& caso : cases) {
        SCOPED_TRACE(caso.nome);
        Query(db(), "UPDATE VORTA.CONFIG_VORTA SET TAMANHO_MAXIMO_RETORNO_MB = :LIMITE")
            .bind("LIMITE", caso.limiteMb)
            .exec();
        esperaFalhaSemGravar([&] { return pathfindArquivo(caso.caminho); }, caso.trecho);
        // The Roadnet reader is run only on the paths that are no regular file. The other cases
        // are tried with the Pathfind reader, whose first-line message the last two expect.
        if (caso.trecho != naoComum)
            continue;
        esperaFalhaSemGravar([&] { return roadnetArquivo(caso.caminho); }, caso.trecho);
    }
}

// An installation row without the size setting's column reads the default limit.
TEST_P(ImportacaoArquivoTest, InstallationWithoutTheSizeSettingUsesTheDefault) {
    const QString grande = pasta_.filePath("grande.txt");
    {
        QFile arquivo(grande);
        ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly));
        ASSERT_TRUE(arquivo.resize(64LL * 1024 * 1024 + 1));
    }
    // With the column gone, a query that names it would be an error. Both readings below must
    // therefore get past the setting: the large file meets the default limit, and the small one is
    // read and refused for its content.
    Query(db(), "ALTER TABLE VORTA.CONFIG_VORTA DROP COLUMN TAMANHO_MAXIMO_RETORNO_MB").exec();
    esperaFalhaSemGravar([&] { return pathfindArquivo(grande); }, "tem mais que o limite de 64 MB");
    esperaFalhaSemGravar([&] { return pathfindArquivo(grava(QByteArray(1024, ' '), "kb.txt")); },
                         "Cabeçalho com tamanho diferente de 90");
}

// A trip-monitoring order cut before the end of its order number fails with its line.
TEST_P(ImportacaoArquivoTest, MonitoringOrderCutShortFailsTheRun) {
    // The order field ends at position 85. Cut at 84, the digits of 102 are still there, yet the
    // record is refused, because a cut field cannot be told from a shorter number.
    esperaFalhaSemGravar(
        [&] {
            return pathfind({cabecalho("ABC-1234", "2", "10", "0"), pedidoMonitorado("ROTA-1", "101"),
                             pedidoMonitorado("ROTA-1", "102").left(84)},
                            3, true);
        },
        "linha 3: o registro de pedido tem 84");
}

// An unknown plate is recorded for the route (again for its toll); each of its orders counts.
TEST_P(ImportacaoArquivoTest, PathfindUnknownPlateWithOrders) {
    // One record for the route, and one more when type 3 makes the toll look for the vehicle too.
    // The orders get no rows of their own, but they turn the result into 0, whereas the same
    // unknown plate without orders is accepted in TollPosting.
    struct Case {
        const char* nome;
        QVariant tipo;
        int registros;
    };
    for (const Case& caso : {Case{"without toll posting", 0, 1}, Case{"with toll posting", 3, 2}}) {
        SCOPED_TRACE(caso.nome);
        user_.clear();
        const Contagem antes = contagem();
        const qint64 romaneio = proximoRomaneio();

        EXPECT_EQ(
            pathfind({cabecalho("ABC-1234"), pedidoClassico("ABC-1234", "1", "101"), cabecalho("QQQ-0000"),
                      pedidoClassico("QQQ-0000", "1", "102"), pedidoClassico("QQQ-0000", "2", "103")},
                     caso.tipo),
            0);

        EXPECT_EQ(user_.texts("error"), QStringList{mensagemInconsistencias});
        EXPECT_EQ(contagem(), antes);
        // The unknown plate is on the second header, so its manifest is the first number plus 1.
        // Each expected row is the same, repeated as often as the case asks.
        esperaInconsistencias(
            std::vector<Inconsistencia>(std::size_t(caso.registros),
                                        {romaneio + 1, 0, "QQQ-0000", veiculoNaoCadastrado}),
            romaneio);
    }
}

TEST_P(ImportacaoArquivoTest, PathfindOrderChecks) {
    const qint64 romaneio = proximoRomaneio();
    const Contagem antes = contagem();

    // Order 101 is on both routes. The second time it is already linked to this run's first
    // manifest, so the check sees changes made earlier in the same transaction and names that
    // manifest. Order 108 was on manifest 500 before the run. The other reasons are a cancelled
    // order, 106, and one of another company, 107.
    EXPECT_EQ(pathfind({cabecalho("ABC-1234"), pedidoClassico("ABC-1234", "1", "101"),
                        pedidoClassico("ABC-1234", "2", "108"), cabecalho("XYZ9876"),
                        pedidoClassico("XYZ9876", "1", "101"), pedidoClassico("XYZ9876", "2", "106"),
                        pedidoClassico("XYZ9876", "3", "107")},
                       3),
              0);

    EXPECT_EQ(contagem(), antes);
    esperaInconsistencias({{romaneio, 108, "ABC-1234", "O pedido já está vinculado ao romaneio 500."},
                           {romaneio + 1, 101, "XYZ9876", "O pedido já está vinculado ao romaneio %1."},
                           {romaneio + 1, 106, "XYZ9876", "O pedido está cancelado ou reprovado."},
                           {romaneio + 1, 107, "XYZ9876", "O pedido não é da empresa selecionada."}},
                          romaneio);
}

TEST_P(ImportacaoArquivoTest, MonitoringRunWritesTheRouteOfEachOrder) {
    // The orders share one route id, which the trip-monitoring reading requires. The code COD-9
    // comes from the start of each record, and the loading positions are given in reverse order to
    // show that they follow the file.
    const qint64 id =
        pathfind({cabecalho("ABC-1234", "2", "10", "0"), pedidoMonitorado("ROTA-1", "101", "POI-A", "2"),
                  // A blank point of interest may be left unpadded: the record ends with the order.
                  pedidoMonitorado("ROTA-1", "102", "", "1").left(85)},
                 3, true);

    ASSERT_GT(id, 0) << user_.texts().join('\n').toStdString();
    const dbengine::DataSet pedidos =
        rows("SELECT SEQUENCIAL_PEDIDO, ROTA_MONITORAMENTO_ID, ROTA_MONITORAMENTO_CODIGO,"
             " ROTA_MONITORAMENTO_POI, ORDEM_CARREGAMENTO FROM VORTA_VEN.PEDIDO WHERE SEQUENCIAL_PEDIDO IN "
             "(101, 102)"
             " ORDER BY SEQUENCIAL_PEDIDO");
    ASSERT_EQ(pedidos.rowCount(), 2);
    EXPECT_EQ(pedidos.value(0, "ROTA_MONITORAMENTO_ID").toString(), "ROTA-1");
    EXPECT_EQ(pedidos.value(0, "ROTA_MONITORAMENTO_CODIGO").toString(), "COD-9");
    EXPECT_EQ(pedidos.value(0, "ROTA_MONITORAMENTO_POI").toString(), "POI-A");
    // An absent point of interest is stored as null, not as an empty text.
    EXPECT_TRUE(pedidos.value(1, "ROTA_MONITORAMENTO_POI").isNull());
    EXPECT_EQ(pedidos.value(0, "ORDEM_CARREGAMENTO").toInt(), 2);
    EXPECT_EQ(pedidos.value(1, "ORDEM_CARREGAMENTO").toInt(), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO WHERE PLACA = 'ABC-1234'"),
              2);
}

// Orders of a second route id are errors without a record; when the file ends on such an order
// the run closes with the idRoute message and -1, so the list is not shown.
TEST_P(ImportacaoArquivoTest, MonitoringWithTwoRouteIds) {
    struct Case {
        const char* nome;
        QStringList pedidos;
        qint64 resultado;
        QString mensagem;
    };
    // What counts is the id on the last order. With ids 1, 2, 1 the file ends on the first id, so
    // the run closes with the general message and result 0. With ids 1, 2 it closes with the
    // idRoute message and -1. In the third case the cancelled order 106 leaves a record, but the
    // idRoute message still takes its place.
    const std::vector<Case> cases{
        {"last id is the first one",
         {pedidoMonitorado("ROTA-1", "101"), pedidoMonitorado("ROTA-2", "102"),
          pedidoMonitorado("ROTA-1", "103")},
         0,
         mensagemInconsistencias},
        {"last id differs",
         {pedidoMonitorado("ROTA-1", "101"), pedidoMonitorado("ROTA-2", "102")},
         -1,
         "Atenção, todos os pedidos devem ter o mesmo idRoute."},
        {"last id differs after an inconsistency",
         {pedidoMonitorado("ROTA-1", "106"), pedidoMonitorado("ROTA-2", "102")},
         -1,
         "Atenção, todos os pedidos devem ter o mesmo idRoute."},
    };
    for (const Case& caso : cases) {
        SCOPED_TRACE(caso.nome);
        user_.clear();
        const Contagem antes = contagem();

        EXPECT_EQ(pathfind(QStringList{cabecalho("ABC-1234")} + caso.pedidos, 3, true), caso.resultado);

        EXPECT_EQ(user_.texts(), QStringList{caso.mensagem});
        EXPECT_EQ(contagem(), antes);
        // Any row in the list must be for order 106, the cancelled one. A row for an order with
        // the second id would break the rule that those are counted without a record.
        for (int linha = 0; linha < inconsistencias_.rowCount(); ++linha)
            EXPECT_EQ(inconsistencias_.value(linha, "SEQUENCIAL_PEDIDO").toInt(), 106);
    }
}

// POLY marks a path record only in the record type (positions 1 to 7): in a plate or a point of
// interest it is data, and the header or order is read as such.
TEST_P(ImportacaoArquivoTest, PolyOutsideTheRecordTypeIsData) {
    // The point of interest starts at position 87, far outside the record type, so order 102 is
    // read as an order. In the last line POLY stands at positions 3 to 6 and does mark a path.
    const qint64 id = pathfind({cabecalho("ABC-1234", "1", "1", "0"), pedidoMonitorado("ROTA-1", "101"),
                                pedidoMonitorado("ROTA-1", "102", "POLYCLINICA"), "xxPOLY´o trajeto"},
                               0, true);

    ASSERT_GT(id, 0) << user_.texts().join('\n').toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO"), 2);
    EXPECT_EQ(rows("SELECT ROTA_MONITORAMENTO_POI FROM VORTA_VEN.PEDIDO WHERE SEQUENCIAL_PEDIDO = 102")
                  .value(0, 0)
                  .toString(),
              "POLYCLINICA");
    EXPECT_EQ(rows("SELECT POLYLINE_ROTEIRIZADOR FROM VORTA_VEN.ROMANEIO WHERE ID_RETORNO_ROTEIRIZADOR = " +
                   QString::number(id))
                  .value(0, 0)
                  .toString(),
              "o trajeto");

    // A plate holding POLY: the header is a header and its route keeps no path.
    exec("INSERT INTO VORTA_FRO.EQUIPAMENTO (CODIGO_EQUIPAMENTO, NUMERO_PLACA, ATIVO_INATIVO)"
         " VALUES (13, 'POLY 123', 'A')");
    // Uses order 103, because the first run has already put 101 and 102 on a manifest.
    const qint64 placa =
        pathfind({cabecalho("POLY-123", "1", "1", "0"), pedidoClassico("POLY-123", "1", "103")});
    ASSERT_GT(placa, 0) << user_.texts().join('\n').toStdString();
    const dbengine::DataSet romaneio = rows("SELECT CODIGO_VEICULO, POLYLINE_ROTEIRIZADOR FROM "
                                            "VORTA_VEN.ROMANEIO WHERE ID_RETORNO_ROTEIRIZADOR = " +
                                            QString::number(placa));
    EXPECT_EQ(romaneio.value(0, "CODIGO_VEICULO").toInt(), 13);
    EXPECT_TRUE(romaneio.value(0, "POLYLINE_ROTEIRIZADOR").isNull());
}

TEST_P(ImportacaoArquivoTest, RoadnetRunGroupsConsecutiveLinesByRouteNumber) {
    // Plates match without hyphens and blanks; route 7 comes back after route 8 as a new manifest.
    const QString caminho = grava(QByteArray("ABC-1234 ; 50.5 ;1;2024-03-05;101;7;ignorado\n"
                                             "ABC-1234;99;2;2024-3-5;102;7\n"
                                             "XYZ-9876;8;4;2024-03-05;103;8\n"
                                             "ABC1234;12;3;2024-03-05;104;7\n"));
    const qint64 romaneio = proximoRomaneio();

    const qint64 id = roadnetArquivo(caminho);

    ASSERT_GT(id, 0) << user_.texts().join('\n').toStdString();
    EXPECT_EQ(user_.texts(), QStringList{sucesso});
    const dbengine::DataSet romaneios =
        rows("SELECT SEQUENCIAL_ROMANEIO, CODIGO_VEICULO, KM_FINAL, VALOR_PEDAGIO, POLYLINE_ROTEIRIZADOR"
             " FROM VORTA_VEN.ROMANEIO WHERE ID_RETORNO_ROTEIRIZADOR = " +
             QString::number(id) + " ORDER BY SEQUENCIAL_ROMANEIO");
    ASSERT_EQ(romaneios.rowCount(), 3);
    // One pair of vehicle and distance for each manifest. The first line of a group gives the
    // distance, so route 7 has 50.5 and the 99 on its second line is not used, neither added nor
    // taken as the last value.
    const std::vector<std::pair<int, double>> esperados{{10, 50.5}, {11, 8}, {10, 12}};
    for (int linha = 0; linha < 3; ++linha) {
        EXPECT_EQ(romaneios.value(linha, "CODIGO_VEICULO").toInt(), esperados[std::size_t(linha)].first);
        EXPECT_DOUBLE_EQ(romaneios.value(linha, "KM_FINAL").toDouble(), esperados[std::size_t(linha)].second);
        EXPECT_DOUBLE_EQ(romaneios.value(linha, "VALOR_PEDAGIO").toDouble(), 0);
        EXPECT_TRUE(romaneios.value(linha, "POLYLINE_ROTEIRIZADOR").isNull());
    }
    // The loading positions of the file on the order and its link; Roadnet's manifests are not
    // handed to the sequence adjustment.
    const dbengine::DataSet pedidos =
        rows("SELECT P.SEQUENCIAL_PEDIDO, P.SEQUENCIAL_ROMANEIO, P.ORDEM_CARREGAMENTO, L.ORDEM_CARREGAMENTO "
             "AS ORDEM_LINK,"
             " L.PLACA FROM VORTA_VEN.PEDIDO P JOIN VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO L"
             " ON L.SEQUENCIAL_PEDIDO = P.SEQUENCIAL_PEDIDO ORDER BY P.SEQUENCIAL_PEDIDO");
    ASSERT_EQ(pedidos.rowCount(), 4);
    // The plate is kept as the file writes it, without the outer blanks but with or without its
    // hyphen. Order 103 is alone on its manifest and keeps position 4, where a Pathfind run would
    // have made it 1.
    const std::vector<std::tuple<qint64, int, QString>> vinculos{{romaneio, 1, "ABC-1234"},
                                                                 {romaneio, 2, "ABC-1234"},
                                                                 {romaneio + 1, 4, "XYZ-9876"},
                                                                 {romaneio + 2, 3, "ABC1234"}};
    for (int linha = 0; linha < 4; ++linha) {
        const auto& [doRomaneio, ordem, placa] = vinculos[std::size_t(linha)];
        EXPECT_EQ(pedidos.value(linha, "SEQUENCIAL_ROMANEIO").toLongLong(), doRomaneio);
        EXPECT_EQ(pedidos.value(linha, "ORDEM_CARREGAMENTO").toInt(), ordem);
        EXPECT_EQ(pedidos.value(linha, "ORDEM_LINK").toInt(), ordem);
        EXPECT_EQ(pedidos.value(linha, "PLACA").toString(), placa);
    }
    // The fixture planted a row with key 2, so this shows that a successful run clears the key.
    // The failure tests compare counts to show that a run that is undone keeps it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA.CLAUSULA_IN WHERE CHAVE = 2"), 0);
    // An expense type was set for the run, but these manifests have a toll of 0, so nothing is
    // posted.
    EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA_FRO.LANCAMENTO_DESPESA"), 0);
}

TEST_P(ImportacaoArquivoTest, RoadnetInconsistencies) {
    const QString semRota = "O pedido está numa linha de rota 0, antes da primeira rota, e não tem romaneio.";
    struct Case {
        const char* nome;
        QStringList linhas;
        std::vector<Inconsistencia> esperadas;
    };
    // An unknown plate gives one row for its route, however many orders it has. On route 0 before
    // any route, an order with a fault of its own, such as 107, is listed with that fault and not
    // with the route. Where the manifest is marked -2, the message may still name the run's first
    // manifest through "%1".
    const std::vector<Case> cases{
        {"unknown plate",
         {roadnet("ABC1234", "1", "1", "101", "3"), roadnet("QQQ0000", "1", "1", "102", "4"),
          roadnet("QQQ0000", "1", "2", "103", "4")},
         {{-2, 0, "QQQ0000", veiculoNaoCadastrado}}},
        // Lines of route 0 before any route have no manifest: each order is listed with why.
        {"orders before the first route",
         {roadnet("ABC1234", "1", "1", "101", "0"), roadnet("ABC1234", "1", "2", "107", "0"),
          roadnet("ABC1234", "1", "1", "102", "5")},
         {{0, 101, "ABC1234", semRota}, {0, 107, "ABC1234", "O pedido não é da empresa selecionada."}}},
        {"only route 0",
         {roadnet("ABC1234", "1", "1", "101", "0"), roadnet("ABC1234", "1", "2", "102", "0")},
         {{0, 101, "ABC1234", semRota}, {0, 102, "ABC1234", semRota}}},
        {"order twice and already routed",
         {roadnet("ABC1234", "1", "1", "101", "5"), roadnet("XYZ9876", "1", "1", "101", "6"),
          roadnet("XYZ9876", "1", "2", "108", "6"), roadnet("XYZ9876", "1", "3", "106", "6")},
         {{-2, 101, "XYZ9876", "O pedido já está vinculado ao romaneio %1."},
          {-2, 108, "XYZ9876", "O pedido já está vinculado ao romaneio 500."},
          {-2, 106, "XYZ9876", "O pedido está cancelado ou reprovado."}}},
    };
    for (const Case& caso : cases) {
        SCOPED_TRACE(caso.nome);
        user_.clear();
        const Contagem antes = contagem();
        // Drawn for every case, since each refused run uses up numbers that do not come back.
        const qint64 romaneio = proximoRomaneio();

        EXPECT_EQ(roadnetLinhas(caso.linhas), 0);

        EXPECT_EQ(user_.texts(), QStringList{mensagemInconsistencias});
        EXPECT_EQ(contagem(), antes);
        esperaInconsistencias(caso.esperadas, romaneio);
    }
}

TEST_P(ImportacaoArquivoTest, RoadnetUnreadableLinesFailTheRun) {
    // Limits worth knowing: the distance column has 12 digits before the point, and
    // -999999999999.9999 rounds at three decimals to 13, so it is refused before it is stored. The
    // orders tried are one past the largest 64-bit number, and the route one below the smallest.
    // The first overlong line has 28 characters of fields, a separator and 3975 more, 4004 in all.
    const std::vector<LinhaIlegivel> cases{
        {"month 13", roadnet("ABC1234", "1", "2", "102", "5", "2024-13-01"),
         "linha 2: \"2024-13-01\" não é uma data válida"},
        {"30 February", roadnet("ABC1234", "1", "2", "102", "5", "2023-02-30"), "linha 2: \"2023-02-30\""},
        {"day first", roadnet("ABC1234", "1", "2", "102", "5", "05/03/2024"), "linha 2: \"05/03/2024\""},
        {"empty line", "", "linha 2: o campo 2 (distância) está vazio"},
        {"no separators", "ABC1234 10 1 2024-03-05 102 5", "linha 2: o campo 2 (distância) está vazio"},
        {"blank route", roadnet("ABC1234", "1", "2", "102", " "), "linha 2: o campo 6 (rota) está vazio"},
        {"order with text", roadnet("ABC1234", "1", "2", "10x", "5"),
         "linha 2: o campo 5 (pedido) não é um número"},
        {"distance with a comma", roadnet("ABC1234", "1,5", "2", "102", "5"),
         "linha 2: o campo 2 (distância)"},
        // Every number within its column (KM_FINAL NUM(15,3); the INT columns hold 64 bits), the
        // same on both engines.
        {"distance of 1e308", roadnet("ABC1234", "1e308", "2", "102", "5"),
         "linha 2: o campo 2 (distância) não é um número (\"1e308\")."},
        {"distance past its column", roadnet("ABC1234", "1000000000000", "2", "102", "5"),
         "linha 2: o campo 2 (distância) está fora do intervalo aceito, menor que 1000000000000 em valor "
         "absoluto"},
        {"distance that rounds past its column", roadnet("ABC1234", "-999999999999.9999", "2", "102", "5"),
         "linha 2: o campo 2 (distância) está fora do intervalo aceito"},
        {"distance of 300 digits", roadnet("ABC1234", QString(300, u'9'), "2", "102", "5"),
         "(\"9999999999999999999999999999999999999999…\")"},
        {"loading position of 9e15", roadnet("ABC1234", "1", "9e15", "102", "5"),
         "linha 2: o campo 3 (ordem de carregamento) não é um número (\"9e15\")."},
        {"order past 64 bits", roadnet("ABC1234", "1", "2", "9223372036854775808", "5"),
         "linha 2: o campo 5 (pedido) está fora do intervalo aceito, de -9223372036854775808 a "
         "9223372036854775807"},
        {"route past 64 bits", roadnet("ABC1234", "1", "2", "102", "-9223372036854775809"),
         "linha 2: o campo 6 (rota) está fora do intervalo aceito"},
        {"plate longer than its column", roadnet("ABCDEFGHIJKLMNOPQRSTU", "1", "2", "102", "5"),
         "linha 2: o campo 1 (placa) tem 21 caracteres, e cabem 20"},
        {"tab between fields", roadnet("ABC1234", "1\t", "2", "102", "5"),
         "linha 2: caractere de controle 0x09 na posição 10."},
        // The ignored fields after the sixth have their bound too.
        {"line past 4000 characters", roadnet("ABC1234", "1", "2", "102", "5") + ";" + QString(3975, u'x'),
         "linha 2: a linha tem mais de 4000 caracteres."},
        {"line of 20000 characters", roadnet("ABC1234", "1", "2", "102", "5") + ";" + QString(20000, u'x'),
         "linha 2: a linha tem mais de 4000 caracteres."},
    };
    for (const LinhaIlegivel& caso : cases) {
        SCOPED_TRACE(caso.nome);
        esperaFalhaSemGravar(
            [&] {
                // The faulty line stands between two good ones on the same route, so the first
                // line has been accepted by then, and its order must not stay linked.
                return roadnetLinhas({roadnet("ABC1234", "1", "1", "101", "5"), caso.linha,
                                      roadnet("ABC1234", "1", "3", "103", "5")});
            },
            caso.trecho);
    }
}

TEST_P(ImportacaoArquivoTest, RoadnetEmptyFileFails) {
    // The two files differ: with no bytes there is no line at all, while a single line break makes
    // one empty line, which is refused for its blank distance.
    for (const QByteArray& vazio : {QByteArray(), QByteArray("\n")}) {
        SCOPED_TRACE(vazio.size());
        esperaFalhaSemGravar([&] { return roadnetArquivo(grava(vazio, "vazio.txt")); },
                             vazio.isEmpty() ? "o arquivo está vazio"
                                             : "linha 1: o campo 2 (distância) está vazio");
    }
}

// A loading position beyond 32 bits is stored whole: it fits its INT column on both engines.
TEST_P(ImportacaoArquivoTest, RoadnetLargeLoadingPositionIsStoredWhole) {
    // 4294967297 is 2 to the power of 32 plus 1. Cut to 32 bits it would become 1, a believable
    // position, so the error would not show by itself.
    ASSERT_GT(roadnetLinhas({roadnet("ABC1234", "1", "4294967297", "101", "5")}), 0)
        << user_.texts().join('\n').toStdString();
    EXPECT_EQ(count("SELECT ORDEM_CARREGAMENTO FROM VORTA_VEN.PEDIDO WHERE SEQUENCIAL_PEDIDO = 101"),
              4294967297LL);
    EXPECT_EQ(count("SELECT ORDEM_CARREGAMENTO FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO"), 4294967297LL);
}

// Lines end in CR LF or LF; the file's last line break leaves no empty line behind.
TEST_P(ImportacaoArquivoTest, RoadnetLineEndings) {
    for (const QByteArray& fim : {QByteArray("\r\n"), QByteArray("\n")}) {
        // The second line ends in a break as well. Were that read as a further, empty line, the
        // run would fail on its blank distance.
        const QByteArray linhas = roadnet("ABC1234", "1", "1", "101", "5").toLatin1() + fim +
                                  roadnet("ABC1234", "1", "2", "102", "5").toLatin1() + fim;
        EXPECT_GT(roadnetArquivo(grava(linhas, "roadnet.txt")), 0) << user_.texts().join('\n').toStdString();
        EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO"), 2);
        // The second pass sends the same two orders. They have to be free of their manifest again,
        // and the links must be gone for the count of 2 to hold.
        exec("DELETE FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO");
        exec("UPDATE VORTA_VEN.PEDIDO SET SEQUENCIAL_ROMANEIO = NULL WHERE SEQUENCIAL_PEDIDO IN "
             "(101, 102)");
    }
}

// Lines outside the workstation's code page fail the run with the line's number.
TEST_P(ImportacaoArquivoTest, CodePages) {
    // Both lines are plain ASCII, so their bytes are the same in all the code pages tried. The
    // case is decided by the path record alone.
    const QByteArray cabecalhoValido = cabecalho("ABC-1234", "1", "1", "0").toLatin1() + "\r\n";
    const QByteArray pedido = pedidoClassico("ABC-1234", "1", "101").toLatin1() + "\r\n";
    struct Case {
        const char* nome;
        QString codePage; // empty: no setting (Windows-1252)
        QByteArray arquivo;
        QString falha; // empty: the run succeeds
        QString trajeto;
    };
    // Byte 0x80 is the euro sign in Windows-1252, and 0x81 is unassigned there but is a character
    // in Latin-1. UTF-8 bytes would decode in the single-byte pages as wrong letters, so they are
    // refused by name. Of the cases that succeed, only the first carries order 101, which is
    // routed from then on. The literals are split because a letter such as "a" would be read as
    // part of the hex escape before it.
    const std::vector<Case> cases{
        {"windows-1252", "",
         cabecalhoValido +
             "POLY\xB4"
             "a\xE7\xE3o\x80\r\n" +
             pedido,
         "", "ação€"},
        {"byte missing from windows-1252", "", cabecalhoValido + "POLY\xB4\x81\r\n" + pedido,
         "linha 2: o byte 0x81 não existe na página de código windows-1252", ""},
        {"UTF-8 file read as windows-1252", "windows-1252",
         cabecalhoValido + pedido + QString("POLY´ação").toUtf8() + "\r\n",
         "linha 3: o arquivo está em UTF-8, não na página de código windows-1252", ""},
        {"UTF-8 file read as latin-1", "iso-8859-1", cabecalhoValido + QString("POLY´ação").toUtf8() + "\r\n",
         "linha 2: o arquivo está em UTF-8", ""},
        {"latin-1", "iso-8859-1",
         cabecalhoValido + "POLY\xB4\x81"
                           "a\r\n",
         "", QString(QChar(0x81)) + "a"},
        {"UTF-8", "utf-8", cabecalhoValido + QString("POLY´ação").toUtf8() + "\r\n", "", "ação"},
        {"invalid UTF-8", "utf-8", cabecalhoValido + "POLY\xB4\xE7\r\n",
         "linha 2: o texto não está na página de código utf-8", ""},
    };
    for (const Case& caso : cases) {
        SCOPED_TRACE(caso.nome);
        if (!caso.codePage.isEmpty())
            configura(caso.codePage);
        const QString caminho = grava(caso.arquivo);
        if (caso.falha.isEmpty()) {
            // Needed only for the messages printed on failure, which would otherwise include those
            // of earlier cases.
            user_.clear();
            const qint64 resultado = pathfindArquivo(caminho);
            ASSERT_GT(resultado, 0) << user_.texts().join('\n').toStdString();
            EXPECT_EQ(rows("SELECT POLYLINE_ROTEIRIZADOR FROM VORTA_VEN.ROMANEIO WHERE "
                           "ID_RETORNO_ROTEIRIZADOR = " +
                           QString::number(resultado))
                          .value(0, 0)
                          .toString(),
                      caso.trajeto);
        } else {
            esperaFalhaSemGravar([&] { return pathfindArquivo(caminho); }, caso.falha);
        }
        // Brings back the state without settings, so that a later case with no code page of its
        // own does not run with this one's.
        QFile::remove(configuracao_);
    }
}

TEST_P(ImportacaoArquivoTest, MissingFileFails) {
    const QString caminho = QDir(pasta_.path()).filePath("nao-existe.txt");
    // This goes without esperaFalhaSemGravar, so the single-error rule of esperaFalha is kept by
    // clearing the messages between the two readers. Both errors must name the file.
    EXPECT_EQ(pathfindArquivo(caminho), -1);
    esperaFalha("nao-existe.txt");
    user_.clear();
    EXPECT_EQ(roadnetArquivo(caminho), -1);
    esperaFalha("nao-existe.txt");
    EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR"), 0);
}

// The TEST_P bodies above are only patterns: they run once this line gives them their database
// engines. The test below takes no parameter and needs no database.
INSTANTIATE_ENGINE_TEST_SUITE_P(ImportacaoArquivoTest);

// Covers which reader a company's parameters select. Layout 3 is Pathfind, and it becomes the
// trip-monitoring reading only when monitoring is 1 and the integration layout is "P"; with "T",
// or with monitoring null, it stays the classic one. Layout 5 is Roadnet whatever the other two
// say, and layout 2 is Visilog. Layouts 1, 4 and null have no reader.
TEST(LeituraRetorno, ByLayoutAndTripMonitoring) {
    struct Case {
        QVariant layout, monitoramento, integracao;
        std::optional<ops::LeituraRetorno> leitura;
    };
    const Case cases[] = {
        {3, 0, "P", ops::LeituraRetorno::Pathfind}, {3, 1, "P", ops::LeituraRetorno::Pathfind14_6},
        {3, 1, "T", ops::LeituraRetorno::Pathfind}, {3, QVariant(), "P", ops::LeituraRetorno::Pathfind},
        {5, 1, "P", ops::LeituraRetorno::Roadnet},  {1, 0, QVariant(), std::nullopt},
        {2, 0, QVariant(), ops::LeituraRetorno::Visilog}, {4, 1, "P", std::nullopt},
        {QVariant(), 0, QVariant(), std::nullopt},
    };
    for (const Case& caso : cases) {
        SCOPED_TRACE(caso.layout.toString().toStdString() + "/" +
                     caso.monitoramento.toString().toStdString() + "/" +
                     caso.integracao.toString().toStdString());
        // Builds the parameter row in memory with the three columns the choice depends on, so each
        // case passes its nulls as they are.
        const dbengine::DataSet parametros(
            {"LAYOUT_EXPORTACAO_DADOS", "UTILIZA_MONITORAMENTO_VIAGEM", "LAYOUT_INTEGRACAO"},
            {{caso.layout, caso.monitoramento, caso.integracao}});
        EXPECT_EQ(ops::leituraRetorno(ops::CompanyContext(1, "Norte", true, parametros)), caso.leitura);
    }
}

} // namespace
