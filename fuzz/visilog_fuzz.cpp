// The reader of the Visilog route service's answer over any text: it either gives routes or
// refuses the answer with an OperationError; nothing else may happen.
#include "operations/errors.h"
#include "operations/importacaovisilog.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString texto = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const ops::RetornoRotas retorno = ops::leRotasVisilog(texto);
        // Every order carries its route's plate and a loading position counted from the route's size.
        for (const ops::Rota& rota : retorno.rotas)
            for (const ops::PedidoRota& pedido : rota.pedidos)
                if (pedido.placa != rota.placa || !pedido.ordemCarregamento || !pedido.codigoRota)
                    std::abort();
    } catch (const ops::OperationError&) {
    }
    return 0;
}
