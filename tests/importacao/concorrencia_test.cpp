// Imports and undos on several connections at once (PostgreSQL): whatever order the server lets
// them through in, a run is kept whole or undone whole and no order is linked twice.
//
// Each test holds a row lock of its own on the first connection, so that the others stop at a
// known point; it lets go once they all wait, and the server decides the rest.
#include "dbengine/database.h"
#include "dbengine/query.h"
#include "importacaofixture.h"
#include "operations/importacao.h"
#include "operations/importacaoretorno.h"
#include "operations/roteirizados.h"
#include "ui/interaction/interaction.h"

#include <QElapsedTimer>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using dbengine::Query;
using ops::PedidoRota;
using ops::RegraPlaca;
using ops::RetornoRotas;
using ops::Rota;

namespace {

RetornoRotas arquivo(const QString& nome, const QString& placa, const std::vector<qint64>& pedidos) {
    Rota rota;
    rota.placa = placa;
    rota.kmFinal = 10;
    for (const qint64 numero : pedidos) {
        PedidoRota pedido;
        pedido.pedido = numero;
        pedido.placa = placa;
        rota.pedidos.push_back(pedido);
    }
    RetornoRotas retorno;
    retorno.nomeArquivo = nome;
    retorno.arquivo = nome.toUtf8();
    retorno.rotas = {rota};
    return retorno;
}

// What one connection's operation gave.
struct Desfecho {
    qint64 importacao = -2;                    // the import's result
    std::optional<ops::DesfazerRota> desfazer; // the undo's outcome
    QStringList inconsistencias;               // the import's list, DESCRICAO_INCONSISTENCIA of each
    QString erro;                              // what an operation threw
};

// Runs WORK on a connection of its own (as a second dispatcher's program would), in the calling
// thread.
void emOutraConexao(const QString& nome, const QString& url, Desfecho& desfecho,
                    const std::function<void(const ops::OperationContext&, Desfecho&)>& trabalho) {
    dbengine::Database database(nome);
    database.setParams({"URL=" + url});
    try {
        database.open();
        const ops::CompanyContext empresaContexto = ops::loadCompanyContext(database, empresa);
        ui::ScriptedInteraction user;
        ops::NoProgress progress;
        trabalho({database, user, progress, empresaContexto}, desfecho);
    } catch (const std::exception& erro) {
        desfecho.erro = QString::fromUtf8(erro.what());
    }
    database.close();
}

void importa(const RetornoRotas& retorno, const ops::OperationContext& contexto, Desfecho& desfecho) {
    ops::ImportacaoRotas importacao(contexto, RegraPlaca::HifenViraEspaco);
    desfecho.importacao = importacao.processaRetorno(retorno);
    const dbengine::DataSet& lista = importacao.inconsistencias();
    for (int linha = 0; linha < lista.rowCount(); ++linha)
        desfecho.inconsistencias << lista.value(linha, "DESCRICAO_INCONSISTENCIA").toString();
}

// The Visilog service's answer of one route of PLACA with PEDIDOS in delivery order.
QString rotasVisilog(const QString& placa, const std::vector<qint64>& pedidos) {
    QStringList objetos;
    int sequencia = 0;
    for (const qint64 pedido : pedidos)
        objetos << QStringLiteral(R"({"PED_DOC":%1,"PED_ROTA_SEQ":%2,"PED_ROTA":1})").arg(pedido).arg(++sequencia);
    return QStringLiteral(R"([{"ROT_CODROTA":1,"ROT_PLACA":"%1","ROT_LISTPED":[%2]}])").arg(placa, objetos.join(u','));
}

void importaVisilog(const QString& rotas, const ops::OperationContext& contexto, Desfecho& desfecho) {
    const ops::ResultadoImportacao resultado = ops::importaRotasVisilog(contexto, rotas);
    desfecho.importacao = resultado.resultado;
    for (int linha = 0; linha < resultado.inconsistencias.rowCount(); ++linha)
        desfecho.inconsistencias << resultado.inconsistencias.value(linha, "DESCRICAO_INCONSISTENCIA").toString();
}

// "roteirizacao undo": the run must be the company's, then the server undoes it.
void desfaz(qint64 id, const ops::OperationContext& contexto, Desfecho& desfecho) {
    ops::requireRetorno(contexto.database, empresa, id);
    desfecho.desfazer = ops::desfazRoteirizado(contexto.database, contexto.company, id).situacao;
}

class ConcorrenciaTest : public ImportacaoFixture {
protected:
    void SetUp() override {
        ImportacaoFixture::SetUp();
        if (!IsSkipped() && isSqlite())
            GTEST_SKIP() << "SQLite lets one writer at a time into the whole database";
    }
    void prepareSuite() override {
        exec("INSERT INTO VORTA_VEN.PARAMETROS (CODIGO_EMPRESA, LAYOUT_EXPORTACAO_DADOS) VALUES (1, 3)");
    }

