/*
 * Converts values in both directions: forBinding() prepares a parameter for the driver,
 * fromEngine() types a value read from a result. Both treat empty texts and blobs as null and give
 * truth values as 1 or 0. Dates leave as text through canonicalText() and come back through
 * parseDateTime(), so those two must agree on the form.
 */
#include "values.h"

#include "errors.h"

#include <cmath>
#include <limits>

namespace dbengine::values {

namespace {

const QString canonicalFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// "YYYY-MM-DD HH:MM:SS", read by hand: data sets read many of them.
std::optional<QDateTime> parseCanonical(const QString& text) {
    if (text.size() != 19 || text[4] != u'-' || text[7] != u'-' || text[10] != u' ' || text[13] != u':' ||
        text[16] != u':')
        return std::nullopt;
    const auto number = [&text](int from, int length) {
        int value = 0;
        for (int i = from; i < from + length; ++i) {
            const int digit = text[i].unicode() - u'0';
            if (digit < 0 || digit > 9)
                return -1;
            value = value * 10 + digit;
        }
        return value;
    };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

// Bool is not in the list: both callers turn it into 1 or 0 before asking.
bool isWholeNumberType(int type) {
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

QDateTime atMidnight(const QDate& date) {
    return QDateTime(date, QTime(0, 0));
}

} // namespace

QString canonicalText(const QDateTime& dateTime) {
    return dateTime.toString(canonicalFormat);
}

std::optional<QDateTime> parseDateTime(const QString& text, bool strict) {
    // Strict reading ends here either way; only the lenient one tries the ISO forms below.
    if (auto canonical = parseCanonical(text); canonical || strict)
        return canonical;
    // Trimmed before the replacement, or outer blanks would turn into T as well: " 2024-05-01
    // 10:20" becomes 2024-05-01T10:20.
    QString iso = text.trimmed();
    iso.replace(u' ', u'T');
    const QDateTime parsed = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (parsed.isValid())
        return parsed;
    const QDate date = QDate::fromString(text.trimmed(), Qt::ISODate);
    if (date.isValid())
        return atMidnight(date);
    return std::nullopt;
}

BindValue forBinding(const QVariant& value, const QString& parameterName) {
    if (!value.isValid() || value.isNull())
        return {};
    const int type = value.typeId();
    if (type == QMetaType::Bool)
        return {BindKind::Integer, qlonglong(value.toBool() ? 1 : 0)};
    // Above 9223372036854775807 the value does not fit the signed type, so it goes as a double,
    // with about 15 exact digits. This test must come before the one for whole numbers, which
    // would take the value too.
    if (type == QMetaType::ULongLong &&
        value.toULongLong() > qulonglong(std::numeric_limits<qlonglong>::max()))
        return {BindKind::Decimal, value.toDouble()};
    if (isWholeNumberType(type))
        return {BindKind::Integer, value.toLongLong()};
    switch (type) {
    case QMetaType::Float:
    case QMetaType::Double:
        return {BindKind::Decimal, value.toDouble()};
    case QMetaType::QString:
    case QMetaType::QChar:
        // Texts leave the switch for the shared end of the function, where an empty one becomes
        // null.
        break;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return bytes.isEmpty() ? BindValue{} : BindValue{BindKind::Blob, bytes};
    }
    case QMetaType::QDate: {
        const QDate date = value.toDate();
        // A date alone gets midnight, so 2024-05-01 is bound as 2024-05-01 00:00:00 and compares
        // with full date-times as text.
        return date.isValid() ? BindValue{BindKind::DateTime, canonicalText(atMidnight(date))} : BindValue{};
    }
    case QMetaType::QDateTime: {
        const QDateTime dateTime = value.toDateTime();
        return dateTime.isValid() ? BindValue{BindKind::DateTime, canonicalText(dateTime)} : BindValue{};
    }
    default:
        throw DatabaseError(QStringLiteral("Parameter '%1' has a value of an unsupported type (%2)")
                                .arg(parameterName, QString::fromLatin1(value.typeName())));
    }
    const QString text = value.toString();
    return text.isEmpty() ? BindValue{} : BindValue{BindKind::Text, text};
}

QVariant fromEngine(const QVariant& value, ColumnKind kind) {
    if (!value.isValid() || value.isNull())
        return {};
    const int type = value.typeId();
    if (type == QMetaType::Bool) // truth values are numbers, as on SQLite
        return qlonglong(value.toBool() ? 1 : 0);
    // A whole number in a decimal column becomes a double, so the column does not mix two types
    // from row to row.
    if (isWholeNumberType(type))
        return kind == ColumnKind::Decimal ? QVariant(value.toDouble()) : QVariant(value.toLongLong());
    switch (type) {
    case QMetaType::Float:
    case QMetaType::Double: {
        const double number = value.toDouble();
        // In an integer column 3.0 becomes 3, while 3.5 stays a double. Below 9.0e15 a double
        // still holds every whole number exactly; larger ones are left as they are.
        if (kind == ColumnKind::Integer && std::trunc(number) == number && std::abs(number) < 9.0e15)
            return qlonglong(number);
        return number;
    }
    case QMetaType::QString: {
        const QString text = value.toString();
        if (text.isEmpty())
            return {};
        if (kind == ColumnKind::DateTime || kind == ColumnKind::Computed) {
            // A computed column has no declared type, so only the exact 19-character form counts
            // as a date there and 2024-05-01 stays text. A DateTime column also accepts the ISO
            // forms.
            if (const auto dateTime = parseDateTime(text, kind != ColumnKind::DateTime))
                return *dateTime;
        }
        return text;
    }
    case QMetaType::QByteArray:
        return value.toByteArray().isEmpty() ? QVariant() : value;
    case QMetaType::QDate:
        return atMidnight(value.toDate());
    default:
        return value;
    }
}

} // namespace dbengine::values
