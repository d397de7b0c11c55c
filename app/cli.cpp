/*
 * Turns the words of a subcommand into checked values, opens and releases its database connection,
 * prints its messages and maps its failures to an exit status. A command builds an Arguments from
 * its words and reads it through the helpers, which throw UsageError on bad input. The URL becomes
 * a connection target, openHostDatabase checks that a host database is there, and the
 * HostConnection it returns must live as long as the Database reference taken from it.
 * runReporting goes around the whole command, so the helpers throw instead of printing or exiting.
 */
#include "cli.h"

#include "dbengine/dbengine.h"
#include "dbengine/errors.h"
#include "hostdb/hostdb.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWidget> // the type of the screens it is handed; no widget code is called
#include <cstdio>
#include <limits>

namespace cli {

namespace {

// Both pointers refer to string literals, so entries need no ownership. The text is UTF-8, ends
// with a newline of its own and may describe several forms of one command.
struct CommandUsage {
    const char* name;
    const char* text;
};

// The order here is the order of the full usage text. A name must equal the command name passed to
// runReporting, otherwise a usage error of that command prints the whole table instead of its own
// entry.
constexpr CommandUsage commandUsages[] = {
    {"init-db", R"(  init-db [--db URL] [--replace] [--demo [--orders N] [--seed S]]
        create the host database schema, with demonstration data when asked (--orders from 0 to
        5000000, default 2000; --seed from 0 to 2147483647, default 1); an existing host
        database is refused unless --replace, which recreates it. Nothing appears at URL until
        the database is complete.
)"},
    {"open", R"(  open [--db URL] [--language 1-3] [--company N] [--modeless] [--yes]
       [--screenshot FILE [--click B1,B2]]
        act as the host: load the plug-in and open the "Integração Roteirização" screen
        (language 1 Portuguese, 2 Spanish, 3 English); without --db the demo database is used
        and created (again) when missing or incomplete. --screenshot saves the screen as a PNG,
        after pressing the buttons named by --click, and exits. Needs a display (DISPLAY or
        WAYLAND_DISPLAY), or QT_QPA_PLATFORM=offscreen with --screenshot.
)"},
    {"sql", R"(  sql [--db URL] [--autocommit] (--file F | -c STATEMENTS)
        run statements separated by ";" in one transaction (an error undoes them all);
        --autocommit commits each statement as it runs and stops at the first error. A script
        with its own BEGIN / COMMIT / ROLLBACK runs as written, as the engines' shells run it
        (a transaction it leaves open is rolled back, exit status 1). Rows
        (also of RETURNING) are printed as tab-separated text, as PostgreSQL's COPY text
        format writes it: null as \N, an empty text as nothing, tab, newline, carriage
        return and backslash as \t, \n, \r and \\. The file must be UTF-8.
)"},
    {"orders", R"(  orders [--db URL] --company N --from DD/MM/YYYY --to DD/MM/YYYY
         [--list pending|held|sent] [--format tsv|json]
        print one order list of the "Pedidos" page as "Localizar" loads it
)"},
    {"sefaz", R"(  sefaz [--db URL] --company N --cnpj X --uf UF
        query the state tax registry for one customer through the company's Manager eDoc, as
        the check before sending does (company N becomes the session's company; the answer
        cache is used and filled): prints "resultado" and its value (0 enabled, 1 not enabled,
        -1 no usable answer), then one NAME<TAB>value line per field of the answer, XML last
        on one line. Exit status 1 when the server gave no answer (no settings, no connection,
        an HTTP error).
)"},
    {"send", R"(  send [--db URL] --company N --from DD/MM/YYYY --to DD/MM/YYYY [--resend]
       (--orders N[,N...] | --all) [--yes]
        "Gerar" without the screen: loads the pending list of the company and period (the sent
        list with --resend), marks the given orders (or all), runs the registry check on the
        pending orders and writes the remittance files of the company's layout into its
        remittance folder, recording the orders as sent. Messages are printed as "[type] text",
        the check's lines as "check: ORDER<TAB>CUSTOMER<TAB>RESULT", and one "file: PATH" per file
        written. Questions are answered Yes with --yes, No otherwise. An order that is not in
        the list is wrong usage, and nothing runs. Exit status 1 when the sending ended with an
        error message.
        Under the Ravex layout (4): send [--db URL] --company N --orders N[,N...]
        [--from DD/MM/YYYY --to DD/MM/YYYY] sends each order to the web service (its customer
        type, customer and products first when the service does not know them), printing the
        run's lines as "[colour] text"; the orders must be pending in the period (default: the
        last 30 days to today, by the server's clock); --all and --resend are wrong usage. Exit
        status 1 unless every order ended recorded as sent.
)"},
    {"import", R"(  import [--db URL] --company N (--file PATH | --from DD/MM/YYYY --to DD/MM/YYYY) [--yes]
        run "Processar Retorno" with the return file PATH, read as the company's layout reads
        it (Pathfind, with trip monitoring when its parameters ask for it, or Roadnet), in one
        run that keeps everything or nothing; under the Visilog layout, with the routes the
        Visilog service gives for the period, keeping what was accepted (no --file there; the
        period only there). "[]" from the service prints its warning and imports nothing. Messages are printed as "[type] text". Prints
        "id: N" after a successful import; after a run with inconsistencies, their rows as tsv
        with a header line (Visilog: the rows stored for the run). The question is answered
        Yes with --yes; without it nothing is imported. Everything is dated by the server's
        clock. Exit status 0 only after a successful import or an empty period.
        Under the Ravex layout (neither --file nor a period): the routes the Ravex service
        planned since the last retrieval, each route's orders linked to a manifest of its own;
        the run's memo is printed as "[colour] text" and "id: N" for each route stored. Exit
        status 0 when the retrieval ended normally (also with no route), 1 when it stopped.
)"},
    {"routes", R"(  routes [--db URL] --company N (--from DD/MM/YYYY --to DD/MM/YYYY | --id ID)
        [--format tsv|json]
        print the "Roteirizados" list: the company's import runs of the period (days, times
        ignored), with ARQUIVO_BYTES, the size of the stored return file (0 when none), in
        place of the file. With --id, the run's manifests and orders as the details screen
        shows them: tsv gives one line per order, its manifest's columns first (prefixed
        ROMANEIO_ where both have one) and then the order's, ordered by manifest and order;
        json gives the manifests, each with its orders under "PEDIDOS". A run of another
        company is an error.
)"},
    {"undo", R"(  undo [--db URL] --company N --id ID [--yes]
        undo the company's import run ID as "Excluir Rota" does: the question, then the
        server's undo, then its outcome, printed as "[type] text" (a refused undo also prints
        "inconsistencias: REASON"; an error the server raised goes to standard error as
        "server: TEXT"). The question is answered Yes with --yes; without it nothing happens
        and the status is 0. Exit status 1 when the undo was refused (by the server, or before
        it for a Ravex company) or the company has no run ID.
)"},
    {"demo-returns", R"(  demo-returns [--db URL] --dir PATH
        write the demo's return files into PATH (created when missing), for trying "Processar
        Retorno": retorno_pathfind_empresa_NN.txt for the first company of the Pathfind layout
        and retorno_roadnet_empresa_NN.txt for the first of the Roadnet layout, a few routes on
        the company's active vehicles over orders it could route now (closed, routable, in no
        manifest), sent ones first. Orders taken that were not sent yet are recorded as sent.
        Prints one "file: PATH" line per file written, with its routes and orders. The same
        database gives the same files again until their orders are routed. Exit status 1 when
        no file could be written.
)"},
    {"api-check", R"(  api-check [--db URL] --company N
        open a web-service run for the company as the web-service screen does: its web-service
        parameters (company 1's when its own row has no integration layout), their validation
        and the login of its account, printing the progress lines as "[black] text",
        "[green] text", "[red] text" or "[highlight] text". No secret is printed. Exit status 0
        when the account logged in, 1 otherwise.
)"},
    {"fleet", R"(  fleet [--db URL] --company N --vehicles C[,C...] [--yes]
        register the vehicles with codes C with the Ravex 2.0 service of a company under the
        Ravex layout (LAYOUT_EXPORTACAO_DADOS 4), one web-service run per vehicle as the
        web-service screen's vehicle run does: validation and login (one token for all runs),
        the vehicle's type when Ravex does not know it, its owner's Ravex id (looked up by tax
        number when not stored) and the vehicle unless it already has its Ravex id, each id
        received stored. Lines are printed as "[black] text", "[green] text", "[red] text" or
        "[highlight] text"; no secret is printed. --yes is accepted and changes nothing (no
        question is asked). Another layout is an error. Exit status 0 when every vehicle is
        registered with Ravex (now or before), 1 otherwise.
)"},
    {"load", R"(  load [--db URL] --company N --products (--groups F:G[,F:G...] | --all) [--yes]
  load [--db URL] --company N --vehicles (--codes C[,C...] | --all) [--yes]
  load [--db URL] --company N --customers [--from DD/MM/YYYY --to DD/MM/YYYY]
  load [--db URL] --company N (--products | --vehicles | --customers) --list [--format tsv|json]
        the initial loads of the "Carga Inicial" page into the company's remittance folder:
        the active products of the marked families and groups (F:G pairs of the groups list;
        families and groups are matched apart), the marked active vehicles, or the customers
        of the company's orders of the period (by default the last 360 days by the server's
        clock), each location of a customer a line of its own. Under the Roadnet layout
        products and customers are loaded, under Pathfind all three; under the Ravex layout
        the vehicles are registered with the Ravex service one run each, as fleet does, its
        lines printed as "[colour] text"; any other load of a layout is an error. The products
        and vehicles loads ask first; --yes answers Yes, without it nothing is written and the
        status is 0. Prints "file: PATH" per file written and messages as "[type] text". With
        --list prints the page's list (groups, vehicles, or the customers of the period)
        instead. A group or vehicle not in its list is wrong usage. Exit status 1 after an
        error message.
)"},
};

