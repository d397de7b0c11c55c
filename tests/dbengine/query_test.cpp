// Statements with named parameters on both engines: binding, typing, errors, sequences.
#include "enginetest.h"

#include "dbengine/session.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <optional>
#include <sqlite3.h>

using dbengine::DatabaseError;
using dbengine::DataSet;
using dbengine::Query;

namespace {

// Runs the same statements against SQLite and PostgreSQL and checks that both give the same
// values, types and errors. The fixture creates one ITEM table, tests fill it through insert(),
// and then a Query is bound and run with exec, open or scalar. Where the engines need different
// SQL or behave differently, isSqlite() picks the variant. Bindings stay on a Query between runs,
// so many tests rebind only what changes. The later tests also depend on state held by the
// connection: the open transaction and the prepared statements.
class QueryTest : public RawEngineTest {
protected:
    // Both variants use the same column names, so the tests can share their SQL; only the column
    // types differ.
    void prepareDatabase() override {
        // Decimals are REAL on SQLite: its NUMERIC affinity would keep 1.0 as the integer 1.
        exec(isSqlite()
                 ? "CREATE TABLE VORTA_VEN.ITEM (ID INTEGER, NOME TEXT, VALOR REAL, DATA DATE, ARQUIVO BLOB)"
                 : "CREATE TABLE VORTA_VEN.ITEM (ID INTEGER, NOME VARCHAR(100), VALOR NUMERIC(15,2), "
                   "DATA TIMESTAMP, ARQUIVO BYTEA)");
    }

    int exec(const QString& sql) { return Query(db(), sql).exec(); }

    // Values left out are still bound, as nulls, because a parameter with no binding at all makes
    // the statement throw.
    void insert(int id, const QVariant& nome, const QVariant& valor = {}, const QVariant& data = {},
                const QVariant& arquivo = {}) {
        Query(db(), "INSERT INTO VORTA_VEN.ITEM (ID, NOME, VALOR, DATA, ARQUIVO) "
                    "VALUES (:id, :nome, :valor, :data, :arquivo)")
            .bind("id", id)
            .bind("nome", nome)
            .bind("valor", valor)
            .bind("data", data)
            .bind("arquivo", arquivo)
            .exec();
    }

    // Opens the query again on each call, so a test can rebind and compare. The statement must
    // select a field named ID, and the order is that of the rows.
    QList<qlonglong> ids(Query& query) {
        QList<qlonglong> found;
        const DataSet rows = query.open();
        for (int row = 0; row < rows.rowCount(); ++row)
            found << rows.value(row, "id").toLongLong();
        return found;
    }
};

TEST_P(QueryTest, RepeatedAndAnyCaseParametersTakeTheOneValue) {
    insert(1, "a");
    insert(2, "b");
    Query query(db(),
                "SELECT ID FROM VORTA_VEN.ITEM WHERE ID = :Id OR ID = :ID + 1 OR ID = :id * 10 ORDER BY ID");
    // With 1 the conditions read ID = 1, 2 or 10, which finds both rows. With 2 they read 2, 3 or
    // 20, which finds only row 2.
    query.bind("iD", 1);
    EXPECT_EQ(ids(query), (QList<qlonglong>{1, 2}));
    // Three spellings in the text give one parameter, reported once and in upper case.
    EXPECT_EQ(query.parameterNames(), QStringList({"ID"}));
    // The name may also be given with its leading colon.
    query.bind(":id", 2); // rebinding replaces the value
    EXPECT_EQ(ids(query), (QList<qlonglong>{2}));
}

TEST_P(QueryTest, ColonsInLiteralsCommentsAndCastsAreNoParameters) {
    insert(1, "10:30 :X");
    // The PostgreSQL form puts a real parameter right before a double colon, so the scanner must
    // end the name at N and not take "integer" for another one.
    const QString cast = isSqlite() ? "CAST(:N AS INTEGER)" : ":N::integer";
    // Colons appear in a quoted identifier, a string literal, a line comment and a block comment.
    // Reading any of these as a parameter would add a name to the list or leave one unbound.
    Query query(db(), "SELECT NOME, " + cast +
                          " + 1 AS N, \":Y\" FROM (SELECT NOME, 1 AS \":Y\" FROM VORTA_VEN.ITEM) Q"
                          " WHERE NOME = '10:30 :X' -- :Z at 10:30\n /* :W */");
    EXPECT_EQ(query.parameterNames(), QStringList({"N"}));
    query.bind("n", 41);
    const DataSet rows = query.open();
    // Stops here when the count is wrong, since reading row 0 of an empty set would throw.
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.value(0, "nome"), "10:30 :X");
    EXPECT_EQ(rows.value(0, "n"), qlonglong(42));
}

