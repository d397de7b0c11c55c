// "Gerar" on "Pendentes" with 2,000 marked orders of the 200,000-order database (benchdata.h),
// without the registry check, under layouts 3 (Pathfind) and 1 (generic route planner), on SQLite
// and, when ROTEIRIZACAO_TEST_PG names a server, on PostgreSQL.
//
// Send/...: the whole sending (collection, scratch list, files, bookkeeping), from the marked
// list to the last bookkeeping row. Files/...: the remittance writers alone, on the records and
// scratch list the sending collects. Bookkeeping/...: the records and their bookkeeping rows. Before each run
// (not timed) the orders of the previous run are made pending again, the remittance folder emptied and the
// pending list reloaded.
#include "benchdata.h"
#include "escritabench.h"
#include "dbengine/query.h"
#include "operations/companycontext.h"
#include "operations/orderlists.h"
#include "operations/transaction.h"
#include "remittance/envio.h"
#include "remittance/escritores.h"
#include "remittance/estacao.h"
#include "ui/interaction/interaction.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

namespace {

using namespace bench;
using dbengine::Query;

constexpr int empresa = 1;
constexpr int marcados = 2000;

enum class Fase { Envio, Arquivos, Registro };

// The orders of the previous run pending again, in one transaction.
void tornaPendentes(dbengine::Database& database, const std::vector<qint64>& pedidos) {
    ops::TransactionGuard transacao(database);
    for (const qint64 pedido : pedidos)
        Query(database, "DELETE FROM VORTA_VEN.PEDIDO_INTEGRACAO WHERE SEQUENCIAL_PEDIDO = :P")
            .bind("P", pedido)
            .exec();
    transacao.commit();
}

void escreveArquivos(const ops::OperationContext& ctx, const remessa::Envio& envio, int layout) {
    if (layout == 1) {
        remessa::GeraArquivoRemessa(ctx, remessa::coletaClientesRoteirizador(envio));
        remessa::GeraArquivoRemessa(ctx, remessa::coletaPedidosRoteirizador(envio));
        return;
    }
    const QString pasta = ctx.company.pastaRemessa();
    remessa::GeraRemessaCliente(ctx, pasta, empresa);
    remessa::GeraRemessaProduto(ctx, pasta, empresa, remessa::ModoEnvio);
    remessa::GeraRemessaPedido(ctx, pasta, empresa);
}

void enviaPendentes(benchmark::State& state, const Case& c, int layout, Fase fase) {
    Connection connection(c.location, QStringLiteral("Data_Base"));
    dbengine::Database& database = connection.database();
    const Window window = windowOf(database, empresa);
    const EscritaBench escrita(database, empresa, layout);
    const ops::OperationContext& ctx = escrita.ctx();
    const QString pasta = escrita.pasta();

    std::vector<qint64> pedidos;
    int registrados = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tornaPendentes(database, pedidos);
        QDir(pasta).removeRecursively();
        QDir().mkpath(pasta); // the generic writer does not create it
        dbengine::DataSet lista = ops::loadOrderList(database, ops::OrderListKind::Pending, empresa,
                                                         window.from, window.to);
        const int n = std::min(marcados, lista.rowCount());
        pedidos.clear();
        for (int linha = 0; linha < n; ++linha) {
            lista.setCell(linha, "SELECIONADO", 1);
            pedidos.push_back(lista.value(linha, "SEQUENCIAL_PEDIDO").toLongLong());
        }
        remessa::Envio envio{ctx, lista, remessa::todasAsLinhas(lista), {}};
        if (fase != Fase::Envio) {
            ops::TransactionGuard transacao(database);
            ops::ColetaSelecionados(&lista);
            transacao.commit();
        }
        state.ResumeTiming();

        switch (fase) {
        case Fase::Envio:
            remessa::EnviaPedidosPendentes(envio);
            break;
        case Fase::Arquivos:
            escreveArquivos(ctx, envio, layout);
            break;
        case Fase::Registro:
            remessa::GravaPedidoIntegracao(ctx, remessa::coletaPedidosRoteirizador(envio), pasta);
            break;
        }

        state.PauseTiming();
        {
            // The marked orders in the scratch list (layout 1 does not fill it), to count them.
            ops::TransactionGuard transacao(database);
            ops::ColetaSelecionados(&lista);
            transacao.commit();
        }
        registrados =
            Query(database, "SELECT COUNT(*) FROM VORTA_VEN.PEDIDO_INTEGRACAO P"
                            " JOIN VORTA.CLAUSULA_IN C ON C.NUMERO = P.SEQUENCIAL_PEDIDO AND C.CHAVE = 1")
                .scalar()
                .toInt();
        state.ResumeTiming();
    }
    tornaPendentes(database, pedidos);
    state.counters["marked"] = double(pedidos.size());
    state.counters["recorded"] = registrados; // Send and Bookkeeping: every marked order
    state.counters["files"] = double(QDir(pasta).entryList(QDir::Files).size());
    state.counters["table_orders"] = c.tableOrders;
}

} // namespace

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv, {200000}, [](const std::vector<Case>& cases) {
        for (const Case& c : cases)
            for (const int layout : {3, 1})
                for (const auto& [fase, nome] :
                     {std::pair{Fase::Envio, "Send"}, std::pair{Fase::Arquivos, "Files"},
                      std::pair{Fase::Registro, "Bookkeeping"}}) {
                    const std::string name = QStringLiteral("%1/%2/%3_orders/layout_%4")
                                                 .arg(QLatin1String(nome), c.engine)
                                                 .arg(c.tableOrders)
                                                 .arg(layout)
                                                 .toStdString();
                    benchmark::RegisterBenchmark(name.c_str(), enviaPendentes, c, layout, fase)
                        ->Unit(benchmark::kMillisecond)
                        ->UseRealTime()
                        ->Iterations(3);
                }
    });
}
