#pragma once

#include <stdexcept>

namespace webservices {

// The silent abort: raised after a failure was already reported in the memo, it ends the whole
// run; the run's handler logs it without telling the user again.
class OperacaoAbortada : public std::runtime_error {
public:
    OperacaoAbortada()
        : std::runtime_error("Operation aborted") {}
};

} // namespace webservices
