// The simulator as a program: the description, the operations and their refusals over http and
// https, the failure days, its log and how it starts and stops.
#include "simprocess.h"
#include "tablefile.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

namespace fs = std::filesystem;

namespace {

constexpr const char* path = "/Visilog_Rotas_PR_G/Service/VisiLog_Rotas_PRO_WS.asmx";
constexpr const char* conta = "4711";
constexpr const char* user = "usuário";
// The quote and the backslash both need escaping in JSON, so faulty escaping would show up as a
// refused login. "nha" stands between them and reads the same raw or escaped, which is why the
// cases search for it to find leaks of the password in either form.
constexpr const char* password = R"(se"nha\x)";
// What a client sends for the account, user and password above.
constexpr const char* seacAut =
    R"([{"AUT_CONTA":4711,"AUT_LOCAL":"001","AUT_SENHA":"se\"nha\\x","AUT_USUARIO":"usuário"}])";

// Fields are separated by tabs: date, ROT_PLACA, ROT_CODROTA, PED_DOC, PED_ROTA_SEQ and PED_ROTA.
// The route of 03/02 leaves its plate and order fields empty, which gives a route without orders.
// A "falha" line holds a day, a kind of failure and its argument, where %20 stands for a space.
// The refusal, period and failure cases all depend on these dates, so a change here has to be
// carried over to them.
constexpr const char* table = "# routes\n"
                              "01/02/2026\tABC-1234\t101\t5001\t1\t101\n"
                              "01/02/2026\tABC-1234\t101\t5002\t2\t101\n"
                              "03/02/2026\t\t102\t\t\t\n"
                              "# failures\n"
                              "falha\t10/02/2026\tfault\tErro%20no%20servidor\n"
                              "falha\t11/02/2026\tlenta\t700\n"
                              "falha\t12/02/2026\ttexto\tT:nao-json\n"
                              "falha\t13/02/2026\thttp\t503\n";

// The two lines for route 101 on 01/02 become one route with two orders. Answers that contain
// routes begin with "T:".
const std::string routesOfFirst =
    R"(T:[{"ROT_CODROTA":101,"ROT_PLACA":"ABC-1234","ROT_LISTPED":[{"PED_DOC":5001,"PED_ROTA_SEQ":1,"PED_ROTA":101},)"
    R"({"PED_DOC":5002,"PED_ROTA_SEQ":2,"PED_ROTA":101}]}])";
// Only the bare object, without "T:" and brackets, so that the cases can place it alone or after
// another route.
const std::string routeOfThird = R"({"ROT_CODROTA":102,"ROT_PLACA":"","ROT_LISTPED":[]})";

using simcommon::xmlEscaped;

using Parameters = std::vector<std::pair<std::string, std::string>>;

// Writes the parameters in exactly the order given, which lets a case send them swapped or
// incomplete. Values are escaped for XML; the operation and the parameter names go in as they are.
std::string envelope(const std::string& operation, const Parameters& parameters) {
    std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                       "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><" +
                       operation + " xmlns=\"http://tempuri.org/\">";
    for (const auto& [name, value] : parameters)
        body += "<" + name + ">" + xmlEscaped(value) + "</" + name + ">";
    return body + "</" + operation + "></soap:Body></soap:Envelope>";
}

// The positions matter, because cases spoil parameters by index: 1 is Lote, 4 is dateI and 5 is
// dateF. The server counts from 1 in its messages, so index 4 is its "parameter 5".
Parameters rotasPer(const std::string& dateI, const std::string& dateF,
                    const std::string& autenticacao = seacAut) {
    return {{"SeacAut", autenticacao}, {"Lote", ""},     {"status", ""},
            {"codRota", ""},           {"dateI", dateI}, {"dateF", dateF}};
}

// One request as a client sends it; each part can be spoiled by a case.
struct Request {
    // The defaults make up a request that is accepted. The operation, its parameters and the
    // SOAPAction are independent of each other, so a case for another operation has to set all
    // three.
    std::string operation = "getRotasPer";
    Parameters parameters = rotasPer("01/02/2026", "28/02/2026");
    // The inner quotes are part of the header's value.
    std::string action = "\"http://tempuri.org/getRotasPer\"";
    std::string contentType = "text/xml; charset=utf-8";
    std::string target = path;
};

