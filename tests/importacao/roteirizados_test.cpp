// The imported routes: the list of runs by company and day, what a run produced, the undo by the
// server, and the stored return file written to the temporary folder.
#include "dbengine/database.h"
#include "dbengine/query.h"
#include "enginetest.h"
#include "operations/errors.h"
#include "operations/importacao.h"
#include "operations/roteirizados.h"
#include "ui/interaction/interaction.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using dbengine::Query;

namespace {

// Every date of these tests falls in March 2026 unless spelled out in full. With only a day it
// gives midnight, so em(1) is the first instant of 1 March and em(5, 23, 59, 59) the last second
// of the 5th.
QDateTime em(int dia, int hora = 0, int minuto = 0, int segundo = 0) {
    return QDateTime(QDate(2026, 3, dia), QTime(hora, minuto, segundo));
}

// The values keep the row order, so comparing the result with a vector checks the sort order and
// the row count as well as the content. A null field comes out as 0.
std::vector<qint64> coluna(const dbengine::DataSet& rows, const QString& campo) {
    std::vector<qint64> valores;
    for (int row = 0; row < rows.rowCount(); ++row)
        valores.push_back(rows.value(row, campo).toLongLong());
    return valores;
}

class RoteirizadosTest : public EngineTest {
protected:
    // Company 1 has layout 3 and company 2 layout 4; the undo depends on this, since the tests
    // expect it to run for the first and to be refused for the second.
    void prepareDatabase() override {
        exec("INSERT INTO VORTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'Norte')");
        exec("INSERT INTO VORTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (2, 'Sul')");
        exec("INSERT INTO VORTA_VEN.PARAMETROS (CODIGO_EMPRESA, LAYOUT_EXPORTACAO_DADOS) VALUES (1, 3)");
        exec("INSERT INTO VORTA_VEN.PARAMETROS (CODIGO_EMPRESA, LAYOUT_EXPORTACAO_DADOS) VALUES (2, 4)");
        exec("INSERT INTO VORTA_FRO.MODELO (CODIGO_MODELO, DESCRICAO) VALUES (1, 'Truck')");
        exec("INSERT INTO VORTA_FRO.PROPRIETARIO (CODIGO_PROPRIETARIO, DESCRICAO) VALUES (1, 'Frota "
             "Própria')");
        // The stored plates have a space where the imported ones have a hyphen, so the import
        // finds these vehicles only through the plate rule passed in importa.
        exec("INSERT INTO VORTA_FRO.EQUIPAMENTO (CODIGO_EQUIPAMENTO, NUMERO_PLACA, ATIVO_INATIVO,"
             " CODIGO_MODELO, CODIGO_PROPRIETARIO) VALUES (10, 'ABC 1234', 'A', 1, 1)");
        // Vehicle 11 has neither model nor owner. The details must still list its manifest, with
        // those two columns null.
        exec("INSERT INTO VORTA_FRO.EQUIPAMENTO (CODIGO_EQUIPAMENTO, NUMERO_PLACA, ATIVO_INATIVO)"
             " VALUES (11, 'XYZ 9876', 'A')");
        exec("INSERT INTO VORTA_FIN.CLIENTE (CODIGO_CLIENTE, RAZAO_SOCIAL) VALUES (7, 'Mercado Sete')");
        // Orders 101 to 104 belong to company 1 and 105 to company 2. The value follows from the
        // number, so a test can compute it: 102 * 10.5 = 1071.0. None of them has a manifest yet.
        for (int numero = 101; numero <= 105; ++numero)
            Query(db(), "INSERT INTO VORTA_VEN.PEDIDO (SEQUENCIAL_PEDIDO, CODIGO_EMPRESA, SITUACAO,"
                        " CODIGO_CLIENTE, VALOR, DATA_EMISSAO, ID_INTEGRACAO_RAVEX)"
                        " VALUES (:P, :E, 'L', 7, :V, :D, :R)")
                .bind("P", numero)
                .bind("E", numero == 105 ? 2 : 1)
                .bind("V", numero * 10.5)
                .bind("D", em(1))
                .bind("R", QStringLiteral("RX-%1").arg(numero))
                .exec();
        // A manifest with no vehicle and no link to a run, used as the place to which orders are
        // moved after an import.
        exec("INSERT INTO VORTA_VEN.ROMANEIO (SEQUENCIAL_ROMANEIO, CODIGO_EMPRESA) VALUES (500, 1)");
    }

