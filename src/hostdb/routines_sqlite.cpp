/*
 * Gives a SQLite connection a set of SQL functions and holds the code behind them.
 * defineSqliteFunctions() hands SQLite a Registration for each function, pairing its routine with
 * the one ConnectionState that the functions of that connection share. On a call, trampoline()
 * turns the SQLite arguments into a Call, runs the routine and turns its QVariant, or its
 * exception, into the SQL result. Routines may run further statements on the same connection,
 * either prepared afresh by run() or kept prepared in the state. The kept ones must be finalized
 * before the connection closes, which releaseConnection() does through a closer registered with
 * the session.
 */
#include "routines.h"

#include "dbengine/dialect.h"
#include "dbengine/errors.h"
#include "dbengine/session.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <stdexcept>

// The server routines as SQLite functions of each connection. A routine that changes data runs
// inside a savepoint, so that it changes all or nothing, as a server procedure does.
namespace hostdb::routines {

namespace {

using Parameters = QHash<QString, QVariant>; // :p_name -> value

// Carries a message for the SQL caller: trampoline() catches it and makes it the error of the
// calling statement. The text is held as UTF-8, which is what sqlite3_result_error() expects.
class RoutineError : public std::runtime_error {
public:
    explicit RoutineError(const QString& message)
        : std::runtime_error(message.toStdString()) {}
};

// Ties the finalizing to ownership, so a statement also goes away when binding or stepping throws.
// A shared_ptr made from a Statement takes this deleter along.
struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// What a connection keeps between calls.
struct ConnectionState {
    // Has no value until set_empresa runs on this connection; until then getEmpresa() asks the
    // database for a default.
    std::optional<qint64> empresa; // SET_EMPRESA
    QString usuario;               // the connection's user name, when it was given one
    // Statements of the routines that run once per row of a list, prepared once. They must be
    // finalized before the connection closes (see releaseConnection).
    QHash<QByteArray, std::shared_ptr<sqlite3_stmt>> prepared;
};

// The state of every open connection, so that it can be let go when the connection closes.
struct OpenConnections {
    QMutex mutex;
    // Weak, because the registrations own the state: an entry here must not keep a state alive
    // once SQLite has destroyed them.
    QHash<sqlite3*, std::weak_ptr<ConnectionState>> states;
};

OpenConnections& openConnections() {
    static OpenConnections all;
    return all;
}

// The portable statement in SQLite's words, translated once.
QByteArray sqliteText(const QString& portable) {
    // One cache serves every connection, so the lock covers the lookup, the insert and the copy
    // made for the caller. Entries are never removed, so texts that vary from call to call would
    // make it grow; values belong in parameters.
    static QMutex mutex;
    static QHash<QString, QByteArray> cache;
    const QMutexLocker lock(&mutex);
    auto found = cache.find(portable);
    if (found == cache.end())
        found = cache.insert(
            portable, dbengine::Dialect::forEngine(dbengine::Engine::SQLite).translate(portable).toUtf8());
    return *found;
}

// The QVariant's type picks the SQLite storage class. Types not listed here are stored as their
// text form, and a null QVariant becomes NULL whatever its type.
void bind(sqlite3_stmt* statement, int index, const QVariant& value) {
    if (value.isNull()) {
        sqlite3_bind_null(statement, index);
    } else if (value.typeId() == QMetaType::Double) {
        sqlite3_bind_double(statement, index, value.toDouble());
    } else if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) {
        sqlite3_bind_int64(statement, index, value.toLongLong());
    } else if (value.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy the bytes now. The local buffer is gone at the end of
        // this branch, before the statement is stepped. The text branch below relies on the same.
        sqlite3_bind_blob(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    } else {
        const QByteArray text = value.toString().toUtf8();
        sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
}

// Copies the value out, since SQLite's own pointers die with the next step, reset or finalize.
// Integers come back as LongLong, the type that wholeNumber() and trampoline() test for.
QVariant columnValue(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    case SQLITE_NULL:
        return {};
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                          sqlite3_column_bytes(statement, column));
    default:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                                 sqlite3_column_bytes(statement, column));
    }
}

