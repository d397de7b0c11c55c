// roteirizacao undo: "Excluir Rota" of the "Roteirizados" page without the screen.
#include "cli.h"

#include "dbengine/dbengine.h"
#include "operations/companycontext.h"
#include "operations/roteirizados.h"

#include <cstdio>
#include <limits>

namespace cli {

// Settles the arguments first, then the company and the ID, and only then asks; the route is
// undone after a yes. The exit status follows the outcome alone: a server error text is printed
// but does not change it.
int undo(const QStringList& words) {
    const Arguments arguments(words, {"--yes"}, {"--db", "--company", "--id"});
    const int company = requiredCompany(arguments);
    if (!arguments.option("--id"))
        throw UsageError{"--id ID is required"};
    const qint64 id = arguments.integer("--id", 0, 1, std::numeric_limits<qint64>::max());

    const auto connection = openHostDatabase(connectionTarget(arguments), "Data_Base");
    dbengine::Database& database = connection->database();
    const ops::CompanyContext empresa = ops::requireCompany(database, company);
    ops::requireRetorno(database, company, id);

    ConsoleInteraction console(arguments.flag("--yes"));
    // Declared after the console, so it is destroyed first and does not outlast the object it
    // refers to.
    const ui::InteractionGuard guard(console);
    // A no leaves before anything is undone and still counts as success.
    if (!console.confirm(QStringLiteral("Deseja desfazer a rota importada pelo sistema?")))
        return ExitOk;
    const ops::ResultadoDesfazer resultado = ops::desfazRoteirizado(database, empresa, id);
    if (!resultado.erroServidor.isEmpty())
        std::fprintf(stderr, "server: %s\n", qPrintable(resultado.erroServidor));
    console.inform(resultado.mensagem);
    if (resultado.situacao == ops::DesfazerRota::Recusado) {
        // A refusal is explained by the text stored in the return's own row, read after the
        // attempt and flattened to one line.
        const QVariant motivo =
            dbengine::Query(database, "SELECT INCONSISTENCIAS FROM VORTA_VEN.RETORNO_ROTEIRIZADOR"
                                      " WHERE ID_RETORNO_ROTEIRIZADOR = :ID")
                .bind("ID", id)
                .scalar();
        std::printf("inconsistencias: %s\n", qPrintable(motivo.toString().replace('\n', ' ')));
    }
    // Any outcome other than Concluido, a refusal included, ends with ExitError.
    return resultado.situacao == ops::DesfazerRota::Concluido ? ExitOk : ExitError;
}

} // namespace cli
