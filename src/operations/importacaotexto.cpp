/*
 * Loads a return file under a size limit, cuts it into decoded lines and converts their fields to
 * numbers, throwing OperationError for what it cannot read exactly. leArquivoRetorno supplies the
 * raw bytes, and LinhasRetorno walks them once from front to back, decoding a line when it is
 * asked for. Its position and line number advance together, which is how a message can name the
 * line. The field functions share one check of the text and differ in the range they accept.
 */
#include "operations/importacaotexto.h"

#include "dbengine/errors.h"
#include "operations/errors.h"
#include "session/codepage.h"
#include "session/datamodule.h"
#include "session/sessionutils.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace ops {

namespace {

constexpr qint64 bytesPorMb = 1024 * 1024;
constexpr qsizetype tamanhoTrecho = 40;

bool ehUtf8(const QString& paginaDeCodigo) {
    return session::mesmoNome(paginaDeCodigo, {"utf-8", "utf8"});
}

// The text goes in last, so a "%1" quoted from the file is not taken for a placeholder.
QString erroNaLinha(int linha, const QString& texto) {
    return QStringLiteral("linha %1: %2").arg(linha).arg(texto);
}

QString byteAusente(int linha, unsigned char byte, const QString& paginaDeCodigo) {
    return erroNaLinha(linha, QStringLiteral("o byte 0x%1 não existe na página de código %2.")
                                  .arg(QString::number(byte, 16).toUpper(), paginaDeCodigo));
}

// Plain char may be signed, in which case a byte such as 0xE9 would compare as negative without
// the cast.
bool ehByteAlto(char c) {
    return static_cast<unsigned char>(c) >= 0x80;
}

bool temByteAlto(QByteArrayView bytes) {
    return std::any_of(bytes.begin(), bytes.end(), ehByteAlto);
}

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF), checked without
// decoding: the file may be large.
bool utf8Valido(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const fim = p + bytes.size();
    while (p < fim) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int seguintes = 0;
        // These bounds hold for the second byte alone, where the forbidden forms show: after E0 it
        // starts at A0 and after F0 at 90 (shorter forms exist below that), after ED it ends at 9F
        // (surrogates follow), and after F4 at 8F (the end of Unicode). Later bytes have the full
        // range 80 to BF.
        unsigned char minimo = 0x80;
        unsigned char maximo = 0xBF;
        // C0 and C1 are left out because they could only begin overlong forms of ASCII characters.
        if (c >= 0xC2 && c <= 0xDF) {
            seguintes = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            seguintes = 2;
            minimo = c == 0xE0 ? 0xA0 : 0x80;
            maximo = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            seguintes = 3;
            minimo = c == 0xF0 ? 0x90 : 0x80;
            maximo = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        // The length is tested first, so a sequence cut off by the end of the data is refused
        // before its missing bytes are read.
        if (fim - p <= seguintes || p[1] < minimo || p[1] > maximo)
            return false;
        for (int i = 2; i <= seguintes; ++i)
            if (p[i] < 0x80 || p[i] > 0xBF)
                return false;
        p += seguintes + 1;
    }
    return true;
}

// A file with characters beyond ASCII that is well-formed UTF-8 was written in UTF-8: in a
// single-byte code page its accents would be read as two wrong characters each.
bool emUtf8(QByteArrayView bytes) {
    // Pure ASCII is not reported, as it reads the same either way. A Windows-1252 "é" before a
    // space is E9 20: E9 announces two more bytes, 20 is not one of them, and the file is not
    // taken for UTF-8.
    return temByteAlto(bytes) && utf8Valido(bytes);
}

QString decodificaCp1252(QByteArrayView linha, int numero, const QString& paginaDeCodigo) {
    QString texto(linha.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < linha.size(); ++i) {
        const auto byte = static_cast<unsigned char>(linha[i]);
        const char16_t caractere = session::cp1252ParaUnicode(byte);
        // The table's 0 means that the byte has no character, except for byte 0 itself, which
        // passes here and is then refused as a control character.
        if (caractere == 0 && byte != 0)
            throw OperationError(byteAusente(numero, byte, paginaDeCodigo));
        texto[i] = QChar(caractere);
    }
    return texto;
}

