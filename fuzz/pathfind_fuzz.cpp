// Pathfind's return reader, both order records (classic and trip monitoring), over any bytes: it
// either gives routes or refuses the file with an OperationError; nothing else may happen.
#include "operations/errors.h"
#include "operations/importacaoleitura.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const bool monitoramento : {false, true}) {
        try {
            const ops::RetornoRotas retorno =
                ops::lePathfind(bytes, QStringLiteral("windows-1252"), monitoramento);
            // A file read whole begins with a header, so it has a route, and is kept byte for byte.
            if (retorno.rotas.empty() || retorno.arquivo != bytes)
                std::abort();
        } catch (const ops::OperationError&) {
        }
    }
    return 0;
}
