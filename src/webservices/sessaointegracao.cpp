#include "webservices/sessaointegracao.h"

#include <cmath>

namespace webservices {

QString textoChave(double chave) {
    return QString::number(chave, 'f', std::trunc(chave) == chave ? 0 : 6);
}

} // namespace webservices
