// The simulator as a program: both logins, the bearer tokens and their expiry, the registration
// and its refusals, the failures it is told to give, its state file, its log and its stop.
#include "simprocess.h"
#include "simulator.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* user = "roteirizador";
constexpr const char* password = "pw-S3cr3t&x=1";
constexpr const char* operationCode = "OP-77";
constexpr const char* pathfindUser = "pf-usuario";
constexpr const char* uuid = "0f1e2d3c-uuid-de-teste";

constexpr const char* formType = "application/x-www-form-urlencoded";
constexpr const char* jsonType = "application/json";

std::vector<std::string> simArguments(std::vector<std::string> extra) {
    std::vector<std::string> arguments{
        "--user",          user, "--password",           password,      "--pathfind-user", pathfindUser,
        "--pathfind-uuid", uuid, "--pathfind-operation", operationCode, "--http-port",     "0"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
}

std::string form(const std::string& name, const std::string& pass, const std::string& grant = "password") {
    return "password=" + httplib::detail::encode_query_param(pass) +
           "&username=" + httplib::detail::encode_query_param(name) + "&grant_type=" + grant;
}

std::string pathfindBody(const std::string& operation, const std::string& pfUser, const std::string& secret) {
    return json{{"operationCode", operation}, {"userCode", pfUser}, {"uuid", secret}}.dump();
}

json parsed(const httplib::Result& result) {
    return json::parse(result->body, nullptr, false);
}

std::string ravexToken(httplib::Client& client) {
    const httplib::Result result = client.Post(ravexsim::tokenPath, form(user, password), formType);
    if (!result || result->status != 200)
        return {};
    return parsed(result).value("access_token", "");
}

httplib::Result registerGrupo(httplib::Client& client, const std::string& token, const std::string& body,
                              const char* contentType = jsonType) {
    return client.Post(ravexsim::gruposReferenciaPath, {{"Authorization", "Bearer " + token}}, body,
                       contentType);
}

// One simulator on http and https for the suite.
class RavexSim : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = std::make_unique<TempFolder>();
        sim_ = std::make_unique<SimProcess>(RAVEX_SIM_BINARY, simArguments({"--https-port", "0"}));
        ASSERT_TRUE(sim_->waitUntilListening()) << sim_->errors();
        ASSERT_EQ(sim_->urls().size(), 2u);
    }

    static void TearDownTestSuite() {
        if (sim_) {
            EXPECT_EQ(sim_->stop(), 0) << "SIGTERM ends the simulator normally";
        }
        sim_.reset();
        folder_.reset();
    }

    static std::unique_ptr<httplib::Client> http() { return clientFor(sim_->urls().at(0), {}); }

    static inline std::unique_ptr<TempFolder> folder_;
    static inline std::unique_ptr<SimProcess> sim_;
};

TEST_F(RavexSim, OAuthPasswordGrant) {
    const struct {
        const char* name;
        std::string body;
        const char* contentType;
        int status;
        const char* error; // empty: a token
    } cases[] = {
        {"right", form(user, password), formType, 200, ""},
        {"wrong password", form(user, "pw-S3cr3t"), formType, 401, "invalid_grant"},
        {"wrong user", form("outro", password), formType, 401, "invalid_grant"},
        {"password of another case", form(user, "PW-s3CR3T&X=1"), formType, 401, "invalid_grant"},
        {"other grant", form(user, password, "client_credentials"), formType, 400, "unsupported_grant_type"},
        {"no password", "username=roteirizador&grant_type=password", formType, 400, "invalid_request"},
        {"JSON body", json{{"username", user}, {"password", password}, {"grant_type", "password"}}.dump(),
         jsonType, 400, "invalid_request"},
    };
    for (const auto& [name, body, contentType, status, error] : cases) {
        SCOPED_TRACE(name);
        for (const std::string& url : sim_->urls()) {
            SCOPED_TRACE(url);
            const httplib::Result result = clientFor(url, {})->Post(ravexsim::tokenPath, body, contentType);
            ASSERT_TRUE(result) << httplib::to_string(result.error());
            EXPECT_EQ(result->status, status);
            const json answer = parsed(result);
            ASSERT_TRUE(answer.is_object()) << result->body;
            if (std::string(error).empty()) {
                EXPECT_EQ(answer.value("token_type", ""), "bearer");
                EXPECT_EQ(answer.value("expires_in", 0), 3600);
                EXPECT_GE(answer.value("access_token", "").size(), 32u);
            } else {
                EXPECT_EQ(answer.value("error", ""), error);
                EXPECT_FALSE(answer.value("error_description", "").empty());
                EXPECT_FALSE(answer.contains("access_token"));
            }
            EXPECT_EQ(result->body.find("S3cr3t"), std::string::npos) << "no answer repeats the password";
        }
    }
}

