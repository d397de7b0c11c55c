// The simulator's resources over HTTP: each registration and its contract, the references between
// them, the routes of the table and of the rule planning, the carriers, failures on the N-th
// request, and the state file holding it all across a restart.
#include "simprocess.h"
#include "simulator.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <ctime>
#include <memory>

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// The account given to the simulator on its command line and used for the login that follows, so
// the two sides agree by construction.
constexpr const char* user = "roteirizador";
// Holds & and = on purpose: both have a meaning in a form body, so the login works only when they
// are percent-encoded there and decoded by the simulator. Its middle part is also what the state
// and log tests search for.
constexpr const char* password = "pw-Rec0rso&y=2";
constexpr const char* jsonType = "application/json";
// Digits without punctuation, the form the simulator answers with. The lookup test also asks for
// it written with dots, slash and dash.
constexpr const char* carrierCnpj = "12345678000199";

// One simulator, logged in, on a plain http listener.
class Service {
public:
    // A start or login that fails does not throw from here: token_ stays empty and ready() tells.
    // When the process never listens, client_ stays null too, so a test has to assert ready()
    // before its first request.
    explicit Service(std::vector<std::string> extra) {
        // Port 0 lets the system pick a free port, so simulators of several tests can run side by
        // side; the real address is read from the process once it listens.
        std::vector<std::string> arguments{"--user", user, "--password", password, "--http-port", "0"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        process_ = std::make_unique<SimProcess>(RAVEX_SIM_BINARY, arguments);
        if (!process_->waitUntilListening())
            return;
        client_ = clientFor(process_->urls().at(0), {});
        // The form body is written out by hand, with %26 for & and %3D for =. A raw & would end
        // the password field early and the login would be refused.
        const httplib::Result login = client_->Post(ravexsim::tokenPath,
                                                    std::string("password=pw-Rec0rso%26y%3D2&username=") +
                                                        user + "&grant_type=password",
                                                    "application/x-www-form-urlencoded");
        if (login && login->status == 200)
            token_ = json::parse(login->body).value("access_token", "");
    }

    // The token is the last thing the constructor obtains, so a non-empty one means that the
    // process listens and the login was taken.
    bool ready() const { return !token_.empty(); }
    std::string url() const { return process_->urls().at(0); }
    const std::string& token() const { return token_; }
    std::string errors() const { return process_->errors(); }
    int stop() { return process_->stop(); }

    // The answer's envelope; null when the answer is not JSON.
    json post(const std::string& path, const json& body) { return post(path, body.dump()); }
    // Sends the text as it stands. The json overload above ends here too: body.dump() is a
    // std::string, which matches this overload exactly, so it does not call itself. The HTTP
    // status is dropped; postResult keeps it.
    json post(const std::string& path, const std::string& body) {
        return parsedOrNull(client_->Post(path, {{"Authorization", "Bearer " + token_}}, body, jsonType));
    }
    // A GET carrying the body {}, as the service's client sends it.
    json get(const std::string& path, const std::string& body = "{}") {
        // No answer and an answer cut off both come out as null here; use getResult where the
        // status or the error matters.
        return parsedOrNull(getResult(path, body));
    }
    // Builds the request by hand and passes it to send(), so that a GET can carry a body. An empty
    // body leaves out the Content-Type header as well, which gives a plain GET.
    httplib::Result getResult(const std::string& path, const std::string& body = "{}") {
        httplib::Request request;
        request.method = "GET";
        request.path = path;
        request.headers = {{"Authorization", "Bearer " + token_}};
        if (!body.empty()) {
            request.headers.emplace("Content-Type", jsonType);
            request.body = body;
        }
        return client_->send(request);
    }
    // The raw result, for tests that look at the HTTP status, such as the forced 500.
    httplib::Result postResult(const std::string& path, const json& body) {
        return client_->Post(path, {{"Authorization", "Bearer " + token_}}, body.dump(), jsonType);
    }
    // The id a registration gave; empty (with a test failure) when it was refused.
    std::string registered(const std::string& path, const json& body) {
        const json answer = post(path, body);
        // EXPECT and not ASSERT, because the ASSERT macros need a function returning void. The
        // test therefore goes on with an empty id, and later registrations that refer to it are
        // likely to fail as well; the first failure is the one to read.
        EXPECT_EQ(answer.value("success", false), true) << path << " " << answer.dump();
        return answer["data"].is_string() ? answer["data"].get<std::string>() : std::string();
    }

private:
    // Folds a transport error and a body that is not JSON into one value, null. The failure test
    // relies on this to recognise an answer that was cut off.
    static json parsedOrNull(const httplib::Result& result) {
        if (!result)
            return nullptr;
        // The last argument turns exceptions off: bad text gives a discarded value, which is
        // turned into null below so that callers have one case to check.
        const json document = json::parse(result->body, nullptr, false);
        return document.is_discarded() ? json(nullptr) : document;
    }

    // Declared before client_, so it is destroyed after it: the connections are closed while the
    // process object still exists.
    std::unique_ptr<SimProcess> process_;
    std::unique_ptr<httplib::Client> client_;
    std::string token_;
};

// The smallest body of the registrations, with a single field. Removing that field in the contract
// test leaves an empty object.
json grupo(const std::string& nome = "Varejo") {
    return {{"nome", nome}};
}

// Numbers such as the coordinates are texts too, since the contract takes text for each field that
// is not a boolean. The empty complemento shows that a field may be empty but not absent, and the
// accents in nome check that UTF-8 reaches the state file unchanged.
json ponto(const std::string& grupoId) {
    return {{"codigo", "C-1"},
            {"tipoPessoa", "J"},
            {"cnPjCpf", "11222333000144"},
            {"numeroIdentificacao", "123"},
            {"nome", "Mercado São João"},
            {"telefone", "11 5555-0000"},
            {"email", "compras@example.com"},
            {"contato", "Ana"},
            {"endereco", "Rua A, 1"},
            {"complemento", ""},
            {"bairro", "Centro"},
            {"cep", "01001-000"},
            {"latitude", "-23.55"},
            {"longitude", "-46.63"},
            {"grupoReferenciaId", grupoId}};
}

// Refers to nothing else, so it can be registered at any moment.
json produto() {
    return {{"codigo", "P-9"},
            {"descricao", "Arroz 5 kg"},
            {"unidade", "FD"},
            {"pesoLiquido", "5"},
            {"pesoBruto", "5.2"}};
}

// The caller picks numero and the point, the two values that the tests vary. Both dates carry
// milliseconds and a final Z, without which the registration is refused.
json pedido(const std::string& numero, const std::string& pontoId) {
    return {{"numero", numero},
            {"estimativaEntrega", "2026-12-20T08:00:00.000Z"},
            {"dataPedido", "2026-12-18T09:30:15.250Z"},
            {"pesoBruto", "10.5"},
            {"pesoLiquido", "10"},
            {"valorPedido", "99.90"},
            {"observacoes", "entregar pela manhã"},
            {"unidadeId", "1"},
            {"pontoReferenciaId", pontoId}};
}

// Names its product in the body but not its order: that one is given by the path, see itensPath.
json item(const std::string& produtoId) {
    return {{"quantidade", "3"}, {"valorUnitario", "12.5"}, {"produtoId", produtoId}};
}

// ehCavalo is a real boolean among texts; the contract test chooses the wrong value to send by
// looking at the type found here.
json tipoVeiculo() {
    return {{"nome", "Truck"}, {"peso", "14000"},     {"cubagem", "40"},
            {"tara", "6000"},  {"descricao", "toco"}, {"ehCavalo", false}};
}

// Needs two ids, of a carrier and of a vehicle type. The carrier is not registered over HTTP like
// the type but given to the simulator at its start.
json veiculo(const std::string& transportadoraId, const std::string& tipoId) {
    return {{"transportadoraId", transportadoraId},
            {"tipoVeiculoId", tipoId},
            {"frota", "F-7"},
            {"placa", "QWE-1A23"},
            {"peso", "14000"},
            {"cubagem", "40"},
            {"tara", "6000"},
            {"eixos", "3"},
            {"spot", false},
            {"estrangeiro", true}};
}

// Does not check the id, so tests can also build paths for orders that do not exist.
std::string itensPath(const std::string& pedidoId) {
    return std::string(ravexsim::pedidosPath) + "/" + pedidoId + "/itens";
}

// Puts both dates in as given, without checking or escaping them; the test of the period passes
// badly formed ones through here.
std::string rotasQuery(const std::string& from, const std::string& to) {
    return std::string(ravexsim::rotasPath) + "?pDataInicial=" + from + "&pDataFinal=" + to;
}

// The local date-time SECONDS from now in the query form "yyyy-MM-ddThh:mm:ss.zzzZ".
std::string localInstant(long seconds) {
    // The Z is a fixed letter of the form and does not mean UTC: the digits are local time. At
    // 10:00:30 local time, -60 gives a text ending in T09:59:30.000Z. The width is fixed, so two
    // such texts compare in the order of their times.
    const std::time_t when = std::time(nullptr) + seconds;
    std::tm local{};
    localtime_r(&when, &local);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &local);
    return text;
}

