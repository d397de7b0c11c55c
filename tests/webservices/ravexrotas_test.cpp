// The Ravex route retrieval: its answers read into records (the routes with their plates and
// distances, numbers or texts in the workstation's format; the orders with their loading
// positions; every field that refuses the whole answer), then against ravex-sim on both engines:
// the period asked for, each route imported as a header and a manifest with its orders linked one
// transaction at a time, the refused orders, the unknown vehicle, the failed requests and what
// each leaves in the database.
#include "dbengine/query.h"
#include "enginetest.h"
#include "hostdb/hostdb.h"
#include "hostrows.h"
#include "operations/memo.h"
#include "ravexsim.h"
#include "transportegravado.h"
#include "remittance/estacao.h"
#include "webservices/despachantes.h"
#include "webservices/ravexrotasleitura.h"
#include "webservices/ravexrotas.h"
#include "webservices/registro.h"
#include "webservices/valoresravex.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QUuid>
#include <gtest/gtest.h>
#include <optional>
#include <nlohmann/json.hpp>

using dbengine::Query;
using nlohmann::json;
using namespace webservices;
using ops::CorMemo;

namespace {

// The fixture's SQL also spells some of these numbers out: ID_API_RAVEX = 41 in prepareDatabase,
// resources 411 and 412 in several queries. A change here has to be made there too.
constexpr qint64 idApi = 41;
constexpr int empresa = 4;
constexpr int idLogin = 410;
constexpr int idRotas = 411;
constexpr int idItens = 412;
constexpr qint64 veiculoComEspaco = 501; // plate stored "ABC 1234"
constexpr qint64 veiculoSemHifen = 502;  // plate stored "XYZ9876"
// A manifest written by the fixture without ID_INTEGRACAO_RAVEX. That keeps it out of
// limpaRetornos and of the checks that select the retrieval's own manifests by that column.
constexpr qint64 romaneioExistente = 900;

// A red failure line is one of these two openings, then the error's own text, then the closing.
// The tests compare both ends and leave the middle free.
const QString falhaRotas = "Atenção! Falha na Atualização de Rotas - ";
const QString falhaItens = "Atenção! Falha na Atualização de Ítens Rotas - ";
const QString fechamento = ", verifique no console de integração";

// The workstation with SEPARADOR as its decimal separator, for the length of a scope.
remessa::EstacaoTemporaria separadorDecimal(const QString& separador) {
    // The caller has to hold the returned object in a named variable. As an unnamed temporary it
    // would end with its own statement, before the answer is read.
    remessa::Estacao estacao;
    estacao.separadorDecimal = separador;
    return remessa::EstacaoTemporaria(estacao);
}

// Wraps DADOS as the data of a successful answer. DADOS is pasted in as raw JSON, so a text value
// has to bring its own quotes.
QByteArray resposta(const char* dados) {
    return QByteArray(R"({"success": true, "data": )") + dados + R"(, "message": null})";
}

// Distances arrive in metres and leave in kilometres: 2500.7 gives 2.5007, and the text "12345,9"
// under a comma gives 12.3459. A numeric id becomes its text, an empty plate is accepted at this
// stage, and fields the reader has no use for do not disturb it.
TEST(LeituraRotasRavex, RoutesInTheirOrderWithTheDistanceInKilometres) {
    const auto estacao = separadorDecimal(",");
    const std::vector<RotaRavex> rotas = leRotasRavex(resposta(R"([
        {"id": "7001", "veiculo": {"Placa": "ABC-1234", "Id": "9"}, "distanciaAjustadaemMetros": 2500.7,
         "dataRoteirizacao": "2026-12-17T08:00:00.000Z"},
        {"id": 7002, "veiculo": {"Placa": ""}, "distanciaAjustadaemMetros": "12345,9"},
        {"id": "r_3-b", "veiculo": {"Placa": "XYZ9876"}, "distanciaAjustadaemMetros": 0}])"));
    ASSERT_EQ(rotas.size(), 3u);
    EXPECT_EQ(rotas[0].id, "7001");
    EXPECT_EQ(rotas[0].placa, "ABC-1234");
    EXPECT_DOUBLE_EQ(rotas[0].distanciaKm, 2.5007);
    EXPECT_EQ(rotas[1].id, "7002");
    EXPECT_EQ(rotas[1].placa, "");
    EXPECT_DOUBLE_EQ(rotas[1].distanciaKm, 12.3459);
    EXPECT_EQ(rotas[2].id, "r_3-b");
    EXPECT_DOUBLE_EQ(rotas[2].distanciaKm, 0);
    EXPECT_TRUE(leRotasRavex(resposta("[]")).empty());
}

// The separator matters for texts alone. The text "12.5" is refused under a comma, while the JSON
// number 12.5 is read under the same comma as 0.0125 km.
TEST(LeituraRotasRavex, ATextDistanceFollowsTheWorkstationsSeparator) {
    // DISTANCIA is raw JSON placed straight into the answer; a case without KM expects the whole
    // answer to be refused.
    struct Caso {
        QString separador;
        const char* distancia;
        std::optional<double> km;
    };
    // Besides the wrong separator, the refused values are a thousands separator, an empty text,
    // null, a boolean, an object, a negative number and one as large as 1e13.
    const Caso casos[] = {
        {",", R"("12,5")", 0.0125}, {",", R"("12.5")", std::nullopt}, {".", R"("12.5")", 0.0125},
        {".", R"("12,5")", std::nullopt}, {",", R"("1.234,5")", std::nullopt}, {",", "12.5", 0.0125},
        {",", R"("")", std::nullopt}, {",", "null", std::nullopt}, {",", "true", std::nullopt},
        {",", "-1", std::nullopt}, {",", "1e13", std::nullopt}, {",", R"({"m": 5})", std::nullopt},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(std::string(caso.distancia) + " under " + caso.separador.toStdString());
        // Set again for each case and held until the end of the iteration, so that the read below
        // runs under this case's separator.
        const auto estacao = separadorDecimal(caso.separador);
        const QByteArray texto = resposta(
            (QByteArray(R"([{"id": "1", "veiculo": {"Placa": "A"}, "distanciaAjustadaemMetros": )") + caso.distancia +
             "}]")
                .constData());
        if (caso.km) {
            const std::vector<RotaRavex> rotas = leRotasRavex(texto);
            // An ASSERT, because the next line indexes the first route.
            ASSERT_EQ(rotas.size(), 1u);
            EXPECT_DOUBLE_EQ(rotas[0].distanciaKm, *caso.km);
        } else {
            EXPECT_THROW(leRotasRavex(texto), RespostaRotasInvalida);
        }
    }
}

// Reading is all or nothing: a bad field raises RespostaRotasInvalida and no partial list comes
// back, so a caller cannot import half an answer.
TEST(LeituraRotasRavex, AnyBadFieldRefusesTheWholeAnswer) {
    // In order: no JSON, no envelope, data missing, null or no array, an element that is no
    // object; then an id missing, with a slash, empty or negative; a vehicle that is null, a plate
    // that is a number or has 21 characters, and a distance that is missing or no number.
    const char* const respostas[] = {
        "",
        "[]",
        R"({"success": true})",
        R"({"success": true, "data": null})",
        R"({"success": true, "data": {"id": "1"}})",
        R"({"success": true, "data": [5]})",
        R"({"success": true, "data": [{"veiculo": {"Placa": "A"}, "distanciaAjustadaemMetros": 1}]})",
        R"({"success": true, "data": [{"id": "a/b", "veiculo": {"Placa": "A"}, "distanciaAjustadaemMetros": 1}]})",
        R"({"success": true, "data": [{"id": "", "veiculo": {"Placa": "A"}, "distanciaAjustadaemMetros": 1}]})",
        R"({"success": true, "data": [{"id": -4, "veiculo": {"Placa": "A"}, "distanciaAjustadaemMetros": 1}]})",
        R"({"success": true, "data": [{"id": "1", "veiculo": null, "distanciaAjustadaemMetros": 1}]})",
        R"({"success": true, "data": [{"id": "1", "veiculo": {"Placa": 5}, "distanciaAjustadaemMetros": 1}]})",
        R"({"success": true, "data": [{"id": "1", "veiculo": {"Placa": "ABCDEFGHIJKLMNOPQRSTU"},
            "distanciaAjustadaemMetros": 1}]})",
        R"({"success": true, "data": [{"id": "1", "veiculo": {"Placa": "A"}}]})",
        // A good route first: the answer is refused whole all the same.
        R"({"success": true, "data": [{"id": "1", "veiculo": {"Placa": "A"}, "distanciaAjustadaemMetros": 1},
            {"id": "2", "veiculo": {"Placa": "A"}, "distanciaAjustadaemMetros": "muito"}]})",
    };
    // The comma is fixed so that the result does not depend on the separator another test or the
    // machine would give.
    const auto estacao = separadorDecimal(",");
    for (const char* texto : respostas)
        EXPECT_THROW(leRotasRavex(texto), RespostaRotasInvalida) << texto;
}

