#pragma once

#include "table.h"

#include <chrono>
#include <string>
#include <string_view>

// The body of the registry consultation's answer, as the invoice server gives it.
namespace edocsim {

inline constexpr std::string_view exceptionText = "EspdManNFeException|Erro ao consultar;";
inline constexpr std::size_t longAnswerMinimum = 4000;            // a "longa" answer is longer than this
inline constexpr std::size_t hugeAnswerMinimum = 2 * 1024 * 1024; // an "enorme" one, longer than this
inline constexpr std::size_t deepNesting = 100000;                // the depth of a "profunda" one
inline constexpr std::chrono::milliseconds trickleInterval{100};  // between two bytes of a "gotejante" one

struct Consultation {
    std::string cnpj; // the customer's, digits only
    std::string uf;
};

struct Answer {
    enum class Delivery {
        Whole,   // at once, with its length
        Halfway, // its whole length announced, half of it sent, then the connection closed
        Trickle, // one byte every trickleInterval, without a length
    };

    std::string contentType;
    std::string body;
    std::chrono::milliseconds delay{0};
    Delivery delivery = Delivery::Whole;
    int status = 200;
    std::string location; // where a redirect points
};

// The answer to CONSULTATION for the table line ENTRY (null: the CNPJ is not in the table).
// DH_CONS is the consultation time as the answer shows it; SLOW is the delay of a "lenta" answer.
Answer answerFor(const Entry* entry, const Consultation& consultation, std::string_view dhCons,
                 std::chrono::milliseconds slow);

// Brasília time in the registry's form, 2024-05-10T14:03:00-03:00.
std::string consultationTime(std::chrono::system_clock::time_point when);

using simcommon::xmlEscaped;

} // namespace edocsim