// Every registration of the service, chained through their references, on one simulator.
class RavexSimResources : public ::testing::Test {
protected:
    // Runs once for the suite, so its tests share one simulator and one state file. What is
    // registered here comes first in each list of the state, which is why tests may look at index
    // 0, while what later tests add depends on which of them have run.
    static void SetUpTestSuite() {
        folder_ = std::make_unique<TempFolder>();
        // The carrier is given as cnpj:name. The state goes to a file in the temporary folder,
        // where the tests read it back.
        service_ = std::make_unique<Service>(
            std::vector<std::string>{"--state", (*folder_ / "state.json").string(), "--transportadora",
                                     std::string(carrierCnpj) + ":Rápido Sul"});
        ASSERT_TRUE(service_->ready()) << service_->errors();
        Service& s = *service_;
        // The order counts: each body below needs ids that an earlier line has stored, such as the
        // point its group and the item both its order and its product.
        ids_["grupo"] = s.registered(ravexsim::gruposReferenciaPath, grupo());
        ids_["ponto"] = s.registered(ravexsim::pontosReferenciaPath, ponto(ids_["grupo"]));
        ids_["produto"] = s.registered(ravexsim::produtosPath, produto());
        ids_["pedido"] = s.registered(ravexsim::pedidosPath, pedido("4711", ids_["ponto"]));
        ids_["item"] = s.registered(itensPath(ids_["pedido"]), item(ids_["produto"]));
        ids_["tipo"] = s.registered(ravexsim::tiposVeiculoPath, tipoVeiculo());
        // The carrier has no registration to return an id, so its id is asked for by CNPJ.
        const json carrier = s.get(std::string("/api/v1/transportadoras/") + carrierCnpj);
        ids_["transportadora"] = carrier["data"].value("id", "");
        ids_["veiculo"] = s.registered(ravexsim::veiculosPath, veiculo(ids_["transportadora"], ids_["tipo"]));
    }

    static void TearDownTestSuite() {
        // The service is missing when the set-up stopped before creating it.
        if (service_) {
            EXPECT_EQ(service_->stop(), 0);
        }
        // The process goes before the folder, so the state file's directory is not removed while
        // the simulator may still use it.
        service_.reset();
        folder_.reset();
    }

    // Reads the file anew at each call, while the simulator is running. Tests call it right after
    // an answer, so a registration has to be on disk by the time it is answered.
    static json savedState() { return json::parse(readFile(*folder_ / "state.json")); }

    // One registration as the contract test needs it: a name for the failure trace, where to post,
    // and a body that would be accepted.
    struct Resource {
        const char* name;
        std::string path;
        json body;
    };

    // A good body of each registration, its references known.
    static std::vector<Resource> resources() {
        // Built at each call and not as a constant, because ids_ is filled only in the set-up. The
        // contract test posts broken copies of these bodies, so order 4712 itself is never stored.
        return {
            {"grupos-referencia", ravexsim::gruposReferenciaPath, grupo()},
            {"pontos-referencia", ravexsim::pontosReferenciaPath, ponto(ids_["grupo"])},
            {"produtos", ravexsim::produtosPath, produto()},
            {"pedidos", ravexsim::pedidosPath, pedido("4712", ids_["ponto"])},
            {"itens-pedido", itensPath(ids_["pedido"]), item(ids_["produto"])},
            {"tipos-veiculo", ravexsim::tiposVeiculoPath, tipoVeiculo()},
            {"veiculos", ravexsim::veiculosPath, veiculo(ids_["transportadora"], ids_["tipo"])},
        };
    }

