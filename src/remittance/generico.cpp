#include "remittance/escritores.h"

#include "operations/errors.h"

namespace remessa {

namespace {
[[noreturn]] void indisponivel() {
    throw ops::OperationError(
        QStringLiteral("Remessa do roteirizador genérico e Visilog ainda não disponível."));
}
} // namespace

std::optional<QString> GeraArquivoRemessa(const ops::OperationContext&, const ListaPedidosRoteirizador&) {
    indisponivel();
}

std::optional<QString> GeraArquivoRemessa(const ops::OperationContext&, const ListaClientesRoteirizador&) {
    indisponivel();
}

std::optional<QString> GeraArquivoRemessa(const ops::OperationContext&, const ListaPedidosRastreador&) {
    indisponivel();
}

std::optional<QString> GeraArquivoRemessa(const ops::OperationContext&, const ListaClientesRastreador&) {
    indisponivel();
}

} // namespace remessa
