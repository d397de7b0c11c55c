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