TEST_P(QueryTest, UnboundParameterIsNamed) {
    Query query(db(), "SELECT ID FROM VORTA_VEN.ITEM WHERE ID = :ID AND NOME = :Nome");
    query.bind("id", 1);
    try {
        query.open();
        FAIL() << "an unbound parameter must throw";
    } catch (const DatabaseError& error) {
        // The message gives the name in upper case, although the statement spells it Nome.
        EXPECT_TRUE(error.message().contains("NOME")) << error.message().toStdString();
    }
    // Drops the value of id as well, and exec() must refuse unbound parameters just as open()
    // does.
    query.clearBindings();
    EXPECT_THROW(query.exec(), DatabaseError);
}

// One value written to a column and read back. The expected value is kept apart from the bound one
// because the two can differ: an int returns as qlonglong, a date as a date and time at midnight,
// and an empty text as null.
struct RoundTrip {
    const char* name;
    const char* column;
    QVariant bound;
    QVariant expected;
};

TEST_P(QueryTest, ValuesComeBackWithTheirType) {
    const QDateTime moment(QDate(2024, 2, 29), QTime(23, 59, 58));
    // The length is given explicitly, because the first byte is zero and would otherwise end the
    // string at once.
    const QByteArray bytes("\x00\x01\xfe\xff\x00", 5);
    const RoundTrip cases[] = {
        {"null integer", "ID", QVariant(), QVariant()},
        {"integer", "ID", 2147483647, qlonglong(2147483647)},
        {"negative integer", "ID", -7, qlonglong(-7)},
        {"decimal", "VALOR", 1234.25, 1234.25},
        {"whole decimal", "VALOR", 3.0, 3.0},
        {"null decimal", "VALOR", QVariant(), QVariant()},
        {"text with accents", "NOME", QString("Ação São João — ü"), QString("Ação São João — ü")},
        {"empty text is null", "NOME", QString(""), QVariant()},
        {"date", "DATA", QDate(2024, 1, 31), QDateTime(QDate(2024, 1, 31), QTime(0, 0))},
        {"date and time", "DATA", moment, moment},
        {"null date", "DATA", QDate(), QVariant()},
        {"blob with zero bytes", "ARQUIVO", bytes, bytes},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        const QString column = QString::fromLatin1(c.column);
        // Leaves the row of this case as the only one, so the SELECT needs no condition.
        exec("DELETE FROM VORTA_VEN.ITEM");
        // A column name cannot be a bound parameter, so it is joined into the text; it comes from
        // the fixed table above.
        Query(db(), "INSERT INTO VORTA_VEN.ITEM (" + column + ") VALUES (:value)")
            .bind("value", c.bound)
            .exec();
        const DataSet rows = Query(db(), "SELECT " + column + " FROM VORTA_VEN.ITEM").open();
        ASSERT_EQ(rows.rowCount(), 1);
        const QVariant value = rows.value(0, 0);
        EXPECT_EQ(value, c.expected) << value.typeName();
        // The equality above may convert between numeric types, so the type is checked too. Nulls
        // are compared by value alone.
        if (!c.expected.isNull()) {
            EXPECT_EQ(value.typeId(), c.expected.typeId()) << value.typeName();
        }
    }
}

TEST_P(QueryTest, NullParametersWorkInComparisonsAndIsNull) {
    insert(1, "um", 1.0, QDate(2024, 5, 1));
    insert(2, QVariant(), QVariant(), QVariant());
    Query query(db(),
                "SELECT ID FROM VORTA_VEN.ITEM WHERE (:nome IS NULL OR NOME = :nome)"
                " AND (:valor IS NULL OR VALOR = :valor) AND (:data IS NULL OR DATA = :data) ORDER BY ID");
    // A null parameter makes its own IS NULL test true and so switches that condition off: with
    // all three null, both rows match.
    query.bind("nome", QVariant()).bind("valor", QVariant()).bind("data", QVariant());
    EXPECT_EQ(ids(query), (QList<qlonglong>{1, 2}));
    // The same parameters now carry a text, a decimal and a date, and only row 1 meets all three
    // conditions.
    query.bind("nome", "um").bind("valor", 1.0).bind("data", QDate(2024, 5, 1));
    EXPECT_EQ(ids(query), (QList<qlonglong>{1}));
    // An integer compared with the decimal column. The text and the date stay bound, and no row
    // has the value 2.
    query.bind("valor", 2);
    EXPECT_EQ(ids(query), (QList<qlonglong>{}));

    Query coalesce(db(), "SELECT COALESCE(:x, 5) AS V");
    // The null has no type of its own, yet the result must be the integer 5 and not a text.
    EXPECT_EQ(coalesce.bind("x", QVariant()).scalar(), qlonglong(5));
}

