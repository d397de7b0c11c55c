// roteirizacao: the host program that loads the plug-in, and the command-line front end that
// integrators and scripts use against the host database.
#include "cli.h"

#include "dbengine/errors.h"

#include <QCoreApplication>
#include <cstdio>
#include <exception>

namespace {

const char* const usage = R"(usage: roteirizacao COMMAND [OPTIONS]

  init-db [--db URL] [--demo [--orders N] [--seed S]]
        create the host database schema, with demonstration data when asked
  open [--db URL] [--language N] [--company N] [--modeless] [--screenshot FILE [--click B1,B2]]
        act as the host: load the plug-in and open the "Integração Roteirização" screen;
        --screenshot saves it as a PNG (after pressing the buttons named by --click) and exits
  sql [--db URL] (--file F | -c STATEMENT)
        run statements (ending with ";" at the end of a line); rows are printed as TSV

  orders [--db URL] --company N --from DD/MM/YYYY --to DD/MM/YYYY [--list pending|held|sent]
         [--format tsv|json]
        print one order list of the "Pedidos" page as "Localizar" loads it

URL: sqlite:FOLDER or postgresql://user@host:port/dbname (default: the demo database in the
user's data folder).
)";

int run(int argc, char** argv) {
    QStringList words;
    for (int i = 2; i < argc; ++i)
        words << QString::fromLocal8Bit(argv[i]);
    const QString command = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (command == "open")
        return cli::open(argc, argv, words);

    QCoreApplication application(argc, argv);
    if (command == "init-db")
        return cli::initDb(words);
    if (command == "sql")
        return cli::sql(words);
    if (command == "orders")
        return cli::orders(words);
    if (command == "--help" || command == "help") {
        std::printf("%s", usage);
        return cli::ExitOk;
    }
    throw cli::UsageError(command.isEmpty() ? QString("no command given") : "unknown command " + command);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName("roteirizacao");
    QCoreApplication::setOrganizationName("roteirizacao");
    try {
        return run(argc, argv);
    } catch (const cli::UsageError& error) {
        std::fprintf(stderr, "roteirizacao: %s\n\n%s", qPrintable(error.message()), usage);
        return cli::ExitUsage;
    } catch (const ops::OperationError& error) {
        std::fprintf(stderr, "[error] %s\n", qPrintable(error.message()));
        return cli::ExitError;
    } catch (const dbengine::DatabaseError& error) {
        std::fprintf(stderr, "[error] %s\n", qPrintable(error.message()));
        return cli::ExitError;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "[error] %s\n", error.what());
        return cli::ExitError;
    }
}
