/*
 * Builds the database exception, handing std::runtime_error a UTF-8 copy of the message, and
 * shortens long values for display.
 */
#include "errors.h"

namespace dbengine {

DatabaseError::DatabaseError(const QString& message, const QString& statement)
    : std::runtime_error(message.toStdString())
    , message_(message)
    , statement_(statement) {}

QString shownValue(const QString& value, qsizetype limit) {
    if (value.size() <= limit)
        return value;
    qsizetype cut = limit;
    // Stepping back one unit avoids splitting a surrogate pair.
    if (cut > 0 && value[cut - 1].isHighSurrogate())
        --cut;
    return value.left(cut) + QStringLiteral("…");
}

} // namespace dbengine
