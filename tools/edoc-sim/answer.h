#pragma once

#include "table.h"

#include <chrono>
#include <string>
#include <string_view>

// The body of the registry consultation's answer, as the invoice server gives it.
namespace edocsim {

inline constexpr std::string_view exceptionText = "EspdManNFeException|Erro ao consultar;";
inline constexpr std::size_t longAnswerMinimum = 4000; // a "longa" answer is longer than this

struct Consultation {
    std::string cnpj; // the customer's, digits only
    std::string uf;
};

struct Answer {
    std::string contentType;
    std::string body;
    std::chrono::milliseconds delay{0};
};

// The answer to CONSULTATION for the table line ENTRY (null: the CNPJ is not in the table).
// DH_CONS is the consultation time as the answer shows it; SLOW is the delay of a "lenta" answer.
Answer answerFor(const Entry* entry, const Consultation& consultation, std::string_view dhCons,
                 std::chrono::milliseconds slow);

// Brasília time in the registry's form, 2024-05-10T14:03:00-03:00.
std::string consultationTime(std::chrono::system_clock::time_point when);

std::string xmlEscaped(std::string_view text);

} // namespace edocsim
