#pragma once

#include "registro.h"

#include <vector>

// An order registered with the service, with the items registered under it.
namespace ravexsim {

struct Pedido {
    Registro registro;
    std::vector<Registro> itens;
};

} // namespace ravexsim
