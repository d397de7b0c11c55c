// Return files from plain routes (every field where the planner puts it, the bytes the planners
// write) and the demo's return files over the demonstration data.
#include "enginetest.h"
#include "sql.h"

#include "hostdb/hostdb.h"
#include "hostdb/retornosdemo.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <functional>
#include <QMap>
#include <gtest/gtest.h>
#include <stdexcept>

using hostdb::PedidoRetorno;
using hostdb::RotaRetorno;

namespace {

// The lines of a file, each checked to end with CR LF.
QStringList linhas(const QByteArray& bytes) {
    // These checks are not fatal because gtest allows its fatal ones only in functions that return
    // void. The lines are returned even after a failure.
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    QStringDecoder decoder("windows-1252");
    const QString texto = decoder.decode(bytes);
    EXPECT_FALSE(decoder.hasError());
    // The text "a\r\nb\r\n" splits into "a", "b" and an empty piece after the last break. That
    // piece is no record and is removed next.
    QStringList resultado = texto.split(QStringLiteral("\r\n"));
    resultado.removeLast();
    for (const QString& linha : resultado)
        EXPECT_FALSE(linha.contains(u'\r') || linha.contains(u'\n'))
            << "a bare line break in " << qPrintable(linha);
    return resultado;
}

// Positions INICIO to FIM (1-based, inclusive) of LINHA.
QString campo(const QString& linha, int inicio, int fim) {
    // Converts the layout's counting to Qt's: positions 8 to 15 become mid(7, 8). A line that is
    // too short gives a shorter text instead of an error, so the mistake shows up in the
    // comparison that follows.
    return linha.mid(inicio - 1, fim - inicio + 1);
}

// Code, id and point of interest stay empty unless given. The plain Pathfind and Roadnet
// expectations do not contain them; the monitoring layout does.
PedidoRetorno pedido(qint64 numero, int ordem, QString codigo = {}, QString id = {}, QString ponto = {}) {
    PedidoRetorno resultado;
    resultado.pedido = numero;
    resultado.ordemCarregamento = ordem;
    resultado.codigoRota = std::move(codigo);
    resultado.idRota = std::move(id);
    resultado.pontoInteresse = std::move(ponto);
    return resultado;
}

// Two routes: the first with a toll and a path, the second at the widest values its fields take.
std::vector<RotaRetorno> duasRotas() {
    // This route leaves its number unset, so the Roadnet test can see the number come from its
    // place in the list.
    RotaRetorno primeira;
    primeira.placa = QStringLiteral("ABC-1234");
    // One decimal place, so that the two-decimal format and the leading zeros both show: 00123.40.
    primeira.km = 123.4;
    primeira.pedagio = 18.9;
    primeira.entregas = 2;
    primeira.caminho = QStringLiteral("_p~iF~ps|U_ulLnnqC");
    primeira.data = QDate(2026, 3, 9);
    primeira.pedidos = {pedido(1001, 1, "ROTA001", "ID-77", "CLIENTE 5"),
                        pedido(1002, 2, "ROTA001", "ID-77")};
    RotaRetorno segunda;
    segunda.placa = QStringLiteral("XYZ1D23");
    // Both amounts fill their fields exactly: 99999.99 takes the eight positions of the distance
    // and 9999.99 the seven of the toll.
    segunda.km = 99999.99;
    segunda.pedagio = 9999.99;
    segunda.entregas = 99;
    segunda.data = QDate(2026, 3, 10);
    // Differs from the route's place, which is 2, so a given number can be told from a counted
    // one. The path is left unset on this route, which therefore gets no path record.
    segunda.numero = 40;
    segunda.pedidos = {
        pedido(999999999999999, 999, "ROTA00002", "1234567890123456789012345", "123456789012345")};
    return {primeira, segunda};
}

TEST(RetornoPathfind, HeaderPathAndOrderRecordsCarryEachFieldAtItsPositions) {
    // Route 1: header, path, two orders; route 2: header, one order.
    const QStringList arquivo = linhas(hostdb::retornoPathfind(duasRotas()));
    // Four records for the first route and two for the second. Fatal, because the checks below
    // read fixed indices up to 5.
    ASSERT_EQ(arquivo.size(), 6);

    // The line is a 0-based index into the list, while the positions given to campo count from 1.
    struct Cabecalho {
        int linha;
        const char* placa;
        const char* entregas;
        const char* km;
        const char* pedagio;
    };
    // The second header is at index 4, after the header, path and two orders of the first route.
    // Text is filled with blanks on the right, so a plate of seven characters ends in one; numbers
    // are filled with zeros on the left.
    for (const Cabecalho& c : {Cabecalho{0, "ABC-1234", "02", "00123.40", "0018.90"},
                               Cabecalho{4, "XYZ1D23 ", "99", "99999.99", "9999.99"}}) {
        const QString& linha = arquivo[c.linha];
        SCOPED_TRACE(qPrintable(linha));
        EXPECT_EQ(linha.size(), 90);
        EXPECT_EQ(campo(linha, 1, 7), "HEADER ");
        EXPECT_EQ(campo(linha, 8, 15), c.placa);
        EXPECT_EQ(campo(linha, 25, 26), c.entregas);
        EXPECT_EQ(campo(linha, 76, 83), c.km);
        EXPECT_EQ(campo(linha, 84, 90), c.pedagio);
        // The two stretches between the checked fields must be blank, so a value written into the
        // wrong place is noticed even when the length is right.
        EXPECT_EQ(campo(linha, 16, 24).trimmed(), "");
        EXPECT_EQ(campo(linha, 27, 75).trimmed(), "");
    }

    // The path follows the acute accent of a record that says POLY; only the first route has one.
    EXPECT_TRUE(arquivo[1].contains(QStringLiteral("POLY")));
    // Takes everything after the first accent, including any further accents, so the path is
    // compared whole.
    EXPECT_EQ(arquivo[1].section(QChar(0x00B4), 1), "_p~iF~ps|U_ulLnnqC");
    // Counted over the whole file, which shows that the second route, having no path, writes no
    // such record.
    EXPECT_EQ(arquivo.filter(QStringLiteral("POLY")).size(), 1);

    struct Pedido {
        int linha;
        const char* placa;
        const char* ordem;
        const char* numero;
    };
    for (const Pedido& p :
         {Pedido{2, "ABC-1234", "001", "000000000001001"}, Pedido{3, "ABC-1234", "002", "000000000001002"},
          Pedido{5, "XYZ1D23 ", "999", "999999999999999"}}) {
        const QString& linha = arquivo[p.linha];
        SCOPED_TRACE(qPrintable(linha));
        // Readers that tell records apart by their first word, as the demo test below does, depend
        // on this.
        EXPECT_NE(campo(linha, 1, 7).trimmed(), "HEADER");
        EXPECT_EQ(campo(linha, 8, 15), p.placa);
        EXPECT_EQ(campo(linha, 17, 19), p.ordem);
        // The number takes 15 positions, so 1001 is written with eleven zeros in front.
        EXPECT_EQ(campo(linha, 44, 58), p.numero);
    }
}

TEST(RetornoPathfind, MonitoringOrderRecordsCarryRouteCodeIdAndPointOfInterest) {
    const QStringList arquivo = linhas(hostdb::retornoPathfindMonitoramento(duasRotas()));
    // The same six records as in the plain layout: monitoring changes the order records and not
    // their number.
    ASSERT_EQ(arquivo.size(), 6);
    EXPECT_EQ(arquivo[0].size(), 90);
    EXPECT_EQ(campo(arquivo[0], 1, 7), "HEADER ");

    struct Pedido {
        int linha;
        const char* codigo;
        const char* id;
        const char* placa;
        const char* ordem;
        const char* numero;
        const char* ponto;
    };
    // The first entry shows how short values are filled with blanks, such as ROTA001 with two in a
    // field of nine. The second fills its fields to the last position. The order at index 3 has no
    // point of interest and is not looked at here.
    for (const Pedido& p : {Pedido{2, "ROTA001  ", "ID-77                    ", "ABC-1234", "001",
                                   "000000000001001", "CLIENTE 5      "},
                            Pedido{5, "ROTA00002", "1234567890123456789012345", "XYZ1D23 ", "999",
                                   "999999999999999", "123456789012345"}}) {
        const QString& linha = arquivo[p.linha];
        SCOPED_TRACE(qPrintable(linha));
        EXPECT_EQ(campo(linha, 1, 9), p.codigo);
        EXPECT_EQ(campo(linha, 10, 34), p.id);
        // Plate, loading position and order number each stand 27 positions further right than in
        // the plain layout: 8 becomes 35, 17 becomes 44 and 44 becomes 71. The route's code and id
        // take the space in front.
        EXPECT_EQ(campo(linha, 35, 42), p.placa);
        EXPECT_EQ(campo(linha, 44, 46), p.ordem);
        EXPECT_EQ(campo(linha, 71, 85), p.numero);
        EXPECT_EQ(campo(linha, 87, 101), p.ponto);
        // The record ends with the point of interest, and its trailing blanks must be written out,
        // as "CLIENTE 5" needs six of them to reach 101.
        EXPECT_EQ(linha.size(), 101);
    }
}

TEST(RetornoPathfind, PathIsWrittenInWindows1252) {
    std::vector<RotaRetorno> rotas = duasRotas();
    // The path contains the separating accent itself, which must come through as part of the text.
    rotas[0].caminho = QStringLiteral("São Paulo ´ Ourinhos");
    const QByteArray bytes = hostdb::retornoPathfind(rotas);
    // Compared as bytes, since decoding would hide the encoding: \xB4 is the accent and \xE3 the
    // letter ã. A hex escape in C++ runs on while hex digits follow; here S, o and a blank end it,
    // so a letter from A to F in their place would change the byte.
    EXPECT_TRUE(bytes.contains("POLY\xB4S\xE3o Paulo \xB4 Ourinhos\r\n"));
    EXPECT_FALSE(bytes.contains("\xC3\xA3")) << "UTF-8 in the file";
    // Equal counts mean that each line feed belongs to a CR LF pair.
    EXPECT_EQ(bytes.count("\r\n"), bytes.count('\n'));
}

TEST(RetornoRoadnet, OneLinePerOrderWithPlateKmPositionDateOrderAndRouteNumber) {
    std::vector<RotaRetorno> rotas = duasRotas();
    rotas[0].placa = QStringLiteral("ABC1234");
    RotaRetorno terceira = rotas[0];
    // A copy of the first route without a number of its own. It stands third and must get 3,
    // although the route before it was given 40: the number follows the place and does not count
    // on from the last one.
    terceira.numero.reset();
    terceira.pedidos = {pedido(1003, 1)};
    rotas.push_back(terceira);
    const QStringList arquivo = linhas(hostdb::retornoRoadnet(rotas));
    // Comparing the complete list also fixes the number of lines and their order. Unlike the
    // Pathfind records, the values have no filling: 123.4 becomes 123.40 and the loading position
    // stays 1.
    EXPECT_EQ(arquivo,
              QStringList({"ABC1234;123.40;1;2026-03-09;1001;1", "ABC1234;123.40;2;2026-03-09;1002;1",
                           "XYZ1D23;99999.99;999;2026-03-10;999999999999999;40",
                           "ABC1234;123.40;1;2026-03-09;1003;3"}))
        << "the route number is its place unless given";
}

// Values that do not fit are refused, never cut: a cut plate or order number would route the
// wrong vehicle or order.
TEST(RetornoArquivos, RefusesWhatItCannotWriteFaithfully) {
    using Altera = std::function<void(std::vector<RotaRetorno>&)>;
    using Escreve = QByteArray (*)(const std::vector<RotaRetorno>&);
    // One refusal: a name for the failure message, the writer to call and a change that spoils one
    // value. The writers share a signature, so a plain function pointer is enough.
    struct Caso {
        const char* nome;
        Escreve escreve;
        Altera altera;
    };
    const Escreve pathfind = hostdb::retornoPathfind;
    const Escreve monitoramento = hostdb::retornoPathfindMonitoramento;
    const Escreve roadnet = hostdb::retornoRoadnet;
    // Several cases lie just past a limit: 100 deliveries against 99, position 1000 against 999,
    // an id of 26 characters against 25. The distance 99999.999 is below 100000 but rounds to
    // 100000.00, nine characters for eight positions, so the check has to look at the rounded
    // value.
    const Caso casos[] = {
        {"plate of 9", pathfind, [](auto& r) { r[0].placa = "ABCD-1234"; }},
        {"km of 6 integer digits", pathfind, [](auto& r) { r[0].km = 100000; }},
        {"km that rounds beyond the field", pathfind, [](auto& r) { r[0].km = 99999.999; }},
        {"negative km", pathfind, [](auto& r) { r[0].km = -1; }},
        {"toll of 5 integer digits", pathfind, [](auto& r) { r[0].pedagio = 10000; }},
        {"100 deliveries", pathfind, [](auto& r) { r[0].entregas = 100; }},
        {"loading position 1000", pathfind, [](auto& r) { r[0].pedidos[0].ordemCarregamento = 1000; }},
        {"order number of 16 digits", pathfind, [](auto& r) { r[0].pedidos[0].pedido = 1000000000000000; }},
        {"negative order number", pathfind, [](auto& r) { r[0].pedidos[0].pedido = -5; }},
        {"path with a line break", pathfind, [](auto& r) { r[0].caminho = "abc\r\ndef"; }},
        {"plate outside windows-1252", pathfind, [](auto& r) { r[0].placa = QString::fromUtf8("ŁBC1234"); }},
        {"route code of 10", monitoramento, [](auto& r) { r[0].pedidos[0].codigoRota = "ROTA000001"; }},
        {"route id of 26", monitoramento, [](auto& r) { r[0].pedidos[0].idRota = QString(26, u'X'); }},
        {"point of interest of 16", monitoramento,
         [](auto& r) { r[0].pedidos[0].pontoInteresse = QString(16, u'P'); }},
        {"Roadnet plate with the separator", roadnet, [](auto& r) { r[0].placa = "ABC;1234"; }},
        {"Roadnet route without a date", roadnet, [](auto& r) { r[1].data = QDate(); }},
    };
    for (const Caso& caso : casos) {
        // A fresh copy for each case keeps one change from causing the refusal expected of the
        // next.
        std::vector<RotaRetorno> rotas = duasRotas();
        caso.altera(rotas);
        EXPECT_THROW(caso.escreve(rotas), std::invalid_argument) << caso.nome;
    }
}

// --- The demo's files over the demonstration data -------------------------------------------------

using hostdbtest::scalarOn;

// Loads demonstration data, lets gravaRetornosDemo write its files into a temporary folder and
// compares them with the database. conteudo reads a file back, while placas and confereRoteaveis
// supply the database's side. The tests call gravaRetornosDemo themselves because some change the
// data first.
class RetornosDemoTest : public EngineTest {
protected:
    // The fixed seed makes the same orders come up in each run, which the picks by MIN and the
    // counts rely on. The number of companies is left at its default, which must give at least the
    // three the tests name.
    void prepareDatabase() override {
        hostdb::DemoOptions demo;
        demo.orders = 400;
        demo.seed = 11;
        demo.daysBack = 20;
        demo.exportFolder = pasta_.filePath(QStringLiteral("remessa"));
        hostdb::generateDemo(db(), demo);
    }