// Ends with two newlines, which leaves a blank line before the first command.
constexpr const char* usageHeader = "usage: roteirizacao COMMAND [OPTIONS]\n"
                                    "       roteirizacao [COMMAND] --help\n"
                                    "       roteirizacao --version\n\n";

// The raw string opens with a line break, so the footer brings its own blank line after the last
// command; usageText counts on it.
constexpr const char* usageFooter =
    R"(
URL: sqlite:FOLDER (an absolute or relative folder; sqlite:// forms are not taken) or
postgresql://user@host:port/dbname (a socket folder goes in ?host=/folder). Default: the demo
database in the user's data folder. Dates: DD/MM/YYYY, years 1900 to 9999. Exit status: 0 done,
1 ended with an error, 2 wrong usage.
)";

// One message for both refusals of openHostDatabase: files absent and schema absent. It is built
// from redactedUrl, not the URL as typed, because it ends up on standard error.
QString noHostDatabase(const dbengine::ConnectionTarget& location) {
    return QStringLiteral("no host database at %1; run roteirizacao init-db")
        .arg(dbengine::shownValue(location.redactedUrl()));
}

// The oldest and the latest year that a date argument takes: the years both engines store alike.
constexpr int firstYear = 1900;
constexpr int lastYear = 9999;

// An SQLite host database is a folder with one file per schema; without them there is nothing to
// open (opening would create empty files).
bool hostFilesPresent(const dbengine::ConnectionTarget& location) {
    // Other engines have no folder to look into, so they pass here and the schema check after
    // connecting decides. For sqlite:/srv/host-db the test is that /srv/host-db/VORTA.db exists
    // and is a file; the files of other schemas are not looked at.
    return location.engine != dbengine::Engine::SQLite ||
           QFileInfo(QDir(location.folder).filePath(QStringLiteral("VORTA.db"))).isFile();
}

} // namespace