QString lastError(sqlite3* db) {
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// Compiles only the first statement of the text, because the tail pointer is not asked for. SQL
// with several statements needs sqlite3_exec(), as the rollback in atomically() does.
Statement prepare(sqlite3* db, const QByteArray& text) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &raw, nullptr) != SQLITE_OK)
        throw RoutineError(lastError(db));
    return Statement(raw);
}

// Steps STATEMENT to its end; gives the first column of its first row.
QVariant stepToEnd(sqlite3* db, sqlite3_stmt* statement) {
    // Stays null when the statement gives no row, so callers cannot tell "no row" from a NULL in
    // the first column.
    QVariant first;
    int step = sqlite3_step(statement);
    if (step == SQLITE_ROW)
        first = columnValue(statement, 0);
    // The remaining rows are stepped through as well, so that the statement really finishes and is
    // no longer busy, and an error in a later row is still reported.
    while (step == SQLITE_ROW)
        step = sqlite3_step(statement);
    if (step != SQLITE_DONE)
        throw RoutineError(lastError(db));
    return first;
}

// Runs a statement given as raw SQLite text; gives the first column of its first row.
QVariant runRaw(sqlite3* db, const QByteArray& text, const Parameters& parameters, int* changes = nullptr) {
    const Statement statement = prepare(db, text);
    sqlite3_stmt* raw = statement.get();
    // SQLite counts parameters from 1 and gives their names with the colon, hence keys such as
    // ":p_romaneio". Each named parameter must have a value here, but extra entries are ignored,
    // so one Parameters set can serve several statements.
    for (int i = 1; i <= sqlite3_bind_parameter_count(raw); ++i) {
        const QString name = QString::fromUtf8(sqlite3_bind_parameter_name(raw, i));
        const auto value = parameters.constFind(name);
        if (value == parameters.constEnd())
            throw RoutineError(QStringLiteral("Parâmetro %1 sem valor.").arg(name));
        bind(raw, i, *value);
    }
    const QVariant first = stepToEnd(db, raw);
    // Must be read before another statement runs: sqlite3_changes() reports the latest finished
    // INSERT, UPDATE or DELETE. After a plain SELECT it would still show the count of an older
    // change.
    if (changes)
        *changes = sqlite3_changes(db);
    return first;
}

QVariant run(sqlite3* db, const QString& portable, const Parameters& parameters = {},
             int* changes = nullptr) {
    return runRaw(db, sqliteText(portable), parameters, changes);
}

// Everything FUNCTION changes is kept only when it ends without an error.
template <typename Function> auto atomically(sqlite3* db, Function function) {
    // A savepoint works both inside and outside an open transaction, where BEGIN would fail inside
    // one. Calls may nest under the same name, since SQLite resolves it to the innermost
    // savepoint.
    runRaw(db, "SAVEPOINT vorta_rotina", {});
    try {
        auto result = function();
        // Inside the try, so that a failing RELEASE also undoes the work.
        runRaw(db, "RELEASE vorta_rotina", {});
        return result;
    } catch (...) {
        // ROLLBACK TO undoes the changes but leaves the savepoint open, so the RELEASE must
        // follow. The result is ignored, so that the caller gets the first exception and not one
        // from the cleanup.
        sqlite3_exec(db, "ROLLBACK TO vorta_rotina; RELEASE vorta_rotina", nullptr, nullptr, nullptr);
        throw;
    }
}

// ---- values ----------------------------------------------------------------------------------

QVariant argument(sqlite3_value* value) {
    // Copies the argument, as SQLite's value is only valid during the call. This mirrors
    // columnValue(), so a routine sees the same QVariant types from an argument as from a query.
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_value_int64(value));
    case SQLITE_FLOAT:
        return sqlite3_value_double(value);
    case SQLITE_NULL:
        return {};
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_value_blob(value)), sqlite3_value_bytes(value));
    default:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(value)),
                                 sqlite3_value_bytes(value));
    }
}

