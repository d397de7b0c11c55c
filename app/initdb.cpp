#include "cli.h"

#include "dbengine/dbengine.h"
#include "hostdb/hostdb.h"

#include <cstdio>

namespace cli {

int initDb(const QStringList& words) {
    const Arguments arguments(words, {"--demo"}, {"--db", "--orders", "--seed"});
    const dbengine::ConnectionTarget location = connectionTarget(arguments);
    HostConnection connection(location, "Host");
    dbengine::Database& database = connection.database();
    if (hostdb::schemaExists(database)) {
        std::fprintf(stderr, "%s already holds the host database\n", qPrintable(location.redactedUrl()));
        return ExitError;
    }
    hostdb::createSchema(database);
    std::printf("host database created in %s\n", qPrintable(location.redactedUrl()));
    if (arguments.flag("--demo")) {
        hostdb::DemoOptions options;
        options.orders = arguments.integer("--orders", options.orders);
        options.seed =
            static_cast<std::uint32_t>(arguments.integer("--seed", static_cast<int>(options.seed)));
        options.progress = true;
        hostdb::generateDemo(database, options);
        std::printf("demo data: %d orders\n", options.orders);
    }
    return ExitOk;
}

} // namespace cli
