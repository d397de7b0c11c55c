/*
 * Prepares the databases that the benchmarks run on and gives them helpers for measuring and for
 * prepared statements. runBenchmarks drives the run: prepareCases finds or generates a database
 * per size and engine, the caller registers its benchmarks on them, and the library runs them. A
 * generated database is named by a hash of what shaped it, so a change of schema or options leads
 * to a new name and a new generation. An interrupted generation is not mistaken for a finished
 * one: SQLite needs a marker file, PostgreSQL a final rename.
 */
#include "benchdata.h"

#include "dbengine/dialect.h"
#include "dbengine/query.h"
#include "hostdb/hostdb.h"
#include "hostdb/routines.h"
#include "hostdb/schema.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fstream>
#include <string>

namespace bench {

using dbengine::ConnectionTarget;
using dbengine::Database;
using dbengine::Engine;
using dbengine::Query;
using dbengine::Session;

Connection::Connection(const ConnectionTarget& location, const QString& name)
    : handle_(Session::defaultSession().openDatabase(location))
    , database_(std::make_unique<Database>(name)) {
    database_->attach(handle_);
}

Connection::~Connection() {
    // Members are destroyed only after this body, so the Database is released by hand here, before
    // the handle it is attached to is closed.
    database_.reset();
    Session::defaultSession().closeDatabase(handle_);
}

namespace {

// Orders spread over as many days as make the window hold about windowOrders of one company.
hostdb::DemoOptions demoOptions(int orders) {
    hostdb::DemoOptions options;
    options.orders = orders;
    options.companies = companies;
    // Adding half the divisor rounds to the nearest day. For 50,000 orders: (31 * 50,000 + 15,000)
    // / 30,000 = 52 days; for 200,000 it is 207.
    options.daysBack = (windowDays * orders + windowOrders * companies / 2) / (windowOrders * companies);
    // A fixed seed, which is also part of the fingerprint: another seed gives another database
    // name.
    options.seed = 20240301;
    options.progress = true;
    return options;
}

// Raised when the generator writes other rows for the same options, so that older databases are
// not measured again.
constexpr int generatorRevision = 2;

// Names a generated database: its size, its spread, the host schema it was built with (on
// PostgreSQL with the server routines it holds) and the generator's revision.
QString fingerprint(int orders, Engine engine) {
    const hostdb::DemoOptions options = demoOptions(orders);
    const QStringList routines =
        engine == Engine::PostgreSQL ? hostdb::routines::postgresDefinitions() : QStringList();
    // The arg calls apply to the last literal alone, so a percent sign in the schema or routine
    // text is not taken for a placeholder.
    const QString key = hostdb::schema::ddl(hostdb::schema::hostSchema(), engine).join('\n') +
                        routines.join('\n') +
                        QStringLiteral("|%1|%2|%3|%4|%5")
                            .arg(orders)
                            .arg(options.daysBack)
                            .arg(options.seed)
                            .arg(companies)
                            .arg(generatorRevision);
    // Ten hex digits keep the name short. It is all lower case, which matters on PostgreSQL: the
    // unquoted name in CREATE DATABASE is folded to lower case, and the later search in
    // pg_database must match it exactly.
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(10);
    return QStringLiteral("demo_%1_%2").arg(orders).arg(QString::fromLatin1(hash));
}

void generate(const ConnectionTarget& location, int orders) {
    std::fprintf(stderr, "Generating %d orders in %s ...\n", orders, qPrintable(location.redactedUrl()));
    QElapsedTimer timer;
    timer.start();
    Connection connection(location, QStringLiteral("Bench_Generator"));
    hostdb::createSchema(connection.database());
    hostdb::generateDemo(connection.database(), demoOptions(orders));
    std::fprintf(stderr, "Generated in %.1f s\n", double(timer.elapsed()) / 1000.0);
}

// SQLite: a folder per database; a database counts only once its generation finished.
ConnectionTarget sqliteDatabase(int orders) {
    const QDir root(dataFolder());
    const QString name = fingerprint(orders, Engine::SQLite);
    ConnectionTarget location;
    location.engine = Engine::SQLite;
    location.folder = root.filePath(name);
    // The marker stands beside the folder, not in it, and is written last. A folder without it may
    // be half generated, so it is removed and built again.
    if (QFile::exists(root.filePath(name + ".ready")))
        return location;
    QDir(location.folder).removeRecursively();
    if (!root.mkpath(name))
        throw dbengine::DatabaseError("Cannot create " + location.folder);
    generate(location, orders);
    // Opening for writing creates the file; its existence is the whole message, so nothing is
    // written into it.
    QFile ready(root.filePath(name + ".ready"));
    if (!ready.open(QIODevice::WriteOnly))
        throw dbengine::DatabaseError("Cannot write " + ready.fileName());
    return location;
}

// PostgreSQL: a database per size on the server, generated under a temporary name and renamed
// when complete.
ConnectionTarget postgresDatabase(const QString& serverUrl, int orders) {
    const ConnectionTarget server = ConnectionTarget::fromUrl(serverUrl);
    const QString name = fingerprint(orders, Engine::PostgreSQL);
    // Stays connected to the database of the server's URL, since PostgreSQL cannot drop or rename
    // the database a session is connected to.
    Connection admin(server, QStringLiteral("Bench_Server"));
    const auto exec = [&admin](const QString& sql) { Query(admin.database(), sql).exec(); };
    Query exists(admin.database(), "SELECT COUNT(*) FROM pg_database WHERE datname = :NAME");
    exists.bind("NAME", name);
    ConnectionTarget location = server;
    location.databaseName = name;
    // The final name appears only through the rename below, so finding it means the generation was
    // completed.
    if (exists.scalar().toInt() > 0)
        return location;
    const QString building = name + "_building";
    // Clears what an interrupted run left behind; FORCE also ends sessions still connected to it.
    // Database names cannot be bound as values, hence the joined text.
    exec("DROP DATABASE IF EXISTS " + building + " WITH (FORCE)");
    exec("CREATE DATABASE " + building);
    ConnectionTarget buildingSpec = server;
    buildingSpec.databaseName = building;
    generate(buildingSpec, orders);
    // PostgreSQL refuses to rename a database in use; generate has closed its own connection by
    // the time it returns.
    exec("ALTER DATABASE " + building + " RENAME TO " + name);
    return location;
}

} // namespace

QString dataFolder() {
    const QString configured = qEnvironmentVariable("ROTEIRIZACAO_BENCH_DATA");
    return configured.isEmpty() ? QStringLiteral(BENCH_DATA_DIR) : configured;
}

Window windowOf(Database& database, int company) {
    Query parametro(database,
                    "SELECT ROTEIRIZAR_PEDIDOS_FILTRO FROM VORTA_VEN.PARAMETROS WHERE CODIGO_EMPRESA = :C");
    parametro.bind("C", company);
    Window window;
    window.company = company;
    window.filtro = parametro.scalar().toString();
    // The filter picks the date column that orders are counted by: F the invoice date, T the
    // delivery date, and anything else, a null included, the issue date.
    const QString column = window.filtro == u"F"   ? QStringLiteral("DATA_FATURAMENTO")
                           : window.filtro == u"T" ? QStringLiteral("DATA_ENTREGA")
                                                   : QStringLiteral("DATA_EMISSAO");
    Query last(database, "SELECT MAX(DATA_EMISSAO) FROM VORTA_VEN.PEDIDO WHERE CODIGO_EMPRESA = :C");
    last.bind("C", company);
    window.to = last.scalar().toDateTime().date();
    // Both ends belong to the window, hence the 1: an end on 31 January starts it 30 days earlier,
    // on 1 January.
    window.from = window.to.addDays(1 - windowDays);
    Query count(database, "SELECT COUNT(*) FROM VORTA_VEN.PEDIDO WHERE CODIGO_EMPRESA = :C AND " + column +
                              " BETWEEN :DE AND :ATE");
    count.bind("C", company).bind("DE", window.from.startOfDay()).bind("ATE", window.to.startOfDay());
    window.orders = count.scalar().toInt();
    return window;
}

std::vector<Case> prepareCases(const std::vector<int>& tableSizes) {
    std::vector<Case> cases;
    for (const int orders : tableSizes)
        cases.push_back({"SQLite", sqliteDatabase(orders), orders});
    const QString server = qEnvironmentVariable("ROTEIRIZACAO_TEST_PG");
    // Without a server the run goes on with the SQLite cases alone; this is a notice, not an
    // error.
    if (server.isEmpty())
        std::fprintf(stderr, "ROTEIRIZACAO_TEST_PG is not set: PostgreSQL not measured\n");
    else
        for (const int orders : tableSizes)
            cases.push_back({"PostgreSQL", postgresDatabase(server, orders), orders});
    return cases;
}

int runBenchmarks(int argc, char** argv, const std::vector<int>& sizes,
                  const std::function<void(const std::vector<Case>&)>& registerAll) {
    // Qt's SQL drivers need an application object, so it is created before any database is opened.
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("build_type", BENCH_BUILD_TYPE);
    if (QByteArrayLiteral(BENCH_BUILD_TYPE) == "Debug")
        std::fprintf(stderr, "***WARNING*** A Debug build: the figures are not the product's.\n");
    // Initialize has taken out the arguments it knows; whatever is left is unknown and ends the
    // program before the costly generation.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    hostdb::installRoutines();
    try {
        // Static, so callbacks may keep references into the list after this call. It is filled
        // once per process: a later call would get the first call's databases, whatever its SIZES.
        static const std::vector<Case> cases = prepareCases(sizes);
        registerAll(cases);
        benchmark::RunSpecifiedBenchmarks();
    } catch (const dbengine::DatabaseError& error) {
        // Caught apart from other exceptions because it also carries the failing statement,
        // printed on the second line.
        std::fprintf(stderr, "[error] %s\n%s\n", qPrintable(error.message()), qPrintable(error.statement()));
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "[error] %s\n", error.what());
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}

double peakResidentMB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:"))
            return std::stod(line.substr(line.find(':') + 1)) / 1024.0;
    return 0;
}

