// "Carga Inicial" in the 200,000-order database (benchdata.h), on SQLite and, when
// ROTEIRIZACAO_TEST_PG names a server, on PostgreSQL, under layouts 3 (Pathfind) and 5 (Roadnet).
//
// Customers/...: the customers load of company 1 over the default period (the last 360 days by
// the server's clock): every customer of its orders with each of its delivery locations, written
// into the remittance folder. Products/...: the products load with every group of the list marked
// (the marks collected into the scratch keys before, not timed). Each beside its floor: the same
// statement's rows fetched in the same process, on the same connection.
// Counters: ms, floor_ms, ratio, rows (the floor's), peak_MB (the process's peak resident memory
// during the load).
#include "benchdata.h"
#include "escritabench.h"
#include "dbengine/query.h"
#include "operations/cargainicial.h"
#include "operations/companycontext.h"
#include "operations/operationcontext.h"
#include "operations/progress.h"
#include "operations/transaction.h"
#include "remittance/cargainicial.h"
#include "remittance/estacao.h"
#include "ui/interaction/interaction.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

using namespace bench;
using dbengine::Query;

constexpr int empresa = 1;

enum class Carga { Clientes, Produtos };

double ms(const QElapsedTimer& relogio) {
    return double(relogio.nsecsElapsed()) / 1e6;
}

QDate hojeServidor(dbengine::Database& database) {
    return Query(database, "SELECT SYSDATE FROM DUAL").scalar().toDateTime().date();
}

// Every group of the list marked, in the scratch keys; gives how many.
int marcaTodosOsGrupos(dbengine::Database& database) {
    const dbengine::DataSet grupos = ops::abreGruposCarga(database);
    std::vector<ops::GrupoCarga> marcados;
    for (int linha = 0; linha < grupos.rowCount(); ++linha)
        marcados.push_back({grupos.value(linha, "CODIGO_FAMILIA").toInt(), grupos.value(linha, "CODIGO_GRUPO").toInt()});
    ops::TransactionGuard transacao(database);
    const int quantos = ops::ColetaGruposSelecionados(database, marcados);
    transacao.commit();
    return quantos;
}

// The floor: the load's statement, its rows read whole; gives the row count.
int leLinhas(dbengine::Database& database, Carga carga, QDate inicial, QDate final_) {
    if (carga == Carga::Clientes)
        return ops::abreClientesCarga(database, empresa, inicial, final_).rowCount();
    return Query(database, remessa::sqlCargaInicialProduto()).open().rowCount();
}

void carrega(benchmark::State& state, const Case& c, int layout, Carga carga) {
    Connection connection(c.location, QStringLiteral("Data_Base"));
    dbengine::Database& database = connection.database();
    const EscritaBench escrita(database, empresa, layout);
    const ops::OperationContext& ctx = escrita.ctx();
    const QDate hoje = hojeServidor(database);
    const QDate inicial = hoje.addDays(-360);
    const int marcados = carga == Carga::Produtos ? marcaTodosOsGrupos(database) : 0;

    double soma = 0, somaPiso = 0, pico = 0;
    int corridas = 0, linhas = 0, arquivos = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QDir(escrita.pasta()).removeRecursively();
        restartPeak();
        QElapsedTimer relogio;
        relogio.start();
        state.ResumeTiming();

        const std::vector<QString> escritos = carga == Carga::Clientes
                                                  ? remessa::cargaClientes(ctx, inicial, hoje)
                                                  : remessa::cargaProdutos(ctx, marcados);

        state.PauseTiming();
        soma += ms(relogio);
        pico = std::max(pico, peakResidentMB());
        arquivos = int(escritos.size());
        relogio.restart();
        linhas = leLinhas(database, carga, inicial, hoje);
        somaPiso += ms(relogio);
        ++corridas;
        state.ResumeTiming();
    }
    if (arquivos != 1) {
        state.SkipWithError("the load wrote no file");
        return;
    }
    state.counters["ms"] = soma / corridas;
    state.counters["floor_ms"] = somaPiso / corridas;
    state.counters["ratio"] = soma / somaPiso;
    state.counters["rows"] = linhas;
    state.counters["peak_MB"] = pico;
}

} // namespace

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv, {200000}, [](const std::vector<Case>& cases) {
        for (const Case& c : cases)
            for (const int layout : {3, 5})
                for (const auto& [carga, nome] :
                     {std::pair{Carga::Clientes, "Customers"}, std::pair{Carga::Produtos, "Products"}}) {
                    const std::string name = QStringLiteral("%1/%2/%3_orders/layout_%4")
                                                 .arg(QLatin1String(nome), c.engine)
                                                 .arg(c.tableOrders)
                                                 .arg(layout)
                                                 .toStdString();
                    benchmark::RegisterBenchmark(name.c_str(), carrega, c, layout, carga)
                        ->Unit(benchmark::kMillisecond)
                        ->UseRealTime()
                        ->Iterations(3);
                }
    });
}
