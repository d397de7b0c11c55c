// The libcurl client against real local servers over loopback.
#include "net/curlclient.h"
#include "session/datamodule.h"
#include "testserver.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <optional>

using net::CurlClient;
using net::HttpError;
using net::HttpRequest;
using Method = net::HttpRequest::Method;

namespace {

std::string text(const QByteArray& bytes) {
    return bytes.toStdString();
}

// What send threw, or nothing when it answered.
std::optional<HttpError> errorOf(CurlClient& client, const HttpRequest& request) {
    try {
        client.send(request);
    } catch (const HttpError& error) {
        return error;
    }
    return std::nullopt;
}

// A port on which nothing listens.
int closedPort() {
    TestServer server;
    return server.port();
}

HttpRequest get(const QString& url) {
    HttpRequest request;
    request.url = url;
    return request;
}

class CurlClientTest : public ::testing::Test {
protected:
    TestServer server;
    CurlClient client;
};

TEST_F(CurlClientTest, MethodsAndBodiesReachTheServer) {
    const QString url = server.url("/echo");
    const struct {
        HttpRequest request;
        std::string method;
        std::string contentType; // empty: no Content-Type header
    } cases[] = {
        {get(url), "GET", ""},
        {net::jsonRequest(Method::Post, url, R"({"pedido":1,"nome":"Ação"})"), "POST", "application/json"},
        {net::formRequest(Method::Post, url, {{"user", "a b"}, {"senha", "x&y"}}), "POST",
         "application/x-www-form-urlencoded"},
        {net::xmlRequest(Method::Put, url, "<a>ç</a>"), "PUT", "text/xml; charset=utf-8"},
        {net::jsonRequest(Method::Post, url, ""), "POST", ""},
        {[&] {
             HttpRequest raw = net::jsonRequest(Method::Post, url, "plain");
             raw.contentType.clear();
             return raw;
         }(),
         "POST", ""},
    };
    for (const auto& [request, method, contentType] : cases) {
        SCOPED_TRACE(method + " " + text(request.body));
        const net::HttpResponse response = client.send(request);
        const TestServer::SeenRequest seen = server.lastRequest();
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(seen.method, method);
        EXPECT_EQ(seen.body, text(request.body));
        EXPECT_EQ(seen.header("Content-Type"), contentType);
        EXPECT_FALSE(seen.has("Expect"));
        EXPECT_EQ(response.body, request.body);
        EXPECT_EQ(response.header("X-Echo-Method"), QByteArray::fromStdString(method));
    }
}

// What the server above does not read: a GET's body, a header sent with an empty value.
TEST_F(CurlClientTest, AGetCarriesABodyWhenItHasOne) {
    RawCapture capture;
    HttpRequest request = net::jsonRequest(Method::Get, capture.url("/json"), "{}");
    request.headers = {{"X-Vazio", ""}};
    const net::HttpResponse response = client.send(request);
    const std::string received = capture.request();
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "ok");
    EXPECT_TRUE(received.starts_with("GET /json HTTP/1.1\r\n")) << received;
    EXPECT_NE(received.find("\r\nContent-Type: application/json\r\n"), std::string::npos) << received;
    EXPECT_NE(received.find("\r\nX-Vazio:\r\n"), std::string::npos) << received;
    EXPECT_TRUE(received.ends_with("\r\n\r\n{}")) << received;
}

TEST_F(CurlClientTest, HeadersGoBothWays) {
    HttpRequest request = get(server.url("/echo?grupo=G1&cnpj=123"));
    request.headers = {{"encode", "true"}, {"cnpj", "12345678000190"}, {"grupo", "G 1"}};
    const net::HttpResponse response = client.send(request);
    const TestServer::SeenRequest seen = server.lastRequest();
    EXPECT_EQ(seen.header("encode"), "true");
    EXPECT_EQ(seen.header("cnpj"), "12345678000190");
    EXPECT_EQ(seen.header("grupo"), "G 1");
    EXPECT_EQ(response.header("content-type"), "text/plain; charset=utf-8");
    EXPECT_EQ(response.header("x-echo-method"), "GET");
    EXPECT_TRUE(response.header("X-Not-Sent").isEmpty());
}