// The position is carried from element to element. Order 101 has nothing before it and gets 0; 102
// sets 5, which 103 (null) and 104 (field absent) repeat; 105 brings its own 7, as text. Order
// numbers may be numbers or texts, and "104,0" and 105.0 count as whole.
TEST(LeituraRotasRavex, AMissingPositionRepeatsThePreviousOne) {
    const auto estacao = separadorDecimal(",");
    const std::vector<ItemRotaRavex> itens = leItensRotaRavex(resposta(R"([
        {"id": "1", "ordemCarregamento": null, "pedido": {"id": "a", "numero": 101}},
        {"id": "2", "ordemCarregamento": 5, "pedido": {"id": "b", "numero": "102"}},
        {"id": "3", "ordemCarregamento": null, "pedido": {"id": "c", "numero": 103}},
        {"id": "4", "pedido": {"id": "d", "numero": "104,0"}},
        {"id": "5", "ordemCarregamento": "7", "pedido": {"id": "e", "numero": 105.0}}])"));
    struct Esperado {
        qint64 pedido;
        int ordem;
    };
    const Esperado esperados[] = {{101, 0}, {102, 5}, {103, 5}, {104, 5}, {105, 7}};
    // The sizes must agree before the loop, which uses the index of one list on the other.
    ASSERT_EQ(itens.size(), std::size(esperados));
    for (std::size_t i = 0; i < itens.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(itens[i].pedido, esperados[i].pedido);
        EXPECT_EQ(itens[i].ordemCarregamento, esperados[i].ordem);
    }
}

// Order numbers must be whole and above zero, and positions whole and not negative. Texts follow
// the workstation's separator: "10.0" is refused under the comma although "104,0" passes in the
// test above. Exponents in a text and a number as large as 1e16 are refused as well.
TEST(LeituraRotasRavex, AnOrderThatIsNoWholeNumberRefusesTheAnswer) {
    const char* const elementos[] = {
        R"({"ordemCarregamento": 1, "pedido": {"numero": 10.5}})",
        R"({"ordemCarregamento": 1, "pedido": {"numero": "10,5"}})",
        R"({"ordemCarregamento": 1, "pedido": {"numero": "10.0"}})",
        R"({"ordemCarregamento": 1, "pedido": {"numero": 0}})",
        R"({"ordemCarregamento": 1, "pedido": {"numero": null}})",
        R"({"ordemCarregamento": 1, "pedido": {"numero": "1e3"}})",
        R"({"ordemCarregamento": 1, "pedido": 101})",
        R"({"ordemCarregamento": 1})",
        R"({"ordemCarregamento": 1.5, "pedido": {"numero": 101}})",
        R"({"ordemCarregamento": -1, "pedido": {"numero": 101}})",
        R"({"ordemCarregamento": false, "pedido": {"numero": 101}})",
        R"({"ordemCarregamento": 1, "pedido": {"numero": 1e16}})",
    };
    const auto estacao = separadorDecimal(",");
    for (const char* elemento : elementos) {
        // One bad element is the whole array here, so each refusal can be told apart by the
        // element printed with it.
        const QByteArray texto = resposta((QByteArray("[") + elemento + "]").constData());
        EXPECT_THROW(leItensRotaRavex(texto), RespostaRotasInvalida) << elemento;
    }
}

// A route of the simulator's table; each order is (number, loading position or null).
json rota(const std::string& id, const std::string& placa, const json& distancia,
          const std::vector<std::pair<qint64, json>>& pedidos) {
    // Starts as an explicit array: a default json value is null, and a route without orders would
    // then carry null in place of an empty list.
    json itens = json::array();
    for (const auto& [numero, ordem] : pedidos)
        itens.push_back({{"numero", std::to_string(numero)}, {"ordemCarregamento", ordem}});
    // The simulator's table has flat keys, with the plate directly on the route, unlike the nested
    // vehicle of the service's answer. DISTANCIA is kept as json, so a test can pass a number or a
    // text.
    return {{"id", id}, {"placa", placa}, {"distanciaAjustadaemMetros", distancia}, {"itens", itens}};
}

// Each test follows the same path: inicia writes the route table, starts the simulator and
// registers its addresses; executa runs one retrieval in a new session; then the helpers read the
// memo, the recorded requests and the tables. inicia has to come before executa, since the
// addresses the retrieval calls are registered there.
class RavexRotasTest : public EngineTest {
protected:
    // Two companies, so that an order can belong to the wrong one. Company 4 carries the Ravex
    // settings; its FRETE_PADRAO of 3 comes back later as the manifest's freight mode. The API row
    // starts with no token.
    void prepareDatabase() override {
        testsupport::insereEmpresa(db(), 1, "Matriz", 1);
        testsupport::insereEmpresa(db(), empresa, "Ravex", 4,
                                   "LAYOUT_INTEGRACAO = 'X', ID_API_RAVEX = 41, ID_EMPRESA_RAVEX = 'UN1', FRETE_PADRAO = 3");
        Query(db(), "INSERT INTO VORTA_MAT.INTEGRACAO_API (ID_INTEGRACAO_API, NOME, DOMINIO, USUARIO, SENHA, TOKEN)"
                    " VALUES (:ID, 'Ravex', NULL, :USUARIO, :SENHA, NULL)")
            .bind("ID", idApi)
            .bind("USUARIO", usuario)
            .bind("SENHA", senha)
            .exec();
        insereVeiculo(veiculoComEspaco, "ABC 1234", "A");
        insereVeiculo(veiculoSemHifen, "XYZ9876", "A");
        Query(db(), "INSERT INTO VORTA_VEN.ROMANEIO (SEQUENCIAL_ROMANEIO, CODIGO_EMPRESA) VALUES (:R, :E)")
            .bind("R", romaneioExistente)
            .bind("E", empresa)
            .exec();
        // Ten free orders in situation A, the ones a retrieval accepts. Tests add their special
        // orders from 111 or from 201 on, clear of this range.
        for (qint64 pedido = 101; pedido <= 110; ++pedido)
            inserePedido(pedido, empresa, "A");
    }

