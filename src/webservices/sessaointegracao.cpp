#include "webservices/sessaointegracao.h"

#include "webservices/logintegracao.h"

#include <cmath>

namespace webservices {

QString textoChave(double chave) {
    return QString::number(chave, 'f', std::trunc(chave) == chave ? 0 : 6);
}

GravadorLog& gravadorLog(SessaoIntegracao& sessao) {
    if (!sessao.gravador)
        sessao.gravador = std::make_shared<GravadorLog>(sessao.database);
    return *sessao.gravador;
}

} // namespace webservices
