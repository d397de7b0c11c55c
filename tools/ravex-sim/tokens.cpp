/*
 * Keeps a mutex-guarded map from random hex token to expiry on the steady clock; issuing adds an
 * entry and sweeps out expired ones, while checking just looks up, so an expired entry stays until
 * the next issue.
 */
#include "tokens.h"

#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace ravexsim {

namespace {

std::string randomHex() {
    std::array<unsigned char, 24> bytes{};
    if (RAND_bytes(bytes.data(), int(bytes.size())) != 1)
        throw std::runtime_error("no random bytes for a token");
    constexpr const char* digits = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : bytes) {
        // High half first: byte 0x3A becomes "3a", and 24 bytes give 48 characters.
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

} // namespace

Tokens::Tokens(std::chrono::seconds lifetime)
    : lifetime_(lifetime) {}

std::string Tokens::issue() {
    std::string token = randomHex();
    const Clock::time_point now = Clock::now();
    const std::lock_guard lock(mutex_);
    std::erase_if(expiries_, [now](const auto& entry) { return entry.second <= now; });
    expiries_[token] = now + lifetime_;
    return token;
}

bool Tokens::valid(const std::string& token) {
    const std::lock_guard lock(mutex_);
    const auto found = expiries_.find(token);
    return found != expiries_.end() && Clock::now() < found->second;
}

} // namespace ravexsim
