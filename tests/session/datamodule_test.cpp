// The data module's stand-alone connection (a screen opened before DBSync): every form of the
// settings' server, and the session that the after-connect step prepares on it.
#include "enginetest.h"

#include "session/datamodule.h"
#include "session/sessionutils.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <cmath>
#include <gtest/gtest.h>
#include <sqlite3.h>

using dbengine::Engine;
using dbengine::Query;

namespace {

// One row for both the direct test of numberParameter and the test of the after-connect step: the
// raw text of a setting and the number it must give.
struct NumberCase {
    const char* text;
    double expected;
};

// The whole text must be a number once surrounding spaces are gone, otherwise the fallback 1 is
// returned. So " 3 " gives 3, while "2x" gives 1 and not its leading 2. "nan" needs its own case
// because Qt's own conversion accepts it as a double.
TEST(NumberParameter, DefaultCompanyIsANumberOrOne) {
    const NumberCase cases[] = {
        {"2", 2}, {"2.0", 2}, {" 3 ", 3}, {"12.5", 12.5}, {"", 1}, {"abc", 1}, {"2x", 1}, {"nan", 1},
    };
    for (const NumberCase& c : cases)
        EXPECT_EQ(session::numberParameter(QString::fromUtf8(c.text), 1), c.expected) << c.text;
    // A null string is a separate case from the empty one in the table, and takes the same
    // fallback.
    EXPECT_EQ(session::numberParameter(QString(), 1), 1);
}

// Counts the calls of the session-format routine on SQLite connections (the server's own
// routine does nothing visible).
int& sqliteNlsCalls() {
    // One counter for the whole process, so it keeps its value from test to test until
    // resetNlsCalls clears it.
    static int calls = 0;
    return calls;
}

void countSqliteNlsCalls() {
    // The initializer of a static runs once, so the hook is registered a single time although
    // SetUp calls this function before each test.
    static const bool installed = [] {
        dbengine::Session::addConnectionInitializer([](QSqlDatabase& connection, Engine engine) {
            if (engine != Engine::SQLite)
                return;
            // SQLite takes a plain C function pointer, so the lambda may capture nothing and
            // reaches its counter through sqliteNlsCalls. It returns 1, as the server's
            // replacement routine does.
            const auto counter = [](sqlite3_context* context, int, sqlite3_value**) {
                ++sqliteNlsCalls();
                sqlite3_result_int(context, 1);
            };
            // SQLite functions belong to one connection, hence the registration inside a
            // connection initializer. The same name, argument count and encoding replace an
            // earlier definition on that connection.
            sqlite3_create_function_v2(dbengine::sqliteHandle(connection), "vorta__set_nls_parameters", 0,
                                       SQLITE_UTF8, nullptr, counter, nullptr, nullptr, nullptr);
        });
        return true;
    }();
    (void)installed;
}

// A data module whose settings file names the test's database as the stand-alone server.
class StandAloneTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // A skip in the base SetUp leaves only that function, so the derived one has to stop by
        // itself.
        if (IsSkipped())
            return;
        ASSERT_TRUE(folder.isValid());
        previousConfig = qgetenv("ROTEIRIZACAO_CONFIG");
        qputenv("ROTEIRIZACAO_CONFIG", folder.filePath("roteirizacao.conf").toLocal8Bit());
        countSqliteNlsCalls();
        if (!isSqlite())
            countNlsCallsOnTheServer();
        // Comes last, so that calls counted while the fixture was being prepared do not reach the
        // test.
        resetNlsCalls();
    }
    void TearDown() override {
        // The module goes before the base fixture is torn down, since it holds its own connection
        // to the same database.
        module.reset();
        qputenv("ROTEIRIZACAO_CONFIG", previousConfig);
        EngineTest::TearDown();
    }

    // Writes the settings file and creates the data module that reads it.
    session::TDataModule_Library& moduleWith(const QString& server, const QString& user = {},
                                             const QString& rolePassword = {}) {
        // Truncate drops the previous call's settings, so an omitted user or role password is
        // really absent from the file.
        QFile file(folder.filePath("roteirizacao.conf"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[database]\n");
        file.write("server=\"" + server.toUtf8() + "\"\n");
        if (!user.isEmpty())
            file.write("user=" + user.toUtf8() + "\n");
        if (!rolePassword.isEmpty())
            file.write("role_password=" + rolePassword.toUtf8() + "\n");
        // The text must be on disk before the module is constructed.
        file.close();
        // The new module is built before the old one is destroyed by the assignment. Tests that
        // create several call module.reset() first, so two never overlap.
        module = std::make_unique<session::TDataModule_Library>();
        return *module;
    }

    // The forms of the server setting that reach the test's database.
    QStringList serverForms() const {
        if (isSqlite())
            return {url()};
        const dbengine::ConnectionTarget& location = handle()->location();
        // The host is a folder here, and its slashes would end the host part of the URL: "/tmp/pg"
        // has to travel as "%2Ftmp%2Fpg".
        const QString encodedFolder = QString::fromUtf8(QUrl::toPercentEncoding(location.host));
        return {url(), "postgresql://" + encodedFolder + u':' + QString::number(location.port) + u'/' +
                           location.databaseName};
    }

    // The server's routine adds a letter to the installation's name each time it runs.
    void countNlsCallsOnTheServer() {
        // The coalesce matters because resetNlsCalls leaves the name NULL, and NULL joined to 'N'
        // stays NULL. With it, three calls leave "NNN", whose length is the count.
        QSqlQuery(db().connection())
            .exec("CREATE OR REPLACE FUNCTION vorta.set_nls_parameters() RETURNS integer LANGUAGE plpgsql AS "
                  "$$ BEGIN UPDATE vorta.config_vorta SET nome_instalacao = coalesce(nome_instalacao, '') || "
                  "'N';"
                  " RETURN 1; END $$");
    }

    void resetNlsCalls() {
        sqliteNlsCalls() = 0;
        Query(db(), "UPDATE VORTA.CONFIG_VORTA SET NOME_INSTALACAO = NULL").exec();
    }

    int nlsCalls() {
        if (isSqlite())
            return sqliteNlsCalls();
        // A NULL name becomes an empty string, which counts as zero calls.
        return int(Query(db(), "SELECT NOME_INSTALACAO FROM VORTA.CONFIG_VORTA").scalar().toString().size());
    }

    QTemporaryDir folder;
    QByteArray previousConfig;
    std::unique_ptr<session::TDataModule_Library> module;
};

TEST_P(StandAloneTest, EveryServerFormOfTheSettingsConnects) {
    for (const QString& server : serverForms()) {
        SCOPED_TRACE(server.toStdString());
        session::TDataModule_Library& dataModule = moduleWith(server, isSqlite() ? QString() : "postgres");
        // Nothing opens Database1 explicitly: asking for the company has to bring the connection
        // up, which the next two lines confirm.
        EXPECT_EQ(session::EmpresaAtual(), 1);
        EXPECT_TRUE(dataModule.Database1.isConnected());
        EXPECT_FALSE(dataModule.Database1.isAttached());
        module.reset();
    }
}

TEST_P(StandAloneTest, AfterConnectRunsTheSessionFormatsAndSetsTheDefaultCompany) {
    const NumberCase cases[] = {{"2.0", 2}, {"3", 3}, {"abc", 1}, {"", 1}};
    session::TDataModule_Library& dataModule = moduleWith(url());
    const QStringList stored = dataModule.Database1.params();
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Closing makes the next EmpresaAtual connect again, so the after-connect step reads the
        // parameters just set.
        dataModule.Database1.close();
        QStringList params = stored;
        // Parameters are "NAME=value" lines. The anchors limit the replacement to this one entry,
        // which must already be in the list.
        params.replaceInStrings(QRegularExpression("^DEFAULT COMPANY=.*$"),
                                "DEFAULT COMPANY=" + QString::fromUtf8(c.text));
        dataModule.Database1.setParams(params);
        EXPECT_EQ(session::EmpresaAtual(), c.expected);
    }
    dataModule.Database1.close();
    // The negative lookahead keeps the lines that do not start with the name, so the entry is
    // missing altogether, unlike the "" case where it is present without a value.
    QStringList withoutCompany = stored.filter(QRegularExpression("^(?!DEFAULT COMPANY=)"));
    dataModule.Database1.setParams(withoutCompany);
    EXPECT_EQ(session::EmpresaAtual(), 1);
    // Four cases plus the one without a company make 5 connections.
    EXPECT_EQ(nlsCalls(), int(std::size(cases)) + 1); // once per connection
}

