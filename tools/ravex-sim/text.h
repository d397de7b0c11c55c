#pragma once

#include <algorithm>
#include <cctype>
#include <string_view>

namespace ravexsim {

// Whether TEXT begins with PREFIX, ASCII letters compared without regard to case (header values).
inline bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

} // namespace ravexsim
