// What the simulator reads from outside: its failure list, a registration body, its state file.
#include "contrato.h"
#include "failures.h"
#include "passwordgrant.h"
#include "pathfindaccount.h"
#include "state.h"

#include <gtest/gtest.h>

using ravexsim::Failure;

namespace {

std::string readGrupoReferencia(const std::string& body) {
    return ravexsim::lerCorpo(body, ravexsim::contratoDe("grupos-referencia")).at("nome").get<std::string>();
}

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

TEST(RavexSimFailures, RefusesWhatItCannotRead) {
    for (const char* text :
         {"token", "token=", "=refuse", "motoristas=refuse", "token=refuse,token=http500", "token=slow",
          "token=slow:", "token=slow:-1", "token=slow:60001", "token=slow:1x",
          "token=slow:99999999999999999999", "token=refuse,", "Token=refuse", "token=REFUSE"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(ravexsim::parseFailures(text), ravexsim::FailureError);
    }
    EXPECT_THROW(ravexsim::parseFailures(std::string(5000, ',')), ravexsim::FailureError);
}

TEST(RavexSimGrupoReferencia, TakesOnlyATextNome) {
    EXPECT_EQ(readGrupoReferencia(R"({"nome":"Atacado"})"), "Atacado");
    EXPECT_EQ(readGrupoReferencia(R"({"nome":"Açougue São José"})"), "Açougue São José");
    const struct {
        const char* body;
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
            ADD_FAILURE() << "accepted";
        } catch (const ravexsim::BodyError& error) {
            EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
        }
    }
    const std::string longest(ravexsim::maximumNomeBytes, 'x');
    EXPECT_EQ(readGrupoReferencia(R"({"nome":")" + longest + "\"}"), longest);
    EXPECT_THROW(readGrupoReferencia(R"({"nome":")" + longest + "x\"}"), ravexsim::BodyError);
}

TEST(RavexSimPasswordGrant, ReadsTheFormFieldByField) {
    constexpr const char* form = "application/x-www-form-urlencoded";
    const ravexsim::PasswordGrant grant =
        ravexsim::PasswordGrant::read(form, "password=a%26b%3Dc+d&username=usu%C3%A1rio&grant_type=password");
    EXPECT_EQ(grant.password, "a&b=c d");
    EXPECT_EQ(grant.username, "usuário");
    EXPECT_EQ(ravexsim::PasswordGrant::read("Application/X-WWW-Form-Urlencoded; charset=UTF-8",
                                            "grant_type=password&username=u&password=")
                  .password,
              "");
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
    EXPECT_EQ(ravexsim::PathfindAccount::read(R"({"uuid":"u-1","userCode":"ana","operationCode":"OP"})"),
              (ravexsim::PathfindAccount{"OP", "ana", "u-1"}));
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
    EXPECT_EQ(state.cadastrar("grupos-referencia", {{"nome", "Varejo"}}), "1");
    EXPECT_EQ(state.cadastrar("grupos-referencia", {{"nome", "Açougue \"Central\""}}), "2");
    const ravexsim::State read = ravexsim::State::fromJson(state.toJson());
    EXPECT_EQ(read.proximoId, 3);
    ASSERT_EQ(read.gruposReferencia.size(), 2u);
    EXPECT_EQ(read.gruposReferencia[1].id, "2");
    EXPECT_EQ(read.gruposReferencia[1].texto("nome"), "Açougue \"Central\"");
    EXPECT_EQ(read.toJson(), state.toJson());
}

TEST(RavexSimState, RefusesAFileItDidNotWrite) {
    for (const char* text :
         {"", "[]", R"({"gruposReferencia":[]})", R"({"proximoId":0,"gruposReferencia":[]})",
          R"({"proximoId":"1","gruposReferencia":[]})", R"({"proximoId":1})",
          R"({"proximoId":1,"gruposReferencia":{}})",
          R"({"proximoId":2,"gruposReferencia":[{"id":1,"nome":"A"}]})",
          R"({"proximoId":2,"gruposReferencia":[{"id":"1"}]})"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(ravexsim::State::fromJson(text), ravexsim::StateError);
    }
}

} // namespace
