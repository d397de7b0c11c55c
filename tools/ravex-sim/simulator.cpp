#include "simulator.h"

#include "program.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <thread>

namespace ravexsim {

namespace {

constexpr const char* jsonType = "application/json; charset=utf-8";

// A value as the log shows it: one line, at most 100 bytes.
std::string loggable(std::string_view value) {
    std::string shown(value.substr(0, 100));
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return shown;
}

std::string resourceOf(const std::string& path) {
    if (path == tokenPath)
        return "token";
    if (path == loginPath)
        return "login";
    if (path == gruposReferenciaPath)
        return "grupos-referencia";
    return "-";
}

std::string dumped(const nlohmann::ordered_json& document) {
    return document.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string envelope(bool success, const nlohmann::ordered_json& data, const std::string& message) {
    return dumped({{"success", success}, {"data", data}, {"message", message}});
}

std::string oauthError(const std::string& error, const std::string& description) {
    return dumped({{"error", error}, {"error_description", description}});
}

bool startsWith(const std::string& text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                  std::tolower(static_cast<unsigned char>(b)); });
}

std::optional<std::string> formField(const httplib::Params& form, const std::string& name) {
    const auto found = form.find(name);
    return found == form.end() ? std::nullopt : std::optional(found->second);
}

State loadState(const std::optional<std::filesystem::path>& file) {
    if (!file || !std::filesystem::exists(*file))
        return {};
    if (std::filesystem::file_size(*file) > maximumStateBytes)
        throw StateError(file->string() + ": the state file is too large");
    std::ifstream input(*file, std::ios::binary);
    std::ostringstream text;
    text << input.rdbuf();
    if (!input)
        throw StateError(file->string() + ": cannot be read");
    try {
        return State::fromJson(text.str());
    } catch (const StateError& error) {
        throw StateError(file->string() + ": " + error.what());
    }
}

} // namespace

struct Simulator::Answer {
    int status = 200;
    std::string body;
    std::string contentType = jsonType;
    bool challenge = false; // adds WWW-Authenticate: Bearer
};

Simulator::Simulator(Settings settings)
    : settings_(std::move(settings))
    , tokens_(settings_.tokenLifetime)
    , state_(loadState(settings_.state)) {
    if (settings_.log) {
        log_.open(*settings_.log, std::ios::app);
        if (!log_)
            throw std::runtime_error(settings_.log->string() + ": cannot be written");
    }
}

void Simulator::install(httplib::Server& server) {
    server.set_payload_max_length(maximumRequestBytes);
    server.set_logger([this](const httplib::Request& request, const httplib::Response& response) {
        record(request, response);
    });
    server.Post(tokenPath, [this](const httplib::Request& request, httplib::Response& response) {
        handle("token", request, response, &Simulator::token);
    });
    server.Post(loginPath, [this](const httplib::Request& request, httplib::Response& response) {
        handle("login", request, response, &Simulator::login);
    });
    server.Post(gruposReferenciaPath, [this](const httplib::Request& request, httplib::Response& response) {
        handle("grupos-referencia", request, response, &Simulator::registerGrupo);
    });
}

void Simulator::handle(const std::string& resource, const httplib::Request& request, httplib::Response& response,
                       Answer (Simulator::*serve)(const httplib::Request&)) {
    Answer answer;
    const auto failure = settings_.failures.find(resource);
    const auto kind = failure == settings_.failures.end() ? std::optional<Failure::Kind>()
                                                          : std::optional(failure->second.kind);
    if (kind == Failure::Kind::Slow)
        std::this_thread::sleep_for(failure->second.delay);
    if (kind == Failure::Kind::Http500)
        answer = {500, "simulated HTTP 500\n", "text/plain"};
    else if (kind == Failure::Kind::Malformed)
        answer = {200, "{\"success\": tru", jsonType};
    else if (kind == Failure::Kind::Refuse && resource == "token")
        answer = {401, oauthError("invalid_grant", "recusado pelo simulador")};
    else if (kind == Failure::Kind::Refuse && resource == "login")
        answer = {401, dumped({{"message", "recusado pelo simulador"}})};
    else if (kind == Failure::Kind::Refuse)
        answer = {200, envelope(false, nullptr, "recusado pelo simulador")};
    else
        answer = (this->*serve)(request);
    response.status = answer.status;
    if (answer.challenge)
        response.set_header("WWW-Authenticate", "Bearer");
    response.set_content(answer.body, answer.contentType.c_str());
}

