// The opening of a web-service run on both engines: the company's parameters (with company 1's
// row behind a company that has none), the validation rules, and the dispatcher that logs in and
// then runs the operation, logging the error that ends it.
#include "dbengine/query.h"
#include "enginetest.h"
#include "operations/memo.h"
#include "webservices/logintegracao.h"
#include "webservices/operacaoabortada.h"
#include "webservices/operacaointegracao.h"
#include "webservices/registro.h"

#include <QUuid>
#include <gtest/gtest.h>

using dbengine::Query;
using webservices::ParametrosIntegracao;

namespace {

// Basic-authentication logins send nothing; any request here is a fault of the run.
class TransporteProibido : public net::HttpTransport {
public:
    // Counts the request and answers 500 rather than failing on the spot; a test then checks
    // enviados to prove that nothing was sent.
    net::HttpResponse send(const net::HttpRequest& request) override {
        ++enviados;
        net::HttpResponse resposta;
        resposta.status = 500;
        static_cast<void>(request);
        return resposta;
    }
    int enviados = 0;
};

// Written out in full because the validation test compares the whole line, accents and punctuation
// included.
const QString mensagemApi = QStringLiteral("Atenção, API para comunicação com sistema de monitoramento não "
                                           "parametrizada. Verifique nos Parâmetros Comerciais, aba Sistema Monitoramento");

// The log row of the abort test is matched against idEnvio, so the login and the sending resource
// need different ids.
constexpr qint64 idApiTrafegus = 31;
constexpr int idLogin = 310;
constexpr int idEnvio = 311;

class OperacaoIntegracaoTest : public EngineTest {
protected:
    // Gives each test the Trafegus account and its two resources. No parameters row is written
    // here: tests either pass the parameters directly or insert the rows they need.
    void prepareDatabase() override {
        Query(db(), "INSERT INTO VORTA_MAT.INTEGRACAO_API (ID_INTEGRACAO_API, NOME, DOMINIO, USUARIO, SENHA, TOKEN)"
                    " VALUES (:ID, 'Trafegus', NULL, 'usuario', :SENHA, NULL)")
            .bind("ID", idApiTrafegus)
            .bind("SENHA", senha)
            .exec();
        registraRecurso(idLogin, "Authenticate");
        registraRecurso(idEnvio, "EnviaViagem");
    }

    // The pointer starts as NULL, which the abort test relies on when it checks that a failed run
    // leaves it alone.
    void registraRecurso(int id, const QString& nome) {
        Query(db(), "INSERT INTO VORTA_MAT.INTEGRACAO_RECURSO (ID_INTEGRACAO_RECURSO, ID_INTEGRACAO_API, NOME_RECURSO,"
                    " STORED_PROCEDURE, PONTEIRO_INTEGRACAO, FREQUENCIA) VALUES (:ID, :API, :NOME,"
                    " 'http://127.0.0.1:9/trafegus', NULL, 5)")
            .bind("ID", id)
            .bind("API", idApiTrafegus)
            .bind("NOME", nome)
            .exec();
    }

    // An empty QVariant writes NULL. Pathfind's account is NULL and Trafegus's is idApiTrafegus in
    // each row, so the rows differ only in layout, Ravex account and plan.
    void insereParametros(int empresa, const QVariant& layout, const QVariant& idRavex, const QVariant& pgr) {
        Query(db(), "INSERT INTO VORTA_VEN.PARAMETROS (CODIGO_EMPRESA, LAYOUT_INTEGRACAO, ID_API_CARGA_PATHFIND,"
                    " ID_API_CARGA_TRAFEGUS, ID_API_RAVEX, CODIGO_PGR_PADRAO) VALUES (:EMPRESA, :LAYOUT, NULL,"
                    " :TRAFEGUS, :RAVEX, :PGR)")
            .bind("EMPRESA", empresa)
            .bind("LAYOUT", layout)
            .bind("TRAFEGUS", idApiTrafegus)
            .bind("RAVEX", idRavex)
            .bind("PGR", pgr)
            .exec();
    }

