// libFuzzer target: what visilog-sim reads from outside, its table file and the envelopes of the
// requests it is sent, on any bytes.
#include "soap.h"
#include "table.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const visilogsim::Table table = visilogsim::Table::parse(text);
        // Whatever a table holds, its routes are written as JSON.
        (void)visilogsim::routesJson(table.routesBetween(
            visilogsim::Date{std::chrono::year(1), std::chrono::January, std::chrono::day(1)},
            visilogsim::Date{std::chrono::year(9999), std::chrono::December, std::chrono::day(31)}));
    } catch (const visilogsim::TableError&) {
    }
    try {
        const visilogsim::Call call = visilogsim::readCall(text);
        if (call.operation == nullptr || call.values.size() != call.operation->parameters.size())
            __builtin_trap();
        (void)visilogsim::resultEnvelope(*call.operation, call.values.front());
    } catch (const visilogsim::RequestError&) {
    }
    return 0;
}
