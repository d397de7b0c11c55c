#include "cli.h"

#include "dbengine/connectiontarget.h"
#include "dbengine/database.h"
#include "dbengine/session.h"
#include "hostdb/hostdb.h"

#include <QDir>
#include <QStandardPaths>
#include <cstdio>

namespace cli {

Arguments::Arguments(QStringList arguments, QStringList flags, QStringList options) {
    while (!arguments.isEmpty()) {
        const QString argument = arguments.takeFirst();
        if (flags.contains(argument)) {
            flagsSet_ << argument;
        } else if (options.contains(argument)) {
            if (arguments.isEmpty())
                throw UsageError{argument + " needs a value"};
            values_.insert(argument, arguments.takeFirst());
        } else {
            throw UsageError{"unknown argument " + argument};
        }
    }
}

bool Arguments::flag(const QString& name) const {
    return flagsSet_.contains(name);
}

std::optional<QString> Arguments::option(const QString& name) const {
    const auto found = values_.constFind(name);
    return found == values_.cend() ? std::nullopt : std::optional<QString>(*found);
}

QString Arguments::option(const QString& name, const QString& fallback) const {
    return option(name).value_or(fallback);
}

int Arguments::integer(const QString& name, int fallback) const {
    const auto value = option(name);
    if (!value)
        return fallback;
    bool ok = false;
    const int number = value->toInt(&ok);
    if (!ok)
        throw UsageError{name + " takes a whole number"};
    return number;
}

QString defaultDatabaseUrl() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return "sqlite:" + QDir(folder).filePath("roteirizacao/demo-db");
}

dbengine::ConnectionTarget connectionTarget(const Arguments& arguments) {
    return dbengine::ConnectionTarget::fromUrl(arguments.option("--db", defaultDatabaseUrl()));
}

HostConnection::HostConnection(const dbengine::ConnectionTarget& location, const QString& name) {
    hostdb::installRoutines();
    handle_ = dbengine::Session::defaultSession().openDatabase(location);
    database_ = std::make_unique<dbengine::Database>(name);
    database_->attach(handle_);
}

HostConnection::~HostConnection() {
    database_.reset();
    dbengine::Session::defaultSession().closeDatabase(handle_);
}

ConsoleInteraction::ConsoleInteraction(bool answerYes) {
    defaultAnswer = answerYes ? ui::Button::Yes : ui::Button::No;
    onShown = [](const ui::Shown& shown) {
        static const QStringList messageKinds = {"information", "warning", "error", "confirmation"};
        if (!messageKinds.contains(shown.kind))
            return;
        std::printf("[%s] %s\n", qPrintable(shown.kind), qPrintable(shown.text));
        std::fflush(stdout);
    };
}

bool ConsoleInteraction::errorShown() const {
    return !texts("error").isEmpty();
}

} // namespace cli
