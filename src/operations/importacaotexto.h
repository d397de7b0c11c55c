#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Reading a route planner's return file: its bytes kept whole, its lines in the workstation's
// code page, and its numbers always with "." as decimal separator, whatever the locale. Every
// problem is an OperationError whose text names the line ("linha N").
namespace ops {

// [workstation] code_page of the installation settings, "windows-1252" when unset.
QString paginaDeCodigoEstacao();

struct ArquivoRetorno {
    QString nome;       // the file's name without its folder
    QByteArray bytes;   // the whole file, byte for byte
    QStringList linhas; // split on LF, a trailing CR dropped; a last empty line is not a line
};

// Reads and decodes the file at CAMINHO.
ArquivoRetorno leArquivoRetorno(const QString& caminho, const QString& paginaDeCodigo);

// Decodes BYTES in the code page and splits them into lines. A byte the code page lacks, or a
// file that is UTF-8 with multi-byte characters while the code page is single-byte, is an error.
QStringList linhasDoArquivo(const QByteArray& bytes, const QString& paginaDeCodigo);

// A numeric field: an empty or non-numeric value is an error naming the line and the field.
double numeroDoCampo(const QString& valor, int linha, const QString& campo);
// As numeroDoCampo, and the number must be whole.
qint64 inteiroDoCampo(const QString& valor, int linha, const QString& campo);

} // namespace ops
