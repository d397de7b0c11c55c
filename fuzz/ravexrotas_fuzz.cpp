// The answers of the Ravex route retrieval, read as routes and as route orders: any bytes give
// records or the refusal, never anything else; every route read has a valid id, a plate of at most
// 20 characters and a distance within range, every order a key above 0 and a position from 0.
#include "webservices/ravexrotasleitura.h"
#include "webservices/valoresravex.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        for (const webservices::RotaRavex& rota : webservices::leRotasRavex(bytes))
            if (!webservices::idRavexValido(rota.id) || rota.placa.size() > 20 || !(rota.distanciaKm >= 0) ||
                rota.distanciaKm > 1e9)
                std::abort();
    } catch (const webservices::RespostaRotasInvalida&) {
    }
    try {
        for (const webservices::ItemRotaRavex& item : webservices::leItensRotaRavex(bytes))
            if (item.pedido <= 0 || item.ordemCarregamento < 0)
                std::abort();
    } catch (const webservices::RespostaRotasInvalida&) {
    }
    return 0;
}
