/*
 * Turns text, numbers and times into the form the workstation's settings ask for. One holder
 * shared by the whole program keeps the current settings: atual() fills it on first use,
 * defineAtual() overwrites it, and EstacaoTemporaria replaces it for a scope and then restores it.
 * The number methods round the absolute value first and add sign, zeros and separators to the
 * resulting digits.
 */
#include "remittance/estacao.h"

#include "session/codepage.h"
#include "session/datamodule.h"

#include <QStringEncoder>
#include <algorithm>
#include <cmath>
#include <optional>

namespace remessa {

namespace {

// Empty means that no settings were read or set yet, a state EstacaoTemporaria also saves and
// restores.
std::optional<Estacao>& estacaoAtual() {
    static std::optional<Estacao> atual;
    return atual;
}

char cp1252(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    // Only bytes 0x80 to 0x9F need the table: entry i gives the character of byte 0x80 + i, and an
    // entry of 0 matches nothing.
    for (int i = 0; i < 32; ++i)
        if (session::cp1252Alto[i] != 0 && session::cp1252Alto[i] == c)
            return char(0x80 + i);
    return '?';
}

QByteArray codificaPorConversor(const QString& texto, const QString& codePage) {
    // Code pages other than the usual two go through Qt's converters, character by character so
    // that what the code page lacks can become "?".
    QByteArray bytes;
    for (const QChar c : texto) {
        // A new encoder for each character keeps an error in one from marking those after it.
        QStringEncoder encoder(codePage.toLatin1().constData(), QStringConverter::Flag::Stateless);
        // With a code page Qt does not know, ASCII is kept and the rest becomes "?".
        if (!encoder.isValid()) {
            bytes.append(c.unicode() < 0x80 ? char(c.unicode()) : '?');
            continue;
        }
        const QByteArray pedaco = encoder.encode(QStringView(&c, 1));
        bytes.append(encoder.hasError() || pedaco.isEmpty() ? QByteArray("?") : pedaco);
    }
    return bytes;
}

QString agrupa(const QString& digitos, const QString& separador) {
    if (separador.isEmpty())
        return digitos;
    QString resultado;
    for (qsizetype i = 0; i < digitos.size(); ++i) {
        // A separator goes where a multiple of three digits remains: "1234567" gets one at i = 1
        // and i = 4, giving "1.234.567". The test on i keeps "123" from starting with one.
        if (i > 0 && (digitos.size() - i) % 3 == 0)
            resultado += separador;
        resultado += digitos[i];
    }
    return resultado;
}

// Whether a number written out is zero (a negative value rounded to zero loses its sign).
bool zero(const QString& escrito) {
    return std::none_of(escrito.cbegin(), escrito.cend(), [](QChar c) { return c >= u'1' && c <= u'9'; });
}

} // namespace

Estacao Estacao::fromSettings() {
    const session::InstallationSettings settings = session::InstallationSettings::load();
    Estacao estacao;
    if (!settings.codePage.isEmpty())
        estacao.codePage = settings.codePage;
    if (settings.decimalSeparator)
        estacao.separadorDecimal = *settings.decimalSeparator;
    // Tested for presence, not for emptiness: an empty separator is a valid setting that turns
    // grouping off.
    if (settings.groupSeparator)
        estacao.separadorMilhar = *settings.groupSeparator;
    if (!settings.longTimeFormat.isEmpty())
        estacao.formatoHoraLonga = settings.longTimeFormat;
    return estacao;
}

const Estacao& Estacao::atual() {
    auto& atual = estacaoAtual();
    if (!atual)
        atual = fromSettings();
    return *atual;
}

void Estacao::defineAtual(const Estacao& estacao) {
    estacaoAtual() = estacao;
}

QByteArray Estacao::codifica(const QString& texto) const {
    if (session::ehCp1252(codePage)) {
        QByteArray bytes(texto.size(), Qt::Uninitialized);
        for (qsizetype i = 0; i < texto.size(); ++i)
            bytes[i] = cp1252(texto[i].unicode());
        return bytes;
    }
    if (session::ehLatin1(codePage)) {
        QByteArray bytes(texto.size(), Qt::Uninitialized);
        for (qsizetype i = 0; i < texto.size(); ++i)
            bytes[i] = texto[i].unicode() <= 0xFF ? char(texto[i].unicode()) : '?';
        return bytes;
    }
    return codificaPorConversor(texto, codePage);
}

QString Estacao::numeroFixo(double valor, int digitosInteiros, int decimais) const {
    const QString absoluto = QString::number(std::fabs(valor), 'f', decimais);
    // The sign is decided on the rounded text: -0.001 with 2 decimals is "0.00" and stays
    // unsigned.
    const bool negativo = valor < 0 && !zero(absoluto);
    const qsizetype ponto = absoluto.indexOf(u'.');
    QString inteiros = ponto < 0 ? absoluto : absoluto.left(ponto);
    const QString fracao = ponto < 0 ? QString() : absoluto.mid(ponto + 1);
    // The sign takes one of the integer digits' places.
    const int largura = negativo ? qMax(digitosInteiros - 1, 0) : digitosInteiros;
    // -12.5 with 9 and 6 pads "12" to 8 places and gives "-00000012,500000". Longer integer parts
    // are not cut, so the result can exceed the width.
    inteiros = inteiros.rightJustified(largura, u'0');
    return (negativo ? QStringLiteral("-") : QString()) + inteiros +
           (decimais > 0 ? separadorDecimal + fracao : QString());
}

QString Estacao::numeroAgrupado(double valor, int decimais) const {
    const QString absoluto = QString::number(std::fabs(valor), 'f', decimais);
    const bool negativo = valor < 0 && !zero(absoluto);
    const qsizetype ponto = absoluto.indexOf(u'.');
    const QString inteiros = ponto < 0 ? absoluto : absoluto.left(ponto);
    const QString fracao = ponto < 0 ? QString() : absoluto.mid(ponto + 1);
    return (negativo ? QStringLiteral("-") : QString()) + agrupa(inteiros, separadorMilhar) +
           (decimais > 0 ? separadorDecimal + fracao : QString());
}

QString Estacao::horaLonga(const QTime& hora) const {
    return hora.toString(formatoHoraLonga);
}

EstacaoTemporaria::EstacaoTemporaria(const Estacao& estacao)
    : anterior_(estacaoAtual()) {
    Estacao::defineAtual(estacao);
}

EstacaoTemporaria::~EstacaoTemporaria() {
    // Restoring an empty holder makes the next atual() read the settings file again. Nested scopes
    // must end in reverse order.
    estacaoAtual() = anterior_;
}

} // namespace remessa
