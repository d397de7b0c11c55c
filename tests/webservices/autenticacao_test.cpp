// The login of a web-service account and the request every operation shares, against ravex-sim
// on both engines: what the server receives, the token kept and reused by the server's clock, the
// failures with their memo lines and log rows, and no secret in any of them.
#include "dbengine/query.h"
#include "enginetest.h"
#include "hostdb/hostdb.h"
#include "hostrows.h"
#include "net/curlclient.h"
#include "operations/memo.h"
#include "ravexsim.h"
#include "transportegravado.h"
#include "webservices/autenticacao.h"
#include "webservices/execucaointegracao.h"
#include "webservices/operacaoabortada.h"

#include <QUuid>
#include <chrono>
#include <thread>
#include <gtest/gtest.h>

using dbengine::Query;

namespace {

// Gives a new random value on each call, so finding it in a log row or a memo line later can only
// mean that it leaked there, not that it matched by chance.
QString credencialNova() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The two resource ids must differ: the log assertions use ID_INTEGRACAO_RECURSO to tell a login
// row (70) from a group request row (71).
constexpr qint64 idApi = 7;
constexpr int idLogin = 70;
constexpr int idGrupos = 71;

// Fixture for one account. prepareDatabase stores it and inicia builds the chain of simulator,
// recording transport, client and session. Tests then read the outcome from the recorded requests,
// the memo, the state and the log table. A test must call inicia before it touches sessao, cliente
// or transporte, which are null until then.
class AutenticacaoTest : public EngineTest {
protected:
    // TOKEN starts as NULL, so the first Autenticacao of a test has nothing to reuse and must
    // really log in.
    void prepareDatabase() override {
        Query(db(), "INSERT INTO VORTA_MAT.INTEGRACAO_API (ID_INTEGRACAO_API, NOME, DOMINIO, USUARIO, SENHA, TOKEN)"
                    " VALUES (:ID, 'Ravex', :OPERADOR, :USUARIO, :SENHA, NULL)")
            .bind("ID", idApi)
            .bind("OPERADOR", operador)
            .bind("USUARIO", usuario)
            .bind("SENHA", senha)
            .exec();
    }

    // Starts the simulator (FALHAS: its --fail list) and registers its login and group resources.
    bool inicia(const QString& layout, const QString& falhas = {}, bool seguro = false) {
        std::vector<std::string> extras;
        if (!falhas.isEmpty())
            extras = {"--fail", falhas.toStdString()};
        // The same senha is handed over twice, as the password and as the uuid of the Pathfind
        // login, so a single search value covers both secrets. A repeated call replaces the
        // simulator of the previous pass.
        sim = std::make_unique<RavexSim>(RAVEX_SIM_BINARY, usuario, senha, operador, senha, extras);
        if (!sim->iniciado())
            return false;
        // Tests that loop call inicia several times, so the same two ids are registered again with
        // the address of the simulator now running.
        const QString base = seguro ? sim->https() : sim->http();
        // Only layout "P" gets the Pathfind path. "X" and "T" both get /oauth/token, although "T"
        // never calls it.
        registraRecurso(idLogin, "Authenticate", base + (layout == "P" ? "/pathfind/login" : "/oauth/token"));
        // ":colecao" stays in the stored URL and is filled per request. With the marker set by
        // grupo it becomes /api/v1/grupos-referencia.
        registraRecurso(idGrupos, "gruposReferencia", base + "/api/v1/:colecao");
        // A new transport starts with no recorded requests, so request counts begin at zero after
        // each inicia. The simulator's CA is passed only for https.
        transporte = std::make_unique<TransporteGravado>(net::TlsOptions{seguro ? sim->ca() : QString()});
        cliente = std::make_unique<webservices::ClienteIntegracao>(*transporte);
        // The session works on the fixture's own memo and estado, which inicia does not clear; a
        // test that loops has to reset them itself. 4711 is the key expected in CHAVE for the
        // login row and for a run that ended in failure.
        sessao = std::make_unique<webservices::SessaoIntegracao>(
            webservices::SessaoIntegracao{db(), *cliente, memo, estado, 4711});
        return true;
    }

    void registraRecurso(int id, const QString& nome, const QString& url) {
        testsupport::registraRecurso(db(), id, idApi, nome, url);
    }

