#pragma once

#include "dbengine_export.h"

#include <QString>
#include <QStringList>
#include <vector>

// A small SQL tokenizer shared by the dialects, the parameter parser and the support console. It
// knows just enough to leave literals, quoted identifiers and comments alone.
namespace dbengine::sql {

enum class TokenKind {
    Space,
    Comment,          // -- ... and /* ... */
    String,           // '...' with '' escapes
    QuotedIdentifier, // "..."
    DollarString,     // $tag$ ... $tag$ (PostgreSQL bodies)
    Identifier,
    Number,
    Symbol // one character, or one of :: := || <= >= <> !=
};

struct Token {
    TokenKind kind;
    QString text;

    bool isSignificant() const { return kind != TokenKind::Space && kind != TokenKind::Comment; }
    bool isSymbol(QStringView symbol) const { return kind == TokenKind::Symbol && text == symbol; }
    bool isWord(QStringView word) const {
        return kind == TokenKind::Identifier && text.compare(word, Qt::CaseInsensitive) == 0;
    }
};

using Tokens = std::vector<Token>;

DBENGINE_API Tokens tokenize(const QString& sql);
QString join(const Tokens& tokens, std::size_t from = 0, std::size_t to = std::size_t(-1));

// Index of the next (or previous) significant token from POS, or -1.
DBENGINE_API qsizetype nextSignificant(const Tokens& tokens, qsizetype pos);
qsizetype previousSignificant(const Tokens& tokens, qsizetype pos);

// A dotted name NAME(.NAME)* starting at token POS (an identifier not preceded by '.').
struct DottedName {
    QStringList parts;
    qsizetype end = 0; // one past its last token
};
DottedName dottedNameAt(const Tokens& tokens, qsizetype pos);

} // namespace dbengine::sql
