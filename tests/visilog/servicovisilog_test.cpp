// The client of the Visilog route service: the authentication text, the "T" rule and the reading
// of answers on their own; the envelope, the answers, faults, errors and the description against
// the simulator over http and https; the route query with the installation's and the company's
// settings on both engines.
#include "enginetest.h"
#include "simprocess.h"

#include "dbengine/query.h"
#include "net/curlclient.h"
#include "net/http.h"
#include "operations/companycontext.h"
#include "operations/errors.h"
#include "operations/operationcontext.h"
#include "operations/progress.h"
#include "operations/servicovisilog.h"
#include "ui/interaction/interaction.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace fs = std::filesystem;

namespace {

// Simulador::servico appends this path to a listener's address. Tests that use another path, such
// as /outro, get HTTP 404 from the simulator.
constexpr const char* servicePath = "/Visilog_Rotas_PR_G/Service/VisiLog_Rotas_PRO_WS.asmx";

// Each test chooses its answer through the start date of its query. A period from 01/02 to 28/02
// includes the failure days 10 to 16 and still returns routes, so a failure applies only when the
// query starts on its day. The two route lines share day and code and form one route with two
// orders.
constexpr const char* tabela = "01/02/2026\tABC-1234\t101\t5001\t1\t101\n"
                               "01/02/2026\tABC-1234\t101\t5002\t2\t101\n"
                               "falha\t10/02/2026\tfault\tErro%20no%20servidor\n"
                               "falha\t11/02/2026\tlenta\t3000\n"
                               "falha\t12/02/2026\ttexto\tT\n"
                               "falha\t13/02/2026\ttexto\tTx\n"
                               "falha\t14/02/2026\ttexto\tErro%20interno\n"
                               "falha\t15/02/2026\ttexto\tT:nao-json\n"
                               "falha\t16/02/2026\thttp\t503\n";

// The routes as they read once the prefix is gone. Tests that look at the raw answer compare with
// "T:" in front of this text.
const QString rotasDoPrimeiro = R"([{"ROT_CODROTA":101,"ROT_PLACA":"ABC-1234","ROT_LISTPED":[)"
                                R"({"PED_DOC":5001,"PED_ROTA_SEQ":1,"PED_ROTA":101},)"
                                R"({"PED_DOC":5002,"PED_ROTA_SEQ":2,"PED_ROTA":101}]}])";

// The error's message, or "(none)" when the call did not fail as an operation error.
QString falhaDe(const std::function<void()>& chamada) {
    // Only OperationError is turned into text. Any other exception passes through and fails the
    // calling test, so an error that was not translated into an operation error cannot pass
    // unnoticed.
    try {
        chamada();
    } catch (const ops::OperationError& erro) {
        return erro.message();
    }
    // A readable marker instead of an empty string, so that a failed comparison shows at once that
    // the call succeeded.
    return QStringLiteral("(none)");
}

// Passes every request on and keeps a copy of it.
class Gravador : public net::HttpTransport {
public:
    // Only a reference is kept, so the wrapped transport must outlive the recorder.
    explicit Gravador(net::HttpTransport& real)
        : real_(real) {}
    net::HttpResponse send(const net::HttpRequest& request) override {
        // The copy is stored before the request is passed on, so it is there even when the real
        // transport throws.
        pedidos.push_back(request);
        return real_.send(request);
    }
    std::vector<net::HttpRequest> pedidos;

private:
    net::HttpTransport& real_;
};

// Answers every request with RESPOSTA, or throws ERRO when there is one.
class Fixo : public net::HttpTransport {
public:
    net::HttpResponse send(const net::HttpRequest&) override {
        // The error wins over the answer when both are set. Dereferencing throws a copy, so the
        // same object can fail any number of requests.
        if (erro)
            throw *erro;
        return resposta;
    }
    net::HttpResponse resposta;
    std::optional<net::HttpError> erro;
};

// A simulator started for the test; its listeners and its log.
class Simulador {
public:
    // The certificates and the table must be on disk before the process starts, because its
    // arguments name those files. Port 0 asks the system for a free port, so simulators can run
    // side by side; the ports really taken are read back from urls().
    Simulador(const std::string& usuario, const std::string& senha, const std::string& conta = "4711") {
        makeTestCa(folder_ / "ca");
        writeFile(folder_ / "tabela.txt", tabela);
        process_ = std::make_unique<SimProcess>(
            VISILOG_SIM_BINARY,
            std::vector<std::string>{"--table", (folder_ / "tabela.txt").string(), "--conta", conta, "--user",
                                     usuario, "--password", senha, "--http-port", "0", "--https-port", "0",
                                     "--cert", (folder_ / "ca/server.pem").string(), "--key",
                                     (folder_ / "ca/server.key").string(), "--log",
                                     (folder_ / "log.txt").string()});
        // The && keeps urls() from being asked when the process never got to listen. A constructor
        // cannot use gtest's ASSERT macros, so the result is stored and each user checks started()
        // before anything else.
        started_ = process_->waitUntilListening() && process_->urls().size() == 2;
    }

