#include "webservices/ravexfrota.h"

#include "operations/memo.h"
#include "webservices/segredos.h"

namespace webservices {

void EnviaVeiculoRavex(SessaoIntegracao& sessao, const ParametrosIntegracao&, qint64) {
    MemoProtegido(sessao.memo, sessao.cliente.mascara())
        .exibirLog(QStringLiteral("O cadastro de veículos no Ravex 2.0 ainda não está disponível nesta versão."), ops::CorMemo::Destaque);
}

} // namespace webservices
