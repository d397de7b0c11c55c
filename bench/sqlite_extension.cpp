// The host database's routines as a loadable SQLite extension, so that the engine's own shell can
// run the statements our connections run:  .load libroteirizacao_sqlite_routines
//
// The shell must use the same SQLite library as this module (the system's shared one): the
// routines call the engine directly, not through the extension's table of entry points.
#include "hostdb/hostdb.h"
#include "hostdb/routines.h"

#include <QtGlobal>
#include <cstring>
#include <exception>
#include <sqlite3.h>

struct sqlite3_api_routines;

extern "C" Q_DECL_EXPORT int sqlite3_roteirizacao_init(sqlite3* db, char** error,
                                                       const sqlite3_api_routines* /*api*/) {
    try {
        hostdb::installRoutines();
        hostdb::routines::defineSqliteFunctions(db, QString());
        return SQLITE_OK;
    } catch (const std::exception& failure) {
        *error = sqlite3_mprintf("%s", failure.what());
        return SQLITE_ERROR;
    }
}