// Consumes the words from left to right, from its own copy of the list. A word is a declared flag,
// a declared option followed by its value, or an error, so positional words and the --name=value
// form are refused. With option --db and flag --yes, the words "--db", "sqlite:x", "--yes" store
// one value and one flag.
Arguments::Arguments(QStringList arguments, QStringList flags, QStringList options) {
    while (!arguments.isEmpty()) {
        const QString argument = arguments.takeFirst();
        // Flags are tested first: a name declared in both lists would count as a flag and take no
        // value.
        if (flags.contains(argument)) {
            flagsSet_ << argument;
        } else if (options.contains(argument)) {
            // The next word is the value whatever it looks like, even when it starts with "--";
            // only the end of the list counts as a missing value.
            if (arguments.isEmpty())
                throw UsageError{argument + " needs a value"};
            // insert replaces an earlier value, so the last one wins: "--company 1 --company 2"
            // gives 2.
            values_.insert(argument, arguments.takeFirst());
        } else {
            // Each command passes its own lists, so an option that belongs to another command ends
            // here too.
            throw UsageError{"unknown argument " + dbengine::shownValue(argument)};
        }
    }
}

// False for a flag that was not given and equally for a name the constructor was never told about;
// a misspelt name in the calling code raises no error.
bool Arguments::flag(const QString& name) const {
    return flagsSet_.contains(name);
}

