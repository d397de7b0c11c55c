// The token read from a login's answer, over any text and any field name: the first line of the
// input is the field asked for, the rest the answer. It gives a non-empty text or nothing, never
// fails, and the token is never longer than the answer it came from.
#include "webservices/autenticacao.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype quebra = bytes.indexOf('\n');
    const QString campo = QString::fromUtf8(quebra < 0 ? QByteArray() : bytes.left(quebra));
    const QByteArray resposta = quebra < 0 ? bytes : bytes.mid(quebra + 1);
    const std::optional<QString> token = webservices::tokenDoLogin(resposta, campo);
    if (token && (token->isEmpty() || token->toUtf8().size() > resposta.size()))
        std::abort();
    return 0;
}
