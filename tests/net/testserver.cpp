#include "testserver.h"

#include <QFileInfo>
#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

TestServer::TestServer()
    : server_(std::make_unique<httplib::Server>())
    , scheme_("http") {
    start("127.0.0.1");
}

TestServer::TestServer(const QString& certificateFile, const QString& keyFile, const std::string& address)
    : server_(std::make_unique<httplib::SSLServer>(certificateFile.toLocal8Bit().constData(),
                                                   keyFile.toLocal8Bit().constData()))
    , scheme_("https") {
    start(address);
}

TestServer::~TestServer() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    released_.notify_all();
    server_->stop();
    if (thread_.joinable())
        thread_.join();
}

void TestServer::start(const std::string& address) {
    const auto echo = [this](const httplib::Request& request, httplib::Response& response) {
        record(request);
        response.set_header("X-Echo-Method", request.method);
        response.set_content(request.body, "text/plain; charset=utf-8");
    };
    server_->Get("/echo", echo).Post("/echo", echo).Put("/echo", echo);
    server_->Get(R"(/status/(\d+))", [this](const httplib::Request& request, httplib::Response& response) {
        record(request);
        response.status = std::stoi(request.matches[1]);
        response.set_content("status " + std::string(request.matches[1]), "text/plain");
    });
    server_->Get("/redirect", [this](const httplib::Request& request, httplib::Response& response) {
        record(request);
        response.set_redirect("/echo");
    });
    server_->Get("/redirect-to", [this](const httplib::Request& request, httplib::Response& response) {
        record(request);
        response.set_redirect(request.get_param_value("url"));
    });
    server_->Get("/loop", [this](const httplib::Request& request, httplib::Response& response) {
        record(request);
        response.set_redirect("/loop");
    });
    server_->Get("/slow", [this](const httplib::Request& request, httplib::Response& response) {
        record(request);
        waitForRelease();
        response.set_content("late", "text/plain");
    });
    installHostileRoutes();
    port_ = server_->bind_to_any_port(address);
    if (port_ <= 0)
        return;
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void TestServer::installHostileRoutes() {
    const auto bytesAsked = [](const httplib::Request& request) {
        return std::size_t(std::stoul(request.get_param_value("bytes")));
    };
    server_->Get("/big", [this, bytesAsked](const httplib::Request& request, httplib::Response& response) {
        record(request);
        response.set_content(std::string(bytesAsked(request), 'x'), "text/plain");
    });
    server_->Get("/big-chunked", [this, bytesAsked](const httplib::Request& request, httplib::Response& response) {
        record(request);
        response.set_chunked_content_provider(
            "text/plain", [total = bytesAsked(request)](std::size_t offset, httplib::DataSink& sink) {
                if (offset >= total) {
                    sink.done();
                    return true;
                }
                const std::string piece(std::min<std::size_t>(total - offset, 4096), 'x');
                return sink.write(piece.data(), piece.size());
            });
    });
    server_->Get("/cut", [this](const httplib::Request& request, httplib::Response& response) {
        record(request);
        response.set_content_provider(1000, "text/plain", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            if (offset > 0)
                return false;
            return sink.write(std::string(100, 'x').data(), 100);
        });
    });
    server_->Get("/trickle", [this](const httplib::Request& request, httplib::Response& response) {
        record(request);
        response.set_chunked_content_provider("text/plain", [this](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= 100 || released(std::chrono::milliseconds(50))) {
                sink.done();
                return true;
            }
            return sink.write("x", 1);
        });
    });
    server_->Get("/header-flood", [this](const httplib::Request& request, httplib::Response& response) {
        record(request);
        for (int i = 0; i < 300; ++i)
            response.set_header("X-Flood-" + std::to_string(i), std::string(1024, 'h'));
        response.set_content("ok", "text/plain");
    });
}

bool TestServer::released(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    return released_.wait_for(lock, wait, [this] { return stopping_; });
}

QString TestServer::url(const QString& path, const QString& host) const {
    return QStringLiteral("%1://%2:%3%4").arg(scheme_, host).arg(port_).arg(path);
}

TestServer::SeenRequest TestServer::lastRequest() const {
    const std::lock_guard lock(mutex_);
    return last_;
}

int TestServer::requestCount() const {
    const std::lock_guard lock(mutex_);
    return count_;
}

void TestServer::record(const httplib::Request& request) {
    const std::lock_guard lock(mutex_);
    last_ = {request.method, request.path, request.body, request.headers};
    ++count_;
}

void TestServer::waitForRelease() {
    released(std::chrono::seconds(5));
}

RawCapture::RawCapture() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
        const int connection = ::accept(listener_, nullptr, nullptr);
        if (connection < 0)
            return;
        timeval fiveSeconds{5, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &fiveSeconds, sizeof fiveSeconds);
        char buffer[4096];
        for (;;) {
            const std::size_t headerEnd = received_.find("\r\n\r\n");
            if (headerEnd != std::string::npos) {
                const std::size_t lengthAt = received_.find("Content-Length: ");
                const std::size_t bodyLength =
                    lengthAt < headerEnd ? std::stoul(received_.substr(lengthAt + 16)) : 0;
                if (received_.size() >= headerEnd + 4 + bodyLength)
                    break;
            }
            const ssize_t read = ::recv(connection, buffer, sizeof buffer, 0);
            if (read <= 0)
                break;
            received_.append(buffer, std::size_t(read));
        }
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
        (void)::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::close(connection);
    });
}

RawCapture::~RawCapture() {
    if (listener_ >= 0)
        ::shutdown(listener_, SHUT_RDWR); // ends an accept still waiting
    if (thread_.joinable())
        thread_.join();
    if (listener_ >= 0)
        ::close(listener_);
}

QString RawCapture::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

std::string RawCapture::request() {
    if (thread_.joinable())
        thread_.join();
    return received_;
}

TestAuthority makeTestAuthority(const QString& folder) {
    const QString script = QStringLiteral(PROJECT_SOURCE_DIR "/scripts/test-ca");
    const QByteArray command = ("'" + script + "' '" + folder + "'").toLocal8Bit();
    if (std::system(command.constData()) != 0 || !QFileInfo::exists(folder + "/server.pem"))
        return {};
    return {folder + "/ca.pem", folder + "/server.pem", folder + "/server.key"};
}
