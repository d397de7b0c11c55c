/*
 * Turns a login body into an account, or into a LoginError at the first field that is missing or
 * not a text.
 */
#include "pathfindaccount.h"

#include <nlohmann/json.hpp>

namespace ravexsim {

PathfindAccount PathfindAccount::read(std::string_view body) {
    // Parsed without exceptions: broken JSON comes back discarded and ends in the same LoginError
    // as a non-object.
    const nlohmann::json document = nlohmann::json::parse(body, nullptr, false);
    if (document.is_discarded() || !document.is_object())
        throw LoginError("the body is not a JSON object");
    const auto text = [&document](const char* name) {
        const auto found = document.find(name);
        if (found == document.end() || !found->is_string())
            throw LoginError(std::string(name) + " must be a text");
        return found->get<std::string>();
    };
    return {text("operationCode"), text("userCode"), text("uuid")};
}

} // namespace ravexsim
