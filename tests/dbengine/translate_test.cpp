// Portable SQL to each engine's SQL: pure rewriting, no server needed.
#include "dbengine/dialect.h"
#include "dbengine/errors.h"

#include <QSqlError>
#include <gtest/gtest.h>

using dbengine::Dialect;
using dbengine::Engine;

namespace {

// Checks the rewriting of portable SQL into SQLite and PostgreSQL text, then the routine registry,
// the refusal of bad names, the one-line error text and the shortening of echoed values. Each row
// of the case table runs once per engine through Dialect::translate, and the result is compared
// character by character. Routine names must be registered before a translation that should change
// them. The registry is reached through static calls, so a name added by one test is still there
// for the tests after it.
struct TranslateCase {
    // Also becomes the suffix of the test's name, so it must be unique in the table and hold only
    // characters googletest accepts there.
    const char* name;
    const char* portable;
    // A registered routine is lower-cased here and every dot becomes a double underscore:
    // VORTA.SO_NUMERO gives vorta__so_numero.
    const char* sqlite;
    // Here the first dot stays as the schema separator and only later ones turn into double
    // underscores, so VORTA_VEN.PKG_ENTIDADE.TELEFONE_ENTIDADE gives
    // vorta_ven.pkg_entidade__telefone_entidade. A two-part name keeps the spelling of the
    // statement.
    const char* postgres;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// TranslateCase; without it a failure would print the struct's raw bytes.
void PrintTo(const TranslateCase& c, std::ostream* os) {
    *os << c.name;
}

// Spaces count in these comparisons: dropping FROM DUAL from "SELECT SYSDATE FROM DUAL" leaves the
// space before it. A BEGIN block made only of calls becomes one SELECT with a column per call,
// while a block with an assignment loses just its final semicolon. In nextval the sequence name is
// upper-cased for SQLite and kept as written for PostgreSQL. The "Untouched" rows guard against
// rewriting inside literals, comments, quoted names, parameters, aliases and longer names.
const TranslateCase translateCases[] = {
    {"TwoPartRoutine", "SELECT VORTA.SO_NUMERO(:x) FROM T", "SELECT vorta__so_numero(:x) FROM T",
     "SELECT VORTA.SO_NUMERO(:x) FROM T"},
    {"ThreePartRoutine", "SELECT VORTA_VEN.PKG_ENTIDADE.TELEFONE_ENTIDADE(E.ID, NULL) FROM E",
     "SELECT vorta_ven__pkg_entidade__telefone_entidade(E.ID, NULL) FROM E",
     "SELECT vorta_ven.pkg_entidade__telefone_entidade(E.ID, NULL) FROM E"},
    {"RoutineAnyCaseAndSpaceBeforeParenthesis", "select vorta.so_numero (a) from t",
     "select vorta__so_numero (a) from t", "select vorta.so_numero (a) from t"},
    {"RoutineWithoutParentheses", "select VORTA.PKG_VORTA.Get_Empresa EMPRESA from T",
     "select vorta__pkg_vorta__get_empresa() EMPRESA from T",
     "select vorta.pkg_vorta__get_empresa() EMPRESA from T"},
    {"UnregisteredNameUntouched", "SELECT VORTA.OUTRA(1), VORTA.SO_NUMERO_X(2) FROM T",
     "SELECT VORTA.OUTRA(1), VORTA.SO_NUMERO_X(2) FROM T",
     "SELECT VORTA.OUTRA(1), VORTA.SO_NUMERO_X(2) FROM T"},
    {"RoutineInsideLongerNameUntouched", "SELECT X.VORTA.SO_NUMERO(1) FROM T",
     "SELECT X.VORTA.SO_NUMERO(1) FROM T", "SELECT X.VORTA.SO_NUMERO(1) FROM T"},
    {"QualifiedNextval", "INSERT INTO T VALUES (VORTA_VEN.SQ_PEDIDO.NEXTVAL)",
     "INSERT INTO T VALUES (nextval('VORTA_VEN.SQ_PEDIDO'))",
     "INSERT INTO T VALUES (nextval('VORTA_VEN.SQ_PEDIDO'))"},
    {"LowerCaseNextval", "select vorta.sq_x.nextval s", "select nextval('VORTA.SQ_X') s",
     "select nextval('vorta.sq_x') s"},
    {"Sysdate", "SELECT SYSDATE \"Data\", sysdate - 1 FROM T",
     "SELECT vorta__sysdate() \"Data\", vorta__sysdate() - 1 FROM T",
     "SELECT vorta.sysdate() \"Data\", vorta.sysdate() - 1 FROM T"},
    {"UidAndUser", "select uid \"CODIGO_USER\", user \"USER\" from T",
     "select vorta__uid() \"CODIGO_USER\", vorta__user() \"USER\" from T",
     "select vorta.uid() \"CODIGO_USER\", USER \"USER\" from T"},
    {"LiteralsQuotesAndCommentsUntouched",
     "SELECT 'SYSDATE', 'it''s UID', \"UID\" -- SYSDATE\n/* VORTA.SO_NUMERO(1) USER */ FROM T",
     "SELECT 'SYSDATE', 'it''s UID', \"UID\" -- SYSDATE\n/* VORTA.SO_NUMERO(1) USER */ FROM T",
     "SELECT 'SYSDATE', 'it''s UID', \"UID\" -- SYSDATE\n/* VORTA.SO_NUMERO(1) USER */ FROM T"},
    {"ColumnsAliasesAndLongerWordsUntouched", "SELECT T.UID, T.SYSDATE, X AS UID, SYSDATE_X, USERS FROM T",
     "SELECT T.UID, T.SYSDATE, X AS UID, SYSDATE_X, USERS FROM T",
     "SELECT T.UID, T.SYSDATE, X AS UID, SYSDATE_X, USERS FROM T"},
    {"ParametersAndCastsUntouched", "SELECT :UID, :SYSDATE, X::date FROM T WHERE A := 1",
     "SELECT :UID, :SYSDATE, X::date FROM T WHERE A := 1",
     "SELECT :UID, :SYSDATE, X::date FROM T WHERE A := 1"},
    {"DollarQuotedBodyUntouched", "CREATE FUNCTION f() RETURNS int AS $$ SELECT UID $$ LANGUAGE sql",
     "CREATE FUNCTION f() RETURNS int AS $$ SELECT UID $$ LANGUAGE sql",
     "CREATE FUNCTION f() RETURNS int AS $$ SELECT UID $$ LANGUAGE sql"},
    {"FromDualDropped", "SELECT SYSDATE FROM DUAL", "SELECT vorta__sysdate() ", "SELECT vorta.sysdate() "},
    {"FromDualBeforeWhereDropped", "select 1 from dual where 1 = 1", "select 1  where 1 = 1",
     "select 1  where 1 = 1"},
    {"DualWithAliasKept", "SELECT 1 FROM DUAL D", "SELECT 1 FROM DUAL D", "SELECT 1 FROM DUAL D"},
    {"DeleteWithoutFrom", "DELETE VORTA.CLAUSULA_IN WHERE CHAVE = :Chave",
     "DELETE FROM VORTA.CLAUSULA_IN WHERE CHAVE = :Chave",
     "DELETE FROM VORTA.CLAUSULA_IN WHERE CHAVE = :Chave"},
    {"DeleteFromKept", "delete from T where A = 1", "delete from T where A = 1", "delete from T where A = 1"},
    {"BlockOfCalls", "BEGIN VORTA.PKG_VORTA.SET_EMPRESA(:empresa); END;",
     "SELECT vorta__pkg_vorta__set_empresa(:empresa)", "SELECT vorta.pkg_vorta__set_empresa(:empresa)"},
    {"BlockOfCallsWithoutArguments", "begin VORTA.SET_NLS_PARAMETERS; vorta.so_numero('1'); end;",
     "SELECT vorta__set_nls_parameters(), vorta__so_numero('1')",
     "SELECT VORTA.SET_NLS_PARAMETERS(), vorta.so_numero('1')"},
    {"BlockWithOtherStatementsKept", "BEGIN x := 1; END;", "BEGIN x := 1; END", "BEGIN x := 1; END"},
    {"FinalSemicolonDropped", "SELECT 1 FROM T;  ", "SELECT 1 FROM T  ", "SELECT 1 FROM T  "},
};

class Translate : public ::testing::TestWithParam<TranslateCase> {
protected:
    // Runs once before the first case. The mixed spelling is deliberate input, since matching must
    // ignore case. VORTA.OUTRA and VORTA.SO_NUMERO_X are left out because one row expects
    // unregistered names to pass unchanged.
    static void SetUpTestSuite() {
        for (const char* routine :
             {"VORTA.SO_NUMERO", "VORTA_VEN.PKG_ENTIDADE.TELEFONE_ENTIDADE", "vorta.pkg_vorta.get_empresa",
              "VORTA.PKG_VORTA.SET_EMPRESA", "VORTA.SET_NLS_PARAMETERS"})
            Dialect::registerRoutine(QString::fromLatin1(routine));
    }
};

TEST_P(Translate, OnSqlite) {
    // The conversion to std::string matters: it makes the comparison with the const char* field go
    // by content, and failures print readable text.
    EXPECT_EQ(
        Dialect::forEngine(Engine::SQLite).translate(QString::fromUtf8(GetParam().portable)).toStdString(),
        GetParam().sqlite);
}

TEST_P(Translate, OnPostgres) {
    EXPECT_EQ(Dialect::forEngine(Engine::PostgreSQL)
                  .translate(QString::fromUtf8(GetParam().portable))
                  .toStdString(),
              GetParam().postgres);
}

// Names each case after its row, as in Cases/Translate.OnSqlite/TwoPartRoutine, instead of by its
// index.
INSTANTIATE_TEST_SUITE_P(Cases, Translate, ::testing::ValuesIn(translateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Dialect, RegisteredRoutinesAreKeptInUpperCaseOnce) {
    Dialect::registerRoutine("vorta.pkg_teste.rotina");
    Dialect::registerRoutine("VORTA.PKG_TESTE.ROTINA");
    // The name came in first in lower case and then in upper case, yet the upper-case spelling
    // must be counted exactly once.
    EXPECT_EQ(Dialect::registeredRoutines().count("VORTA.PKG_TESTE.ROTINA"), 1);
}

// Translations are kept from one run of a statement to the next; a routine registered later must
// still change the text that names it.
TEST(Dialect, ARoutineRegisteredAfterATranslationChangesTheNextOne) {
    // No other test may register this routine, because the first translation below has to see it
    // as unknown.
    const QString portable = QStringLiteral("SELECT VORTA.PKG_CACHE_TESTE.ROTINA(1) FROM DUAL");
    const Dialect& sqlite = Dialect::forEngine(Engine::SQLite);
    // Already differs from the portable text, since FROM DUAL is dropped, but the routine's name
    // is still as written.
    const QString before = sqlite.translate(portable);
    EXPECT_EQ(sqlite.translate(portable), before);
    // Must make the kept translation of the same text invalid, or the next call would return the
    // old one.
    Dialect::registerRoutine(QStringLiteral("VORTA.PKG_CACHE_TESTE.ROTINA"));
    const QString after = sqlite.translate(portable);
    EXPECT_NE(after, before);
    EXPECT_EQ(after.toStdString(), "SELECT vorta__pkg_cache_teste__rotina(1) ");
}

// Names become part of the statement's text, so a quote, parenthesis or semicolon in one could end
// the name and begin another statement. Both engines must throw before any SQL is returned.
TEST(Dialect, RefusesRoutineAndSequenceNamesThatAreNotNames) {
    EXPECT_THROW(Dialect::registerRoutine("VORTA.X(1); DROP TABLE T"), dbengine::DatabaseError);
    for (const Engine engine : {Engine::SQLite, Engine::PostgreSQL})
        EXPECT_THROW(Dialect::forEngine(engine).createSequenceSql("SQ_X'); DELETE FROM T; --"),
                     dbengine::DatabaseError);
}

// What the Qt drivers give (driver text, engine text, engine code) to the one line a message shows.
TEST(Dialect, ErrorTextIsOneLineOfTheEnginesOwnMessage) {
    struct Case {
        Engine engine;
        QSqlError error;
        QString expected;
    };
    // The engine's text wins if it holds more than blanks, otherwise the driver's text is shown.
    // For PostgreSQL the severity prefix goes and only the first line stays, so the DETAIL and
    // LINE parts disappear.
    const Case cases[] = {
        {Engine::SQLite, QSqlError("Unable to execute statement", "no such table: T"), "no such table: T"},
        {Engine::SQLite, QSqlError("  ", "  no such table: T \n"), "no such table: T"},
        {Engine::SQLite, QSqlError("Cannot open", ""), "Cannot open"},
        {Engine::PostgreSQL,
         QSqlError("QPSQL: Unable to create query",
                   "ERROR:  duplicate key value violates unique constraint \"pk\"\nDETAIL:  Key (id)=(1) "
                   "already exists.\n",
                   QSqlError::StatementError, "23505"),
         "duplicate key value violates unique constraint \"pk\""},
        {Engine::PostgreSQL,
         QSqlError(
             "Unable to create query",
             "ERROR:  relation \"t\" does not exist\nLINE 1: SELECT * FROM t\n                      ^\n"),
         "relation \"t\" does not exist"},
        {Engine::PostgreSQL, QSqlError("Unable to connect", "FATAL:  database \"x\" does not exist\n"),
         "database \"x\" does not exist"},
        {Engine::PostgreSQL, QSqlError("Unable to begin transaction", ""), "Unable to begin transaction"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Dialect::forEngine(c.engine).errorText(c.error), c.expected)
            << c.error.driverText().toStdString() << " / " << c.error.databaseText().toStdString();
    // A value the engine echoes back is cut like any echoed value.
    const QString echoed = "invalid input syntax for type integer: \"" + QString(5000, u'7') + "\"";
    const QString text =
        Dialect::forEngine(Engine::PostgreSQL).errorText(QSqlError("Unable to create query", "ERROR:  " + echoed));
    // The echoed text has 5041 characters: 40 before the digits, 5000 digits and the closing
    // quote. Checking 900 of them proves the start is kept without fixing the exact place of the
    // cut.
    EXPECT_TRUE(text.startsWith(echoed.left(900))) << text.left(100).toStdString();
    // Room for 1000 characters of message and the ellipsis, which is one character.
    EXPECT_LE(text.size(), 1001);
    EXPECT_TRUE(text.endsWith(QStringLiteral("…")));
}

// SQLITE_BUSY, plain or extended, after the busy time-out: another operation holds the database.
TEST(Dialect, SqliteBusyTellsThatAnotherOperationHoldsTheDatabase) {
    const Dialect& dialect = Dialect::forEngine(Engine::SQLite);
    // An extended SQLite code carries the plain code in its low byte: 261 is 256 + 5 and 517 is
    // 512 + 5, so all three mean SQLITE_BUSY.
    for (const char* code : {"5", "261", "517"}) {
        const QString text = dialect.errorText(
            QSqlError("Unable to fetch row", "database is locked", QSqlError::StatementError, code));
        EXPECT_TRUE(text.startsWith(u"Outra operação (uma importação, uma remessa ou um script do console) está usando o banco de dados")) << text.toStdString();
        EXPECT_TRUE(text.contains("30 s")) << text.toStdString();
    }
    // Code 6 is SQLITE_LOCKED, a conflict inside one connection or a shared cache, so the text
    // about another operation would mislead and the engine's own message stays.
    EXPECT_EQ(dialect.errorText(QSqlError("Unable to fetch row", "database table is locked",
                                          QSqlError::StatementError, "6")),
              "database table is locked");
}

// A value echoed in a message: cut with an ellipsis, never inside a character pair.
TEST(ShownValue, CutsLongValuesWithAnEllipsis) {
    EXPECT_EQ(dbengine::shownValue("curto"), "curto");
    // Exactly at the default limit of 200 nothing is cut and no ellipsis is added.
    EXPECT_EQ(dbengine::shownValue(QString(200, u'x')), QString(200, u'x'));
    EXPECT_EQ(dbengine::shownValue(QString(100000, u'x')), QString(200, u'x') + "…");
    // Each emoji takes two UTF-16 units, so this has 199 + 4 = 203. A cut at 200 would split the
    // first pair, hence the result keeps only 199 units.
    const QString pairs = QString(199, u'x') + QString::fromUtf8("😀😀");
    EXPECT_EQ(dbengine::shownValue(pairs), QString(199, u'x') + "…");
    // The limit counts the characters kept; the ellipsis comes on top, giving four here.
    EXPECT_EQ(dbengine::shownValue("abcdef", 3), "abc…");
}

} // namespace
