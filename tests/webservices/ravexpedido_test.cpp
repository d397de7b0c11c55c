// The Ravex order run against ravex-sim on both engines: what the service receives field by field,
// the ids kept, the bookkeeping, the memo and the log; what a second run leaves out; the values of
// the workstation and the dates; every step's failure and an answer whose id is unusable.
#include "dbengine/query.h"
#include "enginetest.h"
#include "hostrows.h"
#include "net/curlclient.h"
#include "operations/memo.h"
#include "ravexsim.h"
#include "remittance/estacao.h"
#include "transportegravado.h"
#include "webservices/despachantes.h"
#include "webservices/parametrosintegracao.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>

using dbengine::Query;
using ops::CorMemo;
using nlohmann::ordered_json;

namespace {

// A random UUID of 36 characters, hyphens included. Because it is new on each call, finding it in
// a memo line or log row in TearDown means the secret was really written there, not that a fixed
// word happened to match.
QString credencialNova() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Must equal the ID_API_RAVEX = 41 written as a literal in prepareDatabase: the company row points
// at the INTEGRACAO_API row through it, and inicia hangs the resource rows on the same id.
constexpr qint64 idApi = 41;
constexpr int empresa = 4;
// Also written as a literal 9001 in several queries and expected texts below, so changing it here
// alone breaks them.
constexpr int pedido = 9001;
const QString unidadeRavex = QStringLiteral("UN-77");

// Fixture for one order of three items. The calls have an order: ravexConhece, when a test wants
// known ids, writes the state file before inicia starts the simulator on it; envia then runs the
// operation, and recebidos, memoComCores, logs and bookkeeping read the results. The host's side
// is read from the database and the service's side from the simulator's state file, so the two can
// be compared without trusting the operation's own report.
class RavexPedidoTest : public EngineTest {
protected:
    // Fills the host's tables with values whose formatting shows in the bodies: a phone and a
    // postal code with punctuation, weights with decimals, accented texts. The expected JSON of
    // the first test is built from these rows, so a change here has to be carried over there.
    void prepareDatabase() override {
        testsupport::insereEmpresa(db(), empresa, "Ravex", 4,
                                   "LAYOUT_INTEGRACAO = 'X', ID_API_RAVEX = 41, ID_EMPRESA_RAVEX = '" +
                                       unidadeRavex + "'");
        // TOKEN starts as NULL, so the first run has to log in; that is why a token row opens the
        // log expected in the first test.
        Query(db(), "INSERT INTO VORTA_MAT.INTEGRACAO_API (ID_INTEGRACAO_API, NOME, DOMINIO, USUARIO, SENHA, TOKEN)"
                    " VALUES (:ID, 'Ravex', NULL, :USUARIO, :SENHA, NULL)")
            .bind("ID", idApi)
            .bind("USUARIO", usuario)
            .bind("SENHA", senha)
            .exec();
        executa({"INSERT INTO VORTA_FIN.TIPO_CLIENTE (SEQUENCIAL_TIPO_CLIENTE, DESCRICAO_TIPO_CLIENTE) VALUES (3, 'Varejo')",
                 "INSERT INTO VORTA_VEN.ENTIDADE (ID_ENTIDADE, NOME) VALUES (60, 'Mercado Sol')",
                 "INSERT INTO VORTA_VEN.ENTIDADE_TELEFONE (ID_ENTIDADE_TELEFONE, ID_ENTIDADE, NUMERO, PRINCIPAL)"
                 " VALUES (1, 60, '(65) 3322-1100', 1)",
                 // The order's customer is the delivery customer 501; 500 only placed it.
                 "INSERT INTO VORTA_FIN.CLIENTE (CODIGO_CLIENTE, RAZAO_SOCIAL, SEQUENCIAL_TIPO_CLIENTE)"
                 " VALUES (500, 'Quem Comprou', 3)",
                 "INSERT INTO VORTA_FIN.CLIENTE (CODIGO_CLIENTE, RAZAO_SOCIAL, CGC, TIPO_PESSOA, INSCRICAO_ESTADUAL,"
                 " E_MAIL, CONTATO, ID_ENTIDADE, SEQUENCIAL_TIPO_CLIENTE, ENDERECO, NUMERO, BAIRRO, CIDADE, UF, CEP)"
                 " VALUES (501, 'Mercado Sol Ltda', '12345678000199', 'J', '1312345', 'compras@sol.test', 'Ana',"
                 " 60, 3, 'Rua das Flores', '10', 'Centro', 'Cuiabá', 'MT', '78000-100')",
                 "INSERT INTO VORTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, UNIDADE_MEDIDA_INDEA,"
                 " PESO_BRUTO, PESO_LIQUIDO, PRECO_VENDA) VALUES (11, 'A-11', 'Arroz 5 kg', 'UN', 5.2, 1.25, 20)",
                 "INSERT INTO VORTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, UNIDADE_MEDIDA_INDEA,"
                 " PESO_BRUTO, PESO_LIQUIDO, PRECO_VENDA) VALUES (12, 'F-12', 'Feijão a granel', 'KG', 1, 1, 8.5)"});
        // The customer (500) and the delivery customer (501) differ on purpose, so sending the
        // wrong one shows in the name, in the ids stored and in the point's code. The issue time
        // has seconds, which must survive into dataPedido.
        Query(db(), "INSERT INTO VORTA_VEN.PEDIDO (SEQUENCIAL_PEDIDO, CODIGO_EMPRESA, CODIGO_CLIENTE,"
                    " CODIGO_CLIENTE_REMESSA, DATA_EMISSAO, DATA_ENTREGA, FECHADO, SITUACAO, OBSERVACAO, VALOR)"
                    " VALUES (:P, :E, 500, 501, :EMISSAO, :ENTREGA, 1, 'A', 'Entregar pela manhã', 1234.5)")
            .bind("P", pedido)
            .bind("E", empresa)
            .bind("EMISSAO", QDateTime(QDate(2026, 3, 2), QTime(9, 15, 30)))
            .bind("ENTREGA", QDateTime(QDate(2026, 3, 4), QTime(0, 0)))
            .exec();
        // Weights by the lists' rule: 2 units of 1.25 kg, 10 kg weighed, 4 units of 0.5 kg average.
        insereItem(1, 11, 2, 10, "U", QVariant());
        // This item is sold by the kilogram, so its quantity of 10 is already the weight and the
        // product's own weight plays no part.
        insereItem(2, 12, 10, 8.5, "K", QVariant());
        insereItem(3, 11, 4, 12.5, "U", 0.5);
    }

