#include "remittance/textos.h"

#include <QStringView>
#include <array>

namespace remessa {

namespace {

QString completa(const QString& texto, int n, const QString& preenchimento, bool naFrente) {
    QString resultado = texto;
    if (!preenchimento.isEmpty()) {
        while (resultado.size() < n)
            resultado = naFrente ? preenchimento + resultado : resultado + preenchimento;
    }
    return resultado.left(qMax(n, 0));
}

struct Dobra {
    char16_t de;
    char16_t para;
};

// The folding table, in the order it is applied.
constexpr Dobra dobras[] = {
    {u'á', u'a'}, {u'à', u'a'}, {u'ã', u'a'}, {u'â', u'a'}, {u'ä', u'a'}, {u'Á', u'A'}, {u'À', u'A'},
    {u'Ã', u'A'}, {u'Â', u'A'}, {u'Ä', u'A'}, {u'é', u'e'}, {u'è', u'e'}, {u'É', u'E'}, {u'È', u'E'},
    {u'í', u'i'}, {u'ì', u'i'}, {u'Í', u'I'}, {u'Ì', u'I'}, {u'ó', u'o'}, {u'ò', u'o'}, {u'ö', u'o'},
    {u'õ', u'o'}, {u'ô', u'o'}, {u'Ó', u'O'}, {u'Ò', u'O'}, {u'Ö', u'O'}, {u'Õ', u'O'}, {u'Ô', u'O'},
    {u'ú', u'u'}, {u'ù', u'u'}, {u'ü', u'u'}, {u'Ú', u'U'}, {u'Ù', u'U'}, {u'Ü', u'U'}, {u'ç', u'c'},
    {u'Ç', u'C'}, {u'ñ', u'n'}, {u'Ñ', u'N'},
};

constexpr QStringView especiais = u"<>!@#$%¨&*()_+={}[]?;:,|\"~^´`æÆø£Øƒªº¿®½¼ßµþýÝ";

QChar dobrada(QChar c) {
    if (c.unicode() < u'À') // every folded letter lies at or above it
        return c;
    for (const Dobra& dobra : dobras)
        if (c == QChar(dobra.de))
            return QChar(dobra.para);
    return c;
}

// Whether C is special: a table for the first 256 characters, which a file's text almost always
// is, read once per character instead of the list.
bool especial(QChar c) {
    static const auto latin1 = [] {
        std::array<bool, 256> tabela{};
        for (const QChar e : especiais)
            if (e.unicode() < tabela.size())
                tabela[e.unicode()] = true;
        return tabela;
    }();
    return c.unicode() < latin1.size() ? latin1[c.unicode()] : especiais.contains(c);
}

} // namespace

QString CompletaEsquerda(const QString& texto, int n, const QString& preenchimento) {
    return completa(texto, n, preenchimento, true);
}

QString CompletaDireita(const QString& texto, int n, const QString& preenchimento) {
    return completa(texto, n, preenchimento, false);
}

QString FormataCampo(const QString& texto, QChar tipo, int n, bool corta) {
    QString campo = texto.trimmed();
    if (tipo == u'A')
        campo = campo.leftJustified(n, u' ');
    else if (tipo == u'N')
        campo = campo.rightJustified(n, u'0');
    return corta ? campo.left(qMax(n, 0)) : campo;
}

QString campoA(const QString& valor, int largura) {
    return FormataCampo(valor, u'A', largura, true);
}

QString campoN(const QString& valor, int largura) {
    return FormataCampo(valor, u'N', largura, true);
}

QString RemoveAcentos(const QString& texto, bool removeEspeciais) {
    // Each pair of the table maps one letter to one letter, so applying the table letter by
    // letter gives what applying it pair by pair over the whole text gives.
    QString resultado;
    resultado.reserve(texto.size());
    for (const QChar c : texto) {
        if (removeEspeciais && especial(c))
            continue;
        resultado.append(dobrada(c));
    }
    return resultado;
}

QString Espacos(int n) {
    return QString(qMax(n, 0), u' ');
}

QString TrocaCaractere(const QString& texto, QChar caractere, QChar substituto) {
    QString resultado = texto;
    return resultado.replace(caractere, substituto);
}

} // namespace remessa
