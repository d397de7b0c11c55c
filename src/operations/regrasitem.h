#pragma once

#include <QString>

// The rules of an order item's volumes, weight and value, as SQL expressions in the portable form
// over an item I (VORTA_VEN.ITEM_PEDIDO) and its product PR (VORTA_VEN.PRODUTO; when it is
// outer-joined, a missing product weighs nothing). The order lists sum them by order and the
// remittance files write them, so an order weighs and counts the same on the screen and in the
// files.
namespace ops {

// Which shipped items count their shipped quantity as volumes.
enum class VolumesExpedidos {
    Todos,     // every shipped item (EXPEDIDO = 1)
    SemGranel, // the shipped items not shipped in bulk (MODO_EMBARQUE "B")
};

// Whether an item's value is rounded to cents.
enum class ArredondamentoValor {
    Centavos, // each item before it is summed
    Nenhum,   // as computed; whoever writes it rounds the total
};

// Volumes of an item. A shipped item (as EXPEDIDOS says) counts its shipped quantity, else its
// quantity; one sold by unit ("U") its quantity; a weighed one its quantity in average units, at
// least 1, also when nothing gives it an average weight.
QString volumesItemSql(VolumesExpedidos expedidos);

// An item's weight in kilograms; summed over the order's items it is the order lists' TOTAL_PESO.
QString pesoItemSql();

// The weight of an item whose product is classified "CCO", 0 for any other.
QString pesoCcoItemSql();

// An item's value (0 when there is none to compute), rounded as ARREDONDAMENTO says.
QString valorItemSql(ArredondamentoValor arredondamento);

} // namespace ops