    void insereVeiculo(qint64 codigo, const QString& placa, const QString& ativo) {
        Query(db(), "INSERT INTO VORTA_FRO.EQUIPAMENTO (CODIGO_EQUIPAMENTO, NUMERO_PLACA, ATIVO_INATIVO)"
                    " VALUES (:C, :P, :A)")
            .bind("C", codigo)
            .bind("P", placa)
            .bind("A", ativo)
            .exec();
    }

    // The order's key doubles as its NUMERO_PEDIDO, which is why :P appears twice in the statement
    // but is bound once. Without ROMANEIO a null is bound and the order is free. The position 99
    // is a marker: a test checks that the retrieval leaves it alone.
    void inserePedido(qint64 pedido, int codigoEmpresa, const QString& situacao, const QVariant& romaneio = {}) {
        Query(db(), "INSERT INTO VORTA_VEN.PEDIDO (SEQUENCIAL_PEDIDO, CODIGO_EMPRESA, NUMERO_PEDIDO, SITUACAO,"
                    " SEQUENCIAL_ROMANEIO, ORDEM_CARREGAMENTO) VALUES (:P, :E, :P, :S, :R, 99)")
            .bind("P", pedido)
            .bind("E", codigoEmpresa)
            .bind("S", situacao)
            .bind("R", romaneio)
            .exec();
    }

