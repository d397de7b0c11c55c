/*
 * Cuts SQL text into statements at the semicolons that end them, and tells whether a statement
 * begins or ends a transaction. Text arrives in pieces through feed, which keeps quotes and
 * comments open from one call to the next and leaves plain code to normal. Words and tokens are
 * counted there to see whether a semicolon lies inside a block or trigger body. A finished
 * statement goes to the sink at once; finish must follow the last piece, or a statement without a
 * closing semicolon is lost.
 */
#include "statements.h"

#include "dbengine/sqllexer.h"

namespace cli {

namespace {

// A dollar sign counts only inside a word: a$b is one word, while a leading $ can open a dollar
// quote.
bool isWordCharacter(QChar c, bool inWord) {
    return c.isLetterOrNumber() || c == u'_' || (inWord && c == u'$');
}

// "BEGIN" followed by one of these starts a transaction, not a block.
bool startsTransaction(const QString& word) {
    // These are words that PostgreSQL or SQLite accept after BEGIN, in upper case as both callers
    // pass them.
    static const QStringList words = {"TRANSACTION", "WORK", "DEFERRED", "IMMEDIATE", "EXCLUSIVE",
                                      "ISOLATION",   "READ", "NOT",      "DEFERRABLE"};
    return words.contains(word);
}

} // namespace

bool controlsTransaction(const QString& statement) {
    using namespace dbengine::sql;
    const Tokens tokens = tokenize(statement);
    const qsizetype first = nextSignificant(tokens, 0);
    if (first < 0 || tokens[first].kind != TokenKind::Identifier)
        return false;
    const qsizetype second = nextSignificant(tokens, first + 1);
    const QString next = second < 0 ? QString() : tokens[second].text.toUpper();
    const QString word = tokens[first].text.toUpper();
    if (word == u"BEGIN")
        return second < 0 || (tokens[second].kind == TokenKind::Identifier && startsTransaction(next));
    if (word == u"START")
        return next == u"TRANSACTION";
    if (word == u"ROLLBACK") { // ROLLBACK [TRANSACTION | WORK] [TO [SAVEPOINT] NAME]
        // "ROLLBACK WORK TO S" has TO as its third word and gives false, because going back to a
        // savepoint leaves the transaction open.
        const bool optionalWord = next == u"TRANSACTION" || next == u"WORK";
        const qsizetype third = optionalWord ? nextSignificant(tokens, second + 1) : -1;
        return !(next == u"TO" || (third >= 0 && tokens[third].isWord(u"TO")));
    }
    static const QStringList controls = {"COMMIT", "END", "ABORT"};
    return controls.contains(word);
}

StatementSplitter::StatementSplitter(Sink sink)
    : sink_(std::move(sink)) {}

void StatementSplitter::feed(QStringView text, int line) {
    line_ = line;
    qsizetype position = 0;
    while (position < text.size()) {
        const QChar c = text[position];
        switch (state_) {
        case State::Normal:
            normal(text, position, line);
            continue;
        case State::SingleQuote:
            if (c == u'\'')
                state_ = State::Normal; // '' reopens at once: the escape needs no rule
            break;
        case State::DoubleQuote:
            if (c == u'"')
                state_ = State::Normal;
            break;
        case State::LineComment:
            if (c == u'\n')
                state_ = State::Normal;
            break;
        case State::BlockComment:
            if (c == u'*' && position + 1 < text.size() && text[position + 1] == u'/') {
                text_ += c;
                ++position;
                state_ = State::Normal;
                text_ += text[position];
                ++position;
                continue;
            }
            break;
        case State::DollarQuote:
            if (c == u'$' && text.mid(position).startsWith(dollarTag_)) {
                text_ += dollarTag_;
                position += dollarTag_.size();
                state_ = State::Normal;
                continue;
            }
            break;
        }
        text_ += c;
        ++position;
    }
}

void StatementSplitter::normal(QStringView text, qsizetype& position, int line) {
    const QChar c = text[position];
    const QChar next = position + 1 < text.size() ? text[position + 1] : QChar();
    if (isWordCharacter(c, !word_.isEmpty())) {
        word_ += c;
        text_ += c;
        ++position;
        return;
    }
    // This must come before the semicolon test: in "END;" it is this call that sets lastWasEnd_,
    // without which the semicolon would not end the block.
    word(line);
    if (c == u';' && !(block_ && !lastWasEnd_)) {
        ++position;
        emitStatement();
        return;
    }
    qsizetype length = 1;
    if (c == u'-' && next == u'-') {
        state_ = State::LineComment;
        length = 2;
    } else if (c == u'/' && next == u'*') {
        state_ = State::BlockComment;
        length = 2;
    } else if (!c.isSpace()) {
        token(line);
        if (c == u'\'') {
            state_ = State::SingleQuote;
        } else if (c == u'"') {
            state_ = State::DoubleQuote;
        } else if (c == u'$') {
            qsizetype end = position + 1;
            while (end < text.size() && isWordCharacter(text[end], true) && text[end] != u'$')
                ++end;
            // "$$" and "$body$" open a quote; a digit after the dollar sign, as in the parameter
            // $1, does not.
            const bool tag = end < text.size() && text[end] == u'$' &&
                             (end == position + 1 || !text[position + 1].isDigit());
            if (tag) {
                dollarTag_ = text.mid(position, end - position + 1).toString();
                state_ = State::DollarQuote;
                length = dollarTag_.size();
            }
        }
    }
    text_ += text.mid(position, length);
    position += length;
}

// A word has ended: it may open or close a block.
void StatementSplitter::word(int line) {
    if (word_.isEmpty())
        return;
    const QString upper = word_.toUpper();
    word_.clear();
    // This clears lastWasEnd_ and so must precede the END branch below. In "END IF;" the word IF
    // clears it again, and the block goes on.
    token(line);
    if (tokens_ == 1) {
        firstWord_ = upper;
        return;
    }
    if (tokens_ == 2 && firstWord_ == u"BEGIN")
        block_ = !startsTransaction(upper);
    // Up to the fourth word, so that CREATE OR REPLACE TRIGGER is recognised too.
    if (firstWord_ == u"CREATE" && tokens_ <= 4 && upper == u"TRIGGER")
        trigger_ = true;
    if (trigger_ && upper == u"BEGIN")
        block_ = true;
    if (!block_)
        return;
    if (upper == u"CASE") {
        ++caseDepth_;
    } else if (upper == u"END") {
        // The END of a CASE expression only lowers the depth, so a semicolon after it stays inside
        // the block.
        if (caseDepth_ > 0)
            --caseDepth_;
        else
            lastWasEnd_ = true;
    }
}

// A significant token begins (a word, a symbol, a literal).
void StatementSplitter::token(int line) {
    // Comments are not tokens: those ahead of a statement stay in its text, but the line reported
    // is that of its first token.
    if (tokens_++ == 0)
        startLine_ = line;
    lastWasEnd_ = false;
}

void StatementSplitter::emitStatement() {
    // Text with no token, such as a lone comment or a second semicolon, is dropped. The state is
    // reset before the sink runs, so a sink that throws leaves none of this statement behind.
    const bool significant = tokens_ > 0;
    ScriptStatement statement{text_.trimmed(), startLine_};
    text_.clear();
    tokens_ = 0;
    firstWord_.clear();
    trigger_ = block_ = lastWasEnd_ = false;
    caseDepth_ = 0;
    if (significant)
        sink_(std::move(statement));
}

void StatementSplitter::finish() {
    // Text without a final newline can leave its last word pending, and that word must be counted
    // first.
    word(line_);
    emitStatement();
}

} // namespace cli