    // Runs the commands one by one in the order given, so a row that others refer to has to come
    // first in the list.
    void executa(std::initializer_list<const char*> comandos) {
        for (const char* comando : comandos)
            Query(db(), comando).exec();
    }

    // The item number is given by the caller because the memo and the log name the items by it. A
    // null pesoMedio leaves PESO_MEDIO_ESTOQUE empty, and the weight then comes from the product:
    // 2 units of product 11 weigh 2 x 1.25 = 2.5 kg. With 0.5 given, 4 units weigh 2 kg.
    void insereItem(int sequencial, int produto, double quantidade, double valor, const char* tipo,
                    const QVariant& pesoMedio) {
        Query(db(), "INSERT INTO VORTA_VEN.ITEM_PEDIDO (SEQUENCIAL_ITEM_PEDIDO, SEQUENCIAL_PEDIDO, SEQUENCIAL_PRODUTO,"
                    " QUANTIDADE, VALOR_UNITARIO, TIPO_UNIDADE_MEDIDA, PESO_MEDIO_ESTOQUE)"
                    " VALUES (:I, :P, :PR, :Q, :V, :T, :M)")
            .bind("I", sequencial)
            .bind("P", pedido)
            .bind("PR", produto)
            .bind("Q", quantidade)
            .bind("V", valor)
            .bind("T", tipo)
            .bind("M", pesoMedio)
            .exec();
    }

    // Starts the simulator (FALHAS: its --fail list) with its state file and registers the login
    // and the five resources of the run.
    bool inicia(const QString& falhas = {}) {
        // The state file lives in the test's own temporary folder. It is both what ravexConhece
        // prepares and what recebidos reads, so the three must use the same path.
        std::vector<std::string> extras{"--state", estadoSim().toStdString()};
        if (!falhas.isEmpty())
            extras.insert(extras.end(), {"--fail", falhas.toStdString()});
        // The new simulator is constructed before the assignment destroys the previous one, so a
        // test may call inicia repeatedly. Both work on the same state file, and records of an
        // earlier simulator can still be in it.
        sim = std::make_unique<RavexSim>(RAVEX_SIM_BINARY, usuario, senha, QStringLiteral("OP"), senha, extras);
        if (!sim->iniciado())
            return false;
        // A repeated call would otherwise insert the ids from 410 again and leave URLs that point
        // at the previous simulator.
        Query(db(), "DELETE FROM VORTA_MAT.INTEGRACAO_RECURSO").exec();
        int id = 410;
        // The names are the keys under which the resources are stored, the login included. The
        // text :id_pedido is a placeholder: the requests must go out with the order's Ravex id in
        // its place, as in /api/v1/pedidos/100/itens.
        const std::pair<const char*, const char*> recursos[] = {
            {"Authenticate", "/oauth/token"},
            {"enviarGrupoReferencia", "/api/v1/grupos-referencia"},
            {"enviarPontoReferencia", "/api/v1/pontos-referencia"},
            {"enviarProdutos", "/api/v1/produtos"},
            {"enviarPedido", "/api/v1/pedidos"},
            {"enviarItensPedido", "/api/v1/pedidos/:id_pedido/itens"}};
        for (const auto& [nome, caminho] : recursos)
            Query(db(), "INSERT INTO VORTA_MAT.INTEGRACAO_RECURSO (ID_INTEGRACAO_RECURSO, ID_INTEGRACAO_API,"
                        " NOME_RECURSO, STORED_PROCEDURE, PONTEIRO_INTEGRACAO, FREQUENCIA)"
                        " VALUES (:ID, :API, :NOME, :URL, NULL, 5)")
                .bind("ID", id++)
                .bind("API", idApi)
                .bind("NOME", QString::fromLatin1(nome))
                .bind("URL", sim->http() + QString::fromLatin1(caminho))
                .exec();
        return true;
    }

    QString estadoSim() const { return pasta.filePath("estado.json"); }

    // One run for the order, as the monitoring screen starts it; its memo lines are kept.
    bool envia() {
        // Memo and failure state are emptied so that a test with several runs checks the last one
        // alone. The recorded requests in transporte are not emptied and add up over the runs.
        memo = {};
        estado = {};
        // A new client for each run keeps nothing in memory from the run before; what a second run
        // knows comes from the database.
        cliente = std::make_unique<webservices::ClienteIntegracao>(transporte);
        webservices::SessaoIntegracao sessao{db(), *cliente, memo, estado};
        sessao.codigoEmpresa = empresa;
        sessao.sequencialPedido = pedido;
        // True does not mean that the order was sent. A refused product, order or item stops the
        // run and still returns true; false comes from the silent abort of the group and point
        // steps, or from an order that is not found.
        return webservices::OperacaoEnviaPedido(sessao, webservices::leParametrosIntegracao(db(), empresa));
    }

