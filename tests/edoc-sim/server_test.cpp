// The simulator as a program: its answers over http and https, its refusals and its log.
#include "simprocess.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

namespace fs = std::filesystem;

namespace {

// Starts the simulator binary as a child process and talks to it over real HTTP and HTTPS,
// checking its answers, refusals, log and exit codes. A Consulta holds a valid request, a test
// changes some of its fields, target() builds the URL and send() adds headers and credentials;
// element() and ofEachBlock() then pick values out of the XML by text search. EdocSim tests share
// one process, while EdocSimProgram tests start their own because they need other arguments. These
// constants feed both the simulator's arguments and the requests, so the two sides agree.
constexpr const char* company = "12345678000195";
constexpr const char* grupo = "G1";
constexpr const char* user = "edoc";
constexpr const char* password = "senha-de-teste";

// Blanks or a tab separate the fields, so values are percent-encoded: Rua%20A is one value. In
// blocos each item is a registration and its cSit, as in 222:1, and an empty list asks for an
// answer without blocks. Customer 99999999000191 must stay out of this table, because a test uses
// it as the unknown one.
constexpr const char* table =
    "# every kind of answer\n"
    "11.222.333/0001-81 habilitado ie=123456789012 uf=SP nome=M%26amp%3BM%20Alimentos fant=Mercado%20Bom "
    "xlgr=Rua%20A nro=10 xcpl=Sala%202 bairro=Centro cmun=3550308 xmun=S%C3%A3o%20Paulo cep=01001000 "
    "regapur=SIMPLES cnae=4711302\n"
    "22333444000181\tnao_habilitado\n"
    "33444555000181 varias blocos=111:0,222:1,333:0\n"
    "44555666000181 varias blocos=\n"
    "55666777000181 nao_encontrado\n"
    "66777888000181 excecao\n"
    "77888999000181 longa\n"
    "88999000000181 lenta\n"
    "# hostile answers\n"
    "12121212000181 enorme\n"
    "13131313000181 profunda\n"
    "14141414000181 cortada\n"
    "15151515000181 gotejante\n"
    "16161616000181 redireciona destino=http%3A%2F%2F127.0.0.1%3A1%2Foutro%3Fa%3D1\n";

// One consultation as a client sends it; each field can be spoiled by a case.
struct Consulta {
    std::string path = "/ManagerAPIWeb/nfe/conscad";
    std::string customer = "11222333000181";
    std::string uf = "SP";
    // An empty optional leaves the parameter, header or credentials out of the request altogether,
    // which is a different case from sending a wrong value.
    std::optional<std::string> queryGrupo = grupo;
    std::optional<std::string> queryCnpj = company;
    std::optional<std::string> encode = "true";
    std::optional<std::string> cnpjHeader = company;
    std::optional<std::string> grupoHeader = grupo;
    std::optional<std::pair<std::string, std::string>> credentials = std::pair{user, password};