    // A refusal is an envelope with success false, data null and a message that contains the
    // reason; the reason may be just a part of the message. The HTTP status is not looked at.
    static void expectRefused(const std::string& path, const json& body, const std::string& reason) {
        const json answer = service_->post(path, body);
        // Stops before the fields are read when the answer was not JSON. It leaves this helper
        // only; the calling test goes on with its next case.
        ASSERT_TRUE(answer.is_object()) << "no JSON answer";
        EXPECT_EQ(answer["success"], false) << answer.dump();
        EXPECT_TRUE(answer["data"].is_null()) << answer.dump();
        EXPECT_NE(answer.value("message", "").find(reason), std::string::npos)
            << "expected \"" << reason << "\" in " << answer.dump();
    }

    // Static because the suite's set-up and tear-down are static and each test runs on a fixture
    // object of its own; inline lets them be defined inside the class.
    static inline std::unique_ptr<TempFolder> folder_;
    static inline std::unique_ptr<Service> service_;
    // The id of each registration made in the set-up, by kind. Tests read it and leave it as it
    // is.
    static inline std::map<std::string, std::string> ids_;
};

TEST_F(RavexSimResources, EachRegistrationIsKeptAsReceived) {
    // An empty id means that its registration was refused in the set-up, and the comparisons below
    // would then fail for that reason.
    for (const auto& [kind, id] : ids_) {
        SCOPED_TRACE(kind);
        EXPECT_FALSE(id.empty());
    }
    const json state = savedState();
    // What the state should hold for a body: the id first, then the body's fields in the order
    // they were sent. The json type used here keeps insertion order, which makes the comparison as
    // text meaningful.
    const auto expected = [](const std::string& id, const json& body) {
        json entry{{"id", id}};
        for (const auto& [name, value] : body.items())
            entry[name] = value;
        return entry;
    };
    // Compared as text, so that the fields' order counts too.
    EXPECT_EQ(state["gruposReferencia"][0].dump(), expected(ids_["grupo"], grupo()).dump());
    EXPECT_EQ(state["pontosReferencia"][0].dump(), expected(ids_["ponto"], ponto(ids_["grupo"])).dump());
    EXPECT_EQ(state["produtos"][0].dump(), expected(ids_["produto"], produto()).dump());
    json order = expected(ids_["pedido"], pedido("4711", ids_["ponto"]));
    // The items lie inside their order, after its own fields. The exact match needs this order to
    // keep a single item, so other tests of the suite must not add one to it.
    order["itens"] = json::array({expected(ids_["item"], item(ids_["produto"]))});
    EXPECT_EQ(state["pedidos"][0].dump(), order.dump());
    EXPECT_EQ(state["tiposVeiculo"][0].dump(), expected(ids_["tipo"], tipoVeiculo()).dump());
    EXPECT_EQ(state["veiculos"][0].dump(),
              expected(ids_["veiculo"], veiculo(ids_["transportadora"], ids_["tipo"])).dump());
    // The start option is split at the colon: the part before it becomes cnpjCpf, the part after
    // it nome.
    EXPECT_EQ(
        state["transportadoras"][0].dump(),
        json({{"id", ids_["transportadora"]}, {"cnpjCpf", carrierCnpj}, {"nome", "Rápido Sul"}}).dump());
}

TEST_F(RavexSimResources, BodiesInAnotherOrderAreKeptInTheirOrder) {
    // The same five fields as produto(), from last to first: a simulator that rebuilt the entry in
    // a fixed order would pass the test above and fail here.
    const json reversed{{"pesoBruto", "1"},
                        {"pesoLiquido", "1"},
                        {"unidade", "UN"},
                        {"descricao", "Sal"},
                        {"codigo", "P-10"}};
    const std::string id = service_->registered(ravexsim::produtosPath, reversed);
    json expected{{"id", id}};
    // Adds the fields after id in the order they have in the body sent.
    expected.update(reversed);
    // The last entry is the product just registered, however many other tests have added before
    // it.
    EXPECT_EQ(savedState()["produtos"].back().dump(), expected.dump());
}

TEST_F(RavexSimResources, EachRegistrationRefusesABrokenContract) {
    for (const Resource& resource : resources()) {
        SCOPED_TRACE(resource.name);
        const json& good = resource.body;
        // The first field as written in the body, for example nome for a group and codigo for a
        // product.
        const std::string first = good.begin().key();
        // Each variant starts from a fresh copy of the good body, so it breaks one rule and the
        // message has to name that one.
        json missing = good;
        missing.erase(first);
        expectRefused(resource.path, missing, "falta o campo " + first);
        json extra = good;
        extra["extra"] = "x";
        expectRefused(resource.path, extra, "campo desconhecido: extra");
        for (const auto& [name, value] : good.items()) {
            SCOPED_TRACE(name);
            json wrongType = good;
            if (value.is_boolean()) {
                // The text "true" is not taken for a boolean.
                wrongType[name] = "true";
                expectRefused(resource.path, wrongType, "o campo " + name + " deve ser booleano");
            } else {
                // Both a number and null are refused for a text field, with the same message. The
                // second assignment overwrites the first in the same copy.
                wrongType[name] = 7;
                expectRefused(resource.path, wrongType, "o campo " + name + " deve ser texto");
                wrongType[name] = nullptr;
                expectRefused(resource.path, wrongType, "o campo " + name + " deve ser texto");
            }
        }
        // A list holding the good body: the outer value must itself be an object. json::array
        // makes sure of the list, where braces alone could be read in another way.
        expectRefused(resource.path, json::array({good}), "não é um objeto JSON");
    }
    // This snapshot comes after the refusals and before the next registration, so its proximoId is
    // the id that registration must get. If a refusal had used up a number without saving it, the
    // two would differ.
    const json state = savedState();
    // The one group is that of the set-up; another test registering a group in this suite could
    // break this count when run earlier.
    EXPECT_EQ(state["gruposReferencia"].size(), 1u) << "a refused body is not kept";
    const json answer = service_->post(ravexsim::gruposReferenciaPath, grupo("Depois"));
    EXPECT_EQ(answer.value("data", ""), std::to_string(state["proximoId"].get<long long>()))
        << "a refused body takes no id";
}

