// Loading time of the pending order list ("Localizar" on "Pendentes") in large host databases.
//
// Builds demonstration databases of 50,000, 200,000 and 1,000,000 orders whose 31-day window of
// one company holds about 10,000 orders, and loads that window's pending list on SQLite and, when
// ROTEIRIZACAO_TEST_PG names a server, on PostgreSQL. The sizes hold the same number of orders in
// the window: equal times show that the list reads the window, not the table.
// ROTEIRIZACAO_BENCH_SIZES chooses other sizes (e.g. "50000,200000" to skip the largest).
//
// Each line also gives:
//   floor_ms  the same statement, with the same values, run by the engine's own shell on the same
//             database (sqlite3 with the routines loaded as an extension; psql with PREPARE and
//             EXECUTE, as the Qt driver runs it): the best of the statement times it reports;
//   ms        the best of our loads into a data set, and ratio = ms / floor_ms; best times on
//             both sides, of two rounds that take turns, since builds and tests share the machine
//             (the Time column is the mean of the first round);
//   B/row     the growth of the process's peak memory (resident) over one load, per listed row,
//             on a connection that has loaded the list once already; B/row_all the same for the
//             list of the first company's whole history (rows_all rows), and B/row_slope what
//             each row of the longer list added: the engine's working memory for a statement
//             (sorts, materialized rows) is bounded and weighs on a short list only;
//   B/row_first the same over the connection's first load, page caches and prepared statements
//             of the routines included.
//
// The generated databases are those of benchdata.h.
#include "benchdata.h"
#include "dbengine/dbengine.h"
#include "dbengine/sqlitefunctions.h"
#include "operations/orderlists.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <vector>

