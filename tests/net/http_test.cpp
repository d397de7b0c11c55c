// The request and response helpers, without a server.
#include "net/http.h"

#include <gtest/gtest.h>

using net::HttpRequest;
using net::HttpResponse;

TEST(RedactedUrl, TakesOutUserAndPasswordAndNothingElse) {
    const struct {
        QString url;
        QString expected;
    } cases[] = {
        {"http://user:s3cret@host:8080/p?q=1#f", "http://host:8080/p?q=1#f"},
        {"https://user@host/", "https://host/"},
        {"http://us%40er:p%3Ass@host", "http://host"},
        {"http://user:p@ss@host/x", "http://host/x"}, // an unescaped "@" in the password
        {"user:pw@host/x", "host/x"},
        {"http://host/path?mail=a@b.com", "http://host/path?mail=a@b.com"},
        {"http://host#a@b", "http://host#a@b"},
        {"/relative@path", "/relative@path"},
        {"file:///tmp/a@b", "file:///tmp/a@b"},
        {"", ""},
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ(net::redactedUrl(url), expected) << url.toStdString();
}

TEST(UrlEncoded, KeepsOnlyUnreservedCharacters) {
    EXPECT_EQ(net::urlEncoded("a b&c=d/é~-._+"), "a%20b%26c%3Dd%2F%C3%A9~-._%2B");
    EXPECT_EQ(net::urlEncoded("12.345.678/0001-90"), "12.345.678%2F0001-90");
}

TEST(FormBody, EncodesNamesAndValuesInOrder) {
    EXPECT_EQ(net::formBody({{"grupo", "G 1"}, {"nome do campo", "a&b=c"}, {"vazio", ""}}),
              "grupo=G%201&nome%20do%20campo=a%26b%3Dc&vazio=");
    EXPECT_EQ(net::formBody({}), "");
}

TEST(HttpResponseHeader, FirstOfThatNameWithoutRegardToCase) {
    HttpResponse response;
    response.headers = {{"Content-Type", "text/xml"}, {"X-Dup", "first"}, {"x-dup", "second"}};
    EXPECT_EQ(response.header("content-type"), "text/xml");
    EXPECT_EQ(response.header("X-DUP"), "first");
    EXPECT_TRUE(response.header("Location").isEmpty());
}

TEST(HttpResponseText, DecodesByTheCharsetOfTheContentType) {
    const QString word = QStringLiteral("Açúcar");
    const struct {
        QByteArray contentType;
        QByteArray body;
    } cases[] = {
        {"text/xml; charset=utf-8", word.toUtf8()},
        {"text/plain; charset=ISO-8859-1", word.toLatin1()},
        {"text/plain;charset=\"iso-8859-1\"", word.toLatin1()},
        {"application/json", word.toUtf8()},
        {"", word.toUtf8()},
        {"text/plain; charset=no-such-charset", word.toUtf8()},
    };
    for (const auto& [contentType, body] : cases) {
        HttpResponse response;
        response.body = body;
        if (!contentType.isEmpty())
            response.headers = {{"Content-Type", contentType}};
        EXPECT_EQ(response.text(), word) << contentType.toStdString();
    }
}

TEST(WithoutSecrets, ReplacesEveryPasswordAndTheToken) {
    HttpRequest request;
    request.url = "http://edoc:p%40ss@host/x";
    request.basic = net::BasicCredentials{"usuario", "senha-basica"};
    const QString text = "user edoc p%40ss p@ss senha-basica at host";
    EXPECT_EQ(net::withoutSecrets(text, request), "user edoc *** *** *** at host");

    HttpRequest bearer;
    bearer.url = "http://host/x";
    bearer.bearerToken = "tok.en";
    EXPECT_EQ(net::withoutSecrets("Bearer tok.en refused", bearer), "Bearer *** refused");
    EXPECT_EQ(net::withoutSecrets("nothing secret", HttpRequest{}), "nothing secret");
}

TEST(HttpErrorText, CarriesTheMessageAndTheAddressWithoutCredentials) {
    const net::HttpError error("Couldn't connect to server", "http://edoc:segredo@host:8581/x?a=1",
                               net::HttpError::Kind::TimedOut);
    EXPECT_EQ(error.message(), "Couldn't connect to server");
    EXPECT_EQ(error.url(), "http://host:8581/x?a=1");
    EXPECT_STREQ(error.what(), "Couldn't connect to server (http://host:8581/x?a=1)");
    EXPECT_TRUE(error.timedOut());
}