TEST_P(QueryTest, DateRangesIncludeTheirWholeLastDay) {
    insert(1, "antes", {}, QDateTime(QDate(2024, 3, 9), QTime(23, 59, 59)));
    insert(2, "inicio", {}, QDate(2024, 3, 10));
    insert(3, "meio", {}, QDateTime(QDate(2024, 3, 15), QTime(12, 0)));
    insert(4, "fim", {}, QDateTime(QDate(2024, 3, 20), QTime(23, 59, 59)));
    insert(5, "depois", {}, QDate(2024, 3, 21));
    // The lower limit is a plain date and stands for midnight, so row 2 is included. The upper
    // limit carries 23:59:59, which takes in row 4; row 5, at midnight of the 21st, stays out.
    Query query(db(), "SELECT ID FROM VORTA_VEN.ITEM WHERE DATA BETWEEN :inicio AND :fim ORDER BY ID");
    query.bind("inicio", QDate(2024, 3, 10)).bind("fim", QDateTime(QDate(2024, 3, 20), QTime(23, 59, 59)));
    EXPECT_EQ(ids(query), (QList<qlonglong>{2, 3, 4}));

    Query after(db(), "SELECT ID FROM VORTA_VEN.ITEM WHERE DATA >= :desde ORDER BY ID");
    // Midnight with an explicit time must compare like a plain date: row 4 falls later on the 20th
    // and row 5 on the 21st.
    after.bind("desde", QDateTime(QDate(2024, 3, 20), QTime(0, 0)));
    EXPECT_EQ(ids(after), (QList<qlonglong>{4, 5}));
}

TEST_P(QueryTest, ComputedDatesAreDatesAndTextStaysText) {
    insert(1, "2024-03-01 10:00:00", {}, QDateTime(QDate(2024, 3, 1), QTime(10, 0)));
    insert(2, "x", {}, QDateTime(QDate(2024, 3, 2), QTime(11, 30)));
    // MAX(DATA) is an expression, for which SQLite reports no declared column type, yet the value
    // must still arrive as a date and time.
    const DataSet latest = Query(db(), "SELECT MAX(DATA) AS ULTIMA FROM VORTA_VEN.ITEM").open();
    EXPECT_EQ(latest.value(0, "ultima"), QDateTime(QDate(2024, 3, 2), QTime(11, 30)));
    const DataSet names = Query(db(), "SELECT NOME FROM VORTA_VEN.ITEM WHERE ID = 1").open();
    // The reverse case: a text that looks like a date must not be turned into one.
    EXPECT_EQ(names.value(0, "nome"), "2024-03-01 10:00:00");
}

TEST_P(QueryTest, DecimalsDoNotDivideAsIntegers) {
    insert(1, "um", 1.0);
    EXPECT_EQ(Query(db(), "SELECT VALOR / 2 FROM VORTA_VEN.ITEM").scalar().toDouble(), 0.5);
    // Here no column supplies a type. If 1.0 were sent as the integer 1, the division would give 0
    // instead of 0.5.
    EXPECT_EQ(Query(db(), "SELECT :v / 2").bind("v", 1.0).scalar().toDouble(), 0.5);
    EXPECT_EQ(Query(db(), "SELECT COUNT(*) FROM VORTA_VEN.ITEM").scalar().typeId(), QMetaType::LongLong);
}

