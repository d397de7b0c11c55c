#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// The failures the simulator is told to give, by resource ("token", "login", "grupos-referencia",
// "pedidos", ...), read from the --fail option: "RESOURCE=KIND[@N][,RESOURCE=KIND[@N]...]".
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
    std::optional<long long> onlyRequest; // "@N": only the N-th request of the resource, counted from 1

    // Whether the REQUEST-th request of the resource (counted from 1) gets the failure.
    bool hits(long long request) const { return !onlyRequest || *onlyRequest == request; }
};

using FailurePlan = std::map<std::string, Failure, std::less<>>;

inline constexpr long long maximumDelayMilliseconds = 60000;
inline constexpr long long maximumRequestNumber = 1000000000;

// The resources a failure may be given for.
bool isResource(std::string_view name);

// Reads "grupos-referencia=refuse,token=slow:700,itens-pedido=refuse@3"; kinds: refuse, http500,
// slow:MS, malformed; "@N" (N from 1) limits the failure to the N-th request of the resource.
// Throws FailureError naming the part it cannot read.
FailurePlan parseFailures(std::string_view text);

} // namespace ravexsim