TEST_P(StandAloneTest, RoleIsTakenOnlyWhenItsPasswordIsSet) {
    if (isSqlite()) { // no roles: the password changes nothing
        moduleWith(url(), {}, "SENHADOPAPEL");
        EXPECT_EQ(session::EmpresaAtual(), 1);
        EXPECT_EQ(nlsCalls(), 1);
        return;
    }
    QSqlQuery server(db().connection());
    // PostgreSQL roles belong to the whole server and not to one database, so the role may already
    // exist; that error is swallowed.
    server.exec("DO $$ BEGIN CREATE ROLE vorta_user; EXCEPTION WHEN duplicate_object THEN NULL; END $$");
    // After the switch the session has only the role's rights, so it needs both the schemas and
    // their tables to answer the queries below.
    for (const QString& schema : dbengine::Session::schemaNames()) {
        ASSERT_TRUE(server.exec(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO vorta_user").arg(schema)));
        ASSERT_TRUE(
            server.exec(QStringLiteral("GRANT ALL ON ALL TABLES IN SCHEMA %1 TO vorta_user").arg(schema)));
    }

    moduleWith(url());
    EXPECT_EQ(session::UsuarioBanco().toLower(), "postgres");
    module.reset();
    // Clears the call made by the first connection, so the final count of 1 belongs to the one
    // that takes the role.
    resetNlsCalls();

    moduleWith(url(), {}, "SENHADOPAPEL");
    EXPECT_EQ(session::UsuarioBanco().toLower(), "vorta_user");
    EXPECT_EQ(session::EmpresaAtual(), 1);
    EXPECT_EQ(nlsCalls(), 1);
}

INSTANTIATE_ENGINE_TEST_SUITE_P(StandAloneTest);

} // namespace
