// Roadnet's return reader over any bytes: it either gives routes or refuses the file with an
// OperationError; nothing else may happen.
#include "operations/errors.h"
#include "operations/importacaoleitura.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const ops::RetornoRotas retorno = ops::leRoadnet(bytes, QStringLiteral("windows-1252"));
        // Every route of a file read whole holds the orders of its lines.
        if (retorno.rotas.empty() || retorno.arquivo != bytes)
            std::abort();
        for (const ops::Rota& rota : retorno.rotas)
            if (rota.pedidos.empty())
                std::abort();
    } catch (const ops::OperationError&) {
    }
    return 0;
}
