// What the simulator reads from outside: its failure list, a registration body, its state file.
#include "contrato.h"
#include "failures.h"
#include "passwordgrant.h"
#include "pathfindaccount.h"
#include "rota.h"
#include "state.h"
#include "transportadora.h"

#include <gtest/gtest.h>

#include <functional>

using ravexsim::Failure;

namespace {

// Sends the body through the contract-driven reader for this one resource and returns its single
// field. A refusal leaves as BodyError, which the callers below catch or expect.
std::string readGrupoReferencia(const std::string& body) {
    return ravexsim::lerCorpo(body, ravexsim::contratoDe("grupos-referencia")).at("nome").get<std::string>();
}

// Entries are separated by commas and have the form resource=kind. Only slow is given an argument
// here, its delay in milliseconds after a colon, so slow:700 becomes a 700 ms delay. An empty text
// is valid and plans no failure.
TEST(RavexSimFailures, ReadsEachKindByResource) {
    const ravexsim::FailurePlan plan =
        ravexsim::parseFailures("grupos-referencia=refuse,token=slow:700,login=malformed");
    ASSERT_EQ(plan.size(), 3u);
    EXPECT_EQ(plan.at("grupos-referencia").kind, Failure::Kind::Refuse);
    EXPECT_EQ(plan.at("token").kind, Failure::Kind::Slow);
    EXPECT_EQ(plan.at("token").delay, std::chrono::milliseconds(700));
    EXPECT_EQ(plan.at("login").kind, Failure::Kind::Malformed);
    EXPECT_EQ(ravexsim::parseFailures("token=http500").at("token").kind, Failure::Kind::Http500);
    EXPECT_TRUE(ravexsim::parseFailures("").empty());
}

// The suffix is a request number counted from 1. It comes after the argument, so slow:5@1 means a
// delay of 5 ms on the first request and nothing on the second.
TEST(RavexSimFailures, AnAtSuffixPicksOneRequest) {
    const ravexsim::FailurePlan plan =
        ravexsim::parseFailures("itens-pedido=refuse@3,veiculos=slow:5@1,rotas=http500");
    const Failure& third = plan.at("itens-pedido");
    EXPECT_EQ(third.kind, Failure::Kind::Refuse);
    // Asks for requests 1 to 4 in one comparison: refuse@3 must answer for the third alone,
    // neither from the third onwards nor up to it.
    EXPECT_EQ(std::vector<bool>({third.hits(1), third.hits(2), third.hits(3), third.hits(4)}),
              std::vector<bool>({false, false, true, false}));
    EXPECT_EQ(plan.at("veiculos").delay, std::chrono::milliseconds(5));
    EXPECT_TRUE(plan.at("veiculos").hits(1));
    EXPECT_FALSE(plan.at("veiculos").hits(2));
    EXPECT_TRUE(plan.at("rotas").hits(1) && plan.at("rotas").hits(1000)) << "without @N every request fails";
    // Resource names come from a fixed set, as the refusal of motoristas in the next test shows. A
    // resource dropped from that set would make parseFailures throw here.
    for (const char* resource :
         {"grupos-referencia", "pontos-referencia", "produtos", "pedidos", "itens-pedido", "rotas",
          "itens-rota", "tipos-veiculo", "transportadoras", "veiculos"}) {
        SCOPED_TRACE(resource);
        EXPECT_EQ(ravexsim::parseFailures(std::string(resource) + "=malformed").at(resource).kind,
                  Failure::Kind::Malformed);
    }
}

TEST(RavexSimFailures, RefusesWhatItCannotRead) {
    // Covers missing halves, an unknown resource, a resource named twice, a trailing comma and
    // wrong letter case. The numeric cases test the edges: a delay may not be negative, 60001 is
    // too long, 1x has trailing text, and the twenty nines do not fit in 64 bits. Request numbers
    // start at 1, so @0 is refused, and so is 1000000001. Each has to end in FailureError, not in
    // an exception from number conversion.
    for (const char* text : {"token",
                             "token=",
                             "=refuse",
                             "motoristas=refuse",
                             "token=refuse,token=http500",
                             "token=slow",
                             "token=slow:",
                             "token=slow:-1",
                             "token=slow:60001",
                             "token=slow:1x",
                             "token=slow:99999999999999999999",
                             "token=refuse,",
                             "token=refuse@0",
                             "token=refuse@",
                             "token=refuse@x",
                             "token=refuse@-1",
                             "token=refuse@1@2",
                             "token=@1",
                             "token=refuse@1000000001",
                             "Token=refuse",
                             "token=REFUSE"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(ravexsim::parseFailures(text), ravexsim::FailureError);
    }
    // Commas without any entry between them are refused, unlike the empty text, which gives an
    // empty plan.
    EXPECT_THROW(ravexsim::parseFailures(std::string(5000, ',')), ravexsim::FailureError);
}

// The body must be a JSON object holding exactly the field nome, spelled in lower case, with a
// text that is more than blanks. Accented UTF-8 text comes back unchanged.
TEST(RavexSimGrupoReferencia, TakesOnlyATextNome) {
    EXPECT_EQ(readGrupoReferencia(R"({"nome":"Atacado"})"), "Atacado");
    EXPECT_EQ(readGrupoReferencia(R"({"nome":"Açougue São José"})"), "Açougue São José");
    const struct {
        const char* body;
        // Only a part of the expected message. It is searched for within what(), so the wording
        // around it may change, but the cause and the offending field name must stay in the text.
        const char* reason;
    } refused[] = {
        {"", "não é um objeto JSON"},
        {R"(["nome"])", "não é um objeto JSON"},
        {R"({"nome":"A")", "não é um objeto JSON"},
        {R"({})", "falta o campo nome"},
        {R"({"nome":7})", "deve ser texto"},
        {R"({"nome":null})", "deve ser texto"},
        {R"({"nome":["A"]})", "deve ser texto"},
        {R"({"nome":"A","id":"1"})", "campo desconhecido: id"},
        {R"({"Nome":"A"})", "campo desconhecido: Nome"},
        {R"({"nome":"  "})", "está vazio"},
    };
    for (const auto& [body, reason] : refused) {
        SCOPED_TRACE(body);
        try {
            readGrupoReferencia(body);
            // Records the failure without leaving the function, so the remaining bodies are still
            // tried.
            ADD_FAILURE() << "accepted";
        } catch (const ravexsim::BodyError& error) {
            EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
        }
    }
    // Each x is one byte in UTF-8, so the length here equals the byte limit exactly. That length
    // is accepted and one more x is refused.
    const std::string longest(ravexsim::maximumNomeBytes, 'x');
    // The raw string ends after the quote that opens the value, so its text is {"nome":" and the
    // closing quote and brace are added after the name.
    EXPECT_EQ(readGrupoReferencia(R"({"nome":")" + longest + "\"}"), longest);
    EXPECT_THROW(readGrupoReferencia(R"({"nome":")" + longest + "x\"}"), ravexsim::BodyError);
}