// The result is false only when no HTTP answer arrived; a refusal such as 415 or 500 still counts
// as a result, so cases check it first and the status after.
httplib::Result send(httplib::Client& client, const Request& request) {
    httplib::Headers headers;
    // An empty action leaves the header out altogether instead of sending it blank.
    if (!request.action.empty())
        headers.emplace("SOAPAction", request.action);
    return client.Post(request.target.c_str(), headers, envelope(request.operation, request.parameters),
                       request.contentType.c_str());
}

// Returns the text between the first opening tag and the closing tag after it, just as it was
// sent, entities included. For "<a>x</a>" the tag starts at 0 and the closing one at 4, so 4 - 0 -
// 3 = 1 character is taken from position 3. An opening tag with attributes is not matched.
// "(none)" tells a missing element from an empty one.
std::string element(const std::string& xml, const std::string& name) {
    const std::string open = "<" + name + ">";
    const std::size_t start = xml.find(open);
    const std::size_t end = xml.find("</" + name + ">", start);
    return start == std::string::npos || end == std::string::npos
               ? std::string("(none)")
               : xml.substr(start + open.size(), end - start - open.size());
}

// The login and the table are the same for each caller; extra must bring at least one port option,
// since the program refuses to start without a listener.
std::vector<std::string> simArguments(const fs::path& tableFile, std::vector<std::string> extra) {
    std::vector<std::string> arguments{"--table", tableFile.string(), "--conta", conta, "--user",
                                       user,      "--password",       password};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
}

// One simulator on http and https for the whole suite, with a certificate of a throwaway CA.
class VisilogSim : public ::testing::Test {
protected:
    // Runs once before the first case. The certificate and the table must be on disk before the
    // program starts, as it is given their paths. Port 0 lets the system pick free ports, so
    // parallel runs do not collide; the chosen ones are read back through urls().
    static void SetUpTestSuite() {
        folder_ = std::make_unique<TempFolder>();
        makeTestCa(*folder_ / "ca");
        writeFile(*folder_ / "table.txt", table);
        sim_ = std::make_unique<SimProcess>(
            VISILOG_SIM_BINARY,
            simArguments(*folder_ / "table.txt",
                         {"--http-port", "0", "--https-port", "0", "--cert",
                          (*folder_ / "ca/server.pem").string(), "--key",
                          (*folder_ / "ca/server.key").string(), "--log", (*folder_ / "log.txt").string()}));
        ASSERT_TRUE(sim_->waitUntilListening()) << sim_->errors();
        ASSERT_EQ(sim_->urls().size(), 2u);
    }

    // Checks the log last, so it covers the requests of the whole suite, including those with a
    // wrong login. The simulator is stopped before the log is read, which means nothing more can
    // be added to it. sim_ is empty if the preparation failed before the program was started.
    static void TearDownTestSuite() {
        if (sim_) {
            EXPECT_EQ(sim_->stop(), 0) << "SIGTERM ends the simulator normally";
            const std::string log = readFile(*folder_ / "log.txt");
            EXPECT_FALSE(log.empty());
            EXPECT_EQ(log.find("nha"), std::string::npos) << "the log never shows the password:\n" << log;
            EXPECT_EQ(log.find("AUT_"), std::string::npos) << "nor SeacAut:\n" << log;
        }
        // The simulator goes before the folder that holds its table, certificate and log.
        sim_.reset();
        folder_.reset();
    }

    // The http address is expected first and the https one second; SetUpTestSuite makes sure there
    // are two.
    static std::string httpUrl() { return sim_->urls().at(0); }
    static std::string httpsUrl() { return sim_->urls().at(1); }
    static fs::path caFile() { return *folder_ / "ca/ca.pem"; }
    static std::unique_ptr<httplib::Client> http() { return clientFor(httpUrl(), {}); }

    // Static because GoogleTest creates a new fixture object for each case, while the program has
    // to last for the whole suite.
    static inline std::unique_ptr<TempFolder> folder_;
    static inline std::unique_ptr<SimProcess> sim_;
};