TEST_P(QueryTest, SequencesGiveConsecutiveValues) {
    // The second argument is the first value handed out, so the checks below expect 7, 8 and then
    // 9.
    exec(db().dialect().createSequenceSql("VORTA_VEN.SQ_ITEM", 7));
    // The NEXTVAL FROM DUAL form must work on both engines and, as the next check shows, in lower
    // case too.
    EXPECT_EQ(Query(db(), "SELECT VORTA_VEN.SQ_ITEM.NEXTVAL FROM DUAL").scalar(), qlonglong(7));
    EXPECT_EQ(Query(db(), "select vorta_ven.sq_item.nextval from dual").scalar(), qlonglong(8));
    // The sequence is also accepted inside an INSERT, next to an ordinary parameter.
    Query(db(), "INSERT INTO VORTA_VEN.ITEM (ID, NOME) VALUES (VORTA_VEN.SQ_ITEM.NEXTVAL, :nome)")
        .bind("nome", "x")
        .exec();
    EXPECT_EQ(Query(db(), "SELECT ID FROM VORTA_VEN.ITEM").scalar(), qlonglong(9));
    try {
        Query(db(), "SELECT VORTA_VEN.SQ_NADA.NEXTVAL FROM DUAL").scalar();
        FAIL() << "a missing sequence must throw";
    } catch (const DatabaseError& error) {
        // The error must name the sequence; its case is left open.
        EXPECT_TRUE(error.message().contains("sq_nada", Qt::CaseInsensitive))
            << error.message().toStdString();
    }
}

TEST_P(QueryTest, EngineErrorsCarryTheEngineMessageAndTheStatement) {
    const QString statement = "SELECT * FROM VORTA_VEN.NAO_EXISTE WHERE ID = :id";
    try {
        Query(db(), statement).bind("id", 1).open();
        FAIL() << "a missing table must throw";
    } catch (const DatabaseError& error) {
        EXPECT_TRUE(error.message().contains("nao_existe", Qt::CaseInsensitive))
            << error.message().toStdString();
        // The error carries the text as the caller wrote it, with :id still in place, and not a
        // form rewritten for the engine.
        EXPECT_EQ(error.statement(), statement);
    }
    // The connection is still usable afterwards.
    EXPECT_EQ(Query(db(), "SELECT COUNT(*) FROM VORTA_VEN.ITEM").scalar(), qlonglong(0));
}

TEST_P(QueryTest, ExecGivesRowsAffectedAndScalarGivesNullWithoutRows) {
    insert(1, "a");
    insert(2, "b");
    insert(3, "c");
    // Rows 2 and 3 match, so the count is 2.
    EXPECT_EQ(Query(db(), "UPDATE VORTA_VEN.ITEM SET NOME = 'z' WHERE ID >= :id").bind("id", 2).exec(), 2);
    // No rows gives a null rather than an error, so a caller cannot tell this from a stored null.
    EXPECT_TRUE(Query(db(), "SELECT NOME FROM VORTA_VEN.ITEM WHERE ID = 99").scalar().isNull());
}

TEST_P(QueryTest, OpenReadsManyRows) {
    // One transaction around the 12000 inserts spares a commit for each of them, which would make
    // the test slow.
    db().startTransaction();
    Query insertItem(db(),
                     "INSERT INTO VORTA_VEN.ITEM (ID, NOME, VALOR, DATA) VALUES (:id, :nome, :valor, :data)");
    const QDateTime base(QDate(2024, 1, 1), QTime(8, 0));
    // The values can be worked out from the id, and ORDER BY makes the row index equal to it.
    // Quarters fit the two decimals of the column exactly: 6001 / 4.0 is 1500.25.
    for (int id = 0; id < 12000; ++id)
        insertItem.bind("id", id)
            .bind("nome", QString("item %1").arg(id))
            .bind("valor", id / 4.0)
            .bind("data", base.addSecs(id))
            .exec();
    const DataSet rows = Query(db(), "SELECT ID, NOME, VALOR, DATA FROM VORTA_VEN.ITEM ORDER BY ID").open();
    db().commit();
    ASSERT_EQ(rows.rowCount(), 12000);
    EXPECT_EQ(rows.value(11999, "nome"), "item 11999");
    EXPECT_EQ(rows.value(6001, "valor"), 1500.25);
    EXPECT_EQ(rows.value(11999, "data"), base.addSecs(11999));
}