TEST(RavexSimPasswordGrant, ReadsTheFormFieldByField) {
    constexpr const char* form = "application/x-www-form-urlencoded";
    // The fields arrive in an unusual order to show that position does not matter. The body has to
    // be split at & and = before it is decoded: a%26b%3Dc+d turns into "a&b=c d", and decoding
    // first would cut the password at its own ampersand.
    const ravexsim::PasswordGrant grant =
        ravexsim::PasswordGrant::read(form, "password=a%26b%3Dc+d&username=usu%C3%A1rio&grant_type=password");
    EXPECT_EQ(grant.password, "a&b=c d");
    EXPECT_EQ(grant.username, "usuário");
    // The media type is compared without regard to case, and its charset parameter is accepted. An
    // empty password counts as present, whereas a missing one is refused below.
    EXPECT_EQ(ravexsim::PasswordGrant::read("Application/X-WWW-Form-Urlencoded; charset=UTF-8",
                                            "grant_type=password&username=u&password=")
                  .password,
              "");
    // The error code depends on what is wrong. A wrong content type, or a username or password
    // that is missing or repeated, gives invalid_request. A grant_type that is missing, different
    // or repeated gives unsupported_grant_type, even when one of the repeated values is password.
    const struct {
        const char* contentType;
        const char* body;
        const char* error;
    } refused[] = {
        {"application/json", "password=p&username=u&grant_type=password", "invalid_request"},
        {"", "password=p&username=u&grant_type=password", "invalid_request"},
        {form, "password=p&username=u", "unsupported_grant_type"},
        {form, "password=p&username=u&grant_type=client_credentials", "unsupported_grant_type"},
        {form, "password=p&username=u&grant_type=password&grant_type=refresh_token",
         "unsupported_grant_type"},
        {form, "username=u&grant_type=password", "invalid_request"},
        {form, "password=p&grant_type=password", "invalid_request"},
        {form, "password=p&username=u&username=v&grant_type=password", "invalid_request"},
    };
    for (const auto& [contentType, body, error] : refused) {
        // The trace joins both inputs, because the first two cases share the same body and differ
        // only in content type.
        SCOPED_TRACE(std::string(contentType) + " " + body);
        try {
            ravexsim::PasswordGrant::read(contentType, body);
            ADD_FAILURE() << "accepted";
        } catch (const ravexsim::GrantError& grantError) {
            EXPECT_EQ(grantError.error, error);
        }
    }
}