TEST_F(VisilogSim, DescriptionGivesTheAddressTheRequestCameThrough) {
    // Each listener must put its own scheme and port into the description, so a client that
    // fetched it over https is not sent to http. The query is tried in both cases.
    for (const std::string& url : {httpUrl(), httpsUrl()}) {
        for (const char* query : {"?wsdl", "?WSDL"}) {
            SCOPED_TRACE(url + query);
            const httplib::Result result = clientFor(url, caFile())->Get(std::string(path) + query);
            ASSERT_TRUE(result) << httplib::to_string(result.error());
            EXPECT_EQ(result->status, 200);
            // rfind with position 0 tests for a prefix, so a charset after the type is allowed.
            EXPECT_EQ(result->get_header_value("Content-Type").rfind("text/xml", 0), 0u);
            const std::string& wsdl = result->body;
            EXPECT_NE(wsdl.find("<wsdl:service name=\"VisiLog_Rotas_PRO_WS\"><wsdl:port "
                                "name=\"VisiLog_Rotas_PRO_WSSoap\" "
                                "binding=\"tns:VisiLog_Rotas_PRO_WSSoap\"><soap:address location=\"" +
                                url + path + "\"/>"),
                      std::string::npos)
                << wsdl;
            for (const char* operation : {"getRotas", "deletePedidosLote", "getRotasPer"})
                EXPECT_NE(wsdl.find(std::string("<soap:operation soapAction=\"http://tempuri.org/") +
                                    operation + "\" style=\"document\"/>"),
                          std::string::npos)
                    << operation;
        }
    }
    // The address follows the Host header, not the port the program listens on, as a client behind
    // a forwarded name would need.
    const httplib::Result withHost =
        http()->Get((std::string(path) + "?wsdl").c_str(), httplib::Headers{{"Host", "rotas.example:8080"}});
    ASSERT_TRUE(withHost);
    EXPECT_NE(withHost->body.find(std::string("location=\"http://rotas.example:8080") + path + "\""),
              std::string::npos);
}

TEST_F(VisilogSim, AnswersTheRoutesOfThePeriodOverHttpAndVerifiedHttps) {
    // The first case cuts the closing bracket off routesOfFirst and appends the third route, which
    // makes one array of both. Its period also spans the failure days 10/02 to 13/02, which must
    // not matter as it starts on 01/02. Both ends of a period are included, and an empty or
    // reversed period gives "[]" without "T:".
    const struct {
        const char* dateI;
        const char* dateF;
        std::string result;
    } cases[] = {
        {"01/02/2026", "28/02/2026",
         routesOfFirst.substr(0, routesOfFirst.size() - 1) + "," + routeOfThird + "]"},
        {"01/02/2026", "01/02/2026", routesOfFirst},
        {"02/02/2026", "03/02/2026", "T:[" + routeOfThird + "]"},
        {"04/02/2026", "09/02/2026", "[]"},
        {"03/02/2026", "01/02/2026", "[]"},
    };
    for (const std::string& url : {httpUrl(), httpsUrl()}) {
        // One client serves all periods of an address; the CA file lets it verify the https
        // certificate.
        const auto client = clientFor(url, caFile());
        for (const auto& expected : cases) {
            SCOPED_TRACE(url + " " + expected.dateI + "-" + expected.dateF);
            Request request;
            request.parameters = rotasPer(expected.dateI, expected.dateF);
            const httplib::Result result = send(*client, request);
            ASSERT_TRUE(result) << httplib::to_string(result.error());
            EXPECT_EQ(result->status, 200);
            EXPECT_EQ(result->get_header_value("Content-Type"), "text/xml; charset=utf-8");
            EXPECT_NE(
                result->body.find(
                    "<soap:Body><getRotasPerResponse xmlns=\"http://tempuri.org/\"><getRotasPerResult>"),
                std::string::npos)
                << result->body;
            EXPECT_EQ(element(result->body, "getRotasPerResult"), expected.result);
        }
    }
}

TEST_F(VisilogSim, OtherOperationsAnswerByTheirContract) {
    Request rotas;
    rotas.operation = "getRotas";
    rotas.action = "http://tempuri.org/getRotas"; // unquoted is taken too
    rotas.parameters = {
        {"SeacAut", seacAut}, {"Lote", ""}, {"status", ""}, {"codRota", ""}, {"date", "01/02/2026"}};
    const httplib::Result oneDay = send(*http(), rotas);
    ASSERT_TRUE(oneDay);
    // Asking getRotas for one day gives the same text as getRotasPer with that day at both ends.
    EXPECT_EQ(element(oneDay->body, "getRotasResult"), routesOfFirst);

    Request excluir;
    excluir.operation = "deletePedidosLote";
    excluir.action = "\"http://tempuri.org/deletePedidosLote\"";
    excluir.parameters = {{"SeacAut", seacAut}, {"Lote", "77"}, {"Justificativa", "teste"}};
    const httplib::Result deleted = send(*http(), excluir);
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->status, 200);
    // Only the "T:" at the start is fixed here; the wording after it may change.
    EXPECT_EQ(element(deleted->body, "deletePedidosLoteResult").rfind("T:", 0), 0u) << deleted->body;
}

