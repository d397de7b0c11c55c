#include "webservices/valoresravex.h"

#include "remittance/estacao.h"

#include <QDateTime>
#include <QRegularExpression>
#include <cmath>

namespace webservices {

namespace {

QString numeroCurto(double valor) {
    return QString::number(valor, 'g', 15);
}

} // namespace

QString textoDataRavex(const QVariant& data) {
    QDateTime momento;
    if (!data.isNull()) {
        if (data.typeId() == QMetaType::QDate)
            momento = QDateTime(data.toDate(), QTime(0, 0));
        else
            momento = data.toDateTime();
    }
    if (!momento.isValid())
        momento = QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    return momento.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz")) + QLatin1Char('Z');
}

QString textoNumeroEstacao(const QVariant& valor) {
    if (valor.isNull())
        return {};
    QString texto = numeroCurto(valor.toDouble());
    texto.replace(QLatin1Char('.'), remessa::Estacao::atual().separadorDecimal);
    return texto;
}

QString textoNumeroPonto(const QVariant& valor) {
    return valor.isNull() ? QString() : numeroCurto(valor.toDouble());
}

std::optional<double> numeroEstacao(const QString& texto) {
    const QString separador = QRegularExpression::escape(remessa::Estacao::atual().separadorDecimal);
    const QRegularExpression forma(QStringLiteral("^[+-]?(\\d+(%1\\d*)?|%1\\d+)$").arg(separador));
    const QString limpo = texto.trimmed();
    if (limpo.size() > 64 || !forma.match(limpo).hasMatch())
        return std::nullopt;
    QString comPonto = limpo;
    comPonto.replace(remessa::Estacao::atual().separadorDecimal, QStringLiteral("."));
    bool ok = false;
    const double numero = comPonto.toDouble(&ok);
    if (!ok || !std::isfinite(numero))
        return std::nullopt;
    return numero;
}

std::optional<double> numeroRavex(const nlohmann::json& valor) {
    if (valor.is_number()) {
        const double numero = valor.get<double>();
        return std::isfinite(numero) ? std::optional(numero) : std::nullopt;
    }
    if (valor.is_string())
        return numeroEstacao(QString::fromStdString(valor.get<std::string>()));
    return std::nullopt;
}

bool idRavexValido(const QString& id) {
    static const QRegularExpression forma(QStringLiteral("^[A-Za-z0-9_-]{1,50}$"));
    return forma.match(id).hasMatch();
}

} // namespace webservices