    // Values are joined without any encoding, so a caller must pass them already percent-encoded,
    // like 22.333.444%2F0001-81. The log test compares lines with this same string, so the order
    // of the parameters matters there too.
    std::string target() const {
        std::string query;
        // The separator depends on what is already in the query, so leaving out grupo still gives
        // a valid one that begins with ?cnpj=.
        const auto add = [&query](const std::string& name, const std::optional<std::string>& value) {
            if (value)
                query += (query.empty() ? "?" : "&") + name + "=" + *value;
        };
        add("grupo", queryGrupo);
        add("cnpj", queryCnpj);
        add("CNPJConsCad", customer);
        add("UF", uf);
        return path + query;
    }
};

Consulta forCustomer(const std::string& customer) {
    Consulta consulta;
    consulta.customer = customer;
    return consulta;
}

httplib::Result send(httplib::Client& client, const Consulta& consulta) {
    httplib::Headers headers;
    if (consulta.encode)
        headers.emplace("encode", *consulta.encode);
    if (consulta.cnpjHeader)
        headers.emplace("cnpj", *consulta.cnpjHeader);
    if (consulta.grupoHeader)
        headers.emplace("grupo", *consulta.grupoHeader);
    // Credentials set on a client stay for its later requests. A consultation without any must
    // therefore overwrite those of the one before, or it would be sent with them.
    if (consulta.credentials)
        client.set_basic_auth(consulta.credentials->first, consulta.credentials->second);
    else
        client.set_basic_auth("", "");
    return client.Get(consulta.target(), headers);
}

// Finds the first such element at or after the given position. The opening tag must have no
// attributes, the text comes back still escaped, and "(none)" tells a missing element from an
// empty one.
std::string element(const std::string& xml, const std::string& name, std::size_t from = 0) {
    const std::string open = "<" + name + ">";
    const std::size_t start = xml.find(open, from);
    const std::size_t end = xml.find("</" + name + ">", start);
    return start == std::string::npos || end == std::string::npos
               ? std::string("(none)")
               : xml.substr(start + open.size(), end - start - open.size());
}

// The given element of each infCad block, in order.
std::vector<std::string> ofEachBlock(const std::string& xml, const std::string& name) {
    std::vector<std::string> values;
    // Each search starts one character after the last match, which moves it on to the next block.
    // The lookup inside the loop is not bounded by the block's end, so the name must be one that
    // every block contains.
    for (std::size_t at = xml.find("<infCad>"); at != std::string::npos; at = xml.find("<infCad>", at + 1))
        values.push_back(element(xml, name, at));
    return values;
}

// Names no listener, so the extra arguments must add one; without it the program ends with its
// usage text.
std::vector<std::string> simArguments(const fs::path& tableFile, std::vector<std::string> extra) {
    std::vector<std::string> arguments{"--table", tableFile.string(), "--user", user, "--password", password};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
}

// One simulator on http and https for the whole suite, with a certificate of a throwaway CA.
class EdocSim : public ::testing::Test {
protected:
    // The certificate and table have to exist before the process starts, as its arguments point to
    // them. Port 0 lets the system choose free ports, and the real ones are read from the printed
    // URLs.
    static void SetUpTestSuite() {
        folder_ = std::make_unique<TempFolder>();
        makeTestCa(*folder_ / "ca");
        writeFile(*folder_ / "table.txt", table);
        sim_ = std::make_unique<SimProcess>(
            EDOC_SIM_BINARY,
            simArguments(*folder_ / "table.txt",
                         {"--http-port", "0", "--https-port", "0", "--cert",
                          (*folder_ / "ca/server.pem").string(), "--key",
                          (*folder_ / "ca/server.key").string(), "--grupo", grupo, "--slow-ms", "300"}));
        ASSERT_TRUE(sim_->waitUntilListening()) << sim_->errors();
        // The helpers below rely on this count and order: HTTP first, HTTPS second.
        ASSERT_EQ(sim_->urls().size(), 2u);
    }

    static void TearDownTestSuite() {
        // Null when the set-up failed before the process was created.
        if (sim_) {
            EXPECT_EQ(sim_->stop(), 0) << "SIGTERM ends the simulator normally";
        }
        // The process goes before the folder that holds its table, certificate and key.
        sim_.reset();
        folder_.reset();
    }

    static std::string httpUrl() { return sim_->urls().at(0); }
    static std::string httpsUrl() { return sim_->urls().at(1); }
    static fs::path caFile() { return *folder_ / "ca/ca.pem"; }
    // Gives a new client on each call, so no credentials or time-outs carry over between requests.
    static std::unique_ptr<httplib::Client> http() { return clientFor(httpUrl(), {}); }