    // Reads the column straight from the database rather than from the client, so tests can
    // compare the two. A NULL token comes back as an empty string.
    QString tokenGuardado() {
        return Query(db(), "SELECT TOKEN FROM VORTA_MAT.INTEGRACAO_API WHERE ID_INTEGRACAO_API = :ID")
            .bind("ID", idApi)
            .scalar()
            .toString();
    }

    // Ordered by id, so row 0 is the oldest entry. After a login followed by a request, the login
    // is row 0 and the request is row 1.
    dbengine::DataSet logs() {
        return Query(db(), "SELECT ID_INTEGRACAO_RECURSO, IDENTIFICADOR, CHAVE, SITUACAO, JSON_ENVIO, JSON_RETORNO,"
                           " MENSAGEM_RETORNO, RESOLVE_INTEGRACAO FROM VORTA_MAT.INTEGRACAO_LOG"
                           " ORDER BY ID_INTEGRACAO_LOG")
            .open();
    }

    // Builds a valid group request that tests then alter. encerraExecucao is left at its default,
    // with which a failure throws OperacaoAbortada; tests that want a false return set it to
    // false.
    webservices::RequisicaoIntegracao grupo(const QString& nome) const {
        webservices::RequisicaoIntegracao requisicao;
        requisicao.progresso = "Enviando Tipo Cliente...";
        // Written in capitals while the row is registered as "gruposReferencia", so these requests
        // also rely on the resource being found whatever its letter case.
        requisicao.recurso = "GRUPOSREFERENCIA";
        requisicao.marcadores = {{":colecao", "grupos-referencia"}};
        requisicao.corpo = {{"nome", nome.toStdString()}};
        requisicao.chave = "12";
        requisicao.textoSucesso = "Tipo Cliente enviado.";
        requisicao.identificadorSucesso = "Envio de Tipo Cliente Concluído";
        requisicao.identificadorPendente = "Envio de Tipo Cliente Pendente";
        // The failure line is this text, the reason and fechamentoFalha joined together. The
        // spaces at the end of this one and at the start of the next keep the reason apart from
        // its surroundings.
        requisicao.textoFalha = "Erro ao enviar Tipo Cliente: ";
        requisicao.fechamentoFalha = " Verifique!";
        return requisicao;
    }

    // Neither the password (the Pathfind uuid too) nor any token reaches a memo line, a log row
    // or the failure state.
    void esperaSemSegredos() {
        // Collects the password, the bearer token of each request recorded since the last inicia,
        // and the stored token. Tokens that were later replaced are thus still searched for. Since
        // inicia drops the earlier recordings, tests that clear the log or memo between passes
        // call this at the end of each pass.
        QStringList segredos{senha};
        for (const net::HttpRequest& pedido : transporte->pedidos)
            segredos << pedido.bearerToken;
        segredos << tokenGuardado();
        QStringList textos{estado.jsonEnvio, estado.jsonRetorno};
        for (const ops::LinhaMemo& linha : memo.linhas())
            textos << linha.texto;
        const dbengine::DataSet linhas = logs();
        for (int linha = 0; linha < linhas.rowCount(); ++linha)
            for (const char* coluna : {"IDENTIFICADOR", "JSON_ENVIO", "JSON_RETORNO", "MENSAGEM_RETORNO"})
                textos << linhas.value(linha, coluna).toString();
        for (const QString& segredo : segredos) {
            // Every string contains the empty string, so an empty entry would fail the check on
            // all texts. Empty entries are normal here: a login request carries no bearer token,
            // and the stored token may be NULL.
            if (segredo.isEmpty())
                continue;
            for (const QString& texto : textos)
                EXPECT_FALSE(texto.contains(segredo)) << texto.toStdString();
        }
    }

    void TearDown() override {
        // transporte is null when inicia was not called or the simulator did not start, and
        // esperaSemSegredos dereferences it.
        if (transporte)
            esperaSemSegredos();
        // Runs after the check above, because that check still queries the log table through db().
        EngineTest::TearDown();
    }

