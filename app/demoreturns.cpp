// roteirizacao demo-returns: the demo's Pathfind and Roadnet return files, for trying "Processar
// Retorno" at once.
#include "cli.h"

#include "dbengine/dbengine.h"
#include "hostdb/retornosdemo.h"

#include <QDir>
#include <cstdio>

namespace cli {

int demoReturns(const QStringList& words) {
    const Arguments arguments(words, {}, {"--db", "--dir"});
    const std::optional<QString> pasta = arguments.option("--dir");
    // An empty path is refused as well as a missing one, because QDir takes an empty path for the
    // current directory.
    if (!pasta || pasta->isEmpty())
        throw UsageError{QStringLiteral("--dir PATH is required")};
    const std::unique_ptr<HostConnection> connection =
        openHostDatabase(connectionTarget(arguments), QStringLiteral("Host"));
    const std::vector<hostdb::RetornoDemo> retornos =
        hostdb::gravaRetornosDemo(connection->database(), QDir(*pasta).absolutePath());
    // Counts written files only, and the exit status hangs on it: one file and one warning still
    // end in ExitOk.
    int arquivos = 0;
    for (const hostdb::RetornoDemo& retorno : retornos) {
        // An empty file name marks a company that got no file; motivo holds the reason printed.
        // The loop goes on, since another company may have one.
        if (retorno.arquivo.isEmpty()) {
            std::printf("[warning] company %d (%s): no return file, %s\n", retorno.empresa,
                        qPrintable(retorno.roteirizador), qPrintable(retorno.motivo));
            continue;
        }
        ++arquivos;
        std::printf("file: %s\n", qPrintable(QDir::toNativeSeparators(retorno.arquivo)));
        std::printf("  company %d (%s): %d routes, %d orders, %d of them recorded as sent now\n",
                    retorno.empresa, qPrintable(retorno.roteirizador), retorno.rotas,
                    int(retorno.pedidos.size()), retorno.registradosComoEnviados);
    }
    // Also reached when the returned list is empty, where the loop has printed nothing and this
    // line is the only explanation.
    if (arquivos == 0) {
        std::printf("[error] no return file written: the database has no company of the Pathfind (3), "
                    "Roadnet (5) or Visilog (2) layout with orders to route and an active vehicle\n");
        return ExitError;
    }
    return ExitOk;
}

} // namespace cli