TEST_F(VisilogSim, RefusesRequestsOutsideTheContract) {
    // Starts from an accepted request and breaks one thing, so a refusal can only come from that
    // change.
    const auto spoiled = [](const std::function<void(Request&)>& spoil) {
        Request request;
        spoil(request);
        return request;
    };
    // faultstring is looked for as a part of the message, so the rest of its wording is free.
    // Swapping indexes 4 and 5 puts dateF where the fifth parameter should be, and the first one
    // out of place is the one named.
    const struct {
        const char* name;
        Request request;
        int status;
        const char* faultstring; // null: not a SOAP fault
    } cases[] = {
        {"form content", spoiled([](Request& r) { r.contentType = "application/soap+xml"; }), 415, nullptr},
        {"no SOAPAction", spoiled([](Request& r) { r.action.clear(); }), 500, "does not name the operation"},
        {"other operation's SOAPAction",
         spoiled([](Request& r) { r.action = "\"http://tempuri.org/getRotas\""; }), 500,
         "does not name the operation getRotasPer"},
        {"SOAPAction of another namespace",
         spoiled([](Request& r) { r.action = "\"http://visilog.com.br/getRotasPer\""; }), 500,
         "does not name the operation"},
        {"parameters out of order", spoiled([](Request& r) { std::swap(r.parameters[4], r.parameters[5]); }),
         500, "parameter 5 must be dateI"},
        {"parameter missing", spoiled([](Request& r) { r.parameters.pop_back(); }), 500,
         "parameter 6 must be dateF"},
        {"date not dd/mm/yyyy", spoiled([](Request& r) { r.parameters[4].second = "2026-02-01"; }), 500,
         "Data inválida"},
        {"final date missing its day", spoiled([](Request& r) { r.parameters[5].second = ""; }), 500,
         "Data inválida"},
        {"unknown path", spoiled([](Request& r) { r.target = "/Visilog_Rotas_PR_G/Service/Outro.asmx"; }),
         404, nullptr},
    };
    for (const auto& [name, request, status, faultstring] : cases) {
        SCOPED_TRACE(name);
        const httplib::Result result = send(*http(), request);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, status);
        // Errors in the SOAP request blame the caller with soap:Client. A wrong content type or
        // path is answered by plain HTTP status, so no fault may appear in the body.
        if (faultstring) {
            EXPECT_EQ(element(result->body, "faultcode"), "soap:Client");
            EXPECT_NE(element(result->body, "faultstring").find(faultstring), std::string::npos)
                << result->body;
        } else {
            EXPECT_EQ(result->body.find("Fault"), std::string::npos);
        }
    }
}

TEST_F(VisilogSim, WrongAuthenticationIsRefusedWithoutEchoingIt) {
    // Apart from the wrong password and the empty text, these mean the same to a lenient JSON
    // reader or nearly so: the account as a string, two keys swapped, an added space, and the
    // accented letter written as an escape. All are refused, so the authentication is compared as
    // text and not by its meaning.
    const std::string others[] = {
        R"([{"AUT_CONTA":4711,"AUT_LOCAL":"001","AUT_SENHA":"outra","AUT_USUARIO":"usuário"}])",
        R"([{"AUT_CONTA":"4711","AUT_LOCAL":"001","AUT_SENHA":"se\"nha\\x","AUT_USUARIO":"usuário"}])",
        R"([{"AUT_CONTA":4711,"AUT_LOCAL":"001","AUT_USUARIO":"usuário","AUT_SENHA":"se\"nha\\x"}])",
        R"([ {"AUT_CONTA":4711,"AUT_LOCAL":"001","AUT_SENHA":"se\"nha\\x","AUT_USUARIO":"usuário"}])",
        R"([{"AUT_CONTA":4711,"AUT_LOCAL":"001","AUT_SENHA":"se\"nha\\x","AUT_USUARIO":"usu\u00e1rio"}])",
        "",
    };
    for (const std::string& autenticacao : others) {
        SCOPED_TRACE(autenticacao);
        Request request;
        request.parameters = rotasPer("01/02/2026", "28/02/2026", autenticacao);
        const httplib::Result result = send(*http(), request);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 500);
        EXPECT_EQ(element(result->body, "faultcode"), "soap:Client");
        // The message is the same for each variant, so it does not tell which part was wrong.
        EXPECT_EQ(element(result->body, "faultstring"), "Autenticação inválida");
        EXPECT_EQ(result->body.find("AUT_"), std::string::npos) << result->body;
        EXPECT_EQ(result->body.find("nha"), std::string::npos) << result->body;
    }
}