TEST_F(RavexSim, PathfindJsonLogin) {
    const struct {
        const char* name;
        std::string body;
        int status;
    } cases[] = {
        {"right", pathfindBody(operationCode, pathfindUser, uuid), 200},
        {"wrong uuid", pathfindBody(operationCode, pathfindUser, "0f1e2d3c"), 401},
        {"wrong operator", pathfindBody("OP-78", pathfindUser, uuid), 401},
        {"wrong user", pathfindBody(operationCode, user, uuid), 401},
        {"uuid a number",
         json{{"operationCode", operationCode}, {"userCode", pathfindUser}, {"uuid", 5}}.dump(), 400},
        {"no uuid", json{{"operationCode", operationCode}, {"userCode", pathfindUser}}.dump(), 400},
        {"not JSON", form(pathfindUser, uuid), 400},
    };
    for (const auto& [name, body, status] : cases) {
        SCOPED_TRACE(name);
        const httplib::Result result = http()->Post(ravexsim::loginPath, body, jsonType);
        ASSERT_TRUE(result) << httplib::to_string(result.error());
        EXPECT_EQ(result->status, status);
        const json answer = parsed(result);
        ASSERT_TRUE(answer.is_object()) << result->body;
        EXPECT_EQ(answer.contains("token"), status == 200) << result->body;
        if (status == 200) {
            // A Pathfind token opens the service like a Ravex one.
            const httplib::Result registered =
                registerGrupo(*http(), answer.value("token", ""), R"({"nome":"Pathfind"})");
            ASSERT_TRUE(registered);
            EXPECT_EQ(registered->status, 200);
            EXPECT_EQ(parsed(registered).value("success", false), true) << registered->body;
        }
    }
}

TEST_F(RavexSim, ResourceNeedsAValidBearerToken) {
    const std::string token = ravexToken(*http());
    ASSERT_FALSE(token.empty());
    const struct {
        const char* name;
        httplib::Headers headers;
        int status;
    } cases[] = {
        {"bearer", {{"Authorization", "Bearer " + token}}, 200},
        {"scheme in other case", {{"Authorization", "bearer " + token}}, 200},
        {"no header", {}, 401},
        {"unknown token", {{"Authorization", "Bearer not-a-token"}}, 401},
        {"token cut short", {{"Authorization", "Bearer " + token.substr(1)}}, 401},
        {"basic", {{"Authorization", "Basic cm90ZWlyaXphZG9yOnMzbmhh"}}, 401},
    };
    for (const auto& [name, headers, status] : cases) {
        SCOPED_TRACE(name);
        const httplib::Result result =
            http()->Post(ravexsim::gruposReferenciaPath, headers, R"({"nome":"Atacado"})", jsonType);
        ASSERT_TRUE(result) << httplib::to_string(result.error());
        EXPECT_EQ(result->status, status);
        const json answer = parsed(result);
        EXPECT_EQ(answer.value("success", false), status == 200) << result->body;
        if (status == 401) {
            EXPECT_EQ(result->get_header_value("WWW-Authenticate"), "Bearer");
        }
    }
}