    // Kept distinct from senha, so that the user name may appear on the simulator's command line
    // while the password must not.
    const QString usuario = "u" + credencialNova().left(8);
    const QString senha = credencialNova();
    const QString operador = "OP" + credencialNova().left(4);
    // Declaration order matters: members are destroyed in reverse, so the session goes before the
    // state, memo and client it was given, and the client before its transport.
    std::unique_ptr<RavexSim> sim;
    std::unique_ptr<TransporteGravado> transporte;
    std::unique_ptr<webservices::ClienteIntegracao> cliente;
    ops::MemoGravado memo;
    webservices::EstadoIntegracao estado;
    std::unique_ptr<webservices::SessaoIntegracao> sessao;
};

// Logs in once per case and follows the login through each place it leaves a trace: the recorded
// request, the simulator's log, the stored token, the client and the log row. "X" sends a form
// over http and https, "P" sends JSON.
TEST_P(AutenticacaoTest, EachLoginSendsItsBodyAndKeepsTheToken) {
    struct Caso {
        const char* layout;
        bool seguro;
        QByteArray contentType;
        QString corpoEsperado;
        const char* linhaLog;
        // The sent body as the log row may show it: "{}" in place of the form, and for Pathfind
        // the same JSON with the uuid masked.
        QString enviadoNoLog;
    };
    // The whole body is compared as text, so the order of the fields counts as well as their
    // encoding.
    const QString formulario = "password=" + net::urlEncoded(senha) + "&username=" + net::urlEncoded(usuario) +
                               "&grant_type=password";
    const QString json = QString(R"({"operationCode":"%1","userCode":"%2","uuid":"%3"})").arg(operador, usuario, senha);
    const Caso casos[] = {
        {"X", false, net::formContentType, formulario, "POST\t/oauth/token\ttoken\t200", "{}"},
        {"X", true, net::formContentType, formulario, "POST\t/oauth/token\ttoken\t200", "{}"},
        {"P", false, net::jsonContentType, json, "POST\t/pathfind/login\tlogin\t200",
         QString(R"({"operationCode":"%1","userCode":"%2","uuid":"%3"})").arg(operador, usuario,
                                                                             webservices::mascaraSegredo())},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(std::string(caso.layout) + (caso.seguro ? " https" : " http"));
        // Both statements make the passes independent: the row count below expects exactly one
        // login row, and a token kept from the previous pass could be reused instead of logging
        // in.
        Query(db(), "DELETE FROM VORTA_MAT.INTEGRACAO_LOG").exec();
        Query(db(), "UPDATE VORTA_MAT.INTEGRACAO_API SET TOKEN = NULL").exec();
        ASSERT_TRUE(inicia(caso.layout, {}, caso.seguro));
        ASSERT_TRUE(webservices::Autenticacao(*sessao, caso.layout, idApi));

        ASSERT_EQ(transporte->pedidos.size(), 1);
        const net::HttpRequest& pedido = transporte->pedidos[0];
        EXPECT_EQ(pedido.method, net::HttpRequest::Method::Post);
        EXPECT_EQ(pedido.contentType, caso.contentType);
        EXPECT_EQ(QString::fromUtf8(pedido.body), caso.corpoEsperado);
        // The credentials of a login travel in its body only, with neither a Basic header nor a
        // bearer token.
        EXPECT_FALSE(pedido.basic);
        EXPECT_TRUE(pedido.bearerToken.isEmpty());
        EXPECT_EQ(pedido.readTimeoutMs, 30000);
        EXPECT_TRUE(pedido.followRedirects);
        EXPECT_TRUE(sim->registrou(caso.linhaLog));
        // The simulator took the password and uuid from its environment, not from the process list.
        const std::string linhaDeComando = sim->linhaDeComando();
        // Finding the user name first proves that the command line was really read. Without it,
        // the missing password on the next line would also pass on an empty string.
        EXPECT_NE(linhaDeComando.find("--user " + usuario.toStdString()), std::string::npos);
        EXPECT_EQ(linhaDeComando.find(senha.toStdString()), std::string::npos);

        const QString token = tokenGuardado();
        EXPECT_FALSE(token.isEmpty());
        // The new token must reach both places: the client, which sends it with later requests,
        // and the account row, from which a later login can reuse it.
        EXPECT_EQ(cliente->tokenPortador(), token);
        const dbengine::DataSet linhas = logs();
        ASSERT_EQ(linhas.rowCount(), 1);
        EXPECT_EQ(linhas.value(0, "ID_INTEGRACAO_RECURSO").toInt(), idLogin);
        EXPECT_EQ(linhas.value(0, "IDENTIFICADOR").toString(), "Atualização Token INCLUSÃO");
        // A login has no record of its own to name, so its row carries the session's 4711, unlike
        // a group request, which logs its own chave.
        EXPECT_EQ(linhas.value(0, "CHAVE").toString(), "4711");
        EXPECT_EQ(linhas.value(0, "SITUACAO").toString(), "Integração Concluida");
        EXPECT_EQ(linhas.value(0, "JSON_ENVIO").toString(), caso.enviadoNoLog);
        EXPECT_EQ(linhas.value(0, "RESOLVE_INTEGRACAO").toInt(), 0);
        // A successful login is silent in the memo; only its log row tells of it.
        EXPECT_TRUE(memo.linhas().isEmpty());
        esperaSemSegredos();
    }
}

// For "T", Autenticacao succeeds without sending, storing or logging anything. The credentials
// show up only on the next request, as Basic authentication.
TEST_P(AutenticacaoTest, TrafegusUsesBasicAuthenticationWithoutALogin) {
    ASSERT_TRUE(inicia("T"));
    ASSERT_TRUE(webservices::Autenticacao(*sessao, "T", idApi));
    EXPECT_TRUE(transporte->pedidos.isEmpty());
    EXPECT_TRUE(tokenGuardado().isEmpty());
    EXPECT_EQ(logs().rowCount(), 0);

    // Every later request carries the account's user and password.
    webservices::RequisicaoIntegracao requisicao = grupo("Varejo");
    // The simulator answers this Basic request with 401. With the default setting that failure
    // would throw, and the assertions on the recorded request would not be reached.
    requisicao.encerraExecucao = false;
    EXPECT_FALSE(webservices::executaRequisicao(*sessao, idApi, requisicao));
    ASSERT_EQ(transporte->pedidos.size(), 1);
    ASSERT_TRUE(transporte->pedidos[0].basic);
    EXPECT_EQ(transporte->pedidos[0].basic->user, usuario);
    EXPECT_EQ(transporte->pedidos[0].basic->password, senha);
    EXPECT_EQ(estado.statusCode, 401);
}

// Moves the database server's clock instead of waiting. The offsets are in seconds: 119 * 60 =
// 7140 lies just inside the two hours (7200) and 121 * 60 = 7260 just outside.
TEST_P(AutenticacaoTest, TokenIsReusedForTwoHoursByTheServersClock) {
    for (const char* layout : {"X", "P"}) {
        SCOPED_TRACE(layout);
        // The previous layout leaves the clock 121 minutes ahead. Going back to 0 makes the
        // offsets below count from this pass's first login.
        hostdb::setServerClockOffset(db(), 0);
        Query(db(), "UPDATE VORTA_MAT.INTEGRACAO_API SET TOKEN = NULL").exec();
        ASSERT_TRUE(inicia(layout));
        ASSERT_TRUE(webservices::Autenticacao(*sessao, layout, idApi));
        const QString primeiro = tokenGuardado();
        ASSERT_EQ(transporte->pedidos.size(), 1);

        hostdb::setServerClockOffset(db(), 119 * 60);
        ASSERT_TRUE(webservices::Autenticacao(*sessao, layout, idApi));
        // The count is still 1, so the second call succeeded from the stored token without
        // contacting the server.
        EXPECT_EQ(transporte->pedidos.size(), 1);
        EXPECT_EQ(cliente->tokenPortador(), primeiro);
        EXPECT_EQ(tokenGuardado(), primeiro);

        hostdb::setServerClockOffset(db(), 121 * 60);
        ASSERT_TRUE(webservices::Autenticacao(*sessao, layout, idApi));
        EXPECT_EQ(transporte->pedidos.size(), 2);
        // The expired token is replaced in the account row too, not only in the client.
        EXPECT_NE(tokenGuardado(), primeiro);
        EXPECT_EQ(cliente->tokenPortador(), tokenGuardado());

        // The token kept is the one the requests carry.
        EXPECT_TRUE(webservices::executaRequisicao(*sessao, idApi, grupo("Varejo")));
        EXPECT_EQ(transporte->pedidos.last().bearerToken, tokenGuardado());
    }
}

// Autenticacao itself only fills estado and writes the red memo line. The log row appears once
// encerraExecucaoComFalha runs, which takes the identifier from estado, so the two calls are
// checked one after the other.
TEST_P(AutenticacaoTest, AFailedLoginIsReportedAndLoggedByTheRun) {
    struct Caso {
        const char* descricao;
        const char* layout;
        QString falhas;
        QString senhaDaConta; // empty: the right one
        int status;
    };
    // The last case answers 200, yet the login fails because the answer holds no usable token:
    // success depends on the token as well as on the status.
    const Caso casos[] = {
        {"wrong password", "X", {}, credencialNova(), 401},
        {"refused", "P", "login=refuse", {}, 401},
        {"server error", "X", "token=http500", {}, 500},
        {"answer without access_token", "X", "token=malformed", {}, 200},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.descricao);
        Query(db(), "DELETE FROM VORTA_MAT.INTEGRACAO_LOG").exec();
        // The password is written on every pass, since the "wrong password" case leaves a
        // different one in the row. The simulator keeps expecting senha, which is what makes that
        // case fail.
        Query(db(), "UPDATE VORTA_MAT.INTEGRACAO_API SET TOKEN = NULL, SENHA = :SENHA")
            .bind("SENHA", caso.senhaDaConta.isEmpty() ? senha : caso.senhaDaConta)
            .exec();
        // Assigned in place, so the objects the session works on stay the same while the lines and
        // state of the previous case disappear.
        memo = {};
        estado = {};
        ASSERT_TRUE(inicia(caso.layout, caso.falhas));

        EXPECT_FALSE(webservices::Autenticacao(*sessao, caso.layout, idApi));
        EXPECT_EQ(estado.statusCode, caso.status);
        EXPECT_EQ(estado.identificador, "Validação Token Pendente");
        // The Pathfind body without its uuid.
        const QString enviado =
            caso.layout == QString("X")
                ? "{}"
                : QString(R"({"operationCode":"%1","userCode":"%2","uuid":"%3"})")
                      .arg(operador, usuario, webservices::mascaraSegredo());
        EXPECT_EQ(estado.jsonEnvio, enviado);
        EXPECT_TRUE(estado.erro);
        ASSERT_EQ(memo.linhas().size(), 1);
        EXPECT_TRUE(memo.linhas()[0].texto.startsWith("Erro ao executar ")) << memo.linhas()[0].texto.toStdString();
        EXPECT_EQ(memo.linhas()[0].cor, ops::CorMemo::Vermelho);
        EXPECT_TRUE(tokenGuardado().isEmpty());
        EXPECT_TRUE(cliente->tokenPortador().isEmpty());
        // Nothing is logged yet; a row at this point would make two for one failure after the next
        // call.
        EXPECT_EQ(logs().rowCount(), 0);

        webservices::encerraExecucaoComFalha(*sessao, idApi, "Authenticate", webservices::OperacaoAbortada());
        const dbengine::DataSet linhas = logs();
        ASSERT_EQ(linhas.rowCount(), 1);
        EXPECT_EQ(linhas.value(0, "IDENTIFICADOR").toString(), "Validação Token Pendente INCLUSÃO");
        EXPECT_EQ(linhas.value(0, "JSON_RETORNO").toString(), "Operation aborted");
        // The flag follows the HTTP status, not the failure: 401 and 500 give 1, while the 200
        // without a token gives 0.
        EXPECT_EQ(linhas.value(0, "RESOLVE_INTEGRACAO").toInt(), caso.status == 200 ? 0 : 1);
        EXPECT_EQ(memo.linhas().last().texto, "Operation aborted");
        EXPECT_EQ(memo.linhas().last().cor, ops::CorMemo::Preto);
        esperaSemSegredos();
    }
}

