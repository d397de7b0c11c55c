#pragma once

#include <QtGlobal>

namespace webservices {

// One order of a route, in the route's order.
struct ItemRotaRavex {
    qint64 pedido = 0;         // SEQUENCIAL_PEDIDO
    int ordemCarregamento = 0; // the loading position (the previous item's when the service gave none)
};

} // namespace webservices