TEST_F(RavexSim, RegistrationGivesNewIdsAndRefusesBadBodies) {
    const std::string token = ravexToken(*http());
    ASSERT_FALSE(token.empty());
    const httplib::Result first = registerGrupo(*http(), token, R"({"nome":"Varejo"})");
    const httplib::Result second = registerGrupo(*http(), token, R"({"nome":"Atacado"})");
    ASSERT_TRUE(first && second);
    const json a = parsed(first);
    const json b = parsed(second);
    ASSERT_TRUE(a["data"].is_string()) << first->body;
    ASSERT_TRUE(b["data"].is_string()) << second->body;
    EXPECT_EQ(std::stoll(b["data"].get<std::string>()), std::stoll(a["data"].get<std::string>()) + 1);
    EXPECT_TRUE(a["message"].is_string());

    const struct {
        const char* body;
        const char* contentType;
        const char* reason;
    } refused[] = {
        {R"({"nome":7})", jsonType, "deve ser texto"},
        {R"({"nome":"A","codigo":"1"})", jsonType, "campo desconhecido: codigo"},
        {R"({})", jsonType, "falta o campo nome"},
        {R"({"nome":"A")", jsonType, "não é um objeto JSON"},
        {R"({"nome":"A"})", "text/plain", "application/json"},
    };
    for (const auto& [body, contentType, reason] : refused) {
        SCOPED_TRACE(body);
        const httplib::Result result = registerGrupo(*http(), token, body, contentType);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200);
        const json answer = parsed(result);
        EXPECT_EQ(answer.value("success", true), false) << result->body;
        EXPECT_TRUE(answer["data"].is_null());
        EXPECT_NE(answer.value("message", "").find(reason), std::string::npos) << result->body;
    }
    const httplib::Result third = registerGrupo(*http(), token, R"({"nome":"Depois"})");
    ASSERT_TRUE(third);
    EXPECT_EQ(parsed(third).value("data", ""), std::to_string(std::stoll(b["data"].get<std::string>()) + 1))
        << "a refused body takes no id";
}

TEST_F(RavexSim, UnknownPathsMethodsAndOversizedBodies) {
    const std::string token = ravexToken(*http());
    ASSERT_FALSE(token.empty());
    const std::string oversized = R"({"nome":")" + std::string(ravexsim::maximumRequestBytes, 'x') + "\"}";
    const struct {
        const char* name;
        std::function<httplib::Result()> send;
        int status;
    } cases[] = {
        {"GET of the token endpoint", [] { return http()->Get(ravexsim::tokenPath); }, 404},
        {"unknown resource", [] { return http()->Post("/api/v1/motoristas", "{}", jsonType); }, 404},
        {"GET of a registration", [] { return http()->Get(ravexsim::pedidosPath); }, 404},
        {"body over the limit", [&] { return registerGrupo(*http(), token, oversized); }, 413},
    };
    for (const auto& [name, send, status] : cases) {
        SCOPED_TRACE(name);
        const httplib::Result result = send();
        ASSERT_TRUE(result) << httplib::to_string(result.error());
        EXPECT_EQ(result->status, status);
    }
}

