// The API registry and the integration log on both engines.
#include "dbengine/errors.h"
#include "dbengine/query.h"
#include "enginetest.h"
#include "hostdb/hostdb.h"
#include "operations/memo.h"
#include "webservices/logintegracao.h"
#include "webservices/registro.h"

#include <QLocale>
#include <QRegularExpression>
#include <QUuid>
#include <gtest/gtest.h>

using dbengine::Query;

namespace {

// A fresh credential per test: no password is written into the tests.
QString credencialNova() {
    // The form without braces is only hex digits and hyphens, so a credential can be pasted into a
    // JSON string without escaping, as the masking test does.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Account 1 is complete; account 2 has no password, account 3 no user. Each has its login
// resource; account 1 also "confirmarCarregamento", last used at a known time.
class RegistroTest : public EngineTest {
protected:
    // The credentials are generated before account 1 is inserted, because the tests later compare
    // what they read back with these same members.
    void prepareDatabase() override {
        senha = credencialNova();
        token = credencialNova();
        // The blanks around user and password are deliberate. The lookup test expects both back
        // without them, so tidying these literals would drop the check that the values are
        // trimmed.
        insereApi(1, "Ravex", " joao ", " " + senha + " ", token);
        insereApi(2, "Sem senha", "maria", "", "");
        insereApi(3, "Sem usuario", "", credencialNova(), "");
        // An empty pointer stands for a resource never used. The token test relies on it for the
        // missing validity, and another test checks that it stays empty.
        insereRecurso(10, 1, "Authenticate", "https://ravex.invalid/login", {});
        // The ":id_viagem" part reaches the database inside a bound value, so it is plain text and
        // not a parameter of the INSERT. The lookup must return it unreplaced.
        insereRecurso(11, 1, "confirmarCarregamento", "https://ravex.invalid/viagem/:id_viagem",
                      "05/03/2026 14:07:09");
        insereRecurso(20, 2, "Authenticate", "https://outro.invalid/login", {});
        insereRecurso(30, 3, "Authenticate", "https://outro.invalid/login", {});
    }

    // An empty user or password makes an account incomplete. DOMINIO is the same padded text for
    // every account and comes back trimmed as the operator.
    void insereApi(int id, const QString& nome, const QString& usuario, const QString& senhaApi,
                   const QString& tokenApi) {
        Query(db(),
              "INSERT INTO VORTA_MAT.INTEGRACAO_API (ID_INTEGRACAO_API, NOME, DOMINIO, USUARIO, SENHA, TOKEN)"
              " VALUES (:ID, :NOME, ' OPER ', :USUARIO, :SENHA, :TOKEN)")
            .bind("ID", id)
            .bind("NOME", nome)
            .bind("USUARIO", usuario)
            .bind("SENHA", senhaApi)
            .bind("TOKEN", tokenApi)
            .exec();
    }

    // The URL goes into STORED_PROCEDURE, which the lookup returns as "recurso". FREQUENCIA is
    // fixed at 5, the number the token test reads back.
    void insereRecurso(int id, int api, const QString& nome, const QString& url, const QString& ponteiro) {
        Query(db(), "INSERT INTO VORTA_MAT.INTEGRACAO_RECURSO (ID_INTEGRACAO_RECURSO, ID_INTEGRACAO_API, "
                    "NOME_RECURSO,"
                    " STORED_PROCEDURE, PONTEIRO_INTEGRACAO, FREQUENCIA) VALUES (:ID, :API, :NOME, :URL, "
                    ":PONTEIRO, 5)")
            .bind("ID", id)
            .bind("API", api)
            .bind("NOME", nome)
            .bind("URL", url)
            .bind("PONTEIRO", ponteiro)
            .exec();
    }

    // Ordering by the log's key keeps row numbers stable, so the tests can address a row by its
    // index.
    dbengine::DataSet logs() {
        return Query(
                   db(),
                   "SELECT ID_INTEGRACAO_RECURSO, TIMESTAMP_LOG, IDENTIFICADOR, CHAVE, SITUACAO, JSON_ENVIO,"
                   " JSON_RETORNO, MENSAGEM_RETORNO, RESOLVE_INTEGRACAO FROM VORTA_MAT.INTEGRACAO_LOG"
                   " ORDER BY ID_INTEGRACAO_LOG")
            .open();
    }

    // Reads the column directly and not through the webservices functions, so a test sees the
    // stored text itself. A NULL and an empty pointer both come back as an empty string.
    QString ponteiro(int recurso) {
        return Query(db(), "SELECT PONTEIRO_INTEGRACAO FROM VORTA_MAT.INTEGRACAO_RECURSO WHERE "
                           "ID_INTEGRACAO_RECURSO = :R")
            .bind("R", recurso)
            .scalar()
            .toString();
    }

    QString senha;
    QString token;
};

TEST_P(RegistroTest, FindsTheResourceWhateverTheCaseOfItsName) {
    for (const QString nome : {"confirmarCarregamento", "CONFIRMARCARREGAMENTO", "confirmarcarregamento"}) {
        // Memo and state are new for each spelling, so nothing left by one lookup can affect the
        // checks of the next.
        ops::MemoGravado memo;
        webservices::EstadoIntegracao estado;
        const auto recurso = webservices::consultaRecurso(db(), 1, nome, memo, estado);
        // This has to be an ASSERT: the lines below dereference the result.
        ASSERT_TRUE(recurso) << nome.toStdString();
        EXPECT_EQ(recurso->idIntegracaoRecurso, 11);
        EXPECT_EQ(recurso->idIntegracaoApi, 1);
        EXPECT_EQ(recurso->integracao, "Ravex");
        EXPECT_EQ(recurso->operador, "OPER");
        EXPECT_EQ(recurso->usuario, "joao");
        EXPECT_EQ(recurso->senha, senha);
        EXPECT_EQ(recurso->token, token);
        // The name comes back in upper case whichever spelling was asked for, although the row
        // stores it in mixed case.
        EXPECT_EQ(recurso->nomeRecurso, "CONFIRMARCARREGAMENTO");
        EXPECT_EQ(recurso->recurso, "https://ravex.invalid/viagem/:id_viagem");
        EXPECT_EQ(recurso->dataInicial, "05/03/2026 14:07:09");
        EXPECT_TRUE(memo.linhas().isEmpty());
        EXPECT_EQ(estado.statusCode, 0);
    }
}

TEST_P(RegistroTest, MissingResourceAndAccountWithoutCredentialsFailAlike) {
    struct Caso {
        const char* descricao;
        qint64 api;
        QString nome;
    };
    // The second case needs the lookup to match account and name together: the name exists, but
    // only under account 1. The third and fourth have a matching resource row and fail on the
    // account's empty credential alone.
    const Caso casos[] = {
        {"resource not registered", 1, "EnviaPedido"},
        {"resource of another account", 2, "confirmarCarregamento"},
        {"account without password", 2, "Authenticate"},
        {"account without user", 3, "Authenticate"},
        {"unknown account", 9, "Authenticate"},
    };
    for (const Caso& caso : casos) {
        ops::MemoGravado memo;
        webservices::EstadoIntegracao estado;
        // Filled beforehand so that the isEmpty check below proves a failed lookup clears the old
        // request text.
        estado.jsonEnvio = "{\"antes\": 1}";
        EXPECT_FALSE(webservices::consultaRecurso(db(), caso.api, caso.nome, memo, estado)) << caso.descricao;
        ASSERT_EQ(memo.linhas().size(), 1) << caso.descricao;
        // The text speaks of the login resource in every case, even when another resource was
        // asked for.
        EXPECT_EQ(memo.linhas()[0].texto,
                  "Atenção, recurso login não parametrizado no Console de Integração");
        EXPECT_EQ(memo.linhas()[0].cor, ops::CorMemo::Vermelho);
        EXPECT_EQ(estado.statusCode, 999) << caso.descricao;
        EXPECT_EQ(estado.identificador, "Autenticação Pendente");
        EXPECT_TRUE(estado.jsonEnvio.isEmpty());
        EXPECT_TRUE(estado.erro);
    }
}

// The pointer 14:07:09 plus two hours gives 16:07:09. The checks sit a minute to either side: 119
// minutes is 16:06:09 and still valid, 121 minutes is 16:08:09 and expired.
TEST_P(RegistroTest, TokenIsValidForTwoHoursAfterThePointer) {
    const auto token = webservices::consultaToken(db(), 1, "CONFIRMARCARREGAMENTO");
    ASSERT_TRUE(token);
    // The local variable hides the fixture's member of the same name, so "this->" is needed to
    // reach the expected credential.
    EXPECT_EQ(token->token, this->token);
    EXPECT_EQ(token->integracao, "Ravex");
    EXPECT_EQ(token->validadeToken(), "05/03/2026 16:07:09");
    EXPECT_EQ(token->frequencia.toInt(), 5);
    const QDateTime ponteiro = webservices::lePonteiro("05/03/2026 14:07:09");
    EXPECT_TRUE(token->reutilizavel(ponteiro.addSecs(119 * 60)));
    EXPECT_FALSE(token->reutilizavel(ponteiro.addSecs(121 * 60)));

    // Never used: no pointer, no validity.
    const auto login = webservices::consultaToken(db(), 1, "authenticate");
    ASSERT_TRUE(login);
    EXPECT_TRUE(login->validadeToken().isEmpty());
    EXPECT_FALSE(login->reutilizavel(ponteiro));
    // An unknown name gives no result at all, whereas a registered resource without a pointer
    // gives a result that has no validity.
    EXPECT_FALSE(webservices::consultaToken(db(), 1, "Inexistente"));
}

TEST_P(RegistroTest, LogRowAndPointerInTheFixedFormatByTheServersClock) {
    // The server runs three days and an hour behind the workstation, whose locale writes dates
    // otherwise.
    hostdb::setServerClockOffset(db(), -(3 * 24 + 1) * 3600);
    // A default-constructed QLocale copies the current default, which is what allows it to be
    // restored below.
    const QLocale anterior;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDateTime antes = webservices::dataHoraServidor(db());

    webservices::ChamadaLog chamada;
    chamada.recurso = "CONFIRMARCARREGAMENTO";
    chamada.tipo = webservices::TipoLog::Inclusao;
    chamada.identificador = "Envio de Produto Concluído";
    chamada.resposta = R"({"success": true, "data": 77})";
    chamada.enviado = R"({"codigo": 5})";
    chamada.chave = "4711";
    chamada.status = 200;
    chamada.idApi = 1;
    const bool gravado = webservices::GravarLogIntegracao(db(), chamada);
    const QDateTime depois = webservices::dataHoraServidor(db());
    // Restored before the first ASSERT, since a failing ASSERT leaves the function and would pass
    // the changed locale on to later tests. For the same reason the result of the write is kept in
    // a variable and checked only afterwards.
    QLocale::setDefault(anterior);
    ASSERT_TRUE(gravado);

    const dbengine::DataSet linhas = logs();
    ASSERT_EQ(linhas.rowCount(), 1);
    EXPECT_EQ(linhas.value(0, "ID_INTEGRACAO_RECURSO").toInt(), 11);
    EXPECT_EQ(linhas.value(0, "IDENTIFICADOR").toString(), "Envio de Produto Concluído INCLUSÃO");
    EXPECT_EQ(linhas.value(0, "CHAVE").toString(), "4711");
    EXPECT_EQ(linhas.value(0, "SITUACAO").toString(), "Integração Concluida");
    EXPECT_EQ(linhas.value(0, "RESOLVE_INTEGRACAO").toInt(), 0);
    EXPECT_EQ(linhas.value(0, "JSON_ENVIO").toString(), chamada.enviado);
    EXPECT_EQ(linhas.value(0, "JSON_RETORNO").toString(), chamada.resposta);
    EXPECT_EQ(linhas.value(0, "MENSAGEM_RETORNO").toString(), chamada.resposta);
    const QDateTime momento = linhas.value(0, "TIMESTAMP_LOG").toDateTime();
    // Both bounds are server readings taken around the write. A workstation time would lie 73
    // hours, or 262800 seconds, later and break the upper bound.
    EXPECT_GE(momento, antes);
    EXPECT_LE(momento, depois);

    const QString texto = ponteiro(11);
    // Log row and pointer must carry the same instant; two separate clock readings could differ by
    // a second.
    EXPECT_EQ(texto, webservices::textoPonteiro(momento));
    EXPECT_TRUE(QRegularExpression("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d$").match(texto).hasMatch())
        << texto.toStdString();
    // The text has no fraction of a second, so this equality also requires the logged timestamp to
    // be in whole seconds.
    EXPECT_EQ(webservices::lePonteiro(texto), momento);

    // The token is reusable for two hours by the server's clock, not the workstation's.
    const auto token = webservices::consultaToken(db(), 1, "confirmarCarregamento");
    ASSERT_TRUE(token);
    // Writing the log moved the pointer from the fixture's date to now, and that is what makes the
    // token reusable again.
    EXPECT_TRUE(token->reutilizavel(webservices::dataHoraServidor(db())));
    EXPECT_FALSE(token->reutilizavel(momento.addSecs(121 * 60)));
    EXPECT_EQ(webservices::buscaRecurso(db(), 1, "confirmarCarregamento")->dataInicial, texto);
}

TEST_P(RegistroTest, NothingIsWrittenForAResourceNotInTheRegistry) {
    webservices::ChamadaLog chamada;
    chamada.recurso = "EnviaPedido";
    chamada.status = 500;
    chamada.idApi = 1;
    EXPECT_FALSE(webservices::GravarLogIntegracao(db(), chamada));
    chamada.recurso = "Authenticate";
    chamada.idApi = 9;
    EXPECT_FALSE(webservices::GravarLogIntegracao(db(), chamada));
    EXPECT_EQ(logs().rowCount(), 0);
    // Resource 10 is account 1's "Authenticate". The second call used that name with an unknown
    // account and must not have touched it.
    EXPECT_TRUE(ponteiro(10).isEmpty());
}

// Account 2 fails consultaRecurso for its empty password, yet the log must still find its resource
// 20. Finding the resource for logging therefore cannot depend on complete credentials.
TEST_P(RegistroTest, AFailureOfAnAccountWithoutPasswordIsStillLogged) {
    webservices::ChamadaLog chamada;
    chamada.recurso = "authenticate";
    chamada.identificador = "Autenticação Pendente";
    chamada.resposta = "Operation aborted";
    chamada.status = 999;
    chamada.idApi = 2;
    ASSERT_TRUE(webservices::GravarLogIntegracao(db(), chamada));
    const dbengine::DataSet linhas = logs();
    ASSERT_EQ(linhas.rowCount(), 1);
    EXPECT_EQ(linhas.value(0, "ID_INTEGRACAO_RECURSO").toInt(), 20);
    EXPECT_EQ(linhas.value(0, "SITUACAO").toString(), "Integração Pendente (Cliente)");
    EXPECT_EQ(linhas.value(0, "RESOLVE_INTEGRACAO").toInt(), 1);
}

TEST_P(RegistroTest, SecretsAreMaskedInTheLog) {
    webservices::ChamadaLog chamada;
    chamada.recurso = "Authenticate";
    // The kind is left unset here, and the last check expects INCLUSÃO, so that is the default of
    // a ChamadaLog.
    chamada.identificador = "Atualização Token";
    chamada.enviado = R"({"operationCode": "OPER", "userCode": "joao", "uuid": ")" + senha + "\"}";
    // The value under "token" is new and stored nowhere, so it can't be recognised by comparing it
    // with the account's credentials. The password and the stored token appear in the middle of a
    // message.
    chamada.resposta = "{\"token\": \"" + credencialNova() + "\", \"mensagem\": \"senha " + senha +
                       " aceita, Bearer " + token + "\"}";
    chamada.status = 200;
    chamada.idApi = 1;
    webservices::MascaraSegredos mascara;
    // This secret is known only through the mask passed in. It is appended after the closing
    // brace, outside any JSON field, so only its value can give it away.
    const QString outroSegredo = credencialNova();
    mascara.acrescenta(outroSegredo);
    chamada.chave = "0";
    chamada.resposta += " " + outroSegredo;
    ASSERT_TRUE(webservices::GravarLogIntegracao(db(), chamada, mascara));

    const dbengine::DataSet linhas = logs();
    ASSERT_EQ(linhas.rowCount(), 1);
    // Operator and user stay readable. Each secret becomes eight asterisks, whatever its length.
    EXPECT_EQ(linhas.value(0, "JSON_ENVIO").toString(),
              R"({"operationCode": "OPER", "userCode": "joao", "uuid": "********"})");
    EXPECT_EQ(linhas.value(0, "JSON_RETORNO").toString(),
              R"({"token": "********", "mensagem": "senha ******** aceita, Bearer ********"} ********)");
    EXPECT_EQ(linhas.value(0, "MENSAGEM_RETORNO").toString(), linhas.value(0, "JSON_RETORNO").toString());
    EXPECT_EQ(linhas.value(0, "IDENTIFICADOR").toString(), "Atualização Token INCLUSÃO");
}

TEST_P(RegistroTest, SequenceGivesTheNextValueOrNamesTheMissingSequence) {
    const double primeiro = webservices::Sequence(" VORTA_MAT.SQ_INTEGRACAO_LOG ");
    // Blanks and case are ignored, so both calls reach the same sequence. The check asks only for
    // a greater value, not for the first plus one.
    EXPECT_GT(webservices::Sequence("vorta_mat.sq_integracao_log"), primeiro);
    try {
        webservices::Sequence("VORTA_MAT.SQ_INEXISTENTE");
        // Without this line a call that returned normally would skip the catch block and the test
        // would pass.
        ADD_FAILURE() << "a missing sequence gave a value";
    } catch (const dbengine::DatabaseError& erro) {
        EXPECT_EQ(erro.message(), "Sequence VORTA_MAT.SQ_INEXISTENTE não existe!");
    }
}

// The TEST_P bodies above run only through this instantiation. The tests below call pure functions
// without a database, so they are plain TESTs outside the fixture.
INSTANTIATE_ENGINE_TEST_SUITE_P(RegistroTest);

TEST(LogIntegracaoTest, ResultClassByStatus) {
    struct Caso {
        int status;
        const char* situacao;
        int resolve;
    };
    // The values sit on the edges of the classes: 199/200, 299/300, 414/415, 511/512. The classes
    // are not plain hundreds, since 415 and 512 are already unknown, while 999 counts as a client
    // error. Only the concluded class has 0 as its resolve flag; unknown codes get 1.
    const Caso casos[] = {
        {200, "Integração Concluida", 0},
        {201, "Integração Concluida", 0},
        {299, "Integração Concluida", 0},
        {300, "Integração Pendente (Cliente)", 1},
        {401, "Integração Pendente (Cliente)", 1},
        {414, "Integração Pendente (Cliente)", 1},
        {999, "Integração Pendente (Cliente)", 1},
        {415, "ERRO DESCONHECIDO", 1},
        {500, "Integração Pendente (Servidor)", 1},
        {511, "Integração Pendente (Servidor)", 1},
        {512, "ERRO DESCONHECIDO", 1},
        {199, "ERRO DESCONHECIDO", 1},
        {0, "ERRO DESCONHECIDO", 1},
        {-1, "ERRO DESCONHECIDO", 1},
    };
    for (const Caso& caso : casos) {
        const webservices::ClasseResultado classe = webservices::classeResultado(caso.status);
        // The expected texts are UTF-8 literals with accents, so they are decoded explicitly
        // before the comparison.
        EXPECT_EQ(classe.situacao, QString::fromUtf8(caso.situacao)) << caso.status;
        EXPECT_EQ(classe.resolveIntegracao, caso.resolve) << caso.status;
    }
}

TEST(LogIntegracaoTest, KindWordsFollowTheStep) {
    using webservices::TipoLog;
    struct Caso {
        TipoLog tipo;
        const char* identificador;
        const char* esperado;
    };
    // The kind's word follows the step after one blank. The last case has no step text and must
    // give "CONSULTA" alone, without a leading blank.
    const Caso casos[] = {
        {TipoLog::Inclusao, "Envio de Produto Concluído", "Envio de Produto Concluído INCLUSÃO"},
        {TipoLog::Alteracao, "Envio de Pedido Concluído", "Envio de Pedido Concluído ALTERAÇÃO"},
        {TipoLog::Consulta, "Consulta Rotas", "Consulta Rotas CONSULTA"},
        {TipoLog::Exclusao, "Exclusão de Rota", "Exclusão de Rota EXCLUSÃO"},
        {TipoLog::Patch, "Rota", "Rota PATCH"},
        {TipoLog::Consulta, "", "CONSULTA"},
    };
    for (const Caso& caso : casos)
        EXPECT_EQ(webservices::identificadorLog(QString::fromUtf8(caso.identificador), caso.tipo),
                  QString::fromUtf8(caso.esperado));
}

} // namespace
