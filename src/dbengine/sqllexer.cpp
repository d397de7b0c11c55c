/*
 * Splits SQL text into tokens and gives callers the means to walk and rebuild it. Each scan moves
 * one shared position forward by at least one character, and each token keeps its exact text, so
 * joining the tokens again gives the input. A literal or block comment left open takes the rest of
 * the text instead of failing.
 */
#include "sqllexer.h"

namespace dbengine::sql {

namespace {

bool isIdentifierStart(QChar c) {
    return c.isLetter() || c == u'_';
}
bool isIdentifierPart(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#';
}

class Lexer {
public:
    explicit Lexer(const QString& sql)
        : sql_(sql) {}

    Tokens run() {
        Tokens tokens;
        while (pos_ < sql_.size()) {
            const qsizetype start = pos_;
            const TokenKind kind = scan();
            tokens.push_back({kind, sql_.mid(start, pos_ - start)});
        }
        return tokens;
    }

private:
    QChar at(qsizetype i) const { return i < sql_.size() ? sql_[i] : QChar(); }

    // The order of the tests matters: comments, literals and dollar quotes are tried before the
    // symbols, which take whatever is left, so "--" does not come out as two minus signs.
    TokenKind scan() {
        const QChar c = at(pos_);
        const QChar n = at(pos_ + 1);
        if (c.isSpace()) {
            while (pos_ < sql_.size() && at(pos_).isSpace())
                ++pos_;
            return TokenKind::Space;
        }
        if (c == u'-' && n == u'-') {
            const qsizetype eol = sql_.indexOf(u'\n', pos_);
            // The newline stays outside the comment and opens the next Space token, so dropping
            // comments cannot glue two lines together.
            pos_ = eol < 0 ? sql_.size() : eol;
            return TokenKind::Comment;
        }
        if (c == u'/' && n == u'*') {
            const qsizetype close = sql_.indexOf(QStringLiteral("*/"), pos_ + 2);
            pos_ = close < 0 ? sql_.size() : close + 2;
            return TokenKind::Comment;
        }
        if (c == u'\'') {
            quoted(u'\'');
            return TokenKind::String;
        }
        if (c == u'"') {
            quoted(u'"');
            return TokenKind::QuotedIdentifier;
        }
        // dollarQuote() moves pos_ only when it succeeds; otherwise the $ falls through, and $1
        // becomes the symbol $ and the number 1.
        if (c == u'$' && dollarQuote())
            return TokenKind::DollarString;
        if (isIdentifierStart(c)) {
            while (pos_ < sql_.size() && isIdentifierPart(at(pos_)))
                ++pos_;
            return TokenKind::Identifier;
        }
        if (c.isDigit()) {
            number();
            return TokenKind::Number;
        }
        static const QStringList pairs = {"::", ":=", "||", "<=", ">=", "<>", "!="};
        const QString pair = sql_.mid(pos_, 2);
        pos_ += pairs.contains(pair) ? 2 : 1;
        return TokenKind::Symbol;
    }

    // From an opening QUOTE to its closing one; a doubled quote stands for itself.
    void quoted(QChar quote) {
        ++pos_;
        while (pos_ < sql_.size()) {
            if (at(pos_) == quote) {
                if (at(pos_ + 1) != quote) {
                    ++pos_;
                    return;
                }
                // Skips the first of a doubled pair; the step below skips the second, so 'it''s'
                // is one token.
                ++pos_;
            }
            ++pos_;
        }
    }

    // $tag$ ... $tag$, where the tag is empty or a name; false when POS is no such opening.
    bool dollarQuote() {
        if (pos_ > 0 && isIdentifierPart(at(pos_ - 1)))
            return false;
        qsizetype end = pos_ + 1;
        for (; end < sql_.size() && at(end) != u'$'; ++end) {
            const QChar c = at(end);
            if (!(end == pos_ + 1 ? isIdentifierStart(c) : (c.isLetterOrNumber() || c == u'_')))
                return false;
        }
        if (end >= sql_.size())
            return false;
        const QString tag = sql_.mid(pos_, end - pos_ + 1);
        // The closing tag must match exactly, so $a$ x $b$ y $a$ is one token.
        const qsizetype close = sql_.indexOf(tag, end + 1);
        pos_ = close < 0 ? sql_.size() : close + tag.size();
        return true;
    }

    void number() {
        while (at(pos_).isDigit())
            ++pos_;
        // A point counts only with a digit after it: 1.5 is one number, but 1.x leaves the point
        // as a symbol.
        if (at(pos_) == u'.' && at(pos_ + 1).isDigit()) {
            ++pos_;
            while (at(pos_).isDigit())
                ++pos_;
        }
        const QChar e = at(pos_);
        if ((e == u'e' || e == u'E') &&
            (at(pos_ + 1).isDigit() ||
             ((at(pos_ + 1) == u'+' || at(pos_ + 1) == u'-') && at(pos_ + 2).isDigit()))) {
            pos_ += 2;
            while (at(pos_).isDigit())
                ++pos_;
        }
    }

    const QString& sql_;
    qsizetype pos_ = 0;
};

} // namespace

Tokens tokenize(const QString& sql) {
    return Lexer(sql).run();
}

QString join(const Tokens& tokens, std::size_t from, std::size_t to) {
    QString text;
    for (std::size_t i = from; i < tokens.size() && i < to; ++i)
        text += tokens[i].text;
    return text;
}

qsizetype nextSignificant(const Tokens& tokens, qsizetype pos) {
    for (qsizetype i = pos; i < qsizetype(tokens.size()); ++i)
        if (tokens[i].isSignificant())
            return i;
    return -1;
}

// POS itself is looked at first; positions past the end are skipped, so the token count is a valid
// start.
qsizetype previousSignificant(const Tokens& tokens, qsizetype pos) {
    for (qsizetype i = pos; i >= 0; --i)
        if (i < qsizetype(tokens.size()) && tokens[i].isSignificant())
            return i;
    return -1;
}

DottedName dottedNameAt(const Tokens& tokens, qsizetype pos) {
    DottedName name;
    name.parts << tokens[pos].text;
    name.end = pos + 1;
    // Only an unspaced point followed by a plain identifier continues the name: A.B.C gives three
    // parts and end = pos + 5.
    while (name.end + 1 < qsizetype(tokens.size()) && tokens[name.end].isSymbol(u".") &&
           tokens[name.end + 1].kind == TokenKind::Identifier) {
        name.parts << tokens[name.end + 1].text;
        name.end += 2;
    }
    return name;
}

} // namespace dbengine::sql