TEST_F(VisilogSim, FailureDaysAnswerAsTheTableSays) {
    // Varies the first day only; the last stays at 28/02, so later failure days always lie within
    // the period.
    const auto firstDay = [](const char* day) {
        Request request;
        request.parameters = rotasPer(day, "28/02/2026");
        return request;
    };
    const httplib::Result fault = send(*http(), firstDay("10/02/2026"));
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->status, 500);
    // A failure from the table blames the server, unlike the soap:Client of a refused request. The
    // text arrives with its %20 turned into spaces.
    EXPECT_EQ(element(fault->body, "faultcode"), "soap:Server");
    EXPECT_EQ(element(fault->body, "faultstring"), "Erro no servidor");

    // The clock starts before the request is sent. Only the lower bound of 700 ms is checked, as a
    // busy machine may take longer. After the delay the normal answer follows: there are no routes
    // from 11/02 on, hence "[]".
    const auto started = std::chrono::steady_clock::now();
    const httplib::Result slow = send(*http(), firstDay("11/02/2026"));
    ASSERT_TRUE(slow);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(700));
    EXPECT_EQ(slow->status, 200);
    EXPECT_EQ(element(slow->body, "getRotasPerResult"), "[]");

    const httplib::Result text = send(*http(), firstDay("12/02/2026"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->status, 200);
    // The text from the table is passed on unchanged, which gives clients an answer that begins
    // like a normal one but is not JSON.
    EXPECT_EQ(element(text->body, "getRotasPerResult"), "T:nao-json");

    const httplib::Result status = send(*http(), firstDay("13/02/2026"));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->status, 503);
    EXPECT_EQ(status->get_header_value("Content-Type"), "text/plain");

    // Only the first day of the period counts.
    const httplib::Result inside = send(*http(), firstDay("09/02/2026"));
    ASSERT_TRUE(inside);
    EXPECT_EQ(element(inside->body, "getRotasPerResult"), "[]");
}

TEST_F(VisilogSim, BoundsTheRequestBody) {
    Request request;
    // Lote alone fills 1 MiB (1,048,576 characters), so with the envelope around it the body is
    // larger than that.
    request.parameters[1].second = std::string(1024 * 1024, 'x');
    const httplib::Result result = send(*http(), request);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 413);
}

// Uses a simulator of its own, because the whole log is compared and requests of other cases would
// add lines.
TEST(VisilogSimProgram, LogsEveryRequestAsOneLineWithoutTheAuthentication) {
    TempFolder folder;
    writeFile(folder / "table.txt", table);
    SimProcess sim(VISILOG_SIM_BINARY,
                   simArguments(folder / "table.txt",
                                {"--http-port", "0", "--log", (folder / "requests.log").string()}));
    ASSERT_TRUE(sim.waitUntilListening()) << sim.errors();
    const auto client = clientFor(sim.urls().at(0), {});
    Request good;
    Request badPassword;
    badPassword.parameters = rotasPer("02/02/2026", "03/02/2026", R"([{"AUT_SENHA":"adivinha"}])");
    Request excluir;
    excluir.operation = "deletePedidosLote";
    excluir.action = "http://tempuri.org/deletePedidosLote";
    excluir.parameters = {{"SeacAut", seacAut}, {"Lote", "9"}, {"Justificativa", "x"}};
    Request notSoap;
    // Only the element in the body changes; the SOAPAction still names getRotasPer. The log then
    // shows that header but leaves the operation and dates blank.
    notSoap.operation = "qualquer";
    for (const Request& request : {good, badPassword, excluir, notSoap})
        ASSERT_TRUE(send(*client, request));
    ASSERT_TRUE(client->Get((std::string(path) + "?wsdl").c_str()));
    const std::string p = path;
    // Each line holds the method and target, the SOAPAction as received, the operation and the two
    // dates, separated by tabs. Fields that do not apply stay empty but keep their tabs, so the
    // columns do not shift: deletePedidosLote has no dates and the GET has only its target. The
    // refused login is logged with its dates. The file is read while the program still runs, so
    // lines must be written without waiting for it to end.
    EXPECT_EQ(readFile(folder / "requests.log"),
              "POST " + p + "\t\"http://tempuri.org/getRotasPer\"\tgetRotasPer\t01/02/2026\t28/02/2026\n" +
                  "POST " + p +
                  "\t\"http://tempuri.org/getRotasPer\"\tgetRotasPer\t02/02/2026\t03/02/2026\n" + "POST " +
                  p + "\thttp://tempuri.org/deletePedidosLote\tdeletePedidosLote\t\t\n" + "POST " + p +
                  "\t\"http://tempuri.org/getRotasPer\"\t\t\t\n" + "GET " + p + "?wsdl\t\t\t\t\n");
    EXPECT_EQ(sim.stop(), 0);
}