TEST_F(RavexSimResources, ReferencesAndValuesAreChecked) {
    // One byte over the limit of 200; the text of 2001 below is one over the longer limit that
    // observacoes has. The letters are ASCII, so characters and bytes count the same.
    const std::string longText(201, 'x');
    json longObservacoes = pedido("4720", ids_["ponto"]);
    longObservacoes["observacoes"] = std::string(2001, 'o');
    json longCodigo = produto();
    longCodigo["codigo"] = longText;
    // Ids are checked by kind and not just for existence: the product's id is known to the
    // simulator but refused as a group, and the point's id is refused as an order. The numero of
    // 19 digits would still fit a signed 64-bit integer and is refused all the same.
    const struct {
        const char* name;
        std::string path;
        json body;
        const char* reason;
    } cases[] = {
        {"point of an unknown group", ravexsim::pontosReferenciaPath, ponto("999"),
         "grupoReferenciaId desconhecido: 999"},
        {"point naming a product as group", ravexsim::pontosReferenciaPath, ponto(ids_["produto"]),
         "grupoReferenciaId desconhecido"},
        {"order of an unknown point", ravexsim::pedidosPath, pedido("4720", "999"),
         "pontoReferenciaId desconhecido"},
        {"order numero not a number", ravexsim::pedidosPath, pedido("47a0", ids_["ponto"]), "o campo numero"},
        {"order numero negative", ravexsim::pedidosPath, pedido("-4720", ids_["ponto"]), "o campo numero"},
        {"order numero empty", ravexsim::pedidosPath, pedido("", ids_["ponto"]), "o campo numero"},
        {"order numero too long", ravexsim::pedidosPath, pedido("1234567890123456789", ids_["ponto"]),
         "o campo numero"},
        {"observacoes too long", ravexsim::pedidosPath, longObservacoes,
         "o campo observacoes passa de 2000 bytes"},
        {"text too long", ravexsim::produtosPath, longCodigo, "o campo codigo passa de 200 bytes"},
        {"item of an unknown order", itensPath("999"), item(ids_["produto"]), "pedido desconhecido"},
        {"item of a point as order", itensPath(ids_["ponto"]), item(ids_["produto"]), "pedido desconhecido"},
        {"item of an unknown product", itensPath(ids_["pedido"]), item("999"), "produtoId desconhecido"},
        {"vehicle of an unknown carrier", ravexsim::veiculosPath, veiculo("999", ids_["tipo"]),
         "transportadoraId desconhecido"},
        {"vehicle of an unknown type", ravexsim::veiculosPath, veiculo(ids_["transportadora"], "999"),
         "tipoVeiculoId desconhecido"},
    };
    for (const auto& [name, path, body, reason] : cases) {
        SCOPED_TRACE(name);
        expectRefused(path, body, reason);
    }
    // Exactly 2000 bytes is accepted, which pins the limit from both sides together with the
    // refused 2001.
    json longestObservacoes = pedido("4721", ids_["ponto"]);
    longestObservacoes["observacoes"] = std::string(2000, 'o');
    EXPECT_FALSE(service_->registered(ravexsim::pedidosPath, longestObservacoes).empty());
}

TEST_F(RavexSimResources, OrderDatesTakeTheServiceForm) {
    // Each differs from the good form in one way: no Z, no milliseconds, a space for the T, a day
    // that February lacks, hour 24, another notation, and nothing at all. Checking the digits'
    // positions alone would let 2026-02-30 and 24:00 through.
    for (const char* date : {"2026-12-18T09:30:15.250", "2026-12-18T09:30:15Z", "2026-12-18 09:30:15.250Z",
                             "2026-02-30T09:30:15.250Z", "2026-12-18T24:00:00.000Z", "18/12/2026", ""}) {
        SCOPED_TRACE(date);
        // The other date stays good, so the message has to name the field that was changed.
        for (const char* field : {"dataPedido", "estimativaEntrega"}) {
            json body = pedido("4730", ids_["ponto"]);
            body[field] = date;
            expectRefused(ravexsim::pedidosPath, body, std::string("o campo ") + field + " deve ter a forma");
        }
    }
    json leapDay = pedido("4731", ids_["ponto"]);
    // 2028 is a leap year, so 29 February exists, and the time is the last millisecond of that
    // day: the highest values must pass.
    leapDay["dataPedido"] = "2028-02-29T23:59:59.999Z";
    EXPECT_FALSE(service_->registered(ravexsim::pedidosPath, leapDay).empty());
}

TEST_F(RavexSimResources, TransportadorasFoundOrNot) {
    const json found = service_->get(std::string("/api/v1/transportadoras/") + carrierCnpj);
    // The whole envelope is compared as text, so an additional field or another order of fields
    // fails too.
    EXPECT_EQ(
        found.dump(),
        json({{"success", true},
              {"data", {{"id", ids_["transportadora"]}, {"cnpjCpf", carrierCnpj}, {"nome", "Rápido Sul"}}},
              {"message", "Transportadora encontrada"}})
            .dump());
    // The CNPJ's slash is sent once raw, where it looks like one more path segment, and once
    // encoded as %2F. Both must find the carrier, and the answer gives the digits alone.
    for (const char* written : {"12.345.678/0001-99", "12.345.678%2F0001-99"}) {
        SCOPED_TRACE(written);
        const json punctuated = service_->get(std::string("/api/v1/transportadoras/") + written);
        EXPECT_EQ(punctuated["data"].value("id", ""), ids_["transportadora"]) << punctuated.dump();
        EXPECT_EQ(punctuated["data"].value("cnpjCpf", ""), carrierCnpj);
    }
    // The last digit changed, one digit too many, one digit alone, and punctuation with no digit
    // left. A match by prefix, or an empty number matching anything, would show here.
    for (const std::string& unknown : {std::string("12345678000198"), std::string("123456780001990"),
                                       std::string("1"), std::string("./-")}) {
        SCOPED_TRACE(unknown);
        const json answer = service_->get("/api/v1/transportadoras/" + unknown);
        // Not found is no failure in this lookup: success stays true and the null data tells. An
        // unknown route, by contrast, is answered with success false.
        EXPECT_EQ(answer["success"], true) << answer.dump();
        EXPECT_TRUE(answer["data"].is_null());
        EXPECT_EQ(answer["message"], "Transportadora não encontrada");
    }
    // The empty text makes getResult leave out both the body and its Content-Type.
    const json withoutBody = service_->get(std::string("/api/v1/transportadoras/") + carrierCnpj, "");
    EXPECT_EQ(withoutBody["data"].value("id", ""), ids_["transportadora"])
        << "a GET without a body is taken too";
}