TEST_P(AutenticacaoTest, AMissingLoginResourceSendsNothing) {
    ASSERT_TRUE(inicia("X"));
    // Has to come after inicia, which registers this resource.
    Query(db(), "DELETE FROM VORTA_MAT.INTEGRACAO_RECURSO WHERE ID_INTEGRACAO_RECURSO = :ID").bind("ID", idLogin).exec();
    EXPECT_FALSE(webservices::Autenticacao(*sessao, "X", idApi));
    EXPECT_TRUE(transporte->pedidos.isEmpty());
    // No server answered here; 999 is the status set locally when the resource is missing.
    EXPECT_EQ(estado.statusCode, 999);
    EXPECT_EQ(estado.identificador, "Autenticação Pendente");
    ASSERT_EQ(memo.linhas().size(), 1);
    EXPECT_EQ(memo.linhas()[0].texto, "Atenção, recurso login não parametrizado no Console de Integração");
}

TEST_P(AutenticacaoTest, ASuccessfulRequestRunsItsEffectAndIsLogged) {
    ASSERT_TRUE(inicia("X"));
    ASSERT_TRUE(webservices::Autenticacao(*sessao, "X", idApi));
    QString idGrupo;
    webservices::RequisicaoIntegracao requisicao = grupo("Atacado & Varejo");
    // Captures idGrupo by reference. The effect runs before executaRequisicao returns, so the id
    // can be checked right after the call.
    requisicao.efeitoBanco = [&](const webservices::RespostaIntegracao& resposta) {
        idGrupo = resposta.campo("data");
    };
    ASSERT_TRUE(webservices::executaRequisicao(*sessao, idApi, requisicao));

    EXPECT_FALSE(idGrupo.isEmpty());
    EXPECT_EQ(estado.statusCode, 200);
    const net::HttpRequest& pedido = transporte->pedidos.last();
    EXPECT_TRUE(pedido.url.endsWith("/api/v1/grupos-referencia")) << pedido.url.toStdString();
    EXPECT_EQ(pedido.contentType, net::jsonContentType);
    EXPECT_EQ(pedido.bearerToken, tokenGuardado());
    EXPECT_EQ(pedido.readTimeoutMs, 30000);
    // Only the progress line and the success line: the login before them added none.
    ASSERT_EQ(memo.linhas().size(), 2);
    EXPECT_EQ(memo.linhas()[0].texto, "Enviando Tipo Cliente...");
    EXPECT_EQ(memo.linhas()[0].cor, ops::CorMemo::Preto);
    EXPECT_EQ(memo.linhas()[1].texto, "Tipo Cliente enviado.");
    EXPECT_EQ(memo.linhas()[1].cor, ops::CorMemo::Verde);
    const dbengine::DataSet linhas = logs();
    // Row 0 is the login and row 1 the group request, whose CHAVE is the request's "12" rather
    // than the session's 4711.
    ASSERT_EQ(linhas.rowCount(), 2);
    EXPECT_EQ(linhas.value(1, "ID_INTEGRACAO_RECURSO").toInt(), idGrupos);
    EXPECT_EQ(linhas.value(1, "IDENTIFICADOR").toString(), "Envio de Tipo Cliente Concluído INCLUSÃO");
    EXPECT_EQ(linhas.value(1, "CHAVE").toString(), "12");
    EXPECT_EQ(linhas.value(1, "JSON_ENVIO").toString(), R"({"nome":"Atacado & Varejo"})");
    // The second alternative accepts the id in any notation, so an answer that gives it as an
    // unquoted number passes too.
    EXPECT_TRUE(linhas.value(1, "JSON_RETORNO").toString().contains("\"data\":\"" + idGrupo + "\"") ||
                linhas.value(1, "JSON_RETORNO").toString().contains(idGrupo));
    EXPECT_EQ(linhas.value(1, "SITUACAO").toString(), "Integração Concluida");
    EXPECT_TRUE(sim->registrou("POST\t/api/v1/grupos-referencia\tgrupos-referencia\t200"));
}

