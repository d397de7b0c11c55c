/*
 * Reads table text and converts single values for the simulators. A caller loads a file whole,
 * walks it line by line with its own reader function, and decodes each value after splitting the
 * line, so that an escaped separator or "#" stays part of the value. Failures travel as
 * TableError, and the line walker puts the position in front of the message.
 */
#include "tablefile.h"

#include <fstream>
#include <sstream>

namespace simcommon {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string readTableFile(const std::filesystem::path& file) {
    std::ifstream input(file, std::ios::binary);
    if (!input)
        throw TableError(file.string() + ": cannot be read");
    std::ostringstream text;
    text << input.rdbuf();
    return text.str();
}

void forEachLine(std::string_view text, const std::string& where,
                 const std::function<void(std::string_view)>& read) {
    int lineNumber = 0;
    std::istringstream stream{std::string(text)};
    for (std::string line; std::getline(stream, line);) {
        // Blank and comment-only lines count too, so the number in an error matches the file.
        ++lineNumber;
        try {
            read(std::string_view(line).substr(0, line.find('#')));
        } catch (const TableError& error) {
            throw TableError(where + ":" + std::to_string(lineNumber) + ": " + error.what());
        }
    }
}

std::string percentDecoded(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        // Two characters must follow the sign: "%4" at the end throws, while "%C3" gives the byte
        // 12 * 16 + 3 = 195.
        const int high = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(text[i + 2]) : -1;
        if (low < 0)
            throw TableError("broken %-escape in \"" + std::string(text) + "\"");
        decoded += char(high * 16 + low);
        // Skips both digits, so decoded text is not scanned again: "%2541" gives "%41".
        i += 2;
    }
    return decoded;
}

std::string xmlEscaped(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

} // namespace simcommon