TEST_F(RavexSimResources, AGetWithABodyLeavesNoBytesForTheNextRequest) {
    // The service's client sends {} with its GETs and keeps its connections open.
    const auto client = clientFor(service_->url(), {});
    // Without this each request could get a new connection and the test would prove nothing. On a
    // shared one, a body left unread would stand before the next request, which would then begin
    // with {}GET.
    client->set_keep_alive(true);
    // Found, not found, found: the body has to be read whichever way the lookup ends, since the
    // following request would suffer from it.
    for (const std::string cnpj : {carrierCnpj, "1", carrierCnpj}) {
        SCOPED_TRACE(cnpj);
        httplib::Request request;
        request.method = "GET";
        request.path = "/api/v1/transportadoras/" + cnpj;
        request.headers = {{"Authorization", "Bearer " + service_->token()}, {"Content-Type", jsonType}};
        request.body = "{}";
        const httplib::Result result = client->send(request);
        // A connection dropped by the simulator shows up here, with the reason, before the result
        // is used.
        ASSERT_TRUE(result) << httplib::to_string(result.error());
        EXPECT_EQ(result->status, 200);
        EXPECT_EQ(json::parse(result->body).value("success", false), true) << result->body;
    }
}

TEST_F(RavexSimResources, GetsNeedAValidToken) {
    // The last path names an order's id where a route's belongs. That does not matter: the token
    // is asked for before the route is looked up, so the answer is 401 and not an unknown route.
    for (const std::string& path : {std::string("/api/v1/transportadoras/") + carrierCnpj,
                                    rotasQuery("2026-01-01T00:00:00.000Z", "2026-01-02T00:00:00.000Z"),
                                    "/api/v1/rotas/" + ids_["pedido"] + "/itens"}) {
        SCOPED_TRACE(path);
        // A new client that sends no Authorization header, unlike the requests made through
        // service_.
        const httplib::Result result = clientFor(service_->url(), {})->Get(path);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 401);
        EXPECT_EQ(result->get_header_value("WWW-Authenticate"), "Bearer");
        // The default is the opposite of what is expected, so an answer without the field fails
        // the test as well.
        EXPECT_EQ(json::parse(result->body).value("success", true), false);
    }
}

// A simulator with a group and a point registered, ready for orders.
struct Customer {
    // Both ids are empty if the registrations were refused; that failure is reported by
    // registered().
    std::string grupoId;
    std::string pontoId;
};

Customer registerCustomer(Service& service) {
    Customer customer;
    // The group goes first, because the point's body has to carry its id.
    customer.grupoId = service.registered(ravexsim::gruposReferenciaPath, grupo());
    customer.pontoId = service.registered(ravexsim::pontosReferenciaPath, ponto(customer.grupoId));
    return customer;
}

// The items of a route in their loading order. A refused request is reported here and gives the
// answer's data, so a following size check is likely to fail too.
json routeItems(Service& service, const std::string& routeId) {
    const json answer = service.get(std::string(ravexsim::rotasPath) + "/" + routeId + "/itens");
    EXPECT_EQ(answer.value("success", false), true) << answer.dump();
    return answer["data"];
}

TEST(RavexSimPlanning, GroupsTheReceivedOrdersPerPlateInTurn) {
    // Two plates and two orders per route against five orders: two full routes, then a third with
    // one order that returns to the first plate.
    Service service({"--fleet", "AAA-1111,BBB-2222", "--orders-per-route", "2"});
    ASSERT_TRUE(service.ready()) << service.errors();
    const Customer customer = registerCustomer(service);
    std::vector<std::string> orderIds;
    for (const char* numero : {"101", "102", "103", "104", "105"})
        orderIds.push_back(service.registered(ravexsim::pedidosPath, pedido(numero, customer.pontoId)));
    // An hour to either side of now, since planned routes are dated when they are planned. The
    // texts are kept so that the later queries ask for exactly the same period.
    const std::string from = localInstant(-3600);
    const std::string to = localInstant(3600);

    const json first = service.get(rotasQuery(from, to));
    ASSERT_EQ(first.value("success", false), true) << first.dump();
    const json& routes = first["data"];
    ASSERT_EQ(routes.size(), 3u) << routes.dump();
    // The distance grows by 1000.5 for each order: 2 x 1000.5 = 2001.0 for the full routes and
    // 1000.5 for the last one.
    const struct {
        const char* placa;
        double distancia;
        std::vector<std::size_t> orders; // indexes in orderIds
    } expected[] = {{"AAA-1111", 2001.0, {0, 1}}, {"BBB-2222", 2001.0, {2, 3}}, {"AAA-1111", 1000.5, {4}}};
    const std::string numeros[] = {"101", "102", "103", "104", "105"};
    for (std::size_t r = 0; r < routes.size(); ++r) {
        SCOPED_TRACE(r);
        const json& route = routes[r];
        EXPECT_EQ(route["veiculo"].dump(), json({{"Placa", expected[r].placa}}).dump());
        // The distance must be written with its decimal point even when it is whole: 2001.0 is
        // read as a floating-point number, 2001 would be an integer.
        EXPECT_TRUE(route["distanciaAjustadaemMetros"].is_number_float()) << route.dump();
        EXPECT_DOUBLE_EQ(route["distanciaAjustadaemMetros"].get<double>(), expected[r].distancia);
        // The route's date has seconds but neither milliseconds nor Z, so they are added to give
        // it the query's form. All three texts then have the same width and comparing them as
        // strings compares the times.
        const std::string planned = route.value("dataRoteirizacao", "") + ".000Z";
        EXPECT_LE(from, planned);
        EXPECT_LE(planned, to);
        const json items = routeItems(service, route.value("id", ""));
        ASSERT_EQ(items.size(), expected[r].orders.size()) << items.dump();
        for (std::size_t i = 0; i < items.size(); ++i) {
            const std::size_t order = expected[r].orders[i];
            EXPECT_EQ(items[i]["pedido"]["id"], orderIds[order]);
            // Registered as text, the numero comes back as a number.
            EXPECT_EQ(items[i]["pedido"]["numero"], std::stoll(numeros[order]));
            EXPECT_FALSE(items[i].value("id", "").empty());
            // Positions count from 1, so index 1 is the second one. The clients must cope with a
            // null there, which this simulator produces on purpose.
            if (i == 1) {
                EXPECT_TRUE(items[i]["ordemCarregamento"].is_null()) << "the second position comes null";
            } else {
                EXPECT_EQ(items[i]["ordemCarregamento"], i + 1);
            }
        }
    }

    // The same question twice gives the same routes, with the same ids and dates.
    EXPECT_EQ(service.get(rotasQuery(from, to))["data"].dump(), routes.dump())
        << "orders on a route are not planned again";
    // An order that arrives after the planning gets a fourth route, although the third still has
    // room for one. Its plate is the second, because the third route used the first: the turn goes
    // on across plannings.
    const std::string late = service.registered(ravexsim::pedidosPath, pedido("106", customer.pontoId));
    const json again = service.get(rotasQuery(from, to))["data"];
    ASSERT_EQ(again.size(), 4u);
    EXPECT_EQ(again[3]["veiculo"]["Placa"], "BBB-2222") << "the plates keep their turn";
    EXPECT_EQ(routeItems(service, again[3].value("id", ""))[0]["pedido"]["id"], late);
    // The routes were planned just now, so a period that ended an hour ago holds none of them. The
    // answer is then an empty list and not null.
    EXPECT_EQ(service.get(rotasQuery(localInstant(-7200), localInstant(-3600)))["data"], json::array())
        << "planned routes outside the period are left out";
    EXPECT_EQ(service.stop(), 0);
}