TEST_P(AutenticacaoTest, EachFailedRequestTakesTheFailurePath) {
    struct Caso {
        const char* descricao;
        QString falhas;
        int tempoLimiteMs;
        int status;
        const char* situacao;
    };
    // The situation is derived from the HTTP status alone. "refused" and "malformed" arrive with
    // 200 and are logged as "Integração Concluida" although the request failed; the time-out has
    // no answer at all, hence status 0 and "ERRO DESCONHECIDO".
    const Caso casos[] = {
        {"refused", "grupos-referencia=refuse", 30000, 200, "Integração Concluida"},
        {"server error", "grupos-referencia=http500", 30000, 500, "Integração Pendente (Servidor)"},
        {"malformed", "grupos-referencia=malformed", 30000, 200, "Integração Concluida"},
        {"slower than the time-out", "grupos-referencia=slow:3000", 500, 0, "ERRO DESCONHECIDO"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.descricao);
        Query(db(), "DELETE FROM VORTA_MAT.INTEGRACAO_LOG").exec();
        // Forces a real login in each pass, which the row count of 2 below relies on.
        Query(db(), "UPDATE VORTA_MAT.INTEGRACAO_API SET TOKEN = NULL").exec();
        memo = {};
        estado = {};
        ASSERT_TRUE(inicia("X", caso.falhas));
        ASSERT_TRUE(webservices::Autenticacao(*sessao, "X", idApi));
        // Set after the login, so only the group request runs under the short limit. In the last
        // case the answer takes 3000 ms against a limit of 500 ms.
        cliente->defineTempoLimite(caso.tempoLimiteMs);
        bool efeito = false;
        webservices::RequisicaoIntegracao requisicao = grupo("Varejo");
        requisicao.efeitoBanco = [&](const webservices::RespostaIntegracao&) { efeito = true; };

        EXPECT_THROW(webservices::executaRequisicao(*sessao, idApi, requisicao), webservices::OperacaoAbortada);
        // The database effect must not run for a failed request, even when the status was 200.
        EXPECT_FALSE(efeito);
        EXPECT_EQ(estado.statusCode, caso.status);
        EXPECT_EQ(estado.jsonEnvio, R"({"nome":"Varejo"})");
        EXPECT_EQ(estado.identificador, "Envio de Tipo Cliente Pendente");
        EXPECT_TRUE(estado.erro);
        ASSERT_EQ(memo.linhas().size(), 2);
        const ops::LinhaMemo falha = memo.linhas()[1];
        EXPECT_TRUE(falha.texto.startsWith("Erro ao enviar Tipo Cliente: ")) << falha.texto.toStdString();
        EXPECT_TRUE(falha.texto.endsWith(" Verifique!"));
        // The literal is the opening and closing text with nothing between them, so a longer line
        // proves that a reason was included.
        EXPECT_GT(falha.texto.size(), QString("Erro ao enviar Tipo Cliente:  Verifique!").size());
        EXPECT_EQ(falha.cor, ops::CorMemo::Vermelho);

        webservices::encerraExecucaoComFalha(*sessao, idApi, requisicao.recurso, webservices::OperacaoAbortada());
        const dbengine::DataSet linhas = logs();
        ASSERT_EQ(linhas.rowCount(), 2); // the login and the failure
        EXPECT_EQ(linhas.value(1, "ID_INTEGRACAO_RECURSO").toInt(), idGrupos);
        EXPECT_EQ(linhas.value(1, "IDENTIFICADOR").toString(), "Envio de Tipo Cliente Pendente INCLUSÃO");
        // The failure is logged for the run, so the key is the session's 4711 and not the
        // request's "12".
        EXPECT_EQ(linhas.value(1, "CHAVE").toString(), "4711");
        EXPECT_EQ(linhas.value(1, "SITUACAO").toString(), caso.situacao);
        EXPECT_EQ(linhas.value(1, "JSON_ENVIO").toString(), R"({"nome":"Varejo"})");
        EXPECT_EQ(linhas.value(1, "JSON_RETORNO").toString(), "Operation aborted");
        esperaSemSegredos();
    }
}

