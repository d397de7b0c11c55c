// Loading time of the pending order list ("Localizar" on "Pendentes") in large host databases.
//
// Loads the 31-day window's pending list of each company of the 200,000- and 50,000-order
// databases (benchdata.h). The two sizes hold the same number of orders in the window: equal
// times show that the list reads the window, not the table.
#include "benchdata.h"
#include "operations/orderlists.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

namespace {

using namespace bench;

void loadPendingList(benchmark::State& state, const Case& c, int company) {
    Connection connection(c.location, QStringLiteral("Data_Base"));
    const Window window = windowOf(connection.database(), company);
    int rows = 0;
    for (auto _ : state) {
        const dbengine::DataSet list = routing::loadOrderList(
            connection.database(), routing::OrderListKind::Pending, window.company, window.from, window.to);
        rows = list.rowCount();
        benchmark::DoNotOptimize(rows);
    }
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
    return runBenchmarks(argc, argv, {50000, 200000}, [](const std::vector<Case>& cases) {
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
                    ->Iterations(5);
            }
    });
}
