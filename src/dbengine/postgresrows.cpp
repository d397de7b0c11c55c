/*
 * Runs statements on the libpq connection that the Qt driver already holds and turns the server's
 * text output into typed data set cells. A statement's "?" marks become $1, $2, ..., its values
 * become byte arrays, and both open() and runPrepared() hand a send function to collect(), which
 * reads the results row by row. The column types, seen once on the first result with rows or
 * columns, choose how putCell() reads each text. Callers check canReadDirectly() or
 * connectionIdentity() first, because the handle is used unchecked afterwards, and a name must be
 * prepared on a connection before it is run there. The connection stays the driver's: nothing here
 * closes it.
 */
#include "postgresrows.h"

#include "dialect.h"
#include "errors.h"
#include "values.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QTime>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <libpq-fe.h>
#include <memory>
#include <vector>

namespace dbengine::postgres {

namespace {

// Type oids of the server's catalogue (pg_type.dat).
enum Oid : ::Oid {
    BoolOid = 16,
    ByteaOid = 17,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    OidOid = 26,
    Float4Oid = 700,
    Float8Oid = 701,
    DateOid = 1082,
    TimeOid = 1083,
    TimestampOid = 1114,
    TimestampTzOid = 1184,
    NumericOid = 1700,
};

// How a column's texts become cells.
enum class Reading { Text, Integer, Decimal, WholeDecimal, Truth, Timestamp, TimestampTz, Date, Time, Bytes };

// Chooses the reading from the column's type oid and type modifier. Types without a case of their
// own, such as VARCHAR, UUID or JSON, stay as the text the server prints.
Reading readingOf(::Oid type, int modifier) {
    switch (type) {
    case Int2Oid:
    case Int4Oid:
    case Int8Oid:
    case OidOid:
        return Reading::Integer;
    case Float4Oid:
    case Float8Oid:
        return Reading::Decimal;
    case NumericOid: // NUMERIC(p, 0) holds whole numbers
        // The modifier is (precision << 16 | scale) + 4, or -1 when none was declared. NUMERIC(10,
        // 0) gives 655364: less 4, the low 16 bits are 0, so it is whole. NUMERIC(10, 2) gives
        // 655366, which leaves scale 2 and reads as Decimal, as does a plain NUMERIC.
        return modifier >= 4 && ((modifier - 4) & 0xffff) == 0 ? Reading::WholeDecimal : Reading::Decimal;
    case BoolOid:
        return Reading::Truth;
    case TimestampOid:
        return Reading::Timestamp;
    case TimestampTzOid:
        return Reading::TimestampTz;
    case DateOid:
        return Reading::Date;
    case TimeOid:
        return Reading::Time;
    case ByteaOid:
        return Reading::Bytes;
    default:
        return Reading::Text;
    }
}

// The driver's own libpq handle, or nullptr when there is no driver or it is not a PostgreSQL one.
// The type name has to match before the cast, since another driver's variant holds a different
// pointer type.
PGconn* handleOf(const QSqlDatabase& connection) {
    const QSqlDriver* driver = connection.driver();
    if (!driver)
        return nullptr;
    const QVariant handle = driver->handle();
    // The driver declares the handle under the struct's name.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "pg_conn*") != 0)
        return nullptr;
    // constData() points at the pointer stored in the variant, hence the extra level of
    // indirection.
    return *static_cast<PGconn* const*>(handle.constData());
}

struct ResultClear {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultClear>;

// Wraps the message in a QSqlError because errorText() takes one, so these failures pass through
// the same dialect step as those Runner reports from the Qt driver.
[[noreturn]] void fail(const QString& message, const QString& sql) {
    const QSqlError error(QStringLiteral("Unable to create query"), message, QSqlError::StatementError);
    throw DatabaseError(Dialect::forEngine(Engine::PostgreSQL).errorText(error), sql);
}

// Runs a savepoint command and waits for its answer. A failure is reported with SQL, the caller's
// statement, rather than with the command itself.
void control(PGconn* connection, const char* statement, const QString& sql) {
    const Result result(PQexec(connection, statement));
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
        fail(QString::fromUtf8(PQerrorMessage(connection)), sql);
}

// "YYYY-MM-DD" then, for a timestamp, " HH:MM:SS": the fast path of the server's ISO output.
bool isoDate(const char* text, int size, QDate& date) {
    // The length is tested before any character is read. Text after the tenth character is not
    // looked at, so a caller that wants a bare date must check the size itself.
    if (size < 10 || text[4] != '-' || text[7] != '-')
        return false;
    int parts[3] = {0, 0, 0};
    const int starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
    for (int part = 0; part < 3; ++part)
        for (int i = starts[part]; i < starts[part] + lengths[part]; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
            parts[part] = parts[part] * 10 + (text[i] - '0');
        }
    date = QDate(parts[0], parts[1], parts[2]);
    // Digits in the right places can still be no date: 2023-02-30 gets this far and is refused
    // here.
    return date.isValid();
}

bool isoTimestamp(const char* text, int size, QDate& date, int& msecs) {
    // Only whole seconds have exactly 19 characters. "2024-05-01 10:20:30.5" has 21 and is left to
    // the slower parser in putCell().
    if (size != 19 || text[10] != ' ' || text[13] != ':' || text[16] != ':' || !isoDate(text, 10, date))
        return false;
    int parts[3] = {0, 0, 0};
    for (int part = 0; part < 3; ++part) {
        const char* digits = text + 11 + part * 3;
        if (digits[0] < '0' || digits[0] > '9' || digits[1] < '0' || digits[1] > '9')
            return false;
        parts[part] = (digits[0] - '0') * 10 + (digits[1] - '0');
    }
    if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59)
        return false;
    // Milliseconds since midnight: 10:20:30 gives (10 * 60 + 20) * 60 + 30 = 37230 seconds, so
    // 37230000.
    msecs = ((parts[0] * 60 + parts[1]) * 60 + parts[2]) * 1000;
    return true;
}

// Adds one cell to the row begun by startRow(). TEXT must not stand for a NULL, which collect()
// handles before; the number readings rely on the terminating zero that libpq puts after each
// value.
void putCell(DataSet& rows, const char* text, int size, Reading reading) {
    switch (reading) {
    case Reading::Integer:
        rows.putInteger(std::strtoll(text, nullptr, 10));
        return;
    case Reading::Decimal:
        rows.putDecimal(std::strtod(text, nullptr));
        return;
    case Reading::WholeDecimal: {
        const double number = std::strtod(text, nullptr);
        // The limit lies just under 2^53 (about 9.007e15), up to which a double holds every whole
        // number exactly. Larger values stay decimal, and so does NaN, which is not equal to
        // itself.
        if (std::trunc(number) == number && std::abs(number) < 9.0e15)
            rows.putInteger(qint64(number));
        else
            rows.putDecimal(number);
        return;
    }
    case Reading::Truth:
        rows.putInteger(text[0] == 't' ? 1 : 0);
        return;
    case Reading::Timestamp: {
        QDate date;
        int msecs = 0;
        if (isoTimestamp(text, size, date, msecs)) {
            // Stored as day and milliseconds as written, with no time zone conversion.
            rows.putDateTime(date.toJulianDay(), msecs);
        } else {
            const auto parsed = values::parseDateTime(QString::fromUtf8(text, size), false);
            rows.putValue(parsed ? QVariant(*parsed) : QVariant());
        }
        return;
    }
    case Reading::TimestampTz:
        // The text carries an offset, which fixes the instant; the cell then shows it in the
        // machine's local time.
        rows.putValue(QDateTime::fromString(QString::fromUtf8(text, size), Qt::ISODateWithMs).toLocalTime());
        return;
    case Reading::Date: {
        QDate date;
        // The size test keeps out "0044-03-15 BC": isoDate() would read its first ten characters
        // as a date of our era.
        if (size == 10 && isoDate(text, size, date))
            rows.putDateTime(date.toJulianDay(), 0);
        else
            rows.putValue(QVariant());
        return;
    }
    case Reading::Time:
        rows.putValue(QTime::fromString(QString::fromUtf8(text, size), Qt::ISODateWithMs));
        return;
    case Reading::Bytes: {
        size_t length = 0;
        // libpq allocates the decoded bytes, so they are copied into a QByteArray and then freed
        // with PQfreemem(). An empty blob becomes a null cell, as in the SQLite reader.
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &length);
        if (length == 0)
            rows.putNull();
        else
            rows.putValue(QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(length)));
        PQfreemem(bytes);
        return;
    }
    case Reading::Text:
        // An empty string is stored as null, the same rule putSqliteText() applies.
        if (size == 0)
            rows.putNull();
        else
            rows.putText(text, size);
        return;
    }
}