TEST_F(CurlClientTest, AuthenticationIsSeenByTheServer) {
    const struct {
        const char* name;
        QString url;
        std::optional<net::BasicCredentials> basic;
        QString bearerToken;
        std::string authorization; // empty: none sent
    } cases[] = {
        {"basic",
         server.url("/echo"),
         net::BasicCredentials{"edoc", "s3nh@:á"},
         {},
         "Basic " + QByteArray("edoc:s3nh@:á").toBase64().toStdString()},
        {"in the address",
         server.url("/echo").replace("://", "://edoc:p%40ss@"),
         std::nullopt,
         {},
         "Basic " + QByteArray("edoc:p@ss").toBase64().toStdString()},
        {"bearer", server.url("/echo"), std::nullopt, "eyJ.token", "Bearer eyJ.token"},
        {"none", server.url("/echo"), std::nullopt, {}, ""},
    };
    for (const auto& [name, url, basic, bearerToken, authorization] : cases) {
        SCOPED_TRACE(name);
        HttpRequest request = get(url);
        request.basic = basic;
        request.bearerToken = bearerToken;
        EXPECT_EQ(client.send(request).status, 200);
        EXPECT_EQ(server.lastRequest().header("Authorization"), authorization);
    }
}

TEST_F(CurlClientTest, EveryStatusIsAnAnswer) {
    for (const int status : {201, 401, 404, 500, 503}) {
        const net::HttpResponse response =
            client.send(get(server.url(QStringLiteral("/status/%1").arg(status))));
        EXPECT_EQ(response.status, status);
        EXPECT_EQ(response.body, "status " + QByteArray::number(status));
    }
}

TEST_F(CurlClientTest, RedirectsAreFollowedUnlessTurnedOff) {
    const net::HttpResponse followed = client.send(get(server.url("/redirect")));
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(server.lastRequest().path, "/echo");
    EXPECT_EQ(followed.header("X-Echo-Method"), "GET");
    EXPECT_TRUE(followed.header("Location").isEmpty()) << "headers of the last answer only";

    HttpRequest notFollowed = get(server.url("/redirect"));
    notFollowed.followRedirects = false;
    const net::HttpResponse redirect = client.send(notFollowed);
    EXPECT_EQ(redirect.status, 302);
    EXPECT_EQ(redirect.header("Location"), "/echo");
    EXPECT_EQ(server.lastRequest().path, "/redirect");
}

TEST_F(CurlClientTest, ARedirectLoopEnds) {
    const std::optional<HttpError> error = errorOf(client, get(server.url("/loop")));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->message().contains("redirects", Qt::CaseInsensitive)) << error->what();
    EXPECT_EQ(server.requestCount(), CurlClient::maxRedirects + 1);
}

// A redirect elsewhere is followed, but the credentials stay with the origin they were given for:
// another host name of the same server, or another port (another server).
TEST_F(CurlClientTest, CredentialsStayWithTheOriginTheyWereGivenFor) {
    TestServer otherPort;
    struct Destination {
        const char* name;
        TestServer* server;
        QString url;
    };
    const Destination destinations[] = {
        {"other host", &server, server.url("/echo", "localhost")},
        {"other port", &otherPort, otherPort.url("/echo")},
    };
    for (const Destination& destination : destinations) {
        for (const bool bearer : {false, true}) {
            SCOPED_TRACE(std::string(destination.name) + (bearer ? ", bearer" : ", basic"));
            HttpRequest request = get(server.url("/redirect-to?url=" + net::urlEncoded(destination.url)));
            if (bearer)
                request.bearerToken = "token";
            else
                request.basic = net::BasicCredentials{"edoc", "segredo"};
            EXPECT_EQ(client.send(request).status, 200);
            EXPECT_EQ(destination.server->lastRequest().path, "/echo");
            EXPECT_FALSE(destination.server->lastRequest().has("Authorization"));
        }
    }
}

// What a hostile server may send: more than the request takes (announced or not), headers
// without end, an answer cut short. The client keeps at most the bound and says which failure it
// was.
TEST_F(CurlClientTest, AnswersBeyondTheirBoundAreDroppedAndFailuresSayTheirKind) {
    using Kind = net::HttpError::Kind;
    const struct {
        const char* name;
        QString path;
        qint64 maxBodyBytes;
        std::optional<Kind> failure; // none: answered
        qsizetype bodySize;
    } cases[] = {
        {"announced, over the bound", "/big?bytes=5000", 4000, Kind::TooLarge, 0},
        {"chunked, over the bound", "/big-chunked?bytes=50000", 4000, Kind::TooLarge, 0},
        {"announced, at the bound", "/big?bytes=4000", 4000, std::nullopt, 4000},
        {"chunked, at the bound", "/big-chunked?bytes=4000", 4000, std::nullopt, 4000},
        {"no bound", "/big-chunked?bytes=50000", 0, std::nullopt, 50000},
        {"headers without end", "/header-flood", 0, Kind::TooLarge, 0},
        {"closed mid-answer", "/cut", 0, Kind::Failed, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request = get(server.url(c.path));
        request.maxBodyBytes = c.maxBodyBytes;
        if (!c.failure) {
            EXPECT_EQ(client.send(request).body.size(), c.bodySize);
            continue;
        }
        const std::optional<HttpError> error = errorOf(client, request);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), *c.failure) << error->what();
        EXPECT_EQ(error->url(), request.url);
    }
    const std::optional<HttpError> refused = errorOf(client, get(QStringLiteral("http://127.0.0.1:%1/echo").arg(closedPort())));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind(), Kind::NotConnected) << refused->what();
}