TEST(RavexSimPlanning, PositionsOfALongerRouteAndNoFleetNoPlanning) {
    // Three orders on one route show what two cannot: after the null in the second place the third
    // position is 3, so the count goes on past it.
    Service service({"--fleet", "CCC-3333", "--orders-per-route", "3"});
    ASSERT_TRUE(service.ready()) << service.errors();
    const Customer customer = registerCustomer(service);
    for (const char* numero : {"7", "8", "9"})
        service.registered(ravexsim::pedidosPath, pedido(numero, customer.pontoId));
    const json routes = service.get(rotasQuery(localInstant(-60), localInstant(60)))["data"];
    ASSERT_EQ(routes.size(), 1u) << routes.dump();
    const json items = routeItems(service, routes[0].value("id", ""));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]["ordemCarregamento"], 1);
    EXPECT_TRUE(items[1]["ordemCarregamento"].is_null());
    EXPECT_EQ(items[2]["ordemCarregamento"], 3);
    EXPECT_EQ(service.stop(), 0);

    // With no plates there is nothing to plan on: the order is accepted and waits, and the routes
    // are an empty list without an error.
    Service withoutFleet({});
    ASSERT_TRUE(withoutFleet.ready()) << withoutFleet.errors();
    const Customer other = registerCustomer(withoutFleet);
    withoutFleet.registered(ravexsim::pedidosPath, pedido("7", other.pontoId));
    EXPECT_EQ(withoutFleet.get(rotasQuery(localInstant(-60), localInstant(60)))["data"], json::array());
    EXPECT_EQ(withoutFleet.stop(), 0);
}

TEST(RavexSimRouteTable, RoutesAsGivenAndTheirOrders) {
    const TempFolder folder;
    // The two routes cover the choices of the format: the distance as text or number, numero as
    // number or as text with leading zeros, a position or null, and a date given or left out.
    writeFile(folder / "routes.json", R"([
        {"id": "R1", "placa": "ABC-1234", "distanciaAjustadaemMetros": "12,5",
         "itens": [{"numero": 101, "ordemCarregamento": 2}, {"numero": "00102", "ordemCarregamento": null}]},
        {"id": "R2", "placa": "XYZ-9876", "distanciaAjustadaemMetros": 12345.6, "data": "2026-12-18T10:00:00",
         "itens": []}
    ])");
    Service service({"--routes", (folder / "routes.json").string()});
    ASSERT_TRUE(service.ready()) << service.errors();

    // Both ends of the period are R2's own instant, so the route is found only if both ends are
    // included. R1 has no date in the table and comes back with that same instant.
    const json holdingR2 = service.get(rotasQuery("2026-12-18T10:00:00.000Z", "2026-12-18T10:00:00.000Z"));
    EXPECT_EQ(holdingR2.dump(), json({{"success", true},
                                      {"data",
                                       {{{"id", "R1"},
                                         {"veiculo", {{"Placa", "ABC-1234"}}},
                                         {"distanciaAjustadaemMetros", "12,5"},
                                         {"dataRoteirizacao", "2026-12-18T10:00:00"}},
                                        {{"id", "R2"},
                                         {"veiculo", {{"Placa", "XYZ-9876"}}},
                                         {"distanciaAjustadaemMetros", 12345.6},
                                         {"dataRoteirizacao", "2026-12-18T10:00:00"}}}},
                                      {"message", "Rotas encontradas"}})
                                    .dump());
    // One period begins a millisecond after R2's time and the other ends a millisecond before it.
    // Together with the query above they fix both limits exactly.
    for (const auto& [from, to] : {std::pair("2026-12-18T10:00:00.001Z", "2026-12-19T00:00:00.000Z"),
                                   std::pair("2026-12-17T00:00:00.000Z", "2026-12-18T09:59:59.999Z")}) {
        SCOPED_TRACE(from);
        const json data = service.get(rotasQuery(from, to))["data"];
        ASSERT_EQ(data.size(), 1u) << data.dump();
        EXPECT_EQ(data[0]["id"], "R1") << "a route without a date is in every period";
    }

    // An item's id is its route's id and its position, such as R1-2. The order's id is empty as
    // long as no order with that numero has been received, and numero keeps the type and zeros it
    // has in the table.
    EXPECT_EQ(routeItems(service, "R1").dump(),
              json::parse(R"([{"id":"R1-1","ordemCarregamento":2,"pedido":{"id":"","numero":101}},
                             {"id":"R1-2","ordemCarregamento":null,"pedido":{"id":"","numero":"00102"}}])")
                  .dump());
    const Customer customer = registerCustomer(service);
    // Registered with the text "101", while the table holds the number 101: the two have to be
    // matched by value.
    const std::string order = service.registered(ravexsim::pedidosPath, pedido("101", customer.pontoId));
    EXPECT_EQ(routeItems(service, "R1")[0]["pedido"]["id"], order) << "a received order is named by its id";
    // A known route without items gives an empty list, which differs from the refusal for R3
    // below.
    EXPECT_EQ(routeItems(service, "R2"), json::array());
    const json unknown = service.get("/api/v1/rotas/R3/itens");
    EXPECT_EQ(unknown.value("success", true), false);
    EXPECT_EQ(unknown.value("message", ""), "rota desconhecida");
    EXPECT_EQ(service.stop(), 0);
}