    // Starts the simulator with ROTAS as its route table (FALHAS: its --fail list) and registers
    // the login and the two resources of the retrieval.
    bool inicia(const json& rotas, const QString& falhas = {}) {
        // Returns false when the table cannot be written or the simulator does not start, so
        // callers wrap it in ASSERT_TRUE. It may be called several times in a test; each call
        // replaces the table, the simulator and the recorded requests.
        QFile arquivo(pasta.filePath("rotas.json"));
        if (!arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        arquivo.write(QByteArray::fromStdString(rotas.dump()));
        // Closed before the simulator starts, so that the buffered text is on disk when the other
        // process opens the file.
        arquivo.close();
        std::vector<std::string> extras{"--routes", arquivo.fileName().toStdString()};
        if (!falhas.isEmpty())
            extras.insert(extras.end(), {"--fail", falhas.toStdString()});
        sim = std::make_unique<RavexSim>(RAVEX_SIM_BINARY, usuario, senha, "OP", senha, extras);
        // The counts of pedidosDeItens and the last recorded request then refer to this simulator
        // alone.
        transporte.pedidos.clear();
        if (!sim->iniciado())
            return false;
        // Registered after the start because the addresses come from the running simulator. A
        // second call has to register them again for the new one.
        testsupport::registraRecurso(db(), idLogin, idApi, "Authenticate", sim->http() + "/oauth/token");
        // The address ends in a question mark: the period's parameters are appended to it as they
        // are.
        testsupport::registraRecurso(db(), idRotas, idApi, "obterRotas", sim->http() + "/api/v1/rotas?");
        // :id_rota is the place of the route's id in the path; pedidosDeItens looks for the
        // address with the id filled in.
        testsupport::registraRecurso(db(), idItens, idApi, "obterItensRota", sim->http() + "/api/v1/rotas/:id_rota/itens");
        return true;
    }

    // One retrieval as the monitoring screen runs it for the company.
    bool executa() {
        // Memo and state are emptied first, so that what a test reads belongs to the latest run.
        // The result is false when the run ended in an error. Refused orders do not count as one:
        // they show in retornoInterrompido while the result stays true.
        memo = {};
        estado = {};
        // The session is kept in the fixture after the run because tests read its results:
        // retornoInterrompido, retornosImportados and sequencialRomaneio.
        sessao = std::make_unique<webservices::SessaoIntegracao>(
            webservices::SessaoIntegracao{db(), cliente, memo, estado});
        sessao->codigoEmpresa = empresa;
        // The parameters are read from the database again on each run, so a change a test makes to
        // the tables is seen by the next one.
        return webservices::OperacaoRoteirizadorRetorno(*sessao, webservices::leParametrosIntegracao(db(), empresa));
    }

    // The colour tells the kinds of line apart: green for a finished route, red for a refused
    // order or a failure, highlighted for the notice that there are no routes.
    QStringList textos(CorMemo cor) const {
        QStringList lista;
        for (const ops::LinhaMemo& linha : memo.linhas())
            if (linha.cor == cor)
                lista << linha.texto;
        return lista;
    }

    // The log rows of the retrieval's resources (the login's left out): "RESOURCE|IDENTIFIER".
    QStringList logs() {
        // Sorted by the row's key to give the order of writing, which the tests compare: the item
        // rows first, the row of the routes last.
        const dbengine::DataSet linhas =
            Query(db(), "SELECT R.NOME_RECURSO, L.IDENTIFICADOR FROM VORTA_MAT.INTEGRACAO_LOG L"
                        " JOIN VORTA_MAT.INTEGRACAO_RECURSO R ON R.ID_INTEGRACAO_RECURSO = L.ID_INTEGRACAO_RECURSO"
                        " WHERE R.ID_INTEGRACAO_RECURSO <> :LOGIN ORDER BY L.ID_INTEGRACAO_LOG")
                .bind("LOGIN", idLogin)
                .open();
        QStringList lista;
        for (int linha = 0; linha < linhas.rowCount(); ++linha)
            lista << linhas.value(linha, "NOME_RECURSO").toString() + "|" + linhas.value(linha, "IDENTIFICADOR").toString();
        return lista;
    }

    // Back to the fixture's rows: no import, no link, no log row.
    void limpaRetornos() {
        // The order matters. Links to orders and manifests go first, then the manifests, then the
        // headers they refer to; deleting a header earlier would leave rows pointing to nothing.
        // Orders from 200 up are not released, and the period pointer, the stored token and the
        // inconsistency rows stay as they are.
        for (const char* sql : {"DELETE FROM VORTA_MAT.INTEGRACAO_LOG", "DELETE FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO",
                                "UPDATE VORTA_VEN.PEDIDO SET SEQUENCIAL_ROMANEIO = NULL WHERE SEQUENCIAL_PEDIDO < 200",
                                "DELETE FROM VORTA_VEN.ROMANEIO WHERE ID_INTEGRACAO_RAVEX IS NOT NULL",
                                "DELETE FROM VORTA_VEN.RETORNO_ROTEIRIZADOR"})
            Query(db(), sql).exec();
    }

    QVariant valor(const QString& sql) { return Query(db(), sql).scalar(); }
    // TABELA becomes part of the statement, since a table name cannot be bound. It is meant for
    // names written out in the tests.
    qint64 contagem(const QString& tabela) { return valor("SELECT COUNT(*) FROM " + tabela).toLongLong(); }

    // The manifest an order is linked to (null when none).
    QVariant romaneioDoPedido(qint64 pedido) {
        // Returned as a QVariant so that a test can tell no manifest (null) from a number; after
        // toLongLong both a null and a zero would read 0.
        return Query(db(), "SELECT SEQUENCIAL_ROMANEIO FROM VORTA_VEN.PEDIDO WHERE SEQUENCIAL_PEDIDO = :P")
            .bind("P", pedido)
            .scalar();
    }

    // The orders linked by the retrieval, in link order.
    QList<qint64> pedidosVinculados() {
        // Read from the link table and not from the orders, so an order the fixture itself tied to
        // a manifest does not appear.
        const dbengine::DataSet linhas =
            Query(db(), "SELECT SEQUENCIAL_PEDIDO FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO"
                        " ORDER BY ID_RETORNO_ROTEIRIZADOR_PEDIDO")
                .open();
        QList<qint64> lista;
        for (int linha = 0; linha < linhas.rowCount(); ++linha)
            lista << linhas.value(linha, 0).toLongLong();
        return lista;
    }

    // The requests for the items of route ID.
    int pedidosDeItens(const QString& id) const {
        // Counts over every run since the last inicia. The whole path end is compared, so the
        // request for the list of routes is not counted, nor one for an id that merely ends alike.
        int quantos = 0;
        for (const net::HttpRequest& pedido : transporte.pedidos)
            quantos += pedido.url.endsWith("/api/v1/rotas/" + id + "/itens") ? 1 : 0;
        return quantos;
    }

    // Every accepted order points to a manifest that exists and whose header exists, and every
    // manifest the retrieval wrote has at least one order.
    void esperaConsistente() {
        // Counts broken links. The manifest is joined on the link's own header as well as on the
        // order, so an order whose manifest belongs to a different header yields a null header and
        // is counted like one with no manifest.
        EXPECT_EQ(valor("SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO L"
                        " JOIN VORTA_VEN.PEDIDO P ON P.SEQUENCIAL_PEDIDO = L.SEQUENCIAL_PEDIDO"
                        " LEFT JOIN VORTA_VEN.ROMANEIO R ON R.SEQUENCIAL_ROMANEIO = P.SEQUENCIAL_ROMANEIO"
                        "  AND R.ID_RETORNO_ROTEIRIZADOR = L.ID_RETORNO_ROTEIRIZADOR"
                        " LEFT JOIN VORTA_VEN.RETORNO_ROTEIRIZADOR C ON C.ID_RETORNO_ROTEIRIZADOR = R.ID_RETORNO_ROTEIRIZADOR"
                        " WHERE C.ID_RETORNO_ROTEIRIZADOR IS NULL")
                      .toLongLong(),
                  0);
        // Limited to manifests with a Ravex id, because the fixture's own manifest 900 may rightly
        // have no orders.
        EXPECT_EQ(valor("SELECT COUNT(*) FROM VORTA_VEN.ROMANEIO R WHERE R.ID_INTEGRACAO_RAVEX IS NOT NULL"
                        " AND NOT EXISTS (SELECT 1 FROM VORTA_VEN.PEDIDO P WHERE P.SEQUENCIAL_ROMANEIO = R.SEQUENCIAL_ROMANEIO)")
                      .toLongLong(),
                  0);
        // The third rule: no header without a manifest, as a run that stopped between the two
        // inserts would leave.
        EXPECT_EQ(valor("SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR C WHERE NOT EXISTS"
                        " (SELECT 1 FROM VORTA_VEN.ROMANEIO R WHERE R.ID_RETORNO_ROTEIRIZADOR = C.ID_RETORNO_ROTEIRIZADOR)")
                      .toLongLong(),
                  0);
    }

    // Random credentials of the simulator's account.
    const QString senha = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Built from senha, so it must stay declared after it: members are initialised in the order of
    // declaration.
    const QString usuario = "u" + senha.right(8);
    QTemporaryDir pasta;
    // Declared after pasta and therefore destroyed before it, while the folder with the route
    // table still exists.
    std::unique_ptr<RavexSim> sim;
    TransporteGravado transporte;
    // Works through transporte, which is why every request can be read back there; it has to be
    // declared after it.
    webservices::ClienteIntegracao cliente{transporte};
    ops::MemoGravado memo;
    webservices::EstadoIntegracao estado;
    // The last member, as it is built over cliente, memo and estado: being destroyed first, it
    // does not outlive them.
    std::unique_ptr<webservices::SessaoIntegracao> sessao;
};

// The full good path, checked column by column: two routes with two orders and one order. The
// plate ABC-1234 finds the vehicle stored as "ABC 1234".
TEST_P(RavexRotasTest, EachRouteBecomesAHeaderAndAManifestWithItsOrders) {
    ASSERT_TRUE(inicia(json::array({rota("7001", "ABC-1234", 12000, {{101, 1}, {102, 2}}),
                                    rota("7002", "XYZ9876", 3000, {{103, 1}})})));
    ASSERT_TRUE(executa());

    // The first two lines appear once for the list, the other three once per route. The exact
    // sequence also shows that a route is finished before the next one starts.
    const QStringList esperado{"Localizando Rotas", "Rotas Localizadas", "Iniciando Roteirização",
                               "Localizando Ítens Rotas...", "Roteirização id: 7001 concluída...",
                               "Iniciando Roteirização", "Localizando Ítens Rotas...",
                               "Roteirização id: 7002 concluída..."};
    QStringList lidos;
    for (const ops::LinhaMemo& linha : memo.linhas())
        lidos << linha.texto;
    EXPECT_EQ(lidos, esperado);
    EXPECT_EQ(textos(CorMemo::Verde).size(), 2);
    EXPECT_FALSE(sessao->retornoInterrompido);
    // Must hold before the loop below uses these ids by row.
    ASSERT_EQ(sessao->retornosImportados.size(), 2);

    const dbengine::DataSet romaneios =
        Query(db(), "SELECT R.*, C.CODIGO_EMPRESA CABECALHO_EMPRESA, C.NOME_ARQUIVO, C.SITUACAO, C.ARQUIVO,"
                    " C.DATA_IMPORTACAO FROM VORTA_VEN.ROMANEIO R"
                    " JOIN VORTA_VEN.RETORNO_ROTEIRIZADOR C ON C.ID_RETORNO_ROTEIRIZADOR = R.ID_RETORNO_ROTEIRIZADOR"
                    " WHERE R.ID_INTEGRACAO_RAVEX IS NOT NULL ORDER BY R.ID_RETORNO_ROTEIRIZADOR")
            .open();
    ASSERT_EQ(romaneios.rowCount(), 2);
    const QString usuarioBanco = valor("SELECT USER FROM DUAL").toString();
    // The server's time taken after the run. The dates written during the run are compared with it
    // within 60 seconds, which leaves room for a slow machine.
    const QDateTime agora = webservices::dataHoraServidor(db());
    struct Rota {
        const char* id;
        qint64 veiculo;
        double km;
    };
    // The kilometres are the route table's metres over a thousand: 12000 gives 12 and 3000 gives
    // 3.
    const Rota rotas[] = {{"7001", veiculoComEspaco, 12}, {"7002", veiculoSemHifen, 3}};
    for (int linha = 0; linha < 2; ++linha) {
        SCOPED_TRACE(rotas[linha].id);
        const auto coluna = [&](const char* nome) { return romaneios.value(linha, nome); };
        EXPECT_EQ(coluna("ID_RETORNO_ROTEIRIZADOR").toLongLong(), sessao->retornosImportados[linha]);
        EXPECT_EQ(coluna("ID_INTEGRACAO_RAVEX").toString(), rotas[linha].id);
        EXPECT_EQ(coluna("CODIGO_EMPRESA").toInt(), empresa);
        for (const char* zero : {"EXPORTACAO", "EXPEDIDO", "VALOR_FRETE", "POSSUI_ROMANEIO_TRANSBORDO", "KM_INICIAL",
                                 "VALE", "SOBRA", "EM_EXPEDICAO", "IMPRESSO_FATURAMENTO", "IMPRESSO_ESTOQUE",
                                 "NAO_POSSUI_BO", "NAO_POSSUI_CHEQUE", "PAGAR_DESCARGA", "PAGAR_ENTREGA",
                                 "DESPESA_ADICIONAL_FRETE", "EXPEDICAO_PALM", "VALOR_PEDAGIO"}) {
            EXPECT_FALSE(coluna(zero).isNull()) << zero;
            EXPECT_EQ(coluna(zero).toDouble(), 0) << zero;
        }
        EXPECT_EQ(coluna("TIPO_TRANSPORTE").toString(), "PR");
        EXPECT_EQ(coluna("LIBERADO").toInt(), 1);
        EXPECT_EQ(coluna("LOCAL_EXPEDICAO").toString(), "L");
        // The company's FRETE_PADRAO from prepareDatabase.
        EXPECT_EQ(coluna("CODIGO_MODALIDADE_FRETE").toInt(), 3);
        EXPECT_EQ(coluna("FRETE").toString(), "E");
        EXPECT_LE(std::abs(coluna("DATA").toDateTime().secsTo(agora)), 60);
        EXPECT_LE(std::abs(coluna("DATA_SAIDA").toDateTime().secsTo(agora)), 60);
        EXPECT_DOUBLE_EQ(coluna("KM_FINAL").toDouble(), rotas[linha].km);
        EXPECT_EQ(coluna("USUARIO_VISTO").toString(), usuarioBanco);
        EXPECT_EQ(coluna("CODIGO_VEICULO").toLongLong(), rotas[linha].veiculo);
        // The vehicle is recorded by its code, so the manifest's plate column stays null. The
        // plate as received is kept on the link rows instead.
        EXPECT_TRUE(coluna("PLACA_VEICULO").isNull());
        EXPECT_TRUE(coluna("SEQUENCIAL_TRANSPORTADORA").isNull());
        EXPECT_EQ(coluna("CABECALHO_EMPRESA").toInt(), empresa);
        EXPECT_EQ(coluna("NOME_ARQUIVO").toString(), "Retorno Integração RAVEX");
        EXPECT_EQ(coluna("SITUACAO").toString(), "F");
        EXPECT_TRUE(coluna("ARQUIVO").isNull());
        EXPECT_LE(std::abs(coluna("DATA_IMPORTACAO").toDateTime().secsTo(agora)), 60);
    }

    const dbengine::DataSet vinculos =
        Query(db(), "SELECT L.*, P.SEQUENCIAL_ROMANEIO ROMANEIO_PEDIDO, P.USUARIO_INCLUSAO_ROMANEIO,"
                    " P.DATA_INCLUSAO_ROMANEIO, P.ORDEM_CARREGAMENTO ORDEM_PEDIDO, R.ID_RETORNO_ROTEIRIZADOR RETORNO_ROMANEIO"
                    " FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO L"
                    " JOIN VORTA_VEN.PEDIDO P ON P.SEQUENCIAL_PEDIDO = L.SEQUENCIAL_PEDIDO"
                    " JOIN VORTA_VEN.ROMANEIO R ON R.SEQUENCIAL_ROMANEIO = P.SEQUENCIAL_ROMANEIO"
                    " ORDER BY L.ID_RETORNO_ROTEIRIZADOR_PEDIDO")
            .open();
    ASSERT_EQ(vinculos.rowCount(), 3);
    const char* const placas[] = {"ABC-1234", "ABC-1234", "XYZ9876"};
    for (int linha = 0; linha < 3; ++linha) {
        SCOPED_TRACE(linha);
        const auto coluna = [&](const char* nome) { return vinculos.value(linha, nome); };
        EXPECT_EQ(coluna("SEQUENCIAL_PEDIDO").toLongLong(), 101 + linha);
        // The link and the manifest its order points to must name the same header.
        EXPECT_EQ(coluna("ID_RETORNO_ROTEIRIZADOR").toLongLong(), coluna("RETORNO_ROMANEIO").toLongLong());
        EXPECT_EQ(coluna("CODIGO_EMPRESA").toInt(), empresa);
        // The plate as the service sent it, with its hyphen, not as it is stored for the vehicle.
        EXPECT_EQ(coluna("PLACA").toString(), placas[linha]);
        // The positions of the table in link order are 1, 2, 1: the second row alone has a 2.
        EXPECT_EQ(coluna("ORDEM_CARREGAMENTO").toInt(), linha == 1 ? 2 : 1);
        EXPECT_TRUE(coluna("CODIGO_ROTA_VISILOG").isNull());
        EXPECT_EQ(coluna("USUARIO_INCLUSAO_ROMANEIO").toString(), usuarioBanco);
        EXPECT_LE(std::abs(coluna("DATA_INCLUSAO_ROMANEIO").toDateTime().secsTo(agora)), 60);
        EXPECT_EQ(coluna("ORDEM_PEDIDO").toInt(), 99); // the order's own position stays
    }

    // One row per order, three in all, and a single closing row for the whole retrieval after
    // them.
    EXPECT_EQ(logs(), QStringList({"obterItensRota|Atualização de Ítens Rotas Concluído INCLUSÃO",
                                   "obterItensRota|Atualização de Ítens Rotas Concluído INCLUSÃO",
                                   "obterItensRota|Atualização de Ítens Rotas Concluído INCLUSÃO",
                                   "obterRotas|Rotas finalizada e Concluído INCLUSÃO"}));
    // The closing row is the one row of resource 411 here. Its key is the first route's id, though
    // two routes were imported.
    EXPECT_EQ(valor("SELECT CHAVE FROM VORTA_MAT.INTEGRACAO_LOG WHERE ID_INTEGRACAO_RECURSO = 411").toString(), "7001");
    // The route table gives the items no ids, so the key of an item row can only be checked for
    // its form, not against a known value.
    const QString chaveItens =
        valor("SELECT MIN(CHAVE) FROM VORTA_MAT.INTEGRACAO_LOG WHERE ID_INTEGRACAO_RECURSO = 412").toString();
    EXPECT_TRUE(webservices::idRavexValido(chaveItens)) << chaveItens.toStdString();
    EXPECT_EQ(contagem("VORTA_VEN.RETORNO_ROTEIRIZADOR_INCONSIS"), 0);
    esperaConsistente();
}

// With no routes the closing row is still written, and it moves the period on. The test then
// follows the period through three runs: without a pointer, with the pointer the first run left,
// and with one set by hand.
TEST_P(RavexRotasTest, AnEmptyAnswerWritesOnlyTheFinalRowAndTheNextPeriodStartsThere) {
    ASSERT_TRUE(inicia(json::array()));
    // Server times before and after the run enclose the moment at which the retrieval took its own
    // now, which cannot be known exactly.
    const QDateTime antes = webservices::dataHoraServidor(db());
    ASSERT_TRUE(executa());
    const QDateTime depois = webservices::dataHoraServidor(db());

    EXPECT_EQ(textos(CorMemo::Destaque), QStringList{"Nenhuma Roteirização Disponível..."});
    EXPECT_TRUE(textos(CorMemo::Vermelho).isEmpty());
    EXPECT_EQ(logs(), QStringList{"obterRotas|Rotas finalizada e Concluído INCLUSÃO"});
    EXPECT_EQ(contagem("VORTA_VEN.RETORNO_ROTEIRIZADOR"), 0);
    EXPECT_TRUE(sessao->retornosImportados.isEmpty());

    // The period of each request: START and START plus one day, as the service reads dates.
    const auto periodo = [this]() -> std::pair<QString, QString> {
        // The last recorded request is the one for the routes: an empty answer leads to no request
        // for items. Later runs add to the same list, so this reads the latest run.
        const net::HttpRequest& pedido = transporte.pedidos.last();
        EXPECT_TRUE(pedido.url.contains("/api/v1/rotas?pDataInicial=")) << pedido.url.toStdString();
        EXPECT_EQ(pedido.method, net::HttpRequest::Method::Get);
        const QUrlQuery consulta(QUrl(pedido.url).query());
        // Decoded fully, so that the colons of the times compare with the plain text of
        // textoDataRavex.
        return {consulta.queryItemValue("pDataInicial", QUrl::FullyDecoded),
                consulta.queryItemValue("pDataFinal", QUrl::FullyDecoded)};
    };
    const auto dia = [](const QDateTime& inicio) {
        return std::pair{webservices::textoDataRavex(inicio), webservices::textoDataRavex(inicio.addDays(1))};
    };
    // Without a pointer: from the server's now less a day.
    const auto [inicio, fim] = periodo();
    const QStringList aceitos{dia(antes.addDays(-1)).first, dia(depois.addDays(-1)).first};
    // Compared as texts. The format has a fixed width and runs from year to milliseconds, so
    // alphabetical order is the order in time.
    EXPECT_TRUE(inicio >= aceitos[0] && inicio <= aceitos[1]) << inicio.toStdString();
    EXPECT_EQ(fim, webservices::textoDataRavex(QDateTime::fromString(inicio, Qt::ISODateWithMs).addDays(1)));
    EXPECT_FALSE(transporte.pedidos.last().url.contains(':' + QString("00.000Z"))); // encoded

    // The final row moved the pointer: the next retrieval starts at its time.
    const QString ponteiro =
        valor("SELECT PONTEIRO_INTEGRACAO FROM VORTA_MAT.INTEGRACAO_RECURSO WHERE ID_INTEGRACAO_RECURSO = 411").toString();
    // The server's clock is moved three hours on, so that a period counted from now less a day
    // would differ from one that starts at the pointer.
    hostdb::setServerClockOffset(db(), 3 * 3600);
    ASSERT_TRUE(executa());
    EXPECT_EQ(periodo(), dia(webservices::lePonteiro(ponteiro)));

    // A pointer set by hand is taken as it is.
    Query(db(), "UPDATE VORTA_MAT.INTEGRACAO_RECURSO SET PONTEIRO_INTEGRACAO = '17/12/2026 08:30:05'"
                " WHERE ID_INTEGRACAO_RECURSO = 411")
        .exec();
    ASSERT_TRUE(executa());
    // The pointer is read day first, and its clock time goes out unchanged: 08:30:05 becomes
    // 08:30:05.000Z with no shift of zone. The end is one day later.
    const std::pair<QString, QString> marcado{"2026-12-17T08:30:05.000Z", "2026-12-18T08:30:05.000Z"};
    EXPECT_EQ(periodo(), marcado);
}

// Hyphen and blank are treated alike and outer blanks are dropped, on the stored plate as well as
// on the received one. Nothing else is evened out: ABC1234 without a gap, two blanks or small
// letters do not match, and an inactive vehicle is not found.
TEST_P(RavexRotasTest, AHyphenatedPlateMatchesAStoredBlank) {
    struct Caso {
        const char* armazenada;
        const char* ativo;
        const char* recebida;
        bool encontrada;
    };
    const Caso casos[] = {
        {"ABC 1234", "A", "ABC-1234", true}, {" ABC-1234 ", "A", "ABC 1234", true},
        {"ABC-1234", "A", " ABC-1234", true}, {"ABC1234", "A", "ABC-1234", false},
        {"ABC 1234", "I", "ABC-1234", false}, {"ABC  1234", "A", "ABC-1234", false},
        {"abc 1234", "A", "ABC-1234", false},
    };
    Query(db(), "DELETE FROM VORTA_FRO.EQUIPAMENTO").exec();
    for (const Caso& caso : casos) {
        SCOPED_TRACE(std::string(caso.armazenada) + " / " + caso.recebida);
        // One vehicle at a time, so a match can come from this case's row alone.
        Query(db(), "DELETE FROM VORTA_FRO.EQUIPAMENTO").exec();
        insereVeiculo(77, caso.armazenada, caso.ativo);
        const std::optional<qint64> veiculo = webservices::BuscaVeiculoPlaca(db(), caso.recebida);
        EXPECT_EQ(veiculo, caso.encontrada ? std::optional<qint64>(77) : std::nullopt);
    }
    // Several alike: the lowest code.
    insereVeiculo(12, "ABC 1234", "A");
    // Inserted after vehicle 12 though its code is lower, so the 9 expected below cannot come from
    // the order of insertion. The row left by the last case does not match this plate.
    insereVeiculo(9, "ABC-1234", "A");
    EXPECT_EQ(webservices::BuscaVeiculoPlaca(db(), "ABC-1234"), std::optional<qint64>(9));
}

// A refusal does not cut the route short: its remaining orders are still handled, order 102 after
// the refused 111. The stop comes between routes, so 7002 is not begun.
TEST_P(RavexRotasTest, ARefusedOrderStopsTheRetrievalAfterItsRoute) {
    inserePedido(111, empresa, "A", romaneioExistente);
    ASSERT_TRUE(inicia(json::array({rota("7001", "ABC-1234", 1000, {{101, 1}, {111, 2}, {102, 3}}),
                                    rota("7002", "XYZ9876", 1000, {{103, 1}})})));
    ASSERT_TRUE(executa()); // the run itself ended without an error

    EXPECT_TRUE(sessao->retornoInterrompido);
    EXPECT_EQ(textos(CorMemo::Vermelho), QStringList{"Pedido já está vinculado a um romaneio"});
    // A route with a refused order gets no line saying it was finished, although two of its orders
    // were linked.
    EXPECT_TRUE(textos(CorMemo::Verde).isEmpty());
    // The first and the third order linked and committed, the refused one untouched.
    EXPECT_EQ(pedidosVinculados(), QList<qint64>({101, 102}));
    EXPECT_EQ(romaneioDoPedido(111).toLongLong(), romaneioExistente);
    // Orders before and after the refusal share one manifest; the refusal does not start a new
    // one.
    EXPECT_EQ(romaneioDoPedido(101), romaneioDoPedido(102));
    ASSERT_EQ(sessao->retornosImportados.size(), 1);
    // The later route is not read, and the period does not move on.
    EXPECT_EQ(pedidosDeItens("7002"), 0);
    EXPECT_TRUE(romaneioDoPedido(103).isNull());
    // One row per order in the route's sequence, the refused one as Pendente. There is no closing
    // row, and that row is what moves the period.
    EXPECT_EQ(logs(), QStringList({"obterItensRota|Atualização de Ítens Rotas Concluído INCLUSÃO",
                                   "obterItensRota|Atualização de Ítens Rotas Pendente INCLUSÃO",
                                   "obterItensRota|Atualização de Ítens Rotas Concluído INCLUSÃO"}));
    esperaConsistente();
}

// All the cases travel in one route, so the test also shows the refusals side by side, each with
// its own line and none stopping the orders after it.
TEST_P(RavexRotasTest, EachRefusalHasItsText) {
    inserePedido(201, 1, "A");                     // another company's
    inserePedido(202, empresa, "A", romaneioExistente);
    // Situations C and R are both refused with the text for a cancelled order, while A and F are
    // accepted.
    inserePedido(203, empresa, "C");
    inserePedido(204, empresa, "R");
    inserePedido(205, empresa, "C", romaneioExistente); // linked comes first
    inserePedido(206, empresa, "A", 123456);           // its manifest is gone: free
    inserePedido(207, empresa, "F");
    struct Caso {
        qint64 pedido;
        const char* recusa; // none: accepted
    };
    // Order 299 is not inserted at all and gets the same text as 201, which belongs to company 1.
    const Caso casos[] = {
        {201, "Pedido não é da empresa corrente"},
        {299, "Pedido não é da empresa corrente"},
        {202, "Pedido já está vinculado a um romaneio"},
        {203, "Pedido cancelado"},
        {204, "Pedido cancelado"},
        {205, "Pedido já está vinculado a um romaneio"},
        {206, nullptr},
        {207, nullptr},
    };
    std::vector<std::pair<qint64, json>> pedidos;
    QStringList recusas;
    QList<qint64> aceitos;
    for (const Caso& caso : casos) {
        // Every order gets position 1: equal positions in a route are no ground for refusal.
        pedidos.emplace_back(caso.pedido, 1);
        if (caso.recusa)
            recusas << caso.recusa;
        else
            aceitos << caso.pedido;
    }
    ASSERT_TRUE(inicia(json::array({rota("7001", "ABC-1234", 1000, pedidos)})));
    ASSERT_TRUE(executa());

    // Compared as a list, repeated texts included, so the lines must come in the order of the
    // refused orders.
    EXPECT_EQ(textos(CorMemo::Vermelho), recusas);
    EXPECT_EQ(pedidosVinculados(), aceitos);
    EXPECT_EQ(romaneioDoPedido(202).toLongLong(), romaneioExistente);
    EXPECT_TRUE(romaneioDoPedido(201).isNull());
    EXPECT_TRUE(romaneioDoPedido(203).isNull());
    // No inconsistency rows for refused orders.
    EXPECT_EQ(contagem("VORTA_VEN.RETORNO_ROTEIRIZADOR_INCONSIS"), 0);
    esperaConsistente();
}

// The same carry-over as in the reading test, here down to the stored rows. It starts anew with
// each route: 7001 ends at position 2, yet order 105, the first of 7002, gets 0.
TEST_P(RavexRotasTest, AMissingPositionRepeatsThePreviousOne) {
    ASSERT_TRUE(inicia(json::array({rota("7001", "ABC-1234", 1000,
                                         {{101, nullptr}, {102, 5}, {103, nullptr}, {104, 2}}),
                                    rota("7002", "ABC-1234", 1000, {{105, nullptr}})})));
    ASSERT_TRUE(executa());
    const dbengine::DataSet linhas =
        Query(db(), "SELECT SEQUENCIAL_PEDIDO, ORDEM_CARREGAMENTO FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO"
                    " ORDER BY ID_RETORNO_ROTEIRIZADOR_PEDIDO")
            .open();
    const QList<QPair<qint64, int>> esperado{{101, 0}, {102, 5}, {103, 5}, {104, 2}, {105, 0}};
    ASSERT_EQ(linhas.rowCount(), esperado.size());
    for (int linha = 0; linha < linhas.rowCount(); ++linha) {
        EXPECT_EQ(linhas.value(linha, 0).toLongLong(), esperado[linha].first);
        // Checked apart from the value, since toInt gives 0 for a null and 0 is what orders 101
        // and 105 expect.
        EXPECT_FALSE(linhas.value(linha, 1).isNull()) << linha;
        EXPECT_EQ(linhas.value(linha, 1).toInt(), esperado[linha].second) << linha;
    }
}

// The reading rules for distances once more, through a whole run, to see what reaches KM_FINAL and
// what a refused answer leaves behind.
TEST_P(RavexRotasTest, DistancesAreReadAsNumbersOrInTheWorkstationsFormat) {
    struct Caso {
        QString separador;
        json distancia;
        std::optional<double> km; // none: the answer is refused
    };
    const Caso casos[] = {
        {",", 2500.7, 2.5007},
        {",", "12345,9", 12.3459},
        {".", "12345.9", 12.3459},
        {",", "12345.9", std::nullopt},
        {",", "doze", std::nullopt},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.distancia.dump() + " under " + caso.separador.toStdString());
        const auto estacao = separadorDecimal(caso.separador);
        // Order 101 is used by every case. Still linked from the case before, it would be refused
        // as already tied to a manifest.
        limpaRetornos();
        ASSERT_TRUE(inicia(json::array({rota("7001", "ABC-1234", caso.distancia, {{101, 1}})})));
        // A refused distance fails the whole run, unlike a refused order, which leaves the result
        // true.
        EXPECT_EQ(executa(), caso.km.has_value());
        const QVariant km = valor("SELECT KM_FINAL FROM VORTA_VEN.ROMANEIO WHERE ID_INTEGRACAO_RAVEX = '7001'");
        if (caso.km) {
            // Kept with three decimals where the column says so.
            EXPECT_NEAR(km.toDouble(), *caso.km, 0.0006);
        } else {
            // No row was written for the route, so the query has no value to give.
            EXPECT_TRUE(km.isNull());
            ASSERT_EQ(textos(CorMemo::Vermelho).size(), 1);
            EXPECT_TRUE(textos(CorMemo::Vermelho)[0].startsWith(falhaRotas));
            EXPECT_TRUE(textos(CorMemo::Vermelho)[0].endsWith(fechamento));
            // The list is refused as a whole before any route of it is begun, so its items are not
            // requested.
            EXPECT_EQ(pedidosDeItens("7001"), 0);
        }
    }
}

