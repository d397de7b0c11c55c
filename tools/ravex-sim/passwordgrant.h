#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// An OAuth2 password grant as the token endpoint reads it: a form body
// "password=P&username=U&grant_type=password".
namespace ravexsim {

// A request the endpoint cannot serve; its error code and description go back to the client.
struct GrantError : std::runtime_error {
    GrantError(std::string code, const std::string& description)
        : std::runtime_error(description)
        , error(std::move(code)) {}
    std::string error; // "invalid_request" or "unsupported_grant_type"
};

struct PasswordGrant {
    std::string username;
    std::string password;

    // Throws GrantError when CONTENT_TYPE is not a form, grant_type is not "password", or username
    // or password is missing.
    static PasswordGrant read(std::string_view contentType, const std::string& body);
};

} // namespace ravexsim
