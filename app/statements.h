#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>

namespace cli {

// One statement of a script, without its ";", and the line where it begins.
struct ScriptStatement {
    QString text;
    int line = 0;
};

// True for a statement that begins or ends a transaction: BEGIN (alone or with TRANSACTION, WORK
// or a mode; not a BEGIN ... END block), START TRANSACTION, COMMIT, END, ROLLBACK (not ROLLBACK
// TO a savepoint) and ABORT. Savepoints are not: they nest in whichever transaction is open. Read
// by the SQL lexer: a word in a string, a quoted name, a comment or a dollar-quoted body does not
// count.
bool controlsTransaction(const QString& statement);

// Cuts a script into statements as it is read, line by line: a ";" ends a statement unless it
// stands in a string, a quoted name, a comment, a dollar-quoted body or a BEGIN ... END block (the
// portable block of routine calls, an SQLite trigger's body). Statements made of comments only
// are dropped. Only the statement being read is held.
class StatementSplitter {
public:
    using Sink = std::function<void(ScriptStatement)>;
    explicit StatementSplitter(Sink sink);

    // One line of the script, with its line break when it has one; LINE counts from 1.
    void feed(QStringView text, int line);
    // The end of the script: what is left is the last statement.
    void finish();

private:
    enum class State { Normal, SingleQuote, DoubleQuote, LineComment, BlockComment, DollarQuote };

    void normal(QStringView text, qsizetype& position, int line);
    void word(int line);
    void token(int line);
    void emitStatement();

    Sink sink_;
    State state_ = State::Normal;
    QString text_;
    QString word_;
    QString dollarTag_;
    int line_ = 0;
    int startLine_ = 0;
    int tokens_ = 0;
    QString firstWord_;
    bool trigger_ = false;
    bool block_ = false;
    int caseDepth_ = 0;
    bool lastWasEnd_ = false;
};

} // namespace cli