bool restartPeak() {
    std::ofstream clearRefs("/proc/self/clear_refs");
    // Writing 5 to clear_refs resets the peak on Linux. The flush makes the write happen now, so
    // that good() below reports whether the kernel took it; a file that did not open gives false
    // too.
    clearRefs << "5" << std::flush;
    return clearRefs.good();
}

// Holds the query out of the header. It refers to the Database without owning it, so a Prepared
// must not outlive its Database.
struct Prepared::State {
    Database& database;
    QSqlQuery query;

    [[noreturn]] void fail(const QString& statement) const {
        throw dbengine::DatabaseError(database.dialect().errorText(query.lastError()), statement);
    }
};

ParametrosEmpresa::ParametrosEmpresa(Database& database, int company, int layout, const QString& folder)
    : database_(database)
    , company_(company) {
    const dbengine::DataSet atuais = dbengine::Query(database, "SELECT LAYOUT_EXPORTACAO_DADOS, CAMINHO_GRAVACAO_ARQUIVO_EXP"
                                                     " FROM VORTA_VEN.PARAMETROS WHERE CODIGO_EMPRESA = :C")
                               .bind("C", company)
                               .open();
    // The old values must be read before define overwrites them. They stay QVariants, so a null
    // parameter is put back as null and not as 0 or an empty text.
    layout_ = atuais.value(0, 0);
    folder_ = atuais.value(0, 1);
    define(layout, folder);
}

