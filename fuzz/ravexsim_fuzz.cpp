// libFuzzer target: what ravex-sim reads from outside, its failure list, the bodies of its two
// logins and of a reference-group registration, and its state file, on any bytes.
#include "contrato.h"
#include "failures.h"
#include "passwordgrant.h"
#include "pathfindaccount.h"
#include "state.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        for (const auto& [resource, failure] : ravexsim::parseFailures(text))
            if (!ravexsim::isResource(resource) || failure.delay.count() > ravexsim::maximumDelayMilliseconds)
                __builtin_trap();
    } catch (const ravexsim::FailureError&) {
    }
    try {
        if (ravexsim::lerCorpo(text, ravexsim::contratoDe("grupos-referencia"))
                .at("nome")
                .get<std::string>()
                .size() > ravexsim::maximumNomeBytes)
            __builtin_trap();
    } catch (const ravexsim::BodyError&) {
    }
    try {
        (void)ravexsim::PasswordGrant::read("application/x-www-form-urlencoded", std::string(text));
    } catch (const ravexsim::GrantError& error) {
        if (error.error != "invalid_request" && error.error != "unsupported_grant_type")
            __builtin_trap();
    }
    try {
        (void)ravexsim::PathfindAccount::read(text);
    } catch (const ravexsim::LoginError&) {
    }
    try {
        const ravexsim::State state = ravexsim::State::fromJson(text);
        // What the simulator writes, it reads back unchanged.
        const std::string written = state.toJson();
        if (ravexsim::State::fromJson(written).toJson() != written)
            __builtin_trap();
    } catch (const ravexsim::StateError&) {
    }
    return 0;
}
