// roteirizacao import: "Processar Retorno" of the main screen without the screen: the company's
// return file read by its layout's reader, the period's routes fetched from the Visilog route
// service, or (Ravex layout) the routes planned since the last retrieval, imported in one run.
#include "cli.h"

#include "dbengine/database.h"
#include "net/curlclient.h"
#include "operations/companycontext.h"
#include "operations/importacaoretorno.h"
#include "operations/operationcontext.h"
#include "operations/progress.h"
#include "operations/servicovisilog.h"
#include "session/datamodule.h"
#include "tables.h"
#include "ui/interaction/interaction.h"
#include "webservices/despachantes.h"

#include <QFileInfo>
#include <cstdio>

namespace cli {

namespace {

int mostraResultado(const ops::ResultadoImportacao& importacao) {
    if (importacao.resultado > 0) {
        std::printf("id: %lld\n", static_cast<long long>(importacao.resultado));
        return ExitOk;
    }
    if (importacao.resultado == 0)
        printTsv(importacao.inconsistencias);
    return ExitError;
}

int importaVisilog(const ops::OperationContext& ctx, const Arguments& arguments) {
    // The dates go to the service as the screen's date boxes show them.
    const auto [de, ate] = requiredPeriod(arguments);
    const QString formato = QStringLiteral("dd/MM/yyyy");
    net::CurlClient http(session::InstallationSettings::load().tlsOptions());
    const QString rotas = ops::ConsultaRotasVisilog(ctx, http, de.toString(formato), ate.toString(formato));
    if (ops::semRotasVisilog(rotas)) {
        ctx.interaction.warn(QStringLiteral("Não foi Encontrada rotas Ativas nesse Período!"));
        return ExitOk;
    }
    return mostraResultado(ops::importaRotasVisilog(ctx, rotas));
}

// The Ravex retrieval as the monitoring screen runs it, its memo printed; one "id: N" per route
// header written. Ended normally (with or without routes): 0; stopped by a failure or a refused
// order: 1.
int importaRavex(dbengine::Database& database, int company) {
    net::CurlClient http(session::InstallationSettings::load().tlsOptions());
    webservices::ClienteIntegracao cliente(http);
    ops::MemoConsole memo;
    webservices::EstadoIntegracao estado;
    webservices::SessaoIntegracao sessao{database, cliente, memo, estado};
    sessao.codigoEmpresa = company;
    const bool concluida = webservices::OperacaoRoteirizadorRetorno(
        sessao, webservices::leParametrosIntegracao(database, company));
    for (const qint64 id : sessao.retornosImportados)
        std::printf("id: %lld\n", static_cast<long long>(id));
    return concluida && !sessao.retornoInterrompido ? ExitOk : ExitError;
}

} // namespace

int importRoutes(const QStringList& words) {
    const Arguments arguments(words, {"--yes"}, {"--db", "--company", "--file", "--from", "--to"});
    const int company = requiredCompany(arguments);
    const QString file = arguments.option("--file", QString());
    const bool periodo = arguments.option("--from").has_value() || arguments.option("--to").has_value();

    const auto connection = openHostDatabase(connectionTarget(arguments), "Data_Base");
    dbengine::Database& database = connection->database();
    const ops::CompanyContext empresa = ops::requireCompany(database, company);
    const std::optional<ops::LeituraRetorno> leitura = ops::leituraRetorno(empresa);
    const bool ravex = empresa.layout() == ops::Layout::Ravex;
    if (ravex) {
        if (!file.isEmpty() || periodo)
            throw UsageError{"--file, --from and --to are not taken under the Ravex layout: its routes are those"
                             " planned since the last retrieval"};
    } else if (leitura && !ops::leArquivo(*leitura)) {
        if (!file.isEmpty())
            throw UsageError{"--file is not taken under the Visilog layout: its routes come from the service"
                             " (--from and --to)"};
    } else if (periodo) {
        throw UsageError{"--from and --to are taken only under the Visilog layout"};
    } else if (file.isEmpty()) {
        throw UsageError{"--file PATH is required"};
    }

    ConsoleInteraction console(arguments.flag("--yes"));
    const ui::InteractionGuard guard(console);
    if (!console.confirm(QStringLiteral("Deseja Confirmar o Processo de Retorno?")))
        return ExitError;
    if (ravex)
        return importaRavex(database, company);
    if (!leitura)
        throw ops::OperationError{
            QStringLiteral("A empresa %1 não importa rotas: seu leiaute não é Pathfind, Roadnet nem Visilog.")
                .arg(company)};

    ops::ConsoleProgress progress;
    const ops::OperationContext ctx{database, console, progress, empresa};
    if (!ops::leArquivo(*leitura))
        return importaVisilog(ctx, arguments);
    return mostraResultado(ops::importaArquivoRetorno(ctx, *leitura, QFileInfo(file).absoluteFilePath()));
}

} // namespace cli