    void exec(const QString& sql) { Query(db(), sql).exec(); }
    QVariant valor(const QString& sql) { return Query(db(), sql).scalar(); }

    // Writes the row directly, without an import, so that a test can choose its number, company
    // and date. The situation is a QVariant because a null one is also a case. The file content
    // ends in a byte that is not valid UTF-8 by itself, so passing it through text would change
    // it.
    void insereRetorno(qint64 id, int empresa, const QDateTime& data, const QVariant& situacao) {
        Query(db(), "INSERT INTO VORTA_VEN.RETORNO_ROTEIRIZADOR (ID_RETORNO_ROTEIRIZADOR, CODIGO_EMPRESA,"
                    " DATA_IMPORTACAO, NOME_ARQUIVO, SITUACAO, ARQUIVO, INCONSISTENCIAS)"
                    " VALUES (:I, :E, :D, 'rota.txt', :S, :A, 'motivo')")
            .bind("I", id)
            .bind("E", empresa)
            .bind("D", data)
            .bind("S", situacao)
            .bind("A", QByteArray("conteudo\xE7"))
            .exec();
    }

    // A run of company 1: route "ABC-1234" with 101 and 102, route "XYZ-9876" with 103.
    qint64 importa() {
        const ops::CompanyContext empresa = ops::loadCompanyContext(db(), 1);
        const ops::OperationContext contexto{db(), user_, progress_, empresa};
        // With this rule "ABC-1234" is looked up as "ABC 1234", the form in which the vehicle was
        // inserted.
        ops::ImportacaoRotas importacao(contexto, ops::RegraPlaca::HifenViraEspaco);
        ops::RetornoRotas retorno;
        retorno.nomeArquivo = "rotas.txt";
        retorno.arquivo = "rotas";
        // The reference is filled completely before the second route is appended, because
        // appending may move the elements and leave it dangling.
        ops::Rota& primeira = retorno.rotas.emplace_back();
        primeira.placa = "ABC-1234";
        primeira.kmFinal = 10;
        // The third value is the loading order: 101 gets 2 and 102 gets 1, the reverse of their
        // numbers, so that a mix-up with the position in the list would show.
        primeira.pedidos = {{101, "ABC-1234", 2, {}}, {102, "ABC-1234", 1, {}}};
        ops::Rota& segunda = retorno.rotas.emplace_back();
        segunda.placa = "XYZ-9876";
        segunda.kmFinal = 5;
        segunda.pedidos = {{103, "XYZ-9876", 1, {}}};
        const qint64 id = importacao.processaRetorno(retorno);
        // A fatal assertion cannot be used in a function that returns a value, so a failed import
        // is reported here with its message and the test goes on with the bad id.
        EXPECT_GT(id, 0) << importacao.mensagem().toStdString();
        return id;
    }
    // An order without a manifest gives 0, because the null column converts to 0; callers can
    // therefore compare with 0 to see whether the order is free.
    qint64 romaneioDe(int pedido) {
        return valor(QStringLiteral(
                         "SELECT SEQUENCIAL_ROMANEIO FROM VORTA_VEN.PEDIDO WHERE SEQUENCIAL_PEDIDO = %1")
                         .arg(pedido))
            .toLongLong();
    }
    // The company context is loaded again for each undo, so the layout is the one stored at that
    // moment.
    ops::ResultadoDesfazer desfaz(int empresa, qint64 id) {
        return ops::desfazRoteirizado(db(), ops::loadCompanyContext(db(), empresa), id);
    }
    bool registrado(qint64 id) {
        return valor(QStringLiteral("SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR WHERE "
                                    "ID_RETORNO_ROTEIRIZADOR = %1")
                         .arg(id))
                   .toLongLong() == 1;
    }