// NULL gives no value, while text that is not a number throws. Text is trimmed first and read with
// a decimal point: ' 12.5 ' gives 12.5, but '12,5' is an error.
std::optional<double> number(const QVariant& value) {
    if (value.isNull())
        return std::nullopt;
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Double)
        return value.toDouble();
    bool ok = false;
    const double parsed = value.toString().trimmed().toDouble(&ok);
    if (!ok)
        throw RoutineError(QStringLiteral("Número inválido: '%1'.").arg(value.toString()));
    return parsed;
}

// An SQL integer passes through untouched, so its full 64-bit range is kept. Everything else goes
// by way of double: '12' and 12.0 both give 12, and 12.5 throws instead of being rounded.
std::optional<qint64> wholeNumber(const QVariant& value) {
    if (value.typeId() == QMetaType::LongLong)
        return value.toLongLong();
    const std::optional<double> parsed = number(value);
    if (!parsed)
        return std::nullopt;
    // The limit lies just under 2^53, about 9.007e15, up to which a double holds each whole number
    // exactly. Above it the conversion could silently give a neighbouring number.
    if (std::trunc(*parsed) != *parsed || std::abs(*parsed) > 9.0e15)
        throw RoutineError(QStringLiteral("Número inteiro inválido: '%1'.").arg(value.toString()));
    return qint64(*parsed);
}

// For arguments that a routine cannot do without: NULL throws the caller's own message, while a
// malformed number still throws that of wholeNumber().
qint64 requiredWholeNumber(const QVariant& value, const QString& missing) {
    const std::optional<qint64> parsed = wholeNumber(value);
    if (!parsed)
        throw RoutineError(missing);
    return *parsed;
}

// The text form in which dates are stored and returned. It has a fixed width with the largest unit
// first, so comparing two such texts as strings also compares the dates.
const QString dateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Tries the stored form first, then ISO 8601 with the space turned into a 'T', then a bare day,
// which means midnight. So '2024-03-05 10:20' is accepted as well. NULL gives no value and other
// text throws.
std::optional<QDateTime> date(const QVariant& value) {
    if (value.isNull())
        return std::nullopt;
    const QString text = value.toString().trimmed();
    QDateTime parsed = QDateTime::fromString(text, dateFormat);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(QString(text).replace(u' ', u'T'), Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        const QDate day = QDate::fromString(text, Qt::ISODate);
        if (day.isValid())
            parsed = QDateTime(day, QTime(0, 0));
    }
    if (!parsed.isValid())
        throw RoutineError(QStringLiteral("Data inválida: '%1'.").arg(text));
    return parsed;
}

QVariant dateResult(const QDateTime& value) {
    return value.toString(dateFormat);
}

QString asText(const QVariant& value) {
    return value.toString();
}

// ---- the routines ----------------------------------------------------------------------------

struct Call {
    sqlite3* db;
    ConnectionState& state;
    std::vector<QVariant> args;

    // An argument left out reads as NULL, so routines with an optional argument need no check of
    // their own. A routine that must tell the two apart, as pad() does, looks at args.size().
    const QVariant& arg(std::size_t i) const {
        static const QVariant none;
        return i < args.size() ? args[i] : none;
    }
};

using Routine = std::function<QVariant(Call&)>;

// A read-only statement of the connection, prepared on its first use and kept. A statement
// still running (the routine called again from inside it) is not reused: a fresh one runs.
std::shared_ptr<sqlite3_stmt> preparedOnce(Call& call, const QString& portable) {
    const QByteArray text = sqliteText(portable);
    auto found = call.state.prepared.find(text);
    // The key is the translated text, so two routines using the same statement share one entry.
    // The entry lives in this connection's state, because a prepared statement belongs to a single
    // connection.
    if (found == call.state.prepared.end())
        found = call.state.prepared.insert(text, std::shared_ptr<sqlite3_stmt>(prepare(call.db, text)));
    // Busy means stepped but neither finished nor reset. Binding or stepping it again would
    // disturb the outer call, so the caller gets a private statement that is finalized with its
    // last shared_ptr.
    if (!sqlite3_stmt_busy(found->get()))
        return *found;
    return prepare(call.db, text);
}