// An unknown plate is an error of the run and not a refused order: the result is false and the
// later routes are not tried. What the first route committed stays.
TEST_P(RavexRotasTest, APlateWithoutVehicleIsRecordedAndEndsTheRun) {
    ASSERT_TRUE(inicia(json::array({rota("7001", "ABC-1234", 1000, {{101, 1}}),
                                    rota("7002", "ZZZ-0000", 1000, {{102, 1}}),
                                    rota("7003", "XYZ9876", 1000, {{103, 1}})})));
    EXPECT_FALSE(executa());

    EXPECT_EQ(textos(CorMemo::Vermelho),
              QStringList{"Atenção! Veículo não cadastrado, verifique no console de integração"});
    EXPECT_EQ(textos(CorMemo::Verde), QStringList{"Roteirização id: 7001 concluída..."});
    // The first route stays; nothing of the second nor the third.
    EXPECT_EQ(pedidosVinculados(), QList<qint64>{101});
    EXPECT_EQ(contagem("VORTA_VEN.RETORNO_ROTEIRIZADOR"), 1);
    // The vehicle is looked up before the items are requested, so the failing route costs no
    // further request.
    EXPECT_EQ(pedidosDeItens("7002"), 0);
    EXPECT_EQ(pedidosDeItens("7003"), 0);
    const dbengine::DataSet inconsistencias =
        Query(db(), "SELECT * FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_INCONSIS").open();
    ASSERT_EQ(inconsistencias.rowCount(), 1);
    // The inconsistency row carries the manifest number the session held for the failing route.
    // The check below shows that it is not the first route's number, and no manifest is left under
    // it.
    EXPECT_EQ(inconsistencias.value(0, "SEQUENCIAL_ROMANEIO").toLongLong(), qint64(sessao->sequencialRomaneio));
    EXPECT_NE(inconsistencias.value(0, "SEQUENCIAL_ROMANEIO").toLongLong(),
              romaneioDoPedido(101).toLongLong());
    EXPECT_EQ(inconsistencias.value(0, "DESCRICAO_INCONSISTENCIA").toString(), "Veículo não cadastrado.");
    EXPECT_EQ(inconsistencias.value(0, "CODIGO_EMPRESA").toInt(), empresa);
    // No order is involved at this point, so the order column reads 0.
    EXPECT_EQ(inconsistencias.value(0, "SEQUENCIAL_PEDIDO").toLongLong(), 0);
    EXPECT_EQ(inconsistencias.value(0, "PLACA").toString(), "ZZZ-0000");
    EXPECT_FALSE(inconsistencias.value(0, "DATA_IMPORTACAO").isNull());
    // No final row: the run's failure is logged once, against the routes.
    const QStringList linhas = logs();
    ASSERT_FALSE(linhas.isEmpty());
    EXPECT_FALSE(linhas.contains("obterRotas|Rotas finalizada e Concluído INCLUSÃO"));
    EXPECT_EQ(linhas.last(), "obterRotas|Atualização de Rotas Pendente INCLUSÃO");
    esperaConsistente();
}

