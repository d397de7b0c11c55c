#pragma once

#include "dbengine/dbengine.h"

#include <QString>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace dbengine {
// How gtest shows an engine parameter (test listings, failure messages): "SQLite", "PostgreSQL",
// not a dump of the enum's bytes.
void PrintTo(Engine engine, std::ostream* out);
} // namespace dbengine

namespace testsupport {

// Test names of the engines: "SQLite", "PostgreSQL".
std::string engineName(const ::testing::TestParamInfo<dbengine::Engine>& info);

// Makes sure a QCoreApplication exists: Qt SQL loads its drivers through it. Suites that need a
// QApplication create theirs in main() before running the tests.
void ensureApplication();

// The PostgreSQL server of the tests (environment variable ROTEIRIZACAO_TEST_PG), empty if unset.
QString postgresUrl();

// A database of its own for one test: a temporary folder on SQLite, a database created on the
// test server on PostgreSQL (dropped again when this object goes). With the host schema, it is a
// copy of a template built once (per test program build) with hostdb::createSchema; without it,
// only the schemas exist, empty.
class ScratchDatabase {
public:
    ScratchDatabase(dbengine::Engine engine, bool withHostSchema);
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    const dbengine::ConnectionTarget& location() const { return location_; }
    // The URL of the database, for a Database's "URL" parameter.
    QString url() const;

private:
    struct Storage;
    dbengine::ConnectionTarget location_;
    std::unique_ptr<Storage> storage_;
};

} // namespace testsupport

// A test that runs once per engine on a fresh database, exposed as the Database "Data_Base"
// attached to a handle of the default session, as the host hands it over. PostgreSQL cases are
// skipped when ROTEIRIZACAO_TEST_PG is not set. A suite that overrides SetUp calls
// EngineTest::SetUp() first and returns when IsSkipped().
class EngineTest : public ::testing::TestWithParam<dbengine::Engine> {
public:
    EngineTest();
    ~EngineTest() override;

protected:
    void SetUp() override;
    void TearDown() override;

    // Whether "Data_Base" holds the host schema; tests of the database layer alone say no.
    virtual bool withHostSchema() const { return true; }
    // Runs once "Data_Base" is ready (never for a skipped test): a suite's own tables or rows.
    virtual void prepareDatabase() {}

    dbengine::Engine engine() const { return GetParam(); }
    bool isSqlite() const { return engine() == dbengine::Engine::SQLite; }
    dbengine::Database& db() { return *database_; }
    dbengine::DatabaseHandle* handle() const { return handle_; }
    // The URL of the test's database, for stand-alone connections to it.
    QString url() const { return scratch_->url(); }

    // Another fresh database of the same engine, attached under NAME to a new handle of the
    // default session; it lives until the end of the test.
    dbengine::Database& makeDatabase(const QString& name, bool withHostSchema = false);

private:
    struct Extra;
    std::unique_ptr<testsupport::ScratchDatabase> scratch_;
    dbengine::DatabaseHandle* handle_ = nullptr;
    std::unique_ptr<dbengine::Database> database_;
    std::vector<std::unique_ptr<Extra>> extras_;
};

// The database layer alone: "Data_Base" is empty, only its schemas exist.
class RawEngineTest : public EngineTest {
protected:
    bool withHostSchema() const override { return false; }
};

// Runs the parameterised SUITE on both engines, named SQLite and PostgreSQL.
#define INSTANTIATE_ENGINE_TEST_SUITE_P(suite)                                                               \
    INSTANTIATE_TEST_SUITE_P(Engines, suite,                                                                 \
                             ::testing::Values(dbengine::Engine::SQLite, dbengine::Engine::PostgreSQL),      \
                             testsupport::engineName)