// Runs of a kept statement give what the same statement gives when prepared afresh: the rows with
// their types and the count of changed rows, whatever the kinds of the values from run to run.
TEST_P(QueryTest, KeptStatementsGiveWhatFreshOnesGive) {
    const QString insertSql =
        "INSERT INTO VORTA_VEN.ITEM (ID, NOME, VALOR, DATA) VALUES (:id, :nome, :valor, :data)";
    Query kept(db(), insertSql);
    kept.keepPrepared();
    struct Row {
        QVariant id, nome, valor, data;
    };
    // The kinds change from run to run on purpose: the id is an int and then a qlonglong, and the
    // value goes from decimal to null to an integer and back to decimal.
    const Row rows[] = {
        {1, "um", 1.5, QDate(2024, 5, 1)},
        {2, QVariant(), QVariant(), QVariant()}, // nulls where there were values
        {qlonglong(3), "três", 2, QDateTime(QDate(2024, 5, 2), QTime(10, 30))},
        {4, QString(""), 7.25, QVariant()},
    };
    for (const Row& row : rows)
        EXPECT_EQ(kept.bind("id", row.id)
                      .bind("nome", row.nome)
                      .bind("valor", row.valor)
                      .bind("data", row.data)
                      .exec(),
                  1);

    // DOBRO is computed, so its type has to be found without help from a table column.
    const QString selectSql = "SELECT ID, NOME, VALOR, DATA, ID * 2 AS DOBRO FROM VORTA_VEN.ITEM"
                              " WHERE ID < :limite OR NOME = :nome ORDER BY ID";
    Query keptSelect(db(), selectSql);
    keptSelect.keepPrepared();
    struct Filter {
        QVariant limite, nome;
    };
    // Small and large integers, a decimal, nulls and a text take the same statement in turn.
    const Filter filters[] = {{3, QVariant()},      {qlonglong(5000000000), QVariant()},
                              {QVariant(), "três"}, {2.5, "um"},
                              {-1, QVariant()},     {3, "três"}};
    for (const Filter& filter : filters) {
        SCOPED_TRACE(qPrintable(filter.limite.toString() + " " + filter.nome.toString()));
        const DataSet got = keptSelect.bind("limite", filter.limite).bind("nome", filter.nome).open();
        // The reference is a new Query that is not kept, given the same values.
        const DataSet expected =
            Query(db(), selectSql).bind("limite", filter.limite).bind("nome", filter.nome).open();
        // Names and counts must agree before the cells are compared, or the loops could read past
        // the end of the expected set.
        ASSERT_EQ(got.fieldNames(), expected.fieldNames());
        ASSERT_EQ(got.rowCount(), expected.rowCount());
        for (int row = 0; row < got.rowCount(); ++row)
            for (int column = 0; column < got.fieldCount(); ++column) {
                EXPECT_EQ(got.value(row, column), expected.value(row, column));
                EXPECT_EQ(got.value(row, column).typeId(), expected.value(row, column).typeId());
            }
        // Runs the kept statement again with the bindings from open(), this time for the first
        // cell only.
        const QVariant first = keptSelect.scalar();
        EXPECT_EQ(first, expected.isEmpty() ? QVariant() : expected.value(0, 0));
    }

    Query renomeia(db(), "UPDATE VORTA_VEN.ITEM SET NOME = :nome WHERE ID >= :id");
    renomeia.keepPrepared();
    EXPECT_EQ(renomeia.bind("nome", "x").bind("id", 3).exec(), 2);
    // Only the id is bound again; the name stays "x". Rows 3 and 4 match the first run, row 4 the
    // second and none the third.
    EXPECT_EQ(renomeia.bind("id", 4).exec(), 1);
    EXPECT_EQ(renomeia.bind("id", 9).exec(), 0);

    // A new text is prepared anew.
    keptSelect.setSql("SELECT COUNT(*) FROM VORTA_VEN.ITEM WHERE NOME = :nome");
    // Rows 3 and 4 were renamed to "x" above, hence 2.
    EXPECT_EQ(keptSelect.bind("nome", "x").scalar(), qlonglong(2));
}