    bool started() const { return started_; }
    // The listeners are told apart by position alone, http first and https second. at() throws
    // when the list is shorter, so started() has to be true before this is called.
    QString http() const { return QString::fromStdString(process_->urls().at(0)); }
    QString https() const { return QString::fromStdString(process_->urls().at(1)); }
    // With the default argument this is the plain http address; passing true gives the https one
    // with the same path.
    QString servico(bool seguro = false) const { return (seguro ? https() : http()) + servicePath; }
    QString ca() const { return QString::fromStdString((folder_ / "ca/ca.pem").string()); }
    // Reads the file anew at each call, so a copy taken earlier does not show later requests.
    std::string log() const { return readFile(folder_ / "log.txt"); }
    std::string errors() const { return process_->errors(); }

private:
    // Members are destroyed in reverse order, so process_ goes before folder_ and the folder with
    // the table, keys and log outlasts the object that runs the simulator.
    TempFolder folder_;
    std::unique_ptr<SimProcess> process_;
    bool started_ = false;
};

// ---------------------------------------------------------------------------------------------
// Texts (no request)

TEST(VisilogTextos, AuthenticationIsCompactJsonWithItsTextsEscaped) {
    // The keys are in alphabetical order and AUT_LOCAL is "001" in each case. An account of
    // 9000000000 does not fit in 32 bits and must come out whole. "</SeacAut>" is left as it is,
    // because this text is only JSON; escaping for XML belongs to the envelope.
    const struct {
        qint64 conta;
        QString senha;
        QString usuario;
        QByteArray esperado;
    } casos[] = {
        {4711, "segredo", "joao",
         R"([{"AUT_CONTA":4711,"AUT_LOCAL":"001","AUT_SENHA":"segredo","AUT_USUARIO":"joao"}])"},
        {12, R"(a"b\c)", "usuário",
         R"([{"AUT_CONTA":12,"AUT_LOCAL":"001","AUT_SENHA":"a\"b\\c","AUT_USUARIO":"usuário"}])"},
        {0, "", "", R"([{"AUT_CONTA":0,"AUT_LOCAL":"001","AUT_SENHA":"","AUT_USUARIO":""}])"},
        {9000000000LL, "tab\there\n", "</SeacAut>",
         R"([{"AUT_CONTA":9000000000,"AUT_LOCAL":"001","AUT_SENHA":"tab\there\n","AUT_USUARIO":"</SeacAut>"}])"},
    };
    // The comparison is on bytes, so accented letters must be UTF-8 and no space may appear
    // between the parts.
    for (const auto& caso : casos)
        EXPECT_EQ(ops::autenticacaoVisilog(caso.conta, caso.senha, caso.usuario), caso.esperado)
            << caso.esperado.constData();
}

TEST(VisilogTextos, TheTPrefixLosesItsFirstTwoCharacters) {
    // The rule looks only at a capital T in first place and then drops two characters, whatever
    // the second one is. "Tx" thus becomes empty just like "T:", and a lone "T" is no error
    // although it has one character to drop. "t:[]" keeps its text because the letter is lower
    // case.
    const std::pair<QString, QString> casos[] = {
        {"T:[{\"ROT_CODROTA\":1}]", "[{\"ROT_CODROTA\":1}]"},
        {"[]", "[]"},
        {"T", ""},
        {"Tx", ""},
        {"T:", ""},
        {"T:nao-json", "nao-json"},
        {"Erro interno", "Erro interno"},
        {"t:[]", "t:[]"},
        {"", ""},
    };
    for (const auto& [resposta, esperado] : casos)
        EXPECT_EQ(ops::semPrefixoVisilog(resposta), esperado) << resposta.toStdString();
}

QByteArray envelopeDe(const QByteArray& corpo, const QByteArray& prefixo = "soap") {
    // The body goes in as it stands, so a case can hold escaped text, a fault or nothing at all.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><" + prefixo + ":Envelope xmlns:" + prefixo +
           "=\"http://schemas.xmlsoap.org/soap/envelope/\"><" + prefixo + ":Body>" + corpo + "</" + prefixo +
           ":Body></" + prefixo + ":Envelope>";
}