// The password can stay out of the command line, where every local user could read it.
TEST(VisilogSimProgram, TakesThePasswordFromTheEnvironment) {
    TempFolder folder;
    writeFile(folder / "table.txt", table);
    ::setenv("VISILOG_SIM_PASSWORD", password, 1);
    // The program is started without --password while the variable is set. It is removed right
    // after, so that programs started by later cases do not inherit it.
    SimProcess sim(VISILOG_SIM_BINARY, {"--table", (folder / "table.txt").string(), "--conta", conta,
                                        "--user", user, "--http-port", "0"});
    ::unsetenv("VISILOG_SIM_PASSWORD");
    ASSERT_TRUE(sim.waitUntilListening()) << sim.errors();
    // The default request carries the full login, so a 200 proves that the password arrived
    // intact, quote and backslash included.
    const httplib::Result answer = send(*clientFor(sim.urls().at(0), {}), Request{});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200) << answer->body;
    EXPECT_EQ(sim.stop(), 0);
}

TEST(VisilogSimProgram, RefusesABusyPortBadTablesAndUsage) {
    TempFolder folder;
    writeFile(folder / "table.txt", table);
    SimProcess first(VISILOG_SIM_BINARY, simArguments(folder / "table.txt", {"--http-port", "0"}));
    ASSERT_TRUE(first.waitUntilListening()) << first.errors();
    // Takes what follows the last colon of the address, so an address ending in ":40123" gives
    // "40123". The first simulator keeps running, which keeps that port taken.
    const std::string port = first.urls().at(0).substr(first.urls().at(0).rfind(':') + 1);
    SimProcess second(VISILOG_SIM_BINARY, simArguments(folder / "table.txt", {"--http-port", port}));
    // Exit code 1 stands for a port that cannot be had; a bad table or bad arguments end with 2.
    EXPECT_EQ(second.wait(), 1);
    EXPECT_NE(second.errors().find("in use"), std::string::npos) << second.errors();

    // Comment and blank lines count too: the unknown failure "quebra" is on the fourth line, after
    // a comment, a route and a blank, so the message must say 4.
    writeFile(folder / "bad.txt", "# ok\n01/02/2026\tABC\t101\t1\t1\t101\n\nfalha\t02/02/2026\tquebra\n");
    SimProcess badTable(VISILOG_SIM_BINARY, simArguments(folder / "bad.txt", {"--http-port", "0"}));
    EXPECT_EQ(badTable.wait(), 2);
    EXPECT_NE(badTable.errors().find("bad.txt:4: unknown failure"), std::string::npos) << badTable.errors();

    // Each list has one thing wrong, the last one an option the program does not know. "x" is
    // never created here, so the usage text has to come from checking the arguments and not from
    // reading the table.
    const std::vector<std::vector<std::string>> usages{
        {"--table", "x", "--user", "u", "--password", "p", "--http-port", "0"}, // no --conta
        {"--table", "x", "--conta", "A1", "--user", "u", "--password", "p", "--http-port",
         "0"},                                                                   // conta not a number
        {"--table", "x", "--conta", "1", "--password", "p", "--http-port", "0"}, // no --user
        {"--table", "x", "--conta", "1", "--user", "u", "--password", "p"},      // no listener
        {"--table", "x", "--conta", "1", "--user", "u", "--password", "p", "--https-port", "-1"}, // bad port
        {"--table", "x", "--conta", "1", "--user", "u", "--password", "p", "--http-port", "0", "--grupo",
         "g"},
    };
    for (const std::vector<std::string>& arguments : usages) {
        SimProcess sim(VISILOG_SIM_BINARY, arguments);
        EXPECT_EQ(sim.wait(), 2) << arguments.back();
        EXPECT_NE(sim.errors().find("usage: visilog-sim"), std::string::npos);
    }
    // The refused starts must not have disturbed the first simulator, which still ends normally.
    EXPECT_EQ(first.stop(), 0);
}

} // namespace
