/*
 * Answers the route service's HTTP requests from a loaded table. A POST is parsed into a call,
 * logged, checked for content type, action and SeacAut in that order, and then answered with
 * routes or with a failure the table sets for the day. A GET returns the service description.
 * Handlers may run on several threads: the table and settings are only read after construction,
 * while the log is written under a mutex. A per-thread flag keeps a request from being logged
 * twice.
 */
#include "simulator.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

namespace visilogsim {

namespace {

// Whether the request being served was written to the log by its handler already: the error
// handler logs the requests that never reached one (unknown path, body too large).
thread_local bool recorded = false;

constexpr const char* xmlType = "text/xml; charset=utf-8";

// SOAP 1.1 clients usually send the SOAPAction value in double quotes. One matching pair is
// removed; a value with a quote at one end only, or a single quote character alone, stays as it
// is.
std::string unquoted(std::string text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return text;
}

// A value as the log shows it: one line, at most 100 bytes.
std::string loggable(std::string_view value) {
    std::string shown(value.substr(0, 100));
    // Control characters become spaces, so a TAB or line break in a request cannot add a column or
    // a line to the log.
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return shown;
}

} // namespace

// A response before it is sent. The defaults suit a SOAP answer, so {500, envelope} is enough for
// a fault, with the XML type and no delay.
struct Simulator::Answer {
    int status = 200;
    std::string body;
    std::string contentType = xmlType;
    std::chrono::milliseconds delay{0};
};

// The result is compared as text with the request's SeacAut, so key order and spacing matter:
// ordered_json keeps the keys as inserted and dump(-1) writes no spaces. The account is a bare
// number, the other values are strings. Bytes that are not UTF-8 are replaced, where the default
// would throw.
std::string expectedSeacAut(const Settings& settings) {
    nlohmann::ordered_json autenticacao = nlohmann::ordered_json::object();
    autenticacao["AUT_CONTA"] = settings.conta;
    autenticacao["AUT_LOCAL"] = "001";
    autenticacao["AUT_SENHA"] = settings.password;
    autenticacao["AUT_USUARIO"] = settings.user;
    return nlohmann::ordered_json::array({autenticacao})
        .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Simulator::Simulator(Table table, Settings settings)
    : table_(std::move(table))
    , settings_(std::move(settings))
    , seacAut_(expectedSeacAut(settings_)) {
    // Without a log path the stream stays closed, which record() takes as logging switched off.
    // Appending keeps the lines of earlier runs.
    if (settings_.log) {
        log_.open(*settings_.log, std::ios::app);
        if (!log_)
            throw std::runtime_error(settings_.log->string() + ": cannot be written");
    }
}

void Simulator::install(httplib::Server& server, const std::string& scheme) {
    server.set_payload_max_length(maximumRequestBytes);
    server.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        // A server thread handles many requests, so the flag left by the one before must be
        // cleared, or a request that reaches no handler could go unlogged.
        recorded = false;
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_error_handler(httplib::Server::HandlerWithResponse(
        [this](const httplib::Request& request, httplib::Response& response) {
            if (!recorded)
                record(request);
            // httplib also calls this for error statuses a handler has set itself, so a body
            // already there, such as a SOAP fault, is kept.
            if (response.body.empty())
                response.set_content("HTTP " + std::to_string(response.status) + "\n", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        }));
    const std::string path(servicePath);
    server.Get(path, [this, scheme](const httplib::Request& request, httplib::Response& response) {
        describe(request, response, scheme);
    });
    server.Post(path, [this](const httplib::Request& request, httplib::Response& response) {
        serve(request, response);
    });
}

void Simulator::record(const httplib::Request& request, const std::string& operation,
                       const std::string& first, const std::string& last) {
    // Set before the handler's answer goes out; otherwise a 404 or 500 answer would be logged
    // again by the error handler.
    recorded = true;
    if (!log_.is_open())
        return;
    // Keeps lines from requests on different threads whole.
    const std::lock_guard lock(logMutex_);
    log_ << request.method << ' ' << loggable(request.target) << '\t'
         << loggable(request.get_header_value("SOAPAction")) << '\t' << loggable(operation) << '\t'
         << loggable(first) << '\t' << loggable(last) << '\n'
         << std::flush;
}

void Simulator::describe(const httplib::Request& request, httplib::Response& response,
                         const std::string& scheme) {
    record(request);
    if (!request.has_param("wsdl") && !request.has_param("WSDL")) {
        response.status = 404;
        response.set_content("VisiLog_Rotas_PRO_WS: the description is at ?wsdl\n", "text/plain");
        return;
    }
    if (!request.has_header("Host")) {
        response.status = 400;
        response.set_content("Host header required\n", "text/plain");
        return;
    }
    response.set_content(
        description(scheme + "://" + request.get_header_value("Host") + std::string(servicePath)), xmlType);
}

void Simulator::serve(const httplib::Request& request, httplib::Response& response) {
    const std::string action = unquoted(request.get_header_value("SOAPAction"));
    std::optional<Call> call;
    std::string refusal;
    // Parsing comes before the checks so that a request refused for its action or SeacAut is still
    // logged with its operation and dates. The parse error is kept and answered below.
    try {
        call = readCall(request.body);
    } catch (const RequestError& error) {
        refusal = error.what();
    }
    const std::string operation = call ? call->operation->name : std::string();
    if (operation == "getRotasPer")
        record(request, operation, call->value("dateI"), call->value("dateF"));
    else if (operation == "getRotas")
        record(request, operation, call->value("date"));
    else
        record(request, operation);

    Answer answer;
    // Matches at the start only, so "text/xml; charset=utf-8" passes. The first check that fails
    // decides the answer, and the later branches rely on the call being present.
    if (request.get_header_value("Content-Type").rfind("text/xml", 0) != 0)
        answer = {415, "the body must be text/xml\n", "text/plain"};
    else if (!call)
        answer = {500, faultEnvelope("soap:Client", refusal)};
    else if (action != std::string(serviceNamespace) + call->operation->name)
        answer = {500, faultEnvelope("soap:Client", "SOAPAction \"" + loggable(action) +
                                                        "\" does not name the operation " +
                                                        call->operation->name)};
    else if (call->value("SeacAut") != seacAut_)
        answer = {500, faultEnvelope("soap:Client", "Autenticação inválida")};
    else
        answer = this->answer(*call);
    // Holds up this request's thread only; the log lock was released when record() returned.
    if (answer.delay.count() > 0)
        std::this_thread::sleep_for(answer.delay);
    response.status = answer.status;
    response.set_content(answer.body, answer.contentType.c_str());
}

Simulator::Answer Simulator::answer(const Call& call) const {
    const std::string& name = call.operation->name;
    if (name == "getRotasPer")
        return routes(call, call.value("dateI"), call.value("dateF"));
    if (name == "getRotas")
        return routes(call, call.value("date"), call.value("date"));
    // The remaining operation, deletePedidosLote, only confirms the lot it was given; the table is
    // left unchanged.
    return {200, resultEnvelope(*call.operation, "T:Pedidos do lote " + call.value("Lote") + " excluídos")};
}

// Both dates are inclusive, and getRotas passes its one date twice. If the first is later than the
// last, no route matches and the result is "[]", which carries no "T:" prefix.
Simulator::Answer Simulator::routes(const Call& call, const std::string& first,
                                    const std::string& last) const {
    const std::optional<Date> from = dateOf(first);
    const std::optional<Date> to = dateOf(last);
    if (!from || !to)
        return {500, faultEnvelope("soap:Client", "Data inválida")};
    const std::vector<const Route*> found = table_.routesBetween(*from, *to);
    const std::string text = found.empty() ? std::string("[]") : "T:" + routesJson(found);
    // Only the first day of a period counts: a failure on 02/03/2024 hits a query from 02/03 to
    // 05/03, but not one from 01/03 to 05/03. getRotas never meets one.
    const Failure* failure = call.operation->name == "getRotasPer" ? table_.failureOn(*from) : nullptr;
    if (!failure)
        return {200, resultEnvelope(*call.operation, text)};
    switch (failure->kind) {
    case Failure::Kind::Fault:
        return {500, faultEnvelope("soap:Server", failure->argument)};
    case Failure::Kind::Slow:
        // The normal result, held back by serve() for this many milliseconds.
        return {200, resultEnvelope(*call.operation, text), xmlType,
                std::chrono::milliseconds(failure->number)};
    case Failure::Kind::Text:
        return {200, resultEnvelope(*call.operation, failure->argument)};
    case Failure::Kind::Http:
        return {failure->number, "simulated HTTP " + std::to_string(failure->number) + "\n", "text/plain"};
    }
    return {};
}

} // namespace visilogsim