// Header and manifest stand or fall with the accepted orders. With the first order refused they
// still exist, thanks to 101 and 102; with 111 and 112 both refused neither is left.
TEST_P(RavexRotasTest, ARouteKeepsItsHeaderOnlyWithAnAcceptedOrder) {
    inserePedido(111, empresa, "C");
    inserePedido(112, empresa, "C");
    struct Caso {
        const char* descricao;
        std::vector<std::pair<qint64, json>> pedidos;
        QList<qint64> vinculados;
    };
    const Caso casos[] = {
        {"refused first order", {{111, 1}, {101, 2}, {102, 3}}, {101, 102}},
        {"refused middle order", {{101, 1}, {111, 2}, {102, 3}}, {101, 102}},
        {"every order refused", {{111, 1}, {112, 2}}, {}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.descricao);
        // Releases orders 101 and 102 from the previous case; otherwise they would be refused as
        // already linked.
        limpaRetornos();
        ASSERT_TRUE(inicia(json::array({rota("7001", "ABC-1234", 1000, caso.pedidos),
                                        rota("7002", "ABC-1234", 1000, {{103, 1}})})));
        // True even when every order was refused. retornoInterrompido is what tells the caller
        // that the retrieval did not finish.
        ASSERT_TRUE(executa());
        EXPECT_TRUE(sessao->retornoInterrompido);
        EXPECT_EQ(pedidosVinculados(), caso.vinculados);
        // Route 7002 is not reached after a refusal, so 7001 can account for one header at most.
        const qint64 cabecalhos = caso.vinculados.isEmpty() ? 0 : 1;
        EXPECT_EQ(contagem("VORTA_VEN.RETORNO_ROTEIRIZADOR"), cabecalhos);
        EXPECT_EQ(valor("SELECT COUNT(*) FROM VORTA_VEN.ROMANEIO WHERE ID_INTEGRACAO_RAVEX = '7001'").toLongLong(),
                  cabecalhos);
        EXPECT_EQ(sessao->retornosImportados.size(), cabecalhos);
        if (cabecalhos) {
            // The retrieval stopped after 7001, so the session still holds that route's manifest
            // number.
            EXPECT_EQ(romaneioDoPedido(101).toLongLong(), qint64(sessao->sequencialRomaneio));
            EXPECT_EQ(valor("SELECT ID_RETORNO_ROTEIRIZADOR FROM VORTA_VEN.ROMANEIO WHERE ID_INTEGRACAO_RAVEX = '7001'")
                          .toLongLong(),
                      sessao->retornosImportados[0]);
        }
        EXPECT_TRUE(romaneioDoPedido(103).isNull());
        esperaConsistente();
    }
}

