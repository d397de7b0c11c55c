#pragma once

#include "operations/errors.h"
#include "ui/interaction/interaction.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace dbengine {
struct ConnectionTarget;
class Database;
class DatabaseHandle;
} // namespace dbengine

namespace cli {

// Exit statuses of every subcommand.
constexpr int ExitOk = 0;
constexpr int ExitError = 1;
constexpr int ExitUsage = 2;

// Thrown for wrong usage: printed with the usage text, exit status 2.
using UsageError = ops::UsageError;

// The arguments of a subcommand: --name value options and --flags.
class Arguments {
public:
    Arguments(QStringList arguments, QStringList flags, QStringList options);
    bool flag(const QString& name) const;
    std::optional<QString> option(const QString& name) const;
    QString option(const QString& name, const QString& fallback) const;
    // A whole number from MINIMUM to MAXIMUM; anything else is a usage error.
    qint64 integer(const QString& name, qint64 fallback, qint64 minimum, qint64 maximum) const;

private:
    QStringList flagsSet_;
    QHash<QString, QString> values_;
};

// --from and --to as DD/MM/YYYY, the first not after the second; anything else is a usage error.
QDate requiredDate(const Arguments& arguments, const QString& name);
std::pair<QDate, QDate> requiredPeriod(const Arguments& arguments);
// --company N, a positive number; missing or anything else is a usage error.
int requiredCompany(const Arguments& arguments);
// A positive whole number that fits an int, blanks around it allowed; none for anything else.
std::optional<int> positiveCode(const QString& text);
// The positive codes of TEXT separated by commas, in the order given; none when a part is not one.
std::optional<std::vector<int>> positiveCodes(const QString& text);
// --format: "tsv" (the default) or "json"; anything else is a usage error.
QString outputFormat(const Arguments& arguments);

// The usage text of COMMAND, or of every command when COMMAND is not one of them.
QString usageText(const QString& command = {});

// The default host database: an SQLite database in the user's data folder.
QString defaultDatabaseUrl();
// --db (or the default database) as a connection target; a malformed URL is a usage error.
dbengine::ConnectionTarget connectionTarget(const Arguments& arguments);
dbengine::ConnectionTarget connectionTarget(const QString& url);

// The host's connection for one command: a handle of the default session with a Database of
// NAME attached to it; both are released when it goes.
class HostConnection {
public:
    HostConnection(const dbengine::ConnectionTarget& location, const QString& name);
    ~HostConnection();
    HostConnection(const HostConnection&) = delete;
    HostConnection& operator=(const HostConnection&) = delete;

    dbengine::Database& database() { return *database_; }
    dbengine::DatabaseHandle* handle() const { return handle_; }

private:
    dbengine::DatabaseHandle* handle_;
    std::unique_ptr<dbengine::Database> database_;
};

// The connection to a host database that init-db has created. Nothing is created on the way: a
// folder without the host's files, or a database without the host schema, is an OperationError
// "no host database at URL; run roteirizacao init-db".
std::unique_ptr<HostConnection> openHostDatabase(const dbengine::ConnectionTarget& location,
                                                 const QString& name);

// True when the location holds a host database with at least one company.
bool holdsCompleteDemo(const dbengine::ConnectionTarget& location);

// Creates a host database at LOCATION: the schema and, when asked, the demonstration data. Nothing
// is visible there until everything is in place (SQLite: built in a hidden sibling folder and
// renamed into place; PostgreSQL: one transaction). An existing host database is an
// OperationError unless REPLACE, which recreates it.
struct NewDatabase {
    bool replace = false;
    std::optional<std::uint32_t> seed;      // demonstration data when set
    int orders = 0;                         // demonstration orders
    std::function<void(int, int)> progress; // orders generated, orders asked
};
void createHostDatabase(const dbengine::ConnectionTarget& location, const NewDatabase& request);

// Answers the user-interaction interface on the console: every message printed as
// "[type] text"; questions answered Yes with --yes, No otherwise; dialogs cancelled.
class ConsoleInteraction : public ui::ScriptedInteraction {
public:
    explicit ConsoleInteraction(bool answerYes);
    // The error form counts as an error message: its text is printed as one.
    int execModal(QWidget& screen) override;
    bool errorShown() const;

private:
    bool errorFormShown_ = false;
};

// The error form that the plug-in shows for an error that escaped an operation: its text, or
// nothing when SCREEN is another screen.
std::optional<QString> errorFormText(const QWidget& screen);

// Runs one command and turns what it throws into the message and the exit status: usage errors
// print the command's usage and give 2; operation, database and other errors print "[error] text"
// and give 1.
int runReporting(const QString& command, const std::function<int()>& run);

int initDb(const QStringList& arguments);
int importRoutes(const QStringList& arguments);
// "open" lives in a module of its own, loaded only for it, so the other commands never load the
// widget libraries: openScreen loads it and runs its entry point.
int openScreen(int argc, char** argv, const QStringList& arguments);
int open(int argc, char** argv, const QStringList& arguments);
int sql(const QStringList& arguments);
int orders(const QStringList& arguments);
int sefaz(const QStringList& arguments);
int send(const QStringList& arguments);
int routes(const QStringList& arguments);
int undo(const QStringList& arguments);
int demoReturns(const QStringList& arguments);
int apiCheck(const QStringList& arguments);
int fleet(const QStringList& arguments);
int load(const QStringList& arguments);

// The Ravex registration of VEHICLES of COMPANY, one web-service run each, the memo's lines
// printed as "[colour] text"; ExitOk when every vehicle ends known to Ravex, else ExitError.
int registerVehiclesWithRavex(dbengine::Database& database, int company, const std::vector<int>& vehicles);

} // namespace cli