// A control character has no place in a record: it would shift or hide the fields after it.
void semCaractereDeControle(const QString& linha, int numero) {
    for (qsizetype i = 0; i < linha.size(); ++i) {
        const char16_t c = linha[i].unicode();
        if (c < 0x20 || c == 0x7F)
            throw OperationError(
                erroNaLinha(numero, QStringLiteral("caractere de controle 0x%1 na posição %2.")
                                        .arg(QString::number(c, 16).toUpper().rightJustified(2, u'0'))
                                        .arg(i + 1)));
    }
}

// The C locale keeps the decimal point independent of the machine's regional settings.
QLocale numerosComPonto() {
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    return c;
}

// Digits with at most one point, a sign only in front, at least one digit.
bool soDigitosSinalEPonto(const QString& texto) {
    qsizetype i = 0;
    if (i < texto.size() && (texto[i] == u'+' || texto[i] == u'-'))
        ++i;
    bool digito = false;
    bool ponto = false;
    for (; i < texto.size(); ++i) {
        const QChar c = texto[i];
        if (c >= u'0' && c <= u'9') {
            digito = true;
        } else if (c == u'.' && !ponto) {
            ponto = true;
        } else {
            return false;
        }
    }
    return digito;
}

QString textoDoNumero(const QString& valor, int linha, const QString& campo) {
    const QString texto = valor.trimmed();
    if (texto.isEmpty())
        throw OperationError(erroNaLinha(linha, QStringLiteral("o campo %1 está vazio.").arg(campo)));
    if (!soDigitosSinalEPonto(texto))
        throw OperationError(erroNaLinha(
            linha,
            QStringLiteral("o campo %1 não é um número (\"%2\").").arg(campo, trechoParaMensagem(texto))));
    return texto;
}

[[noreturn]] void foraDoIntervalo(const QString& texto, int linha, const QString& campo,
                                  const QString& limite) {
    throw OperationError(
        erroNaLinha(linha, QStringLiteral("o campo %1 está fora do intervalo aceito, %2 (\"%3\").")
                               .arg(campo, limite, trechoParaMensagem(texto))));
}

