#include "simulator.h"

#include "passwordgrant.h"
#include "program.h"
#include "text.h"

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
    try {
        const PasswordGrant grant = PasswordGrant::read(request.get_header_value("Content-Type"), request.body);
        if (grant.username != settings_.user || grant.password != settings_.password)
            return {401, oauthError("invalid_grant", "usuário ou senha inválidos")};
    } catch (const GrantError& error) {
        return {400, oauthError(error.error, error.what())};
    }
    return {200, dumped({{"access_token", tokens_.issue()},
                         {"token_type", "bearer"},
                         {"expires_in", tokens_.lifetime().count()}})};
}

Simulator::Answer Simulator::login(const httplib::Request& request) {
    if (!settings_.pathfind)
        return {404, dumped({{"message", "no Pathfind account is configured"}})};
    try {
        if (PathfindAccount::read(request.body) != *settings_.pathfind)
            return {401, dumped({{"message", "credenciais inválidas"}})};
    } catch (const LoginError& error) {
        return {400, dumped({{"message", error.what()}})};
    }
    return {200, dumped({{"token", tokens_.issue()}})};
}

bool Simulator::authorized(const httplib::Request& request) {
    const std::string header = request.get_header_value("Authorization");
    constexpr std::string_view scheme = "Bearer ";
    return startsWithIgnoringCase(header, scheme) && tokens_.valid(header.substr(scheme.size()));
}

Simulator::Answer Simulator::registerGrupo(const httplib::Request& request) {
    if (!authorized(request))
        return {401, envelope(false, nullptr, "token ausente, inválido ou expirado"), jsonType, true};
    if (!startsWithIgnoringCase(request.get_header_value("Content-Type"), "application/json"))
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