    ui::ScriptedInteraction user_;
    ops::NoProgress progress_;
};

// The rows go in out of number order, and their dates do not follow the numbers either: run 6 is
// of the 3rd and run 4 of the 5th. Sorting by date would give 2, 6, 4, so the expected 2, 4, 6
// proves the order by run number.
TEST_P(RoteirizadosTest, ListKeepsTheCompanysRunsOfThePeriodsDaysInRunOrder) {
    insereRetorno(4, 1, em(5, 23, 59, 59), "F"); // last second of the last day
    insereRetorno(2, 1, em(1), "P");             // first day at midnight
    insereRetorno(3, 1, em(6), "F");             // the day after
    insereRetorno(1, 1, QDateTime(QDate(2026, 2, 28), QTime(23, 59, 59)), "F");
    insereRetorno(5, 2, em(3, 12), "F");       // another company
    insereRetorno(6, 1, em(3, 8), QVariant()); // no situation

    // Both days count in full: run 2 at midnight of the 1st and run 4 at 23:59:59 of the 5th are
    // in, while run 3 at midnight of the 6th and run 1 one second before March are out.
    const dbengine::DataSet lista = ops::listaRoteirizados(db(), 1, QDate(2026, 3, 1), QDate(2026, 3, 5));
    EXPECT_EQ(coluna(lista, "ID_RETORNO_ROTEIRIZADOR"), (std::vector<qint64>{2, 4, 6}));
    // The description is derived from the one-letter situation, which stays available in its own
    // column. A null situation gives a null description and does not drop the row.
    EXPECT_EQ(lista.value(0, "SITUACAODESC").toString(), "Pendente");
    EXPECT_EQ(lista.value(1, "SITUACAODESC").toString(), "Finalizado");
    EXPECT_TRUE(lista.value(2, "SITUACAODESC").isNull());
    EXPECT_EQ(lista.value(0, "SITUACAO").toString(), "P");
    EXPECT_EQ(lista.value(0, "CODIGO_EMPRESA").toInt(), 1);
    EXPECT_EQ(lista.value(1, "DATA_IMPORTACAO").toDateTime(), em(5, 23, 59, 59));
    EXPECT_EQ(lista.value(0, "ARQUIVO").toByteArray(), QByteArray("conteudo\xE7"));
    EXPECT_EQ(lista.value(0, "NOME_ARQUIVO").toString(), "rota.txt");
    EXPECT_EQ(lista.value(0, "INCONSISTENCIAS").toString(), "motivo");

    // Equal bounds mean that one whole day, not an empty period.
    EXPECT_EQ(coluna(ops::listaRoteirizados(db(), 1, QDate(2026, 3, 6), QDate(2026, 3, 6)),
                     "ID_RETORNO_ROTEIRIZADOR"),
              (std::vector<qint64>{3}));
    // Company 2 has a single run, on the 3rd, one day before this period starts.
    EXPECT_EQ(ops::listaRoteirizados(db(), 2, QDate(2026, 3, 4), QDate(2026, 3, 31)).rowCount(), 0);
}

TEST_P(RoteirizadosTest, DetailsShowTheOrdersUnderTheirCurrentManifest) {
    const qint64 id = importa();
    const qint64 romaneioAbc = romaneioDe(101);
    const qint64 romaneioXyz = romaneioDe(103);
    // After the run: order 102 moves to manifest 500, which has no vehicle, and another run's
    // order is left out.
    exec("UPDATE VORTA_VEN.PEDIDO SET SEQUENCIAL_ROMANEIO = 500 WHERE SEQUENCIAL_PEDIDO = 102");
    // Manifest 500 has no vehicle to recognise it by, so the departure time set here is what shows
    // that its own row was read.
    exec("UPDATE VORTA_VEN.ROMANEIO SET HORA_SAIDA = '08:30' WHERE SEQUENCIAL_ROMANEIO = 500");
    // Order 104 was not in the import. Sharing manifest 500 with order 102 must not bring it into
    // the run's orders.
    exec("UPDATE VORTA_VEN.PEDIDO SET SEQUENCIAL_ROMANEIO = 500 WHERE SEQUENCIAL_PEDIDO = 104");

    // Manifest 500 was not created by the run and is listed only because order 102 now sits in it.
    // The list therefore follows the run's orders to their present manifests.
    const dbengine::DataSet romaneios = ops::romaneiosRoteirizados(db(), id);
    // The numbers the import gives to new manifests are not fixed, so they may fall on either side
    // of 500; sorting makes the expected list ascending in both cases.
    std::vector<qint64> esperados{romaneioAbc, romaneioXyz, 500};
    std::sort(esperados.begin(), esperados.end());
    // Fatal, because the loop below takes any number that is neither of the two new manifests to
    // be 500.
    ASSERT_EQ(coluna(romaneios, "SEQUENCIAL_ROMANEIO"), esperados);
    for (int row = 0; row < romaneios.rowCount(); ++row) {
        const qint64 romaneio = romaneios.value(row, "SEQUENCIAL_ROMANEIO").toLongLong();
        SCOPED_TRACE(romaneio);
        if (romaneio == romaneioAbc) {
            EXPECT_EQ(romaneios.value(row, "NUMERO_PLACA").toString(), "ABC 1234");
            EXPECT_EQ(romaneios.value(row, "MODELO").toString(), "Truck");
            EXPECT_EQ(romaneios.value(row, "PROPRIETARIO").toString(), "Frota Própria");
            EXPECT_FALSE(romaneios.value(row, "DATA_SAIDA").isNull());
        } else if (romaneio == romaneioXyz) {
            // The row of vehicle 11: its plate is found although there is no model or owner to
            // join.
            EXPECT_EQ(romaneios.value(row, "NUMERO_PLACA").toString(), "XYZ 9876");
            EXPECT_TRUE(romaneios.value(row, "MODELO").isNull());
            EXPECT_TRUE(romaneios.value(row, "PROPRIETARIO").isNull());
        } else {
            EXPECT_TRUE(romaneios.value(row, "NUMERO_PLACA").isNull());
            EXPECT_TRUE(romaneios.value(row, "MODELO").isNull());
            EXPECT_TRUE(romaneios.value(row, "PROPRIETARIO").isNull());
            EXPECT_EQ(romaneios.value(row, "HORA_SAIDA").toString(), "08:30");
        }
    }

    const dbengine::DataSet pedidos = ops::pedidosRoteirizados(db(), id);
    ASSERT_EQ(coluna(pedidos, "SEQUENCIAL_PEDIDO"), (std::vector<qint64>{101, 102, 103}));
    EXPECT_EQ(coluna(pedidos, "SEQUENCIAL_ROMANEIO"), (std::vector<qint64>{romaneioAbc, 500, romaneioXyz}));
    // Order 102 keeps its loading order 1 from the import even though it has changed manifest.
    EXPECT_EQ(coluna(pedidos, "ORDEM_CARREGAMENTO"), (std::vector<qint64>{2, 1, 1}));
    EXPECT_DOUBLE_EQ(pedidos.value(1, "VALOR").toDouble(), 1071.0);
    EXPECT_EQ(pedidos.value(0, "RAZAO_SOCIAL").toString(), "Mercado Sete");
    EXPECT_EQ(pedidos.value(2, "ID_INTEGRACAO_RAVEX").toString(), "RX-103");
    EXPECT_EQ(pedidos.value(0, "DATA_EMISSAO").toDateTime(), em(1));

    // A null run number, as when no run is selected, gives an empty list rather than an error; so
    // does the number of a run that does not exist.
    EXPECT_EQ(ops::romaneiosRoteirizados(db(), QVariant()).rowCount(), 0);
    EXPECT_EQ(ops::pedidosRoteirizados(db(), id + 1).rowCount(), 0);
}

TEST_P(RoteirizadosTest, UndoAcceptedByTheServerRemovesTheRunAndFreesItsOrders) {
    const qint64 id = importa();
    const ops::ResultadoDesfazer resultado = desfaz(1, id);
    EXPECT_EQ(resultado.situacao, ops::DesfazerRota::Concluido);
    EXPECT_EQ(resultado.mensagem, "Processo desfazer rota concluído.");
    EXPECT_TRUE(resultado.erroServidor.isEmpty());
    EXPECT_FALSE(registrado(id));
    // The count covers the whole table. That works because no order had a manifest before the
    // import, so 0 means that 101, 102 and 103 were all released.
    EXPECT_EQ(
        valor("SELECT COUNT(*) FROM VORTA_VEN.PEDIDO WHERE SEQUENCIAL_ROMANEIO IS NOT NULL").toLongLong(), 0);
}

TEST_P(RoteirizadosTest, UndoRefusedByTheServerKeepsTheRunWithItsReason) {
    const qint64 id = importa();
    const qint64 expedido = romaneioDe(103);
    // Marking one of the run's two manifests as dispatched is enough for the server to refuse the
    // undo of the whole run.
    exec(QStringLiteral("UPDATE VORTA_VEN.ROMANEIO SET EXPEDIDO = 1 WHERE SEQUENCIAL_ROMANEIO = %1")
             .arg(expedido));

    const ops::ResultadoDesfazer resultado = desfaz(1, id);
    EXPECT_EQ(resultado.situacao, ops::DesfazerRota::Recusado);
    EXPECT_EQ(resultado.mensagem,
              "A rota não pode ser desfeita, verifique o motivo no campo inconsistências.");
    // The period is wide enough to hold the run whatever import date it received.
    const dbengine::DataSet lista = ops::listaRoteirizados(db(), 1, QDate(2000, 1, 1), QDate(2100, 1, 1));
    ASSERT_EQ(coluna(lista, "ID_RETORNO_ROTEIRIZADOR"), (std::vector<qint64>{id}));
    // The stored reason names the manifest that blocked the undo.
    EXPECT_TRUE(lista.value(0, "INCONSISTENCIAS").toString().contains(QString::number(expedido)));
    // Equality alone would also hold if both orders had been released, as 0 equals 0. Together
    // with the next check it proves that the route not dispatched was kept whole too.
    EXPECT_EQ(romaneioDe(101), romaneioDe(102));
    EXPECT_NE(romaneioDe(101), 0);
}

TEST_P(RoteirizadosTest, UndoUnderRavexIsRefusedBeforeTheServer) {
    // The run and its manifest are inserted by hand for company 2, whose layout 4 makes the undo
    // stop. Both rows must still be there afterwards.
    insereRetorno(9, 2, em(2), "F");
    exec("INSERT INTO VORTA_VEN.ROMANEIO (SEQUENCIAL_ROMANEIO, CODIGO_EMPRESA, ID_RETORNO_ROTEIRIZADOR)"
         " VALUES (900, 2, 9)");
    const ops::ResultadoDesfazer resultado = desfaz(2, 9);
    EXPECT_EQ(resultado.situacao, ops::DesfazerRota::NaoPermitido);
    EXPECT_EQ(resultado.mensagem, "Processo desfazer rota Ravex não permitido.");
    EXPECT_TRUE(registrado(9));
    EXPECT_EQ(valor("SELECT COUNT(*) FROM VORTA_VEN.ROMANEIO WHERE SEQUENCIAL_ROMANEIO = 900").toLongLong(),
              1);
}

// The server's error is not the user's message, but it is kept for whoever runs the undo.
TEST_P(RoteirizadosTest, UndoKeepsTheServersErrorAndJudgesByTheRow) {
    // No run 777 exists, so the server reports an error that names it. The outcome is still
    // Concluido, because it depends on whether the row remains and there is none.
    const ops::ResultadoDesfazer resultado = desfaz(1, 777);
    EXPECT_FALSE(resultado.erroServidor.isEmpty());
    EXPECT_TRUE(resultado.erroServidor.contains("777")) << resultado.erroServidor.toStdString();
    EXPECT_EQ(resultado.situacao, ops::DesfazerRota::Concluido);
}

TEST_P(RoteirizadosTest, ARunIsFoundOnlyUnderItsCompany) {
    insereRetorno(9, 2, em(2), "F");
    EXPECT_NO_THROW(ops::requireRetorno(db(), 2, 9));
    // The first case is a run that exists under company 2 but is asked for under company 1; the
    // second does not exist at all. Both give the same kind of message, so the caller is not told
    // that another company owns the run.
    const struct {
        int empresa;
        qint64 id;
        const char* mensagem;
    } casos[] = {{1, 9, "Retorno 9 não encontrado na empresa 1."},
                 {2, 10, "Retorno 10 não encontrado na empresa 2."}};
    for (const auto& caso : casos) {
        // The exception is caught by hand because its message is checked too; reaching ADD_FAILURE
        // means that nothing was thrown.
        try {
            ops::requireRetorno(db(), caso.empresa, caso.id);
            ADD_FAILURE() << caso.mensagem;
        } catch (const ops::OperationError& erro) {
            EXPECT_EQ(erro.message(), QString::fromUtf8(caso.mensagem));
        }
    }
}

// Cases written with TEST_P run only for a suite that is instantiated. The file tests below use
// TEST_F, as they need no database.
INSTANTIATE_ENGINE_TEST_SUITE_P(RoteirizadosTest);

// The temporary folder of these tests, for the time of one test.
class ArquivoRetornoTest : public ::testing::Test {
protected:
    // The temporary folder is a subfolder of the test's own directory, so a name that climbs one
    // level with ".." would land in a place the test can inspect.
    void SetUp() override {
        ASSERT_TRUE(pasta_.isValid());
        ASSERT_TRUE(QDir(pasta_.path()).mkdir("tmp"));
        anterior_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", temporaria().toLocal8Bit());
        // Confirms that Qt really takes its temporary path from the variable; otherwise the test
        // stops before it writes into the real folder. Canonical paths are compared because either
        // one may pass through a symbolic link.
        ASSERT_EQ(QDir(QDir::tempPath()).canonicalPath(), QDir(temporaria()).canonicalPath());
    }
    void TearDown() override {
        // qgetenv gives a null array for an unset variable and an empty one for a variable set to
        // nothing, so isNull restores each of the two states exactly.
        if (anterior_.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", anterior_);
    }
    QString temporaria() const { return pasta_.filePath("tmp"); }
    static QByteArray conteudo(const QString& caminho) {
        QFile arquivo(caminho);
        // The marker keeps a file that cannot be opened apart from one that is empty.
        return arquivo.open(QIODevice::ReadOnly) ? arquivo.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir pasta_;
    QByteArray anterior_;
};

TEST_F(ArquivoRetornoTest, StoredNameKeepsOnlyItsBaseName) {
    // Both kinds of slash separate folders and only the last part counts, with its case kept. When
    // that part is empty, blank, "." or "..", the name is built from the run number: "pasta/.."
    // leaves "..", so run 7 is written as retorno_7.txt.
    const struct {
        const char* nome;
        const char* gravado;
    } casos[] = {
        {"retorno.txt", "retorno.txt"},
        {"../x", "x"},
        {"/abs/y", "y"},
        {"a\\b", "b"},
        {"C:\\Roteiros\\..\\ret.TXT", "ret.TXT"},
        {"", "retorno_7.txt"},
        {"   ", "retorno_7.txt"},
        {".", "retorno_7.txt"},
        {"..", "retorno_7.txt"},
        {"pasta/..", "retorno_7.txt"},
        {"pasta/", "retorno_7.txt"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        EXPECT_EQ(ops::nomeArquivoRetorno(QString::fromUtf8(caso.nome), 7), QString::fromUtf8(caso.gravado));
        // The content includes the case's own name because several cases write to retorno_7.txt;
        // with equal content, a file left by an earlier case would pass for a new one.
        const QString caminho = ops::gravaArquivoRetorno(QByteArray("dados de ") + caso.nome, caso.nome, 7);
        EXPECT_EQ(QFileInfo(caminho).dir().canonicalPath(), QDir(temporaria()).canonicalPath());
        EXPECT_EQ(QFileInfo(caminho).fileName(), QString::fromUtf8(caso.gravado));
        EXPECT_EQ(conteudo(caminho), QByteArray("dados de ") + caso.nome);
    }
    // Nothing reached the folder above the temporary one.
    EXPECT_EQ(QDir(pasta_.path()).entryList(QDir::Files), QStringList());
}

TEST_F(ArquivoRetornoTest, ReplacesAFileOfTheSameName) {
    QFile antigo(QDir(temporaria()).filePath("rota.txt"));
    ASSERT_TRUE(antigo.open(QIODevice::WriteOnly));
    // Longer than the new content, so a write that failed to truncate the file would leave a tail
    // and fail the comparison.
    antigo.write("um conteúdo antigo e mais longo que o novo");
    antigo.close();

    const QByteArray novo("novo\r\n\xE7\x00fim", 11);
    const QString caminho = ops::gravaArquivoRetorno(novo, "rota.txt", 1);
    EXPECT_EQ(caminho, QDir(temporaria()).filePath("rota.txt"));
    EXPECT_EQ(conteudo(caminho), novo);
}

TEST_F(ArquivoRetornoTest, AFolderOfThatNameIsAnError) {
    // A folder already holds the name, so the file cannot be opened for writing. The failure must
    // reach the caller as an OperationError, not as a path to nothing.
    ASSERT_TRUE(QDir(temporaria()).mkdir("ocupado.txt"));
    EXPECT_THROW(ops::gravaArquivoRetorno("x", "ocupado.txt", 1), ops::OperationError);
}

} // namespace