// Failures at both requests, as a server error and as an unreadable answer. A failed list leaves
// nothing; a failed second request for items leaves the first route complete and nothing of the
// second.
TEST_P(RavexRotasTest, AFailedRequestKeepsNothingOfItsRoute) {
    struct Caso {
        const char* descricao;
        QString falhas;
        QString textoFalha;
        const char* identificador;
        QList<qint64> vinculados; // the earlier route's, kept
    };
    // In FALHAS, @2 makes the second request for items fail, which is the one of route 7002. The
    // first succeeds, so order 101 stays linked.
    const Caso casos[] = {
        {"routes server error", "rotas=http500", falhaRotas, "obterRotas|Atualização de Rotas Pendente INCLUSÃO", {}},
        {"routes malformed", "rotas=malformed", falhaRotas, "obterRotas|Atualização de Rotas Pendente INCLUSÃO", {}},
        {"items server error", "itens-rota=http500@2", falhaItens,
         "obterItensRota|Atualização de Ítens Rotas Pendente INCLUSÃO", {101}},
        {"items malformed", "itens-rota=malformed@2", falhaItens,
         "obterItensRota|Atualização de Ítens Rotas Pendente INCLUSÃO", {101}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.descricao);
        limpaRetornos();
        // Each case then starts without a stored token, as the fixture does, and not with one
        // obtained from the previous simulator.
        Query(db(), "UPDATE VORTA_MAT.INTEGRACAO_API SET TOKEN = NULL").exec();
        ASSERT_TRUE(inicia(json::array({rota("7001", "ABC-1234", 1000, {{101, 1}}),
                                        rota("7002", "ABC-1234", 1000, {{102, 1}})}),
                           caso.falhas));
        EXPECT_FALSE(executa());

        ASSERT_EQ(textos(CorMemo::Vermelho).size(), 1);
        const QString falha = textos(CorMemo::Vermelho)[0];
        EXPECT_TRUE(falha.startsWith(caso.textoFalha)) << falha.toStdString();
        EXPECT_TRUE(falha.endsWith(fechamento)) << falha.toStdString();
        // Longer than both ends together, so some text of the error itself must stand between
        // them.
        EXPECT_GT(falha.size(), caso.textoFalha.size() + fechamento.size());
        EXPECT_EQ(pedidosVinculados(), caso.vinculados);
        EXPECT_TRUE(romaneioDoPedido(102).isNull());
        // Equal to the number of linked orders because route 7001 has a single order: one header
        // with it, none without.
        EXPECT_EQ(contagem("VORTA_VEN.RETORNO_ROTEIRIZADOR"), caso.vinculados.size());
        const QStringList linhas = logs();
        ASSERT_FALSE(linhas.isEmpty());
        EXPECT_EQ(linhas.last(), caso.identificador);
        // The failure is logged once, not a second time by an outer step of the run.
        EXPECT_EQ(linhas.filter("Pendente").size(), 1);
        EXPECT_FALSE(linhas.contains("obterRotas|Rotas finalizada e Concluído INCLUSÃO"));
        esperaConsistente();
    }
}