// Counterpart of the time-out case: a delay of 300 ms under a limit of 5000 ms is merely slow and
// must not count as a failure.
TEST_P(AutenticacaoTest, AnAnswerWithinTheTimeOutSucceeds) {
    ASSERT_TRUE(inicia("X", "grupos-referencia=slow:300"));
    ASSERT_TRUE(webservices::Autenticacao(*sessao, "X", idApi));
    cliente->defineTempoLimite(5000);
    EXPECT_TRUE(webservices::executaRequisicao(*sessao, idApi, grupo("Varejo")));
}

TEST_P(AutenticacaoTest, AMissingResourceEndsTheOperationWithoutARequest) {
    ASSERT_TRUE(inicia("X"));
    ASSERT_TRUE(webservices::Autenticacao(*sessao, "X", idApi));
    webservices::RequisicaoIntegracao requisicao = grupo("Varejo");
    // This name is never registered, so the lookup fails before a request is built. The same
    // request is tried with both settings of encerraExecucao: first it throws, then it returns
    // false.
    requisicao.recurso = "confirmarCarregamento";
    EXPECT_THROW(webservices::executaRequisicao(*sessao, idApi, requisicao), webservices::OperacaoAbortada);
    requisicao.encerraExecucao = false;
    EXPECT_FALSE(webservices::executaRequisicao(*sessao, idApi, requisicao));
    EXPECT_EQ(transporte->pedidos.size(), 1); // the login only
    EXPECT_EQ(estado.statusCode, 999);
    EXPECT_EQ(memo.linhas().last().texto, "Atenção, recurso login não parametrizado no Console de Integração");
}