    // This connection holds order PEDIDO until solta(): an operation that needs it waits.
    void segura(qint64 pedido) {
        db().startTransaction();
        Query(db(), "SELECT SEQUENCIAL_PEDIDO FROM VORTA_VEN.PEDIDO WHERE SEQUENCIAL_PEDIDO = :P FOR UPDATE")
            .bind("P", pedido)
            .open();
    }
    void solta() { db().rollback(); }

    // Waits until QUANTOS other connections wait for a lock; false after 10 s.
    bool aguardaEsperando(qint64 quantos) {
        QElapsedTimer relogio;
        relogio.start();
        while (relogio.elapsed() < 10000) {
            // The activity view is read once per transaction unless its snapshot is dropped.
            Query(db(), "SELECT pg_stat_clear_snapshot()").scalar();
            if (count("SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'"
                      " AND datname = current_database()") >= quantos)
                return true;
            QThread::msleep(20);
        }
        return false;
    }

    // Starts WORK on a connection of its own in a thread.
    std::thread inicia(const QString& nome, Desfecho& desfecho,
                       std::function<void(const ops::OperationContext&, Desfecho&)> trabalho) {
        return std::thread(emOutraConexao, nome, url(), std::ref(desfecho), std::move(trabalho));
    }

    qint64 importaAgora(const RetornoRotas& retorno) {
        Desfecho desfecho;
        emOutraConexao("Anterior", url(), desfecho,
                       [&](const auto& contexto, Desfecho& saida) { importa(retorno, contexto, saida); });
        return desfecho.importacao;
    }

    // The links of ORDER, and whether its row points at the manifest of its one link's run.
    qint64 vinculos(qint64 pedido) {
        return count(QStringLiteral("SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO"
                                    " WHERE SEQUENCIAL_PEDIDO = %1")
                         .arg(pedido));
    }
    qint64 romaneioDo(qint64 pedido) {
        return count(
            QStringLiteral("SELECT SEQUENCIAL_ROMANEIO FROM VORTA_VEN.PEDIDO WHERE SEQUENCIAL_PEDIDO = %1")
                .arg(pedido));
    }
    qint64 rowsOfRun(qint64 id) {
        return count(QStringLiteral("SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR WHERE"
                                    " ID_RETORNO_ROTEIRIZADOR = %1")
                         .arg(id)) +
               count(QStringLiteral("SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO WHERE"
                                    " ID_RETORNO_ROTEIRIZADOR = %1")
                         .arg(id));
    }
    // Every order in a manifest has exactly one link, of a run that is still recorded.
    void esperaVinculosCoerentes() {
        EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA_VEN.PEDIDO P WHERE P.SEQUENCIAL_ROMANEIO IS NOT NULL"
                        " AND P.SEQUENCIAL_PEDIDO <> 108 AND (SELECT COUNT(*) FROM"
                        " VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO L JOIN VORTA_VEN.RETORNO_ROTEIRIZADOR R"
                        " ON R.ID_RETORNO_ROTEIRIZADOR = L.ID_RETORNO_ROTEIRIZADOR"
                        " WHERE L.SEQUENCIAL_PEDIDO = P.SEQUENCIAL_PEDIDO) <> 1"),
                  0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO L JOIN VORTA_VEN.PEDIDO P"
                        " ON P.SEQUENCIAL_PEDIDO = L.SEQUENCIAL_PEDIDO WHERE P.SEQUENCIAL_ROMANEIO IS NULL"),
                  0);
    }
};

