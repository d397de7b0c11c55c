#include "webservices/ravexpedido.h"

#include "operations/memo.h"
#include "webservices/segredos.h"

namespace webservices {

void EnviaPedidoRavex(SessaoIntegracao& sessao, const ParametrosIntegracao&, qint64) {
    MemoProtegido(sessao.memo, sessao.cliente.mascara())
        .exibirLog(QStringLiteral("O envio de pedidos ao Ravex 2.0 ainda não está disponível nesta versão."), ops::CorMemo::Destaque);
}

} // namespace webservices