// A read-only statement without parameters, prepared once: its first column of its first row.
QVariant runPreparedOnce(Call& call, const QString& portable) {
    const std::shared_ptr<sqlite3_stmt> statement = preparedOnce(call, portable);
    // Declared after the shared_ptr and so destroyed before it: the reset runs while the statement
    // still exists, also when stepToEnd() throws. It leaves the kept statement ready for the next
    // call.
    const struct Reset {
        sqlite3_stmt* statement;
        ~Reset() { sqlite3_reset(statement); }
    } reset{statement.get()};
    return stepToEnd(call.db, statement.get());
}

QString usuario(Call& call) {
    // The connection's own name wins. Otherwise the query decides: MAX gives one row even for an
    // empty table, so COALESCE can supply the fallback name. uid() uses the same device.
    if (!call.state.usuario.isEmpty())
        return call.state.usuario;
    return runPreparedOnce(
               call, QStringLiteral("SELECT COALESCE(MAX(UPPER(USUARIO_BANCO)), 'VORTA') FROM VORTA.CONFIG_VORTA"))
        .toString();
}

QVariant sysdate(Call& call) {
    // Seconds to add to this machine's clock. A NULL or missing row counts as 0, so the local time
    // is then used as it is.
    const qint64 offset = runPreparedOnce(call, sql::diferencaHorario).toLongLong();
    QDateTime now = QDateTime::currentDateTime();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    return dateResult(now.addSecs(offset));
}

QVariant uid(Call& call) {
    return runPreparedOnce(call,
                           QStringLiteral("SELECT COALESCE(MAX(CODIGO_USUARIO_BANCO), 1) FROM VORTA.CONFIG_VORTA"));
}

QVariant permissaoEmpresa(Call& call) {
    const std::optional<qint64> empresa = wholeNumber(call.arg(0));
    // Answers 0 without asking the database, since no company was named.
    if (!empresa)
        return qlonglong(0);
    return run(
        call.db, sql::empresaPermitida,
        {{QStringLiteral(":p_usuario"), usuario(call)}, {QStringLiteral(":p_codigo_empresa"), *empresa}});
}

QVariant setEmpresa(Call& call) {
    const qint64 empresa =
        requiredWholeNumber(call.arg(0), QStringLiteral("Código da empresa não informado."));
    // Kept in memory for this connection only. No table is written, so rolling back a transaction
    // does not bring the earlier value back.
    call.state.empresa = empresa;
    return qlonglong(empresa);
}

QVariant getEmpresa(Call& call) {
    if (call.state.empresa)
        return qlonglong(*call.state.empresa);
    return run(call.db, sql::empresaPadrao, {{QStringLiteral(":p_usuario"), usuario(call)}});
}

QVariant soNumero(Call& call) {
    if (call.arg(0).isNull())
        return {};
    static const QRegularExpression nonDigit(QStringLiteral("[^0-9]"));
    // Keeps the ASCII digits only, in their order: '12.345-6' becomes '123456'. Text without a
    // digit gives NULL, not an empty text.
    const QString digits = asText(call.arg(0)).remove(nonDigit);
    return digits.isEmpty() ? QVariant() : QVariant(digits);
}

QVariant mensagem(Call& call) {
    if (call.arg(0).isNull())
        return {};
    return mensagemErro(asText(call.arg(0)));
}

QVariant zeraInconsistencia(Call& call) {
    return atomically(call.db, [&] {
        int changes = 0;
        run(call.db, sql::zeraInconsistencias, {}, &changes);
        // Widened to qlonglong because trampoline() returns only LongLong and Double as numbers; a
        // plain int would reach SQL as text.
        return QVariant(qlonglong(changes));
    });
}

QVariant gravaInconsistencia(Call& call) {
    return run(call.db, sql::contaInconsistencias);
}

QVariant ajustaSequencia(Call& call) {
    const qint64 romaneio = requiredWholeNumber(call.arg(0), QStringLiteral("Romaneio não informado."));
    return atomically(call.db, [&] {
        int changes = 0;
        run(call.db, sql::ajustaSequencia, {{QStringLiteral(":p_romaneio"), romaneio}}, &changes);
        return QVariant(qlonglong(changes));
    });
}

