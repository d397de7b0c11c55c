// How the sql console cuts a script into statements.
#include "statements.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct Expected {
    std::string text;
    int line;
    bool operator==(const Expected&) const = default;
};

void PrintTo(const Expected& statement, std::ostream* out) {
    *out << "line " << statement.line << ": " << statement.text;
}

struct Case {
    const char* name;
    const char* script;
    std::vector<Expected> statements;
};

void PrintTo(const Case& scenario, std::ostream* out) {
    *out << scenario.name;
}

std::vector<Expected> split(const QString& script) {
    std::vector<Expected> statements;
    cli::StatementSplitter splitter([&statements](const cli::ScriptStatement& statement) {
        statements.push_back({statement.text.toStdString(), statement.line});
    });
    int line = 0;
    qsizetype start = 0;
    while (start < script.size()) {
        const qsizetype end = script.indexOf(u'\n', start);
        const qsizetype stop = end < 0 ? script.size() : end + 1;
        splitter.feed(QStringView(script).mid(start, stop - start), ++line);
        start = stop;
    }
    splitter.finish();
    return statements;
}

class StatementSplitterTest : public ::testing::TestWithParam<Case> {};

TEST_P(StatementSplitterTest, CutsTheScriptWhereTheEnginesWould) {
    EXPECT_EQ(split(QString::fromUtf8(GetParam().script)), GetParam().statements);
}

const Case cases[] = {
    {"TwoOnOneLine", "SELECT 1; SELECT 2;\n", {{"SELECT 1", 1}, {"SELECT 2", 1}}},
    {"LastWithoutSemicolon", "SELECT 1;\n\nSELECT\n 2", {{"SELECT 1", 1}, {"SELECT\n 2", 3}}},
    {"CommentsEndingInSemicolon",
     "-- first;\nSELECT 1; -- after;\n/* a;\n b; */\n",
     {{"-- first;\nSELECT 1", 2}}},
    {"OnlyComments", "-- nothing here;\n/* nor; */\n", {}},
    {"SemicolonsInLiterals",
     "SELECT 'a;b', \"c;d\" FROM t; SELECT 'it''s; fine';",
     {{"SELECT 'a;b', \"c;d\" FROM t", 1}, {"SELECT 'it''s; fine'", 1}}},
    {"DollarQuotedBody",
     "CREATE FUNCTION f() RETURNS int AS $body$\nBEGIN RETURN 1; END;\n$body$ LANGUAGE plpgsql;\nSELECT "
     "$$;$$;",
     {{"CREATE FUNCTION f() RETURNS int AS $body$\nBEGIN RETURN 1; END;\n$body$ LANGUAGE plpgsql", 1},
      {"SELECT $$;$$", 4}}},
    {"PositionalParameterIsNoDollarQuote", "SELECT $1; SELECT 2;", {{"SELECT $1", 1}, {"SELECT 2", 1}}},
    {"BlockOfRoutineCalls",
     "BEGIN\n  VORTA.A(1);\n  VORTA.B;\nEND;\nSELECT 1;",
     {{"BEGIN\n  VORTA.A(1);\n  VORTA.B;\nEND", 1}, {"SELECT 1", 5}}},
    {"TransactionBeginIsNoBlock",
     "BEGIN;\nBEGIN TRANSACTION;\nCOMMIT;",
     {{"BEGIN", 1}, {"BEGIN TRANSACTION", 2}, {"COMMIT", 3}}},
    {"TriggerBodyWithCase",
     "CREATE TRIGGER t AFTER INSERT ON x BEGIN\n UPDATE y SET z = CASE WHEN 1 THEN 2 END;\nEND;\nSELECT 1;",
     {{"CREATE TRIGGER t AFTER INSERT ON x BEGIN\n UPDATE y SET z = CASE WHEN 1 THEN 2 END;\nEND", 1},
      {"SELECT 1", 4}}},
    {"TriggerWithoutBody",
     "CREATE TRIGGER t AFTER INSERT ON x FOR EACH ROW EXECUTE FUNCTION f(); SELECT 1;",
     {{"CREATE TRIGGER t AFTER INSERT ON x FOR EACH ROW EXECUTE FUNCTION f()", 1}, {"SELECT 1", 1}}},
};

INSTANTIATE_TEST_SUITE_P(Scripts, StatementSplitterTest, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

// Which statements of a script begin or end a transaction: the script then runs as written.
TEST(ControlsTransaction, TellsTransactionStatementsFromTheirWordsElsewhere) {
    struct Case {
        const char* statement;
        bool controls;
    };
    const Case cases[] = {
        {"BEGIN", true},
        {"begin transaction", true},
        {"BEGIN IMMEDIATE TRANSACTION", true},
        {"BEGIN ISOLATION LEVEL SERIALIZABLE", true},
        {"BEGIN READ WRITE", true},
        {"START TRANSACTION", true},
        {"START TRANSACTION READ ONLY", true},
        {"COMMIT", true},
        {"commit work", true},
        {"END", true},
        {"END TRANSACTION", true},
        {"ROLLBACK", true},
        {"ROLLBACK TRANSACTION", true},
        {"ABORT", true},
        // Savepoints nest in whichever transaction is open, the script's default one included.
        {"SAVEPOINT a", false},
        {"RELEASE SAVEPOINT a", false},
        {"ROLLBACK TO SAVEPOINT a", false},
        {"rollback to a", false},
        {"-- first the work\n/* then */ COMMIT", true},
        {"BEGIN\n  VORTA.A(1);\nEND", false},
        {"BEGIN VORTA.SET_NLS_PARAMETERS(); END", false},
        {"SELECT 'BEGIN'", false},
        {"SELECT 1 -- COMMIT", false},
        {"/* BEGIN */ SELECT 1", false},
        {"SELECT $$COMMIT$$", false},
        {"UPDATE t SET \"COMMIT\" = 1", false},
        {"CREATE TRIGGER t AFTER INSERT ON x BEGIN UPDATE y SET z = 1; END", false},
        {"CREATE FUNCTION f() RETURNS int AS $b$ BEGIN COMMIT; END $b$ LANGUAGE plpgsql", false},
        {"START WITH 1", false},
        {"\"COMMIT\"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cli::controlsTransaction(QString::fromUtf8(c.statement)), c.controls) << c.statement;
}

} // namespace
