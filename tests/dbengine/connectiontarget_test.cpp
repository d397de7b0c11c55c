// Connection URLs and the stand-alone parameter list: pure parsing, no server needed.
#include "dbengine/connectiontarget.h"
#include "dbengine/database.h"
#include "dbengine/errors.h"

#include <gtest/gtest.h>

using dbengine::ConnectionTarget;
using dbengine::Engine;

namespace {

struct UrlCase {
    const char* name;
    const char* url;
    Engine engine;
    const char* folderOrHost;
    int port;
    const char* databaseName;
    const char* user;
    const char* password;
};

void PrintTo(const UrlCase& c, std::ostream* os) {
    *os << c.url;
}

const UrlCase urlCases[] = {
    {"SqliteFolder", "sqlite:/tmp/dados", Engine::SQLite, "/tmp/dados", 5432, "", "", ""},
    {"SqliteWithSlashes", "sqlite:///tmp/dados", Engine::SQLite, "/tmp/dados", 5432, "", "", ""},
    {"SocketFolderInQuery", "postgresql://postgres@/postgres?host=/tmp/pgsock&port=5433", Engine::PostgreSQL,
     "/tmp/pgsock", 5433, "postgres", "postgres", ""},
    {"HostPortUserPassword", "postgresql://vorta:s%40gr%3Ado@db.example:6543/vendas", Engine::PostgreSQL,
     "db.example", 6543, "vendas", "vorta", "s@gr:do"},
    {"ShortScheme", "postgres://localhost/base", Engine::PostgreSQL, "localhost", 5432, "base", "", ""},
    {"Ipv6Host", "postgresql://u@[::1]:5444/base", Engine::PostgreSQL, "::1", 5444, "base", "u", ""},
};

void expectLocation(const ConnectionTarget& location, const UrlCase& c) {
    EXPECT_EQ(location.engine, c.engine);
    EXPECT_EQ((c.engine == Engine::SQLite ? location.folder : location.host).toStdString(), c.folderOrHost);
    EXPECT_EQ(location.port, c.port);
    EXPECT_EQ(location.databaseName.toStdString(), c.databaseName);
    EXPECT_EQ(location.userName.toStdString(), c.user);
    EXPECT_EQ(location.password.toStdString(), c.password);
}

class Url : public ::testing::TestWithParam<UrlCase> {};

TEST_P(Url, IsRead) {
    expectLocation(ConnectionTarget::fromUrl(QString::fromUtf8(GetParam().url)), GetParam());
}

TEST_P(Url, RedactedFormReadsBackWithoutThePassword) {
    const ConnectionTarget location = ConnectionTarget::fromUrl(QString::fromUtf8(GetParam().url));
    const QString redacted = location.redactedUrl();
    if (!location.password.isEmpty()) {
        EXPECT_FALSE(redacted.contains(location.password)) << redacted.toStdString();
    }
    const ConnectionTarget again = ConnectionTarget::fromUrl(redacted);
    EXPECT_EQ(again.engine, location.engine);
    EXPECT_EQ(again.folder, location.folder);
    EXPECT_EQ(again.host, location.host);
    EXPECT_EQ(again.port, location.port);
    EXPECT_EQ(again.databaseName, location.databaseName);
    EXPECT_EQ(again.userName, location.userName);
}

INSTANTIATE_TEST_SUITE_P(Forms, Url, ::testing::ValuesIn(urlCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Url, MalformedOnesThrow) {
    for (const char* url :
         {"", "sqlite:", "mysql://h/db", "postgresql://host:abc/db", "postgresql://host:5432",
          "postgresql://host/db?sslmod=require", "postgresql://host:70000/db"})
        EXPECT_THROW(ConnectionTarget::fromUrl(QString::fromUtf8(url)), dbengine::DatabaseError) << url;
}

// Typed URLs, malformed or not, with the password "Segredo9" (or its percent-encoded form): neither
// the redacted text nor the reason a malformed one is refused shows it.
TEST(Url, ThePasswordNeverShowsWhateverIsWrong) {
    struct Case {
        const char* url;
        const char* redacted; // what redactedText gives
    };
    const Case cases[] = {
        {"postgresql://u:Segredo9@db:5432/vendas", "postgresql://u:***@db:5432/vendas"},
        {"postgresql://u:Segredo9@db:abc/vendas", "postgresql://u:***@db:abc/vendas"},
        {"postgresql://u:Segredo9@db:99999/vendas", "postgresql://u:***@db:99999/vendas"},
        {"postgresql://u:Segredo9@db:/vendas", "postgresql://u:***@db:/vendas"},
        {"postgresql://u:Segredo9@db", "postgresql://u:***@db"},
        {"postgresql://u:Segredo9@db/vendas?sslmode=require", "postgresql://u:***@db/vendas?sslmode=require"},
        {"postgresql://u:Segredo9@[::1/vendas", "postgresql://u:***@[::1/vendas"},
        {"postgresql://u:Segredo9/vendas", "postgresql://u:***/vendas"},
        {"postgresql://db:5433/vendas", "postgresql://db:5433/vendas"},
        {"postgresql://u@[::1]:5444/vendas", "postgresql://u@[::1]:5444/vendas"},
        {"postgresql://u:Seg@redo9@db/vendas", "postgresql://u:***@db/vendas"},
        {"postgresql://u:Seg/redo9@db/vendas", "postgresql://u:***@db/vendas"},
        {"postgresql://u:Segr%65do9@db:x/vendas", "postgresql://u:***@db:x/vendas"},
        {"postgresql:/u:Segredo9@db/vendas", "postgresql:***"},
        {"u:Segredo9@db/vendas", "u:***"},
        {"mysql://u:Segredo9@db/vendas", "mysql://u:***@db/vendas"},
        {"sqlite://u:Segredo9@db/vendas", "sqlite://u:***@db/vendas"},
        {"postgresql://db/vendas?user=u&password=Segredo9&port=x",
         "postgresql://db/vendas?user=u&password=***&port=x"},
        {"postgresql://db/vendas?PASS%57ORD=Segredo9&sslmode=1",
         "postgresql://db/vendas?PASS%57ORD=***&sslmode=1"},
        {"sqlite:/srv/a:b@c", "sqlite:/srv/a:b@c"},
        // An "@" inside a query's password is no end of a user part.
        {"postgresql://u:Segredo9@db/vendas?password=Seg@redo9&x=1",
         "postgresql://u:***@db/vendas?password=***&x=1"},
        {"postgresql://db:5432/vendas?password=Seg@redo9", "postgresql://db:5432/vendas?password=***"},
        {"postgresql://db:x/vendas?password=Seg@redo9", "postgresql://db:***/vendas?password=***"},
    };
    for (const Case& c : cases) {
        const QString url = QString::fromUtf8(c.url);
        const QString redacted = ConnectionTarget::redactedText(url);
        EXPECT_EQ(redacted.toStdString(), c.redacted) << c.url;
        try {
            const ConnectionTarget location = ConnectionTarget::fromUrl(url);
            if (location.engine == Engine::SQLite)
                continue; // a folder, shown as it is
            EXPECT_FALSE(location.redactedUrl().contains("Segredo9")) << c.url;
            EXPECT_FALSE(location.redactedUrl().contains("redo9")) << c.url;
        } catch (const dbengine::DatabaseError& error) {
            EXPECT_FALSE(error.message().contains("redo9")) << c.url << ": " << error.message().toStdString();
            EXPECT_FALSE(error.message().contains("Segr")) << c.url << ": " << error.message().toStdString();
        }
    }
}

TEST(StandAloneParameters, UrlOrServerNameUserAndPassword) {
    dbengine::Database database("Parametros");
    database.setParams({"URL=sqlite:/tmp/x"});
    EXPECT_EQ(database.standAloneSpec().folder, "/tmp/x");

    database.setParams(
        {"SERVER NAME=servidor:5499/vendas", "user name=vorta", "PASSWORD=segredo", "LANGUAGE=1"});
    const ConnectionTarget location = database.standAloneSpec();
    EXPECT_EQ(location.engine, Engine::PostgreSQL);
    EXPECT_EQ(location.host, "servidor");
    EXPECT_EQ(location.port, 5499);
    EXPECT_EQ(location.databaseName, "vendas");
    EXPECT_EQ(location.userName, "vorta");
    EXPECT_EQ(location.password, "segredo");
    EXPECT_EQ(database.param("Language"), "1");
    EXPECT_EQ(database.param("DEFAULT COMPANY"), "");

    database.setParams({"SERVER NAME=servidor"});
    EXPECT_THROW(database.standAloneSpec(), dbengine::DatabaseError);
    database.setParams({"SERVER NAME=servidor:porta/vendas"});
    EXPECT_THROW(database.standAloneSpec(), dbengine::DatabaseError);
    database.setParams({});
    EXPECT_THROW(database.standAloneSpec(), dbengine::DatabaseError);
}

// Every form of the settings' server: a URL of either engine or host[:port]/dbname; the settings'
// user and password fill in what the server leaves out.
const UrlCase serverNameCases[] = {
    {"PostgresUrl", "postgresql://db.example:5432/vorta", Engine::PostgreSQL, "db.example", 5432, "vorta",
     "usuario", "senha"},
    {"PostgresUrlWithItsOwnUser", "postgresql://outro:outra@db.example:6000/vorta", Engine::PostgreSQL,
     "db.example", 6000, "vorta", "outro", "outra"},
    {"SocketFolder", "postgresql://postgres@/vendas?host=/tmp/pgsock", Engine::PostgreSQL, "/tmp/pgsock",
     5432, "vendas", "postgres", "senha"},
    {"SqliteFolder", "sqlite:/var/lib/vorta", Engine::SQLite, "/var/lib/vorta", 5432, "", "", ""},
    {"HostPortDatabase", "servidor:5499/vendas", Engine::PostgreSQL, "servidor", 5499, "vendas", "usuario",
     "senha"},
    {"HostDatabase", " servidor/vendas ", Engine::PostgreSQL, "servidor", 5432, "vendas", "usuario", "senha"},
};

class ServerName : public ::testing::TestWithParam<UrlCase> {};

TEST_P(ServerName, IsReadWithTheSettingsUserAndPassword) {
    dbengine::Database database("ServerName");
    database.setParams({QStringLiteral("SERVER NAME=") + QString::fromUtf8(GetParam().url),
                        "USER NAME=usuario", "PASSWORD=senha"});
    expectLocation(database.standAloneSpec(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Forms, ServerName, ::testing::ValuesIn(serverNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
