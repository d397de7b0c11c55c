// roteirizacao send: "Gerar" of the main screen without the screen: the registry check, the
// remittance files of the company's layout and the bookkeeping of the orders sent.
#include "cli.h"

#include "dbengine/database.h"
#include "dbengine/errors.h"
#include "dbengine/query.h"
#include "net/curlclient.h"
#include "operations/companycontext.h"
#include "operations/consultasefaz.h"
#include "operations/operationcontext.h"
#include "operations/orderlists.h"
#include "operations/progress.h"
#include "remittance/arquivoremessa.h"
#include "remittance/envio.h"
#include "session/datamodule.h"
#include "session/sessionutils.h"

#include <QDir>
#include <QHash>
#include <cstdio>

namespace cli {

namespace {

// The order numbers of --orders, in the order given.
std::vector<qint64> orderNumbers(const QString& text) {
    std::vector<qint64> numbers;
    for (const QString& part : text.split(u',')) {
        bool ok = false;
        const qint64 number = part.trimmed().toLongLong(&ok);
        if (!ok || number <= 0)
            throw UsageError{"--orders takes order numbers separated by commas, not " +
                             dbengine::shownValue(text)};
        numbers.push_back(number);
    }
    return numbers;
}

// Marks the rows of NUMBERS (all rows when empty); a number the list does not have is wrong usage.
void markOrders(dbengine::DataSet& rows, const std::vector<qint64>& numbers, const QString& listName) {
    QHash<qint64, int> rowOf;
    for (int row = 0; row < rows.rowCount(); ++row)
        rowOf.insert(rows.value(row, "SEQUENCIAL_PEDIDO").toLongLong(), row);
    for (const qint64 number : numbers)
        if (!rowOf.contains(number))
            throw UsageError{QStringLiteral("order %1 is not in the %2 list of that company and period")
                                 .arg(number)
                                 .arg(listName)};
    if (numbers.empty()) {
        ops::MarcarTodos(rows, remessa::todasAsLinhas(rows), 1);
        return;
    }
    for (const qint64 number : numbers)
        rows.setCell(rowOf.value(number), "SELECIONADO", 1);
}

// The files the sending wrote, one line each, as it reports them.
void printWrittenFiles(const remessa::Envio& envio) {
    for (const QString& path : envio.arquivosGravados)
        std::printf("file: %s\n", qPrintable(QDir::toNativeSeparators(path)));
}

// The registry check of the marked pending orders, as the check screen runs it; its lines printed.
void checkRegistry(const ops::OperationContext& ctx, dbengine::DataSet& pending) {
    if (!ops::precisaConsultarSefaz(pending))
        return;
    net::CurlClient http(session::InstallationSettings::load().tlsOptions());
    ops::ConsultaCadastro consulta(ctx, http, ctx.company.codigo());
    dbengine::DataSet result = ops::novaListaConsulta();
    ops::consultarDadosSefaz(ctx, consulta, pending, result);
    for (int row = 0; row < result.rowCount(); ++row)
        std::printf("check: %s\t%s\t%s\n", qPrintable(result.value(row, "PEDIDO").toString()),
                    qPrintable(result.value(row, "CLIENTE").toString()),
                    qPrintable(result.value(row, "SITUACAO").toString()));
}

} // namespace

int send(const QStringList& words) {
    const Arguments arguments(words, {"--resend", "--all", "--yes"},
                              {"--db", "--company", "--from", "--to", "--orders"});
    const int company = requiredCompany(arguments);
    const auto [from, to] = requiredPeriod(arguments);
    const bool all = arguments.flag("--all");
    const auto orders = arguments.option("--orders");
    if (all == orders.has_value())
        throw UsageError{"give either --orders N[,N...] or --all"};
    const std::vector<qint64> numbers = orders ? orderNumbers(*orders) : std::vector<qint64>{};
    const bool resend = arguments.flag("--resend");

    const auto connection = openHostDatabase(connectionTarget(arguments), "Data_Base");
    dbengine::Database& database = connection->database();
    const ops::CompanyContext empresa = ops::requireCompany(database, company);
    // The session works for the company, as the host's does for the one it has chosen.
    session::DefineEmpresaSessao(database, company);

    const ops::OrderListKind kind =
        resend ? ops::OrderListKind::Sent : ops::OrderListKind::Pending;
    dbengine::DataSet rows = ops::loadOrderList(database, kind, company, from, to);
    markOrders(rows, numbers, resend ? QStringLiteral("sent") : QStringLiteral("pending"));

    ConsoleInteraction console(arguments.flag("--yes"));
    const ui::InteractionGuard guard(console);
    ops::ConsoleProgress progress;
    const ops::OperationContext ctx{database, console, progress, empresa};
    if (empresa.layout() == ops::Layout::Ravex) {
        console.inform(remessa::mensagemEnvioRavex());
        return ExitOk;
    }

    remessa::Envio envio{ctx, rows, remessa::todasAsLinhas(rows), {}};
    try {
        if (resend) {
            remessa::ReenviaPedidosEnviados(envio);
        } else {
            checkRegistry(ctx, rows);
            remessa::EnviaPedidosPendentes(envio);
        }
    } catch (const remessa::EnvioInterrompido&) {
        printWrittenFiles(envio);
        return ExitError;
    } catch (...) {
        printWrittenFiles(envio);
        throw;
    }
    printWrittenFiles(envio);
    return console.errorShown() ? ExitError : ExitOk;
}

} // namespace cli