TEST(RavexSimLog, OneLinePerRequestWithoutSecrets) {
    const TempFolder folder;
    const fs::path logFile = folder / "log.txt";
    SimProcess sim(RAVEX_SIM_BINARY, simArguments({"--log", logFile.string()}));
    ASSERT_TRUE(sim.waitUntilListening()) << sim.errors();
    const auto client = clientFor(sim.urls().at(0), {});
    const std::string token = ravexToken(*client);
    ASSERT_FALSE(token.empty());
    const httplib::Result pathfind =
        client->Post(ravexsim::loginPath, pathfindBody(operationCode, pathfindUser, uuid), jsonType);
    ASSERT_TRUE(pathfind);
    const std::string pathfindToken = parsed(pathfind).value("token", "");
    ASSERT_FALSE(pathfindToken.empty());
    ASSERT_TRUE(client->Post(ravexsim::tokenPath, form(user, "pw-S3cr3t-errada"), formType));
    ASSERT_TRUE(registerGrupo(*client, token, R"({"nome":"Atacado"})"));
    ASSERT_TRUE(registerGrupo(*client, "not-a-token", R"({"nome":"Atacado"})"));
    ASSERT_TRUE(client->Get(std::string(ravexsim::tokenPath) + "?password=pw-S3cr3t"));
    EXPECT_EQ(sim.stop(), 0);

    // Each line is written once its answer is sent, so two requests may swap their lines.
    const std::string log = readFile(logFile);
    std::vector<std::string> lines;
    for (std::size_t start = 0, end = 0; (end = log.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(log.substr(start, end - start));
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "GET\t/oauth/token\ttoken\t404",
                         "POST\t/api/v1/grupos-referencia\tgrupos-referencia\t200",
                         "POST\t/api/v1/grupos-referencia\tgrupos-referencia\t401",
                         "POST\t/oauth/token\ttoken\t200",
                         "POST\t/oauth/token\ttoken\t401",
                         "POST\t/pathfind/login\tlogin\t200",
                     }));
    EXPECT_EQ(log.back(), '\n');
    for (const std::string& secret :
         std::vector<std::string>{"S3cr3t", uuid, token, pathfindToken, "not-a-token", "Bearer"})
        EXPECT_EQ(log.find(secret), std::string::npos) << "the log shows " << secret;
}

TEST(RavexSimTokens, ExpireAfterTheirLifetime) {
    SimProcess sim(RAVEX_SIM_BINARY, simArguments({"--token-seconds", "1"}));
    ASSERT_TRUE(sim.waitUntilListening()) << sim.errors();
    const auto client = clientFor(sim.urls().at(0), {});
    const httplib::Result login = client->Post(ravexsim::tokenPath, form(user, password), formType);
    ASSERT_TRUE(login);
    EXPECT_EQ(parsed(login).value("expires_in", 0), 1);
    const std::string token = parsed(login).value("access_token", "");
    const httplib::Result fresh = registerGrupo(*client, token, R"({"nome":"A"})");
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->status, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const httplib::Result expired = registerGrupo(*client, token, R"({"nome":"A"})");
    ASSERT_TRUE(expired);
    EXPECT_EQ(expired->status, 401);
    EXPECT_EQ(parsed(expired).value("success", true), false);
    EXPECT_EQ(registerGrupo(*client, ravexToken(*client), R"({"nome":"A"})")->status, 200)
        << "a new login gives a new token";
    EXPECT_EQ(sim.stop(), 0);
}

TEST(RavexSimFailures, EachKindAsTold) {
    // slow:0 for the token keeps its answer; the registration's failure is the case's.
    const struct {
        const char* kind;
        int status;
        bool json; // the body is JSON
        bool success;
        std::chrono::milliseconds atLeast;
    } cases[] = {
        {"refuse", 200, true, false, {}},
        {"http500", 500, false, false, {}},
        {"slow:600", 200, true, true, std::chrono::milliseconds(600)},
        {"malformed", 200, false, false, {}},
    };
    for (const auto& [kind, status, isJson, success, atLeast] : cases) {
        SCOPED_TRACE(kind);
        SimProcess sim(RAVEX_SIM_BINARY,
                       simArguments({"--fail", std::string("token=slow:0,grupos-referencia=") + kind}));
        ASSERT_TRUE(sim.waitUntilListening()) << sim.errors();
        const auto client = clientFor(sim.urls().at(0), {});
        const std::string token = ravexToken(*client);
        ASSERT_FALSE(token.empty());
        const auto start = std::chrono::steady_clock::now();
        const httplib::Result result = registerGrupo(*client, token, R"({"nome":"Atacado"})");
        const auto took = std::chrono::steady_clock::now() - start;
        ASSERT_TRUE(result) << httplib::to_string(result.error());
        EXPECT_EQ(result->status, status);
        const json answer = parsed(result);
        EXPECT_EQ(!answer.is_discarded(), isJson) << result->body;
        if (isJson) {
            EXPECT_EQ(answer.value("success", !success), success) << result->body;
        }
        EXPECT_GE(took, atLeast);
        EXPECT_EQ(sim.stop(), 0);
    }
}

