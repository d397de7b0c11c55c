// The simulator's table file and its reading of request envelopes.
#include "soap.h"
#include "table.h"

#include <gtest/gtest.h>

using visilogsim::Date;
using visilogsim::Failure;
using visilogsim::Table;
using visilogsim::TableError;

namespace {

// The defaults fall in the month the fixtures use, so day(1) stands for 01/02/2026 and day(1, 3)
// would be the first of March. The cast is there because std::chrono::day is built from an
// unsigned value.
Date day(int d, unsigned m = 2, int y = 2026) {
    return Date{std::chrono::year(y), std::chrono::month(m), std::chrono::day(unsigned(d))};
}

// Comparing the rendered text checks the selection, the order of routes and orders, and the JSON
// escaping in a single expectation.
std::string json(const Table& table, Date from, Date to) {
    return visilogsim::routesJson(table.routesBetween(from, to));
}

// Lines are joined by the pair of day and route code. Code 101 therefore gives one route on 01/02
// holding both of its orders, and a separate one on 02/02 holding only order 7001.
TEST(VisilogSimTable, GroupsLinesIntoRoutesByDayAndCode) {
    // The input mixes the accepted forms: a comment line, a blank line, a comment after the
    // fields, a route without orders, %-escapes and a CRLF ending. The third route line names the
    // plate IGNORED for a route already begun, and the expected JSON keeps ABC-1234, so the first
    // line of a route decides its plate.
    const Table table = Table::parse("# routes of February\n"
                                     "\n"
                                     "01/02/2026\tABC-1234\t101\t5001\t1\t101\n"
                                     "01/02/2026\tXYZ-9999\t102\t6001\t1\t102   # another route\n"
                                     "01/02/2026\tIGNORED\t101\t5002\t2\t101\n"
                                     "02/02/2026\tABC-1234\t101\t7001\t1\t101\n"
                                     "02/02/2026\t\t103\t\t\t\n"
                                     "03/02/2026\tA%09B%23C\t104\t8001\t1\t104\r\n");
    EXPECT_EQ(
        json(table, day(1), day(1)),
        R"([{"ROT_CODROTA":101,"ROT_PLACA":"ABC-1234","ROT_LISTPED":[{"PED_DOC":5001,"PED_ROTA_SEQ":1,"PED_ROTA":101},)"
        R"({"PED_DOC":5002,"PED_ROTA_SEQ":2,"PED_ROTA":101}]},)"
        R"({"ROT_CODROTA":102,"ROT_PLACA":"XYZ-9999","ROT_LISTPED":[{"PED_DOC":6001,"PED_ROTA_SEQ":1,"PED_ROTA":102}]}])");
    // Route 103 came from a line whose plate and order fields are all empty. It still appears,
    // with an empty plate and an empty order list.
    EXPECT_EQ(
        json(table, day(2), day(2)),
        R"([{"ROT_CODROTA":101,"ROT_PLACA":"ABC-1234","ROT_LISTPED":[{"PED_DOC":7001,"PED_ROTA_SEQ":1,"PED_ROTA":101}]},)"
        R"({"ROT_CODROTA":103,"ROT_PLACA":"","ROT_LISTPED":[]}])");
    // %09 and %23 are decoded after the line is split, so a plate can hold a tab or a # without
    // ending its field or opening a comment. JSON then writes the tab as \t.
    EXPECT_EQ(
        json(table, day(3), day(3)),
        R"([{"ROT_CODROTA":104,"ROT_PLACA":"A\tB#C","ROT_LISTPED":[{"PED_DOC":8001,"PED_ROTA_SEQ":1,"PED_ROTA":104}]}])");
    // Both ends of the period count: two routes on day 1, two on day 2 and one on day 3 make five.
    // Starting from day 2 leaves three.
    EXPECT_EQ(table.routesBetween(day(1), day(3)).size(), 5u);
    EXPECT_EQ(table.routesBetween(day(2), day(28)).size(), 3u);
    EXPECT_EQ(json(table, day(4), day(28)), "[]");
    EXPECT_EQ(json(table, day(3), day(1)), "[]") << "an inverted period holds no day";
}

TEST(VisilogSimTable, ReadsFailureLinesOfEachKind) {
    // The fourth field depends on the kind: a percent-encoded UTF-8 fault text, a delay, a literal
    // answer or a status. For texto it may be left out, which gives an empty argument.
    const Table table = Table::parse("falha\t10/02/2026\tfault\tServidor%20em%20manuten%C3%A7%C3%A3o\n"
                                     "falha\t11/02/2026\tlenta\t1500\n"
                                     "falha\t12/02/2026\ttexto\tTx\n"
                                     "falha\t13/02/2026\ttexto\n"
                                     "falha\t14/02/2026\thttp\t503\n");
    // The argument keeps the field's decoded text for every kind, while number is filled only for
    // lenta and http and stays 0 for the others.
    const struct {
        int day;
        Failure::Kind kind;
        std::string argument;
        int number;
    } cases[] = {
        {10, Failure::Kind::Fault, "Servidor em manutenção", 0},
        {11, Failure::Kind::Slow, "1500", 1500},
        {12, Failure::Kind::Text, "Tx", 0},
        {13, Failure::Kind::Text, "", 0},
        {14, Failure::Kind::Http, "503", 503},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.day);
        const Failure* failure = table.failureOn(day(expected.day));
        // The pointer is dereferenced right below, so a missing failure has to end the test here
        // instead of merely being recorded.
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->kind, expected.kind);
        EXPECT_EQ(failure->argument, expected.argument);
        EXPECT_EQ(failure->number, expected.number);
    }
    EXPECT_EQ(table.failureOn(day(15)), nullptr);
    // Failure lines live apart from the routes: a table made only of them has no route at all.
    EXPECT_TRUE(table.routes().empty());
}

