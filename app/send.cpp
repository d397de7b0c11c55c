// roteirizacao send: "Gerar" of the main screen without the screen: the registry check, the
// remittance files of the company's layout and the bookkeeping of the orders sent; under the
// Ravex layout, the order run of the web service for each order given, its memo printed.
#include "cli.h"

#include "dbengine/database.h"
#include "dbengine/errors.h"
#include "dbengine/query.h"
#include "net/curlclient.h"
#include "operations/companycontext.h"
#include "operations/consultasefaz.h"
#include "operations/memo.h"
#include "operations/operationcontext.h"
#include "operations/orderlists.h"
#include "operations/progress.h"
#include "remittance/arquivoremessa.h"
#include "remittance/envio.h"
#include "session/datamodule.h"
#include "session/sessionutils.h"
#include "webservices/despachantes.h"
#include "webservices/parametrosintegracao.h"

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

// The Ravex period: --from and --to when given, else the last 30 days by the server's clock, to
// today.
std::pair<QDate, QDate> ravexPeriod(const Arguments& arguments) {
    const QDate today = session::DataHoraServidor().date();
    const QDate to = arguments.option("--to") ? requiredDate(arguments, "--to") : today;
    const QDate from = arguments.option("--from") ? requiredDate(arguments, "--from") : today.addDays(-30);
    if (from > to)
        throw UsageError{"--from " + from.toString("dd/MM/yyyy") + " comes after --to " +
                         to.toString("dd/MM/yyyy")};
    return {from, to};
}

bool recordedAsSent(dbengine::Database& database, qint64 order) {
    return dbengine::Query(database, "SELECT COUNT(*) FROM VORTA_VEN.PEDIDO_INTEGRACAO"
                                     " WHERE SEQUENCIAL_PEDIDO = :PEDIDO AND SITUACAO_INTEGRACAO = 'E'")
               .bind("PEDIDO", order)
               .scalar()
               .toInt() > 0;
}

// Layout 4: the web service's order run once per order, in the order given, each after the
// run's validation and login (the token kept in the registry serves them all). 0 when every
// order ended recorded as sent.
int sendToRavex(dbengine::Database& database, const Arguments& arguments, int company,
                const std::vector<qint64>& numbers) {
    if (arguments.flag("--all"))
        throw UsageError{"under the Ravex layout give the orders one by one with --orders N[,N...], not --all"};
    if (arguments.flag("--resend"))
        throw UsageError{"--resend has no meaning under the Ravex layout"};
    const auto [from, to] = ravexPeriod(arguments);
    dbengine::DataSet rows = ops::loadOrderList(database, ops::OrderListKind::Pending, company, from, to);
    markOrders(rows, numbers, QStringLiteral("pending"));

    net::CurlClient http(session::InstallationSettings::load().tlsOptions());
    webservices::ClienteIntegracao cliente(http);
    ops::MemoConsole memo;
    const webservices::ParametrosIntegracao parametros = webservices::leParametrosIntegracao(database, company);
    bool allSent = true;
    for (const qint64 number : numbers) {
        webservices::EstadoIntegracao estado;
        webservices::SessaoIntegracao sessao{database, cliente, memo, estado};
        sessao.codigoEmpresa = company;
        sessao.sequencialPedido = double(number);
        webservices::OperacaoEnviaPedido(sessao, parametros);
        allSent = recordedAsSent(database, number) && allSent;
    }
    std::fflush(stdout);
    return allSent ? ExitOk : ExitError;
}

} // namespace

int send(const QStringList& words) {
    const Arguments arguments(words, {"--resend", "--all", "--yes"},
                              {"--db", "--company", "--from", "--to", "--orders"});
    const int company = requiredCompany(arguments);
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
    if (empresa.layout() == ops::Layout::Ravex)
        return sendToRavex(database, arguments, company, numbers);

    const auto [from, to] = requiredPeriod(arguments);
    const ops::OrderListKind kind =
        resend ? ops::OrderListKind::Sent : ops::OrderListKind::Pending;
    dbengine::DataSet rows = ops::loadOrderList(database, kind, company, from, to);
    markOrders(rows, numbers, resend ? QStringLiteral("sent") : QStringLiteral("pending"));

    ConsoleInteraction console(arguments.flag("--yes"));
    const ui::InteractionGuard guard(console);
    ops::ConsoleProgress progress;
    const ops::OperationContext ctx{database, console, progress, empresa};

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
