#pragma once

#include <QString>
#include <QVariant>
#include <nlohmann/json.hpp>
#include <optional>

// How values travel to and from the Ravex service: every value sent is a JSON string, dates in ISO
// form with milliseconds (the stored local time unchanged), numbers in the workstation's decimal
// separator unless a field asks for a point; ids the service gives back are plain identifiers.
namespace webservices {

// "yyyy-MM-ddThh:mm:ss.zzzZ" of the stored date and time as it is, without conversion to universal
// time; a date alone is at midnight, and an empty value is 30 December 1899 at midnight.
QString textoDataRavex(const QVariant& data);

// VALOR as the workstation writes a number: shortest form, the workstation's decimal separator,
// no grouping ("12,5" under a decimal comma; "3" for a whole number); empty for a null.
QString textoNumeroEstacao(const QVariant& valor);
// The same with a point as decimal separator ("12.5").
QString textoNumeroPonto(const QVariant& valor);

// A number the service answered: a JSON number as it is, a JSON string read in the workstation's
// format (sign, digits and one decimal separator, nothing else); nothing for anything else.
std::optional<double> numeroRavex(const nlohmann::json& valor);
// The same for a text read in the workstation's format.
std::optional<double> numeroEstacao(const QString& texto);

// Ids the service gives are kept in 50-character columns and put into URLs: one to 50 letters,
// digits, hyphens or underscores.
bool idRavexValido(const QString& id);

} // namespace webservices