    // The bodies the simulator took for COLECAO ("grupos-referencia", ...; "itens-pedido": the
    // items of every order), in order, as received: its state file without the ids it gave.
    std::vector<ordered_json> recebidos(const std::string& colecao) const {
        // A missing file, unparsable text or an absent list gives an empty vector instead of a
        // failure, so callers assert the size before they index.
        QFile arquivo(estadoSim());
        if (!arquivo.open(QIODevice::ReadOnly))
            return {};
        // With exceptions switched off, bad JSON comes back as a discarded value, which the
        // is_object test below turns away. The ordered type keeps the fields as they stand in the
        // file, so comparing dumps also checks the order of the fields.
        const ordered_json estadoLido = ordered_json::parse(arquivo.readAll().toStdString(), nullptr, false);
        // Items have no list of their own in the state; they sit inside their order, so both names
        // lead to the same list. A collection that is not in this map makes at() throw.
        const std::map<std::string, std::string> listas = {{"grupos-referencia", "gruposReferencia"},
                                                           {"pontos-referencia", "pontosReferencia"},
                                                           {"produtos", "produtos"},
                                                           {"pedidos", "pedidos"},
                                                           {"itens-pedido", "pedidos"}};
        std::vector<ordered_json> corpos;
        if (!estadoLido.is_object() || !estadoLido.contains(listas.at(colecao)))
            return corpos;
        // Takes the record by value, so the parsed state stays whole while the copy loses its
        // fields. Erasing a key that is not there does nothing, which lets the same function serve
        // orders, items and the other records.
        const auto semId = [](ordered_json registro) {
            registro.erase("id");
            registro.erase("itens");
            return registro;
        };
        // The const operator[] needs a key that exists, hence the contains check above. Items come
        // out order by order, so with several orders the last element belongs to the last order in
        // the file.
        for (const ordered_json& registro : estadoLido[listas.at(colecao)]) {
            if (colecao != "itens-pedido")
                corpos.push_back(semId(registro));
            else
                for (const ordered_json& item : registro["itens"])
                    corpos.push_back(semId(item));
        }
        return corpos;
    }

    // What Ravex knows before the run: the customer type as group 1, the customer as point 2 and
    // the products by their numbers, with those ids in the host's rows.
    void ravexConhece() {
        // An empty list has to be built explicitly, since an empty pair of braces does not give a
        // JSON array.
        const ordered_json vazio = ordered_json::array();
        // The doubled braces turn a single record into an array holding one object. The next id,
        // 100, is what the simulator gives to the first thing it creates, so the order of a
        // following run becomes 100. The point and the products differ in places from the host's
        // rows, yet are not sent again: the id stored in the host decides, not a comparison of the
        // contents.
        const ordered_json estadoInicial = {
            {"proximoId", 100},
            {"gruposReferencia", {{{"id", "1"}, {"nome", "Varejo"}}}},
            {"pontosReferencia",
             {{{"id", "2"}, {"codigo", "501"}, {"tipoPessoa", "F"}, {"cnPjCpf", ""}, {"numeroIdentificacao", ""},
               {"nome", "Mercado Sol Ltda"}, {"telefone", ""}, {"email", ""}, {"contato", ""}, {"endereco", ""},
               {"complemento", ""}, {"bairro", ""}, {"cep", ""}, {"latitude", "0"}, {"longitude", "0"},
               {"grupoReferenciaId", "1"}}}},
            {"produtos",
             {{{"id", "11"}, {"codigo", "A-11"}, {"descricao", "Arroz"}, {"unidade", "UN"}, {"pesoLiquido", "1"},
               {"pesoBruto", "1"}},
              {{"id", "12"}, {"codigo", "F-12"}, {"descricao", "Feijão"}, {"unidade", "KG"}, {"pesoLiquido", "1"},
               {"pesoBruto", "1"}}}},
            {"pedidos", vazio}, {"tiposVeiculo", vazio}, {"transportadoras", vazio}, {"veiculos", vazio},
            {"rotas", vazio}};
        QFile arquivo(estadoSim());
        ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly));
        arquivo.write(QByteArray::fromStdString(estadoInicial.dump()));
        // Closing writes out the buffered bytes, so the whole state is on disk before inicia
        // starts the simulator.
        arquivo.close();
        // The host's ids must match the state above: group 1, point 2, products 11 and 12, these
        // last taken from their own sequence numbers as text. Customer 500 is left without an id.
        executa({"UPDATE VORTA_FIN.TIPO_CLIENTE SET ID_INTEGRACAO_RAVEX = '1'",
                 "UPDATE VORTA_FIN.CLIENTE SET ID_INTEGRACAO_RAVEX = '2' WHERE CODIGO_CLIENTE = 501",
                 "UPDATE VORTA_VEN.PRODUTO SET ID_INTEGRACAO_RAVEX = CAST(SEQUENCIAL_PRODUTO AS VARCHAR(50))"});
    }

    // First column of the first row as text. NULL and no row both come out as an empty string,
    // which is why bookkeeping can be compared with "" when the order has no row.
    QString valor(const QString& sql) { return Query(db(), sql).scalar().toString(); }

    // Puts the colour in front of the text, as in "[red] ...", so one list comparison checks
    // wording, colour and order together.
    QStringList memoComCores() const {
        QStringList linhas;
        for (const ops::LinhaMemo& linha : memo.linhas())
            linhas << "[" + ops::nomeCor(linha.cor) + "] " + linha.texto;
        return linhas;
    }

    // The log rows as "IDENTIFICADOR | CHAVE".
    QStringList logs() {
        // Sorted by the row's id so that the list follows the order in which the rows were
        // written; the tests compare it whole or take its last entry.
        const dbengine::DataSet linhas =
            Query(db(), "SELECT IDENTIFICADOR, CHAVE FROM VORTA_MAT.INTEGRACAO_LOG ORDER BY ID_INTEGRACAO_LOG").open();
        QStringList textos;
        for (int linha = 0; linha < linhas.rowCount(); ++linha)
            textos << linhas.value(linha, "IDENTIFICADOR").toString() + " | " + linhas.value(linha, "CHAVE").toString();
        return textos;
    }

    // Joins the order's two states and the file name. "FE API" reads as order state F, integration
    // state E and file name API; an empty text means that the order has not been recorded as sent.
    QString bookkeeping() {
        return valor("SELECT SITUACAO_PEDIDO || SITUACAO_INTEGRACAO || ' ' || NOME_ARQUIVO"
                     " FROM VORTA_VEN.PEDIDO_INTEGRACAO WHERE SEQUENCIAL_PEDIDO = 9001");
    }

    // No password or token in a memo line, a log row or the failure state.
    void TearDown() override {
        // No client exists when the test was skipped before its first run, and then there is
        // nothing to search.
        if (cliente) {
            // The token is that of the last client, and memo and state are also those of the last
            // run; the log rows cover every run whose rows the test did not delete.
            QStringList segredos{senha, cliente->tokenPortador()};
            QStringList textos{estado.jsonEnvio, estado.jsonRetorno};
            for (const ops::LinhaMemo& linha : memo.linhas())
                textos << linha.texto;
            const dbengine::DataSet linhas = Query(db(), "SELECT IDENTIFICADOR, JSON_ENVIO, JSON_RETORNO,"
                                                         " MENSAGEM_RETORNO FROM VORTA_MAT.INTEGRACAO_LOG")
                                                 .open();
            for (int linha = 0; linha < linhas.rowCount(); ++linha)
                for (const char* coluna : {"IDENTIFICADOR", "JSON_ENVIO", "JSON_RETORNO", "MENSAGEM_RETORNO"})
                    textos << linhas.value(linha, coluna).toString();
            for (const QString& segredo : segredos) {
                // Every text contains the empty string, so a run that ended without a token would
                // fail this check for no reason.
                if (segredo.isEmpty())
                    continue;
                for (const QString& texto : textos)
                    EXPECT_FALSE(texto.contains(segredo)) << texto.toStdString();
            }
        }
        // Comes last because the query above still needs the test's database.
        EngineTest::TearDown();
    }

    const QString usuario = "u" + credencialNova().left(8);
    const QString senha = credencialNova();
    // Declared before the simulator because members are destroyed in reverse order: the simulator
    // goes first and the folder with its state file afterwards.
    QTemporaryDir pasta;
    std::unique_ptr<RavexSim> sim;
    // Declared before the client, which is built on it, so that it outlives the client.
    TransporteGravado transporte;
    std::unique_ptr<webservices::ClienteIntegracao> cliente;
    ops::MemoGravado memo;
    webservices::EstadoIntegracao estado;
    // Holds a default workstation for the life of the fixture, so the expected numbers with a
    // comma, such as "1,25", do not depend on the machine that runs the tests.
    const remessa::EstacaoTemporaria virgula{remessa::Estacao{}};
};

