#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>
#include <stdexcept>

// HTTP for every web exchange of the system (the registry check, the SOAP and REST services):
// one request and response shape, an interface an operation is handed, and the errors it raises.
namespace net {

using Headers = QList<QPair<QByteArray, QByteArray>>;

struct BasicCredentials {
    QString user;
    QString password;
};

struct HttpRequest {
    enum class Method { Get, Post, Put };

    Method method = Method::Get;
    QString url; // the whole address; query values already encoded (see urlEncoded)
    Headers headers;
    QByteArray body;
    QByteArray contentType;                // sent as Content-Type when the body is not empty
    std::optional<BasicCredentials> basic; // basic authentication, sent with the first request
    QString bearerToken;                   // "Authorization: Bearer ..." when not empty
    int readTimeoutMs = 30000;             // how long the whole exchange may take; 0: no limit
    bool followRedirects = true;
    qint64 maxBodyBytes = 0; // the largest answer body taken; a longer one is an error; 0: no limit
};

struct HttpResponse {
    int status = 0;
    Headers headers;
    QByteArray body;

    // The first header of that name (case-insensitive); empty when absent.
    QByteArray header(const QByteArray& name) const;
    // The body as text, decoded by the charset of its Content-Type (UTF-8 when none or unknown).
    QString text() const;
};

// A request that got no answer: the transport's message and the address without credentials
// (the address given is redacted here; what() is "message (address)").
class HttpError : public std::runtime_error {
public:
    enum class Kind {
        Failed,       // any other failure (TLS, a connection closed mid-answer, ...)
        NotConnected, // no connection could be made (refused, host unknown)
        TimedOut,     // the exchange took longer than the request allows
        TooLarge,     // the answer was longer than the request allows; it was not kept
    };

    HttpError(const QString& message, const QString& url, Kind kind = Kind::Failed);
    QString message() const { return message_; }
    QString url() const { return url_; }
    Kind kind() const { return kind_; }
    bool timedOut() const { return kind_ == Kind::TimedOut; }

private:
    QString message_;
    QString url_;
    Kind kind_;
};

// Sends a request and gives the answer, whatever its status; throws HttpError when there is none.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    virtual HttpResponse send(const HttpRequest& request) = 0;
};

// The address with any user and password taken out, for messages and logs.
QString redactedUrl(const QString& url);
// A query value percent-encoded (RFC 3986 unreserved characters kept).
QString urlEncoded(const QString& value);
// The text with every secret of the request (the passwords of its address and of its basic
// credentials, its bearer token) replaced by "***": transport messages may echo them.
QString withoutSecrets(const QString& text, const HttpRequest& request);

// Bodies.
using FormFields = QList<QPair<QString, QString>>;
QByteArray formBody(const FormFields& fields); // application/x-www-form-urlencoded

inline constexpr char formContentType[] = "application/x-www-form-urlencoded";
inline constexpr char jsonContentType[] = "application/json";
inline constexpr char xmlContentType[] = "text/xml; charset=utf-8";

// Requests with their body and its content type.
HttpRequest formRequest(HttpRequest::Method method, const QString& url, const FormFields& fields);
HttpRequest jsonRequest(HttpRequest::Method method, const QString& url, const QByteArray& json);
HttpRequest xmlRequest(HttpRequest::Method method, const QString& url, const QByteArray& xml);

} // namespace net