TEST_F(CurlClientTest, OneRequestLeavesNothingToTheNext) {
    HttpRequest first = net::jsonRequest(Method::Put, server.url("/echo"), "{}");
    first.basic = net::BasicCredentials{"edoc", "segredo"};
    first.headers = {{"grupo", "G"}};
    client.send(first);
    const net::HttpResponse second = client.send(get(server.url("/echo")));
    const TestServer::SeenRequest seen = server.lastRequest();
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.body, "");
    EXPECT_FALSE(seen.has("Authorization"));
    EXPECT_FALSE(seen.has("grupo"));
    EXPECT_FALSE(seen.has("Content-Type"));
    EXPECT_EQ(second.status, 200);
}

// The time-out bounds the whole exchange: a server that holds its answer, and one that sends a
// byte now and then, both for 5 s.
TEST_F(CurlClientTest, TheTimeOutEndsAWaitForTheAnswer) {
    for (const char* path : {"/slow", "/trickle"}) {
        SCOPED_TRACE(path);
        HttpRequest request = get(server.url(path));
        request.readTimeoutMs = 300;
        QElapsedTimer clock;
        clock.start();
        const std::optional<HttpError> error = errorOf(client, request);
        const qint64 elapsed = clock.elapsed();
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->timedOut());
        EXPECT_EQ(error->kind(), net::HttpError::Kind::TimedOut);
        EXPECT_TRUE(error->message().contains("timed out", Qt::CaseInsensitive)) << error->what();
        EXPECT_EQ(error->url(), request.url);
        EXPECT_GE(elapsed, 250);
        EXPECT_LT(elapsed, 2500) << "the server takes 5 s";
    }
}

TEST_F(CurlClientTest, RequestsThatCannotBeSentAreRefusedBeforeSending) {
    const struct {
        const char* name;
        net::Headers headers;
        bool bothAuthentications;
    } cases[] = {
        {"line break in a value", {{"grupo", "G\r\nX-Injected: 1"}}, false},
        {"line break in a name", {{"gru\npo", "G"}}, false},
        {"colon in a name", {{"a:b", "G"}}, false},
        {"basic and bearer", {}, true},
    };
    for (const auto& [name, headers, bothAuthentications] : cases) {
        SCOPED_TRACE(name);
        HttpRequest request = get(server.url("/echo"));
        request.headers = headers;
        if (bothAuthentications) {
            request.basic = net::BasicCredentials{"u", "p"};
            request.bearerToken = "t";
        }
        EXPECT_THROW(client.send(request), std::invalid_argument);
    }
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(CurlClientTest, ErrorsCarryNoPassword) {
    const int port = closedPort();
    const auto refused = [port](const QString& password) {
        return QStringLiteral("http://edoc:%1@127.0.0.1:%2/conscad").arg(password).arg(port);
    };
    const struct {
        const char* name;
        QString url;
        QString password; // as it must never appear
        int readTimeoutMs;
    } cases[] = {
        {"refused", refused("Segredo-42"), "Segredo-42", 2000},
        {"encoded in the address", refused("p%40ss%3Aword"), "p@ss:word", 2000},
        {"echoed by the transport", refused("connect"), "connect", 2000}, // "Failed to connect to ..."
        {"timed out", server.url("/slow").replace("://", "://edoc:Segredo-42@"), "Segredo-42", 100},
        {"malformed address", "http://edoc:Segredo-42@[::1/x", "Segredo-42", 2000},
        {"other protocol", "ftp://edoc:Segredo-42@127.0.0.1/x", "Segredo-42", 2000},
    };
    for (const auto& [name, url, password, readTimeoutMs] : cases) {
        SCOPED_TRACE(name);
        HttpRequest request = get(url);
        request.basic = net::BasicCredentials{"edoc", password};
        request.readTimeoutMs = readTimeoutMs;
        const std::optional<HttpError> error = errorOf(client, request);
        ASSERT_TRUE(error);
        EXPECT_FALSE(error->message().isEmpty());
        EXPECT_EQ(error->url(), net::redactedUrl(url));
        for (const QString& shown : {error->message(), error->url(), QString::fromStdString(error->what())}) {
            EXPECT_FALSE(shown.contains(password)) << shown.toStdString();
            EXPECT_FALSE(shown.contains(QUrl::toPercentEncoding(password))) << shown.toStdString();
        }
    }
}

// https against a server whose certificate comes from a throwaway authority.
class CurlClientTlsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = std::make_unique<QTemporaryDir>();
        ours = makeTestAuthority(folder->filePath("ours"));
        other = makeTestAuthority(folder->filePath("other"));
    }
    static void TearDownTestSuite() { folder.reset(); }

    void SetUp() override {
        ASSERT_FALSE(ours.caFile.isEmpty()) << "scripts/test-ca failed";
        ASSERT_FALSE(other.caFile.isEmpty()) << "scripts/test-ca failed";
    }

    static std::unique_ptr<QTemporaryDir> folder;
    static TestAuthority ours;
    static TestAuthority other;
};