TEST_P(RavexPedidoTest, EverythingUnknownIsSentInOrderAndEveryIdKept) {
    if (!inicia())
        GTEST_SKIP() << "ravex-sim did not start";
    ASSERT_TRUE(envia());

    const auto grupos = recebidos("grupos-referencia");
    const auto pontos = recebidos("pontos-referencia");
    const auto produtos = recebidos("produtos");
    const auto pedidos = recebidos("pedidos");
    const auto itens = recebidos("itens-pedido");
    ASSERT_EQ(grupos.size(), 1u);
    ASSERT_EQ(pontos.size(), 1u);
    ASSERT_EQ(produtos.size(), 3u); // product 11 once per item
    ASSERT_EQ(pedidos.size(), 1u);
    ASSERT_EQ(itens.size(), 3u);

    // The simulator chooses the ids, so the expected bodies below are built from what the host
    // stored. A match proves that the id received in one step is the one used in the next: group
    // in point, point in order, product in item.
    const QString idGrupo = valor("SELECT ID_INTEGRACAO_RAVEX FROM VORTA_FIN.TIPO_CLIENTE WHERE SEQUENCIAL_TIPO_CLIENTE = 3");
    const QString idPonto = valor("SELECT ID_INTEGRACAO_RAVEX FROM VORTA_FIN.CLIENTE WHERE CODIGO_CLIENTE = 501");
    const QString idPedido = valor("SELECT ID_INTEGRACAO_RAVEX FROM VORTA_VEN.PEDIDO WHERE SEQUENCIAL_PEDIDO = 9001");
    const QString idProduto11 = valor("SELECT ID_INTEGRACAO_RAVEX FROM VORTA_VEN.PRODUTO WHERE SEQUENCIAL_PRODUTO = 11");
    const QString idProduto12 = valor("SELECT ID_INTEGRACAO_RAVEX FROM VORTA_VEN.PRODUTO WHERE SEQUENCIAL_PRODUTO = 12");
    for (const QString& id : {idGrupo, idPonto, idPedido, idProduto11, idProduto12})
        EXPECT_FALSE(id.isEmpty());
    EXPECT_EQ(valor("SELECT COUNT(*) FROM VORTA_VEN.ITEM_PEDIDO WHERE ID_INTEGRACAO_RAVEX IS NOT NULL"), "3");
    // The customer who placed the order must stay without an id, since the reference point is the
    // delivery customer.
    EXPECT_EQ(valor("SELECT ID_INTEGRACAO_RAVEX FROM VORTA_FIN.CLIENTE WHERE CODIGO_CLIENTE = 500"), "");

    EXPECT_EQ(grupos[0].dump(), R"({"nome":"Varejo"})");
    // Phone and postal code go as digits alone: '(65) 3322-1100' becomes 6533221100 and
    // '78000-100' becomes 78000100. Street and number are joined by a comma, and the complement,
    // which the row does not fill, goes as an empty text instead of being left out.
    const ordered_json pontoEsperado = {
        {"codigo", "501"}, {"tipoPessoa", "F"}, {"cnPjCpf", "12345678000199"}, {"numeroIdentificacao", "1312345"},
        {"nome", "Mercado Sol Ltda"}, {"telefone", "6533221100"}, {"email", "compras@sol.test"},
        {"contato", "Ana"}, {"endereco", "Rua das Flores, 10"}, {"complemento", ""}, {"bairro", "Centro"},
        {"cep", "78000100"}, {"latitude", "0"}, {"longitude", "0"}, {"grupoReferenciaId", idGrupo.toStdString()}};
    EXPECT_EQ(pontos[0].dump(), pontoEsperado.dump());
    // Numbers go as texts with the workstation's decimal separator and without padding zeros: 1.25
    // becomes "1,25", while the 1 of product 12 stays "1".
    const ordered_json produto11 = {{"codigo", "A-11"}, {"descricao", "Arroz 5 kg"}, {"unidade", "UN"},
                                    {"pesoLiquido", "1,25"}, {"pesoBruto", "5,2"}};
    const ordered_json produto12 = {{"codigo", "F-12"}, {"descricao", "Feijão a granel"}, {"unidade", "KG"},
                                    {"pesoLiquido", "1"}, {"pesoBruto", "1"}};
    EXPECT_EQ(produtos[0].dump(), produto11.dump());
    EXPECT_EQ(produtos[1].dump(), produto12.dump());
    EXPECT_EQ(produtos[2].dump(), produto11.dump());
    // The weight is the sum over the items: 2 x 1.25 + 10 + 4 x 0.5 = 14.5, written with two
    // decimals and a point as "14.50". The order's value follows the workstation instead and has
    // no padding, hence "1234,5" in the same body.
    const ordered_json pedidoEsperado = {{"numero", "9001"},
                                         {"estimativaEntrega", "2026-03-04T00:00:00.000Z"},
                                         {"dataPedido", "2026-03-02T09:15:30.000Z"},
                                         {"pesoBruto", "14.50"},
                                         {"pesoLiquido", "14.50"},
                                         {"valorPedido", "1234,5"},
                                         {"observacoes", "Entregar pela manhã"},
                                         {"unidadeId", unidadeRavex.toStdString()},
                                         {"pontoReferenciaId", idPonto.toStdString()}};
    EXPECT_EQ(pedidos[0].dump(), pedidoEsperado.dump());
    // The unit value keeps a point even with a comma workstation, as in "8.5". Items 1 and 3 carry
    // the same product id although product 11 was sent twice.
    const ordered_json itensEsperados[] = {
        {{"quantidade", "2"}, {"valorUnitario", "10"}, {"produtoId", idProduto11.toStdString()}},
        {{"quantidade", "10"}, {"valorUnitario", "8.5"}, {"produtoId", idProduto12.toStdString()}},
        {{"quantidade", "4"}, {"valorUnitario", "12.5"}, {"produtoId", idProduto11.toStdString()}}};
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(itens[i].dump(), itensEsperados[i].dump()) << i;
    // Every item under the order's id.
    int itensNoPedido = 0;
    // Here pedidos are the recorded HTTP requests, not orders. The URL is checked as well because
    // recebidos gathers the items of every order and would not show under which one they arrived.
    for (const net::HttpRequest& requisicao : transporte.pedidos)
        itensNoPedido += requisicao.url.endsWith("/api/v1/pedidos/" + idPedido + "/itens") ? 1 : 0;
    EXPECT_EQ(itensNoPedido, 3);

    EXPECT_EQ(bookkeeping(), "FE API");
    const QString item1 = "1", item2 = "2", item3 = "3";
    // Products are named by their sequence number, 11, and not by their code, A-11. The order's
    // own sending has no green line; success is announced once, after the last item.
    EXPECT_EQ(memoComCores(), (QStringList{"[black] Enviando Tipo de Cliente...",
                                           "[green] Tipo de Cliente enviado com sucesso...",
                                           "[black] Enviando Ponto de Referencia...",
                                           "[green] Ponto de Referência enviado com sucesso...",
                                           "[black] Enviando Produto: 11",
                                           "[green] Produto: 11 enviado com sucesso!",
                                           "[black] Enviando Produto: 12",
                                           "[green] Produto: 12 enviado com sucesso!",
                                           "[black] Enviando Produto: 11",
                                           "[green] Produto: 11 enviado com sucesso!",
                                           "[black] Enviando Pedido",
                                           "[black] Enviando Item: 1",
                                           "[green] Itens do Pedido: 1 enviado com sucesso...",
                                           "[black] Enviando Item: 2",
                                           "[green] Itens do Pedido: 2 enviado com sucesso...",
                                           "[black] Enviando Item: 3",
                                           "[green] Itens do Pedido: 3 enviado com sucesso...",
                                           "[green] Pedido integrado com sucesso..."}));
    // What CHAVE holds depends on the step: 0 for the token, empty for the group, the Ravex id for
    // the point and the order, and the host's own number for products and items.
    EXPECT_EQ(logs(), (QStringList{"Atualização Token INCLUSÃO | 0",
                                   "Confirmação de Envio do Grupo de Referência Concluído INCLUSÃO | ",
                                   "Envio de Ponto de Referência Concluído INCLUSÃO | " + idPonto,
                                   "Envio de Produto Concluído INCLUSÃO | 11",
                                   "Envio de Produto Concluído INCLUSÃO | 12",
                                   "Envio de Produto Concluído INCLUSÃO | 11",
                                   "Confirmação de Envio do Pedido Concluído INCLUSÃO | " + idPedido,
                                   "Confirmação de Envio de Itens do Pedido Concluído INCLUSÃO | 1",
                                   "Confirmação de Envio de Itens do Pedido Concluído INCLUSÃO | 2",
                                   "Confirmação de Envio de Itens do Pedido Concluído INCLUSÃO | 3"}));
}