TEST(VisilogRespostaSoap, ReadsTheResultOrTheFault) {
    // An answer without its result element is read as an empty text and not as a failure. A fault
    // without a faultstring falls back on its faultcode, so that texto still says something.
    const struct {
        const char* nome;
        QByteArray xml;
        bool falha;
        QString texto;
    } casos[] = {
        {"result",
         envelopeDe("<getRotasPerResponse xmlns=\"http://tempuri.org/\"><getRotasPerResult>T:[]"
                    "</getRotasPerResult></getRotasPerResponse>"),
         false, "T:[]"},
        {"escaped result",
         envelopeDe(
             "<getRotasPerResponse xmlns=\"http://tempuri.org/\"><getRotasPerResult>"
             "T:[{&quot;ROT_PLACA&quot;:&quot;A&amp;B&quot;}]</getRotasPerResult></getRotasPerResponse>"),
         false, R"(T:[{"ROT_PLACA":"A&B"}])"},
        {"prefixed",
         envelopeDe("<t:getRotasPerResponse xmlns:t=\"http://tempuri.org/\"><t:getRotasPerResult>[]"
                    "</t:getRotasPerResult></t:getRotasPerResponse>",
                    "s"),
         false, "[]"},
        {"result left out", envelopeDe("<getRotasPerResponse xmlns=\"http://tempuri.org/\"/>"), false, ""},
        {"fault",
         envelopeDe("<soap:Fault><faultcode>soap:Server</faultcode><faultstring>Falhou &amp; parou"
                    "</faultstring></soap:Fault>"),
         true, "Falhou & parou"},
        {"fault without its text", envelopeDe("<soap:Fault><faultcode>soap:Client</faultcode></soap:Fault>"),
         true, "soap:Client"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // The operation's name decides which elements are looked for: getRotasPer means
        // getRotasPerResponse with getRotasPerResult inside it.
        const ops::RespostaSoap lida = ops::leRespostaSoap(caso.xml, "getRotasPer");
        EXPECT_EQ(lida.falha, caso.falha);
        EXPECT_EQ(lida.texto, caso.texto);
    }
}

TEST(VisilogRespostaSoap, AnythingElseIsUnreadableWithAShortExcerpt) {
    // One case is a well-formed answer to getRotas. It must be refused here because getRotasPer
    // was asked, even though its result would be readable on its own.
    const struct {
        const char* nome;
        QByteArray xml;
    } casos[] = {
        {"not XML", "Service Unavailable"},
        {"empty", ""},
        {"not an envelope",
         "<getRotasPerResponse><getRotasPerResult>[]</getRotasPerResult></getRotasPerResponse>"},
        {"empty body", envelopeDe("")},
        {"another operation's answer",
         envelopeDe("<getRotasResponse "
                    "xmlns=\"http://tempuri.org/\"><getRotasResult>[]</getRotasResult></getRotasResponse>")},
        {"result holding elements",
         envelopeDe("<getRotasPerResponse><getRotasPerResult><a/></getRotasPerResult>"
                    "</getRotasPerResponse>")},
        {"long", QByteArray(5000, 'x')},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const QString mensagem = falhaDe([&] { ops::leRespostaSoap(caso.xml, "getRotasPer"); });
        EXPECT_TRUE(mensagem.startsWith("A resposta do serviço de rotas Visilog não pôde ser lida: "))
            << mensagem.toStdString();
        // The limit covers the fixed opening and the excerpt together. The case of 5000 characters
        // is the one that would break it if the answer were quoted whole.
        EXPECT_LE(mensagem.size(), 260);
    }
}

QByteArray descricaoCom(const QByteArray& servico, const QByteArray& porta, const QByteArray& endereco) {
    return "<?xml version=\"1.0\"?><wsdl:definitions xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" "
           "xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" "
           "xmlns:soap12=\"http://schemas.xmlsoap.org/wsdl/soap12/\">"
           "<wsdl:service name=\"Outro\"><wsdl:port name=\"VisiLog_Rotas_PRO_WSSoap\"><soap:address "
           "location=\"http://outro/\"/>"
           "</wsdl:port></wsdl:service>"
           "<wsdl:service name=\"" +
           servico +
           "\"><wsdl:port name=\"VisiLog_Rotas_PRO_WSSoap12\"><soap12:address location=\"http://soap12/\"/>"
           "</wsdl:port><wsdl:port name=\"" +
           porta + "\"><soap:address location=\"" + endereco +
           "\"/></wsdl:port></wsdl:service></wsdl:definitions>";
}

TEST(VisilogDescricao, TheAddressIsThatOfTheServiceAndPort) {
    // Both names match here, so the address comes from the last port in the document and neither
    // decoy is taken.
    EXPECT_EQ(ops::enderecoDaDescricaoVisilog(descricaoCom("VisiLog_Rotas_PRO_WS", "VisiLog_Rotas_PRO_WSSoap",
                                                           "https://rotas.example/ws.asmx")),
              "https://rotas.example/ws.asmx");
    // With the wrong service or port name the decoys are still present, so these cases also show
    // that there is no fallback to some other address. An empty address and one that is not http
    // are treated as if there were none.
    const struct {
        const char* nome;
        QByteArray wsdl;
        const char* mensagem;
    } casos[] = {
        {"other service", descricaoCom("Outro2", "VisiLog_Rotas_PRO_WSSoap", "http://x/"),
         "não traz um endereço"},
        {"other port", descricaoCom("VisiLog_Rotas_PRO_WS", "Outra", "http://x/"), "não traz um endereço"},
        {"not http", descricaoCom("VisiLog_Rotas_PRO_WS", "VisiLog_Rotas_PRO_WSSoap", "ftp://x/"),
         "não traz um endereço"},
        {"no address", descricaoCom("VisiLog_Rotas_PRO_WS", "VisiLog_Rotas_PRO_WSSoap", ""),
         "não traz um endereço"},
        {"not XML", "<html>erro", "não pôde ser lida"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        EXPECT_TRUE(falhaDe([&] { ops::enderecoDaDescricaoVisilog(caso.wsdl); }).contains(caso.mensagem));
    }
}

// Whatever the server or the transport echoes, neither the password nor SeacAut reach a message.
TEST(VisilogSegredos, NoMessageShowsThePasswordOrTheAuthentication) {
    // The quote, the backslash and the accented letter are written differently in plain text, JSON
    // and XML, so one password gives several distinct spellings.
    const QString senha = R"(Pa"ss\wörd)";
    const QString seacAut = QString::fromUtf8(ops::autenticacaoVisilog(1, senha, "joao"));
    const QByteArray senhaJson = R"(Pa\"ss\\wörd)";
    // The ways an echo may be written: plain, escaped for JSON, escaped for XML, and the whole
    // authentication with plain or XML-escaped quotes. The XML spelling turns back into the
    // password only when the fault is decoded, so hiding has to work on the decoded text as well.
    const QByteArray ecos[] = {
        senha.toUtf8(),
        senhaJson,
        "Pa&quot;ss\\w&#246;rd",
        seacAut.toUtf8(),
        QByteArray(seacAut.toUtf8()).replace("\"", "&quot;"),
    };
    for (const QByteArray& eco : ecos) {
        SCOPED_TRACE(eco.toStdString());
        // Each echo is tried on three paths that quote the server's text: the faultstring, the
        // body of an HTTP error and the excerpt of an answer that cannot be read.
        const struct {
            const char* nome;
            int status;
            QByteArray corpo;
        } respostas[] = {
            {"fault", 500,
             envelopeDe("<soap:Fault><faultcode>soap:Client</faultcode><faultstring>recebido: " + eco +
                        "</faultstring></soap:Fault>")},
            {"HTTP error", 502, "gateway: " + eco},
            {"unreadable", 200, "<html>" + eco + "</html>"},
        };
        for (const auto& resposta : respostas) {
            SCOPED_TRACE(resposta.nome);
            // Built anew for each answer, so neither a status nor a body carries over from the
            // previous case.
            Fixo transporte;
            transporte.resposta.status = resposta.status;
            transporte.resposta.body = resposta.corpo;
            ops::ServicoVisilog servico(transporte, "http://rotas.example/ws.asmx");
            const QString mensagem =
                falhaDe([&] { servico.getRotasPer(seacAut, {}, {}, {}, "01/02/2026", "02/02/2026"); });
            // Without this check the two below would also hold for a call that did not fail, since
            // "(none)" contains nothing secret.
            EXPECT_NE(mensagem, "(none)");
            EXPECT_FALSE(mensagem.contains("ss\\w")) << mensagem.toStdString();
            // The key names of the authentication all begin with AUT_, so this finds any part of
            // it that still carries a key.
            EXPECT_FALSE(mensagem.contains("AUT_")) << mensagem.toStdString();
        }
    }
    Fixo transporte;
    // Here the password comes from the transport itself, both in the error's text and in the user
    // part of the URL. No answer exists in this case, so it takes a different path from the ones
    // above.
    transporte.erro =
        net::HttpError("Falha ao enviar " + senha, "http://u:" + senha + "@rotas.example/ws.asmx",
                       net::HttpError::Kind::Failed);
    ops::ServicoVisilog servico(transporte, "http://rotas.example/ws.asmx");
    const QString mensagem =
        falhaDe([&] { servico.getRotasPer(seacAut, {}, {}, {}, "01/02/2026", "02/02/2026"); });
    EXPECT_TRUE(mensagem.startsWith("A comunicação com o serviço de rotas Visilog falhou"))
        << mensagem.toStdString();
    EXPECT_FALSE(mensagem.contains("ss\\w")) << mensagem.toStdString();
}

// ---------------------------------------------------------------------------------------------
// The proxy against the simulator (no database)

class VisilogServico : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // One simulator serves all tests of this fixture, since starting a process for each would
        // be slow. They may share it because its table does not depend on them, but its log
        // gathers the requests of every test and can only be searched for lines, not compared
        // whole.
        sim_ = std::make_unique<Simulador>("joao", "segredo");
        ASSERT_TRUE(sim_->started()) << sim_->errors();
        // Comes after the simulator because the CA file that verifies the https listener is
        // created by its constructor.
        http_ = std::make_unique<net::CurlClient>(net::TlsOptions{sim_->ca()});
    }
    static void TearDownTestSuite() {
        // Static members would otherwise live until the program ends and keep the simulator with
        // them. The client is released first and then the server it talks to.
        http_.reset();
        sim_.reset();
    }

    // The account, user and password repeat those given to the simulator, where 4711 is the
    // constructor's default. A change on one side only would have the requests refused.
    static QString seacAut() { return QString::fromUtf8(ops::autenticacaoVisilog(4711, "segredo", "joao")); }
    // getRotasPer from DATE_I to the end of the month through the simulator's listener.
    static QString rotas(const QString& dateI, bool seguro = false, int tempoLimiteMs = 60000) {
        // Each call gets its own proxy, so a short time limit set for one query does not remain
        // for the next.
        ops::ServicoVisilog servico(*http_, sim_->servico(seguro));
        servico.tempoLimiteMs = tempoLimiteMs;
        return servico.getRotasPer(seacAut(), {}, {}, {}, dateI, "28/02/2026");
    }

    // Null until SetUpTestSuite has run. Being static, they can be reached from lambdas that
    // capture nothing, such as those given to falhaDe below.
    static inline std::unique_ptr<Simulador> sim_;
    static inline std::unique_ptr<net::CurlClient> http_;
};