int abreSomenteLeitura(const QString& caminho) {
    // Non-blocking, so that opening a FIFO never waits for a writer.
    return ::open(QFile::encodeName(caminho).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

[[noreturn]] void naoPodeSerLido(const QString& caminho, const QString& motivo) {
    throw OperationError(
        QStringLiteral("o arquivo %1 não pôde ser lido: %2").arg(dbengine::shownValue(caminho), motivo));
}

// Closes the descriptor when the reading ends, however it ends.
struct Descritor {
    int fd;
    ~Descritor() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

QString paginaDeCodigoEstacao() {
    const QString configurada = session::InstallationSettings::load().codePage;
    return configurada.isEmpty() ? session::paginaDeCodigoPadrao() : configurada;
}

// Text that is not a number, zero and negative values all give the default, so a bad setting
// cannot block every import or lift the limit.
qint64 tamanhoMaximoRetornoMb() {
    QVariant valor;
    try {
        valor = session::ValorConfiguracao(QStringLiteral("TAMANHO_MAXIMO_RETORNO_MB"));
    } catch (const dbengine::DatabaseError&) {
        // An installation whose row predates the setting has no such column: the default holds
        // there, rather than every import failing until the column is added.
        return tamanhoMaximoRetornoPadraoMb;
    }
    bool numero = false;
    const qint64 configurado = valor.toLongLong(&numero);
    return numero && configurado > 0 ? configurado : tamanhoMaximoRetornoPadraoMb;
}

// The type and size are asked of the open descriptor, not of the path, so they belong to the very
// file that is read even if the path is replaced meanwhile.
ArquivoRetorno leArquivoRetorno(const QString& caminho, qint64 limiteMb) {
    const Descritor arquivo{abreSomenteLeitura(caminho)};
    if (arquivo.fd < 0)
        naoPodeSerLido(caminho, QString::fromLocal8Bit(std::strerror(errno)));
    struct stat estado {};
    if (::fstat(arquivo.fd, &estado) != 0)
        naoPodeSerLido(caminho, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(estado.st_mode))
        naoPodeSerLido(caminho,
                       QStringLiteral("não é um arquivo comum (uma pasta, um dispositivo ou um pipe)."));
    // The limit in MB is capped before multiplying, so a huge setting cannot overflow, and there
    // is still room for the limite + 1 used below.
    const qint64 limite = std::min(limiteMb, std::numeric_limits<qint64>::max() / bytesPorMb) * bytesPorMb;
    const auto acimaDoLimite = [&] {
        naoPodeSerLido(caminho, QStringLiteral("tem mais que o limite de %1 MB para um arquivo de retorno "
                                               "(TAMANHO_MAXIMO_RETORNO_MB da instalação).")
                                    .arg(limiteMb));
    };
    // Refused before the buffer is allocated.
    if (estado.st_size > limite)
        acimaDoLimite();

    ArquivoRetorno retorno;
    retorno.nome = QFileInfo(caminho).fileName();
    // One byte more than the size seen: a file that grows meanwhile is still held to the limit.
    retorno.bytes.resize(qsizetype(estado.st_size) + 1);
    qsizetype lidos = 0;
    for (;;) {
        // With 10 bytes seen the buffer has 11; a file that stays the same leaves one free byte,
        // and the next read returns 0 without growing it. If the file grew, the buffer doubles to
        // 22 and onwards, but not past limite + 1, where being full proves the file too large.
        if (lidos == retorno.bytes.size()) {
            if (lidos > limite)
                acimaDoLimite();
            retorno.bytes.resize(std::min<qint64>(lidos * 2, limite + 1));
        }
        const ssize_t n =
            ::read(arquivo.fd, retorno.bytes.data() + lidos, std::size_t(retorno.bytes.size() - lidos));
        // A signal interrupted the read before any byte arrived, so it is simply tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            naoPodeSerLido(caminho, QString::fromLocal8Bit(std::strerror(errno)));
        if (n == 0)
            break;
        lidos += n;
    }
    if (lidos > limite)
        acimaDoLimite();
    retorno.bytes.truncate(lidos);
    return retorno;
}

// The whole file is checked for UTF-8 once, here, but the error waits for the first line where it
// matters. The total counts a last line without a line break: "a\nb" and "a\nb\n" both have 2
// lines, and an empty file has 0.
LinhasRetorno::LinhasRetorno(const QByteArray& bytes, const QString& paginaDeCodigo)
    : bytes_(bytes)
    , paginaDeCodigo_(paginaDeCodigo)
    , cp1252_(session::ehCp1252(paginaDeCodigo))
    , latin1_(session::ehLatin1(paginaDeCodigo))
    , utf8EmPaginaDeUmByte_(!ehUtf8(paginaDeCodigo) && emUtf8(bytes))
    , total_(bytes.count('\n') + (bytes.isEmpty() || bytes.endsWith('\n') ? 0 : 1)) {}

// The view excludes the line break and one carriage return before it. It points into bytes_, so it
// lasts no longer than they do.
QByteArrayView LinhasRetorno::linhaEm(qsizetype inicio, qsizetype* proximoInicio) const {
    if (inicio >= bytes_.size()) {
        *proximoInicio = inicio;
        return {};
    }
    qsizetype fim = bytes_.indexOf('\n', inicio);
    *proximoInicio = fim < 0 ? bytes_.size() : fim + 1;
    if (fim < 0)
        fim = bytes_.size();
    QByteArrayView linha(bytes_.constData() + inicio, fim - inicio);
    if (linha.endsWith('\r'))
        linha.chop(1);
    return linha;
}

// Looks ahead without advancing. The size is in bytes, not characters, and 0 means either a blank
// line or the end of the file.
qsizetype LinhasRetorno::bytesDaProxima() const {
    qsizetype proximoInicio = 0;
    return linhaEm(inicio_, &proximoInicio).size();
}

std::optional<QString> LinhasRetorno::proxima() {
    if (inicio_ >= bytes_.size())
        return std::nullopt;
    qsizetype proximoInicio = 0;
    const QByteArrayView linha = linhaEm(inicio_, &proximoInicio);
    // Position and number move on before the checks, so an error names the line being read,
    // counted from 1.
    inicio_ = proximoInicio;
    ++numero_;
    // Lines in plain ASCII are still delivered, because they read the same in both encodings; the
    // refusal comes at the first line with an accent.
    if (utf8EmPaginaDeUmByte_ && temByteAlto(linha))
        throw OperationError(erroNaLinha(
            numero_,
            QStringLiteral("o arquivo está em UTF-8, não na página de código %1.").arg(paginaDeCodigo_)));
    QString texto = decodifica(linha);
    semCaractereDeControle(texto, numero_);
    return texto;
}

// The two single-byte pages are decoded directly. Latin-1 needs no check because every byte has a
// character in it.
QString LinhasRetorno::decodifica(QByteArrayView linha) const {
    if (cp1252_)
        return decodificaCp1252(linha, numero_, paginaDeCodigo_);
    if (latin1_)
        return QString::fromLatin1(linha);
    if (!conversor_) {
        // Built once, at the first line that needs it. Stateless makes a character cut off at the
        // end of a line an error instead of carrying it over to the next.
        conversor_.emplace(paginaDeCodigo_.toLatin1().constData(), QStringConverter::Flag::Stateless);
        if (!conversor_->isValid())
            throw OperationError(
                QStringLiteral("a página de código %1 não é conhecida.").arg(paginaDeCodigo_));
    }
    QString texto = conversor_->decode(linha);
    if (conversor_->hasError()) {
        conversor_->resetState();
        throw OperationError(erroNaLinha(
            numero_, QStringLiteral("o texto não está na página de código %1.").arg(paginaDeCodigo_)));
    }
    return texto;
}

QString trechoParaMensagem(const QString& valor) {
    return dbengine::shownValue(valor, tamanhoTrecho);
}

double numeroDoCampo(const QString& valor, int linha, const QString& campo) {
    const QString texto = textoDoNumero(valor, linha, campo);
    bool convertido = false;
    const double numero = numerosComPonto().toDouble(texto, &convertido);
    // Digits alone can still exceed what a double holds, and that is refused here.
    if (!convertido || !std::isfinite(numero))
        foraDoIntervalo(texto, linha, campo, QStringLiteral("um número finito"));
    return numero;
}

// Checks the rounded value but returns the number unrounded. With precision 5 and scale 2 the
// limit is 1000: 999.994 rounds to 999.99 and passes, while 999.996 rounds to 1000.00 and is
// refused.
double decimalDoCampo(const QString& valor, int linha, const QString& campo, int precisao, int escala) {
    const double numero = numeroDoCampo(valor, linha, campo);
    // The column keeps ESCALA decimals: the value as stored must stay below 10^(PRECISAO-ESCALA).
    const double limite = std::pow(10.0, precisao - escala);
    const double fator = std::pow(10.0, escala);
    // Written as a negated "less than" so that a result that is not a number is refused as well.
    if (!(std::fabs(std::round(numero * fator) / fator) < limite))
        foraDoIntervalo(
            valor.trimmed(), linha, campo,
            QStringLiteral("menor que %1 em valor absoluto").arg(QString::number(limite, 'f', 0)));
    return numero;
}

// Works on the text rather than through a double, which would lose digits in large integers.
// "12.00" gives 12 and "12.5" is refused.
qint64 inteiroDoCampo(const QString& valor, int linha, const QString& campo) {
    const QString texto = textoDoNumero(valor, linha, campo);
    const qsizetype ponto = texto.indexOf(u'.');
    const QString inteira = ponto < 0 ? texto : texto.left(ponto);
    const QString fracao = ponto < 0 ? QString() : texto.mid(ponto + 1);
    if (std::any_of(fracao.cbegin(), fracao.cend(), [](QChar c) { return c != u'0'; }))
        throw OperationError(erroNaLinha(linha, QStringLiteral("o campo %1 não é um número inteiro (\"%2\").")
                                                    .arg(campo, trechoParaMensagem(texto))));
    // The earlier check guarantees a digit somewhere, so an empty whole part means a text like
    // ".0" or "-.00", whose value is 0.
    if (inteira == u"+" || inteira == u"-" || inteira.isEmpty())
        return 0;
    bool convertido = false;
    const qint64 numero = inteira.toLongLong(&convertido);
    if (!convertido)
        foraDoIntervalo(texto, linha, campo,
                        QStringLiteral("de %1 a %2")
                            .arg(std::numeric_limits<qint64>::min())
                            .arg(std::numeric_limits<qint64>::max()));
    return numero;
}

} // namespace ops