TEST(RavexSimFailures, LoginsFailAsTold) {
    SimProcess sim(RAVEX_SIM_BINARY, simArguments({"--fail", "token=refuse,login=http500"}));
    ASSERT_TRUE(sim.waitUntilListening()) << sim.errors();
    const auto client = clientFor(sim.urls().at(0), {});
    const httplib::Result token = client->Post(ravexsim::tokenPath, form(user, password), formType);
    ASSERT_TRUE(token);
    EXPECT_EQ(token->status, 401);
    EXPECT_EQ(parsed(token).value("error", ""), "invalid_grant");
    const httplib::Result login =
        client->Post(ravexsim::loginPath, pathfindBody(operationCode, pathfindUser, uuid), jsonType);
    ASSERT_TRUE(login);
    EXPECT_EQ(login->status, 500);
    EXPECT_EQ(login->body.find("token"), std::string::npos);
    EXPECT_EQ(sim.stop(), 0);
}

TEST(RavexSimState, SurvivesARestart) {
    const TempFolder folder;
    const fs::path state = folder / "state.json";
    {
        SimProcess sim(RAVEX_SIM_BINARY, simArguments({"--state", state.string()}));
        ASSERT_TRUE(sim.waitUntilListening()) << sim.errors();
        const auto client = clientFor(sim.urls().at(0), {});
        const std::string token = ravexToken(*client);
        EXPECT_EQ(parsed(registerGrupo(*client, token, R"({"nome":"Varejo"})")).value("data", ""), "1");
        EXPECT_EQ(parsed(registerGrupo(*client, token, R"({"nome":"Açougue"})")).value("data", ""), "2");
        EXPECT_EQ(sim.stop(), 0);
    }
    const json saved = json::parse(readFile(state));
    EXPECT_EQ(saved["proximoId"], 3);
    EXPECT_EQ(saved["gruposReferencia"],
              json::parse(R"([{"id":"1","nome":"Varejo"},{"id":"2","nome":"Açougue"}])"));
    const std::string text = readFile(state);
    EXPECT_EQ(text.find("S3cr3t"), std::string::npos) << "the state keeps no password";
    EXPECT_EQ(text.find("token"), std::string::npos) << "nor tokens";

    SimProcess again(RAVEX_SIM_BINARY, simArguments({"--state", state.string()}));
    ASSERT_TRUE(again.waitUntilListening()) << again.errors();
    const auto client = clientFor(again.urls().at(0), {});
    EXPECT_EQ(parsed(registerGrupo(*client, ravexToken(*client), R"({"nome":"Atacado"})")).value("data", ""),
              "3");
    EXPECT_EQ(again.stop(), 0);
    EXPECT_EQ(json::parse(readFile(state))["gruposReferencia"].size(), 3u);
}

TEST(RavexSimState, AnUnreadableFileStopsTheStart) {
    const TempFolder folder;
    writeFile(folder / "state.json", R"({"proximoId":"um","gruposReferencia":[]})");
    SimProcess sim(RAVEX_SIM_BINARY, simArguments({"--state", (folder / "state.json").string()}));
    EXPECT_FALSE(sim.waitUntilListening());
    EXPECT_EQ(sim.wait(), 2);
    EXPECT_NE(sim.errors().find("proximoId"), std::string::npos) << sim.errors();
}

TEST(RavexSimUsage, WrongOptionsExitTwo) {
    const std::vector<std::vector<std::string>> cases{
        {"--http-port", "0", "--password", password},
        {"--user", user, "--password", password, "--http-port", "0", "--fail", "token=never"},
        {"--user", user, "--password", password, "--http-port", "0", "--pathfind-user", pathfindUser},
        {"--user", user, "--password", password, "--http-port", "0", "--token-seconds", "-1"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        SCOPED_TRACE(arguments.back());
        SimProcess sim(RAVEX_SIM_BINARY, arguments);
        EXPECT_EQ(sim.wait(), 2) << sim.errors();
        EXPECT_EQ(sim.errors().find(password), std::string::npos) << "usage errors never show the password";
    }
}

} // namespace