TEST_P(RavexPedidoTest, WhatRavexKnowsIsNotSentAgainAndAnOldBookkeepingRowBecomesSent) {
    // Has to come before inicia, because the simulator works from the state file it finds.
    ravexConhece();
    // A row left in integration state P with a file name of its own, to see which columns the run
    // changes.
    executa({"INSERT INTO VORTA_VEN.PEDIDO_INTEGRACAO (ID_PEDIDO_INTEGRACAO, SEQUENCIAL_PEDIDO, SITUACAO_PEDIDO,"
             " SITUACAO_INTEGRACAO, NOME_ARQUIVO) VALUES (77, 9001, 'F', 'P', 'remessa.txt')"});
    if (!inicia())
        GTEST_SKIP() << "ravex-sim did not start";
    ASSERT_TRUE(envia());

    QStringList caminhos;
    for (const net::HttpRequest& requisicao : transporte.pedidos)
        caminhos << QUrl(requisicao.url).path();
    // Group, point and product requests are absent because the host already has their ids. The 100
    // in the item URLs is the next id from the prepared state, given to the order just created.
    EXPECT_EQ(caminhos, (QStringList{"/oauth/token", "/api/v1/pedidos", "/api/v1/pedidos/100/itens",
                                     "/api/v1/pedidos/100/itens", "/api/v1/pedidos/100/itens"}));
    const auto pedidos = recebidos("pedidos");
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(pedidos[0]["pontoReferenciaId"], "2");
    const auto itens = recebidos("itens-pedido");
    ASSERT_EQ(itens.size(), 3u);
    EXPECT_EQ(itens[1]["produtoId"], "12");
    // The old row is updated in place: still one row, still id 77 and remessa.txt, with the state
    // moved from P to E.
    EXPECT_EQ(valor("SELECT COUNT(*) FROM VORTA_VEN.PEDIDO_INTEGRACAO"), "1");
    EXPECT_EQ(valor("SELECT ID_PEDIDO_INTEGRACAO || SITUACAO_INTEGRACAO || NOME_ARQUIVO FROM VORTA_VEN.PEDIDO_INTEGRACAO"),
              "77Eremessa.txt");
    EXPECT_EQ(memoComCores().last(), "[green] Pedido integrado com sucesso...");
}

