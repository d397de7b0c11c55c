#include "operations/importacaotexto.h"

#include "operations/errors.h"
#include "session/codepage.h"
#include "session/datamodule.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace ops {

namespace {

bool ehUtf8(const QString& paginaDeCodigo) {
    return session::mesmoNome(paginaDeCodigo, {"utf-8", "utf8"});
}

QString erroNaLinha(int linha, const QString& texto) {
    return QStringLiteral("linha %1: %2").arg(linha).arg(texto);
}

QString byteAusente(int linha, unsigned char byte, const QString& paginaDeCodigo) {
    return erroNaLinha(linha, QStringLiteral("o byte 0x%1 não existe na página de código %2.")
                                  .arg(QString::number(byte, 16).toUpper(), paginaDeCodigo));
}

QString decodificaCp1252(const QByteArray& linha, int numero, const QString& paginaDeCodigo) {
    QString texto(linha.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < linha.size(); ++i) {
        const auto byte = static_cast<unsigned char>(linha[i]);
        const char16_t caractere = session::cp1252ParaUnicode(byte);
        if (caractere == 0 && byte != 0)
            throw OperationError(byteAusente(numero, byte, paginaDeCodigo));
        texto[i] = QChar(caractere);
    }
    return texto;
}

QString decodificaPorConversor(const QByteArray& linha, int numero, const QString& paginaDeCodigo) {
    QStringDecoder decodificador(paginaDeCodigo.toLatin1().constData(), QStringConverter::Flag::Stateless);
    if (!decodificador.isValid())
        throw OperationError(QStringLiteral("a página de código %1 não é conhecida.").arg(paginaDeCodigo));
    QString texto = decodificador.decode(linha);
    if (decodificador.hasError())
        throw OperationError(erroNaLinha(
            numero, QStringLiteral("o texto não está na página de código %1.").arg(paginaDeCodigo)));
    return texto;
}

QString decodifica(const QByteArray& linha, int numero, const QString& paginaDeCodigo) {
    if (session::ehCp1252(paginaDeCodigo))
        return decodificaCp1252(linha, numero, paginaDeCodigo);
    if (session::ehLatin1(paginaDeCodigo))
        return QString::fromLatin1(linha);
    return decodificaPorConversor(linha, numero, paginaDeCodigo);
}

bool temByteAlto(const QByteArray& bytes) {
    return std::any_of(bytes.cbegin(), bytes.cend(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// A file with characters beyond ASCII that decodes as UTF-8 was written in UTF-8: in a
// single-byte code page its accents would be read as two wrong characters each.
bool emUtf8(const QByteArray& bytes) {
    if (!temByteAlto(bytes))
        return false;
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    [[maybe_unused]] const QString texto = utf8.decode(bytes);
    return !utf8.hasError();
}

QList<QByteArray> linhasEmBytes(const QByteArray& bytes) {
    QList<QByteArray> linhas = bytes.split('\n');
    if (!linhas.isEmpty() && linhas.constLast().isEmpty())
        linhas.removeLast();
    for (QByteArray& linha : linhas)
        if (linha.endsWith('\r'))
            linha.chop(1);
    return linhas;
}

QLocale numerosComPonto() {
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    return c;
}

} // namespace

QString paginaDeCodigoEstacao() {
    const QString configurada = session::InstallationSettings::load().codePage;
    return configurada.isEmpty() ? session::paginaDeCodigoPadrao() : configurada;
}

QStringList linhasDoArquivo(const QByteArray& bytes, const QString& paginaDeCodigo) {
    const QList<QByteArray> brutas = linhasEmBytes(bytes);
    const bool umByte = !ehUtf8(paginaDeCodigo);
    if (umByte && emUtf8(bytes)) {
        for (qsizetype i = 0; i < brutas.size(); ++i)
            if (temByteAlto(brutas[i]))
                throw OperationError(erroNaLinha(
                    int(i + 1), QStringLiteral("o arquivo está em UTF-8, não na página de código %1.")
                                    .arg(paginaDeCodigo)));
    }
    QStringList linhas;
    linhas.reserve(brutas.size());
    for (qsizetype i = 0; i < brutas.size(); ++i)
        linhas.append(decodifica(brutas[i], int(i + 1), paginaDeCodigo));
    return linhas;
}

ArquivoRetorno leArquivoRetorno(const QString& caminho, const QString& paginaDeCodigo) {
    QFile arquivo(caminho);
    if (!arquivo.open(QIODevice::ReadOnly))
        throw OperationError(
            QStringLiteral("o arquivo %1 não pôde ser lido: %2").arg(caminho, arquivo.errorString()));
    ArquivoRetorno retorno;
    retorno.nome = QFileInfo(caminho).fileName();
    retorno.bytes = arquivo.readAll();
    if (arquivo.error() != QFileDevice::NoError)
        throw OperationError(
            QStringLiteral("o arquivo %1 não pôde ser lido: %2").arg(caminho, arquivo.errorString()));
    retorno.linhas = linhasDoArquivo(retorno.bytes, paginaDeCodigo);
    return retorno;
}

double numeroDoCampo(const QString& valor, int linha, const QString& campo) {
    const QString texto = valor.trimmed();
    if (texto.isEmpty())
        throw OperationError(erroNaLinha(linha, QStringLiteral("o campo %1 está vazio.").arg(campo)));
    bool convertido = false;
    const double numero = numerosComPonto().toDouble(texto, &convertido);
    if (!convertido || !std::isfinite(numero))
        throw OperationError(
            erroNaLinha(linha, QStringLiteral("o campo %1 não é um número (\"%2\").").arg(campo, texto)));
    return numero;
}

qint64 inteiroDoCampo(const QString& valor, int linha, const QString& campo) {
    const double numero = numeroDoCampo(valor, linha, campo);
    if (numero != std::trunc(numero) || std::fabs(numero) > 9.0e15)
        throw OperationError(erroNaLinha(
            linha,
            QStringLiteral("o campo %1 não é um número inteiro (\"%2\").").arg(campo, valor.trimmed())));
    return qint64(numero);
}

} // namespace ops
