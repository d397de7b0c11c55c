// roteirizacao: the host program that loads the plug-in, and the command-line front end that
// integrators and scripts use against the host database.
#include "cli.h"

#include "dbengine/errors.h"

#include <QCoreApplication>
#include <cstdio>

#ifndef ROTEIRIZACAO_VERSION
// Used when the build defines no version. It has to be a string literal, as it is printed with %s.
#define ROTEIRIZACAO_VERSION "unknown"
#endif

namespace {

// Used only to decide on help texts; the dispatch is the chain of comparisons in run(). A new
// command has to be added to both, or its --help would be passed on to the command itself.
const QStringList commands = {"init-db", "open",   "sql",    "orders", "sefaz",
                              "send",    "import", "routes", "undo",   "demo-returns", "api-check", "fleet",
                              "load"};

// Looks at every word, including one meant as the value of an option.
bool asksForHelp(const QStringList& words) {
    return words.contains(QStringLiteral("--help")) || words.contains(QStringLiteral("-h"));
}

// Help and version are answered before any application object exists. An unknown command falls
// through to the end even when --help follows it, and is reported as wrong usage.
int run(int argc, char** argv, const QString& command, const QStringList& words) {
    if (command.isEmpty())
        throw cli::UsageError(QStringLiteral("no command given"));
    if (command == u"--help" || command == u"-h" || command == u"help" ||
        (commands.contains(command) && asksForHelp(words))) {
        std::fputs(qPrintable(cli::usageText(commands.contains(command) ? command : QString())), stdout);
        return cli::ExitOk;
    }
    if (command == u"--version") {
        std::printf("roteirizacao %s\n", ROTEIRIZACAO_VERSION);
        return cli::ExitOk;
    }
    // Must stay above the QCoreApplication below: Qt allows one application object per process,
    // and the screen creates a QApplication of its own.
    if (command == u"open")
        return cli::openScreen(argc, argv, words);

    QCoreApplication application(argc, argv);
    if (command == u"init-db")
        return cli::initDb(words);
    if (command == u"sql")
        return cli::sql(words);
    if (command == u"orders")
        return cli::orders(words);
    if (command == u"sefaz")
        return cli::sefaz(words);
    if (command == u"send")
        return cli::send(words);
    if (command == u"import")
        return cli::importRoutes(words);
    if (command == u"routes")
        return cli::routes(words);
    if (command == u"undo")
        return cli::undo(words);
    if (command == u"demo-returns")
        return cli::demoReturns(words);
    if (command == u"api-check")
        return cli::apiCheck(words);
    if (command == u"fleet")
        return cli::fleet(words);
    if (command == u"load")
        return cli::load(words);
    throw cli::UsageError("unknown command " + dbengine::shownValue(command));
}

} // namespace

int main(int argc, char** argv) {
    // Scripts read the output through pipes: every line goes out as it is written.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication::setApplicationName("roteirizacao");
    QCoreApplication::setOrganizationName("roteirizacao");
    QStringList words;
    // Starts at 2 because argv[0] is the program and argv[1] the command; with no command, run()
    // receives an empty string.
    for (int i = 2; i < argc; ++i)
        words << QString::fromLocal8Bit(argv[i]);
    const QString command = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    return cli::runReporting(command, [&] { return run(argc, argv, command, words); });
}