// Keeps "not given" apart from "given as an empty text": the first is nullopt, the second an empty
// string. Callers that refuse an empty value must test for it themselves.
std::optional<QString> Arguments::option(const QString& name) const {
    const auto found = values_.constFind(name);
    // The explicit optional gives both branches a common type; nullopt and a plain QString have
    // none and would not compile.
    return found == values_.cend() ? std::nullopt : std::optional<QString>(*found);
}

// The fallback replaces an absent option, not an empty one: --db "" hands the empty text on
// instead of the default URL.
QString Arguments::option(const QString& name, const QString& fallback) const {
    return option(name).value_or(fallback);
}

// The fallback is returned as it is, without the range check, so a caller may pass one outside the
// range as long as it deals with the absent option itself.
qint64 Arguments::integer(const QString& name, qint64 fallback, qint64 minimum, qint64 maximum) const {
    const auto value = option(name);
    if (!value)
        return fallback;
    bool ok = false;
    // ok turns false both for text that is not a number, such as "12x", and for a number beyond 64
    // bits, so one test below refuses both. The range test then catches values that parse, such as
    // 0 where the minimum is 1.
    const qint64 number = value->toLongLong(&ok);
    // The typed text goes in with the last arg call, so a "%1" inside it is not mistaken for a
    // placeholder.
    if (!ok || number < minimum || number > maximum)
        throw UsageError{QStringLiteral("%1 takes a whole number from %2 to %3, not %4")
                             .arg(name)
                             .arg(minimum)
                             .arg(maximum)
                             .arg(dbengine::shownValue(*value))};
    return number;
}

// Puts the header, the matching entry and the footer together. An empty or unknown command matches
// no entry and falls through to the full list, so the function has no failure case.
QString usageText(const QString& command) {
    QString text = QString::fromUtf8(usageHeader);
    bool found = false;
    for (const CommandUsage& usage : commandUsages) {
        if (command == QLatin1String(usage.name)) {
            text += QString::fromUtf8(usage.text);
            found = true;
        }
    }
    if (!found) {
        // An entry already ends its last line, so the extra newline makes a blank line between two
        // commands.
        for (const CommandUsage& usage : commandUsages)
            text += QString::fromUtf8(usage.text) + u'\n';
        // Takes back the extra newline of the last entry. The footer starts with one, and without
        // this two blank lines would come before it.
        text.chop(1);
    }
    return text + QString::fromUtf8(usageFooter);
}

// Throws different messages for an absent option and for a value that is not an acceptable date,
// so the returned date is always valid and within firstYear and lastYear.
QDate requiredDate(const Arguments& arguments, const QString& name) {
    const auto text = arguments.option(name);
    if (!text)
        throw UsageError{name + " DD/MM/YYYY is required"};
    // The fixed format wants two digits for day and month and four for the year: "1/2/2024" gives
    // an invalid date, and so does a day that does not exist, such as 31/02/2024.
    const QDate date = QDate::fromString(*text, "dd/MM/yyyy");
    // The year test is needed besides isValid: 31/12/1899 is a valid QDate but lies before the
    // first year taken. The four texts go into one arg call, so a "%" sequence in the typed value
    // is not substituted.
    if (!date.isValid() || date.year() < firstYear || date.year() > lastYear)
        throw UsageError{QStringLiteral("%1 takes a date as DD/MM/YYYY from %2 to %3, not %4")
                             .arg(name, QDate(firstYear, 1, 1).toString("dd/MM/yyyy"),
                                  QDate(lastYear, 12, 31).toString("dd/MM/yyyy"),
                                  dbengine::shownValue(*text))};
    return date;
}

// Presence is tested first because integer would answer an absent option with its fallback, 0,
// which is no company number.
int requiredCompany(const Arguments& arguments) {
    if (!arguments.option("--company"))
        throw UsageError{"--company N is required"};
    // The maximum is that of int, so the cast cannot lose digits: 2147483648 is refused as a usage
    // error before it.
    return int(arguments.integer("--company", 0, 1, std::numeric_limits<int>::max()));
}

