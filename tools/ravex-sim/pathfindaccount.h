#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// The Pathfind account its JSON login names: {"operationCode": .., "userCode": .., "uuid": ..}.
namespace ravexsim {

struct LoginError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct PathfindAccount {
    std::string operationCode;
    std::string userCode;
    std::string uuid;

    bool operator==(const PathfindAccount&) const = default;

    // Throws LoginError when BODY is not a JSON object holding the three fields as texts.
    static PathfindAccount read(std::string_view body);
};

} // namespace ravexsim