    QVariant scalar(const QString& sql, const hostdbtest::Values& values = {}) {
        return scalarOn(db(), sql, values);
    }

    // A file that cannot be opened is recorded as a failure and read as empty, so the caller goes
    // on and fails further down too. The bytes come back undecoded because one test compares whole
    // files and the formats differ in encoding.
    QByteArray conteudo(const QString& nome) {
        QFile arquivo(QDir(pastaRetornos()).filePath(nome));
        EXPECT_TRUE(arquivo.open(QIODevice::ReadOnly)) << qPrintable(arquivo.fileName());
        return arquivo.readAll();
    }

    // The fixture does not create this folder, so the code that writes the files has to.
    QString pastaRetornos() const { return pasta_.filePath(QStringLiteral("retornos")); }

    // Every order the file names: of the company, in no manifest, not cancelled, recorded as sent.
    void confereRoteaveis(const std::vector<qint64>& pedidos, int empresa) {
        for (const qint64 numero : pedidos) {
            SCOPED_TRACE(numero);
            // The join gives one row per record of sending, so a result of 1 also means that the
            // order was not recorded twice. The check makes sense only after the files are
            // written, because writing them records the orders that were not yet sent.
            EXPECT_EQ(
                scalar("SELECT COUNT(*) FROM VORTA_VEN.PEDIDO P JOIN VORTA_VEN.PEDIDO_INTEGRACAO I"
                       " ON I.SEQUENCIAL_PEDIDO = P.SEQUENCIAL_PEDIDO AND I.SITUACAO_INTEGRACAO = 'E'"
                       " WHERE P.SEQUENCIAL_PEDIDO = :P AND P.CODIGO_EMPRESA = :E"
                       " AND P.SITUACAO NOT IN ('C', 'R') AND NOT EXISTS (SELECT 1 FROM VORTA_VEN.ROMANEIO R"
                       " WHERE R.SEQUENCIAL_ROMANEIO = P.SEQUENCIAL_ROMANEIO)",
                       {{"P", numero}, {"E", empresa}})
                    .toInt(),
                1);
        }
    }

