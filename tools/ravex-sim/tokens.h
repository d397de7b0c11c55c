#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

// The bearer tokens handed out by the logins, kept in memory only, each until its expiry.
namespace ravexsim {

class Tokens {
public:
    using Clock = std::chrono::steady_clock;

    explicit Tokens(std::chrono::seconds lifetime);

    // A new random token valid for the lifetime.
    std::string issue();
    // Whether TOKEN was issued and has not expired.
    bool valid(const std::string& token);
    std::chrono::seconds lifetime() const { return lifetime_; }

private:
    std::chrono::seconds lifetime_;
    std::mutex mutex_;
    std::map<std::string, Clock::time_point> expiries_;
};

} // namespace ravexsim