TEST(RavexSimPathfindAccount, TakesTheThreeTexts) {
    // The JSON names its fields in another order than the struct, whose initializer runs
    // operationCode, userCode, uuid. Values must therefore be matched by name.
    EXPECT_EQ(ravexsim::PathfindAccount::read(R"({"uuid":"u-1","userCode":"ana","operationCode":"OP"})"),
              (ravexsim::PathfindAccount{"OP", "ana", "u-1"}));
    // A missing field, a number, a null, a body that is no object and a truncated text must all
    // surface as the reader's own LoginError, so a caller needs to handle one type only.
    for (const char* body :
         {"", "[]", R"({"operationCode":"OP","userCode":"ana"})",
          R"({"operationCode":"OP","userCode":"ana","uuid":5})",
          R"({"operationCode":null,"userCode":"ana","uuid":"u"})", R"({"operationCode":"OP")"}) {
        SCOPED_TRACE(body);
        EXPECT_THROW(ravexsim::PathfindAccount::read(body), ravexsim::LoginError);
    }
}

TEST(RavexSimState, ReadsBackWhatItWrites) {
    ravexsim::State state;
    // Ids are texts drawn from the counter proximoId, which starts at 1. After two registrations
    // it stands at 3, and that value must survive the round trip, or a restored state would hand
    // out an id already in use.
    EXPECT_EQ(state.cadastrar("grupos-referencia", {{"nome", "Varejo"}}), "1");
    EXPECT_EQ(state.cadastrar("grupos-referencia", {{"nome", "Açougue \"Central\""}}), "2");
    const ravexsim::State read = ravexsim::State::fromJson(state.toJson());
    EXPECT_EQ(read.proximoId, 3);
    ASSERT_EQ(read.gruposReferencia.size(), 2u);
    EXPECT_EQ(read.gruposReferencia[1].id, "2");
    EXPECT_EQ(read.gruposReferencia[1].texto("nome"), "Açougue \"Central\"");
    // Comparing the serialized forms also covers whatever the checks above do not name, such as
    // the lists that are empty here.
    EXPECT_EQ(read.toJson(), state.toJson());
}

// A state file as the simulator writes it, with one of everything.
nlohmann::ordered_json fullState() {
    // The ids run from 1 to 10 across all lists and proximoId is 12, above each of them.
    // References agree too: order 4 points at reference point 2, its item at product 3, vehicle 8
    // at carrier 7 and type 6, and the route item at order 4. Keep this consistent when adding
    // entries, since the tests below take this state as valid. The ordered JSON type preserves the
    // key order as written, which the textual comparison needs.
    return nlohmann::ordered_json::parse(R"({
      "proximoId": 12,
      "gruposReferencia": [{"id": "1", "nome": "Varejo"}],
      "pontosReferencia": [{"id": "2", "codigo": "C", "tipoPessoa": "J", "cnPjCpf": "1", "numeroIdentificacao": "",
        "nome": "N", "telefone": "", "email": "", "contato": "", "endereco": "", "complemento": "", "bairro": "",
        "cep": "", "latitude": "", "longitude": "", "grupoReferenciaId": "1"}],
      "produtos": [{"id": "3", "codigo": "P", "descricao": "D", "unidade": "UN", "pesoLiquido": "1", "pesoBruto": "1"}],
      "pedidos": [{"id": "4", "numero": "101", "estimativaEntrega": "2026-12-18T10:00:00.000Z",
        "dataPedido": "2026-12-18T09:00:00.000Z", "pesoBruto": "1", "pesoLiquido": "1", "valorPedido": "1",
        "observacoes": "", "unidadeId": "1", "pontoReferenciaId": "2",
        "itens": [{"id": "5", "quantidade": "1", "valorUnitario": "1", "produtoId": "3"}]}],
      "tiposVeiculo": [{"id": "6", "nome": "T", "peso": "1", "cubagem": "1", "tara": "1", "descricao": "",
        "ehCavalo": true}],
      "transportadoras": [{"id": "7", "cnpjCpf": "999", "nome": "Um"}],
      "veiculos": [{"id": "8", "transportadoraId": "7", "tipoVeiculoId": "6", "frota": "", "placa": "AAA-1111",
        "peso": "1", "cubagem": "1", "tara": "1", "eixos": "2", "spot": false, "estrangeiro": false}],
      "rotas": [{"id": "9", "placa": "AAA-1111", "distanciaAjustadaemMetros": 1000.5, "data": "2026-12-18T10:00:00",
        "itens": [{"id": "10", "pedidoId": "4", "numero": 101, "ordemCarregamento": 1}]}]
    })");
}