// Reports failure through an empty result instead of throwing, which leaves the wording of the
// error to the caller.
std::optional<int> positiveCode(const QString& text) {
    bool ok = false;
    // Read as 64 bits so that a number just over the int range is still seen as a number and
    // refused by the comparison: " 12 " gives 12, while "0", "-3" and "2147483648" give nothing.
    const qint64 code = text.trimmed().toLongLong(&ok);
    if (!ok || code <= 0 || code > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(code);
}

// One bad part discards the whole list, so a caller never works on half of what was typed. A list
// that is returned holds at least one code, and repeated codes stay: "3, 5,3" gives 3, 5, 3.
std::optional<std::vector<int>> positiveCodes(const QString& text) {
    std::vector<int> codes;
    // split keeps empty parts, and positiveCode refuses them; that is how "3,,5", a trailing comma
    // and an empty text are rejected.
    for (const QString& part : text.split(u',')) {
        const std::optional<int> code = positiveCode(part);
        if (!code)
            return std::nullopt;
        codes.push_back(*code);
    }
    return codes;
}

// The comparison is case-sensitive, so "JSON" is refused. The result is exactly one of the two
// words, and a caller that tests for one may take the other for granted.
QString outputFormat(const Arguments& arguments) {
    const QString format = arguments.option("--format", "tsv");
    if (format != u"tsv" && format != u"json")
        throw UsageError{"--format takes tsv or json"};
    return format;
}

// Reads --from before --to, so when both are missing or wrong the message is about --from.
std::pair<QDate, QDate> requiredPeriod(const Arguments& arguments) {
    const QDate from = requiredDate(arguments, "--from");
    const QDate to = requiredDate(arguments, "--to");
    // Equal dates pass and make a period of one day.
    if (from > to)
        throw UsageError{"--from " + from.toString("dd/MM/yyyy") + " comes after --to " +
                         to.toString("dd/MM/yyyy")};
    return {from, to};
}

// Only builds the URL text and creates nothing. GenericDataLocation is the data folder shared by
// the user's applications, hence the subfolder named after the program.
QString defaultDatabaseUrl() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return "sqlite:" + QDir(folder).filePath("roteirizacao/demo-db");
}

dbengine::ConnectionTarget connectionTarget(const QString& url) {
    const QString shown = dbengine::shownValue(dbengine::ConnectionTarget::redactedText(url));
    // "sqlite://x" would silently mean the relative folder "x": the plain form only.
    if (url.trimmed().startsWith(QStringLiteral("sqlite://"), Qt::CaseInsensitive))
        throw UsageError{QStringLiteral("%1: write sqlite:FOLDER (for example sqlite:/srv/host-db), "
                                        "sqlite:// forms are not taken")
                             .arg(shown)};
    // Without this translation a malformed URL would reach runReporting as a DatabaseError and
    // give status 1 without the usage text, instead of status 2 with it.
    try {
        return dbengine::ConnectionTarget::fromUrl(url);
    } catch (const dbengine::DatabaseError& error) {
        throw UsageError{QStringLiteral("--db %1: %2").arg(shown, error.message())};
    }
}

// The default URL takes the same path through the parser as a typed one.
dbengine::ConnectionTarget connectionTarget(const Arguments& arguments) {
    return connectionTarget(arguments.option("--db", defaultDatabaseUrl()));
}

// The default session opens the handle and takes it back in the destructor, so handle_ stays a
// plain pointer, while the Database belongs to this object. Copying is disabled because two copies
// would close the same handle twice.
HostConnection::HostConnection(const dbengine::ConnectionTarget& location, const QString& name) {
    hostdb::installRoutines();
    handle_ = dbengine::Session::defaultSession().openDatabase(location);
    database_ = std::make_unique<dbengine::Database>(name);
    database_->attach(handle_);
}

// The Database is attached to the handle, so it has to go first. Left to the automatic destruction
// of members, it would be destroyed after this body, when the handle is already closed.
HostConnection::~HostConnection() {
    database_.reset();
    dbengine::Session::defaultSession().closeDatabase(handle_);
}

