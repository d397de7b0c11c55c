/*
 * Validates date-time texts and brings them to one 23-character form that compares as text.
 * instanteDoServico drops the final Z and instanteLocal adds missing milliseconds; both then go
 * through checked. No time zone is converted.
 */
#include "datahora.h"

#include <chrono>
#include <ctime>

namespace ravexsim {

namespace {

constexpr std::string_view pattern = "dddd-dd-ddTdd:dd:dd.ddd";

bool fits(std::string_view text) {
    if (text.size() != pattern.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (pattern[i] == 'd' ? !digit : text[i] != pattern[i])
            return false;
    }
    return true;
}

// Requires digits throughout the range, which fits has established before checked calls this.
int number(std::string_view text, std::size_t from, std::size_t length) {
    int value = 0;
    for (std::size_t i = from; i < from + length; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

std::optional<std::string> checked(std::string_view text) {
    if (!fits(text))
        return std::nullopt;
    // ok() knows month lengths and leap years: 2024-02-29 passes, 2023-02-29 does not. A leap
    // second, 60, is refused below.
    const std::chrono::year_month_day day{std::chrono::year(number(text, 0, 4)),
                                          std::chrono::month(static_cast<unsigned>(number(text, 5, 2))),
                                          std::chrono::day(static_cast<unsigned>(number(text, 8, 2)))};
    if (!day.ok() || number(text, 11, 2) > 23 || number(text, 14, 2) > 59 || number(text, 17, 2) > 59)
        return std::nullopt;
    return std::string(text);
}

} // namespace

std::optional<std::string> instanteDoServico(std::string_view text) {
    if (text.empty() || text.back() != 'Z')
        return std::nullopt;
    return checked(text.substr(0, text.size() - 1));
}

std::optional<std::string> instanteLocal(std::string_view text) {
    // Four characters less than the pattern is 19, the form without ".ddd".
    if (text.size() == pattern.size() - 4)
        return checked(std::string(text) + ".000");
    return checked(text);
}

std::string agoraLocal() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's tm rather than a shared one, so concurrent calls do not
    // disturb each other.
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

} // namespace ravexsim
