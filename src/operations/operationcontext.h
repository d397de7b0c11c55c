#pragma once

#include "operations/companycontext.h"
#include "operations/progress.h"

namespace dbengine {
class Database;
}
namespace ui {
class Interaction;
}

// What every operation (sending, writers, importers, service clients, the registry check) works
// with: the connection, the user's side of the conversation, where progress goes, and the company
// with its parameters. The screen builds one from itself; the command line from its arguments.
// An operation never reaches for a screen.
namespace ops {

struct OperationContext {
    dbengine::Database& database;
    ui::Interaction& interaction;
    Progress& progress;
    const CompanyContext& company;
};

} // namespace ops
