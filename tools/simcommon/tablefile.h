#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

// The table files the simulators answer from: UTF-8 text, one entry a line, "#" starting a
// comment, values %-encoded.
namespace simcommon {

class TableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The whole file; throws TableError when it cannot be read.
std::string readTableFile(const std::filesystem::path& file);

// Calls READ with each line of TEXT up to its "#"; a TableError that READ throws gets
// "WHERE:LINE: " before its text.
void forEachLine(std::string_view text, const std::string& where,
                 const std::function<void(std::string_view)>& read);

// Decodes %XX escapes; throws TableError on a broken escape.
std::string percentDecoded(std::string_view text);

// TEXT with & < > " written as XML entities.
std::string xmlEscaped(std::string_view text);

} // namespace simcommon