ParametrosEmpresa::~ParametrosEmpresa() {
    define(layout_, folder_);
}

void ParametrosEmpresa::define(const QVariant& layout, const QVariant& folder) {
    dbengine::Query(database_, "UPDATE VORTA_VEN.PARAMETROS SET LAYOUT_EXPORTACAO_DADOS = :L,"
                               " CAMINHO_GRAVACAO_ARQUIVO_EXP = :P WHERE CODIGO_EMPRESA = :C")
        .bind("L", layout)
        .bind("P", folder)
        .bind("C", company_)
        .exec();
}

Prepared::Prepared(Database& database, const QString& portable)
    : state_(std::make_unique<State>(State{database, QSqlQuery(database.connection())})) {
    // Translated before it is prepared, so callers write one portable text for both engines; an
    // error reports the translated statement.
    const QString statement = database.dialect().translate(portable);
    if (!state_->query.prepare(statement))
        state_->fail(statement);
}

// Defaulted here because State is complete only in this file, and unique_ptr needs the complete
// type to delete it.
Prepared::~Prepared() = default;

void Prepared::exec(std::initializer_list<std::pair<const char*, QVariant>> values) {
    // Callers give names without the colon: "C" binds :C.
    for (const auto& [name, value] : values)
        state_->query.bindValue(u':' + QLatin1String(name), value);
    if (!state_->query.exec())
        state_->fail(state_->query.lastQuery());
}

QVariant Prepared::value(std::initializer_list<std::pair<const char*, QVariant>> values) {
    exec(values);
    const QVariant first = state_->query.next() ? state_->query.value(0) : QVariant();
    // The value is copied out first, then the result is released, so no open cursor is left on the
    // connection between runs.
    state_->query.finish();
    return first;
}

} // namespace bench