TEST(VisilogSimTable, RefusesMalformedLinesNamingTheLine) {
    // The message is a fragment to be found anywhere in the error text, while lineNumber must
    // match the prefix exactly. A line separated by spaces counts as one field, which is why it
    // gets the same complaint as a line of five fields.
    const struct {
        const char* lines;
        const char* message;
        int lineNumber;
    } cases[] = {
        {"01/02/2026\tABC\t101\t5001\t1", "has 6 fields", 2},
        {"01/02/2026 ABC 101 5001 1 101", "has 6 fields", 2},
        {"31/02/2026\tABC\t101\t5001\t1\t101", "is not a date", 2},
        {"1/2/2026\tABC\t101\t5001\t1\t101", "is not a date", 2},
        {"01/02/2026\tABC\tR101\t5001\t1\t101", "CODROTA \"R101\" is not a whole number", 2},
        {"01/02/2026\tABC\t101\t5001\t\t101", "SEQ \"\" is not a whole number", 2},
        {"01/02/2026\tABC\t101\t5001\t1.5\t101", "SEQ \"1.5\" is not a whole number", 2},
        {"01/02/2026\tA%2\t101\t5001\t1\t101", "broken %-escape", 2},
        {"falha\t01/02/2026\tlento\t10", "unknown failure \"lento\"", 2},
        {"falha\t01/02/2026\tlenta", "the delay \"\" is not a whole number", 2},
        {"falha\t01/02/2026\thttp\t99", "status of http is from 200 to 599", 2},
        {"falha\t01/02/2026\tfault", "fault needs its faultstring", 2},
        {"falha\t01/02/2026", "a failure line is", 2},
        {"falha\t01-02-2026\ttexto\tT", "is not a date", 2},
        {"01/02/2026\tABC\t101\t5001\t1\t101\n\nfalha\t03/02/2026\ttexto\tT\nfalha\t03/02/2026\tfault\tX",
         "the day 03/02/2026 has a failure already", 5},
    };
    for (const auto& [lines, message, lineNumber] : cases) {
        try {
            Table::parse(std::string("# header\n") + lines, "t.txt");
            // Reached only when parse returns normally. An exception of another type is not caught
            // below and fails the test by itself.
            ADD_FAILURE() << "accepted: " << lines;
        } catch (const TableError& error) {
            const std::string what = error.what();
            EXPECT_NE(what.find(message), std::string::npos) << what;
            // Searching backwards from position 0 can match only at the very start, so a result of
            // 0 means the text begins with the file name and line, as in "t.txt:2: ".
            EXPECT_EQ(what.rfind("t.txt:" + std::to_string(lineNumber) + ": ", 0), 0u) << what;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Request envelopes

std::string envelope(const std::string& body, const std::string& soapPrefix = "soap") {
    // The body is inserted as it is, so the caller supplies markup that is already escaped. The
    // prefix is a parameter because the reader must go by the namespace and not by the letters
    // "soap".
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><" + soapPrefix + ":Envelope xmlns:" + soapPrefix +
           "=\"http://schemas.xmlsoap.org/soap/envelope/\"><" + soapPrefix + ":Body>" + body + "</" +
           soapPrefix + ":Body></" + soapPrefix + ":Envelope>";
}

// These elements carry no prefix and take whatever default namespace the enclosing operation
// declares. The two empty parameters are written in both XML forms, as <Lote/> and as an open and
// close pair.
constexpr const char* rotasPer = "<SeacAut>a &amp; b</SeacAut><Lote/><status></status><codRota>7</codRota>"
                                 "<dateI>01/02/2026</dateI><dateF>28/02/2026</dateF>";

// The cases spell one and the same call in different ways, so a single set of expected values
// serves them all.
TEST(VisilogSimEnvelope, ReadsTheOperationAndItsParametersInContractOrder) {
    const struct {
        const char* name;
        std::string xml;
    } cases[] = {
        {"default namespace",
         envelope(std::string("<getRotasPer xmlns=\"http://tempuri.org/\">") + rotasPer + "</getRotasPer>")},
        {"prefixed",
         envelope("<t:getRotasPer xmlns:t=\"http://tempuri.org/\"><t:SeacAut>a &amp; b</t:SeacAut><t:Lote/>"
                  "<t:status/><t:codRota>7</t:codRota><t:dateI>01/02/2026</t:dateI>"
                  "<t:dateF>28/02/2026</t:dateF></t:getRotasPer>",
                  "env")},
        {"with a header",
         "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Header/><s:Body>"
         "<getRotasPer xmlns=\"http://tempuri.org/\">" +
             std::string(rotasPer) + "</getRotasPer></s:Body></s:Envelope>"},
    };
    for (const auto& [name, xml] : cases) {
        SCOPED_TRACE(name);
        const visilogsim::Call call = visilogsim::readCall(xml);
        ASSERT_NE(call.operation, nullptr);
        EXPECT_EQ(call.operation->name, "getRotasPer");
        // Entities are decoded and empty parameters stay in the list as empty strings, which keeps
        // each value at the position of its parameter.
        EXPECT_EQ(call.values, (std::vector<std::string>{"a & b", "", "", "7", "01/02/2026", "28/02/2026"}));
        EXPECT_EQ(call.value("dateF"), "28/02/2026");
    }
}

TEST(VisilogSimEnvelope, RefusesEnvelopesOutsideTheContract) {
    // The leading space lets the text follow an element name directly, as in "<getRotas" + ns.
    const std::string ns = " xmlns=\"http://tempuri.org/\"";
    // Some cases differ from a good request by very little. "Other namespace" lacks only the final
    // slash of the URI, and "parameters unqualified" binds the prefix to the operation alone,
    // leaving its children in no namespace, so the first of them is refused.
    const struct {
        const char* name;
        std::string xml;
        const char* message;
    } cases[] = {
        {"not XML", "getRotasPer", "not XML"},
        {"SOAP 1.2", "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body/></e:Envelope>",
         "not a SOAP 1.1 envelope"},
        {"no body", "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"/>", "no Body"},
        {"empty body", envelope(""), "exactly one operation"},
        {"two operations", envelope("<getRotas" + ns + "/><getRotas" + ns + "/>"), "exactly one operation"},
        {"unknown operation", envelope("<getRota" + ns + "/>"), "no operation of the service"},
        {"other namespace", envelope("<getRotasPer xmlns=\"http://tempuri.org\"/>"),
         "no operation of the service"},
        {"no namespace", envelope(std::string("<getRotasPer>") + rotasPer + "</getRotasPer>"),
         "no operation of the service"},
        {"parameters unqualified",
         envelope("<t:getRotas "
                  "xmlns:t=\"http://tempuri.org/\"><SeacAut/><Lote/><status/><codRota/><date/></t:getRotas>"),
         "parameter 1 must be SeacAut"},
        {"wrong order",
         envelope("<getRotasPer" + ns +
                  "><SeacAut/><Lote/><status/><codRota/><dateF/><dateI/></getRotasPer>"),
         "parameter 5 must be dateI"},
        {"missing", envelope("<deletePedidosLote" + ns + "><SeacAut/><Lote/></deletePedidosLote>"),
         "parameter 3 must be Justificativa"},
        {"extra",
         envelope("<deletePedidosLote" + ns +
                  "><SeacAut/><Lote/><Justificativa/><Mais/></deletePedidosLote>"),
         "unknown parameter Mais"},
    };
    for (const auto& [name, xml, message] : cases) {
        SCOPED_TRACE(name);
        try {
            visilogsim::readCall(xml);
            ADD_FAILURE() << "accepted";
        } catch (const visilogsim::RequestError& error) {
            // Positions in these messages count from 1: dateF standing where dateI belongs is
            // reported as parameter 5.
            EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
        }
    }
}

TEST(VisilogSimEnvelope, AnswersEscapeTheirTexts) {
    const std::string answer =
        visilogsim::resultEnvelope(*visilogsim::operationNamed("getRotas"), R"(T:[{"ROT_PLACA":"<A&B>"}])");
    // The JSON travels as element text, so < > and & are escaped while its quotes stay as they
    // are.
    EXPECT_NE(
        answer.find(
            R"(<getRotasResponse xmlns="http://tempuri.org/"><getRotasResult>T:[{"ROT_PLACA":"&lt;A&amp;B&gt;"}]</getRotasResult></getRotasResponse>)"),
        std::string::npos)
        << answer;
    const std::string fault = visilogsim::faultEnvelope("soap:Client", "a < b");
    EXPECT_NE(fault.find("<soap:Fault><faultcode>soap:Client</faultcode><faultstring>a &lt; b</faultstring>"),
              std::string::npos)
        << fault;
}

} // namespace
