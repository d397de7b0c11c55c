#pragma once

#include "connectiontarget.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>

// How values cross between the application and the engines.
namespace dbengine::values {

// Dates on SQLite are text in this form, always with the time, so that they compare as text.
QString canonicalText(const QDateTime& dateTime);
// Text in the canonical form (STRICT), or any of the usual ISO forms, as a local date-time.
std::optional<QDateTime> parseDateTime(const QString& text, bool strict);

enum class BindKind { Null, Integer, Decimal, Text, DateTime, Blob };

struct BindValue {
    BindKind kind = BindKind::Null;
    QVariant value; // what the driver gets
};

// An application value as the engine takes it. Empty texts and blobs are null, as in the host's
// database. Throws DatabaseError for a kind of value that cannot be bound.
BindValue forBinding(const QVariant& value, const QString& parameterName);

// What a column holds, as far as its declared type tells. Computed: a SQLite expression, without
// a declared type, whose texts in the canonical date form are dates.
enum class ColumnKind { Any, Computed, DateTime, Decimal, Integer };

// A value read from the engine in the data set's typing: integers qlonglong, decimals double,
// dates QDateTime, texts QString, blobs QByteArray, empty values null.
QVariant fromEngine(const QVariant& value, ColumnKind kind);

} // namespace dbengine::values
