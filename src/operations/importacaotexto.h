#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <optional>

// Reading a route planner's return file: its bytes kept whole, its lines decoded one at a time in
// the workstation's code page, and its numbers always with "." as decimal separator, whatever the
// locale. Every problem is an OperationError whose text names the line ("linha N").
namespace ops {

// [workstation] code_page of the installation settings, "windows-1252" when unset.
QString paginaDeCodigoEstacao();

// The size a return file may have when the installation sets none (TAMANHO_MAXIMO_RETORNO_MB of
// VORTA.CONFIG_VORTA); far above any real route planner's answer.
constexpr qint64 tamanhoMaximoRetornoPadraoMb = 64;
// The installation's limit, in megabytes (the default when the setting is empty or not positive).
qint64 tamanhoMaximoRetornoMb();

struct ArquivoRetorno {
    QString nome;     // the file's name without its folder
    QByteArray bytes; // the whole file, byte for byte
};

// Reads the file at CAMINHO: only a regular file (a device, a FIFO or a folder is refused without
// waiting on it) of at most LIMITE_MB megabytes.
ArquivoRetorno leArquivoRetorno(const QString& caminho, qint64 limiteMb);

// The lines of a return file, decoded one at a time so that reading costs little more than the
// bytes themselves. Lines end in LF or CR LF; a last empty line is not a line. A byte the code
// page lacks, a control character (other than the line end), or a file that is UTF-8 with
// multi-byte characters while the code page is single-byte is an error naming the line.
class LinhasRetorno {
public:
    LinhasRetorno(const QByteArray& bytes, const QString& paginaDeCodigo);

    // The next line, or nullopt after the last.
    std::optional<QString> proxima();
    // The number of the line last given, from 1.
    int numero() const { return numero_; }
    // The bytes of the next line, its end aside (0 after the last): a reader can refuse a line
    // far too long for its record before decoding it. A character takes at most
    // maximoBytesPorCaractere bytes in any code page.
    qsizetype bytesDaProxima() const;
    static constexpr qsizetype maximoBytesPorCaractere = 4;
    // How many lines are still to come.
    qsizetype restantes() const { return total_ - numero_; }

private:
    QString decodifica(QByteArrayView linha) const;
    // The line that starts at byte INICIO, without its end; where the next one starts.
    QByteArrayView linhaEm(qsizetype inicio, qsizetype* proximoInicio) const;

    const QByteArray bytes_;
    const QString paginaDeCodigo_;
    const bool cp1252_;
    const bool latin1_;
    const bool utf8EmPaginaDeUmByte_;
    mutable std::optional<QStringDecoder> conversor_;
    const qsizetype total_;
    qsizetype inicio_ = 0;
    int numero_ = 0;
};

// A value for a message: cut when long, so that a hostile field is never echoed whole.
QString trechoParaMensagem(const QString& valor);

// A numeric field: digits with at most one point and a leading sign, blanks around it allowed.
// An empty or non-numeric value is an error naming the line and the field.
double numeroDoCampo(const QString& valor, int linha, const QString& campo);
// A number for a NUM(PRECISAO, ESCALA) column: out of the column's range is an error.
double decimalDoCampo(const QString& valor, int linha, const QString& campo, int precisao, int escala);
// As numeroDoCampo, and the number must be whole and fit an INT column (64 bits on both engines).
qint64 inteiroDoCampo(const QString& valor, int linha, const QString& campo);

} // namespace ops