TEST_F(VisilogServico, SendsTheContractsEnvelopeOverHttpAndHttps) {
    for (const bool seguro : {false, true}) {
        SCOPED_TRACE(seguro ? "https" : "http");
        // The recorder sits between the proxy and the real client, so the test sees the exact
        // request and still gets the simulator's answer to it.
        Gravador gravador(*http_);
        ops::ServicoVisilog servico(gravador, sim_->servico(seguro));
        // "L<1>" shows that parameters are escaped, and the null status must still be sent as an
        // empty element, because the contract fixes the position of each parameter.
        EXPECT_EQ(servico.getRotasPer(seacAut(), "L<1>", {}, "7", "01/02/2026", "28/02/2026"),
                  "T:" + rotasDoPrimeiro);
        // Exactly one request: a query neither reads the description first nor sends a second
        // attempt. The check must also hold before front() may be used.
        ASSERT_EQ(gravador.pedidos.size(), 1u);
        const net::HttpRequest& pedido = gravador.pedidos.front();
        EXPECT_EQ(pedido.method, net::HttpRequest::Method::Post);
        EXPECT_EQ(pedido.url, sim_->servico(seguro));
        EXPECT_EQ(pedido.contentType, "text/xml; charset=utf-8");
        // The quotes are part of the SOAPAction value, as SOAP 1.1 writes it, and it is the only
        // extra header.
        EXPECT_EQ(pedido.headers, (net::Headers{{"SOAPAction", "\"http://tempuri.org/getRotasPer\""}}));
        EXPECT_FALSE(pedido.followRedirects);
        EXPECT_EQ(pedido.readTimeoutMs, 60000);
        // 64 shifted left by 20 bits is 67108864 bytes, or 64 MiB. This and the 60000 ms above are
        // the proxy's defaults, since the test sets neither.
        EXPECT_EQ(pedido.maxBodyBytes, 64LL << 20);
        // The whole body is compared, so the order of parameters and the namespace declarations
        // are fixed too. The quotes of the JSON stay plain inside SeacAut, because element text
        // does not need them escaped.
        EXPECT_EQ(pedido.body.toStdString(), "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                                             "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                                             "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                                             "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"
                                             "<soap:Body><getRotasPer xmlns=\"http://tempuri.org/\">"
                                             "<SeacAut>[{\"AUT_CONTA\":4711,\"AUT_LOCAL\":\"001\",\"AUT_"
                                             "SENHA\":\"segredo\",\"AUT_USUARIO\":\"joao\"}]</SeacAut>"
                                             "<Lote>L&lt;1&gt;</Lote><status/><codRota>7</codRota><dateI>01/"
                                             "02/2026</dateI><dateF>28/02/2026</dateF>"
                                             "</getRotasPer></soap:Body></soap:Envelope>");
    }
    // A new recorder, so its list starts empty and index 1 below is the second call made here,
    // deletePedidosLote.
    Gravador gravador(*http_);
    ops::ServicoVisilog servico(gravador, sim_->servico());
    EXPECT_EQ(servico.getRotas(seacAut(), {}, {}, {}, "01/02/2026"), "T:" + rotasDoPrimeiro);
    EXPECT_TRUE(servico.deletePedidosLote(seacAut(), "77", "cancelado").startsWith("T:"));
    ASSERT_EQ(gravador.pedidos.size(), 2u);
    EXPECT_EQ(gravador.pedidos[1].headers,
              (net::Headers{{"SOAPAction", "\"http://tempuri.org/deletePedidosLote\""}}));
    EXPECT_TRUE(
        gravador.pedidos[1].body.contains("<deletePedidosLote xmlns=\"http://tempuri.org/\"><SeacAut>[{"))
        << gravador.pedidos[1].body.toStdString();
    EXPECT_TRUE(
        gravador.pedidos[1].body.contains("</SeacAut><Lote>77</Lote><Justificativa>cancelado</Justificativa>"
                                          "</deletePedidosLote>"));
    // The simulator read each envelope as the contract says.
    const std::string log = sim_->log();
    // The log's last two columns hold the dates. getRotas has a single date and leaves the second
    // column empty, and deletePedidosLote leaves both empty.
    EXPECT_NE(log.find("\t\"http://tempuri.org/getRotas\"\tgetRotas\t01/02/2026\t\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("\t\"http://tempuri.org/deletePedidosLote\"\tdeletePedidosLote\t\t\n"),
              std::string::npos)
        << log;
}