// The id becomes part of the items' address, where a slash would change the path. The good route
// 7001 comes first in the list and is still not imported, because the check is made on the whole
// answer before the first route starts.
TEST_P(RavexRotasTest, ABadRouteIdRefusesTheAnswer) {
    ASSERT_TRUE(inicia(json::array({rota("7001", "ABC-1234", 1000, {{101, 1}}),
                                    rota("70/02", "ABC-1234", 1000, {{102, 1}})})));
    EXPECT_FALSE(executa());
    ASSERT_EQ(textos(CorMemo::Vermelho).size(), 1);
    EXPECT_TRUE(textos(CorMemo::Vermelho)[0].startsWith(falhaRotas));
    EXPECT_EQ(contagem("VORTA_VEN.RETORNO_ROTEIRIZADOR"), 0);
    EXPECT_TRUE(pedidosVinculados().isEmpty());
    EXPECT_EQ(pedidosDeItens("7001"), 0);
    EXPECT_EQ(logs(), QStringList{"obterRotas|Atualização de Rotas Pendente INCLUSÃO"});
}

// Supplies the engine parameter to the TEST_P cases above; without it they would have no instance
// to run. The LeituraRotasRavex tests are plain TESTs and need no database.
INSTANTIATE_ENGINE_TEST_SUITE_P(RavexRotasTest);

} // namespace
