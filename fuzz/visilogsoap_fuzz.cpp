// libFuzzer target: the reading of the Visilog route service's answers (a SOAP envelope with the
// result or a fault) and of its WSDL description, and the "T" rule, on any bytes.
#include "operations/errors.h"
#include "operations/servicovisilog.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const char* operacao : {"getRotasPer", "getRotas", "deletePedidosLote"}) {
        try {
            const ops::RespostaSoap resposta = ops::leRespostaSoap(bytes, QString::fromLatin1(operacao));
            // The T rule never makes a text longer.
            if (ops::semPrefixoVisilog(resposta.texto).size() > resposta.texto.size())
                __builtin_trap();
        } catch (const ops::OperationError& erro) {
            // The excerpt of what could not be read stays short.
            if (erro.message().size() > 400)
                __builtin_trap();
        }
    }
    try {
        const QString endereco = ops::enderecoDaDescricaoVisilog(bytes);
        if (!endereco.startsWith(QStringLiteral("http"), Qt::CaseInsensitive))
            __builtin_trap();
    } catch (const ops::OperationError&) {
    }
    return 0;
}