// Checks twice, and the order matters: the files before connecting, since opening an SQLite folder
// would create them, and the schema after it, since that needs a connection. Both refusals give
// the same message.
std::unique_ptr<HostConnection> openHostDatabase(const dbengine::ConnectionTarget& location,
                                                 const QString& name) {
    if (!hostFilesPresent(location))
        throw ops::OperationError(noHostDatabase(location));
    auto connection = std::make_unique<HostConnection>(location, name);
    // Catches what the file test lets through: a PostgreSQL database, or an SQLite folder with its
    // file, that has no host schema. The throw destroys the connection, which closes the handle
    // again.
    if (!hostdb::schemaExists(connection->database()))
        throw ops::OperationError(noHostDatabase(location));
    return connection;
}

// Answers false where openHostDatabase would throw for missing files or schema, so a caller can
// decide to create the database. An error while connecting or querying is not caught here. The
// connection is a local object and is closed before the caller gets the answer.
bool holdsCompleteDemo(const dbengine::ConnectionTarget& location) {
    if (!hostFilesPresent(location))
        return false;
    HostConnection connection(location, QStringLiteral("Demo_Check"));
    // The schema test must stay on the left: && stops there when it fails, and the count is not
    // run against a table that does not exist.
    return hostdb::schemaExists(connection.database()) &&
           dbengine::Query(connection.database(), QStringLiteral("SELECT COUNT(*) FROM VORTA_FIS.EMPRESA"))
                   .scalar()
                   .toLongLong() > 0;
}

// Sets up the scripted base class: one default answer for the questions of the run, and a callback
// that prints what is shown.
ConsoleInteraction::ConsoleInteraction(bool answerYes) {
    defaultAnswer = answerYes ? ui::Button::Yes : ui::Button::No;
    onShown = [](const ui::Shown& shown) {
        // Only these four kinds are printed; anything else that is shown is dropped without a
        // line. The list is static, so it is built once and not for each message.
        static const QStringList messageKinds = {"information", "warning", "error", "confirmation"};
        if (!messageKinds.contains(shown.kind))
            return;
        std::printf("[%s] %s\n", qPrintable(shown.kind), qPrintable(shown.text));
    };
}

// Prints the error form before handing the screen to the base class, which still decides the
// result. The form is remembered in errorFormShown_ even when its text is empty.
int ConsoleInteraction::execModal(QWidget& screen) {
    if (const auto text = errorFormText(screen)) {
        errorFormShown_ = true;
        std::printf("[error] %s\n", qPrintable(*text));
    }
    return ui::ScriptedInteraction::execModal(screen);
}

// Joins the two ways an error can appear: the error form and an ordinary message of kind "error".
// Nothing here resets the flag, so after an error form the answer stays true for the life of the
// object.
bool ConsoleInteraction::errorShown() const {
    return errorFormShown_ || !texts("error").isEmpty();
}

// The two empty-looking results differ: nullopt means another screen, an empty string means the
// error form without readable text. execModal relies on this to count the form as an error in both
// cases.
std::optional<QString> errorFormText(const QWidget& screen) {
    // The plug-in has its own copy of the form's class: the form and its memo are known by name,
    // and read through their properties, so the command line links no widget code.
    const QObject& form = screen;
    // inherits compares class names through Qt's meta-object and also accepts a class derived from
    // the named one, so it works without the class definition.
    if (!form.inherits("TF_Erro"))
        return std::nullopt;
    // Searches all levels below the form by object name. A renamed memo would not break the build;
    // it would leave the printed error empty.
    const auto* memo = form.findChild<QObject*>(QStringLiteral("Memo1"));
    return memo ? memo->property("plainText").toString() : QString();
}

// Returns the command's own status untouched when nothing is thrown. Handlers are tried in order,
// so the general std::exception one has to stay last, or it would take the errors derived from it
// that have their own handler above. An exception of no listed type passes through to the caller.
int runReporting(const QString& command, const std::function<int()>& run) {
    try {
        return run();
    } catch (const UsageError& error) {
        // Goes to standard error, as the other messages here do, so rows that a command prints on
        // standard output are not mixed with it. The usage shown is that of the command alone when
        // its name is in the table.
        std::fprintf(stderr, "roteirizacao: %s\n\n%s", qPrintable(error.message()),
                     qPrintable(usageText(command)));
        return ExitUsage;
    } catch (const ops::OperationError& error) {
        std::fprintf(stderr, "[error] %s\n", qPrintable(error.message()));
        return ExitError;
    } catch (const dbengine::DatabaseError& error) {
        std::fprintf(stderr, "[error] %s\n", qPrintable(error.message()));
        return ExitError;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "[error] %s\n", error.what());
        return ExitError;
    }
}

} // namespace cli
