// roteirizacao orders: one order list of the "Pedidos" page, loaded as "Localizar" loads it.
#include "cli.h"
#include "tables.h"

#include "dbengine/dbengine.h"
#include "operations/companycontext.h"
#include "operations/orderlists.h"

namespace cli {

namespace {

// The comparison is case-sensitive: "held" gives HeldBack, while "Held" ends in the usage error
// like any unknown word.
ops::OrderListKind listKind(const QString& name) {
    if (name == u"pending")
        return ops::OrderListKind::Pending;
    if (name == u"held")
        return ops::OrderListKind::HeldBack;
    if (name == u"sent")
        return ops::OrderListKind::Sent;
    throw UsageError{"--list takes pending, held or sent"};
}

} // namespace

int orders(const QStringList& words) {
    const Arguments arguments(words, {}, {"--db", "--company", "--from", "--to", "--list", "--format"});
    const int company = requiredCompany(arguments);
    const auto [from, to] = requiredPeriod(arguments);
    // Without --list the pending orders are loaded. The options are all read before the database
    // is opened, so a wrong word costs no connection.
    const ops::OrderListKind kind = listKind(arguments.option("--list", "pending"));
    const QString format = outputFormat(arguments);

    const auto connection = openHostDatabase(connectionTarget(arguments), "Data_Base");
    // The returned context is not kept here; the call only has to succeed before the list is
    // loaded.
    ops::requireCompany(connection->database(), company);
    const dbengine::DataSet rows = ops::loadOrderList(connection->database(), kind, company, from, to);

    printRows(rows, format);
    return ExitOk;
}

} // namespace cli