TEST(RavexSimState, ReadsBackAFullFileUnchanged) {
    // The indent of 2 and the final newline belong to the file format. The comparison is by text,
    // so a change in key order, indentation or number formatting in toJson fails here.
    const std::string text = fullState().dump(2) + '\n';
    const ravexsim::State state = ravexsim::State::fromJson(text);
    EXPECT_EQ(state.toJson(), text);
    ASSERT_EQ(state.pedidos.size(), 1u);
    EXPECT_EQ(state.pedidos[0].itens.at(0).texto("produtoId"), "3");
    // Carriers are looked up by tax number, not by id: "999" finds the carrier whose id is 7.
    // Routes are looked up by id.
    ASSERT_NE(state.transportadora("999"), nullptr);
    EXPECT_EQ(state.transportadora("999")->id, "7");
    ASSERT_NE(state.rota("9"), nullptr);
    EXPECT_EQ(state.rota("9")->itens.at(0).pedidoId, "4");
}

TEST(RavexSimState, RefusesAFileItDidNotWrite) {
    using json = nlohmann::ordered_json;
    // Each case breaks one thing of a good file.
    const struct {
        const char* name;
        // Changes a good state in place. The damage should be limited to one rule, otherwise
        // another check may refuse the file first and report a different reason.
        std::function<void(json&)> breakIt;
        // Text that the error must contain, usually the field at fault. With proximoId set to 9,
        // the route id 9 and its item id 10 are no longer below the counter, which gives the
        // "below proximoId" case. An order's numero is stored as text but has to read as a number,
        // so "A1" is refused where "101" passes.
        const char* reason;
    } cases[] = {
        {"proximoId text", [](json& s) { s["proximoId"] = "12"; }, "proximoId"},
        {"proximoId zero", [](json& s) { s["proximoId"] = 0; }, "proximoId"},
        {"id not below proximoId", [](json& s) { s["proximoId"] = 9; }, "below proximoId"},
        {"a list missing", [](json& s) { s.erase("veiculos"); }, "veiculos"},
        {"a list an object", [](json& s) { s["produtos"] = json::object(); }, "produtos"},
        {"unknown list", [](json& s) { s["motoristas"] = json::array(); }, "motoristas"},
        {"id a number", [](json& s) { s["gruposReferencia"][0]["id"] = 1; }, "id"},
        {"id missing", [](json& s) { s["produtos"][0].erase("id"); }, "id"},
        {"field missing", [](json& s) { s["produtos"][0].erase("codigo"); }, "falta o campo codigo"},
        {"field extra", [](json& s) { s["pontosReferencia"][0]["x"] = "1"; }, "campo desconhecido: x"},
        {"boolean as text", [](json& s) { s["tiposVeiculo"][0]["ehCavalo"] = "true"; }, "ehCavalo"},
        {"order without items", [](json& s) { s["pedidos"][0].erase("itens"); }, "itens"},
        {"order numero not a number", [](json& s) { s["pedidos"][0]["numero"] = "A1"; }, "numero"},
        {"item field extra", [](json& s) { s["pedidos"][0]["itens"][0]["x"] = "1"; },
         "campo desconhecido: x"},
        {"carrier without name", [](json& s) { s["transportadoras"][0].erase("nome"); }, "nome"},
        {"carrier tax number empty", [](json& s) { s["transportadoras"][0]["cnpjCpf"] = ""; }, "tax number"},
        {"route without date", [](json& s) { s["rotas"][0].erase("data"); }, "data"},
        {"route item without order", [](json& s) { s["rotas"][0]["itens"][0].erase("pedidoId"); },
         "pedidoId"},
        {"route id not a number", [](json& s) { s["rotas"][0]["id"] = "R1"; }, "id"},
    };
    for (const auto& [name, breakIt, reason] : cases) {
        SCOPED_TRACE(name);
        // Built anew for every case, so one breakage does not carry over into the next.
        json state = fullState();
        breakIt(state);
        try {
            ravexsim::State::fromJson(state.dump());
            ADD_FAILURE() << "accepted";
        } catch (const ravexsim::StateError& error) {
            EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
        }
    }
    // Empty text, a list at the top level and a truncated object must also arrive as StateError,
    // not as the JSON library's own exception.
    for (const char* text : {"", "[]", "{\"proximoId\": 1"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(ravexsim::State::fromJson(text), ravexsim::StateError);
    }
}

// The option is split at its first colon only, so "123.456.789-09:A:B" yields the name "A:B".
// Without a colon the name is made up from the number. Punctuation in the number is kept as given,
// and the id stays empty because the option carries none.
TEST(RavexSimTransportadora, ReadsTheOption) {
    const struct {
        const char* option;
        const char* cnpjCpf;
        const char* nome;
    } cases[] = {
        {"12345678000199:Rápido Sul", "12345678000199", "Rápido Sul"},
        {"12345678000199", "12345678000199", "Transportadora 12345678000199"},
        {"123.456.789-09:A:B", "123.456.789-09", "A:B"},
    };
    for (const auto& [option, cnpjCpf, nome] : cases) {
        SCOPED_TRACE(option);
        const ravexsim::Transportadora carrier = ravexsim::Transportadora::fromOption(option);
        EXPECT_EQ(carrier.cnpjCpf, cnpjCpf);
        EXPECT_EQ(carrier.nome, nome);
        EXPECT_TRUE(carrier.id.empty());
    }
    // In order: nothing at all, a name without a number, a number of 51 characters, and a name of
    // 201 characters after a valid number.
    for (const std::string& option :
         {std::string(), std::string(":Nome"), std::string(51, '1'), "1:" + std::string(201, 'n')}) {
        SCOPED_TRACE(option);
        EXPECT_THROW(ravexsim::Transportadora::fromOption(option), std::invalid_argument);
    }
}

TEST(RavexSimRouteTable, ReadsTextsAndNumbersAsGiven) {
    // The table keeps each value in the JSON type it came in. "12,5" remains text with its comma,
    // "0101" keeps its leading zero, and 102 remains a number.
    const std::vector<ravexsim::Rota> rotas = ravexsim::readRouteTable(R"([
        {"id": "R1", "placa": "ABC-1234", "distanciaAjustadaemMetros": "12,5", "data": "2026-12-18T10:00:00.250",
         "itens": [{"numero": "0101", "ordemCarregamento": null}, {"numero": 102, "ordemCarregamento": 0}]},
        {"id": "R2", "placa": "B", "distanciaAjustadaemMetros": 7, "itens": []}])");
    ASSERT_EQ(rotas.size(), 2u);
    EXPECT_EQ(rotas[0].distanciaAjustadaemMetros, "12,5");
    EXPECT_EQ(rotas[0].data, "2026-12-18T10:00:00.250");
    ASSERT_EQ(rotas[0].itens.size(), 2u);
    EXPECT_EQ(rotas[0].itens[0].numero, "0101");
    // A null loading order becomes an empty optional, which must stay distinct from the 0 of the
    // second item.
    EXPECT_EQ(rotas[0].itens[0].ordemCarregamento, std::nullopt);
    EXPECT_EQ(rotas[0].itens[1].numero, 102);
    EXPECT_EQ(rotas[0].itens[1].ordemCarregamento, 0);
    // Items carry no id in the table, so one is formed from the route id and the item's position
    // counted from 1: the second item of R1 becomes R1-2.
    EXPECT_EQ(rotas[0].itens[1].id, "R1-2");
    // The date is optional in this table, although a route in the state file is refused without
    // it.
    EXPECT_EQ(rotas[1].data, std::nullopt);
    EXPECT_EQ(rotas[1].distanciaAjustadaemMetros, 7);
    EXPECT_EQ(ravexsim::readRouteTable("[]").size(), 0u);

    std::string many = "[";
    // The <= makes one route more than the maximum. Each is well formed and has its own id, so
    // neither a missing field nor a duplicate explains the refusal. The comma goes before every
    // entry except the first.
    for (std::size_t i = 0; i <= ravexsim::maximumRotas; ++i)
        many += (i ? "," : "") + std::string(R"({"id":"R)") + std::to_string(i) +
                R"(","placa":"A","distanciaAjustadaemMetros":1,"itens":[]})";
    EXPECT_THROW(ravexsim::readRouteTable(many + "]"), ravexsim::RouteTableError) << "the count is bounded";
    // One byte above the permitted size of the whole text, a limit separate from the number of
    // routes.
    EXPECT_THROW(ravexsim::readRouteTable(std::string(ravexsim::maximumRouteTableBytes + 1, ' ')),
                 ravexsim::RouteTableError);
}

} // namespace
