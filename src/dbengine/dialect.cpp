/*
 * Rewrites portable, Oracle-style SQL for SQLite or PostgreSQL and reduces engine errors to
 * one-line messages. Dialect::translate splits a statement into tokens, turns a block of routine
 * calls into a SELECT, and runs a Translator that asks the dialect object for the engine's
 * spelling of each construct. Routine names and finished translations share one process-wide
 * registry guarded by a mutex. A routine has to be registered before statements that call it are
 * translated, because an unregistered name is copied as written.
 */
#include "dialect.h"

#include "errors.h"
#include "session.h"
#include "sqllexer.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>

namespace dbengine {

using sql::Token;
using sql::TokenKind;
using sql::Tokens;

namespace {

// The mutex guards both the names and the two caches. Slot 0 of the caches belongs to SQLite and
// slot 1 to PostgreSQL, as translate() picks them.
struct RoutineRegistry {
    QMutex mutex;
    QSet<QString> names; // upper case
    // Translations already made, per engine. A statement run once per row of a long work is
    // translated once; registering a routine may change a translation, so it empties the cache.
    QHash<QString, QString> translated[2];
};

// Enough for every statement text of a run; a cache this full is emptied rather than grown.
constexpr qsizetype translationCacheLimit = 2048;

// Never destroyed: statements are still translated while the process's other statics go away.
RoutineRegistry& routines() {
    static RoutineRegistry* const registry = new RoutineRegistry;
    return *registry;
}

// Takes the registry lock for each lookup, so the caller must not already hold it.
bool isRegisteredRoutine(const QString& name) {
    RoutineRegistry& registry = routines();
    const QMutexLocker lock(&registry.mutex);
    return registry.names.contains(name.toUpper());
}

// Returns the name unchanged when it is a dotted list of plain identifiers, and throws otherwise.
// "S.SEQ$1" passes; "", "1A" and "A..B" do not. The createSequenceSql methods rely on this, as one
// of them puts the name into its statement without quotes.
QString requireQualifiedName(const QString& name) {
    static const QRegularExpression pattern(
        QStringLiteral("^[A-Za-z_][A-Za-z0-9_$#]*(\\.[A-Za-z_][A-Za-z0-9_$#]*)*$"));
    if (!pattern.match(name).hasMatch())
        throw DatabaseError(QStringLiteral("Invalid object name: \"%1\"").arg(name));
    return name;
}

// Makes an SQL string literal by doubling the quotes inside: O'X becomes 'O''X'. The copy is
// needed because replace() works in place.
QString quoted(const QString& text) {
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// "BEGIN A(...); B; END;" made of routine calls only, as "SELECT A(...), B()". Anything else
// (declarations, assignments, other statements) stays as written.
std::optional<QString> blockAsSelect(const Tokens& tokens) {
    const qsizetype first = sql::nextSignificant(tokens, 0);
    if (first < 0 || !tokens[first].isWord(u"BEGIN"))
        return std::nullopt;
    // The semicolon after END is optional. Once it is skipped, the last significant token must be
    // END itself, and a lone BEGIN fails because last equals first.
    qsizetype last = sql::previousSignificant(tokens, qsizetype(tokens.size()) - 1);
    if (last >= 0 && tokens[last].isSymbol(u";"))
        last = sql::previousSignificant(tokens, last - 1);
    if (last <= first || !tokens[last].isWord(u"END"))
        return std::nullopt;
    // "BEGIN;" opens a transaction in both engines and is no block, so it stays as written, as
    // does an empty "BEGIN END".
    const qsizetype bodyStart = sql::nextSignificant(tokens, first + 1);
    if (bodyStart >= last || tokens[bodyStart].isSymbol(u";"))
        return std::nullopt;

    QStringList calls;
    qsizetype pos = bodyStart;
    while (pos >= 0 && pos < last) {
        if (tokens[pos].isSymbol(u";")) {
            pos = sql::nextSignificant(tokens, pos + 1);
            continue;
        }
        if (tokens[pos].kind != TokenKind::Identifier)
            return std::nullopt;
        const sql::DottedName name = sql::dottedNameAt(tokens, pos);
        qsizetype after = sql::nextSignificant(tokens, name.end);
        // The statement "NULL;" does nothing and adds no call. A body made only of these leaves
        // the list empty and gives "SELECT NULL".
        if (name.parts.size() == 1 && tokens[pos].isWord(u"NULL")) {
            if (after < 0 || !tokens[after].isSymbol(u";"))
                return std::nullopt;
            pos = after;
            continue;
        }
        QString call = name.parts.join(u'.');
        if (after >= 0 && tokens[after].isSymbol(u"(")) {
            // Finds the parenthesis that closes the argument list. For "A(F(1), 2)" the depth goes
            // 1, 2, 1, 0, and the loop stops at the 0. Reaching END first means unbalanced
            // parentheses, and the block is left alone.
            int depth = 0;
            qsizetype close = after;
            for (; close < last; ++close) {
                if (tokens[close].isSymbol(u"("))
                    ++depth;
                else if (tokens[close].isSymbol(u")") && --depth == 0)
                    break;
            }
            if (close >= last)
                return std::nullopt;
            call += sql::join(tokens, after, close + 1);
            after = sql::nextSignificant(tokens, close + 1);
        } else {
            call += QStringLiteral("()");
        }
        // Each call must end with a semicolon, the last one before END included. This also turns
        // away assignments and declarations, where another token follows the name.
        if (after < 0 || !tokens[after].isSymbol(u";"))
            return std::nullopt;
        calls << call;
        pos = after;
    }
    return QStringLiteral("SELECT ") +
           (calls.isEmpty() ? QStringLiteral("NULL") : calls.join(QStringLiteral(", ")));
}

// Tells whether the SELECT's table list ends at this token; a negative position is the end of the
// text. A comma or an alias after DUAL gives false, so "FROM DUAL, T" keeps its FROM.
bool endsSelectAfterDual(const Tokens& tokens, qsizetype pos) {
    if (pos < 0)
        return true;
    const Token& token = tokens[pos];
    if (token.isSymbol(u";") || token.isSymbol(u")"))
        return true;
    static const QStringList keywords = {"WHERE", "UNION", "ORDER", "GROUP", "MINUS", "INTERSECT", "EXCEPT"};
    return token.kind == TokenKind::Identifier && keywords.contains(token.text, Qt::CaseInsensitive);
}

// Walks the tokens once and builds the result in out_. Replacements go straight to the output and
// are not scanned again, so the text a dialect supplies is not itself translated. It keeps only
// references, so the dialect and the tokens must outlive it.
class Translator {
public:
    Translator(const Dialect& dialect, const Tokens& tokens)
        : dialect_(dialect)
        , tokens_(tokens) {}

    QString run() {
        const qsizetype first = sql::nextSignificant(tokens_, 0);
        for (qsizetype i = 0; i < qsizetype(tokens_.size());) {
            const Token& token = tokens_[i];
            // A name right after a dot or colon is copied as it is: the parameter ":user" and the
            // tail of a dotted name must not turn into the USER replacement.
            if (token.kind != TokenKind::Identifier || followsDotOrColon(i)) {
                out_ += token.text;
                ++i;
                continue;
            }
            // Only a DELETE that opens the statement is considered, so the same word further on is
            // handled as an ordinary name.
            if (i == first && token.isWord(u"DELETE"))
                i = deleteWithoutFrom(i);
            else if (token.isWord(u"FROM") && droppedFromDual(i))
                i = sql::nextSignificant(tokens_, i + 1) + 1;
            else
                i = name(i);
        }
        return trimmedTerminator(out_);
    }

private:
    bool followsDotOrColon(qsizetype i) const {
        return i > 0 && (tokens_[i - 1].isSymbol(u".") || tokens_[i - 1].isSymbol(u":"));
    }

    // Writes DELETE and, when a name other than FROM follows, the missing FROM: "DELETE T WHERE"
    // becomes "DELETE FROM T WHERE". It returns the position of the table name without copying it,
    // so run() still passes that name through name().
    qsizetype deleteWithoutFrom(qsizetype i) {
        out_ += tokens_[i].text;
        const qsizetype target = sql::nextSignificant(tokens_, i + 1);
        if (target >= 0 && tokens_[target].kind == TokenKind::Identifier &&
            !tokens_[target].isWord(u"FROM")) {
            out_ += sql::join(tokens_, i + 1, target) + QStringLiteral("FROM ");
            return target;
        }
        return i + 1;
    }

    bool droppedFromDual(qsizetype i) const {
        const qsizetype dual = sql::nextSignificant(tokens_, i + 1);
        // A dot directly after DUAL makes it the first part of a longer name, which must stay.
        if (dual < 0 || !tokens_[dual].isWord(u"DUAL") ||
            (dual + 1 < qsizetype(tokens_.size()) && tokens_[dual + 1].isSymbol(u".")))
            return false;
        return endsSelectAfterDual(tokens_, sql::nextSignificant(tokens_, dual + 1));
    }

    qsizetype name(qsizetype i) {
        const sql::DottedName name = sql::dottedNameAt(tokens_, i);
        const QString full = name.parts.join(u'.');
        const qsizetype after = sql::nextSignificant(tokens_, name.end);
        const bool call = after >= 0 && tokens_[after].isSymbol(u"(");
        // The order of the tests matters. NEXTVAL comes first, and S.SEQ.NEXTVAL passes "S.SEQ" to
        // the dialect. Registered routines come before the keywords, so a routine registered under
        // a keyword's name wins. Keywords are replaced only as a single word, without parentheses
        // and not as an alias after AS.
        if (name.parts.size() >= 2 && name.parts.last().compare(u"NEXTVAL", Qt::CaseInsensitive) == 0) {
            out_ += dialect_.nextValueSql(name.parts.mid(0, name.parts.size() - 1).join(u'.'));
        } else if (isRegisteredRoutine(full)) {
            // When the source already has parentheses they are copied by later steps of run();
            // otherwise an empty pair is added here.
            out_ += dialect_.routineName(full) + (call ? QString() : QStringLiteral("()"));
        } else if (name.parts.size() == 1 && !call && !afterAs(i)) {
            out_ += keyword(token(i).text);
        } else {
            out_ += sql::join(tokens_, i, name.end);
        }
        return name.end;
    }

    const Token& token(qsizetype i) const { return tokens_[i]; }

    bool afterAs(qsizetype i) const {
        const qsizetype before = sql::previousSignificant(tokens_, i - 1);
        return before >= 0 && tokens_[before].isWord(u"AS");
    }

    QString keyword(const QString& word) const {
        if (word.compare(u"SYSDATE", Qt::CaseInsensitive) == 0)
            return dialect_.sysdateSql();
        if (word.compare(u"UID", Qt::CaseInsensitive) == 0)
            return dialect_.uidSql();
        if (word.compare(u"USER", Qt::CaseInsensitive) == 0)
            return dialect_.userSql();
        return word;
    }

    // One statement per text: a final semicolon is not part of it.
    static QString trimmedTerminator(QString text) {
        // The output is split into tokens again so that a semicolon inside a literal or comment is
        // not taken for the terminator. One final semicolon goes and what follows it stays:
        // "SELECT 1; -- x" becomes "SELECT 1 -- x".
        const Tokens tokens = sql::tokenize(text);
        const qsizetype last = sql::previousSignificant(tokens, qsizetype(tokens.size()) - 1);
        if (last >= 0 && tokens[last].isSymbol(u";"))
            return sql::join(tokens, 0, last) + sql::join(tokens, last + 1);
        return text;
    }

    const Dialect& dialect_;
    const Tokens& tokens_;
    QString out_;
};

// The first line of TEXT, trimmed: the engines' further lines point into the statement or give
// context that a one-line message leaves out.
QString firstLine(const QString& text) {
    // Trimming first matters: a text that starts with a line break would otherwise give an empty
    // first line.
    return text.trimmed().section(u'\n', 0, 0).trimmed();
}

// SQLITE_BUSY and its extended codes: the lock wait ran out.
bool sqliteBusy(const QSqlError& error) {
    bool number = false;
    const int code = error.nativeErrorCode().toInt(&number);
    // Extended codes keep the primary code in the low byte: 517 & 0xff is 5, as is 261 & 0xff. The
    // message text covers errors that carry no usable number.
    return (number && (code & 0xff) == 5) || error.databaseText().trimmed() == u"database is locked";
}

class SqliteDialect final : public Dialect {
public:
    QString errorText(const QSqlError& error) const override {
        if (!sqliteBusy(error))
            return Dialect::errorText(error);
        // "Up to": SQLite gives up at once where waiting could only end in a deadlock.
        return QStringLiteral("Outra operação (uma importação, uma remessa ou um script do console) está "
                              "usando o banco de dados; aguardou até %1 s. Tente novamente quando ela "
                              "terminar.")
            .arg(Session::busyTimeout().count() / 1000.0);
    }
    Engine engine() const override { return Engine::SQLite; }
    QString name() const override { return QStringLiteral("SQLite"); }
    // SQLite function names have no schema, so the whole path becomes one name: "S.P.R" gives
    // "s__p__r".
    QString routineName(const QString& qualifiedName) const override {
        return qualifiedName.toLower().replace(u'.', QStringLiteral("__"));
    }
    // Upper case matches the form in which createSequenceSql stores the name, so lookups do not
    // depend on how the statement spelled it.
    QString nextValueSql(const QString& sequenceName) const override {
        return QStringLiteral("nextval(%1)").arg(quoted(sequenceName.trimmed().toUpper()));
    }
    QString sysdateSql() const override { return QStringLiteral("vorta__sysdate()"); }
    QString uidSql() const override { return QStringLiteral("vorta__uid()"); }
    QString userSql() const override { return QStringLiteral("vorta__user()"); }
    QString createSequenceSql(const QString& sequenceName, qint64 start) const override {
        return QStringLiteral("INSERT INTO VORTA.SEQUENCIAS (NOME, VALOR) VALUES (%1, %2)")
            .arg(quoted(requireQualifiedName(sequenceName).toUpper()))
            .arg(start - 1);
    }
};

class PostgresDialect final : public Dialect {
public:
    // The server's message without its severity ("ERROR:  ...").
    QString errorText(const QSqlError& error) const override {
        // The base method has already cut the text to one line, so the severity, if present,
        // stands at its start.
        QString text = Dialect::errorText(error);
        for (const QString& severity :
             {QStringLiteral("ERROR:"), QStringLiteral("FATAL:"), QStringLiteral("PANIC:")})
            if (text.startsWith(severity))
                return text.mid(severity.size()).trimmed();
        return text;
    }
    Engine engine() const override { return Engine::PostgreSQL; }
    QString name() const override { return QStringLiteral("PostgreSQL"); }
    // PostgreSQL has schemas but no packages, so the package is folded into the routine's name:
    // "S.P.R" gives "s.p__r". Names of one or two parts need no change, as the server folds
    // unquoted names to lower case.
    QString routineName(const QString& qualifiedName) const override {
        const QStringList parts = qualifiedName.split(u'.');
        if (parts.size() < 3)
            return qualifiedName;
        return (parts.first() + u'.' + parts.mid(1).join(QStringLiteral("__"))).toLower();
    }
    // The case is kept because nextval() reads its text as an identifier and folds it itself.
    QString nextValueSql(const QString& sequenceName) const override {
        return QStringLiteral("nextval(%1)").arg(quoted(sequenceName.trimmed()));
    }
    QString sysdateSql() const override { return QStringLiteral("vorta.sysdate()"); }
    QString uidSql() const override { return QStringLiteral("vorta.uid()"); }
    QString userSql() const override { return QStringLiteral("USER"); }
    QString createSequenceSql(const QString& sequenceName, qint64 start) const override {
        return QStringLiteral("CREATE SEQUENCE %1 START WITH %2")
            .arg(requireQualifiedName(sequenceName))
            .arg(start);
    }
};

} // namespace

QString Dialect::translate(const QString& portableSql) const {
    RoutineRegistry& registry = routines();
    QHash<QString, QString>& cache = registry.translated[engine() == Engine::SQLite ? 0 : 1];
    {
        // The result is copied while the lock is held, since another thread may empty the cache
        // afterwards.
        const QMutexLocker lock(&registry.mutex);
        const auto found = cache.constFind(portableSql);
        if (found != cache.constEnd())
            return *found;
    }
    // The lock is not held during translation: name() calls isRegisteredRoutine(), which takes the
    // same non-recursive mutex and would deadlock. Two threads may therefore translate one text at
    // the same time.
    const Tokens tokens = sql::tokenize(portableSql);
    const auto block = blockAsSelect(tokens);
    // The tokens of the rewritten block are a temporary that lives to the end of this full
    // expression, long enough for run(). Storing the Translator in a variable would leave it with
    // a dangling reference.
    QString translation = block ? Translator(*this, sql::tokenize(*block)).run() : Translator(*this, tokens).run();
    const QMutexLocker lock(&registry.mutex);
    if (cache.size() >= translationCacheLimit)
        cache.clear();
    cache.insert(portableSql, translation);
    return translation;
}

QString Dialect::errorText(const QSqlError& error) const {
    // The engine's own text; the driver's ("Unable to create query") only when there is none.
    // A statement's value that the engine echoes is cut like any other echoed value, with room
    // for the longest messages of the server's own routines.
    const QString database = firstLine(error.databaseText());
    return shownValue(database.isEmpty() ? firstLine(error.driverText()) : database, 1000);
}

void Dialect::registerRoutine(const QString& qualifiedName) {
    RoutineRegistry& registry = routines();
    const QMutexLocker lock(&registry.mutex);
    // An invalid name throws here, before the names or caches change, and the locker releases the
    // mutex. Upper case is what isRegisteredRoutine() compares with.
    registry.names.insert(requireQualifiedName(qualifiedName.trimmed()).toUpper());
    for (QHash<QString, QString>& cache : registry.translated)
        cache.clear();
}

QStringList Dialect::registeredRoutines() {
    RoutineRegistry& registry = routines();
    const QMutexLocker lock(&registry.mutex);
    QStringList names(registry.names.begin(), registry.names.end());
    // A QSet has no fixed order, so sorting gives callers a stable list.
    names.sort();
    return names;
}

// Both dialects are stateless and shared, so callers get a reference and own nothing. Any engine
// other than PostgreSQL gets the SQLite dialect.
const Dialect& Dialect::forEngine(Engine engine) {
    static const SqliteDialect sqlite;
    static const PostgresDialect postgres;
    if (engine == Engine::PostgreSQL)
        return postgres;
    return sqlite;
}

} // namespace dbengine
