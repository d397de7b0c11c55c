// libFuzzer target: what ravex-sim reads from outside, its failure list, the body of a
// reference-group registration and its state file, on any bytes.
#include "failures.h"
#include "gruporeferencia.h"
#include "state.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        for (const auto& [resource, failure] : ravexsim::parseFailures(text))
            if (!ravexsim::isResource(resource) ||
                failure.delay.count() > ravexsim::maximumDelayMilliseconds)
                __builtin_trap();
    } catch (const ravexsim::FailureError&) {
    }
    try {
        if (ravexsim::readGrupoReferencia(text).size() > ravexsim::maximumNomeBytes)
            __builtin_trap();
    } catch (const ravexsim::BodyError&) {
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
