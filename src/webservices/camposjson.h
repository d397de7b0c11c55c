#pragma once

#include <QString>

namespace webservices {

// The text of the first scalar field named CAMPO in the JSON object JSON, empty when there is none.
// The text is first reduced to 7-bit ASCII (every other character becomes "?"); a text that is not
// a JSON object gives empty. The object's pairs are visited in order: a nested object is searched
// the same way without comparing its own name; of an array only the first element is searched,
// and it must be an object (an empty array, or a first element that is not an object, ends the
// whole search with empty); any other pair's trimmed name is compared with CAMPO, case aside, and
// on a match its text is taken (strings unquoted, true as "true", numbers as written, null as
// empty) and the search of that object stops. The first match whose text is not empty is the
// result.
QString getCamposJsonString(const QString& json, const QString& campo);

} // namespace webservices
