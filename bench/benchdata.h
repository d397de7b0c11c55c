#pragma once

// The large demonstration databases the benchmarks run on: 50,000 and 200,000 orders whose
// 31-day window of one company holds about 10,000 orders, on SQLite and, when
// ROTEIRIZACAO_TEST_PG names a server, on PostgreSQL.
//
// The generated databases are kept between runs (ROTEIRIZACAO_BENCH_DATA, by default the build
// folder's bench-data): SQLite folders there, PostgreSQL databases on the server. They are
// rebuilt when the host schema or the generator's revision (benchdata.cpp) changes.
#include "dbengine/dbengine.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace bench {

constexpr int windowDays = 31;
constexpr int windowOrders = 10000; // orders of one company in the window
constexpr int companies = 3;

// A connection of the default session as the host hands it over, under NAME.
class Connection {
public:
    Connection(const dbengine::ConnectionTarget& location, const QString& name);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    dbengine::Database& database() { return *database_; }

private:
    dbengine::DatabaseHandle* handle_;
    std::unique_ptr<dbengine::Database> database_;
};

// Where generated databases are kept (ROTEIRIZACAO_BENCH_DATA, by default the build's bench-data).
QString dataFolder();

// One generated database.
struct Case {
    QString engine;
    dbengine::ConnectionTarget location;
    int tableOrders = 0;
};

// The databases of each size in SIZES, generated when missing: SQLite, then PostgreSQL.
std::vector<Case> prepareCases(const std::vector<int>& sizes);

// The last 31 days of issue dates of the company's orders.
struct Window {
    int company = 1;
    QString filtro;
    QDate from, to;
    int orders = 0; // the company's orders in the window, by the company's date filter
};

Window windowOf(dbengine::Database& database, int company);

// main() of a benchmark program: the benchmark library's arguments, the host routines, then
// REGISTER_ALL with the databases of SIZES, and the run. Errors end it with status 1.
int runBenchmarks(int argc, char** argv, const std::vector<int>& sizes,
                  const std::function<void(const std::vector<Case>&)>& registerAll);

} // namespace bench

namespace bench {

// The process's peak resident memory in MB (VmHWM of /proc/self/status).
double peakResidentMB();
// Starts a new peak at the present resident memory; false when the kernel does not allow it (the
// peak is then the process's since its start).
bool restartPeak();

// COMPANY routes under LAYOUT and writes into FOLDER while this lives; its parameters come back
// afterwards.
class ParametrosEmpresa {
public:
    ParametrosEmpresa(dbengine::Database& database, int company, int layout, const QString& folder);
    ~ParametrosEmpresa();
    ParametrosEmpresa(const ParametrosEmpresa&) = delete;
    ParametrosEmpresa& operator=(const ParametrosEmpresa&) = delete;

private:
    void define(const QVariant& layout, const QVariant& folder);

    dbengine::Database& database_;
    int company_;
    QVariant layout_, folder_;
};

// One statement prepared once on the connection in its engine's form, its values bound by name;
// failures throw dbengine::DatabaseError.
class Prepared {
public:
    Prepared(dbengine::Database& database, const QString& portable);
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;
    ~Prepared();

    void exec(std::initializer_list<std::pair<const char*, QVariant>> values);
    // The first column of the first row, or a null value when there is no row.
    QVariant value(std::initializer_list<std::pair<const char*, QVariant>> values);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace bench
