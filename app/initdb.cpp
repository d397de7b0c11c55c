// roteirizacao init-db, and the creation of a host database that open uses for its demo database.
#include "cli.h"

#include "dbengine/dbengine.h"
#include "hostdb/hostdb.h"
#include "operations/progress.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <sys/stat.h>

namespace cli {

namespace {

// The limit lies well within an int, so the cast of --orders in initDb loses nothing.
constexpr int maximumOrders = 5'000'000;

// Creates the tables, and demo data only when the request carries a seed. The seed's presence is
// the switch, not its value: --seed 0 still generates orders, while init-db without --demo leaves
// an empty schema. It neither commits nor rolls back; that is left to the caller.
void fillDatabase(dbengine::Database& database, const NewDatabase& request) {
    hostdb::createSchema(database);
    if (!request.seed)
        return;
    hostdb::DemoOptions options;
    options.orders = request.orders;
    options.seed = *request.seed;
    options.onOrders = request.progress;
    hostdb::generateDemo(database, options);
}

// --- SQLite: a folder of schema files ------------------------------------------------------------

// The files an SQLite host database consists of, journals included.
QStringList sqliteFiles() {
    // Bare names, to be resolved against a host folder. Each schema gives two of them, for example
    // main.db and main.db-journal.
    QStringList files;
    for (const QString& schema : QStringList{QStringLiteral("main")} + dbengine::Session::schemaNames())
        files << schema + QStringLiteral(".db") << schema + QStringLiteral(".db-journal");
    return files;
}

// One regular file named VORTA.db is enough; other contents are not looked at. A folder that mixes
// it with unrelated files therefore still counts as a host database and can be replaced.
bool isHostFolder(const QDir& folder) {
    return QFileInfo(folder.filePath(QStringLiteral("VORTA.db"))).isFile();
}

// Removes an old host database folder: its own files only; anything else stays (and is said).
void removeHostFolder(const QString& path) {
    // The results of the single removals are ignored because a journal is often absent. What
    // counts is rmdir below, which removes only an empty folder: if it fails, something else was
    // left inside and the path is printed.
    QDir folder(path);
    for (const QString& file : sqliteFiles())
        folder.remove(file);
    if (!QDir().rmdir(path))
        std::printf("[warning] files that were not part of the host database stay in %s\n", qPrintable(path));
}

// On POSIX systems a rename replaces an empty folder at the destination but fails on a filled one
// or across file systems; createSqlite relies on the first. The error_code form keeps the library
// from throwing its own exception, so callers see an OperationError naming both paths.
void renameFolder(const QString& from, const QString& to) {
    std::error_code error;
    std::filesystem::rename(from.toStdString(), to.toStdString(), error);
    if (error)
        throw ops::OperationError(QStringLiteral("cannot rename %1 to %2: %3")
                                      .arg(dbengine::shownValue(from), dbengine::shownValue(to),
                                           QString::fromStdString(error.message())));
}

// Refuses unsuitable targets first, then builds the whole database in a temporary sibling folder
// and moves it into place by renaming. If building fails, the temporary folder is deleted by its
// destructor and an existing database has not been touched.
void createSqlite(const dbengine::ConnectionTarget& location, const NewDatabase& request) {
    // The cleaned path has no trailing slash, so that it splits properly: for /data/host/ the file
    // name is host and the parent is /data. With the slash kept, the file name would be empty.
    const QFileInfo target(QDir::cleanPath(QDir(location.folder).absolutePath()));
    const bool exists = target.exists();
    if (exists && !target.isDir())
        throw ops::OperationError(
            QStringLiteral("%1 is not a folder").arg(dbengine::shownValue(target.filePath())));
    const QDir targetDir(target.filePath());
    const bool hostFolder = exists && isHostFolder(targetDir);
    if (hostFolder && !request.replace)
        throw ops::OperationError(QStringLiteral("%1 already holds a host database; init-db --replace "
                                                 "recreates it")
                                      .arg(dbengine::shownValue(location.redactedUrl())));
    // An existing empty folder passes. Hidden entries count as contents, so a folder holding only
    // a dot file is refused.
    if (exists && !hostFolder && !targetDir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        throw ops::OperationError(QStringLiteral("%1 holds other files and no host database; choose an empty "
                                                 "or new folder")
                                      .arg(dbengine::shownValue(target.filePath())));

    // Built beside its place, so that the rename stays within one file system.
    const QString parent = target.absolutePath();
    // Succeeds as well when the parent already exists.
    if (!QDir().mkpath(parent))
        throw ops::OperationError(
            QStringLiteral("cannot create the folder %1").arg(dbengine::shownValue(parent)));
    // Qt replaces the XXXXXX with characters that make the name unique, so a target named host is
    // built in something like .host.init-a1B2c3.
    QTemporaryDir building(QDir(parent).filePath(u'.' + target.fileName() + QStringLiteral(".init-XXXXXX")));
    if (!building.isValid())
        throw ops::OperationError(
            QStringLiteral("cannot create a folder in %1").arg(dbengine::shownValue(parent)));
    // A temporary folder is private; the database gets a folder's usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // The mask can only be read by setting it, hence the two calls above. With a mask of 022 the
    // folder gets 0777 & ~022 = 0755.
    std::filesystem::permissions(building.path().toStdString(), std::filesystem::perms(0777 & ~mask));
    {
        // Only the folder differs from the requested target. The enclosing block destroys the
        // connection before the folder is renamed below.
        dbengine::ConnectionTarget buildingTarget = location;
        buildingTarget.folder = building.path();
        HostConnection connection(buildingTarget, QStringLiteral("Host"));
        fillDatabase(connection.database(), request);
    }

    // Replacing takes two renames: the old folder moves aside to a unique name, then the new one
    // takes its place. The old files are deleted only after both have succeeded.
    if (hostFolder) {
        QTemporaryDir old(QDir(parent).filePath(u'.' + target.fileName() + QStringLiteral(".old-XXXXXX")));
        if (!old.isValid())
            throw ops::OperationError(
                QStringLiteral("cannot create a folder in %1").arg(dbengine::shownValue(parent)));
        // Must come before the rename: from then on this path holds the previous database, and if
        // the second rename throws, the destructor would otherwise delete it.
        old.setAutoRemove(false);
        renameFolder(target.filePath(), old.path()); // replaces the empty placeholder
        renameFolder(building.path(), target.filePath());
        // The temporary path no longer exists after the rename, so its destructor has nothing left
        // to remove.
        building.setAutoRemove(false);
        removeHostFolder(old.path());
        return;
    }
    renameFolder(building.path(), target.filePath()); // an empty folder there is replaced
    building.setAutoRemove(false);
}

// --- PostgreSQL: one transaction -----------------------------------------------------------------

void createPostgres(const dbengine::ConnectionTarget& location, const NewDatabase& request) {
    // Dropping, creating and filling share one transaction. PostgreSQL also rolls back schema
    // changes, so a failure halfway through a replacement brings the old tables back.
    HostConnection connection(location, QStringLiteral("Host"));
    dbengine::Database& database = connection.database();
    database.startTransaction();
    try {
        if (hostdb::schemaExists(database)) {
            // Thrown inside the try block on purpose: the handler below then ends the open
            // transaction for this refusal too.
            if (!request.replace)
                throw ops::OperationError(
                    QStringLiteral("%1 already holds a host database; init-db --replace "
                                   "recreates it")
                        .arg(dbengine::shownValue(location.redactedUrl())));
            hostdb::dropSchema(database);
        }
        fillDatabase(database, request);
        database.commit();
    } catch (...) {
        // Catches every exception type, undoes the work and passes the same exception on to the
        // caller.
        database.rollback();
        throw;
    }
}

} // namespace

void createHostDatabase(const dbengine::ConnectionTarget& location, const NewDatabase& request) {
    // Any engine other than SQLite takes the PostgreSQL path; a further engine would need its own
    // branch here.
    if (location.engine == dbengine::Engine::SQLite)
        createSqlite(location, request);
    else
        createPostgres(location, request);
}

// Turns the options into a NewDatabase request and has createHostDatabase carry it out. Wrong
// options are refused before any database is touched.
int initDb(const QStringList& words) {
    const Arguments arguments(words, {"--demo", "--replace"}, {"--db", "--orders", "--seed"});
    const dbengine::ConnectionTarget location = connectionTarget(arguments);
    NewDatabase request;
    request.replace = arguments.flag("--replace");
    const hostdb::DemoOptions defaults;
    if (arguments.flag("--demo")) {
        request.orders = int(arguments.integer("--orders", defaults.orders, 0, maximumOrders));
        // The upper bound is the largest signed 32-bit value, 2147483647, so the value fits both
        // signed and unsigned 32-bit types.
        request.seed = std::uint32_t(
            arguments.integer("--seed", defaults.seed, 0, std::numeric_limits<std::int32_t>::max()));
    } else if (arguments.option("--orders") || arguments.option("--seed")) {
        // Without --demo these options would have no effect, so they are refused instead of being
        // silently ignored.
        throw UsageError{QStringLiteral("--orders and --seed go with --demo")};
    }

    ops::ConsoleProgress progress;
    if (request.seed) {
        progress.start(QStringLiteral("demo orders"), request.orders);
        // Captures progress by reference, so the callback may run only while this function does;
        // createHostDatabase calls it during generation. The second argument is not needed, as
        // start() was already given the total.
        request.progress = [&progress](int done, int) { progress.setPosition(done); };
    }
    createHostDatabase(location, request);
    progress.finish();
    std::printf("host database created in %s\n", qPrintable(location.redactedUrl()));
    if (request.seed)
        std::printf("demo data: %d orders\n", request.orders);
    return ExitOk;
}

} // namespace cli