std::unique_ptr<QTemporaryDir> CurlClientTlsTest::folder;
TestAuthority CurlClientTlsTest::ours;
TestAuthority CurlClientTlsTest::other;

TEST_F(CurlClientTlsTest, TheServerMustProveItsNameWithATrustedCertificate) {
    TestServer server(ours.certificateFile, ours.keyFile);
    TestServer serverAtAnotherAddress(ours.certificateFile, ours.keyFile, "127.0.0.2");
    const struct {
        const char* name;
        QString caFile;
        QString url;
        bool accepted;
    } cases[] = {
        {"our authority, localhost", ours.caFile, server.url("/echo", "localhost"), true},
        {"our authority, 127.0.0.1", ours.caFile, server.url("/echo"), true},
        {"system authorities only", {}, server.url("/echo"), false},
        {"another authority", other.caFile, server.url("/echo"), false},
        {"a name the certificate lacks", ours.caFile, serverAtAnotherAddress.url("/echo", "127.0.0.2"),
         false},
    };
    for (const auto& [name, caFile, url, accepted] : cases) {
        SCOPED_TRACE(name);
        if (!serverAtAnotherAddress.isListening() && url.contains("127.0.0.2")) {
            ADD_FAILURE() << "cannot listen on 127.0.0.2";
            continue;
        }
        CurlClient client(net::TlsOptions{caFile});
        HttpRequest request = get(url);
        request.basic = net::BasicCredentials{"edoc", "Segredo-42"};
        const std::optional<HttpError> error = errorOf(client, request);
        EXPECT_EQ(!error, accepted) << (error ? error->what() : "accepted");
        if (error) {
            EXPECT_TRUE(error->message().contains("certificate", Qt::CaseInsensitive)) << error->what();
            EXPECT_FALSE(QString(error->what()).contains("Segredo-42"));
        }
    }
}

TEST_F(CurlClientTlsTest, AnUnusableCaFileIsNamedInTheError) {
    TestServer server(ours.certificateFile, ours.keyFile);
    const QString notPem = folder->filePath("not-a-certificate.pem");
    QFile file(notPem);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("just text\n");
    file.close();
    for (const QString& caFile : {folder->filePath("missing.pem"), notPem}) {
        CurlClient client(net::TlsOptions{caFile});
        const std::optional<HttpError> error = errorOf(client, get(server.url("/echo")));
        ASSERT_TRUE(error) << caFile.toStdString();
        EXPECT_TRUE(error->message().contains(caFile)) << error->what();
    }
}

TEST_F(CurlClientTlsTest, TheSettingsFileNamesTheCaFile) {
    const QByteArray previousConfig = qgetenv("ROTEIRIZACAO_CONFIG");
    const QString settingsFile = folder->filePath("roteirizacao.conf");
    QFile file(settingsFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[network]\nca_file=ours/ca.pem\n");
    file.close();
    qputenv("ROTEIRIZACAO_CONFIG", settingsFile.toLocal8Bit());
    const session::InstallationSettings settings = session::InstallationSettings::load();
    qputenv("ROTEIRIZACAO_CONFIG", previousConfig);

    EXPECT_EQ(settings.caFile, ours.caFile) << "a relative path is taken from the settings file's folder";
    TestServer server(ours.certificateFile, ours.keyFile);
    CurlClient client(settings.tlsOptions());
    EXPECT_EQ(client.send(get(server.url("/echo", "localhost"))).status, 200);
}

} // namespace
