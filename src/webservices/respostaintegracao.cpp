#include "webservices/respostaintegracao.h"

#include "webservices/camposjson.h"

namespace webservices {

QString RespostaIntegracao::campo(const QString& nome) const {
    return getCamposJsonString(texto, nome);
}

bool sucessoRavex(const RespostaIntegracao& resposta) {
    return resposta.status == 200 && resposta.campo(QStringLiteral("success")) == QLatin1String("true");
}

} // namespace webservices