// A failed statement, kept or not, undoes only itself inside a transaction unless it is marked as
// ending the transaction: PostgreSQL then refuses everything until the rollback (SQLite goes on
// either way). A kept statement runs again after its failure.
TEST_P(QueryTest, FailedStatementsLeaveTheTransactionAsMarked) {
    // The primary key supplies the failure: inserting the same id twice is refused by both
    // engines.
    exec("CREATE TABLE VORTA_VEN.CHAVE (ID INTEGER PRIMARY KEY)");
    struct Case {
        const char* name;
        bool keep;
        bool endsTransaction;
    };
    const Case cases[] = {{"fresh", false, false},
                          {"kept", true, false},
                          {"fresh, ending the transaction", false, true},
                          {"kept, ending the transaction", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs before the transaction starts, so the rollback below does not bring old rows back.
        exec("DELETE FROM VORTA_VEN.CHAVE");
        const QString sql = "INSERT INTO VORTA_VEN.CHAVE (ID) VALUES (:id)";
        Query insere(db(), sql);
        insere.keepPrepared(c.keep).failureEndsTransaction(c.endsTransaction);
        db().startTransaction();
        insere.bind("id", 1).exec();
        try {
            // Runs again with id 1 still bound, which repeats the key.
            insere.exec();
            // ADD_FAILURE records the problem and carries on, whereas FAIL would leave the test
            // with the transaction still open.
            ADD_FAILURE() << "a repeated key must throw";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.statement(), sql);
        }
        const bool goesOn = isSqlite() || !c.endsTransaction;
        // Stays empty when the second insert throws, which tells a refused statement apart from
        // one that ran and changed no rows.
        std::optional<int> contagem;
        try {
            contagem = insere.bind("id", 2).exec();
        } catch (const DatabaseError&) {
        }
        EXPECT_EQ(contagem.has_value(), goesOn);
        if (goesOn) {
            db().commit();
            // The failed insert undid only itself, so ids 1 and 2 are both there after the commit.
            EXPECT_EQ(Query(db(), "SELECT COUNT(*) FROM VORTA_VEN.CHAVE").scalar(), qlonglong(2));
        } else {
            db().rollback();
            // The rollback also takes back id 1, which had been inserted without error.
            EXPECT_EQ(Query(db(), "SELECT COUNT(*) FROM VORTA_VEN.CHAVE").scalar(), qlonglong(0));
        }
    }
}

// Statements the engine holds for this connection: the server's prepared statements, or SQLite's.
int statementsOnTheEngine(dbengine::Database& database) {
    // The view pg_prepared_statements lists only the statements of the current session, so other
    // connections do not disturb the count.
    if (database.dialect().engine() == dbengine::Engine::PostgreSQL)
        return Query(database, "SELECT COUNT(*) FROM pg_prepared_statements").scalar().toInt();
    sqlite3* connection = dbengine::sqliteHandle(database.connection());
    int count = 0;
    // Passing a null statement asks SQLite for the first one of the connection; a null result ends
    // the walk.
    for (sqlite3_stmt* statement = sqlite3_next_stmt(connection, nullptr); statement;
         statement = sqlite3_next_stmt(connection, statement))
        ++count;
    return count;
}

TEST_P(QueryTest, KeptStatementsAreLetGoWithTheirQuery) {
    insert(1, "um");
    // The tests compare against this starting count, because the connection may already hold
    // statements of its own.
    const int before = statementsOnTheEngine(db());
    {
        Query kept(db(), "SELECT NOME FROM VORTA_VEN.ITEM WHERE ID = :id");
        kept.keepPrepared();
        EXPECT_EQ(kept.bind("id", 1).scalar(), "um");
        // No ID equals null, so no row is found and the scalar is null.
        EXPECT_EQ(kept.bind("id", QVariant()).scalar(), QVariant()); // a second form on PostgreSQL
        // The copy must run on its own while the original is alive, and the end of both must not
        // leave a statement behind or release one twice.
        Query copy(kept);
        EXPECT_EQ(copy.bind("id", 1).scalar(), "um");
        EXPECT_GT(statementsOnTheEngine(db()), before);
        Query released(db(), "SELECT ID FROM VORTA_VEN.ITEM WHERE NOME = :nome");
        released.keepPrepared();
        EXPECT_EQ(released.bind("nome", "um").scalar(), qlonglong(1));
        // Counted after the first run, when the statement is already held, so that letting go of
        // it lowers the count by exactly one.
        const int withReleased = statementsOnTheEngine(db());
        released.keepPrepared(false);
        EXPECT_EQ(statementsOnTheEngine(db()), withReleased - 1);
        // The binding outlives the release: the name is still "um".
        EXPECT_EQ(released.scalar(), qlonglong(1)); // runs as usual
    }
    // The block has ended and its three queries are destroyed, so the count must be back at its
    // starting value.
    EXPECT_EQ(statementsOnTheEngine(db()), before);
}

// TEST_P only defines the tests; this line creates the runs for the engines. It has to name the
// same fixture as the tests above.
INSTANTIATE_ENGINE_TEST_SUITE_P(QueryTest);

} // namespace
