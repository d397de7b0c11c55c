#pragma once

#include "dbengine_export.h"

#include <QString>
#include <stdexcept>

namespace dbengine {

// Every failure of the database layer: the engine's own message, unchanged, plus the statement
// that failed (when there was one) for support.
class DBENGINE_API DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const QString& message, const QString& statement = {});
    QString message() const { return message_; }
    QString statement() const { return statement_; }

private:
    QString message_;
    QString statement_;
};

// How many characters of a value a message shows.
constexpr qsizetype shownValueLength = 200;

// VALUE as a message echoes it: cut to LIMIT characters (a character pair is never split) with
// "…" after the cut, so that an argument of any size gives a message of a few lines at most.
DBENGINE_API QString shownValue(const QString& value, qsizetype limit = shownValueLength);

} // namespace dbengine