    // The active plates of the company, as the given normalisation writes them.
    QSet<QString> placas(int empresa, bool semHifen) {
        QSet<QString> resultado;
        // The loop takes a copy of each plate because remove edits the string in place: ABC-1234
        // becomes ABC1234.
        for (QString placa : hostdb::placasAtivas(db(), empresa))
            resultado.insert(semHifen ? placa.remove(u'-') : placa);
        return resultado;
    }

    // Deletes the folder and its files when the fixture ends. gtest builds a new fixture for each
    // test, so no file is carried over to the next.
    QTemporaryDir pasta_;
};

TEST_P(RetornosDemoTest, PathfindAndRoadnetFilesRouteUnroutedOrdersOfTheirCompanyOnItsActiveVehicles) {
    const std::vector<hostdb::RetornoDemo> retornos = hostdb::gravaRetornosDemo(db(), pastaRetornos());
    // Fatal, since the entries are read by index here and below. They come in company order, so
    // index 0 is company 1.
    ASSERT_EQ(retornos.size(), 3u);
    EXPECT_EQ(retornos[0].empresa, 1);
    EXPECT_EQ(retornos[0].roteirizador, "Pathfind");
    EXPECT_EQ(retornos[1].empresa, 2);
    EXPECT_EQ(retornos[1].roteirizador, "Roadnet");
    EXPECT_EQ(retornos[2].empresa, 3);
    EXPECT_EQ(retornos[2].roteirizador, "Visilog");

    // Pathfind: the orders of the file's order records, one toll, the plates as stored.
    const QStringList pathfind = linhas(conteudo(QStringLiteral("retorno_pathfind_empresa_01.txt")));
    std::vector<qint64> pedidosPathfind;
    int pedagios = 0;
    // The kind of record is told by its content: a header by its first word, a path by POLY, and
    // what remains is an order.
    for (const QString& linha : pathfind) {
        if (linha.startsWith(QStringLiteral("HEADER"))) {
            EXPECT_EQ(linha.size(), 90);
            // The field is filled to eight positions, so the blanks go before the plate is looked
            // up.
            EXPECT_TRUE(placas(1, false).contains(campo(linha, 8, 15).trimmed())) << qPrintable(linha);
            pedagios += campo(linha, 84, 90).toDouble() > 0 ? 1 : 0;
        } else if (!linha.contains(QStringLiteral("POLY"))) {
            pedidosPathfind.push_back(campo(linha, 44, 58).toLongLong());
        }
    }
    EXPECT_EQ(pedagios, 1);
    // Vectors compare position by position, so the result must list its orders in the order of the
    // file's records.
    EXPECT_EQ(pedidosPathfind, retornos[0].pedidos);
    EXPECT_GE(pedidosPathfind.size(), 3u);
    confereRoteaveis(pedidosPathfind, 1);

    // Roadnet: plates without the hyphen, orders of company 2.
    const QStringList roadnet = linhas(conteudo(QStringLiteral("retorno_roadnet_empresa_02.txt")));
    std::vector<qint64> pedidosRoadnet;
    QSet<QString> rotas;
    for (const QString& linha : roadnet) {
        const QStringList campos = linha.split(u';');
        // Fatal, because the fields are read by index up to 5.
        ASSERT_EQ(campos.size(), 6) << qPrintable(linha);
        EXPECT_TRUE(placas(2, true).contains(campos[0])) << qPrintable(linha);
        EXPECT_TRUE(QDate::fromString(campos[3], QStringLiteral("yyyy-MM-dd")).isValid());
        pedidosRoadnet.push_back(campos[4].toLongLong());
        // A route has one line per order, so the set reduces the lines to distinct route numbers,
        // whose count must match the reported routes.
        rotas.insert(campos[5]);
    }
    EXPECT_EQ(pedidosRoadnet, retornos[1].pedidos);
    EXPECT_EQ(int(rotas.size()), retornos[1].rotas);
    confereRoteaveis(pedidosRoadnet, 2);
}

TEST_P(RetornosDemoTest, SentOrdersGoFirstAndAgainGivesTheSameFilesRecordingNothingMore) {
    // One sent order of company 1 that is in no manifest: it must be routed by the file.
    const qint64 enviado =
        scalar("SELECT MIN(P.SEQUENCIAL_PEDIDO) FROM VORTA_VEN.PEDIDO P"
               " WHERE P.CODIGO_EMPRESA = 1 AND P.SITUACAO = 'L' AND P.SEQUENCIAL_ROMANEIO IS NULL"
               " AND NOT EXISTS (SELECT 1 FROM VORTA_VEN.PEDIDO_INTEGRACAO I"
               " WHERE I.SEQUENCIAL_PEDIDO = P.SEQUENCIAL_PEDIDO)")
            .toLongLong();
    // Without a matching order MIN gives null, which converts to 0 and stops the test here instead
    // of inserting a record for order 0.
    ASSERT_GT(enviado, 0);
    // Marks the order as sent by hand before the files are written, so the writer finds it already
    // recorded.
    hostdbtest::execOn(db(),
                       "INSERT INTO VORTA_VEN.PEDIDO_INTEGRACAO (ID_PEDIDO_INTEGRACAO, SEQUENCIAL_PEDIDO,"
                       " SITUACAO_PEDIDO, SITUACAO_INTEGRACAO) VALUES "
                       "(VORTA_VEN.SQ_PEDIDO_INTEGRACAO.NEXTVAL, :P, 'L', 'E')",
                       {{"P", enviado}});

    const std::vector<hostdb::RetornoDemo> primeira = hostdb::gravaRetornosDemo(db(), pastaRetornos());
    ASSERT_FALSE(primeira.empty());
    EXPECT_NE(std::find(primeira[0].pedidos.begin(), primeira[0].pedidos.end(), enviado),
              primeira[0].pedidos.end());
    EXPECT_GT(primeira[0].registradosComoEnviados, 0);
    // Strictly fewer, because the order recorded by hand is in the file but needs no new record.
    EXPECT_LT(primeira[0].registradosComoEnviados, int(primeira[0].pedidos.size()));
    const QByteArray pathfind = conteudo(QStringLiteral("retorno_pathfind_empresa_01.txt"));
    const QByteArray roadnet = conteudo(QStringLiteral("retorno_roadnet_empresa_02.txt"));
    // Taken after the first run, so that additions made by the second would show.
    const int enviados = scalar("SELECT COUNT(*) FROM VORTA_VEN.PEDIDO_INTEGRACAO").toInt();

    // By now the first run's orders are all recorded as sent. The second must choose the same ones
    // and find nothing left to record.
    const std::vector<hostdb::RetornoDemo> segunda = hostdb::gravaRetornosDemo(db(), pastaRetornos());
    ASSERT_EQ(segunda.size(), primeira.size());
    for (const hostdb::RetornoDemo& retorno : segunda)
        EXPECT_EQ(retorno.registradosComoEnviados, 0) << retorno.empresa;
    // The second run writes under the same names, so the files are read again and compared byte
    // for byte with the copies kept above.
    EXPECT_EQ(conteudo(QStringLiteral("retorno_pathfind_empresa_01.txt")), pathfind);
    EXPECT_EQ(conteudo(QStringLiteral("retorno_roadnet_empresa_02.txt")), roadnet);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM VORTA_VEN.PEDIDO_INTEGRACAO").toInt(), enviados);
}

TEST_P(RetornosDemoTest, TripMonitoringCompanyGetsMonitoringRecordsWithOneRouteId) {
    // Sets company 1 to trip monitoring before the files are written. The file keeps its name, so
    // the length and positions of its records are what shows the change.
    hostdbtest::execOn(db(), "UPDATE VORTA_VEN.PARAMETROS SET UTILIZA_MONITORAMENTO_VIAGEM = 1,"
                             " LAYOUT_INTEGRACAO = 'P' WHERE CODIGO_EMPRESA = 1");
    const std::vector<hostdb::RetornoDemo> retornos = hostdb::gravaRetornosDemo(db(), pastaRetornos());
    ASSERT_FALSE(retornos.empty());
    std::vector<qint64> pedidos;
    QSet<QString> ids;
    for (const QString& linha : linhas(conteudo(QStringLiteral("retorno_pathfind_empresa_01.txt")))) {
        // Headers and path records are skipped, since the id and the order number are read from
        // order records alone.
        if (linha.startsWith(QStringLiteral("HEADER")) || linha.contains(QStringLiteral("POLY")))
            continue;
        EXPECT_EQ(linha.size(), 101);
        ids.insert(campo(linha, 10, 34));
        pedidos.push_back(campo(linha, 71, 85).toLongLong());
    }
    // The ids are collected from the whole file, so its routes must share one id and not have one
    // each.
    EXPECT_EQ(ids.size(), 1);
    EXPECT_EQ(pedidos, retornos[0].pedidos);
}

TEST_P(RetornosDemoTest, CompanyWithoutActiveVehiclesGetsNoFileAndNothingIsRecordedForIt) {
    // Deactivates the whole fleet of company 2, which leaves no plate to route its orders on.
    hostdbtest::execOn(db(), "UPDATE VORTA_FRO.EQUIPAMENTO SET ATIVO_INATIVO = 'I' WHERE CODIGO_EMPRESA = 2");
    const int enviados = scalar("SELECT COUNT(*) FROM VORTA_VEN.PEDIDO_INTEGRACAO").toInt();
    const std::vector<hostdb::RetornoDemo> retornos = hostdb::gravaRetornosDemo(db(), pastaRetornos());
    // The company without a file still has its entry, with an empty file name and a reason, so the
    // positions of the others do not move.
    ASSERT_EQ(retornos.size(), 3u);
    EXPECT_TRUE(retornos[1].arquivo.isEmpty());
    EXPECT_EQ(retornos[1].motivo, "no active vehicle");
    EXPECT_FALSE(
        QFile::exists(QDir(pastaRetornos()).filePath(QStringLiteral("retorno_roadnet_empresa_02.txt"))));
    // The table may grow by exactly what companies 1 and 3 report. A record made for company 2
    // would break the sum.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM VORTA_VEN.PEDIDO_INTEGRACAO").toInt(),
              enviados + retornos[0].registradosComoEnviados + retornos[2].registradosComoEnviados);
}

