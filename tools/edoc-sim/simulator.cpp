/*
 * Answers registry consultations over httplib from the loaded table. A request is first logged,
 * then routed; on the consultation path consult checks the credentials, looks up the CNPJ, has
 * answerFor build the Answer, waits out its delay and sends it whole, cut short or byte by byte.
 * Table and settings do not change after construction, so handlers read them without a lock, while
 * the shared log stream is written under logMutex_.
 */
#include "simulator.h"

#include "answer.h"

#include <httplib.h>
#include <optional>
#include <thread>

namespace edocsim {

namespace {

// Standard base64; null when TEXT is not base64.
std::optional<std::string> base64Decoded(std::string_view text) {
    static constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    while (!text.empty() && text.back() == '=')
        text.remove_suffix(1);
    std::string decoded;
    unsigned bits = 0;
    int count = 0;
    for (const char c : text) {
        const std::size_t value = alphabet.find(c);
        if (value == std::string_view::npos)
            return std::nullopt;
        // Each character adds six bits, and a byte is taken off the top once eight are there. "YQ"
        // gives 24 and 16, so bits is 1552 with count 12; shifted right by 4 that is 97, "a", and
        // the four bits left over are dropped.
        bits = (bits << 6) | unsigned(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            decoded += char((bits >> count) & 0xFF);
        }
    }
    return decoded;
}

std::optional<std::string> basicCredentials(const httplib::Request& request) {
    const std::string header = request.get_header_value("Authorization");
    constexpr std::string_view scheme = "Basic ";
    // The scheme is compared with its exact case and one space. A header with nothing after the
    // scheme gives null as well.
    if (header.size() <= scheme.size() || header.compare(0, scheme.size(), scheme) != 0)
        return std::nullopt;
    return base64Decoded(std::string_view(header).substr(scheme.size()));
}

} // namespace

Simulator::Simulator(Table table, Settings settings)
    : table_(std::move(table))
    , settings_(std::move(settings)) {
    if (settings_.log) {
        log_.open(*settings_.log, std::ios::app);
        if (!log_)
            throw std::runtime_error(settings_.log->string() + ": cannot be written");
    }
}

void Simulator::install(httplib::Server& server) {
    // Logged before routing, so that a request is in the log by the time its answer arrives.
    server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        record(request);
        // Unhandled lets httplib go on to the routes; this handler just observes.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.Get(consultationPath, [this](const httplib::Request& request, httplib::Response& response) {
        consult(request, response);
    });
}

void Simulator::record(const httplib::Request& request) {
    if (!log_.is_open())
        return;
    // httplib runs handlers on several threads, so the lock keeps each line whole. The flush puts
    // it in the file before the answer is made.
    const std::lock_guard lock(logMutex_);
    log_ << request.method << ' ' << request.target << '\n' << std::flush;
}

bool Simulator::authorized(const httplib::Request& request) const {
    const auto same = [&request](const char* header, const std::string& value) {
        return request.has_header(header) && request.get_header_value(header) == value;
    };
    const std::string grupo = request.get_param_value("grupo");
    // A null from basicCredentials equals no text, so a missing or malformed header fails here.
    // cnpj and grupo must each come twice, as a header and as a parameter of the same value;
    // has_param keeps an empty header from matching an absent parameter.
    return basicCredentials(request) == settings_.user + ':' + settings_.password && same("encode", "true") &&
           request.has_param("cnpj") && same("cnpj", request.get_param_value("cnpj")) &&
           request.has_param("grupo") && same("grupo", grupo) &&
           (!settings_.grupo || grupo == *settings_.grupo);
}

void Simulator::consult(const httplib::Request& request, httplib::Response& response) const {
    if (!authorized(request)) {
        response.status = 401;
        response.set_header("WWW-Authenticate", R"(Basic realm="ManagerAPIWeb")");
        return;
    }
    const Consultation consultation{digitsOf(request.get_param_value("CNPJConsCad")),
                                    request.get_param_value("UF")};
    const Answer answer = answerFor(table_.find(consultation.cnpj), consultation,
                                    consultationTime(std::chrono::system_clock::now()), settings_.slow);
    // The wait holds this request's own thread, before any part of the response is set.
    if (answer.delay.count() > 0)
        std::this_thread::sleep_for(answer.delay);
    response.status = answer.status;
    if (!answer.location.empty())
        response.set_header("Location", answer.location);
    switch (answer.delivery) {
    case Answer::Delivery::Whole:
        response.set_content(answer.body, answer.contentType.c_str());
        break;
    case Answer::Delivery::Halfway:
        // The provider runs after consult has returned and answer is gone, so the lambda owns a
        // copy of the body. The trickled answer below does the same.
        response.set_content_provider(
            answer.body.size(), answer.contentType,
            [body = answer.body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                if (offset > 0)
                    return false; // the connection closes short of the announced length
                sink.write(body.data(), body.size() / 2);
                return true;
            });
        break;
    case Answer::Delivery::Trickle:
        response.set_chunked_content_provider(
            answer.contentType, [body = answer.body](std::size_t offset, httplib::DataSink& sink) {
                if (offset >= body.size()) {
                    sink.done();
                    return true;
                }
                // One pause for each byte: a body of 1000 bytes takes about 100 seconds.
                std::this_thread::sleep_for(trickleInterval);
                return sink.write(body.data() + offset, 1); // false once the client has gone
            });
        break;
    }
}

} // namespace edocsim