TEST_P(RavexPedidoTest, ASecondRunSendsOnlyTheItemsThatFailedThenRecordsTheOrder) {
    // The third item request is the one refused. The simulator is not restarted between the two
    // runs, so the resend of item 3 is its fourth item request and goes through.
    if (!inicia("itens-pedido=refuse@3"))
        GTEST_SKIP() << "ravex-sim did not start";
    // The refusal of an item stops the run without aborting it, so the result is still true. The
    // ids of items 1 and 2 are already stored, and the order stays unrecorded while one item is
    // missing.
    ASSERT_TRUE(envia());
    EXPECT_EQ(recebidos("itens-pedido").size(), 2u);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM VORTA_VEN.ITEM_PEDIDO WHERE ID_INTEGRACAO_RAVEX IS NULL"), "1");
    EXPECT_EQ(bookkeeping(), "");
    EXPECT_EQ(memo.linhas().last().cor, CorMemo::Vermelho);

    ASSERT_TRUE(envia());
    // The state file adds up over both runs, so unchanged counts show that nothing but the missing
    // item was sent again.
    EXPECT_EQ(recebidos("grupos-referencia").size(), 1u);
    EXPECT_EQ(recebidos("pontos-referencia").size(), 1u);
    EXPECT_EQ(recebidos("produtos").size(), 3u);
    EXPECT_EQ(recebidos("pedidos").size(), 1u);
    EXPECT_EQ(recebidos("itens-pedido").size(), 3u);
    // The memo was emptied at the start of the second run. There is no "Enviando Pedido" line
    // because the order already has its id and is only completed.
    EXPECT_EQ(memoComCores(), (QStringList{"[black] Enviando Item: 3",
                                           "[green] Itens do Pedido: 3 enviado com sucesso...",
                                           "[green] Pedido integrado com sucesso..."}));
    EXPECT_EQ(valor("SELECT COUNT(*) FROM VORTA_VEN.ITEM_PEDIDO WHERE ID_INTEGRACAO_RAVEX IS NULL"), "0");
    EXPECT_EQ(bookkeeping(), "FE API");
}

