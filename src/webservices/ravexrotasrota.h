#pragma once

#include <QString>

namespace webservices {

// One route of the planner's answer, as the retrieval imports it.
struct RotaRavex {
    QString id;              // the route's id in Ravex (ID_INTEGRACAO_RAVEX of its manifest)
    QString placa;           // the vehicle's plate as the service wrote it
    double distanciaKm = 0;  // the adjusted distance, in kilometres
};

} // namespace webservices