// The undo of run R has freed R's orders but not yet ended when the same file is imported again:
// the import waits for the orders, finds them free once the undo has committed, and links them
// to a run of its own.
TEST_P(ConcorrenciaTest, AnUndoThatHasBegunEndsWholeAndTheImportAfterItLinksTheOrdersAgain) {
    const RetornoRotas retorno = arquivo("rota.txt", "ABC-1234", {101, 102});
    const qint64 anterior = importaAgora(retorno);
    ASSERT_GT(anterior, 0);

    // The undo's last step removes the run's row: holding that row stops it there.
    db().startTransaction();
    Query(db(), "SELECT ID_RETORNO_ROTEIRIZADOR FROM VORTA_VEN.RETORNO_ROTEIRIZADOR"
                " WHERE ID_RETORNO_ROTEIRIZADOR = :ID FOR UPDATE")
        .bind("ID", anterior)
        .open();
    Desfecho undo;
    Desfecho reimportacao;
    std::thread desfazendo =
        inicia("Desfaz", undo, [&](const auto& c, Desfecho& d) { desfaz(anterior, c, d); });
    const bool undoEspera = aguardaEsperando(1);
    std::thread importando =
        inicia("Importa", reimportacao, [&](const auto& c, Desfecho& d) { importa(retorno, c, d); });
    const bool importacaoEspera = aguardaEsperando(2);
    solta();
    desfazendo.join();
    importando.join();

    EXPECT_TRUE(undoEspera);
    EXPECT_TRUE(importacaoEspera);
    EXPECT_TRUE(undo.erro.isEmpty()) << undo.erro.toStdString();
    EXPECT_EQ(undo.desfazer, ops::DesfazerRota::Concluido);
    EXPECT_EQ(rowsOfRun(anterior), 0);
    EXPECT_GT(reimportacao.importacao, 0)
        << reimportacao.inconsistencias.join('\n').toStdString() << reimportacao.erro.toStdString();
    EXPECT_EQ(rowsOfRun(reimportacao.importacao), 3);
    for (const qint64 pedido : {101, 102})
        EXPECT_EQ(vinculos(pedido), 1) << pedido;
    esperaVinculosCoerentes();
}

