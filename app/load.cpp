// roteirizacao load: the "Carga Inicial" page without the screen: the page's lists, and the
// initial loads of products, vehicles and customers into the company's remittance folder (under
// the Ravex layout, the vehicles' registration with the web service instead).
#include "cli.h"
#include "tables.h"

#include "dbengine/database.h"
#include "dbengine/errors.h"
#include "operations/cargainicial.h"
#include "operations/companycontext.h"
#include "operations/operationcontext.h"
#include "operations/progress.h"
#include "remittance/cargainicial.h"
#include "session/sessionutils.h"

#include <QDir>
#include <QSet>
#include <algorithm>
#include <cstdio>

namespace cli {

namespace {

using ops::CargaInicial;

// A default customers period reaches this many days back from the server's today.
constexpr int diasPadraoClientes = 360;

// Adds the three flags as 0 or 1, so that none (0) and several (2 or 3) are refused by one test.
// After it exactly one flag is set, which is why the last alternative can be customers without a
// further check.
CargaInicial chosenLoad(const Arguments& arguments) {
    const bool produtos = arguments.flag("--products");
    const bool veiculos = arguments.flag("--vehicles");
    const bool clientes = arguments.flag("--customers");
    if (int(produtos) + int(veiculos) + int(clientes) != 1)
        throw UsageError{"give one of --products, --vehicles or --customers"};
    return produtos ? CargaInicial::Produtos : veiculos ? CargaInicial::Veiculos : CargaInicial::Clientes;
}

// What OPTION takes, for a value of it that is not that.
UsageError wrongList(const QString& option, const QString& text) {
    // Returns the exception instead of throwing it, so that callers write the throw themselves.
    return UsageError{option + " takes " + (option == u"--groups" ? "FAMILIA:GRUPO pairs" : "vehicle codes") +
                      " separated by commas, not " + dbengine::shownValue(text)};
}

// A positive whole number of OPTION's list, or wrong usage naming the whole text.
int listCode(const QString& part, const QString& option, const QString& text) {
    // The message shows the whole list, not just the bad part, so the user recognises what was
    // typed.
    const std::optional<int> code = positiveCode(part);
    if (!code)
        throw wrongList(option, text);
    return *code;
}

// The option that marks rows of the load (--groups or --codes), --all for every row of the list,
// or neither with --list; anything else is wrong usage.
void checkSelection(const Arguments& arguments, CargaInicial carga) {
    // Judges only which options appear together; their values are checked later, against the
    // database lists. load() calls it before connecting, and later functions rely on it: they
    // dereference --groups or --codes without testing them again.
    const bool lista = arguments.flag("--list");
    const bool todos = arguments.flag("--all");
    const bool grupos = arguments.option("--groups").has_value();
    const bool codigos = arguments.option("--codes").has_value();
    const bool periodo = arguments.option("--from") || arguments.option("--to");
    if (arguments.option("--format") && !lista)
        throw UsageError{"--format goes with --list"};
    // Customers are chosen by period alone. Leaving out both dates is fine, since customersPeriod
    // supplies a default, but a single date is refused.
    if (carga == CargaInicial::Clientes) {
        if (todos || grupos || codigos)
            throw UsageError{"--customers takes a period (--from and --to), not --all, --groups or --codes"};
        if (periodo && !(arguments.option("--from") && arguments.option("--to")))
            throw UsageError{"give both --from and --to, or neither"};
        return;
    }
    if (periodo)
        throw UsageError{"--from and --to go with --customers"};
    // The marking option that belongs to this load, named in the messages below.
    const QString marca = carga == CargaInicial::Produtos ? "--groups" : "--codes";
    if ((carga == CargaInicial::Produtos && codigos) || (carga == CargaInicial::Veiculos && grupos))
        throw UsageError{QStringLiteral("%1 marks the rows of this load").arg(marca)};
    if (lista && (todos || grupos || codigos))
        throw UsageError{"--list prints the list: give no --all, --groups or --codes with it"};
    // Comparing the two booleans for equality catches both wrong cases at once: --all together
    // with a marking option, and neither of them. Exactly one must be given.
    if (!lista && todos == (grupos || codigos))
        throw UsageError{QStringLiteral("give either %1 or --all").arg(marca)};
}

// The customers period: --from and --to, or the last 360 days by the server's clock.
std::pair<QDate, QDate> customersPeriod(const Arguments& arguments) {
    // Testing --from is enough, because checkSelection has already refused one date without the
    // other.
    if (arguments.option("--from"))
        return requiredPeriod(arguments);
    // Needs the host database to be open, since the date comes from the server and not from this
    // machine.
    const QDate today = session::DataHoraServidor().date();
    return {today.addDays(-diasPadraoClientes), today};
}

// The rows that --list prints. The group and vehicle lists use neither the company nor the period;
// only the customers query, placed after the switch, reads them.
dbengine::DataSet pageList(dbengine::Database& database, CargaInicial carga, int company,
                           const Arguments& arguments) {
    switch (carga) {
    case CargaInicial::Produtos:
        return ops::abreGruposCarga(database);
    case CargaInicial::Veiculos:
        return ops::abreVeiculosCarga(database);
    case CargaInicial::Clientes:
        break;
    }
    const auto [from, to] = customersPeriod(arguments);
    return ops::abreClientesCarga(database, company, from, to);
}

// The groups marked: --groups as given (each must be in the list), or every row with --all.
std::vector<ops::GrupoCarga> markedGroups(dbengine::Database& database, const Arguments& arguments) {
    // The list is read even when --groups names the rows, because each named pair has to be found
    // in it. With --all the rows are collected in list order during the same pass.
    const dbengine::DataSet lista = ops::abreGruposCarga(database);
    QSet<QPair<int, int>> existentes;
    std::vector<ops::GrupoCarga> marcados;
    for (int linha = 0; linha < lista.rowCount(); ++linha) {
        const ops::GrupoCarga grupo{lista.value(linha, "CODIGO_FAMILIA").toInt(),
                                    lista.value(linha, "CODIGO_GRUPO").toInt()};
        existentes.insert({grupo.codigoFamilia, grupo.codigoGrupo});
        if (arguments.flag("--all"))
            marcados.push_back(grupo);
    }
    if (arguments.flag("--all"))
        return marcados;
    const QString text = *arguments.option("--groups");
    // Empty parts are kept by the split, so a stray comma is an error: in 3:7,,3:9 the middle part
    // gives one piece instead of two and is refused. 3:7:1 gives three and is refused as well.
    for (const QString& part : text.split(u',')) {
        const QStringList pair = part.split(u':');
        if (pair.size() != 2)
            throw wrongList("--groups", text);
        const ops::GrupoCarga grupo{listCode(pair[0], "--groups", text), listCode(pair[1], "--groups", text)};
        // One unknown pair stops the command, so no load runs with only part of the requested
        // groups.
        if (!existentes.contains({grupo.codigoFamilia, grupo.codigoGrupo}))
            throw UsageError{QStringLiteral("group %1:%2 is not in the list of active groups")
                                 .arg(grupo.codigoFamilia)
                                 .arg(grupo.codigoGrupo)};
        // Pairs keep the order in which they were typed, and one typed twice is added twice.
        marcados.push_back(grupo);
    }
    return marcados;
}

// The vehicles marked: --codes as given (each must be in the list), or every row with --all.
std::vector<int> markedVehicles(dbengine::Database& database, const Arguments& arguments) {
    // Works like markedGroups, with single codes: the active vehicles are read first, then either
    // all returned or used to check --codes.
    const dbengine::DataSet lista = ops::abreVeiculosCarga(database);
    std::vector<int> todos;
    for (int linha = 0; linha < lista.rowCount(); ++linha)
        todos.push_back(lista.value(linha, "CODIGO").toInt());
    // The result may be empty here when there are no active vehicles; the Ravex branch of load()
    // tests for that.
    if (arguments.flag("--all"))
        return todos;
    const QString text = *arguments.option("--codes");
    const std::optional<std::vector<int>> marcados = positiveCodes(text);
    // An empty optional means that the text is not a list of positive whole numbers.
    if (!marcados)
        throw wrongList("--codes", text);
    for (const int codigo : *marcados) {
        if (std::find(todos.begin(), todos.end(), codigo) == todos.end())
            throw UsageError{QStringLiteral("vehicle %1 is not in the list of active vehicles").arg(codigo)};
    }
    return *marcados;
}

// Writes one line per file, its path in the platform's own separators.
void printFiles(const std::vector<QString>& files) {
    for (const QString& path : files)
        std::printf("file: %s\n", qPrintable(QDir::toNativeSeparators(path)));
}

} // namespace

// Checks the options, connects, then either prints a list or runs one load. Wrong combinations of
// options end the command before a connection is opened; unknown groups or vehicles end it before
// the confirmation and before the load starts.
int load(const QStringList& words) {
    const Arguments arguments(words, {"--products", "--vehicles", "--customers", "--all", "--list", "--yes"},
                              {"--db", "--company", "--groups", "--codes", "--from", "--to", "--format"});
    const int company = requiredCompany(arguments);
    const CargaInicial carga = chosenLoad(arguments);
    checkSelection(arguments, carga);
    const QString format = outputFormat(arguments);

    const auto connection = openHostDatabase(connectionTarget(arguments), "Data_Base");
    dbengine::Database& database = connection->database();
    const ops::CompanyContext empresa = ops::requireCompany(database, company);
    // Done before the first list is read or the server's date is asked for, so both branches below
    // run with the company set in the session.
    session::DefineEmpresaSessao(database, company);
    // Listing returns before the layout check, so a list can be printed even when the company's
    // layout does not offer that load.
    if (arguments.flag("--list")) {
        printRows(pageList(database, carga, company, arguments), format);
        return ExitOk;
    }

    // Declared before the guard that refers to it, so that it is destroyed after the guard.
    ConsoleInteraction console(arguments.flag("--yes"));
    const ui::InteractionGuard guard(console);
    if (!ops::cargaDisponivel(empresa.layout(), carga)) {
        console.error(ops::mensagemCargaIndisponivel(carga));
        return ExitError;
    }
    // Only the chosen load reads its list; the other vector stays empty and is not used.
    const std::vector<ops::GrupoCarga> grupos =
        carga == CargaInicial::Produtos ? markedGroups(database, arguments) : std::vector<ops::GrupoCarga>{};
    const std::vector<int> veiculos =
        carga == CargaInicial::Veiculos ? markedVehicles(database, arguments) : std::vector<int>{};
    const QString pergunta = ops::perguntaCarga(carga);
    // Some loads may have no question, and an empty text skips the confirmation. Declining is a
    // normal end and returns ExitOk, with no load run.
    if (!pergunta.isEmpty() && !console.confirm(pergunta))
        return ExitOk;
    // Under this layout vehicles are not written to files, so the branch returns before the
    // file-producing switch below.
    if (carga == CargaInicial::Veiculos && empresa.layout() == ops::Layout::Ravex) {
        if (veiculos.empty()) {
            console.error(remessa::mensagemSemVeiculoMarcado());
            return ExitError;
        }
        return registerVehiclesWithRavex(database, company, veiculos);
    }

    ops::ConsoleProgress progress;
    const ops::OperationContext ctx{database, console, progress, empresa};
    std::vector<QString> files;
    // The three loads differ in what they collect, but each returns the paths it wrote, which are
    // then printed in one place.
    switch (carga) {
    case CargaInicial::Produtos:
        files = remessa::cargaProdutos(ctx, ops::ColetaGruposSelecionados(database, grupos));
        break;
    case CargaInicial::Veiculos:
        files = remessa::cargaVeiculos(ctx, ops::ColetaVeiculosSelecionados(database, veiculos));
        break;
    case CargaInicial::Clientes: {
        const auto [from, to] = customersPeriod(arguments);
        files = remessa::cargaClientes(ctx, from, to);
        break;
    }
    }
    printFiles(files);
    // Success needs both conditions: no error shown on the console and at least one file written.
    // A load that ends quietly without producing a file therefore reports failure to scripts.
    return console.errorShown() || files.empty() ? ExitError : ExitOk;
}

} // namespace cli