TEST_F(VisilogServico, AnswersKeepTheirTextAndTheTRuleTakesThePrefix) {
    // The proxy must hand back the text untouched; the prefix is removed in a separate step. Each
    // date picks a row of the table, except 02/02/2026, which starts after the only route and so
    // gives an empty list without a prefix.
    const struct {
        const char* dateI;
        QString resposta;
        QString semPrefixo;
    } casos[] = {
        {"01/02/2026", "T:" + rotasDoPrimeiro, rotasDoPrimeiro},
        {"02/02/2026", "[]", "[]"},
        {"12/02/2026", "T", ""},
        {"13/02/2026", "Tx", ""},
        {"14/02/2026", "Erro interno", "Erro interno"},
        {"15/02/2026", "T:nao-json", "nao-json"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.dateI);
        const QString resposta = rotas(caso.dateI, true);
        EXPECT_EQ(resposta, caso.resposta);
        EXPECT_EQ(ops::semPrefixoVisilog(resposta), caso.semPrefixo);
    }
}

TEST_F(VisilogServico, FaultsErrorsAndSilenceBecomeClearMessages) {
    EXPECT_EQ(falhaDe([] { rotas("10/02/2026"); }),
              "O serviço de rotas Visilog recusou a consulta: Erro no servidor");
    // The date has the wrong separators. It is sent as given and the simulator refuses it, which
    // shows that the proxy does not check dates itself.
    EXPECT_EQ(falhaDe([] { rotas("01-02-2026"); }),
              "O serviço de rotas Visilog recusou a consulta: Data inválida");
    // The start of the body follows the status, including the newline that the simulator's text
    // ends with.
    EXPECT_EQ(falhaDe([] { rotas("16/02/2026"); }),
              "O serviço de rotas Visilog respondeu com o status HTTP 503: simulated HTTP 503\n");

    // The table delays this day by 3000 ms, so a limit of 300 ms runs out well before the answer.
    // The message gives the limit in seconds, hence 0.3 s.
    const QString tempo = falhaDe([] { rotas("11/02/2026", false, 300); });
    EXPECT_TRUE(tempo.startsWith("O serviço de rotas Visilog não respondeu dentro do tempo limite de 0.3 s"))
        << tempo.toStdString();
    EXPECT_TRUE(tempo.contains(sim_->servico())) << tempo.toStdString();

    ops::ServicoVisilog pequeno(*http_, sim_->servico());
    // The answer with two orders is longer than 100 characters, so it goes over the limit. The
    // text received so far is dropped and not read as a shortened answer.
    pequeno.tamanhoMaximo = 100;
    const QString grande =
        falhaDe([&] { pequeno.getRotasPer(seacAut(), {}, {}, {}, "01/02/2026", "28/02/2026"); });
    EXPECT_TRUE(
        grande.startsWith("A resposta do serviço de rotas Visilog passou de 100 bytes e foi descartada"))
        << grande.toStdString();

    // The test counts on nothing listening on port 1 of the local machine, so the connection is
    // refused at once without waiting for a time limit.
    ops::ServicoVisilog fechado(*http_, "http://127.0.0.1:1/ws.asmx");
    const QString recusado =
        falhaDe([&] { fechado.getRotasPer(seacAut(), {}, {}, {}, "01/02/2026", "28/02/2026"); });
    EXPECT_TRUE(recusado.startsWith("O serviço de rotas Visilog não pôde ser contatado"))
        << recusado.toStdString();
    EXPECT_TRUE(recusado.contains("http://127.0.0.1:1/ws.asmx")) << recusado.toStdString();

    // The address leads to the running simulator but not to its service path. The HTTP status is
    // reported, and the body is not tried as SOAP.
    const QString naoSoap = falhaDe([] {
        ops::ServicoVisilog outro(*http_, sim_->http() + "/outro");
        outro.getRotasPer(seacAut(), {}, {}, {}, "01/02/2026", "28/02/2026");
    });
    EXPECT_EQ(naoSoap, "O serviço de rotas Visilog respondeu com o status HTTP 404: HTTP 404\n");
}

