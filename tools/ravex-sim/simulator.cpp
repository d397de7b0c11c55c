/*
 * Answers the HTTP requests of the simulated service. install() binds the patterns of routeTable
 * to the server; a request then goes through handle(), which either gives a planned failure or
 * calls the member function chosen for the resource, and writes the resulting Answer to the
 * response. Registrations and route planning change a copy of the state, save it and only then
 * take it over, under stateMutex_, so that memory never runs ahead of the file. The resource name
 * ties the parts together: failures, counters, messages and the log all go by it.
 */
#include "simulator.h"

#include "contrato.h"
#include "datahora.h"
#include "passwordgrant.h"
#include "program.h"
#include "text.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <array>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>
#include <variant>
#include <vector>

namespace ravexsim {

namespace {

using json = nlohmann::ordered_json;

constexpr const char* jsonType = "application/json; charset=utf-8";
constexpr const char* noToken = "token ausente, inválido ou expirado";

// The paths the service serves, as the server matches them, and their resource names.
struct Route {
    // Anything but "GET" is installed as a POST by install().
    const char* method;
    const char* pattern;
    const char* resource;
};

// The text in the parentheses reaches the services as matches[1]: "/api/v1/pedidos/12/itens" is
// "itens-pedido" with "12". A pattern has to match the whole path, so "/api/v1/pedidos" does not
// catch that one.
constexpr std::array<Route, 12> routeTable{{
    {"POST", "/oauth/token", "token"},
    {"POST", "/pathfind/login", "login"},
    {"POST", "/api/v1/grupos-referencia", "grupos-referencia"},
    {"POST", "/api/v1/pontos-referencia", "pontos-referencia"},
    {"POST", "/api/v1/produtos", "produtos"},
    {"POST", "/api/v1/pedidos", "pedidos"},
    {"POST", "/api/v1/pedidos/([^/]+)/itens", "itens-pedido"},
    {"GET", "/api/v1/rotas", "rotas"},
    {"GET", "/api/v1/rotas/([^/]+)/itens", "itens-rota"},
    {"POST", "/api/v1/tipos-veiculo", "tipos-veiculo"},
    // A tax number written with its punctuation may hold a slash.
    {"GET", "/api/v1/transportadoras/(.+)", "transportadoras"},
    {"POST", "/api/v1/veiculos", "veiculos"},
}};

// What a registration answers when it is taken.
std::string takenMessage(const std::string& resource) {
    // A resource served by registration() needs an entry here, or at() throws; it also needs one
    // in routeTable, in the map of install() and a branch in State::cadastrar.
    static const std::map<std::string, std::string, std::less<>> messages{
        {"grupos-referencia", "Grupo de referência cadastrado"},
        {"pontos-referencia", "Ponto de referência cadastrado"},
        {"produtos", "Produto cadastrado"},
        {"pedidos", "Pedido cadastrado"},
        {"itens-pedido", "Item do pedido cadastrado"},
        {"tipos-veiculo", "Tipo de veículo cadastrado"},
        {"veiculos", "Veículo cadastrado"},
    };
    return messages.at(resource);
}

// A value as the log shows it: one line, at most 100 bytes.
std::string loggable(std::string_view value) {
    // Tabs separate the log's columns and a newline ends its record, so control characters in a
    // path must not get through.
    std::string shown(value.substr(0, 100));
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return shown;
}

// Goes by the path alone, not the method: a GET of "/api/v1/produtos" is still logged as
// "produtos". A path matching no pattern gives "-".
std::string resourceOf(const std::string& path) {
    // Compiled once, on the first call; the initialization of a local static is thread-safe.
    static const std::vector<std::pair<std::regex, std::string>> patterns = [] {
        std::vector<std::pair<std::regex, std::string>> compiled;
        for (const Route& route : routeTable)
            compiled.emplace_back(std::regex(route.pattern), route.resource);
        return compiled;
    }();
    for (const auto& [pattern, resource] : patterns)
        if (std::regex_match(path, pattern))
            return resource;
    return "-";
}

// Bytes that are not valid UTF-8 are replaced; with the default handler dump() would throw on
// them.
std::string dumped(const json& document) {
    return document.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The shape of the answers under /api/v1. A refusal there mostly shows in "success", not in the
// HTTP status, which stays 200 except for a missing or invalid token.
std::string envelope(bool success, const json& data, const std::string& message) {
    return dumped({{"success", success}, {"data", data}, {"message", message}});
}

std::string oauthError(const std::string& error, const std::string& description) {
    return dumped({{"error", error}, {"error_description", description}});
}

State loadState(const std::optional<std::filesystem::path>& file) {
    // No file yet means a first run: an empty state, which the constructor then saves.
    if (!file || !std::filesystem::exists(*file))
        return {};
    // Checked on the size alone, before the content is brought into memory.
    if (std::filesystem::file_size(*file) > maximumStateBytes)
        throw StateError(file->string() + ": the state file is too large");
    std::ifstream input(*file, std::ios::binary);
    std::ostringstream text;
    text << input.rdbuf();
    // Covers a file that did not open as well, since that already leaves INPUT failed. An empty
    // file passes here and is refused by State::fromJson, as it is not JSON.
    if (!input)
        throw StateError(file->string() + ": cannot be read");
    try {
        return State::fromJson(text.str());
    } catch (const StateError& error) {
        throw StateError(file->string() + ": " + error.what());
    }
}

// Whether REQUEST announces a body. The server reads none on a GET (the service's client sends
// {} with its GETs), so the bytes would stay on the connection in front of the next request.
bool announcesBody(const httplib::Request& request) {
    const std::string length = request.get_header_value("Content-Length");
    return request.has_header("Transfer-Encoding") || (!length.empty() && length != "0");
}

// The period of a route query, as comparable local date-times; a reason when it is not given right.
std::variant<std::pair<std::string, std::string>, std::string> periodOf(const httplib::Request& request) {
    std::array<std::string, 2> bounds;
    const std::array<const char*, 2> names{"pDataInicial", "pDataFinal"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Refuses a bound that is absent (count 0) as well as one given twice (count 2), where it
        // would be unclear which counts.
        if (request.get_param_value_count(names[i]) != 1)
            return std::string("informe o parâmetro ") + names[i] + " uma vez";
        const auto instant = instanteDoServico(request.get_param_value(names[i]));
        if (!instant)
            return std::string("o parâmetro ") + names[i] + " deve ter a forma aaaa-MM-ddThh:mm:ss.zzzZ";
        bounds[i] = *instant;
    }
    return std::pair(bounds[0], bounds[1]);
}

// DATA is passed apart from ROTA because a table route may have no date and is then shown with the
// start of the period.
json routeAnswer(const Rota& rota, const std::string& data) {
    return {{"id", rota.id},
            {"veiculo", {{"Placa", rota.placa}}},
            {"distanciaAjustadaemMetros", rota.distanciaAjustadaemMetros},
            {"dataRoteirizacao", data}};
}

// dump() on a text would add quotes; this way the number 101 and the text "101" both give 101 and
// can be compared with an order's numero.
std::string numeroText(const json& numero) {
    return numero.is_string() ? numero.get<std::string>() : numero.dump();
}

} // namespace

// The services fill this by position in braces, so the order of the fields matters.
struct Simulator::Answer {
    int status = 200;
    std::string body;
    std::string contentType = jsonType;
    bool challenge = false; // adds WWW-Authenticate: Bearer
};

// tokens_ and state_ are built from settings_, not from the parameter, which has been moved from
// by then. This needs settings_ to stay declared before them in the class.
Simulator::Simulator(Settings settings)
    : settings_(std::move(settings))
    , tokens_(settings_.tokenLifetime)
    , state_(loadState(settings_.state)) {
    // A carrier already in the state file keeps its id; conhecer adds the others.
    for (const Transportadora& carrier : settings_.carriers)
        state_.conhecer(carrier);
    // Saved before any request is served, so that an id just given to a carrier is the same after
    // a restart.
    save(state_);
    if (settings_.log) {
        // Appends, so the lines of earlier runs stay.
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
    const std::map<std::string, Service, std::less<>> services{
        {"token", &Simulator::token},
        {"login", &Simulator::login},
        {"grupos-referencia", &Simulator::registration},
        {"pontos-referencia", &Simulator::registration},
        {"produtos", &Simulator::registration},
        {"pedidos", &Simulator::registration},
        {"itens-pedido", &Simulator::registration},
        {"tipos-veiculo", &Simulator::registration},
        {"veiculos", &Simulator::registration},
        {"rotas", &Simulator::routes},
        {"itens-rota", &Simulator::routeItems},
        {"transportadoras", &Simulator::carrier},
    };
    for (const Route& route : routeTable) {
        const auto service = services.find(route.resource);
        // A table entry without a service is not installed, and the server treats its path as
        // unknown.
        if (service == services.end())
            continue;
        const std::string resource = route.resource;
        // The name and the member pointer are captured by value because the map and the locals are
        // gone when requests arrive. THIS is captured as a pointer, hence the rule that the
        // simulator outlives the server.
        const auto serve = [this, resource, method = service->second](const httplib::Request& request,
                                                                      httplib::Response& response) {
            handle(resource, request, response, method);
        };
        if (std::string_view(route.method) == "GET")
            server.Get(route.pattern, serve);
        else
            server.Post(route.pattern, serve);
    }
}

// The first call for a resource gives 1, as a new map entry starts at 0. It has its own mutex, so
// counting does not wait for a request that holds the state.
long long Simulator::count(const std::string& resource) {
    const std::lock_guard lock(countMutex_);
    return ++counts_[resource];
}

// A planned failure other than Slow takes the place of the service, which is not called: no token
// is issued, nothing is registered and no route is planned. Slow waits first and then falls
// through to the last branch for the real answer.
void Simulator::handle(const std::string& resource, const httplib::Request& request,
                       httplib::Response& response, Service serve) {
    Answer answer;
    const auto failure = settings_.failures.find(resource);
    // The counter moves only for resources that have a planned failure, as the && stops before
    // count() for the others.
    const bool fails = failure != settings_.failures.end() && failure->second.hits(count(resource));
    const auto kind = fails ? std::optional(failure->second.kind) : std::optional<Failure::Kind>();
    // No lock is held during the wait, so other requests go on.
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
        answer = (this->*serve)(resource, request);
    response.status = answer.status;
    // The unread body of a GET would spoil the connection: the client is told to open a new one.
    if (request.method == "GET" && announcesBody(request))
        response.set_header("Connection", "close");
    if (answer.challenge)
        response.set_header("WWW-Authenticate", "Bearer");
    response.set_content(answer.body, answer.contentType.c_str());
}

// A request that cannot be read as a password grant gives 400 with the error code of the
// GrantError; a readable one with the wrong user or password gives 401 invalid_grant. The lifetime
// is sent in seconds.
Simulator::Answer Simulator::token(const std::string&, const httplib::Request& request) {
    try {
        const PasswordGrant grant =
            PasswordGrant::read(request.get_header_value("Content-Type"), request.body);
        if (grant.username != settings_.user || grant.password != settings_.password)
            return {401, oauthError("invalid_grant", "usuário ou senha inválidos")};
    } catch (const GrantError& error) {
        return {400, oauthError(error.error, error.what())};
    }
    return {200, dumped({{"access_token", tokens_.issue()},
                         {"token_type", "bearer"},
                         {"expires_in", tokens_.lifetime().count()}})};
}

// Answers 404 without a configured account, 400 for a body that is not a proper login and 401 when
// any of the three fields differs. Its token comes from the same tokens_ that authorized() asks.
Simulator::Answer Simulator::login(const std::string&, const httplib::Request& request) {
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
    // The prefix test must come first: substr throws on a header shorter than the scheme. The
    // scheme ignores case, so "bearer abc" hands "abc" to valid().
    return startsWithIgnoringCase(header, scheme) && tokens_.valid(header.substr(scheme.size()));
}

// The token is checked before the body is looked at, and its absence is the one refusal here with
// status 401. A wrong content type or a BodyError gives 200 with "success" false and the reason as
// message.
Simulator::Answer Simulator::registration(const std::string& resource, const httplib::Request& request) {
    if (!authorized(request))
        return {401, envelope(false, nullptr, noToken), jsonType, true};
    // Only the pattern of itens-pedido has a group in its path; for the other resources the
    // order's id stays empty and cadastrar does not use it.
    const std::string pedidoId = resource == "itens-pedido" ? request.matches[1].str() : std::string();
    if (!startsWithIgnoringCase(request.get_header_value("Content-Type"), "application/json"))
        return {200, envelope(false, nullptr, "o corpo deve ser application/json")};
    try {
        const json campos = lerCorpo(request.body, contratoDe(resource));
        // Held from the copy to the takeover. Two registrations running side by side would
        // otherwise start from the same proximoId, give the same id twice, and the later one would
        // drop the other's record.
        const std::lock_guard lock(stateMutex_);
        // A refused record changes nothing (cadastrar checks before it adds). Without a state file
        // the record goes straight in; with one, the state changes only once the file has it.
        if (!settings_.state)
            return {200, envelope(true, state_.cadastrar(resource, campos, pedidoId), takenMessage(resource))};
        State changed = state_;
        const std::string id = changed.cadastrar(resource, campos, pedidoId);
        // If this throws, state_ has not been touched and the id is free for the next
        // registration.
        save(changed);
        state_ = std::move(changed);
        return {200, envelope(true, id, takenMessage(resource))};
    } catch (const BodyError& error) {
        return {200, envelope(false, nullptr, error.what())};
    }
}

std::optional<Simulator::Answer> Simulator::refusedGet(const httplib::Request& request) {
    if (!authorized(request))
        return Answer{401, envelope(false, nullptr, noToken), jsonType, true};
    return std::nullopt;
}

// A retrieval also does the planning: orders not yet on a route are put on new ones first, and
// then the routes of the period are listed, planned ones before those of the table.
Simulator::Answer Simulator::routes(const std::string&, const httplib::Request& request) {
    if (auto refused = refusedGet(request))
        return std::move(*refused);
    const auto period = periodOf(request);
    if (const auto* reason = std::get_if<std::string>(&period))
        return {200, envelope(false, nullptr, *reason)};
    const auto& bounds = std::get<std::pair<std::string, std::string>>(period);
    const std::string& from = bounds.first;
    const std::string& to = bounds.second;
    const auto within = [&from, &to](const std::string& data) {
        // A date that cannot be read becomes "", which sorts before the start and so falls outside
        // the period. The comparison is one of texts, which works because year, month, day and
        // time stand in falling order of size with fixed widths.
        const std::string instant = instanteLocal(data).value_or(std::string());
        return from <= instant && instant <= to;
    };
    // A planned route is dated to the second of the retrieval that planned it, and that retrieval's
    // end, to the second, starts the next period: it belongs to the period after its start only.
    const auto plannedWithin = [&from, &to](const std::string& data) {
        // With periods 10:00 to 11:00 and 11:00 to 12:00, a route planned at 11:00:00 is in the
        // first only; within() would list it in both.
        const std::string instant = instanteLocal(data).value_or(std::string());
        return from < instant && instant <= to;
    };
    json data = json::array();
    {
        const std::lock_guard lock(stateMutex_);
        State changed = state_;
        changed.planejar(settings_.fleet, settings_.ordersPerRoute, agoraLocal());
        // planejar only appends, and takes ids only for routes it adds, so an equal count means
        // nothing changed. The copy is then dropped and the file is not written.
        if (changed.rotas.size() != state_.rotas.size()) {
            save(changed);
            state_ = std::move(changed);
        }
        // Reading the date without a check is right here: planejar sets it, and fromJson refuses a
        // planned route without it.
        for (const Rota& rota : state_.rotas)
            if (plannedWithin(*rota.data))
                data.push_back(routeAnswer(rota, *rota.data));
    }
    // A table route without a date lies in every period: it is dated at the period's start.
    const std::string start = from.substr(0, from.find('.'));
    for (const Rota& rota : settings_.routeTable)
        if (!rota.data || within(*rota.data))
            data.push_back(routeAnswer(rota, rota.data.value_or(start)));
    return {200, envelope(true, data, "Rotas encontradas")};
}

Simulator::Answer Simulator::routeItems(const std::string&, const httplib::Request& request) {
    if (auto refused = refusedGet(request))
        return std::move(*refused);
    const std::string id = request.matches[1].str();
    // Held to the end, since ROTA may point into state_.rotas and the orders are read below.
    const std::lock_guard lock(stateMutex_);
    // A planned route comes before a table route with the same id.
    const Rota* rota = state_.rota(id);
    for (const Rota& tabela : settings_.routeTable)
        if (rota == nullptr && tabela.id == id)
            rota = &tabela;
    if (rota == nullptr)
        return {200, envelope(false, nullptr, "rota desconhecida")};
    json data = json::array();
    for (const Rota::Item& item : rota->itens) {
        // A planned item already has its order's id, and the loop leaves it alone. For a table
        // item with numero 101 the first registered order whose numero is "101" gives the id; if
        // there is none, the id is sent as "".
        std::string pedidoId = item.pedidoId;
        // A table route names its orders by number: the id of a received order with that number.
        for (const Pedido& pedido : state_.pedidos)
            if (pedidoId.empty() && pedido.registro.texto("numero") == numeroText(item.numero))
                pedidoId = pedido.registro.id;
        data.push_back(
            {{"id", item.id},
             {"ordemCarregamento", item.ordemCarregamento ? json(*item.ordemCarregamento) : json(nullptr)},
             {"pedido", {{"id", pedidoId}, {"numero", item.numero}}}});
    }
    return {200, envelope(true, data, "Itens da rota encontrados")};
}

// An unknown carrier is a successful answer with null data, unlike an unknown route, which gives
// "success" false.
Simulator::Answer Simulator::carrier(const std::string&, const httplib::Request& request) {
    if (auto refused = refusedGet(request))
        return std::move(*refused);
    const std::lock_guard lock(stateMutex_);
    const Transportadora* found = state_.transportadora(request.matches[1].str());
    if (found == nullptr)
        return {200, envelope(true, nullptr, "Transportadora não encontrada")};
    return {200, envelope(true, {{"id", found->id}, {"cnpjCpf", found->cnpjCpf}, {"nome", found->nome}},
                          "Transportadora encontrada")};
}

// Does nothing without a state file. Apart from the constructor, callers hold stateMutex_, which
// also keeps two writes from overlapping.
void Simulator::save(const State& state) const {
    if (settings_.state)
        simcommon::writeAtomically(settings_.state->string(), state.toJson());
}

void Simulator::record(const httplib::Request& request, const httplib::Response& response) {
    // Can be read without the lock, as the log is opened only in the constructor.
    if (!log_.is_open())
        return;
    const std::lock_guard lock(logMutex_);
    // One line is method, path, resource and status, such as GET, /api/v1/rotas/R1/itens,
    // itens-rota, 200. The query, headers and body are left out, and with them the tokens and
    // passwords. The flush makes a line readable as soon as it is written.
    log_ << loggable(request.method) << '\t' << loggable(request.path) << '\t' << resourceOf(request.path)
         << '\t' << response.status << '\n'
         << std::flush;
}

} // namespace ravexsim