// The values as the server takes them: texts, and blobs in binary.
struct Parameters {
    // Owns the bytes that the pointers in "values" refer to, so a Parameters object must live
    // until the send call has returned.
    std::vector<QByteArray> texts;
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;

    // The list must hold no nulls: engineValues() leaves them out for PostgreSQL because the text
    // already says NULL, and here one would be sent as an empty string.
    explicit Parameters(const QVariantList& list) {
        for (const QVariant& value : list) {
            switch (value.typeId()) {
            case QMetaType::LongLong:
                texts.push_back(QByteArray::number(value.toLongLong()));
                formats.push_back(0);
                break;
            case QMetaType::Double:
                // Seventeen significant digits bring any double back unchanged; 0.1 goes out as
                // 0.10000000000000001.
                texts.push_back(QByteArray::number(value.toDouble(), 'g', 17));
                formats.push_back(0);
                break;
            case QMetaType::QByteArray:
                texts.push_back(value.toByteArray());
                // Format 1 is binary: the blob needs no escaping, and its length tells the server
                // where it ends, even with zero bytes inside.
                formats.push_back(1);
                break;
            default:
                texts.push_back(value.toString().toUtf8());
                formats.push_back(0);
                break;
            }
        }
        // The pointers are taken in a second pass, once "texts" has stopped growing.
        for (const QByteArray& text : texts) {
            values.push_back(text.constData());
            lengths.push_back(int(text.size()));
        }
    }
};

} // namespace