// The same refusal that throws in the failure cases above; here the caller gets false and can
// carry on, with the pending identifier still left in estado.
TEST_P(AutenticacaoTest, AFailureThatDoesNotEndTheRunReturnsFalse) {
    ASSERT_TRUE(inicia("X", "grupos-referencia=refuse"));
    ASSERT_TRUE(webservices::Autenticacao(*sessao, "X", idApi));
    webservices::RequisicaoIntegracao requisicao = grupo("Varejo");
    requisicao.encerraExecucao = false;
    EXPECT_FALSE(webservices::executaRequisicao(*sessao, idApi, requisicao));
    EXPECT_EQ(estado.identificador, "Envio de Tipo Cliente Pendente");
}

// The cases cover a marker used twice, ":id" listed ahead of the longer ":id_viagem" without
// eating its beginning, a value with reserved characters ("a b/c&d" becomes "a%20b%2Fc%26d"), and
// a port whose colon is no marker.
TEST(Marcadores, ReplacedAsWholeWordsAndEncoded) {
    struct Caso {
        const char* url;
        QList<QPair<QString, QString>> marcadores;
        const char* esperado;
    };
    const Caso casos[] = {
        {"https://h.invalid/v/:id/itens/:id", {{":id", "5"}}, "https://h.invalid/v/5/itens/5"},
        {"https://h.invalid/v/:id_viagem/:id", {{":id", "5"}, {":id_viagem", "9"}}, "https://h.invalid/v/9/5"},
        {"https://h.invalid/r?rota=:idRoute", {{":idRoute", "a b/c&d"}}, "https://h.invalid/r?rota=a%20b%2Fc%26d"},
        {"https://h.invalid:8443/x", {{":id", "5"}}, "https://h.invalid:8443/x"},
    };
    for (const Caso& caso : casos)
        EXPECT_EQ(webservices::substituiMarcadores(caso.url, caso.marcadores), caso.esperado) << caso.url;
}

