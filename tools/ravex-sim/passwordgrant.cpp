/*
 * Reads a token request's form body into a user name and password. The checks run in order:
 * content type, grant type, then the credentials, and the first that fails decides the error code
 * sent back.
 */
#include "passwordgrant.h"

#include "text.h"

#include <httplib.h>

#include <optional>

namespace ravexsim {

namespace {

// Params is a multimap and find gives one match, so callers count the name to catch repeats.
std::optional<std::string> field(const httplib::Params& form, const std::string& name) {
    const auto found = form.find(name);
    return found == form.end() ? std::nullopt : std::optional(found->second);
}

} // namespace

PasswordGrant PasswordGrant::read(std::string_view contentType, const std::string& body) {
    // A prefix test, so "; charset=utf-8" may follow the type.
    if (!startsWithIgnoringCase(contentType, "application/x-www-form-urlencoded"))
        throw GrantError("invalid_request", "the body must be application/x-www-form-urlencoded");
    httplib::Params form;
    httplib::detail::parse_query_text(body, form);
    if (form.count("grant_type") != 1 || field(form, "grant_type") != "password")
        throw GrantError("unsupported_grant_type", "only grant_type=password is served");
    auto username = field(form, "username");
    auto password = field(form, "password");
    // Both optionals are tested here, before they are dereferenced below. An empty value still
    // counts as given.
    if (!username || !password || form.count("username") != 1 || form.count("password") != 1)
        throw GrantError("invalid_request", "username and password are required, once each");
    return {std::move(*username), std::move(*password)};
}

} // namespace ravexsim