TEST_P(RavexPedidoTest, NumbersFollowTheWorkstationButTheUnitValueGoesWithAPoint) {
    ravexConhece();
    // Gives the three items the same quantity and price, so it does not matter which of them is
    // looked at below.
    executa({"UPDATE VORTA_VEN.ITEM_PEDIDO SET QUANTIDADE = 2.5, VALOR_UNITARIO = 12.5"});
    if (!inicia())
        GTEST_SKIP() << "ravex-sim did not start";
    struct Caso {
        QString separador;
        std::string quantidade;
        std::string valorPedido;
    };
    // The same stored values go out under both separators: 2.5 as "2,5" or "2.5", and 1234.5 as
    // "1234,5" or "1234.5".
    for (const Caso& caso : {Caso{",", "2,5", "1234,5"}, Caso{".", "2.5", "1234.5"}}) {
        SCOPED_TRACE(caso.separador.toStdString());
        remessa::Estacao estacao;
        estacao.separadorDecimal = caso.separador;
        const remessa::EstacaoTemporaria temporaria(estacao);
        // Without clearing these ids the second case would send nothing. Customer and products
        // keep theirs, so the order and its items are all that goes again.
        executa({"UPDATE VORTA_VEN.PEDIDO SET ID_INTEGRACAO_RAVEX = NULL",
                 "UPDATE VORTA_VEN.ITEM_PEDIDO SET ID_INTEGRACAO_RAVEX = NULL"});
        ASSERT_TRUE(envia());
        const auto itens = recebidos("itens-pedido");
        ASSERT_GE(itens.size(), 1u);
        // The state still holds the order of the first case, so the last entry is the one that
        // belongs to this case.
        EXPECT_EQ(itens.back()["quantidade"], caso.quantidade);
        EXPECT_EQ(itens.back()["valorUnitario"], "12.5");
        EXPECT_EQ(recebidos("pedidos").back()["valorPedido"], caso.valorPedido);
        // The weight keeps its point whatever the workstation: 2.5 units of 1.25 kg, 2.5 kg weighed
        // and 2.5 units of 0.5 kg.
        EXPECT_EQ(recebidos("pedidos").back()["pesoBruto"], "6.88");
    }
}

TEST_P(RavexPedidoTest, DatesGoAsStoredWithMillisecondsAndAnEmptyDateAsTheEpochOfTheHost) {
    ravexConhece();
    if (!inicia())
        GTEST_SKIP() << "ravex-sim did not start";
    struct Caso {
        QVariant entrega;
        QVariant emissao;
        std::string estimativa;
        std::string data;
    };
    // Each case leaves a different date empty, so the epoch must appear in the matching field
    // alone. The time 23:59:59 on the last day of a month would move to another day or month if a
    // time zone were applied; it must go out unchanged before the Z.
    const Caso casos[] = {
        {QVariant(), QDateTime(QDate(2026, 1, 31), QTime(23, 59, 59)), "1899-12-30T00:00:00.000Z",
         "2026-01-31T23:59:59.000Z"},
        {QDateTime(QDate(2026, 12, 1), QTime(7, 5, 0)), QVariant(), "2026-12-01T07:05:00.000Z",
         "1899-12-30T00:00:00.000Z"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.estimativa);
        // A null QVariant stores NULL in the date. Clearing the order's id in the same command
        // makes the run send it again.
        Query(db(), "UPDATE VORTA_VEN.PEDIDO SET ID_INTEGRACAO_RAVEX = NULL, DATA_ENTREGA = :E, DATA_EMISSAO = :D")
            .bind("E", caso.entrega)
            .bind("D", caso.emissao)
            .exec();
        executa({"UPDATE VORTA_VEN.ITEM_PEDIDO SET ID_INTEGRACAO_RAVEX = NULL"});
        ASSERT_TRUE(envia());
        const auto pedidos = recebidos("pedidos");
        ASSERT_FALSE(pedidos.empty());
        EXPECT_EQ(pedidos.back()["estimativaEntrega"], caso.estimativa);
        EXPECT_EQ(pedidos.back()["dataPedido"], caso.data);
    }
}