// The statement's "?" placeholders as $1, $2, ...; literals, quoted names and comments are left.
QString numberedPlaceholders(const QString& text) {
    QString numbered;
    numbered.reserve(text.size() + 16);
    int next = 0;
    // The character that ends the stretch being skipped, or null outside one. A doubled quote
    // closes and reopens it at once, so in 'it''s ?' the mark is still inside the literal.
    QChar quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar character = text[i];
        if (!quote.isNull()) {
            if (character == quote)
                quote = QChar();
        } else if (character == u'\'' || character == u'"') {
            quote = character;
        } else if (character == u'-' && i + 1 < text.size() && text[i + 1] == u'-') {
            // A line comment is treated as a quoted stretch that ends at the line break.
            quote = u'\n';
        } else if (character == u'?') {
            numbered += u'$' + QString::number(++next);
            continue;
        }
        numbered += character;
    }
    return numbered;
}

bool canReadDirectly(const QSqlDatabase& connection, const QString& text) {
    // numberedPlaceholders() does not know dollar quotes and would number a "?" inside such a
    // body.
    return handleOf(connection) != nullptr && !text.contains(QStringLiteral("$$"));
}

namespace {

// Sends a statement with SEND, then reads all its results: the rows typed as open() types them
// and the count of changed rows. With SAVEPOINT the statement runs under a savepoint.
template <typename Send> Outcome collect(PGconn* pg, bool savepoint, const QString& sql, Send&& send) {
    // The server accepts SAVEPOINT only inside a transaction, so callers ask for one only there.
    if (savepoint)
        control(pg, "SAVEPOINT dbengine_statement", sql);
    if (!send()) {
        // The message is copied first, because the next command on the connection replaces it.
        const QString message = QString::fromUtf8(PQerrorMessage(pg));
        if (savepoint)
            control(pg, "ROLLBACK TO SAVEPOINT dbengine_statement", sql);
        fail(message, sql);
    }
    // This has to come after the send and before the first PQgetResult(); otherwise libpq gathers
    // the whole result in memory.
    PQsetSingleRowMode(pg);

    Outcome outcome;
    DataSet& rows = outcome.rows;
    bool described = false;
    std::vector<Reading> readings;
    QString error;
    // Every result is taken, also after an error: the connection is free again only then.
    while (const Result result{PQgetResult(pg)}) {
        const ExecStatusType status = PQresultStatus(result.get());
        if (status == PGRES_COMMAND_OK) {
            const char* changed = PQcmdTuples(result.get());
            // The count is an empty string for commands that have none, such as CREATE TABLE,
            // which gives -1.
            outcome.affected = changed[0] ? std::atoi(changed) : -1;
            continue;
        }
        if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK) {
            // The first error is kept. Rows that came before it are dropped when fail() throws.
            if (error.isEmpty())
                error = QString::fromUtf8(PQresultErrorMessage(result.get()));
            continue;
        }
        const int columns = PQnfields(result.get());
        // Each row arrives as its own result with the same columns, so they are described once. A
        // query without rows still sends a closing empty result, which gives the data set its
        // fields.
        if (!described) {
            QStringList fields;
            for (int column = 0; column < columns; ++column) {
                fields << QString::fromUtf8(PQfname(result.get(), column));
                readings.push_back(readingOf(PQftype(result.get(), column), PQfmod(result.get(), column)));
            }
            rows = DataSet(std::move(fields));
            described = true;
        }
        for (int row = 0; row < PQntuples(result.get()); ++row) {
            rows.startRow();
            for (int column = 0; column < columns; ++column) {
                // Tested first because PQgetvalue() returns an empty string for a NULL too.
                if (PQgetisnull(result.get(), row, column))
                    rows.putNull();
                else
                    putCell(rows, PQgetvalue(result.get(), row, column),
                            PQgetlength(result.get(), row, column), readings[std::size_t(column)]);
            }
        }
    }
    if (!error.isEmpty()) {
        if (savepoint)
            control(pg, "ROLLBACK TO SAVEPOINT dbengine_statement", sql);
        fail(error, sql);
    }
    // Releasing keeps the statement's changes as part of the surrounding transaction.
    if (savepoint)
        control(pg, "RELEASE SAVEPOINT dbengine_statement", sql);
    return outcome;
}

} // namespace