QVariant desfazerRoteirizados(Call& call) {
    // Checked before the savepoint opens, so a missing argument costs no rollback.
    const qint64 retorno =
        requiredWholeNumber(call.arg(0), QStringLiteral("Retorno do roteirizador não informado."));
    Parameters parameters{{QStringLiteral(":p_id_retorno_roteirizador"), retorno}};
    return atomically(call.db, [&] {
        if (run(call.db, sql::retornoExiste, parameters).toLongLong() == 0)
            throw RoutineError(QStringLiteral("Retorno do roteirizador %1 não encontrado.").arg(retorno));
        const QVariant expedido = run(call.db, sql::romaneioExpedido, parameters);
        // A value here means that the undo is refused. The refusal statements write data that must
        // stay, so this path returns 0 normally instead of throwing, which would roll them back.
        // The existence check above throws, because there nothing is to be kept.
        if (!expedido.isNull()) {
            parameters.insert(QStringLiteral(":p_romaneio"), expedido);
            parameters.insert(QStringLiteral(":p_motivo"), motivoRecusa(expedido.toLongLong()));
            for (const QString& statement : sql::recusaDesfazer)
                run(call.db, statement, parameters);
            return QVariant(qlonglong(0));
        }
        // Run in list order within the one savepoint; if any of them fails, those before it are
        // undone too. The result 1 tells the caller that the undo took place, against 0 for a
        // refusal.
        for (const QString& statement : sql::desfazRetorno)
            run(call.db, statement, parameters);
        return QVariant(qlonglong(1));
    });
}

// Runs once per row of the order lists: its statement is prepared once per connection.
QVariant telefoneEntidade(Call& call) {
    const std::optional<qint64> entidade = wholeNumber(call.arg(0));
    if (!entidade)
        return {};
    const std::shared_ptr<sqlite3_stmt> statement = preparedOnce(call, sql::telefoneEntidade);
    sqlite3_stmt* raw = statement.get();
    // Besides the reset, the bindings are cleared, so that the kept statement holds no values of
    // this row when it is used for the next one.
    const struct Reset {
        sqlite3_stmt* statement;
        ~Reset() {
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
        }
    } reset{raw};
    bind(raw, sqlite3_bind_parameter_index(raw, ":p_id_entidade"), *entidade);
    // With one argument, arg(1) is null and the parameter is bound to NULL; the statement itself
    // must deal with that case.
    bind(raw, sqlite3_bind_parameter_index(raw, ":p_tipo"), call.arg(1));
    return stepToEnd(call.db, raw);
}

// LPAD / RPAD as on PostgreSQL: filled up to N characters, or cut to the first N.
QVariant pad(Call& call, bool left) {
    const std::optional<qint64> width = wholeNumber(call.arg(1));
    // A NULL in any given argument makes the result NULL. A fill that was left out is different:
    // it means a space.
    if (call.arg(0).isNull() || !width || (call.args.size() > 2 && call.arg(2).isNull()))
        return {};
    const QString value = asText(call.arg(0));
    const QString fill = call.args.size() > 2 ? asText(call.arg(2)) : QStringLiteral(" ");
    if (*width <= 0)
        return QString();
    // Text that is already long enough is cut from the right, for lpad too: lpad('abc', 2) gives
    // 'ab'. An empty fill must leave here, as the loop below would never end with it.
    if (value.size() >= *width || fill.isEmpty())
        return value.left(qsizetype(*width));
    QString padding;
    // Whole copies of the fill are added until there is enough, then the excess is cut. For
    // lpad('7', 4, 'ab') three characters are missing: the loop builds 'abab', the cut leaves
    // 'aba', and the result is 'aba7'.
    while (padding.size() < *width - value.size())
        padding += fill;
    padding.truncate(qsizetype(*width - value.size()));
    return left ? padding + value : value + padding;
}

QVariant truncDia(Call& call) {
    const std::optional<QDateTime> value = date(call.arg(0));
    return value ? dateResult(QDateTime(value->date(), QTime(0, 0))) : QVariant();
}

