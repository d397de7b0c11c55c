// roteirizacao routes: the "Roteirizados" list of the main screen, or what one run produced.
#include "cli.h"
#include "tables.h"

#include "dbengine/dbengine.h"
#include "operations/companycontext.h"
#include "operations/roteirizados.h"

#include <limits>

namespace cli {

namespace {

// The routed list without the stored files' bytes: their size instead.
dbengine::DataSet listWithoutFiles(const dbengine::DataSet& runs) {
    QStringList fields;
    // The cell loop below recognises the column by this new name, so both places must change
    // together.
    for (const QString& field : fieldNames(runs))
        fields << (field == u"ARQUIVO" ? QStringLiteral("ARQUIVO_BYTES") : field);
    std::vector<std::vector<QVariant>> rows;
    for (int row = 0; row < runs.rowCount(); ++row) {
        std::vector<QVariant> cells;
        for (int column = 0; column < runs.fieldCount(); ++column) {
            // A null or empty file gives 0 and one of 1500 bytes gives 1500; the other columns
            // pass unchanged.
            const QVariant value = runs.value(row, column);
            cells.push_back(
                fields[column] == u"ARQUIVO_BYTES" ? QVariant(qlonglong(value.toByteArray().size())) : value);
        }
        rows.push_back(std::move(cells));
    }
    return dbengine::DataSet(fields, std::move(rows));
}

// The rows of ORDERS that lie in manifest row MANIFEST of MANIFESTS.
std::vector<int> ordersOf(const dbengine::DataSet& manifests, int manifest, const dbengine::DataSet& orders) {
    // Both sides are compared as 64-bit integers, so the two sets may hold the number in different
    // types. The result keeps the order of the rows in ORDERS.
    const qint64 number = manifests.value(manifest, "SEQUENCIAL_ROMANEIO").toLongLong();
    std::vector<int> rows;
    for (int order = 0; order < orders.rowCount(); ++order)
        if (orders.value(order, "SEQUENCIAL_ROMANEIO").toLongLong() == number)
            rows.push_back(order);
    return rows;
}

// One line per order under its manifest: the manifest's columns, then the order's.
dbengine::DataSet flatDetails(const dbengine::DataSet& manifests, const dbengine::DataSet& orders) {
    const QStringList manifestFields = fieldNames(manifests);
    const QStringList orderFields = fieldNames(orders);
    QStringList fields;
    // A name found in both sets would stand twice in the header, so the manifest's gets a prefix:
    // with X in both, the columns are ROMANEIO_X and X. The joining key is exempt because it is
    // written once, from the manifest.
    for (const QString& field : manifestFields)
        fields << (orderFields.contains(field) && field != u"SEQUENCIAL_ROMANEIO" ? "ROMANEIO_" + field
                                                                                  : field);
    for (const QString& field : orderFields)
        if (field != u"SEQUENCIAL_ROMANEIO")
            fields << field;
    std::vector<std::vector<QVariant>> rows;
    for (int manifest = 0; manifest < manifests.rowCount(); ++manifest) {
        // A manifest without orders gives no line here, whereas nestedDetails keeps it. An order
        // whose number matches no manifest appears in neither form.
        for (const int order : ordersOf(manifests, manifest, orders)) {
            std::vector<QVariant> cells;
            for (int column = 0; column < manifests.fieldCount(); ++column)
                cells.push_back(manifests.value(manifest, column));
            // The cells must follow the order in which the names went into fields, with the same
            // column left out, or values would shift under the wrong headings.
            for (int column = 0; column < orders.fieldCount(); ++column)
                if (orderFields[column] != u"SEQUENCIAL_ROMANEIO")
                    cells.push_back(orders.value(order, column));
            rows.push_back(std::move(cells));
        }
    }
    return dbengine::DataSet(fields, std::move(rows));
}

// Builds an array with one object per manifest and puts its orders, again as objects, in an array
// under PEDIDOS. Shared names need no prefix, as the two levels keep them apart, and a manifest
// without orders gets an empty array.
nlohmann::ordered_json nestedDetails(const dbengine::DataSet& manifests, const dbengine::DataSet& orders) {
    auto list = nlohmann::ordered_json::array();
    for (int manifest = 0; manifest < manifests.rowCount(); ++manifest) {
        nlohmann::ordered_json object = jsonRow(manifests, manifest);
        auto ofManifest = nlohmann::ordered_json::array();
        for (const int order : ordersOf(manifests, manifest, orders))
            ofManifest.push_back(jsonRow(orders, order));
        object["PEDIDOS"] = std::move(ofManifest);
        list.push_back(std::move(object));
    }
    return list;
}

} // namespace

int routes(const QStringList& words) {
    const Arguments arguments(words, {}, {"--db", "--company", "--from", "--to", "--id", "--format"});
    const int company = requiredCompany(arguments);
    const QString format = outputFormat(arguments);
    const bool details = arguments.option("--id").has_value();
    const qint64 id = arguments.integer("--id", 0, 1, std::numeric_limits<qint64>::max());
    // Only the list needs a period. With --id this stays a pair of invalid dates that nothing
    // below reads, and --from and --to have no effect.
    const auto period = details ? std::pair<QDate, QDate>{} : requiredPeriod(arguments);

    const auto connection = openHostDatabase(connectionTarget(arguments), "Data_Base");
    dbengine::Database& database = connection->database();
    ops::requireCompany(database, company);
    if (!details) {
        printRows(listWithoutFiles(ops::listaRoteirizados(database, company, period.first, period.second)),
                  format);
        return ExitOk;
    }
    // The two queries that follow take only the id, so this is the one call that sees company and
    // run together, and it has to come before them.
    ops::requireRetorno(database, company, id);
    const dbengine::DataSet orders = ops::pedidosRoteirizados(database, id);
    const dbengine::DataSet manifests = ops::romaneiosRoteirizados(database, id);
    if (format == u"json")
        printJson(nestedDetails(manifests, orders));
    else
        printTsv(flatDetails(manifests, orders));
    return ExitOk;
}

} // namespace cli