TEST_P(RetornosDemoTest, VisilogTableRoutesTheCompanysOrdersWithAnUnknownPlateAndARefusedOrder) {
    const std::vector<hostdb::RetornoDemo> retornos = hostdb::gravaRetornosDemo(db(), pastaRetornos());
    ASSERT_EQ(retornos.size(), 3u);
    const hostdb::RetornoDemo& visilog = retornos[2];
    EXPECT_TRUE(visilog.arquivo.endsWith("rotas_visilog_empresa_03.txt"));
    const QDate hoje = scalar("SELECT SYSDATE FROM DUAL").toDateTime().date();

    // This table is UTF-8 text with tab-separated fields and plain line feeds, so linhas, which
    // expects windows-1252 and CR LF, does not fit it.
    QStringList linhasTabela = QString::fromUtf8(conteudo(QStringLiteral("rotas_visilog_empresa_03.txt"))).split(u'\n');
    // The final line feed leaves an empty last piece. The assertion also removes it, and without
    // that step the loop below would meet a line with one field instead of six.
    ASSERT_EQ(linhasTabela.takeLast(), QString());
    // Per route (its code): plate and the delivery positions of its orders.
    QMap<QString, QString> placaDaRota;
    QMap<QString, QList<int>> posicoes;
    std::vector<qint64> pedidos;
    for (const QString& linha : linhasTabela) {
        if (linha.startsWith(u'#'))
            continue;
        const QStringList campos = linha.split(u'\t');
        ASSERT_EQ(campos.size(), 6) << qPrintable(linha);
        EXPECT_EQ(campos[0], hoje.toString(QStringLiteral("dd/MM/yyyy")));
        // The last field repeats the route code of the third.
        EXPECT_EQ(campos[5], campos[2]);
        placaDaRota[campos[2]] = campos[1];
        posicoes[campos[2]] << campos[4].toInt();
        pedidos.push_back(campos[3].toLongLong());
    }
    for (const QList<int>& rota : posicoes) {
        // Sorted on a copy, because the lines of a route may come in any order. The positions must
        // run from 1 without gaps or repeats: 2, 3, 1 passes, while 1, 1, 3 fails at its second
        // place.
        QList<int> ordenadas = rota;
        std::sort(ordenadas.begin(), ordenadas.end());
        for (int indice = 0; indice < ordenadas.size(); ++indice)
            EXPECT_EQ(ordenadas[indice], indice + 1);
    }
    const QSet<QString> ativas = placas(3, false);
    // Counted by route and not by line, so one route with an unknown plate counts once however
    // many orders it carries.
    int desconhecidas = 0;
    for (const QString& placa : placaDaRota)
        desconhecidas += ativas.contains(placa) ? 0 : 1;
    EXPECT_EQ(desconhecidas, 1);
    EXPECT_TRUE(placaDaRota.values().contains("SEM-0000"));

    // Every routable order of the list, plus one order the import refuses.
    ASSERT_EQ(pedidos.size(), visilog.pedidos.size() + 1);
    // Takes the reported orders and not those read from the file, because the file's extra order
    // would fail this check.
    confereRoteaveis(visilog.pedidos, 3);
    // Collects the orders that are in the file but missing from the reported list; there must be
    // exactly one.
    std::vector<qint64> recusados;
    for (const qint64 pedido : pedidos)
        if (std::find(visilog.pedidos.begin(), visilog.pedidos.end(), pedido) == visilog.pedidos.end())
            recusados.push_back(pedido);
    ASSERT_EQ(recusados.size(), 1u);
    // Either reason for refusal will do: the order belongs to another company or has the status C
    // or R.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM VORTA_VEN.PEDIDO WHERE SEQUENCIAL_PEDIDO = %1"
                                    " AND (CODIGO_EMPRESA <> 3 OR SITUACAO IN ('C', 'R'))")
                         .arg(recusados[0]))
                  .toInt(),
              1);
}

INSTANTIATE_ENGINE_TEST_SUITE_P(RetornosDemoTest);

} // namespace