TEST(RavexSimRouteTable, ThePeriodIsChecked) {
    Service service({});
    ASSERT_TRUE(service.ready()) << service.errors();
    const std::string good = "2026-12-18T10:00:00.000Z";
    const struct {
        std::string query;
        const char* reason;
    } cases[] = {
        {std::string(ravexsim::rotasPath), "pDataInicial"},
        {std::string(ravexsim::rotasPath) + "?pDataInicial=" + good, "pDataFinal"},
        {rotasQuery("2026-12-18T10:00:00", good), "pDataInicial deve ter a forma"},
        {rotasQuery(good, "2026-13-18T10:00:00.000Z"), "pDataFinal deve ter a forma"},
        {rotasQuery(good, good) + "&pDataFinal=2026-12-19T10:00:00.000Z", "pDataFinal"},
    };
    for (const auto& [query, reason] : cases) {
        SCOPED_TRACE(query);
        const json answer = service.get(query);
        EXPECT_EQ(answer.value("success", true), false) << answer.dump();
        EXPECT_TRUE(answer["data"].is_null());
        EXPECT_NE(answer.value("message", "").find(reason), std::string::npos) << answer.dump();
    }
    // A period that begins and ends at the same instant is valid.
    EXPECT_EQ(service.get(rotasQuery(good, good)).value("success", false), true);
    EXPECT_EQ(service.stop(), 0);
}

TEST(RavexSimRouteTable, ABadTableStopsTheStart) {
    // A route that lacks just its itens; the argument is pasted before the closing brace and so
    // begins with a comma. Each case thus differs from a good table by what it adds.
    const auto route = [](const std::string& fields) {
        return "[{\"id\": \"R1\", \"placa\": \"ABC-1234\", \"distanciaAjustadaemMetros\": 1" + fields + "}]";
    };
    // The reason is a part of what the simulator writes to its errors, mostly the name of the
    // field at fault. Unknown fields are refused like missing ones, both in a route and in an
    // item.
    const struct {
        std::string table;
        const char* reason;
    } cases[] = {
        {"{}", "not a JSON list"},
        {"[{\"id\": \"R1\"", "not a JSON list"},
        {R"([{"id": "R1", "distanciaAjustadaemMetros": 1, "itens": []}])", "placa"},
        {route(""), "itens"},
        {route(", \"itens\": [], \"motorista\": \"Ana\""), "motorista"},
        {route(", \"itens\": [], \"data\": \"18/12/2026\""), "data"},
        {route(", \"itens\": [], \"data\": \"2026-12-18T10:00:00.000Z\""), "data"},
        {route(", \"itens\": [{\"numero\": 1}]"), "ordemCarregamento"},
        {route(", \"itens\": [{\"numero\": 1.5, \"ordemCarregamento\": 1}]"), "numero"},
        {route(", \"itens\": [{\"numero\": 1, \"ordemCarregamento\": \"1\"}]"), "ordemCarregamento"},
        {route(", \"itens\": [{\"numero\": 1, \"ordemCarregamento\": 1, \"id\": \"9\"}]"), "\"id\""},
        {route(", \"itens\": {}"), "itens"},
        {R"([{"id": "R1", "placa": "A", "distanciaAjustadaemMetros": 1, "itens": []},
             {"id": "R1", "placa": "B", "distanciaAjustadaemMetros": 2, "itens": []}])",
         "given twice"},
        {"[{\"id\": \"R1\", \"placa\": \"A\", \"distanciaAjustadaemMetros\": true, \"itens\": []}]",
         "distanciaAjustadaemMetros"},
        {"[{\"id\": \"\", \"placa\": \"A\", \"distanciaAjustadaemMetros\": 1, \"itens\": []}]", "id"},
    };
    for (const auto& [table, reason] : cases) {
        SCOPED_TRACE(table);
        const TempFolder folder;
        writeFile(folder / "routes.json", table);
        // Started directly and not through Service, which would wait for a listener and log in,
        // while here the process must end by itself.
        SimProcess sim(RAVEX_SIM_BINARY, {"--user", user, "--password", password, "--http-port", "0",
                                          "--routes", (folder / "routes.json").string()});
        // Waits for the end first, so the errors are read from a process that has finished. Exit
        // code 2 tells a refused start from the 0 of a normal stop.
        EXPECT_EQ(sim.wait(), 2);
        EXPECT_NE(sim.errors().find(reason), std::string::npos) << sim.errors();
        EXPECT_NE(sim.errors().find("routes.json"), std::string::npos) << "the error names the file";
    }
    // A table that cannot be opened stops the start in the same way as a bad one.
    SimProcess missing(RAVEX_SIM_BINARY, {"--user", user, "--password", password, "--http-port", "0",
                                          "--routes", "/nonexistent/r.json"});
    EXPECT_EQ(missing.wait(), 2) << missing.errors();
}

TEST(RavexSimFailures, OnlyTheNthRequestFails) {
    // Each entry reads resource=failure@N, with N counted from 1 for that resource alone: the
    // group and the point registered first do not move the count of pedidos.
    Service service({"--fail", "pedidos=http500@1,itens-pedido=refuse@2,rotas=malformed@2"});
    ASSERT_TRUE(service.ready()) << service.errors();
    const Customer customer = registerCustomer(service);
    const httplib::Result failed = service.postResult(ravexsim::pedidosPath, pedido("1", customer.pontoId));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, 500);
    // The same body is accepted the second time, so the failure was the first request's alone and
    // left nothing behind.
    const std::string order = service.registered(ravexsim::pedidosPath, pedido("1", customer.pontoId));
    const std::string product = service.registered(ravexsim::produtosPath, produto());
    // The expected outcome of four equal requests. The last two make sure that the failure neither
    // stays on nor returns at the fourth, as it would if it hit every second one.
    const std::vector<bool> taken{true, false, true, true};
    for (std::size_t n = 0; n < taken.size(); ++n) {
        SCOPED_TRACE(n + 1);
        const json answer = service.post(itensPath(order), item(product));
        // The default is the opposite of the expected value, so an answer without success fails in
        // both cases.
        EXPECT_EQ(answer.value("success", !taken[n]), taken[n]) << answer.dump();
        if (!taken[n]) {
            EXPECT_EQ(answer.value("message", ""), "recusado pelo simulador");
        }
    }
    // Three equal queries, so the second can differ only by its place in the count. Its text
    // breaks off and does not parse, which reaches the test as null.
    const std::string query = rotasQuery("2026-12-18T10:00:00.000Z", "2026-12-18T10:00:00.000Z");
    EXPECT_TRUE(service.get(query).is_object());
    EXPECT_TRUE(service.get(query).is_null()) << "the second answer is cut off";
    EXPECT_TRUE(service.get(query).is_object());
    EXPECT_EQ(service.stop(), 0);
}