TEST_F(VisilogServico, TheDescriptionGivesTheServicesAddress) {
    for (const bool seguro : {false, true}) {
        SCOPED_TRACE(seguro ? "https" : "http");
        Gravador gravador(*http_);
        // The true asks for the service's description first, so the address of the proxy comes
        // from that document. The simulator describes each listener with its own scheme, and the
        // result must match the one that was asked.
        const ops::ServicoVisilog servico = ops::ObtemServicoVisilog(gravador, true, sim_->servico(seguro));
        EXPECT_EQ(servico.url(), sim_->servico(seguro));
        // Building the proxy costs a single GET of the description; no operation is called until a
        // query is made.
        ASSERT_EQ(gravador.pedidos.size(), 1u);
        EXPECT_EQ(gravador.pedidos[0].method, net::HttpRequest::Method::Get);
        EXPECT_EQ(gravador.pedidos[0].url, sim_->servico(seguro) + "?wsdl");
    }
    const QString semDescricao =
        falhaDe([] { ops::ObtemServicoVisilog(*http_, true, sim_->http() + "/outro"); });
    EXPECT_TRUE(semDescricao.startsWith("A descrição do serviço de rotas Visilog não pôde ser obtida"))
        << semDescricao.toStdString();

    Gravador gravador(*http_);
    // With false the given address is used directly, after the spaces around it are removed. The
    // recorder shows that this works without the network.
    EXPECT_EQ(ops::ObtemServicoVisilog(gravador, false, "  " + sim_->servico() + " ").url(), sim_->servico());
    EXPECT_TRUE(gravador.pedidos.empty()) << "without the description nothing is asked for";
    // An address without a scheme is refused although it looks like a host and path; no scheme is
    // assumed for it.
    EXPECT_TRUE(falhaDe([&] {
                    ops::ObtemServicoVisilog(gravador, false, "rotas.example/ws.asmx");
                }).contains("não é um endereço http ou https"));
}