    // Ordered by the log's own id, so row 0 is the oldest.
    dbengine::DataSet logs() {
        return Query(db(), "SELECT ID_INTEGRACAO_RECURSO, IDENTIFICADOR, CHAVE, SITUACAO, JSON_ENVIO, JSON_RETORNO"
                           " FROM VORTA_MAT.INTEGRACAO_LOG ORDER BY ID_INTEGRACAO_LOG")
            .open();
    }

    // Built anew for each run over the fixture's memo and state, which is why the tests can read
    // both after the call. The 4711 comes back as CHAVE in the log row.
    webservices::SessaoIntegracao sessao() { return {db(), cliente, memo, estado, 4711}; }

    // The texts of one colour in the order shown; an empty list means that no line had that
    // colour.
    QStringList textosMemo(ops::CorMemo cor) const {
        QStringList textos;
        for (const ops::LinhaMemo& linha : memo.linhas())
            if (linha.cor == cor)
                textos << linha.texto;
        return textos;
    }

    // Random for each test, so finding it in a memo line can only mean that the password was
    // written there.
    const QString senha = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Declared before cliente, which is built from it: members are initialised in the order of
    // their declaration.
    TransporteProibido transporte;
    webservices::ClienteIntegracao cliente{transporte};
    ops::MemoGravado memo;
    webservices::EstadoIntegracao estado;
};

// The layout letter picks the rules to run. A missing Trafegus account ends the check with one
// message, so the missing plan in that row is not reported as well.
TEST_P(OperacaoIntegracaoTest, ValidationRulesRunInOrderAndAllReport) {
    const QString pgr = QStringLiteral("Código PGR Padrão não encontrada");
    const QString api = QStringLiteral("API não encontrada");
    const QString poi = QStringLiteral("Pedido sem poi de monitoramento");
    struct Caso {
        const char* nome;
        ParametrosIntegracao parametros;
        bool valido;
        QString identificador; // the last rule that failed
        int mensagens;         // red lines shown
    };
    // The positions after the letter are the accounts of Pathfind, Trafegus and Ravex, then the
    // plan. Ravex with 8 and 9 filled but its own place empty still fails, which shows that
    // another service's account does not count.
    const QList<Caso> casos{
        {"Ravex with its account", {"X", {}, {}, 5, {}, {}, {}}, true, {}, 0},
        {"Ravex without its account", {"X", 8, 9, {}, "PGR", {}, {}}, false, api, 1},
        {"Pathfind without its account", {"P", {}, {}, 5, {}, {}, {}}, false, api, 1},
        {"Pathfind with its account: no order has a point of interest", {"P", 8, {}, {}, {}, {}, {}}, false, poi, 1},
        {"Trafegus complete", {"T", {}, 9, {}, "PGR", {}, {}}, true, {}, 0},
        {"Trafegus without its account: the plan is not looked at", {"T", {}, {}, {}, {}, {}, {}}, false, api, 1},
        {"Trafegus without its plan", {"T", {}, 9, {}, {}, {}, {}}, false, pgr, 1},
        {"other letter passes", {"Z", {}, {}, {}, {}, {}, {}}, true, {}, 0},
        {"no letter passes", {{}, {}, {}, {}, {}, {}, {}}, true, {}, 0},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // Memo and state are emptied for each row; lines or an error left by the previous row
        // would spoil the counts below.
        memo = {};
        estado = {};
        auto atual = sessao();
        EXPECT_EQ(webservices::ValidaParametrizacao(atual, caso.parametros), caso.valido);
        EXPECT_EQ(textosMemo(ops::CorMemo::Vermelho).size(), caso.mensagens);
        // The total equals the red count, so validation wrote no line in another colour.
        EXPECT_EQ(memo.linhas().size(), caso.mensagens);
        EXPECT_EQ(estado.identificador, caso.identificador);
        EXPECT_EQ(estado.erro, !caso.valido);
        // A run that passes leaves the status at 0; a refused one carries the code for a failed
        // record.
        EXPECT_EQ(estado.statusCode, caso.valido ? 0 : webservices::statusFalhaRegistro);
        if (caso.identificador == api) {
            // value(0) gives an empty string when there is no red line, so a missing message fails
            // the comparison instead of reading past the list.
            EXPECT_EQ(textosMemo(ops::CorMemo::Vermelho).value(0), mensagemApi);
        }
        if (caso.identificador == poi) {
            EXPECT_TRUE(textosMemo(ops::CorMemo::Vermelho).value(0).startsWith(QStringLiteral("Atenção, pedido")));
        }
    }
}

TEST_P(OperacaoIntegracaoTest, AccountIdFollowsTheLayoutLetter) {
    // Three different ids, so that an account taken from the wrong service shows up as the wrong
    // number.
    const ParametrosIntegracao base{{}, 1, 2, 3, {}, {}, {}};
    // The letter is compared exactly: "X" gives 3 but "x" gives 0, the value that stands for no
    // account.
    const QList<QPair<QString, qint64>> casos{{"P", 1}, {"T", 2}, {"X", 3}, {"Z", 0}, {"", 0}, {"x", 0}};
    for (const auto& [letra, esperado] : casos) {
        ParametrosIntegracao parametros = base;
        parametros.layout = letra;
        EXPECT_EQ(webservices::idApiDoLayout(parametros), esperado) << letra.toStdString();
    }
}

// Company 1's row stands in as a whole, not only its letter. Companies 3 and 5 have Ravex accounts
// 43 and 45 of their own, yet 41 is read for them along with the X.
TEST_P(OperacaoIntegracaoTest, CompanyWithoutLayoutReadsCompanyOnesRow) {
    insereParametros(1, "X", 41, {});
    insereParametros(2, "T", {}, "PGR2");
    // Three ways to have no layout are covered: NULL here, a blank for company 5, and no row at
    // all for company 9.
    insereParametros(3, QVariant(), 43, {});
    insereParametros(5, " ", 45, {});
    struct Caso {
        int empresa;
        QString layout;
        // Company 2 has a layout, so its missing Ravex account stays missing and is not filled
        // from company 1.
        std::optional<qint64> idRavex;
        QString pgr;
    };
    const QList<Caso> casos{
        {1, "X", 41, {}},       {2, "T", std::nullopt, "PGR2"}, {3, "X", 41, {}},
        {5, "X", 41, {}},       {9, "X", 41, {}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.empresa);
        const ParametrosIntegracao lidos = webservices::leParametrosIntegracao(db(), caso.empresa);
        EXPECT_EQ(lidos.layout, caso.layout);
        EXPECT_EQ(lidos.idApiRavex, caso.idRavex);
        EXPECT_EQ(lidos.idApiTrafegus, std::optional<qint64>(idApiTrafegus));
        EXPECT_EQ(lidos.codigoPgrPadrao, caso.pgr);
    }
}

// With no row for company 1 either, the reader returns an empty layout instead of failing, and
// that maps to account 0.
TEST_P(OperacaoIntegracaoTest, NoRowsAtAllMeanNoWebService) {
    const ParametrosIntegracao lidos = webservices::leParametrosIntegracao(db(), 3);
    EXPECT_TRUE(lidos.layout.isEmpty());
    EXPECT_EQ(webservices::idApiDoLayout(lidos), 0);
}

// The operation throws after filling in the state, and the dispatcher turns that into a return of
// false, one black memo line and one log row.
TEST_P(OperacaoIntegracaoTest, SilentAbortOfTheOperationIsShownAndLoggedOnce) {
    const ParametrosIntegracao parametros{"T", {}, idApiTrafegus, {}, "PGR", {}, {}};
    qint64 idRecebido = 0;
    auto atual = sessao();
    // The log row is put together from what the operation left in the state: recurso finds the
    // resource id, identificador and jsonEnvio fill their columns. An operation must therefore set
    // these before it can fail.
    const bool concluiu = webservices::executaOperacao(atual, parametros, [&](webservices::SessaoIntegracao& s, qint64 id) {
        idRecebido = id;
        s.estado.recurso = "EnviaViagem";
        s.estado.identificador = "Envio de Viagem Pendente";
        s.estado.jsonEnvio = "{\"viagem\":1}";
        s.estado.statusCode = 422;
        throw webservices::OperacaoAbortada();
    });
    EXPECT_FALSE(concluiu);
    EXPECT_EQ(idRecebido, idApiTrafegus);
    // The login went through without a request, so the failure seen here comes from the operation
    // alone.
    EXPECT_EQ(transporte.enviados, 0);
    EXPECT_EQ(textosMemo(ops::CorMemo::Preto), QStringList{"Operation aborted"});
    const dbengine::DataSet linhas = logs();
    // Exactly one row: the abort is not logged a second time on its way out.
    ASSERT_EQ(linhas.rowCount(), 1);
    EXPECT_EQ(linhas.value(0, "ID_INTEGRACAO_RECURSO").toInt(), idEnvio);
    EXPECT_EQ(linhas.value(0, "IDENTIFICADOR").toString(),
              webservices::identificadorLog("Envio de Viagem Pendente", webservices::TipoLog::Inclusao));
    EXPECT_EQ(linhas.value(0, "CHAVE").toString(), "4711");
    EXPECT_EQ(linhas.value(0, "JSON_ENVIO").toString(), "{\"viagem\":1}");
    EXPECT_EQ(linhas.value(0, "JSON_RETORNO").toString(), "Operation aborted");
    for (const ops::LinhaMemo& linha : memo.linhas())
        EXPECT_FALSE(linha.texto.contains(senha));
    // The failure does not move the resource's pointer: a period read from it is asked again.
    EXPECT_TRUE(Query(db(), "SELECT PONTEIRO_INTEGRACAO FROM VORTA_MAT.INTEGRACAO_RECURSO"
                            " WHERE ID_INTEGRACAO_RECURSO = :ID")
                    .bind("ID", idEnvio)
                    .scalar()
                    .isNull());
}

// A refusal before the operation returns false and shows a red line but leaves the log empty,
// unlike an abort inside the operation, which is logged.
TEST_P(OperacaoIntegracaoTest, RefusalsStopBeforeTheOperationWithoutLogging) {
    struct Caso {
        const char* nome;
        ParametrosIntegracao parametros;
        bool operacaoRoda;
    };
    // The second row passes validation, where an unknown letter has no rules, and is stopped at
    // the login instead. The third shows that the same account runs once the plan is present.
    const QList<Caso> casos{
        {"validation refuses", {"T", {}, idApiTrafegus, {}, {}, {}, {}}, false},
        {"no login resource for an unknown letter", {"Z", {}, idApiTrafegus, {}, "PGR", {}, {}}, false},
        {"complete", {"T", {}, idApiTrafegus, {}, "PGR", {}, {}}, true},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        memo = {};
        estado = {};
        bool rodou = false;
        auto atual = sessao();
        EXPECT_EQ(webservices::executaOperacao(atual, caso.parametros,
                                               [&](webservices::SessaoIntegracao&, qint64) { rodou = true; }),
                  caso.operacaoRoda);
        EXPECT_EQ(rodou, caso.operacaoRoda);
        EXPECT_EQ(textosMemo(ops::CorMemo::Vermelho).isEmpty(), caso.operacaoRoda);
        // The log is not emptied between rows, so a count of 0 at the last one covers the earlier
        // runs too. The completed run adds nothing because its operation does not log.
        EXPECT_EQ(logs().rowCount(), 0);
    }
}

INSTANTIATE_ENGINE_TEST_SUITE_P(OperacaoIntegracaoTest);

} // namespace