QVariant addDias(Call& call) {
    const std::optional<QDateTime> value = date(call.arg(0));
    const std::optional<double> days = number(call.arg(1));
    if (!value || !days)
        return {};
    // Fractions of a day count, rounded to the nearest second as stored dates have no finer unit.
    // Adding 1.5 days means 129600 seconds, so '2024-01-31 00:00:00' becomes '2024-02-01
    // 12:00:00'.
    return dateResult(value->addSecs(std::llround(*days * 86400.0)));
}

QVariant diasEntre(Call& call) {
    const std::optional<QDateTime> to = date(call.arg(0));
    const std::optional<QDateTime> from = date(call.arg(1));
    if (!to || !from)
        return {};
    // First argument minus second, with the fraction kept: from '2024-03-01 00:00:00' to
    // '2024-03-02 12:00:00' is 1.5. The result is negative when the first date is the earlier one.
    return double(from->msecsTo(*to)) / 86400000.0;
}

// ---- registration ----------------------------------------------------------------------------

enum class Kind { Pure, ReadsData, ChangesData };

struct Definition {
    const char* name;
    // SQLite tells functions apart by name and number of arguments, so each count listed here is
    // registered separately. A call with another count fails before the routine is reached.
    std::vector<int> argumentCounts;
    Kind kind;
    Routine routine;
};

// The user data of one registered function. Its shared_ptr keeps the state alive for as long as
// SQLite may call the function.
struct Registration {
    Routine routine;
    std::shared_ptr<ConnectionState> state;
};

// The single entry point that SQLite calls for all routines; the user data tells which one to run.
// Only qlonglong and double results become SQL numbers, a null QVariant becomes NULL, and all else
// is returned as text.
void trampoline(sqlite3_context* context, int argc, sqlite3_value** argv) {
    auto* registration = static_cast<Registration*>(sqlite3_user_data(context));
    Call call{sqlite3_context_db_handle(context), *registration->state, {}};
    call.args.reserve(std::size_t(argc));
    for (int i = 0; i < argc; ++i)
        call.args.push_back(argument(argv[i]));
    try {
        const QVariant result = registration->routine(call);
        if (result.isNull()) {
            sqlite3_result_null(context);
        } else if (result.typeId() == QMetaType::LongLong) {
            sqlite3_result_int64(context, result.toLongLong());
        } else if (result.typeId() == QMetaType::Double) {
            sqlite3_result_double(context, result.toDouble());
        } else {
            const QByteArray bytes = result.toString().toUtf8();
            sqlite3_result_text(context, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        }
    } catch (const std::exception& error) {
        // The exception must end here, as it may not pass through SQLite's C code. SQLite copies
        // the message and fails the statement that called the function.
        sqlite3_result_error(context, error.what(), -1);
    }
}

// Called by SQLite when the function is replaced or the connection closes. The last registration
// to go releases the shared state.
void destroy(void* registration) {
    delete static_cast<Registration*>(registration);
}

const std::vector<Definition>& definitions() {
    static const std::vector<Definition> all = {
        {"vorta__sysdate", {0}, Kind::ReadsData, sysdate},
        {"vorta__uid", {0}, Kind::ReadsData, uid},
        {"vorta__user", {0}, Kind::ReadsData, [](Call& call) { return QVariant(usuario(call)); }},
        {"vorta__pkg_vorta__set_empresa", {1}, Kind::ChangesData, setEmpresa},
        {"vorta__pkg_vorta__get_empresa", {0}, Kind::ReadsData, getEmpresa},
        {"vorta__set_nls_parameters", {0}, Kind::Pure, [](Call&) { return QVariant(qlonglong(1)); }},
        {"vorta__permissao_empresa", {1}, Kind::ReadsData, permissaoEmpresa},
        {"vorta__so_numero", {1}, Kind::Pure, soNumero},
        {"vorta__pkg_erro__mensagem_erro", {1}, Kind::Pure, mensagem},
        {"vorta_fis__pkg_inconsistencia_contabil__zera_inconsistencia",
         {0},
         Kind::ChangesData,
         zeraInconsistencia},
        {"vorta_fis__pkg_inconsistencia_contabil__grava_inconsistencia",
         {0},
         Kind::ReadsData,
         gravaInconsistencia},
        {"vorta_ven__pkg_romaneio__ajusta_sequencia_pedidos", {1}, Kind::ChangesData, ajustaSequencia},
        {"vorta_ven__pkg_romaneio__desfazer_roteirizados", {1}, Kind::ChangesData, desfazerRoteirizados},
        {"vorta_ven__pkg_entidade__telefone_entidade", {1, 2}, Kind::ReadsData, telefoneEntidade},
        {"lpad", {2, 3}, Kind::Pure, [](Call& call) { return pad(call, true); }},
        {"rpad", {2, 3}, Kind::Pure, [](Call& call) { return pad(call, false); }},
        {"trunc_dia", {1}, Kind::Pure, truncDia},
        {"add_dias", {2}, Kind::Pure, addDias},
        {"dias_entre", {2}, Kind::Pure, diasEntre},
    };
    return all;
}

int flags(Kind kind) {
    switch (kind) {
    case Kind::Pure:
        // Deterministic promises the same result for the same arguments, so SQLite may call the
        // function once and reuse the value. A routine that reads tables, the clock or the
        // connection's state must not be listed as Pure.
        return SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    case Kind::ReadsData:
        return SQLITE_UTF8 | SQLITE_INNOCUOUS; // usable in defaults and views
    case Kind::ChangesData:
        // Direct-only functions can be called from top-level SQL but not from triggers, views or
        // defaults, so no stored schema object can set off a change.
        return SQLITE_UTF8 | SQLITE_DIRECTONLY;
    }
    return SQLITE_UTF8;
}

// Finalizes the statements the connection kept prepared: the engine closes no connection that
// still has any.
void releaseConnection(QSqlDatabase& connection, dbengine::Engine engine) {
    if (engine != dbengine::Engine::SQLite)
        return;
    OpenConnections& all = openConnections();
    const QMutexLocker lock(&all.mutex);
    sqlite3* db = dbengine::sqliteHandle(connection);
    // Taking the entry also forgets the handle, whose address a later connection may get again. An
    // unknown handle gives an empty weak_ptr and nothing happens. The clearing cannot be left to
    // the state's destructor: the registrations that own the state are destroyed only by the close
    // itself.
    if (const std::shared_ptr<ConnectionState> state = all.states.take(db).lock())
        state->prepared.clear();
}

} // namespace

