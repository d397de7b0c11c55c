/*
 * Checks the conversion of numbers, dates and variants to text under system-style format strings.
 * The Brazilian locale is passed explicitly to the formatting calls, so the expected separators do
 * not depend on the machine's settings.
 */
#include "displayformat.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);

struct NumberCase {
    const char* format;
    double value;
    const char* text;
};

// Runs once for each NumberCase in the list below.
class FormatFloatTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(FormatFloatTest, FormatsLikeTheSystem) {
    EXPECT_EQ(ui::formatFloat(QString::fromUtf8(GetParam().format), GetParam().value, brazil),
              QString::fromUtf8(GetParam().text));
}

// Halves round away from zero (2.5 gives 3, not the even 2). A negative that rounds to zero loses
// its sign: -0.001 gives "0,00". Each # after the point is dropped when not needed, while 0 forces
// a digit, so 7 under "000" becomes "007".
INSTANTIATE_TEST_SUITE_P(
    Formats, FormatFloatTest,
    ::testing::Values(NumberCase{"##,##0", 1234567, "1.234.567"}, NumberCase{"##,##0", 0.4, "0"},
                      NumberCase{"##,##0", 2.5, "3"}, NumberCase{"##,##0.00", 1234.5, "1.234,50"},
                      NumberCase{"##,##0.00", -1234.567, "-1.234,57"},
                      NumberCase{"##,##0.00", -0.001, "0,00"}, NumberCase{"##,##0.00", 0, "0,00"},
                      NumberCase{"Total:,0", 3, "Total:3"}, NumberCase{"Total:,0", 12345, "Total:12.345"},
                      NumberCase{"0.##", 2.5, "2,5"}, NumberCase{"0.##", 2, "2"},
                      NumberCase{"000", 7, "007"}));

// "mm" is ambiguous: it means the month in a date but minutes after "hh", while "nn" always means
// minutes. Qt wants MM and mm respectively.
TEST(DateFormatTest, SystemDateFormatsBecomeQtFormats) {
    EXPECT_EQ(ui::qtDateFormat(QStringLiteral("dd/mm/yyyy")), QStringLiteral("dd/MM/yyyy"));
    EXPECT_EQ(ui::qtDateFormat(QStringLiteral("dd/mm/yyyy hh:nn")), QStringLiteral("dd/MM/yyyy hh:mm"));
    EXPECT_EQ(ui::qtDateFormat(QStringLiteral("dd/mm/yyyy hh:mm:ss")), QStringLiteral("dd/MM/yyyy hh:mm:ss"));
}

// Without a format the value's type decides: midnight drops the time, other times keep it, and
// integers are not grouped. A null gives an empty text, and a string ignores a number format.
TEST(FormatValueTest, ValuesByTypeAndFormat) {
    const QDateTime midnight(QDate(2024, 3, 5), QTime(0, 0));
    const QDateTime afternoon(QDate(2024, 3, 5), QTime(14, 30, 15));
    EXPECT_EQ(ui::formatValue(QVariant(), QStringLiteral("##,##0"), brazil), QString());
    EXPECT_EQ(ui::formatValue(midnight, {}, brazil), QStringLiteral("05/03/2024"));
    EXPECT_EQ(ui::formatValue(afternoon, {}, brazil), QStringLiteral("05/03/2024 14:30:15"));
    EXPECT_EQ(ui::formatValue(afternoon, QStringLiteral("dd/mm/yyyy"), brazil), QStringLiteral("05/03/2024"));
    EXPECT_EQ(ui::formatValue(qlonglong(123456), {}, brazil), QStringLiteral("123456"));
    EXPECT_EQ(ui::formatValue(qlonglong(123456), QStringLiteral("##,##0"), brazil),
              QStringLiteral("123.456"));
    EXPECT_EQ(ui::formatValue(1234.25, {}, brazil), QStringLiteral("1234,25"));
    EXPECT_EQ(ui::formatValue(QStringLiteral("texto"), QStringLiteral("##,##0"), brazil),
              QStringLiteral("texto"));
}

} // namespace
