#pragma once

#include <optional>
#include <string>
#include <string_view>

// The date-times the service speaks: "yyyy-MM-ddThh:mm:ss.zzzZ" in the bodies and the route
// queries, "yyyy-MM-ddThh:mm:ss" (an optional ".zzz" after it) in the route table and the answers.
// Both are naive local date-times: they compare as their "yyyy-MM-ddThh:mm:ss.zzz" text.
namespace ravexsim {

// "yyyy-MM-ddThh:mm:ss.zzz" of TEXT in the form "yyyy-MM-ddThh:mm:ss.zzzZ", when it is one and a
// real date and time.
std::optional<std::string> instanteDoServico(std::string_view text);

// "yyyy-MM-ddThh:mm:ss.zzz" of TEXT in the form "yyyy-MM-ddThh:mm:ss" or "yyyy-MM-ddThh:mm:ss.zzz",
// when it is one and a real date and time.
std::optional<std::string> instanteLocal(std::string_view text);

// The simulator's local clock, now, as "yyyy-MM-ddThh:mm:ss".
std::string agoraLocal();

} // namespace ravexsim
