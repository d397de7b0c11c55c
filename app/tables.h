#pragma once

#include <QStringList>
#include <QVariant>
#include <nlohmann/json.hpp>

namespace dbengine {
class DataSet;
}

// How the commands print rows: tab-separated text with a header line, or JSON. Dates as
// dd/MM/yyyy with the time only when there is one, printed from their wall-clock fields.
namespace cli {

QString cellText(const QVariant& value);
nlohmann::ordered_json jsonValue(const QVariant& value);
// Field names as the statement names them (PostgreSQL gives them in lower case).
QStringList fieldNames(const dbengine::DataSet& rows);
// ROW as one JSON object, field by field.
nlohmann::ordered_json jsonRow(const dbengine::DataSet& rows, int row);

void printTsv(const dbengine::DataSet& rows);
void printJson(const dbengine::DataSet& rows);
void printJson(const nlohmann::ordered_json& value);
// ROWS as FORMAT asks ("json", else tsv).
void printRows(const dbengine::DataSet& rows, const QString& format);

} // namespace cli