// The same file imported again holds R's first order when the undo of R starts: the import finds
// both orders in R's manifest and keeps nothing; the undo waits for it and then removes R whole.
TEST_P(ConcorrenciaTest, AnImportThatHasBegunFailsWholeAndTheUndoAfterItRemovesTheRunWhole) {
    const RetornoRotas retorno = arquivo("rota.txt", "ABC-1234", {101, 102});
    const qint64 anterior = importaAgora(retorno);
    ASSERT_GT(anterior, 0);
    const qint64 romaneio = romaneioDo(101);

    segura(102);
    Desfecho undo;
    Desfecho reimportacao;
    std::thread importando =
        inicia("Importa", reimportacao, [&](const auto& c, Desfecho& d) { importa(retorno, c, d); });
    const bool importacaoEspera = aguardaEsperando(1);
    std::thread desfazendo =
        inicia("Desfaz", undo, [&](const auto& c, Desfecho& d) { desfaz(anterior, c, d); });
    const bool undoEspera = aguardaEsperando(2);
    solta();
    importando.join();
    desfazendo.join();

    EXPECT_TRUE(importacaoEspera);
    EXPECT_TRUE(undoEspera);
    EXPECT_EQ(reimportacao.importacao, 0) << reimportacao.erro.toStdString();
    const QString vinculado = QStringLiteral("O pedido já está vinculado ao romaneio %1.").arg(romaneio);
    EXPECT_EQ(reimportacao.inconsistencias, QStringList({vinculado, vinculado}));
    EXPECT_TRUE(undo.erro.isEmpty()) << undo.erro.toStdString();
    EXPECT_EQ(undo.desfazer, ops::DesfazerRota::Concluido);
    EXPECT_EQ(rowsOfRun(anterior), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA_VEN.ROMANEIO"), 1); // manifest 500 of the fixture
    for (const qint64 pedido : {101, 102})
        EXPECT_EQ(vinculos(pedido), 0) << pedido;
    esperaVinculosCoerentes();
}

// A run that is still being imported is not there for an undo: the undo is refused at once and
// the run, once committed, is whole.
TEST_P(ConcorrenciaTest, AnUndoOfARunStillBeingImportedIsRefusedAndTheRunStaysWhole) {
    segura(102);
    Desfecho importacao;
    std::thread importando = inicia("Importa", importacao, [](const auto& c, Desfecho& d) {
        importa(arquivo("rota.txt", "ABC-1234", {101, 102}), c, d);
    });
    const bool importacaoEspera = aguardaEsperando(1);
    // The run's number is drawn from its sequence, which every connection sees at once.
    const qint64 emAndamento = count("SELECT last_value FROM VORTA_VEN.SQ_RETORNO_ROTEIRIZADOR");
    Desfecho undo;
    emOutraConexao("Desfaz", url(), undo, [&](const auto& c, Desfecho& d) { desfaz(emAndamento, c, d); });
    solta();
    importando.join();

    EXPECT_TRUE(importacaoEspera);
    EXPECT_FALSE(undo.desfazer.has_value());
    EXPECT_EQ(undo.erro, QStringLiteral("Retorno %1 não encontrado na empresa 1.").arg(emAndamento));
    EXPECT_EQ(importacao.importacao, emAndamento);
    EXPECT_EQ(rowsOfRun(emAndamento), 3);
    esperaVinculosCoerentes();
}

// Three files at once: the first and second share order 102, the third shares nothing. The
// second holds 102 and waits for 103; the first holds 101 and waits for 102; the third passes.
// The second and third succeed; the first fails with its inconsistency and keeps nothing.
TEST_P(ConcorrenciaTest, ThreeImportsOfOverlappingFilesLinkEachOrderOnce) {
    segura(103);
    Desfecho primeiro;
    Desfecho segundo;
    Desfecho terceiro;
    std::thread segundaImportacao = inicia("Segunda", segundo, [](const auto& c, Desfecho& d) {
        importa(arquivo("segundo.txt", "XYZ9876", {102, 103}), c, d);
    });
    const bool segundaEspera = aguardaEsperando(1);
    std::thread primeiraImportacao = inicia("Primeira", primeiro, [](const auto& c, Desfecho& d) {
        importa(arquivo("primeiro.txt", "ABC-1234", {101, 102}), c, d);
    });
    const bool primeiraEspera = aguardaEsperando(2);
    std::thread terceiraImportacao = inicia("Terceira", terceiro, [](const auto& c, Desfecho& d) {
        importa(arquivo("terceiro.txt", "ABC-1234", {104, 105}), c, d);
    });
    terceiraImportacao.join();
    solta();
    segundaImportacao.join();
    primeiraImportacao.join();

    EXPECT_TRUE(segundaEspera);
    EXPECT_TRUE(primeiraEspera);
    EXPECT_GT(terceiro.importacao, 0) << terceiro.erro.toStdString();
    EXPECT_GT(segundo.importacao, 0) << segundo.erro.toStdString();
    EXPECT_EQ(primeiro.importacao, 0) << primeiro.erro.toStdString();
    EXPECT_EQ(primeiro.inconsistencias,
              QStringList{QStringLiteral("O pedido já está vinculado ao romaneio %1.").arg(romaneioDo(102))});
    EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR"), 2);
    EXPECT_EQ(vinculos(101), 0);
    EXPECT_EQ(romaneioDo(101), 0);
    for (const qint64 pedido : {102, 103, 104, 105})
        EXPECT_EQ(vinculos(pedido), 1) << pedido;
    EXPECT_EQ(romaneioDo(102), romaneioDo(103));
    EXPECT_EQ(romaneioDo(104), romaneioDo(105));
    EXPECT_NE(romaneioDo(102), romaneioDo(104));
    esperaVinculosCoerentes();
}

// Two Visilog imports at once that share order 102: the second holds 102 and waits for 103; the
// first holds 101 and waits for 102. The second takes both its orders; the first keeps 101 and
// stores why 102 was refused.
TEST_P(ConcorrenciaTest, TwoVisilogImportsOfOneOrderLinkItOnceAndKeepWhatTheyAccepted) {
    segura(103);
    Desfecho primeiro;
    Desfecho segundo;
    std::thread segundaImportacao = inicia("Segunda", segundo, [](const auto& c, Desfecho& d) {
        importaVisilog(rotasVisilog("XYZ9876", {102, 103}), c, d);
    });
    const bool segundaEspera = aguardaEsperando(1);
    std::thread primeiraImportacao = inicia("Primeira", primeiro, [](const auto& c, Desfecho& d) {
        importaVisilog(rotasVisilog("ABC-1234", {101, 102}), c, d);
    });
    const bool primeiraEspera = aguardaEsperando(2);
    solta();
    segundaImportacao.join();
    primeiraImportacao.join();

    EXPECT_TRUE(segundaEspera);
    EXPECT_TRUE(primeiraEspera);
    EXPECT_GT(segundo.importacao, 0) << segundo.erro.toStdString();
    EXPECT_EQ(primeiro.importacao, 0) << primeiro.erro.toStdString();
    EXPECT_EQ(primeiro.inconsistencias,
              QStringList{QStringLiteral("O pedido já está vinculado ao romaneio %1.").arg(romaneioDo(102))});
    EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR"), 2);
    for (const qint64 pedido : {101, 102, 103})
        EXPECT_EQ(vinculos(pedido), 1) << pedido;
    EXPECT_EQ(romaneioDo(102), romaneioDo(103));
    EXPECT_NE(romaneioDo(101), romaneioDo(102));
    EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_INCONSIS WHERE SEQUENCIAL_PEDIDO = 102"), 1);
    esperaVinculosCoerentes();
}

INSTANTIATE_ENGINE_TEST_SUITE_P(ConcorrenciaTest);

} // namespace
