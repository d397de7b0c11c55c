/*
 * Names the memo's colours and prints its lines on standard output in UTF-8.
 */
#include "operations/memo.h"

#include <cstdio>

namespace ops {

QString nomeCor(CorMemo cor) {
    switch (cor) {
    case CorMemo::Preto:
        return QStringLiteral("black");
    case CorMemo::Verde:
        return QStringLiteral("green");
    case CorMemo::Vermelho:
        return QStringLiteral("red");
    case CorMemo::Destaque:
        return QStringLiteral("highlight");
    }
    return QStringLiteral("black");
}

void MemoConsole::exibirLog(const QString& texto, CorMemo cor) {
    const QByteArray linha = ('[' + nomeCor(cor) + "] " + texto + '\n').toUtf8();
    std::fwrite(linha.constData(), 1, std::size_t(linha.size()), stdout);
    // Without the flush, a piped or redirected output would hold lines back in its buffer instead
    // of showing each step as it happens.
    std::fflush(stdout);
}

} // namespace ops
