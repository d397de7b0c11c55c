/*
 * Builds requests, reads answers and keeps credentials out of error texts, without doing any
 * network work itself. The request builders share one helper and differ in body encoding and
 * content type. Redaction rests on one scan that finds the user information in an address: one
 * function cuts it out, another takes the password from it so that it can be masked in messages.
 */
#include "net/http.h"

#include <QStringDecoder>
#include <QUrl>

namespace net {

namespace {

// Where the user information of an address lies: the text before the last "@" of the authority
// (which ends at the first "/", "?" or "#" after the scheme's "//").
struct UserInfo {
    qsizetype begin;
    qsizetype end; // the "@" that closes it
};

std::optional<UserInfo> userInfoOf(const QString& url) {
    const qsizetype schemeEnd = url.indexOf(QLatin1String("://"));
    const qsizetype authorityBegin = schemeEnd < 0 ? 0 : schemeEnd + 3;
    qsizetype authorityEnd = authorityBegin;
    while (authorityEnd < url.size() && !QStringView(u"/?#").contains(url.at(authorityEnd)))
        ++authorityEnd;
    // With an empty authority at position 0 the search below would start from -1, which Qt takes
    // as the last character, and so scan the whole text.
    if (authorityEnd == authorityBegin)
        return std::nullopt;
    const qsizetype at = url.lastIndexOf(u'@', authorityEnd - 1);
    if (at < authorityBegin)
        return std::nullopt;
    return UserInfo{authorityBegin, at};
}

QString passwordOf(const QString& url) {
    const std::optional<UserInfo> userInfo = userInfoOf(url);
    if (!userInfo)
        return {};
    const QString text = url.mid(userInfo->begin, userInfo->end - userInfo->begin);
    // Splits at the first colon, so a password may contain more of them: "u:a:b" gives "a:b".
    const qsizetype colon = text.indexOf(u':');
    return colon < 0 ? QString() : text.mid(colon + 1);
}

// The parameter name matches in any case and quotes are dropped: 'text/xml; Charset="ISO-8859-1"'
// gives ISO-8859-1.
QByteArray charsetOf(const QByteArray& contentType) {
    for (const QByteArray& parameter : contentType.split(';')) {
        const QByteArray trimmed = parameter.trimmed();
        if (trimmed.toLower().startsWith("charset="))
            return trimmed.mid(int(qstrlen("charset="))).replace('"', "").trimmed();
    }
    return {};
}

HttpRequest requestWithBody(HttpRequest::Method method, const QString& url, const QByteArray& body,
                            const char* contentType) {
    HttpRequest request;
    request.method = method;
    request.url = url;
    request.body = body;
    request.contentType = contentType;
    return request;
}

} // namespace

QByteArray HttpResponse::header(const QByteArray& name) const {
    for (const auto& [headerName, value] : headers)
        if (headerName.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

QString HttpResponse::text() const {
    const QByteArray charset = charsetOf(header("Content-Type"));
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

// Both what() and url() get the redacted address. The message is stored as given, so secrets in it
// must be masked beforehand.
HttpError::HttpError(const QString& message, const QString& url, Kind kind)
    : std::runtime_error(
          (redactedUrl(url).isEmpty() ? message : message + " (" + redactedUrl(url) + ")").toStdString())
    , message_(message)
    , url_(redactedUrl(url))
    , kind_(kind) {}

QString redactedUrl(const QString& url) {
    const std::optional<UserInfo> userInfo = userInfoOf(url);
    if (!userInfo)
        return url;
    return url.left(userInfo->begin) + url.mid(userInfo->end + 1);
}

QString urlEncoded(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString withoutSecrets(const QString& text, const HttpRequest& request) {
    const QString addressPassword = passwordOf(request.url);
    // The address password is masked as written and percent-decoded, since a message may show
    // either: "p%40ss" and "p@ss".
    QStringList secrets = {addressPassword, QUrl::fromPercentEncoding(addressPassword.toUtf8()),
                           request.bearerToken};
    if (request.basic)
        secrets << request.basic->password;
    QString result = text;
    for (const QString& secret : std::as_const(secrets))
        if (!secret.isEmpty())
            result.replace(secret, QStringLiteral("***"));
    return result;
}

// Order and repeated names are kept. Fields a = "1 2" and b = "x&y" give "a=1%202&b=x%26y", with a
// space as %20 rather than "+".
QByteArray formBody(const FormFields& fields) {
    QByteArray body;
    for (const auto& [name, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

HttpRequest formRequest(HttpRequest::Method method, const QString& url, const FormFields& fields) {
    return requestWithBody(method, url, formBody(fields), formContentType);
}

HttpRequest jsonRequest(HttpRequest::Method method, const QString& url, const QByteArray& json) {
    return requestWithBody(method, url, json, jsonContentType);
}

HttpRequest xmlRequest(HttpRequest::Method method, const QString& url, const QByteArray& xml) {
    return requestWithBody(method, url, xml, xmlContentType);
}

} // namespace net