    // googletest makes a new fixture object for every test, so what the suite shares must be
    // static.
    static inline std::unique_ptr<TempFolder> folder_;
    static inline std::unique_ptr<SimProcess> sim_;
};

TEST_F(EdocSim, PrintsOneLoopbackLinePerListener) {
    // rfind with position 0 only tries the start of the string, which makes it a prefix check.
    EXPECT_EQ(httpUrl().rfind("http://127.0.0.1:", 0), 0u) << httpUrl();
    EXPECT_EQ(httpsUrl().rfind("https://localhost:", 0), 0u) << httpsUrl();
    // Compares the whole output, so any additional line printed at start would fail here.
    EXPECT_EQ(sim_->output(), httpUrl() + "\n" + httpsUrl() + "\n");
}

TEST_F(EdocSim, AnswersEachKindOverHttpAndVerifiedHttps) {
    // The lists hold one value per infCad block, in order. Where the table gives no registration,
    // the expected one is the first twelve digits of the customer: 22333444000181 gives
    // 223334440001. An empty blocos still answers 112, only without blocks.
    const struct {
        const char* customer;
        const char* cStat;
        std::vector<std::string> cSit;
        std::vector<std::string> ie;
    } cases[] = {
        {"11222333000181", "111", {"1"}, {"123456789012"}},
        {"22333444000181", "111", {"0"}, {"223334440001"}},
        {"33444555000181", "112", {"0", "1", "0"}, {"111", "222", "333"}},
        {"44555666000181", "112", {}, {}},
        {"55666777000181", "259", {}, {}},
        {"99999999000191", "259", {}, {}}, // not in the table
        {"77888999000181", "111", {"1"}, {"778889990001"}},
        {"88999000000181", "111", {"1"}, {"889990000001"}},
    };
    const std::map<std::string, std::string> motivos{
        {"111", "Consulta cadastro com uma ocorrência"},
        {"112", "Consulta cadastro com mais de uma ocorrência"},
        {"259", "Rejeição: CNPJ da consulta não cadastrado como contribuinte na UF"}};
    for (const std::string& url : {httpUrl(), httpsUrl()}) {
        const auto client = clientFor(url, caFile());
        for (const auto& expected : cases) {
            SCOPED_TRACE(url + " " + expected.customer);
            Consulta consulta;
            consulta.customer = expected.customer;
            // Differs from the SP in the first table line, to show that the answer's first UF
            // repeats the state asked for; 31 is the code of MG.
            consulta.uf = "MG";
            const httplib::Result result = send(*client, consulta);
            ASSERT_TRUE(result) << httplib::to_string(result.error());
            EXPECT_EQ(result->status, 200);
            EXPECT_EQ(result->get_header_value("Content-Type"), "text/xml; charset=utf-8");
            const std::string& xml = result->body;
            EXPECT_EQ(
                xml.rfind(R"(<retConsCad versao="2.00" xmlns="http://www.portalfiscal.inf.br/nfe">)", 0), 0u);
            EXPECT_EQ(element(xml, "cStat"), expected.cStat);
            EXPECT_EQ(element(xml, "xMotivo"), motivos.at(expected.cStat));
            EXPECT_EQ(element(xml, "CNPJ"), expected.customer);
            EXPECT_EQ(element(xml, "UF"), "MG");
            EXPECT_EQ(element(xml, "cUF"), "31");
            EXPECT_EQ(ofEachBlock(xml, "cSit"), expected.cSit);
            EXPECT_EQ(ofEachBlock(xml, "IE"), expected.ie);
        }
    }
}

TEST_F(EdocSim, RegistrationCarriesTheTableFieldsEscapedForXml) {
    const httplib::Result result = send(*http(), Consulta{});
    ASSERT_TRUE(result);
    const std::string& xml = result->body;
    // The table value decodes to "M&amp;M Alimentos", which already looks escaped. Its ampersand
    // must be escaped once more, so that an XML reader gets back exactly the table's text.
    EXPECT_EQ(element(xml, "xNome"), "M&amp;amp;M Alimentos");
    EXPECT_EQ(element(xml, "xFant"), "Mercado Bom");
    EXPECT_EQ(element(xml, "xLgr"), "Rua A");
    EXPECT_EQ(element(xml, "nro"), "10");
    EXPECT_EQ(element(xml, "xCpl"), "Sala 2");
    EXPECT_EQ(element(xml, "xBairro"), "Centro");
    EXPECT_EQ(element(xml, "cMun"), "3550308");
    EXPECT_EQ(element(xml, "xMun"), "São Paulo");
    EXPECT_EQ(element(xml, "CEP"), "01001000");
    EXPECT_EQ(element(xml, "xRegApur"), "SIMPLES");
    EXPECT_EQ(element(xml, "CNAE"), "4711302");

    // Fields a line leaves out: no complement, no city name, the default postal code.
    Consulta other;
    other.customer = "22.333.444%2F0001-81"; // a formatted CNPJ is found by its digits
    const httplib::Result defaults = send(*http(), other);
    ASSERT_TRUE(defaults);
    EXPECT_EQ(element(defaults->body, "CNPJ"), "22333444000181");
    EXPECT_EQ(element(defaults->body, "cSit"), "0");
    EXPECT_EQ(element(defaults->body, "xCpl"), "(none)");
    EXPECT_EQ(element(defaults->body, "xMun"), "(none)");
    EXPECT_EQ(element(defaults->body, "CEP"), "01310100");
    // Only presence is checked, since the table line gives no name to compare with.
    EXPECT_NE(element(defaults->body, "xNome"), "(none)");
}

TEST_F(EdocSim, LongAnswerIsOverFourThousandCharactersAndOthersAreShort) {
    const httplib::Result result = send(*http(), forCustomer("77888999000181"));
    ASSERT_TRUE(result);
    EXPECT_GT(result->body.size(), 4000u);
    EXPECT_EQ(element(result->body, "cStat"), "111");
    // The counterpart to the check above: the great length must belong to the kind and not to
    // every answer.
    const httplib::Result ordinary = send(*http(), Consulta{});
    ASSERT_TRUE(ordinary);
    EXPECT_LT(ordinary->body.size(), 4000u);
}

TEST_F(EdocSim, HostileKindsAnswerAsTheirNamesSay) {
    const httplib::Result enorme = send(*http(), forCustomer("12121212000181"));
    ASSERT_TRUE(enorme);
    // Over 2 MiB, yet the ordinary status is still in it, so only the size sets this answer apart.
    EXPECT_GT(enorme->body.size(), 2u * 1024 * 1024);
    EXPECT_EQ(element(enorme->body, "cStat"), "111");

    const httplib::Result profunda = send(*http(), forCustomer("13131313000181"));
    ASSERT_TRUE(profunda);
    std::string opening;
    for (int i = 0; i < 100000; ++i)
        opening += "<a>";
    // 100000 opening tags of three characters make 300000 bytes of pure nesting. The body stays
    // below 1 MiB, so a client's limit on size alone would not stop it.
    EXPECT_NE(profunda->body.find(opening), std::string::npos);
    EXPECT_LT(profunda->body.size(), 1024u * 1024);
    EXPECT_EQ(element(profunda->body, "cSit"), "1");

    // Cut short of its announced length: the client sees no whole answer.
    const httplib::Result cortada = send(*http(), forCustomer("14141414000181"));
    EXPECT_FALSE(cortada);

    const httplib::Result redireciona = send(*http(), forCustomer("16161616000181"));
    ASSERT_TRUE(redireciona);
    // The client does not follow the redirect, which is why the 302 itself is seen. Location is
    // the decoded destino of the table, with %3A as a colon and %2F as a slash.
    EXPECT_EQ(redireciona->status, 302);
    EXPECT_EQ(redireciona->get_header_value("Location"), "http://127.0.0.1:1/outro?a=1");

    // A trickle: every read gets a byte in time, yet five bytes take about half a second.
    const auto client = http();
    // This limit applies to each wait for data and not to the whole answer, so a byte arriving
    // within 300 ms starts it anew.
    client->set_read_timeout(std::chrono::milliseconds(300));
    Consulta gotejante = forCustomer("15151515000181");
    httplib::Headers headers{{"encode", "true"}, {"cnpj", company}, {"grupo", grupo}};
    client->set_basic_auth(user, password);
    std::string received;
    const auto start = std::chrono::steady_clock::now();
    // Called directly because send() has no way to pass a receiver, so the headers and credentials
    // are set by hand above.
    const httplib::Result trickled =
        client->Get(gotejante.target(), headers, [&received](const char* data, size_t length) {
            received.append(data, length);
            // Returning false at the fifth byte makes the client abandon the answer; otherwise the
            // test would go on reading the trickle.
            return received.size() < 5;
        });
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(trickled); // stopped by the receiver
    EXPECT_EQ(received.size(), 5u);
    // Longer than the 300 ms read time-out, which proves that this time-out alone does not end
    // such an answer.
    EXPECT_GE(elapsed, std::chrono::milliseconds(400));
}

TEST_F(EdocSim, ExceptionKindAnswersTheServerExceptionText) {
    const httplib::Result result = send(*http(), forCustomer("66777888000181"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    // The error arrives with status 200, so a client has to look at the body to notice it.
    EXPECT_NE(result->body.find("EspdManNFeException|Erro ao consultar;"), std::string::npos) << result->body;
    EXPECT_EQ(result->body.find('<'), std::string::npos) << "not XML";
}

TEST_F(EdocSim, SlowKindAnswersAfterTheGivenDelay) {
    const auto start = std::chrono::steady_clock::now();
    const httplib::Result result = send(*http(), forCustomer("88999000000181"));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(result);
    EXPECT_EQ(element(result->body, "cStat"), "111");
    // The same 300 as --slow-ms in the suite's set-up; the two must change together. Only a lower
    // bound is checked, as a busy machine may take longer.
    EXPECT_GE(elapsed, std::chrono::milliseconds(300));
}

TEST_F(EdocSim, RefusesWrongCredentialsAndHeadersWith401) {
    // Each entry changes one aspect of a valid request, so the refusal can be traced to it. In the
    // last one header and query agree on G2, which leaves the server's own --grupo as the only
    // reason to refuse.
    const struct {
        const char* name;
        // A plain function pointer is enough, because the lambdas capture nothing.
        void (*spoil)(Consulta&);
    } cases[] = {
        {"wrong password", [](Consulta& c) { c.credentials->second = "outra"; }},
        {"wrong user", [](Consulta& c) { c.credentials->first = "outro"; }},
        {"no authentication", [](Consulta& c) { c.credentials.reset(); }},
        {"no encode header", [](Consulta& c) { c.encode.reset(); }},
        {"encode not true", [](Consulta& c) { c.encode = "false"; }},
        {"no cnpj header", [](Consulta& c) { c.cnpjHeader.reset(); }},
        {"cnpj header differs from the query", [](Consulta& c) { c.cnpjHeader = "99999999000191"; }},
        {"no cnpj in the query", [](Consulta& c) { c.queryCnpj.reset(); }},
        {"no grupo header", [](Consulta& c) { c.grupoHeader.reset(); }},
        {"grupo header differs from the query", [](Consulta& c) { c.grupoHeader = "G2"; }},
        {"no grupo in the query", [](Consulta& c) { c.queryGrupo.reset(); }},
        {"another grupo than the server's", [](Consulta& c) { c.grupoHeader = c.queryGrupo = "G2"; }},
    };
    for (const std::string& url : {httpUrl(), httpsUrl()}) {
        const auto client = clientFor(url, caFile());
        for (const auto& [name, spoil] : cases) {
            Consulta consulta;
            spoil(consulta);
            const httplib::Result result = send(*client, consulta);
            ASSERT_TRUE(result) << name;
            EXPECT_EQ(result->status, 401) << url << ": " << name;
        }
        // Sent on the client that has just been refused repeatedly: the 401s came from the spoiled
        // fields, and a refusal does not shut out a later valid request.
        const httplib::Result good = send(*client, Consulta{});
        ASSERT_TRUE(good);
        EXPECT_EQ(good->status, 200) << url;
    }
}

TEST_F(EdocSim, AnotherPathIsNotFound) {
    Consulta outra;
    outra.path = "/ManagerAPIWeb/nfe/consulta";
    const httplib::Result result = send(*http(), outra);
    ASSERT_TRUE(result);
    // The credentials and headers are valid here, so only the path can cause the answer.
    EXPECT_EQ(result->status, 404);
}

TEST_F(EdocSim, HttpsWithACertificateOfAnotherAuthorityIsRefusedByTheClient) {
    // Creates a second authority that did not sign the simulator's certificate. The handshake
    // fails, so there is no result at all rather than an error status.
    TempFolder other;
    makeTestCa(other.path());
    const auto client = clientFor(httpsUrl(), other / "ca.pem");
    EXPECT_FALSE(send(*client, Consulta{}));
}

TEST_F(EdocSim, APortInUseIsRefused) {
    const std::string port = httpUrl().substr(httpUrl().rfind(':') + 1);
    SimProcess second(EDOC_SIM_BINARY, simArguments(*folder_ / "table.txt", {"--http-port", port}));
    // Exit code 1 stands for a failure at start, such as a taken port or a bad table, while wrong
    // usage ends with 2.
    EXPECT_EQ(second.wait(), 1);
    EXPECT_NE(second.errors().find("in use"), std::string::npos) << second.errors();
}

// Needs its own process, since the shared one runs without --log and would mix in other tests'
// requests.
TEST(EdocSimProgram, LogsEveryRequestAsOneLine) {
    TempFolder folder;
    writeFile(folder / "table.txt", table);
    SimProcess sim(EDOC_SIM_BINARY, simArguments(folder / "table.txt", {"--http-port", "0", "--log",
                                                                        (folder / "requests.log").string()}));
    ASSERT_TRUE(sim.waitUntilListening()) << sim.errors();
    const auto client = clientFor(sim.urls().at(0), {});
    Consulta good;
    Consulta unauthorized;
    unauthorized.credentials.reset();
    unauthorized.customer = "22333444000181";
    Consulta unknown;
    unknown.path = "/outro";
    for (const Consulta& consulta : {good, unauthorized, unknown, good})
        ASSERT_TRUE(send(*client, consulta));
    // Refused and unknown requests are logged like the good ones, in order of arrival and with the
    // query as sent. The simulator is still running when the file is read, so each line must be
    // written out by the time its answer has arrived.
    EXPECT_EQ(readFile(folder / "requests.log"), "GET " + good.target() + "\nGET " + unauthorized.target() +
                                                     "\nGET " + unknown.target() + "\nGET " + good.target() +
                                                     "\n");
    EXPECT_EQ(sim.stop(), 0);
}

// The password can stay out of the command line, where every local user could read it.
TEST(EdocSimProgram, TakesThePasswordFromTheEnvironment) {
    TempFolder folder;
    writeFile(folder / "table.txt", table);
    ::setenv("EDOC_SIM_PASSWORD", password, 1);
    // The child gets its copy of the environment when it is created, so the variable is set just
    // before and removed right after. Later simulators then do not inherit it.
    SimProcess sim(EDOC_SIM_BINARY,
                   {"--table", (folder / "table.txt").string(), "--user", user, "--http-port", "0"});
    ::unsetenv("EDOC_SIM_PASSWORD");
    ASSERT_TRUE(sim.waitUntilListening()) << sim.errors();
    const httplib::Result answer = send(*clientFor(sim.urls().at(0), {}), Consulta{});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(sim.stop(), 0);
}

TEST(EdocSimProgram, SelfSignedHttpsWhenNoCertificateIsGiven) {
    TempFolder folder;
    writeFile(folder / "table.txt", table);
    // The simulator is not told about this authority; it serves only for the failing check at the
    // end.
    makeTestCa(folder / "ca");
    SimProcess sim(EDOC_SIM_BINARY, simArguments(folder / "table.txt", {"--https-port", "0"}));
    ASSERT_TRUE(sim.waitUntilListening()) << sim.errors();
    ASSERT_EQ(sim.urls().size(), 1u);
    // Without a CA file the client accepts the self-signed certificate, which shows that the
    // listener itself works. The last check then fails on verification and not for want of a
    // server.
    const httplib::Result unverified = send(*clientFor(sim.urls()[0], {}), Consulta{});
    ASSERT_TRUE(unverified) << httplib::to_string(unverified.error());
    EXPECT_EQ(unverified->status, 200);
    EXPECT_FALSE(send(*clientFor(sim.urls()[0], folder / "ca/ca.pem"), Consulta{}));
}

TEST(EdocSimProgram, RefusesBadTablesAndUsage) {
    TempFolder folder;
    writeFile(folder / "table.txt", "# ok\n11222333000181 habilitada\n");
    SimProcess badTable(EDOC_SIM_BINARY, simArguments(folder / "table.txt", {"--http-port", "0"}));
    EXPECT_EQ(badTable.wait(), 1);
    EXPECT_NE(badTable.errors().find("table.txt:2: unknown kind"), std::string::npos) << badTable.errors();

    // Each list breaks one rule of usage. Exit code 2 shows that the arguments are judged before
    // the table, because no file x is made here and a table that cannot be used ends with 1.
    const std::vector<std::vector<std::string>> usages{
        {"--table", "x", "--http-port", "0", "--password", "p"},                    // no --user
        {"--table", "x", "--user", "u", "--password", "p"},                         // no listener
        {"--table", "x", "--user", "u", "--password", "p", "--http-port", "70000"}, // port out of range
        {"--table", "x", "--user", "u", "--password", "p", "--http-port", "0", "--cert", "c.pem"}, // no key
        {"--table", "x", "--user", "u", "--password", "p", "--http-port", "0", "--verbose", "1"},
    };
    for (const std::vector<std::string>& arguments : usages) {
        SimProcess sim(EDOC_SIM_BINARY, arguments);
        EXPECT_EQ(sim.wait(), 2) << arguments.back();
        EXPECT_NE(sim.errors().find("usage: edoc-sim"), std::string::npos);
    }
}

} // namespace