TEST(RavexSimState, EverythingSurvivesARestart) {
    const TempFolder folder;
    const std::string state = (folder / "state.json").string();
    // Both runs get the same options, so the second start meets carriers that its state already
    // holds. One carrier has a name, the other just its number.
    const std::vector<std::string> options{"--state",          state,    "--fleet",          "AAA-1111",
                                           "--transportadora", "999:Um", "--transportadora", "888"};
    // Computed once for both runs: the planned route keeps its date, so the same period must find
    // it after the restart.
    const std::string from = localInstant(-3600);
    const std::string to = localInstant(3600);
    json routesBefore;
    std::string order;
    {
        // The block ends the first simulator before the second opens the same state file.
        Service service(options);
        ASSERT_TRUE(service.ready()) << service.errors();
        const Customer customer = registerCustomer(service);
        order = service.registered(ravexsim::pedidosPath, pedido("55", customer.pontoId));
        // The inner call runs first and registers the product whose id the item needs.
        service.registered(itensPath(order), item(service.registered(ravexsim::produtosPath, produto())));
        // The order is put on its route before the stop, so the plan itself has to be saved and
        // not just the order.
        routesBefore = service.get(rotasQuery(from, to))["data"];
        ASSERT_EQ(routesBefore.size(), 1u);
        EXPECT_EQ(service.stop(), 0);
    }
    // Read between the two runs, when no simulator is writing to it.
    const std::string saved = readFile(state);
    EXPECT_EQ(saved.find("Rec0rso"), std::string::npos) << "the state keeps no password";
    EXPECT_EQ(saved.find("token"), std::string::npos) << "nor tokens";

    Service again(options);
    ASSERT_TRUE(again.ready()) << again.errors();
    EXPECT_EQ(again.get(rotasQuery(from, to))["data"].dump(), routesBefore.dump())
        << "the planned route is kept and its order not planned again";
    EXPECT_EQ(routeItems(again, routesBefore[0].value("id", ""))[0]["pedido"]["id"], order);
    // A carrier given without a name gets one made from its number.
    EXPECT_EQ(again.get("/api/v1/transportadoras/888")["data"].value("nome", ""), "Transportadora 888");
    const json reread = json::parse(readFile(state));
    EXPECT_EQ(reread["transportadoras"].size(), 2u) << "carriers given again are not added twice";
    // The counter comes from the file too. Starting again at the beginning would hand out ids that
    // saved entries already have.
    const long long next = reread["proximoId"].get<long long>();
    EXPECT_EQ(again.registered(ravexsim::gruposReferenciaPath, grupo("Outro")), std::to_string(next));
    EXPECT_EQ(json::parse(readFile(state))["pedidos"][0]["itens"].size(), 1u);
    EXPECT_EQ(again.stop(), 0);
}

TEST(RavexSimLog, NamesEveryResourceWithoutSecrets) {
    const TempFolder folder;
    const fs::path log = folder / "log.txt";
    Service service({"--log", log.string(), "--transportadora", "999"});
    ASSERT_TRUE(service.ready()) << service.errors();
    const Customer customer = registerCustomer(service);
    const std::string order = service.registered(ravexsim::pedidosPath, pedido("1", customer.pontoId));
    // No product has been registered yet, so this item is refused. The log still shows 200 for it,
    // because refusals are told in the envelope and not by the status; the empty vehicle below is
    // the same case.
    service.post(itensPath(order), item("0"));
    service.post(ravexsim::produtosPath, produto());
    service.post(ravexsim::tiposVeiculoPath, tipoVeiculo());
    service.post(ravexsim::veiculosPath, json::object());
    service.get(rotasQuery("2026-12-18T10:00:00.000Z", "2026-12-18T10:00:00.000Z"));
    service.get("/api/v1/rotas/X/itens");
    service.get("/api/v1/transportadoras/999");
    // The log is read after the stop, when nothing more is written to it.
    EXPECT_EQ(service.stop(), 0);
    const std::string text = readFile(log);
    // Method, path, resource and status, separated by tabs. The path comes without its query, so
    // the routes' line shows no dates.
    for (const char* line :
         {"POST\t/api/v1/pontos-referencia\tpontos-referencia\t200", "POST\t/api/v1/pedidos\tpedidos\t200",
          "POST\t/api/v1/produtos\tprodutos\t200", "POST\t/api/v1/tipos-veiculo\ttipos-veiculo\t200",
          "POST\t/api/v1/veiculos\tveiculos\t200", "GET\t/api/v1/rotas\trotas\t200",
          "GET\t/api/v1/rotas/X/itens\titens-rota\t200",
          "GET\t/api/v1/transportadoras/999\ttransportadoras\t200"}) {
        SCOPED_TRACE(line);
        // The added line break makes sure that nothing follows the status on that line.
        EXPECT_NE(text.find(std::string(line) + "\n"), std::string::npos) << text;
    }
    // Checked apart from the list because its path holds an id known only at run time.
    EXPECT_NE(text.find("POST\t/api/v1/pedidos/" + order + "/itens\titens-pedido\t200\n"), std::string::npos)
        << text;
    // One sample of each thing to keep out: the password, the authorization header, the query of a
    // request and the content of a body, here the point's name.
    for (const char* secret : {"Rec0rso", "Bearer", "pDataInicial", "Mercado"})
        EXPECT_EQ(text.find(secret), std::string::npos) << "the log shows " << secret;
}

} // namespace