Simulator::Answer Simulator::token(const httplib::Request& request) {
    if (!startsWith(request.get_header_value("Content-Type"), "application/x-www-form-urlencoded"))
        return {400, oauthError("invalid_request", "the body must be application/x-www-form-urlencoded")};
    httplib::Params form;
    httplib::detail::parse_query_text(request.body, form);
    if (formField(form, "grant_type") != "password")
        return {400, oauthError("unsupported_grant_type", "only grant_type=password is served")};
    const auto username = formField(form, "username");
    const auto password = formField(form, "password");
    if (!username || !password)
        return {400, oauthError("invalid_request", "username and password are required")};
    if (*username != settings_.user || *password != settings_.password)
        return {401, oauthError("invalid_grant", "usuário ou senha inválidos")};
    return {200, dumped({{"access_token", tokens_.issue()},
                         {"token_type", "bearer"},
                         {"expires_in", tokens_.lifetime().count()}})};
}

Simulator::Answer Simulator::login(const httplib::Request& request) {
    if (!settings_.pathfind)
        return {404, dumped({{"message", "no Pathfind account is configured"}})};
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object())
        return {400, dumped({{"message", "the body is not a JSON object"}})};
    for (const char* field : {"operationCode", "userCode", "uuid"})
        if (!body.contains(field) || !body[field].is_string())
            return {400, dumped({{"message", std::string(field) + " must be a text"}})};
    const PathfindAccount& account = *settings_.pathfind;
    if (body["operationCode"] != account.operationCode || body["userCode"] != account.userCode ||
        body["uuid"] != account.uuid)
        return {401, dumped({{"message", "credenciais inválidas"}})};
    return {200, dumped({{"token", tokens_.issue()}})};
}

bool Simulator::authorized(const httplib::Request& request) {
    const std::string header = request.get_header_value("Authorization");
    constexpr std::string_view scheme = "Bearer ";
    return startsWith(header, scheme) && tokens_.valid(header.substr(scheme.size()));
}

Simulator::Answer Simulator::registerGrupo(const httplib::Request& request) {
    if (!authorized(request))
        return {401, envelope(false, nullptr, "token ausente, inválido ou expirado"), jsonType, true};
    if (!startsWith(request.get_header_value("Content-Type"), "application/json"))
        return {200, envelope(false, nullptr, "o corpo deve ser application/json")};
    std::string nome;
    try {
        nome = readGrupoReferencia(request.body);
    } catch (const BodyError& error) {
        return {200, envelope(false, nullptr, error.what())};
    }
    const std::lock_guard lock(stateMutex_);
    State changed = state_;
    const std::string id = changed.registerGrupo(nome);
    save(changed);
    state_ = std::move(changed);
    return {200, envelope(true, id, "Grupo de referência cadastrado")};
}

void Simulator::save(const State& state) const {
    if (settings_.state)
        simcommon::writeAtomically(settings_.state->string(), state.toJson());
}

void Simulator::record(const httplib::Request& request, const httplib::Response& response) {
    if (!log_.is_open())
        return;
    const std::lock_guard lock(logMutex_);
    log_ << loggable(request.method) << '\t' << loggable(request.path) << '\t' << resourceOf(request.path) << '\t'
         << response.status << '\n'
         << std::flush;
}

} // namespace ravexsim
