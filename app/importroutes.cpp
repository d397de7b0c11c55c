// roteirizacao import: "Processar Retorno" of the main screen without the screen: the company's
// return file read by its layout's reader and imported in one run.
#include "cli.h"

#include "dbengine/database.h"
#include "operations/companycontext.h"
#include "operations/importacaoretorno.h"
#include "operations/operationcontext.h"
#include "operations/progress.h"
#include "tables.h"

#include <QFileInfo>
#include <cstdio>

namespace cli {

int importRoutes(const QStringList& words) {
    const Arguments arguments(words, {"--yes"}, {"--db", "--company", "--file"});
    const int company = requiredCompany(arguments);
    const QString file = arguments.option("--file", QString());
    if (file.isEmpty())
        throw UsageError{"--file PATH is required"};

    const auto connection = openHostDatabase(connectionTarget(arguments), "Data_Base");
    dbengine::Database& database = connection->database();
    const ops::CompanyContext empresa = ops::requireCompany(database, company);

    ConsoleInteraction console(arguments.flag("--yes"));
    const ui::InteractionGuard guard(console);
    if (!console.confirm(QStringLiteral("Deseja Confirmar o Processo de Retorno?")))
        return ExitError;
    const std::optional<ops::LeituraRetorno> leitura = ops::leituraRetorno(empresa);
    if (!leitura || !ops::leArquivo(*leitura))
        throw ops::OperationError{
            QStringLiteral(
                "A empresa %1 não importa arquivo de retorno: seu leiaute não é Pathfind nem Roadnet.")
                .arg(company)};

    ops::ConsoleProgress progress;
    const ops::OperationContext ctx{database, console, progress, empresa};
    const ops::ResultadoImportacao importacao =
        ops::importaArquivoRetorno(ctx, *leitura, QFileInfo(file).absoluteFilePath());
    if (importacao.resultado > 0) {
        std::printf("id: %lld\n", static_cast<long long>(importacao.resultado));
        return ExitOk;
    }
    if (importacao.resultado == 0)
        printTsv(importacao.inconsistencias);
    return ExitError;
}

} // namespace cli