// Each step's refusal: its red line, the step the run records as pending, whether the run ends
// with the silent abort (shown in black and logged once) or only stops, and what stays stored.
TEST_P(RavexPedidoTest, EachStepsFailureHasItsLineItsPendingStepAndItsEnding) {
    struct Caso {
        QString falha;
        QString textoFalha;
        // The red line is checked at its start and its end; the text between them is left open.
        QString fechamento;
        QString pendente;
        bool aborta;
        // One digit per table, in the order in which the steps store their ids: "11200" means one
        // type, one customer, two products, no order and no item.
        const char* gravados; // ids stored: type, customer, products, order, items
    };
    const QString verifique = ", verifique no console de integração";
    // Each case fails one step further on, so the stored digits grow from case to case. With
    // produtos=refuse@2 product 11 is accepted and product 12 refused, which leaves one product
    // id, "11100". The order's line ends in a different spelling from the others and so has its
    // own text. The last case answers with an HTTP error instead of a refusal and must end the
    // same way.
    const Caso casos[] = {
        {"grupos-referencia=refuse", "Atenção! Falha no Envio do Grupo de Referência - ", verifique,
         "Envio de Grupo de Referência Pendente", true, "00000"},
        {"pontos-referencia=refuse", "Atenção! Falha no Envio do Ponto de Referência - ", verifique,
         "Envio de Ponto de Referência Pendente", true, "10000"},
        {"produtos=refuse@2", "Atenção! Falha no Envio do Produto - ", verifique, "Envio de Produto Pendente", false,
         "11100"},
        {"pedidos=refuse", "Atenção! Falha no Envio do Pedido - ", ", verique no console de integração",
         "Envio de Pedido Pendente", false, "11200"},
        {"itens-pedido=http500", "Atenção! Falha no Envio de Itens do Pedido - ", verifique,
         "Envio de Itens do Pedido Pendente", false, "11210"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.falha.toStdString());
        // The cases share one database, so ids, log and token are put back to the beginning. The
        // token is cleared because each case starts another simulator, which needs a login of its
        // own.
        executa({"UPDATE VORTA_FIN.TIPO_CLIENTE SET ID_INTEGRACAO_RAVEX = NULL",
                 "UPDATE VORTA_FIN.CLIENTE SET ID_INTEGRACAO_RAVEX = NULL",
                 "UPDATE VORTA_VEN.PRODUTO SET ID_INTEGRACAO_RAVEX = NULL",
                 "UPDATE VORTA_VEN.PEDIDO SET ID_INTEGRACAO_RAVEX = NULL",
                 "UPDATE VORTA_VEN.ITEM_PEDIDO SET ID_INTEGRACAO_RAVEX = NULL",
                 "DELETE FROM VORTA_MAT.INTEGRACAO_LOG",
                 "UPDATE VORTA_MAT.INTEGRACAO_API SET TOKEN = NULL"});
        // Restarting keeps the state file, so records of earlier cases may remain in it. That is
        // why this test counts the ids stored in the host and does not use recebidos.
        ASSERT_TRUE(inicia(caso.falha));
        EXPECT_EQ(envia(), !caso.aborta);

        QStringList linhas = memoComCores();
        if (caso.aborta) {
            ASSERT_FALSE(linhas.isEmpty());
            // Takes the abort line off the end, so that the red line is the last one for both
            // kinds of ending and the checks below can be shared.
            EXPECT_EQ(linhas.takeLast(), "[black] Operation aborted");
        }
        ASSERT_FALSE(linhas.isEmpty());
        const QString vermelha = linhas.last();
        EXPECT_TRUE(vermelha.startsWith("[red] " + caso.textoFalha)) << vermelha.toStdString();
        EXPECT_TRUE(vermelha.endsWith(caso.fechamento)) << vermelha.toStdString();
        // The pending step stays in the failure state even when the run merely stops; what differs
        // between the two endings is whether it also reaches the log.
        EXPECT_EQ(estado.identificador, caso.pendente);
        EXPECT_FALSE(estado.jsonEnvio.isEmpty());
        const QStringList linhasLog = logs();
        const QString ultimaLog = linhasLog.isEmpty() ? QString() : linhasLog.last();
        // An aborted run writes the pending step as its last log row, with key 0. A run that only
        // stops leaves the row of the last successful step at the end.
        if (caso.aborta)
            EXPECT_EQ(ultimaLog, caso.pendente + " INCLUSÃO | 0");
        else
            EXPECT_FALSE(ultimaLog.contains("Pendente")) << ultimaLog.toStdString();

        // The counts are joined as text, not added. No table here has more than three rows that
        // could count, so each gives exactly one digit.
        const QString gravados =
            valor("SELECT COUNT(*) FROM VORTA_FIN.TIPO_CLIENTE WHERE ID_INTEGRACAO_RAVEX IS NOT NULL") +
            valor("SELECT COUNT(*) FROM VORTA_FIN.CLIENTE WHERE ID_INTEGRACAO_RAVEX IS NOT NULL") +
            valor("SELECT COUNT(*) FROM VORTA_VEN.PRODUTO WHERE ID_INTEGRACAO_RAVEX IS NOT NULL") +
            valor("SELECT COUNT(*) FROM VORTA_VEN.PEDIDO WHERE ID_INTEGRACAO_RAVEX IS NOT NULL") +
            valor("SELECT COUNT(*) FROM VORTA_VEN.ITEM_PEDIDO WHERE ID_INTEGRACAO_RAVEX IS NOT NULL");
        EXPECT_EQ(gravados, QString::fromLatin1(caso.gravados));
        EXPECT_EQ(bookkeeping(), "");
    }
}

// An id that could not be kept nor put into a URL takes the step's failure path: nothing stored.
TEST_P(RavexPedidoTest, AnAnswerWithAnUnusableIdIsAFailure) {
    if (!inicia())
        GTEST_SKIP() << "ravex-sim did not start";
    // Three ways to be unusable: characters that would change a URL path, nothing at all, and 51
    // characters, one more than the VARCHAR(50) to which ravexConhece casts its ids.
    for (const std::string& id : {std::string("../1"), std::string(""), std::string(51, '7')}) {
        SCOPED_TRACE(id);
        // Rewrites the answer to the group request and lets the login pass as it came. The id is
        // captured by copy because the function stays in transporte after this turn of the loop
        // has ended.
        transporte.reescrita = [id](const net::HttpRequest& requisicao, net::HttpResponse& resposta) {
            if (requisicao.url.endsWith("/grupos-referencia"))
                resposta.body = QByteArray::fromStdString(
                    ordered_json{{"success", true}, {"data", id}, {"message", "ok"}}.dump());
        };
        EXPECT_FALSE(envia());
        // COALESCE separates NULL from a stored empty text: "-" proves that the column was left
        // alone, which matters most for the case with the empty id.
        EXPECT_EQ(valor("SELECT COALESCE(ID_INTEGRACAO_RAVEX, '-') FROM VORTA_FIN.TIPO_CLIENTE"), "-");
        EXPECT_EQ(estado.identificador, "Envio de Grupo de Referência Pendente");
        // The simulator did accept the group; it is the host that must refuse the answer and stop
        // before the point, whose body would have carried that id.
        EXPECT_TRUE(recebidos("pontos-referencia").empty());
    }
}

TEST_P(RavexPedidoTest, AnOrderOfAnotherCompanyIsAnErrorAndSendsNothing) {
    if (!inicia())
        GTEST_SKIP() << "ravex-sim did not start";
    // The order still exists, but the run asks for it under company 4, so it has to be treated as
    // not found before anything is sent.
    executa({"UPDATE VORTA_VEN.PEDIDO SET CODIGO_EMPRESA = 1"});
    EXPECT_FALSE(envia());
    EXPECT_TRUE(recebidos("grupos-referencia").empty());
    // One message covers an order missing in the company as well as one without a customer or a
    // customer type. It is shown in black, unlike the red lines of a refused step.
    EXPECT_EQ(memoComCores().last(), "[black] Pedido 9001 não encontrado na empresa 4, ou sem cliente e tipo de cliente.");
}

} // namespace

// Parameterised tests run only once they are instantiated; this creates the runs of the tests
// above for the database engines.
INSTANTIATE_ENGINE_TEST_SUITE_P(RavexPedidoTest);