// ---------------------------------------------------------------------------------------------
// The route query with the settings of the database

class ConsultaRotasVisilogTest : public EngineTest {
protected:
    void prepareDatabase() override {
        // The settings written by configura and the context loaded from them refer to company 1,
        // so its row must exist first.
        dbengine::Query(db(), "INSERT INTO VORTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, CGC) "
                              "VALUES (1, 'Distribuidora Alfa', '11222333000181')")
            .exec();
    }

    // The company's Visilog user and password, and the installation's address and account.
    void configura(const QVariant& usuario, const QVariant& senha, const QVariant& endereco,
                   const QVariant& conta) {
        // Clearing the table first lets a test call configura several times and still leave
        // exactly one row for the company.
        dbengine::Query(db(), "DELETE FROM VORTA_VEN.PARAMETROS").exec();
        dbengine::Query(db(), "INSERT INTO VORTA_VEN.PARAMETROS (CODIGO_EMPRESA, LAYOUT_EXPORTACAO_DADOS, "
                              "USUARIO_WS_VISILOG, SENHA_WS_VISILOG) VALUES (1, 2, :U, :S)")
            .bind("U", usuario)
            .bind("S", senha)
            .exec();
        // An UPDATE without a condition changes the rows that are there and adds none, so the
        // schema must already hold the installation's row. A null QVariant bound here leaves the
        // setting empty, which the tests of missing settings rely on.
        dbengine::Query(db(), "UPDATE VORTA.CONFIG_VORTA SET ENDERECO_WS_VISILOG = :E, CONTA_VISILOG = :C")
            .bind("E", endereco)
            .bind("C", conta)
            .exec();
        // Must come last: company_ is a loaded copy of the settings, and consulta would go on
        // using the former user and password without this step.
        company_ = ops::loadCompanyContext(db(), 1);
    }

    QString consulta(net::HttpTransport& http, const QString& inicio = "01/02/2026",
                     const QString& fim = "28/02/2026") {
        // The context is put together at each call, so it takes the company loaded by the latest
        // configura.
        const ops::OperationContext contexto{db(), user_, progress_, company_};
        // The result has already lost its prefix, unlike what the proxy's own methods return.
        return ops::ConsultaRotasVisilog(contexto, http, inicio, fim);
    }

    ui::ScriptedInteraction user_;
    ops::NoProgress progress_;
    ops::CompanyContext company_;
};

TEST_P(ConsultaRotasVisilogTest, SendsTheAuthenticationOfTheSettingsAndGivesTheRoutes) {
    const struct {
        const char* nome;
        std::string usuario;
        std::string senha;
    } casos[] = {
        {"quote, backslash, accents", "usuário çã", R"(se"nha\x)"},
        {"empty user and password", "", ""},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // Each case needs its own simulator, because the user and password it accepts are fixed
        // when it starts.
        Simulador sim(caso.usuario, caso.senha, "4711");
        ASSERT_TRUE(sim.started()) << sim.errors();
        net::CurlClient http(net::TlsOptions{sim.ca()});
        // The credentials go through the database and back before being sent, so quotes,
        // backslashes and accents must survive storage, JSON and XML. The empty pair shows that a
        // missing user or password is sent as an empty text and not refused beforehand.
        configura(QString::fromStdString(caso.usuario), QString::fromStdString(caso.senha), sim.servico(true),
                  4711);
        EXPECT_EQ(consulta(http), rotasDoPrimeiro);
        EXPECT_EQ(consulta(http, "02/02/2026", "09/02/2026"), "[]");
        // The simulator answers "Tx" on this day, and the rule for the prefix leaves nothing. An
        // empty text is returned as such and is not an error.
        EXPECT_EQ(consulta(http, "13/02/2026"), "");
        const std::string log = sim.log();
        EXPECT_NE(log.find("\t\"http://tempuri.org/getRotasPer\"\tgetRotasPer\t01/02/2026\t28/02/2026\n"),
                  std::string::npos)
            << log;
    }
}

