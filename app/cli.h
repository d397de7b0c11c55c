#pragma once

#include "operations/errors.h"
#include "ui/interaction/interaction.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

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
    int integer(const QString& name, int fallback) const;

private:
    QStringList flagsSet_;
    QHash<QString, QString> values_;
};

// The default host database: an SQLite database in the user's data folder.
QString defaultDatabaseUrl();
dbengine::ConnectionTarget connectionTarget(const Arguments& arguments);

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

// Answers the user-interaction interface on the console: every message printed as
// "[type] text"; questions answered Yes with --yes, No otherwise; dialogs cancelled.
class ConsoleInteraction : public ui::ScriptedInteraction {
public:
    explicit ConsoleInteraction(bool answerYes);
    bool errorShown() const;
};

int initDb(const QStringList& arguments);
int open(int argc, char** argv, const QStringList& arguments);
int sql(const QStringList& arguments);
int orders(const QStringList& arguments);

} // namespace cli