DataSet open(const QSqlDatabase& connection, const QString& text, const QVariantList& values, bool savepoint,
             const QString& sql) {
    PGconn* pg = handleOf(connection);
    const QByteArray statement = numberedPlaceholders(text).toUtf8();
    const Parameters parameters(values);
    return collect(pg, savepoint, sql,
                   [&] {
                       // With no parameter types given, the server infers them from the text,
                       // helped by the casts placeholder() writes. The last 0 asks for results as
                       // text, the form putCell() reads.
                       return PQsendQueryParams(pg, statement.constData(), int(values.size()), nullptr,
                                                parameters.values.data(), parameters.lengths.data(),
                                                parameters.formats.data(), 0) != 0;
                   })
        .rows;
}

// The address is for comparison only: PreparedStatements forgets its statement names when it
// changes.
const void* connectionIdentity(const QSqlDatabase& connection) {
    return handleOf(connection);
}

bool transactionOpen(const QSqlDatabase& connection) {
    PGconn* pg = connection.isOpen() ? handleOf(connection) : nullptr;
    // libpq tracks this state itself, so asking costs no round trip to the server.
    return pg && PQtransactionStatus(pg) != PQTRANS_IDLE;
}

QByteArray newStatementName() {
    static std::atomic<quint64> counter{0};
    // The atomic increment gives threads different names, starting with dbengine_prepared_1.
    return "dbengine_prepared_" + QByteArray::number(++counter);
}

void prepare(const QSqlDatabase& connection, const QByteArray& name, const QString& text,
             const QString& sql) {
    PGconn* pg = handleOf(connection);
    const QByteArray statement = numberedPlaceholders(text).toUtf8();
    // Parameter types are settled here from the text and its casts, which is why
    // PreparedStatements keeps one statement per combination of value kinds.
    const Result result(PQprepare(pg, name.constData(), statement.constData(), 0, nullptr));
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
        fail(QString::fromUtf8(PQerrorMessage(pg)), sql);
}

// NAME must have been prepared on this same connection, and VALUES must match its placeholders in
// number and order.
Outcome runPrepared(const QSqlDatabase& connection, const QByteArray& name, const QVariantList& values,
                    bool savepoint, const QString& sql) {
    PGconn* pg = handleOf(connection);
    const Parameters parameters(values);
    return collect(pg, savepoint, sql, [&] {
        return PQsendQueryPrepared(pg, name.constData(), int(values.size()), parameters.values.data(),
                                   parameters.lengths.data(), parameters.formats.data(), 0) != 0;
    });
}

void release(const QSqlDatabase& connection, const void* identity, const QByteArray& name) noexcept {
    PGconn* pg = connection.isOpen() ? handleOf(connection) : nullptr;
    // The connection may have been reopened under the same name; a different handle means another
    // session, where this name was not prepared.
    if (!pg || pg != identity)
        return;
    // In a failed transaction the command would be refused: the statement then lives on, unused,
    // until the session ends.
    const PGTransactionStatusType status = PQtransactionStatus(pg);
    if (status != PQTRANS_IDLE && status != PQTRANS_INTRANS)
        return;
    // Names from newStatementName() hold only lower-case letters, digits and underscores, so they
    // need no quoting.
    const QByteArray command = "DEALLOCATE " + name;
    // The outcome is not examined, since this runs from a destructor; Result only frees it.
    const Result result(PQexec(pg, command.constData()));
}

} // namespace dbengine::postgres
