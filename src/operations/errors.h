#pragma once

#include "dbengine/errors.h"

#include <QString>
#include <stdexcept>

// The errors an operation raises besides the database's own (dbengine::DatabaseError, the
// server's message unchanged). The command line maps each kind to its exit status: usage 2,
// everything else 1.
namespace ops {

// An error whose text is meant for the user as it stands ("Empresa 7 não encontrada.").
class OperationError : public std::runtime_error {
public:
    explicit OperationError(const QString& message)
        : std::runtime_error(message.toStdString())
        , message_(message) {}
    QString message() const { return message_; }

private:
    QString message_;
};

// The operation was asked for in a way it cannot take (a missing or malformed argument).
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString& message)
        : std::runtime_error(message.toStdString())
        , message_(message) {}
    QString message() const { return message_; }

private:
    QString message_;
};

} // namespace ops