namespace {

using namespace bench;
using dbengine::ConnectionTarget;
using dbengine::Database;
using dbengine::Engine;
using dbengine::Query;
using dbengine::Session;

constexpr int runs = 7; // of each statement, in the shells and here

std::vector<int> tableSizes() {
    const QString configured = qEnvironmentVariable("ROTEIRIZACAO_BENCH_SIZES", "50000,200000,1000000");
    std::vector<int> sizes;
    for (const QString& size : configured.split(u',', Qt::SkipEmptyParts))
        sizes.push_back(size.trimmed().toInt());
    return sizes;
}

// ---- the floor: the engine's own shell -----------------------------------------------------------

double best(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

// Runs PROGRAM with SCRIPT as its input; gives what it printed. Throws when it fails. The last
// script of each shell is kept in the data folder (PROGRAM.last), to be run by hand.
QString runShell(const QString& program, const QStringList& arguments, const QString& script) {
    QFile kept(QDir(dataFolder()).filePath(program + ".last"));
    if (kept.open(QIODevice::WriteOnly))
        kept.write(script.toUtf8());
    QProcess shell;
    shell.start(program, arguments);
    if (!shell.waitForStarted())
        throw dbengine::DatabaseError(program + " does not start (scripts/install-deps installs it)");
    shell.write(script.toUtf8());
    shell.closeWriteChannel();
    shell.waitForFinished(-1);
    const QString output = QString::fromUtf8(shell.readAllStandardOutput());
    const QString errors = QString::fromUtf8(shell.readAllStandardError()).trimmed();
    if (shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0)
        throw dbengine::DatabaseError(program + " failed: " + errors);
    return output;
}

// The times the shell printed, in milliseconds: each line that PATTERN matches, its first capture
// times SCALE.
std::vector<double> reportedTimes(const QString& output, const QRegularExpression& pattern, double scale) {
    std::vector<double> times;
    for (auto match = pattern.globalMatch(output); match.hasNext();)
        times.push_back(match.next().captured(1).toDouble() * scale);
    return times;
}

QString sqlLiteral(const QVariant& value) {
    if (value.isNull())
        return QStringLiteral("NULL");
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Double)
        return value.toString();
    return "'" + value.toString().replace(u'\'', QStringLiteral("''")) + "'";
}

// sqlite3 on the schema files, attached and set up as our connections do it, with the host
// routines loaded; the values are bound as parameters.
double sqliteFloor(const Case& c, const Query::EngineForm& statement) {
    const QDir folder(c.location.folder);
    QString script = QStringLiteral(".bail on\n");
    for (const QString& schema : Session::schemaNames())
        script += QStringLiteral("ATTACH DATABASE %1 AS %2;\n")
                      .arg(sqlLiteral(folder.absoluteFilePath(schema + ".db")), schema);
    for (const QString& pragma : dbengine::sqlite::connectionPragmas())
        script += pragma + ";\n";
    script += QStringLiteral(".load %1 sqlite3_roteirizacao_init\n").arg(QStringLiteral(SQLITE_ROUTINES));
    for (int i = 0; i < statement.values.size(); ++i)
        script +=
            QStringLiteral(".parameter set ?%1 \"%2\"\n").arg(i + 1).arg(sqlLiteral(statement.values[i]));
    script += QStringLiteral(".output /dev/null\n.timer on\n");
    for (int run = 0; run < runs; ++run)
        script += statement.text + ";\n";
    const QString output = runShell("sqlite3", {folder.absoluteFilePath("main.db")}, script);
    static const QRegularExpression runTime(QStringLiteral("Run Time: real ([0-9.]+)"));
    return best(reportedTimes(output, runTime, 1000.0));
}

// psql, as the Qt driver runs a statement with values: PREPARE, then EXECUTE with the values.
double postgresFloor(const Case& c, const Query::EngineForm& statement) {
    const ConnectionTarget& target = c.location;
    QStringList values;
    for (const QVariant& value : statement.values)
        values << sqlLiteral(value);
    // Every run plans the statement for its values, as one that is prepared and run once does
    // (after five runs the server would otherwise try a generic plan).
    QString script = QStringLiteral("\\set ON_ERROR_STOP 1\nSET DateStyle TO 'ISO, DMY';\n"
                                    "SET plan_cache_mode = force_custom_plan;\n");
    script += "PREPARE lista AS " + statement.text + ";\n";
    script += QStringLiteral("\\o /dev/null\n\\timing on\n");
    for (int run = 0; run < runs; ++run)
        script += "EXECUTE lista(" + values.join(", ") + ");\n";
    QStringList arguments = {
        "-X", "-q", "-h", target.host, "-p", QString::number(target.port), "-d", target.databaseName};
    if (!target.userName.isEmpty())
        arguments << "-U" << target.userName;
    if (!target.password.isEmpty())
        qputenv("PGPASSWORD", target.password.toUtf8());
    const QString output = runShell("psql", arguments, script);
    static const QRegularExpression time(QStringLiteral("Time: ([0-9.]+) ms"));
    return best(reportedTimes(output, time, 1.0));
}

// ---- memory --------------------------------------------------------------------------------------

// A field of /proc/self/status, in KiB.
long statusKiB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Gives freed memory back and starts the peak afresh at the present resident size.
void resetPeakMemory() {
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// ---- the benchmark -------------------------------------------------------------------------------

// Peak memory growth per listed row of one load of LOAD on a warm connection: the engine's page
// cache and the routines' prepared statements are filled by a first load and do not grow with
// the list.
struct Growth {
    double bytes = 0;
    int rows = 0;
    double perRow() const { return rows > 0 ? bytes / rows : 0; }
};

template <typename Load> Growth peakGrowthOfOneLoad(const Load& load) {
    resetPeakMemory();
    const long residentBefore = statusKiB("VmRSS:");
    const int rows = load().rowCount();
    return {double(statusKiB("VmHWM:") - residentBefore) * 1024.0, rows};
}

template <typename Load> Growth peakGrowth(const Load& load) {
    (void)load();
    return peakGrowthOfOneLoad(load);
}

void loadPendingList(benchmark::State& state, const Case& c, int company) {
    Connection connection(c.location, QStringLiteral("Data_Base"));
    Database& database = connection.database();
    const Window window = windowOf(database, company);
    const auto load = [&](QDate from, QDate to) {
        return ops::loadOrderList(database, ops::OrderListKind::Pending, window.company, from, to);
    };
    // The window's list, and for the first company the list of its whole history, where the
    // engine's working memory (bounded) weighs little beside the rows.
    state.counters["B/row_first"] =
        peakGrowthOfOneLoad([&] { return load(window.from, window.to); }).perRow();
    const Growth windowGrowth = peakGrowth([&] { return load(window.from, window.to); });
    state.counters["B/row"] = windowGrowth.perRow();
    if (company == 1) {
        const QDate always(1900, 1, 1);
        const Growth all = peakGrowth([&] { return load(always, window.to.addYears(1)); });
        state.counters["B/row_all"] = all.perRow();
        state.counters["rows_all"] = all.rows;
        // What each further row costs, the engine's bounded working memory aside.
        if (all.rows > windowGrowth.rows)
            state.counters["B/row_slope"] = (all.bytes - windowGrowth.bytes) / (all.rows - windowGrowth.rows);
    }
    int rows = 0;

    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const dbengine::DataSet list = load(window.from, window.to);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        rows = list.rowCount();
        benchmark::DoNotOptimize(rows);
    }
    const Query::EngineForm statement = ops::orderListQuery(database, ops::OrderListKind::Pending,
                                                                window.company, window.from, window.to)
                                            .engineForm();
    const auto shell = [&] {
        return c.location.engine == Engine::SQLite ? sqliteFloor(c, statement) : postgresFloor(c, statement);
    };
    // A second round of both, so that a burst of other work on the machine does not fall on one
    // side only.
    double floor = shell();
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(load(window.from, window.to).rowCount());
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    floor = std::min(floor, shell());
    const double ours = best(times);
    state.counters["ms"] = ours;
    state.counters["floor_ms"] = floor;
    state.counters["ratio"] = floor > 0 ? ours / floor : 0;
    state.counters["listed"] = rows;
    state.counters["window_orders"] = window.orders;
    state.counters["table_orders"] = c.tableOrders;
    state.SetLabel(
        QStringLiteral("filter %1, %2 to %3")
            .arg(window.filtro, window.from.toString("dd/MM/yyyy"), window.to.toString("dd/MM/yyyy"))
            .toStdString());
}

} // namespace

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv, tableSizes(), [](const std::vector<Case>& cases) {
        for (const Case& c : cases)
            for (int company = 1; company <= companies; ++company) {
                const std::string name = QStringLiteral("PendingList/%1/%2_orders/company_%3")
                                             .arg(c.engine)
                                             .arg(c.tableOrders)
                                             .arg(company)
                                             .toStdString();
                benchmark::RegisterBenchmark(name.c_str(), loadPendingList, c, company)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->Iterations(runs);
            }
    });
}
