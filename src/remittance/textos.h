#pragma once

#include <QChar>
#include <QString>

// Text operations of the remittance files: filling and cutting fixed-width fields, folding
// accents and dropping the characters route planners do not read.
namespace remessa {

// While TEXTO is shorter than N, FILL is put in front; then the first N characters are kept.
QString CompletaEsquerda(const QString& texto, int n, const QString& preenchimento);
// The same, appending FILL.
QString CompletaDireita(const QString& texto, int n, const QString& preenchimento);
// TEXTO trimmed; kind 'A' appends blanks up to N, kind 'N' puts zeros in front up to N, any other
// kind adds nothing; with CORTA only the first N characters are kept (numbers lose their last
// digits, never their first).
QString FormataCampo(const QString& texto, QChar tipo, int n, bool corta);
// The fixed-width fields of the route planners' files, cut to LARGURA: a text ('A') and a
// number ('N').
QString campoA(const QString& valor, int largura);
QString campoN(const QString& valor, int largura);
// Accented letters folded to their plain letter (ê, î, û and the like pass unchanged); with
// REMOVE_ESPECIAIS the special characters route planners reject are deleted.
QString RemoveAcentos(const QString& texto, bool removeEspeciais);
// N blanks.
QString Espacos(int n);
// Every CARACTERE of TEXTO replaced by SUBSTITUTO.
QString TrocaCaractere(const QString& texto, QChar caractere, QChar substituto);

} // namespace remessa