void defineSqliteFunctions(sqlite3* db, const QString& usuario) {
    static std::once_flag closerAdded;
    // The closer serves all connections, so it is added once per process and not once per
    // connection.
    std::call_once(closerAdded, [] { dbengine::Session::addConnectionCloser(releaseConnection); });
    auto state = std::make_shared<ConnectionState>();
    state->usuario = usuario;
    {
        OpenConnections& all = openConnections();
        const QMutexLocker lock(&all.mutex);
        all.states.insert(db, state);
    }
    for (const Definition& definition : definitions()) {
        for (const int count : definition.argumentCounts) {
            // Each registration has its own copy of the routine but shares the one state, which is
            // how a value stored by set_empresa is seen by get_empresa.
            auto* registration = new Registration{definition.routine, state};
            // SQLite owns the registration from here on, also when the call fails.
            if (sqlite3_create_function_v2(db, definition.name, count, flags(definition.kind), registration,
                                           trampoline, nullptr, nullptr, destroy) != SQLITE_OK)
                throw dbengine::DatabaseError(lastError(db));
        }
    }
}

void defineSqliteFunctions(QSqlDatabase& connection) {
    sqlite3* db = dbengine::sqliteHandle(connection);
    if (!db)
        throw dbengine::DatabaseError(QStringLiteral("The SQLite connection has no engine handle"));
    // Upper case, to match the UPPER() in the query of usuario(). A blank name becomes empty here,
    // which makes usuario() fall back to that query.
    defineSqliteFunctions(db, connection.userName().trimmed().toUpper());
}

} // namespace hostdb::routines