// Besides the two valid answers, each case must give no value rather than an empty or converted
// one: another field name, an empty text, a number, an array instead of an object, JSON cut off
// midway and an empty answer.
TEST(TokenDoLogin, OnlyANonEmptyTextField) {
    struct Caso {
        const char* resposta;
        const char* campo;
        std::optional<QString> esperado;
    };
    const Caso casos[] = {
        {R"({"access_token": "abc", "token_type": "bearer"})", "access_token", "abc"},
        {R"({"token": "xyz"})", "token", "xyz"},
        {R"({"token": "xyz"})", "access_token", std::nullopt},
        {R"({"access_token": ""})", "access_token", std::nullopt},
        {R"({"access_token": 5})", "access_token", std::nullopt},
        {R"(["access_token"])", "access_token", std::nullopt},
        {R"({"access_token": "ab)", "access_token", std::nullopt},
        {"", "token", std::nullopt},
    };
    for (const Caso& caso : casos)
        EXPECT_EQ(webservices::tokenDoLogin(caso.resposta, caso.campo), caso.esperado) << caso.resposta;
}

// GoogleTest does not run TEST_P cases without an instantiation. The two plain TEST suites above
// do not depend on it, as they use neither the database nor the simulator.
INSTANTIATE_ENGINE_TEST_SUITE_P(AutenticacaoTest);

} // namespace
