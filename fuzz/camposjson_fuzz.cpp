// The JSON field lookup over any text and any field name: the first line of the input is the name
// asked for, the rest the JSON text. It gives a text or nothing; it never fails, and what it finds
// is never longer than the JSON it was found in (escapes and numbers are never widened).
#include "webservices/camposjson.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype quebra = bytes.indexOf('\n');
    const QString campo = QString::fromUtf8(quebra < 0 ? QByteArray() : bytes.left(quebra));
    const QString json = QString::fromUtf8(quebra < 0 ? bytes : bytes.mid(quebra + 1));
    const QString valor = webservices::getCamposJsonString(json, campo);
    if (valor.size() > json.size())
        std::abort();
    return 0;
}