TEST_P(ConsultaRotasVisilogTest, AWrongPasswordIsRefusedWithoutShowingIt) {
    Simulador sim("joao", "certa");
    ASSERT_TRUE(sim.started()) << sim.errors();
    net::CurlClient http(net::TlsOptions{sim.ca()});
    // Only the password differs from what the simulator accepts. The exact comparison below leaves
    // no room for it in the message.
    configura("joao", "errada", sim.servico(), 4711);
    EXPECT_EQ(falhaDe([&] { consulta(http); }),
              "O serviço de rotas Visilog recusou a consulta: Autenticação inválida");
    // Now the password is right and the account is wrong, 4712 against 4711. The simulator gives
    // the same answer, so the account counts as part of the authentication.
    configura("joao", "certa", sim.servico(), 4712);
    EXPECT_EQ(falhaDe([&] { consulta(http); }),
              "O serviço de rotas Visilog recusou a consulta: Autenticação inválida");
}

TEST_P(ConsultaRotasVisilogTest, MissingOrMalformedSettingsFailBeforeAnyRequest) {
    Simulador sim("joao", "segredo");
    ASSERT_TRUE(sim.started()) << sim.errors();
    net::CurlClient http(net::TlsOptions{sim.ca()});
    // The expected messages name the column and table of the setting, so that whoever reads them
    // knows where to correct it. Each case adds only its own ending.
    const QString endereco =
        "O endereço do serviço de rotas Visilog (ENDERECO_WS_VISILOG em VORTA.CONFIG_VORTA) ";
    const QString conta = "A conta Visilog (CONTA_VISILOG em VORTA.CONFIG_VORTA) ";
    const struct {
        const char* nome;
        QVariant endereco;
        QVariant conta;
        QString mensagem;
        bool soSqlite; // PostgreSQL keeps the account's column an integer
    } casos[] = {
        {"no address", QVariant(), 4711, endereco + "não está configurado.", false},
        {"empty address", "", 4711, endereco + "não está configurado.", false},
        {"blank address", "   ", 4711, endereco + "não está configurado.", false},
        {"not a URL", "rotas visilog", 4711, endereco + "não é um endereço http ou https: \"rotas visilog\".",
         false},
        {"other scheme", "ftp://127.0.0.1/ws.asmx", 4711,
         endereco + "não é um endereço http ou https: \"ftp://127.0.0.1/ws.asmx\".", false},
        {"no host", "http://", 4711, endereco + "não é um endereço http ou https: \"http://\".", false},
        {"password in the address", "htp://u:segredo@x", 4711,
         endereco + "não é um endereço http ou https: \"htp://x\".", false},
        {"no account", sim.servico(), QVariant(), conta + "não está configurada.", false},
        {"account not a number", sim.servico(), "12a", conta + "não é um número inteiro: \"12a\".", true},
        {"account not whole", sim.servico(), 12.5, conta + "não é um número inteiro: \"12.5\".", true},
    };
    for (const auto& caso : casos) {
        // The cases "12a" and 12.5 need a column that accepts any value, as SQLite's does. On the
        // other engine they could not even be stored, so they are passed over there.
        if (caso.soSqlite && !isSqlite())
            continue;
        SCOPED_TRACE(caso.nome);
        configura("joao", "segredo", caso.endereco, caso.conta);
        EXPECT_EQ(falhaDe([&] { consulta(http); }), caso.mensagem);
    }
    // This simulator belongs to this test alone, so an empty log proves that all the cases above
    // stopped before sending. The check has to stay ahead of the good query below, which writes to
    // the log.
    EXPECT_EQ(sim.log(), "") << "no request was sent";
    // The same simulator and client work once the settings are right, so the failures above came
    // from the settings and not from a server that was out of reach.
    configura("joao", "segredo", sim.servico(), 4711);
    EXPECT_EQ(consulta(http), rotasDoPrimeiro);
    // Without an address argument it is taken from the settings; true then reads the description
    // found there, which leads back to the same address.
    EXPECT_EQ(ops::ObtemServicoVisilog(http, true).url(), sim.servico())
        << "the configured address by default";
}

// The TEST_P bodies above are only patterns; this line creates their runs for the engines. Without
// it no test of the fixture would be run.
INSTANTIATE_ENGINE_TEST_SUITE_P(ConsultaRotasVisilogTest);

} // namespace
