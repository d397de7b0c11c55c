#pragma once

#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

// The failures the simulator is told to give, by resource ("token", "login",
// "grupos-referencia"), read from the --fail option: "RESOURCE=KIND[,RESOURCE=KIND...]".
namespace ravexsim {

struct FailureError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Failure {
    enum class Kind {
        Refuse,    // the resource refuses: success false (a login: 401)
        Http500,   // HTTP 500 with a plain text body
        Slow,      // the usual answer after a delay
        Malformed, // HTTP 200 with a body that is not JSON
    };
    Kind kind = Kind::Refuse;
    std::chrono::milliseconds delay{0};
};

using FailurePlan = std::map<std::string, Failure, std::less<>>;

inline constexpr long long maximumDelayMilliseconds = 60000;

// The resources a failure may be given for.
bool isResource(std::string_view name);

// Reads "grupos-referencia=refuse,token=slow:700"; kinds: refuse, http500, slow:MS, malformed.
// Throws FailureError naming the part it cannot read.
FailurePlan parseFailures(std::string_view text);

} // namespace ravexsim
