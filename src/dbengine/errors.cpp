#include "errors.h"

namespace dbengine {

DatabaseError::DatabaseError(const QString& message, const QString& statement)
    : std::runtime_error(message.toStdString())
    , message_(message)
    , statement_(statement) {}

} // namespace dbengine
