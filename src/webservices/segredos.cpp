#include "webservices/segredos.h"

#include "net/http.h"

#include <QRegularExpression>
#include <algorithm>

namespace webservices {

namespace {

// Names of the fields whose values are credentials.
constexpr const char* camposSecretos =
    "password|senha|uuid|token|access_token|accesstoken|refresh_token|id_token|client_secret|secret|"
    "authorization";

const QRegularExpression& campoJson() {
    static const QRegularExpression regra(
        QStringLiteral("(\"(?:%1)\"\\s*:\\s*)(\"(?:[^\"\\\\]|\\\\.)*\"?|[^,}\\]\\s]+)").arg(camposSecretos),
        QRegularExpression::CaseInsensitiveOption);
    return regra;
}

const QRegularExpression& campoFormulario() {
    static const QRegularExpression regra(
        QStringLiteral("((?:^|[&?\\s])(?:%1)=)[^&\\s]*").arg(camposSecretos),
        QRegularExpression::CaseInsensitiveOption);
    return regra;
}

const QRegularExpression& cabecalhoAutorizacao() {
    static const QRegularExpression regra(
        QStringLiteral("(authorization\\s*:\\s*)(?:(bearer|basic)\\s+)?[^\\s,;\"]+"),
        QRegularExpression::CaseInsensitiveOption);
    return regra;
}

const QRegularExpression& tokenPortador() {
    static const QRegularExpression regra(QStringLiteral("\\b(bearer|basic)\\s+(?!\\*)[A-Za-z0-9._~+/=-]+"),
                                          QRegularExpression::CaseInsensitiveOption);
    return regra;
}

} // namespace

QString mascaraSegredo() {
    return QStringLiteral("********");
}

void MascaraSegredos::acrescenta(const QString& segredo) {
    const QString valor = segredo.trimmed();
    if (valor.isEmpty() || segredos_.contains(valor))
        return;
    segredos_.append(valor);
    // The longest first, so that a secret holding another is hidden whole.
    std::stable_sort(segredos_.begin(), segredos_.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
}

QString MascaraSegredos::aplica(const QString& texto) const {
    const QString mascara = mascaraSegredo();
    QString resultado = texto;
    resultado.replace(campoJson(), "\\1\"" + mascara + '"');
    resultado.replace(campoFormulario(), "\\1" + mascara);
    resultado.replace(cabecalhoAutorizacao(), "\\1\\2 " + mascara);
    resultado.replace(tokenPortador(), "\\1 " + mascara);
    for (const QString& segredo : segredos_) {
        resultado.replace(segredo, mascara);
        const QString codificado = net::urlEncoded(segredo);
        if (codificado != segredo)
            resultado.replace(codificado, mascara);
    }
    return resultado;
}

} // namespace webservices
