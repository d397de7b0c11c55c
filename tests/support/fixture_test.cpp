// The shared fixture itself: each test gets its own host database, found as "Data_Base".
#include "enginetest.h"
#include "hostdb/hostdb.h"

#include <gtest/gtest.h>

using dbengine::Database;
using dbengine::Query;

namespace {

class FixtureTest : public EngineTest {
protected:
    qlonglong companies(Database& database) {
        return Query(database, "SELECT COUNT(*) FROM VORTA_FIS.EMPRESA").scalar().toLongLong();
    }
    void addCompany() {
        Query(db(), "INSERT INTO VORTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'Empresa')")
            .exec();
    }
};

TEST_P(FixtureTest, DataBaseHoldsTheHostSchemaAndIsFoundByName) {
    EXPECT_EQ(&Database::byName("data_base"), &db());
    EXPECT_TRUE(db().isAttached());
    EXPECT_TRUE(hostdb::schemaExists(db()));
}

// The two tests write the same row: each must start without it.
TEST_P(FixtureTest, FirstTestStartsEmpty) {
    EXPECT_EQ(companies(db()), 0);
    addCompany();
}

TEST_P(FixtureTest, SecondTestStartsEmptyToo) {
    EXPECT_EQ(companies(db()), 0);
    addCompany();
}

TEST_P(FixtureTest, ExtraDatabasesAreSeparate) {
    Database& withSchema = makeDatabase("ComEsquema", true);
    Database& raw = makeDatabase("Vazia");
    addCompany();
    EXPECT_EQ(companies(withSchema), 0);
    EXPECT_FALSE(hostdb::schemaExists(raw));
    EXPECT_EQ(&Database::byName("vazia"), &raw);
}

INSTANTIATE_ENGINE_TEST_SUITE_P(FixtureTest);

} // namespace
