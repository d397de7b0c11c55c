/*
 * Turns raw values into the text a grid shows. formatValue picks the route by the type stored in
 * the variant: dates go through qtDateFormat, numbers with a format through formatFloat, and the
 * rest through plain conversions. The format string is parsed again on each call and nothing is
 * kept between calls, so the result depends on the arguments alone.
 */
#include "displayformat.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>

namespace ui {

namespace {

bool isDigitPlaceholder(QChar c) {
    return c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char(',') || c == QLatin1Char('.');
}

struct NumberPattern {
    QString prefix;
    QString suffix;
    bool grouping = false;
    int minIntegerDigits = 0;
    int minDecimals = 0;
    int maxDecimals = 0;
};

// Takes the first unbroken run of placeholders as the number and the text on either side as prefix
// and suffix. "##,##0.00" gives grouping, one integer digit and exactly two decimals; "0.0#" gives
// one to two decimals.
NumberPattern parsePattern(const QString& format) {
    NumberPattern pattern;
    qsizetype first = 0;
    while (first < format.size() && !isDigitPlaceholder(format[first])) {
        ++first;
    }
    qsizetype last = first;
    while (last < format.size() && isDigitPlaceholder(format[last])) {
        ++last;
    }
    pattern.prefix = format.left(first);
    pattern.suffix = format.mid(last);
    bool decimals = false;
    for (const QChar c : format.mid(first, last - first)) {
        if (c == QLatin1Char('.')) {
            decimals = true;
        } else if (c == QLatin1Char(',')) {
            // A comma counts as grouping only before the point; once set, the flag stays set.
            pattern.grouping = pattern.grouping || !decimals;
        } else if (decimals) {
            ++pattern.maxDecimals;
            pattern.minDecimals += c == QLatin1Char('0') ? 1 : 0;
        } else if (c == QLatin1Char('0')) {
            ++pattern.minIntegerDigits;
        }
    }
    return pattern;
}

// Expects bare digits, without sign or decimals. The distance to the right end decides where a
// separator goes: "1234567" gets one before '2' (six digits left) and one before '5' (three left).
QString groupDigits(const QString& digits, const QString& separator) {
    QString grouped;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped += separator;
        }
        grouped += digits[i];
    }
    return grouped;
}

// Midnight counts as no time at all, so a moment at exactly 00:00:00 is shown as a date only.
bool hasTime(const QDateTime& value) {
    return value.time().isValid() && value.time() != QTime(0, 0);
}

} // namespace

QString formatFloat(const QString& format, double value, const QLocale& locale) {
    const NumberPattern pattern = parsePattern(format);
    // The magnitude is rounded, halves going up, and the sign is added at the end. With
    // "##,##0.00", -1234.5 becomes "1234.50", is split into "1234" and "50", and ends as
    // "-1.234,50" in a locale with those separators.
    const double rounded = std::round(std::abs(value) * std::pow(10.0, pattern.maxDecimals)) /
                           std::pow(10.0, pattern.maxDecimals);
    QString text = QString::number(rounded, 'f', pattern.maxDecimals);
    QString integerPart = text.section(QLatin1Char('.'), 0, 0);
    QString decimalPart = text.section(QLatin1Char('.'), 1, 1);
    // Drops only the zeros that '#' made optional: 2.5 under "0.0#" starts as "50" and ends as
    // "5".
    while (decimalPart.size() > pattern.minDecimals && decimalPart.endsWith(QLatin1Char('0'))) {
        decimalPart.chop(1);
    }
    // Without a '0' before the point a lone zero is left out, so 0.5 under "#.00" starts at the
    // decimal point. When no decimals remain the zero stays, or the text would be empty.
    if (integerPart == QLatin1String("0") && pattern.minIntegerDigits == 0 && !decimalPart.isEmpty()) {
        integerPart.clear();
    }
    // Padding comes before grouping so that the added zeros are grouped too: 5 under "0,000"
    // becomes "0005", then "0.005" with a dot as separator.
    integerPart = integerPart.rightJustified(pattern.minIntegerDigits, QLatin1Char('0'));
    QString number = pattern.grouping ? groupDigits(integerPart, locale.groupSeparator()) : integerPart;
    if (!decimalPart.isEmpty()) {
        number += locale.decimalPoint() + decimalPart;
    }
    // Testing the rounded value keeps a minus sign off a shown zero, as with -0.004 at two
    // decimals.
    const bool negative = value < 0 && rounded != 0;
    return pattern.prefix + (negative ? locale.negativeSign() : QString()) + number + pattern.suffix;
}

// Works on runs of the same letter, ignoring case: "dd/mm/yyyy hh:nn" becomes "dd/MM/yyyy hh:mm".
QString qtDateFormat(const QString& format) {
    QString result;
    bool afterHour = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i].toLower();
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run].toLower() == c) {
            ++run;
        }
        const QString token = format.mid(i, run);
        if (c == QLatin1Char('m')) {
            // After an hour, one or two m's are minutes; a longer run is still a month, as in
            // "mmm".
            result += afterHour && run <= 2 ? token.toLower() : token.toUpper();
        } else if (c == QLatin1Char('n')) {
            result += QString(run, QLatin1Char('m'));
        } else if (c == QLatin1Char('d') || c == QLatin1Char('y') || c == QLatin1Char('h') ||
                   c == QLatin1Char('s')) {
            result += token.toLower();
        } else {
            result += token;
        }
        if (c == QLatin1Char('h')) {
            afterHour = true;
        } else if (c != QLatin1Char(':') && c != QLatin1Char(' ') && c != QLatin1Char('m')) {
            // Any other token ends the time part, so in "hh:mm dd/mm" the 'd' makes the last "mm"
            // a month again.
            afterHour = false;
        }
        i += run;
    }
    return result;
}

QString formatValue(const QVariant& value, const QString& format, const QLocale& locale) {
    if (value.isNull()) {
        return {};
    }
    switch (value.metaType().id()) {
    case QMetaType::QDateTime:
    case QMetaType::QDate: {
        const QDateTime moment = value.toDateTime();
        if (!format.isEmpty()) {
            return moment.toString(qtDateFormat(format));
        }
        return moment.toString(hasTime(moment) ? QStringLiteral("dd/MM/yyyy hh:mm:ss")
                                               : QStringLiteral("dd/MM/yyyy"));
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return format.isEmpty() ? value.toString() : formatFloat(format, value.toDouble(), locale);
    case QMetaType::Double:
    case QMetaType::Float:
        if (format.isEmpty()) {
            // A copy is changed because the caller's locale is const. Fifteen significant digits
            // hide binary noise: 0.1 + 0.2 shows as 0.3.
            QLocale plain = locale;
            plain.setNumberOptions(QLocale::OmitGroupSeparator);
            return plain.toString(value.toDouble(), 'g', 15);
        }
        return formatFloat(format, value.toDouble(), locale);
    default:
        return value.toString();
    }
}

} // namespace ui
