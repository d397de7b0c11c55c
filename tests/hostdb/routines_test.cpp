// The server routines of the host database, called through portable SQL on both engines.
#include "enginetest.h"
#include "sql.h"

#include "hostdb/hostdb.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

using dbengine::Database;
using dbengine::DatabaseError;
using dbengine::DataSet;
using dbengine::Query;

namespace {

using hostdbtest::scalarOn;
using hostdbtest::Values;

// Runs the host database's server routines through real SQL, with each test body repeated for the
// engines the suites are instantiated with. A test seeds rows with exec, calls a routine either as
// a SELECT from DUAL or inside a BEGIN ... END block, then checks the returned value and the rows
// left in the tables. ManifestTest extends the fixture with builders for orders, manifests and
// imports. Where commit or per-connection state matters, a second connection to the same url looks
// at the data. Whole-table counts expect tables that held no rows before the test.
class RoutinesTest : public EngineTest {
protected:
    QVariant scalar(const QString& sql, const Values& values = {}) { return scalarOn(db(), sql, values); }
    int exec(const QString& sql, const Values& values = {}) { return hostdbtest::execOn(db(), sql, values); }
    // The message of the error that SQL raises.
    QString errorOf(Database& database, const QString& sql) {
        // Only DatabaseError is caught, so an exception of another type leaves this helper and
        // fails the test by itself. The text returned is the engine's own wording, which
        // mensagemErro then translates.
        try {
            Query(database, sql).exec();
        } catch (const DatabaseError& error) {
            return error.message();
        }
        // Reached only when the statement succeeded. ADD_FAILURE is used because the ASSERT macros
        // cannot return from a function that yields a value; the test goes on with an empty
        // message.
        ADD_FAILURE() << "no error from " << sql.toStdString();
        return {};
    }
    // The text is bound, not pasted into the SQL, so quotes inside a raw engine message cannot
    // break the statement.
    QString mensagemErro(const QVariant& text) {
        return scalar("SELECT VORTA.PKG_ERRO.MENSAGEM_ERRO(:M) FROM DUAL", {{"M", text}}).toString();
    }
    void empresa(int codigo) {
        exec("INSERT INTO VORTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (:C, 'Empresa')",
             {{"C", codigo}});
    }
    // A second connection to the same database.
    std::unique_ptr<Database> otherConnection() {
        // The connection name is fixed, and each test here keeps at most one such connection alive
        // at a time.
        auto other = std::make_unique<Database>(QStringLiteral("Outra_Conexao"));
        other->setParams({QStringLiteral("URL=") + url()});
        other->open();
        return other;
    }
    // Asked from the database because the login differs between setups, and the rows in
    // USUARIO_EMPRESA are matched against this name.
    QString usuario() { return scalar("SELECT USER FROM DUAL").toString(); }
};

// ---- SO_NUMERO -----------------------------------------------------------------------------------

TEST_P(RoutinesTest, SoNumeroKeepsOnlyTheDigits) {
    // Input without a digit gives null, not an empty string, and so does null input. A number is
    // accepted and comes back as text. In the address case, 12 and 01310100 run together to
    // 1201310100, and the ordinal sign in "nº" does not count as a digit.
    const struct {
        QVariant in;
        QVariant out;
    } cases[] = {
        {"12.345.678/0001-95", "12345678000195"},
        {"(11) 3456-7890", "1134567890"},
        {" 0 1 ", "01"},
        {"Rua Sete, nº 12 - CEP 01310-100", "1201310100"},
        {"sem número", QVariant()},
        {QVariant(), QVariant()},
        {qlonglong(4200), "4200"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scalar("SELECT VORTA.SO_NUMERO(:T) FROM DUAL", {{"T", c.in}}), c.out)
            << c.in.toString().toStdString();
    // Used inside larger expressions, as the order lists do.
    EXPECT_EQ(scalar("SELECT SUBSTR(VORTA.SO_NUMERO('01.310-100 SP'), 1, 5) FROM DUAL").toString(), "01310");
}

// ---- current company ---------------------------------------------------------------------------

TEST_P(RoutinesTest, CurrentCompanyDefaultsToTheLowestCompanyElseOne) {
    // With no company rows the answer is 1, even though no company 1 exists.
    EXPECT_EQ(scalar("SELECT VORTA.PKG_VORTA.GET_EMPRESA() EMPRESA FROM DUAL").toInt(), 1);
    empresa(5);
    empresa(3);
    // Company 5 was inserted before 3, so the answer 3 shows that the lowest code decides, not the
    // order of insertion.
    EXPECT_EQ(scalar("SELECT VORTA.PKG_VORTA.GET_EMPRESA() EMPRESA FROM DUAL").toInt(), 3);
    // The lowest one the user may work for.
    exec("INSERT INTO VORTA.USUARIO_EMPRESA (USUARIO, CODIGO_EMPRESA) VALUES (:U, 5)", {{"U", usuario()}});
    // The user now has a row for company 5 only, which rules out the lower 3.
    EXPECT_EQ(scalar("SELECT VORTA.PKG_VORTA.GET_EMPRESA() EMPRESA FROM DUAL").toInt(), 5);
}

TEST_P(RoutinesTest, CurrentCompanyBelongsToTheConnection) {
    empresa(1);
    empresa(7);
    // The procedure call as the session module writes it.
    Query(db(), "BEGIN VORTA.PKG_VORTA.SET_EMPRESA(:empresa); END;").bind("empresa", 7.0).exec();
    // Mixed case and a call without parentheses must reach the same function. The 7.0 bound as a
    // double above reads back as company 7.
    EXPECT_EQ(scalar("select VORTA.PKG_VORTA.Get_Empresa EMPRESA from dual").toInt(), 7);
    const auto other = otherConnection();
    // The second connection has set nothing, so it falls back to the lowest company, 1, while the
    // first one stays on 7.
    EXPECT_EQ(scalarOn(*other, "SELECT VORTA.PKG_VORTA.GET_EMPRESA() FROM DUAL").toInt(), 1);
    // Setting 1 here must not change the first connection, which is read again on the next line.
    scalarOn(*other, "SELECT VORTA.PKG_VORTA.SET_EMPRESA(1) FROM DUAL");
    EXPECT_EQ(scalar("SELECT VORTA.PKG_VORTA.GET_EMPRESA() FROM DUAL").toInt(), 7);
}

TEST_P(RoutinesTest, SetEmpresaRefusesWhatIsNoCompanyCode) {
    // Null, text that is no number and a fraction must each raise an error; 2.5 may not be rounded
    // to a company.
    for (const QVariant& wrong : {QVariant(), QVariant("abc"), QVariant(2.5)}) {
        EXPECT_THROW(scalar("SELECT VORTA.PKG_VORTA.SET_EMPRESA(:E) FROM DUAL", {{"E", wrong}}),
                     DatabaseError)
            << wrong.toString().toStdString();
    }
    // None of the refused values was stored, so the fallback of 1 for a table without companies
    // still applies.
    EXPECT_EQ(scalar("SELECT VORTA.PKG_VORTA.GET_EMPRESA() FROM DUAL").toInt(), 1);
}

// The procedure is called without arguments or parentheses, and the test asks only that the block
// is accepted without an error.
TEST_P(RoutinesTest, SetNlsParametersRunsAsTheAfterConnectStepDoes) {
    EXPECT_NO_THROW(Query(db(), "BEGIN VORTA.SET_NLS_PARAMETERS; END;").exec());
}

// ---- PERMISSAO_EMPRESA ---------------------------------------------------------------------------

TEST_P(RoutinesTest, PermissionsFollowTheUsersRowsOrAllowAllWithoutRows) {
    empresa(1);
    empresa(2);
    empresa(3);
    // The function is evaluated for each company row and answers 1 for an allowed one. The ORDER
    // BY gives the list a fixed order, which the comparisons below rely on.
    const QString permitidas = "SELECT CODIGO_EMPRESA FROM VORTA_FIS.EMPRESA E "
                               "WHERE VORTA.PERMISSAO_EMPRESA(E.CODIGO_EMPRESA) = 1 ORDER BY CODIGO_EMPRESA";
    // Queries again on each call, so every check sees the permission rows inserted up to that
    // point.
    const auto codes = [&] {
        QList<int> found;
        const DataSet rows = Query(db(), permitidas).open();
        for (int row = 0; row < rows.rowCount(); ++row)
            found << rows.value(row, "CODIGO_EMPRESA").toInt();
        return found;
    };
    EXPECT_EQ(codes(), (QList<int>{1, 2, 3})); // no rows: every company
    exec("INSERT INTO VORTA.USUARIO_EMPRESA (USUARIO, CODIGO_EMPRESA) VALUES ('OUTRO_USUARIO', 1)");
    EXPECT_EQ(codes(), (QList<int>{1, 2, 3})); // rows of other users only
    // The name is stored in lower case to show that letter case is ignored. Where USER reports
    // capitals, a case-sensitive match would leave only company 3 in the list.
    exec("INSERT INTO VORTA.USUARIO_EMPRESA (USUARIO, CODIGO_EMPRESA) VALUES (:U, 2)",
         {{"U", usuario().toLower()}});
    exec("INSERT INTO VORTA.USUARIO_EMPRESA (USUARIO, CODIGO_EMPRESA) VALUES (:U, 3)", {{"U", usuario()}});
    EXPECT_EQ(codes(), (QList<int>{2, 3}));
    // A null company is simply not allowed, while text that is no number raises an error.
    EXPECT_EQ(scalar("SELECT VORTA.PERMISSAO_EMPRESA(NULL) FROM DUAL").toInt(), 0);
    EXPECT_THROW(scalar("SELECT VORTA.PERMISSAO_EMPRESA('x') FROM DUAL"), DatabaseError);
}

// ---- mensagem_erro -------------------------------------------------------------------------------

TEST_P(RoutinesTest, ErrorMessagesOfEachKindBecomeASentence) {
    // This order exists so that the first case below breaks the unique key by inserting number 1
    // again.
    exec("INSERT INTO VORTA_VEN.PEDIDO (SEQUENCIAL_PEDIDO, CODIGO_EMPRESA) VALUES (1, 1)");
    // The statements fail in turn on a duplicate key, a missing required company, a reference to
    // order 99 that does not exist, an unknown table and an unknown column. The last two share one
    // sentence.
    const struct {
        const char* statement;
        const char* sentence;
    } cases[] = {
        {"INSERT INTO VORTA_VEN.PEDIDO (SEQUENCIAL_PEDIDO, CODIGO_EMPRESA) VALUES (1, 1)",
         "Registro já cadastrado: a operação duplicaria uma chave única."},
        {"INSERT INTO VORTA_VEN.PEDIDO (SEQUENCIAL_PEDIDO) VALUES (2)", "Campo obrigatório não informado."},
        {"INSERT INTO VORTA_VEN.ITEM_PEDIDO (SEQUENCIAL_ITEM_PEDIDO, SEQUENCIAL_PEDIDO) VALUES (1, 99)",
         "Operação não permitida: o registro depende de outro inexistente ou está em uso."},
        {"SELECT * FROM VORTA_VEN.TABELA_QUE_NAO_EXISTE",
         "Objeto do banco de dados não encontrado (tabela, coluna ou rotina)."},
        {"SELECT COLUNA_QUE_NAO_EXISTE FROM VORTA_VEN.PEDIDO",
         "Objeto do banco de dados não encontrado (tabela, coluna ou rotina)."},
    };
    for (const auto& c : cases) {
        // The message comes from a real failure on the engine under test, so the routine has to
        // recognise each engine's own wording, not a sample typed in here.
        const QString raw = errorOf(db(), QString::fromUtf8(c.statement));
        EXPECT_EQ(mensagemErro(raw), QString::fromUtf8(c.sentence)) << raw.toStdString();
    }
    // A message that fits none of the known kinds comes back unchanged, and null stays null.
    EXPECT_EQ(mensagemErro("Data/hora inválida"), "Data/hora inválida");
    EXPECT_TRUE(scalar("SELECT VORTA.PKG_ERRO.MENSAGEM_ERRO(NULL) FROM DUAL").isNull());
}

TEST_P(RoutinesTest, MissingPrivilegeBecomesASentence) {
    QString raw;
    // The two engines reach the refusal in different ways: a file opened read-only on SQLite, a
    // role without grants on the other. Both raw messages must end in the same sentence.
    if (isSqlite()) {
        // A connection that may only read the database files.
        const QString folder = url().mid(QStringLiteral("sqlite:").size());
        {
            // Opened through Qt directly under its own connection name, so the failure is read
            // from lastError and not caught as a DatabaseError.
            QSqlDatabase readOnly =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("somente_leitura"));
            readOnly.setDatabaseName(QDir(folder).filePath(QStringLiteral("main.db")));
            readOnly.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            ASSERT_TRUE(readOnly.open());
            QSqlQuery query(readOnly);
            EXPECT_FALSE(query.exec(QStringLiteral("INSERT INTO DUAL (DUMMY) VALUES ('Y')")));
            raw = query.lastError().text();
        }
        // Qt wants the connection's QSqlDatabase and QSqlQuery objects gone before removeDatabase,
        // or it warns that the connection is still in use. The inner block above ends their
        // lifetime in time.
        QSqlDatabase::removeDatabase(QStringLiteral("somente_leitura"));
    } else {
        // The process id in the name keeps test processes running at the same time from creating
        // the same role.
        const QString role = QStringLiteral("hostdb_sem_acesso_%1").arg(QCoreApplication::applicationPid());
        exec(QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(role));
        exec(QStringLiteral("SET ROLE %1").arg(role));
        // errorOf swallows the exception, so the RESET ROLE and DROP ROLE below still run.
        raw = errorOf(db(), "SELECT COUNT(*) FROM VORTA_VEN.PEDIDO");
        // The original role must be back before the DROP, since a role cannot be dropped while the
        // session is acting as it.
        exec("RESET ROLE");
        exec(QStringLiteral("DROP ROLE %1").arg(role));
    }
    EXPECT_EQ(mensagemErro(raw), "Usuário sem permissão para executar esta operação.") << raw.toStdString();
}

// ---- accounting inconsistencies ----------------------------------------------------------------

TEST_P(RoutinesTest, AccountingInconsistenciesAreKeptThenCleared) {
    // Two identical rows are inserted, so the count of 2 below also shows that the table accepts
    // repeats.
    for (int i = 0; i < 2; ++i)
        exec("INSERT INTO VORTA_FIS.INCONSISTENCIA_CONTABILIZACAO (CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, "
             "DOCUMENTO, "
             "DESCRICAO_ERRO) VALUES (1, SYSDATE, 'NF', 'NFE', '123', 'Conta contábil não informada')");
    // This call leaves both rows in place; zera_inconsistencia below is the one that empties the
    // table.
    Query(db(), "BEGIN\n  VORTA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;\nEND;").exec();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM VORTA_FIS.INCONSISTENCIA_CONTABILIZACAO").toInt(), 2);
    Query(db(), "BEGIN\n  VORTA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;\nEND;").exec();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM VORTA_FIS.INCONSISTENCIA_CONTABILIZACAO").toInt(), 0);
}

// ---- manifests and imports -----------------------------------------------------------------------

class ManifestTest : public RoutinesTest {
protected:
    // A null romaneio makes an order that is on no manifest. The user and date of inclusion are
    // filled in either way, which gives the undo test something to find cleared.
    void pedido(int numero, const QVariant& romaneio, const QVariant& ordem = {}) {
        exec(
            "INSERT INTO VORTA_VEN.PEDIDO (SEQUENCIAL_PEDIDO, CODIGO_EMPRESA, SITUACAO, SEQUENCIAL_ROMANEIO, "
            "ORDEM_CARREGAMENTO, USUARIO_INCLUSAO_ROMANEIO, DATA_INCLUSAO_ROMANEIO) VALUES "
            "(:P, 1, 'F', :R, :O, USER, SYSDATE)",
            {{"P", numero}, {"R", romaneio}, {"O", ordem}});
    }
    // An expedido of 1 marks the manifest as shipped, which makes undo refuse. With retorno given,
    // the manifest itself names its import; otherwise the tie exists only through the link rows
    // and their orders.
    void romaneio(int numero, int expedido = 0, const QVariant& retorno = {}) {
        exec("INSERT INTO VORTA_VEN.ROMANEIO (SEQUENCIAL_ROMANEIO, CODIGO_EMPRESA, DATA, EXPEDIDO, "
             "ID_RETORNO_ROTEIRIZADOR) VALUES (:R, 1, SYSDATE, :E, :RET)",
             {{"R", numero}, {"E", expedido}, {"RET", retorno}});
    }
    void retorno(int id) {
        exec("INSERT INTO VORTA_VEN.RETORNO_ROTEIRIZADOR (ID_RETORNO_ROTEIRIZADOR, CODIGO_EMPRESA, "
             "DATA_IMPORTACAO, "
             "NOME_ARQUIVO, SITUACAO) VALUES (:ID, 1, SYSDATE, 'retorno.txt', 'F')",
             {{"ID", id}});
    }
    // The link holds its own loading position, apart from the one on the order. Renumbering falls
    // back on it when the order has none.
    void vinculo(int retornoId, int pedidoNumero, const QVariant& ordem = {}) {
        exec("INSERT INTO VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO (ID_RETORNO_ROTEIRIZADOR_PEDIDO, "
             "ID_RETORNO_ROTEIRIZADOR, CODIGO_EMPRESA, PLACA, ORDEM_CARREGAMENTO, SEQUENCIAL_PEDIDO) VALUES "
             "(VORTA_VEN.SQ_RETORNO_ROTEIRIZADOR_PEDIDO.NEXTVAL, :R, 1, 'ABC 1234', :O, :P)",
             {{"R", retornoId}, {"P", pedidoNumero}, {"O", ordem}});
    }
    // Returned as a QVariant so that a test can tell a cleared position, which is null, from a
    // number.
    QVariant ordemDe(int pedidoNumero) {
        return scalar("SELECT ORDEM_CARREGAMENTO FROM VORTA_VEN.PEDIDO WHERE SEQUENCIAL_PEDIDO = :P",
                      {{"P", pedidoNumero}});
    }
    QVariant romaneioDe(int pedidoNumero) {
        return scalar("SELECT SEQUENCIAL_ROMANEIO FROM VORTA_VEN.PEDIDO WHERE SEQUENCIAL_PEDIDO = :P",
                      {{"P", pedidoNumero}});
    }
    // Table and condition are pasted into the SQL as text, so pass only fixed strings. Without a
    // condition the whole table is counted.
    int count(const QString& table, const QString& where = "1 = 1") {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where)).toInt();
    }
    // Gives 1 when the import was undone and 0 when it was refused with a recorded reason. An id
    // without an import raises DatabaseError instead.
    int desfazer(int id) {
        return scalar("SELECT vorta_ven.pkg_romaneio.desfazer_roteirizados(:p_id_retorno_roteirizador) FROM "
                      "DUAL",
                      {{"p_id_retorno_roteirizador", id}})
            .toInt();
    }

    // Import 100 put orders 1 and 2 on manifest 50 and order 3 on manifest 51, with a toll expense
    // on manifest 50; import 200 put order 9 on manifest 60.
    void importacoes(int expedido51) {
        // None of the three manifests names its import, so undo has to find them through the links
        // and orders. The shipped flag passed in applies to manifest 51 alone.
        retorno(100);
        retorno(200);
        romaneio(50);
        romaneio(51, expedido51);
        romaneio(60);
        pedido(1, 50, 1);
        pedido(2, 50, 2);
        pedido(3, 51, 1);
        pedido(9, 60, 1);
        pedido(10, QVariant()); // an order no import touched
        vinculo(100, 1, 1);
        vinculo(100, 2, 2);
        vinculo(100, 3, 1);
        vinculo(200, 9, 1);
        // The expense hangs on manifest 50 and its item hangs on the expense, so removing the
        // manifest has to clear two levels below it.
        exec("INSERT INTO VORTA_FRO.LANCAMENTO_DESPESA (SEQUENCIAL_CONTROLE, SEQUENCIAL_ROMANEIO) VALUES (1, "
             "50)");
        exec(
            "INSERT INTO VORTA_FRO.ITEM_LANCAMENTO_DESPESA (SEQUENCIAL_ITEM_LANCAMENTO, SEQUENCIAL_CONTROLE, "
            "VALOR_DESPESA) VALUES (1, 1, 12.5)");
    }
};

TEST_P(ManifestTest, DeliveryOrderIsRenumberedFromOneKeepingItsSequence) {
    retorno(1);
    romaneio(10);
    romaneio(11);
    pedido(1, 10, 5);
    pedido(2, 10); // placed by the import only
    pedido(3, 10, 9);
    pedido(4, 10);    // no position at all: last
    pedido(5, 11, 7); // another manifest
    vinculo(1, 2, 2);
    vinculo(1, 1, 40); // the order's own position comes first
    // The positions that count on manifest 10 are 5 for order 1, 2 from the link for order 2, 9
    // for order 3 and none for order 4. Sorted, that is 2, 1, 3, 4, numbered 1 to 4, and the
    // result is the number of orders. Had the link's 40 won for order 1, it would have landed
    // behind order 3.
    const int renumbered =
        scalar("SELECT vorta_ven.pkg_romaneio.ajusta_sequencia_pedidos(:R) FROM DUAL", {{"R", 10}}).toInt();
    EXPECT_EQ(renumbered, 4);
    EXPECT_EQ(ordemDe(2).toInt(), 1);
    EXPECT_EQ(ordemDe(1).toInt(), 2);
    EXPECT_EQ(ordemDe(3).toInt(), 3);
    EXPECT_EQ(ordemDe(4).toInt(), 4);
    // Order 5 keeps its 7 because it is on manifest 11, which this call did not touch.
    EXPECT_EQ(ordemDe(5).toInt(), 7);
    // As the import's block calls it.
    Query(db(), "BEGIN vorta_ven.pkg_romaneio.ajusta_sequencia_pedidos(11); END;").exec();
    // Numbering starts at 1 even for a single order, so 7 becomes 1.
    EXPECT_EQ(ordemDe(5).toInt(), 1);
    EXPECT_THROW(scalar("SELECT vorta_ven.pkg_romaneio.ajusta_sequencia_pedidos(NULL) FROM DUAL"),
                 DatabaseError);
}

TEST_P(ManifestTest, UndoFreesTheOrdersAndDeletesManifestsLinksAndHeader) {
    importacoes(0);
    EXPECT_EQ(desfazer(100), 1);
    for (const int freed : {1, 2, 3}) {
        EXPECT_TRUE(romaneioDe(freed).isNull()) << freed;
        EXPECT_TRUE(ordemDe(freed).isNull()) << freed;
        // Freeing an order also clears who put it on the manifest, not just the manifest number
        // and the position.
        EXPECT_TRUE(
            scalar("SELECT USUARIO_INCLUSAO_ROMANEIO FROM VORTA_VEN.PEDIDO WHERE SEQUENCIAL_PEDIDO = :P",
                   {{"P", freed}})
                .isNull());
    }
    EXPECT_EQ(count("VORTA_VEN.ROMANEIO", "SEQUENCIAL_ROMANEIO IN (50, 51)"), 0);
    EXPECT_EQ(count("VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO", "ID_RETORNO_ROTEIRIZADOR = 100"), 0);
    EXPECT_EQ(count("VORTA_VEN.RETORNO_ROTEIRIZADOR", "ID_RETORNO_ROTEIRIZADOR = 100"), 0);
    // The only expense belonged to manifest 50, so both expense tables must end up empty.
    EXPECT_EQ(count("VORTA_FRO.LANCAMENTO_DESPESA"), 0);
    EXPECT_EQ(count("VORTA_FRO.ITEM_LANCAMENTO_DESPESA"), 0);
    // Committed: another connection sees it.
    const auto other = otherConnection();
    // Only manifest 60 of import 200 remains. The four orders without a manifest are 1, 2 and 3,
    // just freed, and 10, which never had one.
    EXPECT_EQ(scalarOn(*other, "SELECT COUNT(*) FROM VORTA_VEN.ROMANEIO").toInt(), 1);
    EXPECT_EQ(
        scalarOn(*other, "SELECT COUNT(*) FROM VORTA_VEN.PEDIDO WHERE SEQUENCIAL_ROMANEIO IS NULL").toInt(),
        4);
    // The other import stays as it was.
    EXPECT_EQ(romaneioDe(9).toInt(), 60);
    EXPECT_EQ(count("VORTA_VEN.ROMANEIO", "SEQUENCIAL_ROMANEIO = 60"), 1);
    EXPECT_EQ(count("VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO", "ID_RETORNO_ROTEIRIZADOR = 200"), 1);
}

TEST_P(ManifestTest, UndoOfAnImportWithAShippedManifestIsRefusedWithItsReason) {
    // Only manifest 51 is shipped, yet the whole import is refused, including manifest 50.
    importacoes(1);
    // As the routed list runs it; the refusal is no error.
    Query(db(), "begin\n  vorta_ven.pkg_romaneio.desfazer_roteirizados(:p_id_retorno_roteirizador);\nend;")
        .bind("p_id_retorno_roteirizador", 100.0)
        .exec();
    const QString motivo = "A rota não pode ser desfeita: o romaneio 51 já foi expedido.";
    EXPECT_EQ(
        scalar(
            "SELECT INCONSISTENCIAS FROM VORTA_VEN.RETORNO_ROTEIRIZADOR WHERE ID_RETORNO_ROTEIRIZADOR = 100")
            .toString(),
        motivo);
    // The reason is kept twice: on the import's header, checked above, and as one row in this
    // table.
    const DataSet inconsistencia =
        Query(db(), "SELECT * FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_INCONSIS").open();
    ASSERT_EQ(inconsistencia.rowCount(), 1);
    EXPECT_EQ(inconsistencia.value("DESCRICAO_INCONSISTENCIA").toString(), motivo);
    // Seen from a second connection, so the reason is committed even though the undo itself did
    // not happen.
    EXPECT_EQ(
        scalarOn(*otherConnection(), "SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_INCONSIS").toInt(),
        1);
    EXPECT_EQ(inconsistencia.value("SEQUENCIAL_ROMANEIO").toInt(), 51);
    // toInt reads null as 0 too, so this check only says that no order is named; the refusal
    // concerns a manifest.
    EXPECT_EQ(inconsistencia.value("SEQUENCIAL_PEDIDO").toInt(), 0);
    EXPECT_EQ(inconsistencia.value("CODIGO_EMPRESA").toInt(), 1);
    EXPECT_FALSE(inconsistencia.value("DATA_IMPORTACAO").isNull());
    // Nothing was deleted or freed.
    EXPECT_EQ(romaneioDe(1).toInt(), 50);
    EXPECT_EQ(romaneioDe(3).toInt(), 51);
    EXPECT_EQ(ordemDe(2).toInt(), 2);
    EXPECT_EQ(count("VORTA_VEN.ROMANEIO"), 3);
    // Three links of import 100 and one of import 200.
    EXPECT_EQ(count("VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO"), 4);
    EXPECT_EQ(count("VORTA_VEN.RETORNO_ROTEIRIZADOR"), 2);
    EXPECT_EQ(count("VORTA_FRO.ITEM_LANCAMENTO_DESPESA"), 1);
    // Called as a function, the refusal shows as 0 and raises nothing.
    EXPECT_EQ(desfazer(100), 0);
}

TEST_P(ManifestTest, UndoKeepsAManifestThatAlsoCarriesOrdersOfAnotherImport) {
    importacoes(0);
    // Order 9 of import 200 was moved onto manifest 51 afterwards.
    exec("UPDATE VORTA_VEN.PEDIDO SET SEQUENCIAL_ROMANEIO = 51 WHERE SEQUENCIAL_PEDIDO = 9");
    // The undo still counts as done, but manifest 51 stays whole: order 3 of the undone import
    // remains on it beside order 9. Manifest 50 carried only orders of import 100, so order 1 is
    // freed.
    EXPECT_EQ(desfazer(100), 1);
    EXPECT_EQ(count("VORTA_VEN.ROMANEIO", "SEQUENCIAL_ROMANEIO = 51"), 1);
    EXPECT_EQ(romaneioDe(3).toInt(), 51);
    EXPECT_EQ(romaneioDe(9).toInt(), 51);
    EXPECT_TRUE(romaneioDe(1).isNull());
}

TEST_P(ManifestTest, UndoOfAnImportThatRecordedItsManifestsRemovesThemEvenWithoutOrders) {
    retorno(300);
    // There are no orders and no links here, so the import number stored on the manifest is the
    // only way to find it.
    romaneio(70, 0, 300); // a route whose orders were all refused
    EXPECT_EQ(desfazer(300), 1);
    EXPECT_EQ(count("VORTA_VEN.ROMANEIO"), 0);
}

// A fraction names no manifest or import: it is refused, never rounded to a neighbour's number.
TEST_P(ManifestTest, ManifestRoutinesRefuseFractionsAndTakeWholeDecimals) {
    importacoes(0);
    // Rounded up, 49.5 and 99.5 would hit manifest 50 and import 100, which both exist, so a
    // routine that rounds would change real rows here. The two checks after the calls show that
    // nothing was touched.
    EXPECT_THROW(
        scalar("SELECT vorta_ven.pkg_romaneio.ajusta_sequencia_pedidos(:R) FROM DUAL", {{"R", 49.5}}),
        DatabaseError);
    EXPECT_THROW(scalar("SELECT vorta_ven.pkg_romaneio.desfazer_roteirizados(:I) FROM DUAL", {{"I", 99.5}}),
                 DatabaseError);
    EXPECT_EQ(count("VORTA_VEN.RETORNO_ROTEIRIZADOR"), 2);
    EXPECT_EQ(romaneioDe(1).toInt(), 50);
    // A whole number bound as a double is accepted. Manifest 50 carries orders 1 and 2, hence the
    // result 2.
    EXPECT_EQ(
        scalar("SELECT vorta_ven.pkg_romaneio.ajusta_sequencia_pedidos(:R) FROM DUAL", {{"R", 50.0}}).toInt(),
        2);
    EXPECT_EQ(
        scalar("SELECT vorta_ven.pkg_romaneio.desfazer_roteirizados(:I) FROM DUAL", {{"I", 100.0}}).toInt(),
        1);
    EXPECT_TRUE(romaneioDe(1).isNull());
}

TEST_P(ManifestTest, UndoOfNoImportIsAnError) {
    // An unknown import raises an error, unlike a refused one, which answers 0. Null is treated as
    // an error too.
    EXPECT_THROW(desfazer(999), DatabaseError);
    EXPECT_THROW(scalar("SELECT vorta_ven.pkg_romaneio.desfazer_roteirizados(NULL) FROM DUAL"),
                 DatabaseError);
}

// ---- TELEFONE_ENTIDADE ---------------------------------------------------------------------------

TEST_P(RoutinesTest, TheEntitysMainTelephone) {
    // Entity 1 gets an ordinary and a main telephone, entity 2 none, and entity 3 two with neither
    // marked as main. For entity 3, telephone 4 is inserted before 3, so that insertion order and
    // id order disagree.
    exec("INSERT INTO VORTA_VEN.ENTIDADE (ID_ENTIDADE, NOME) VALUES (1, 'Mercado Central')");
    exec("INSERT INTO VORTA_VEN.ENTIDADE (ID_ENTIDADE, NOME) VALUES (2, 'Sem telefone')");
    exec("INSERT INTO VORTA_VEN.ENTIDADE (ID_ENTIDADE, NOME) VALUES (3, 'Sem principal')");
    exec("INSERT INTO VORTA_VEN.ENTIDADE_TELEFONE (ID_ENTIDADE_TELEFONE, ID_ENTIDADE, TIPO, NUMERO) "
         "VALUES (1, 1, 'C', '(11) 3456-7890')");
    exec("INSERT INTO VORTA_VEN.ENTIDADE_TELEFONE (ID_ENTIDADE_TELEFONE, ID_ENTIDADE, TIPO, NUMERO, "
         "PRINCIPAL) "
         "VALUES (2, 1, 'M', '(11) 98765-4321', 1)");
    exec("INSERT INTO VORTA_VEN.ENTIDADE_TELEFONE (ID_ENTIDADE_TELEFONE, ID_ENTIDADE, TIPO, NUMERO) "
         "VALUES (4, 3, 'C', '(21) 2222-0002')");
    exec("INSERT INTO VORTA_VEN.ENTIDADE_TELEFONE (ID_ENTIDADE_TELEFONE, ID_ENTIDADE, TIPO, NUMERO) "
         "VALUES (3, 3, 'C', '(21) 2222-0001')");
    const QString telefone = "SELECT VORTA_VEN.PKG_ENTIDADE.TELEFONE_ENTIDADE(:ID, :TIPO) FROM DUAL";
    // With a null type the main telephone wins, although the other one has the lower id.
    EXPECT_EQ(scalar(telefone, {{"ID", 1}, {"TIPO", QVariant()}}).toString(), "(11) 98765-4321");
    // A given type narrows the choice first, so the telephone of type C is returned although it is
    // not the main one.
    EXPECT_EQ(scalar(telefone, {{"ID", 1}, {"TIPO", "C"}}).toString(), "(11) 3456-7890");
    // Without a main telephone the one with the lower id, 3, is returned, not the one inserted
    // first.
    EXPECT_EQ(scalar(telefone, {{"ID", 3}, {"TIPO", QVariant()}}).toString(), "(21) 2222-0001");
    // An entity without telephones and an entity that does not exist both give null, not an error.
    EXPECT_TRUE(scalar(telefone, {{"ID", 2}, {"TIPO", QVariant()}}).isNull());
    EXPECT_TRUE(scalar(telefone, {{"ID", 99}, {"TIPO", QVariant()}}).isNull());
    // As the order lists read it: digits only, at most 20.
    EXPECT_EQ(
        scalar(
            "SELECT SUBSTR(VORTA.SO_NUMERO(VORTA_VEN.PKG_ENTIDADE.TELEFONE_ENTIDADE(E.ID_ENTIDADE, NULL)), "
            "1, 20) FROM VORTA_VEN.ENTIDADE E WHERE E.ID_ENTIDADE = 1")
            .toString(),
        "11987654321");
}

// ---- clock, user ---------------------------------------------------------------------------------

TEST_P(RoutinesTest, SysdateIsTheLocalClockPlusTheConfiguredOffset) {
    // The offsets are in seconds: none, three hours ahead, and one day and one minute back, which
    // also moves the date.
    for (const qint64 offset : {qint64(0), qint64(3 * 3600), qint64(-86400 - 60)}) {
        hostdb::setServerClockOffset(db(), offset);
        // Taken just before the query, so the server's time may come out slightly later; the check
        // allows five seconds either way.
        const QDateTime expected = QDateTime::currentDateTime().addSecs(offset);
        const QDateTime server = scalar("SELECT SYSDATE \"Data\" FROM DUAL").toDateTime();
        ASSERT_TRUE(server.isValid());
        EXPECT_NEAR(double(expected.secsTo(server)), 0.0, 5.0) << offset;
        // SYSDATE carries whole seconds only.
        EXPECT_EQ(server.time().msec(), 0);
    }
}

TEST_P(RoutinesTest, UserAndUidNameTheDatabaseUser) {
    // The login differs between setups, so only a non-empty name can be expected. The alias is
    // quoted because USER is itself a keyword.
    EXPECT_FALSE(scalar("select user \"USER\" from dual").toString().isEmpty());
    EXPECT_GT(scalar("select uid \"CODIGO_USER\" from dual").toLongLong(), 0);
}

// ---- helpers of portable SQL ---------------------------------------------------------------------

TEST_P(RoutinesTest, PaddingFillsOrCutsLikeOracle) {
    // Padding 'abc' to 6 with 'xy' needs three characters, so the pad repeats and is cut to 'xyx'.
    // Text that is too long keeps its left part, for LPAD as well. Length counts characters, not
    // bytes: 'ação' is 4 long and gets two stars, though it takes 6 bytes in UTF-8. Without a pad
    // argument spaces are used, and null stays null.
    const struct {
        const char* sql;
        QVariant out;
    } cases[] = {
        {"SELECT LPAD('12', 5, '0') FROM DUAL", "00012"},
        {"SELECT LPAD('abc', 6, 'xy') FROM DUAL", "xyxabc"},
        {"SELECT LPAD('abcdef', 3, '0') FROM DUAL", "abc"},
        {"SELECT LPAD('ab', 4) FROM DUAL", "  ab"},
        {"SELECT LPAD(42, 5, '0') FROM DUAL", "00042"},
        {"SELECT RPAD('ab', 4, '.') FROM DUAL", "ab.."},
        {"SELECT RPAD('abcdef', 2, ' ') FROM DUAL", "ab"},
        {"SELECT RPAD('ação', 6, '*') FROM DUAL", "ação**"},
        {"SELECT LPAD(NULL, 3, '0') FROM DUAL", QVariant()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scalar(QString::fromUtf8(c.sql)), c.out) << c.sql;
}

TEST_P(RoutinesTest, DayArithmetic) {
    const QDateTime base(QDate(2026, 3, 1), QTime(15, 30, 10));
    EXPECT_EQ(scalar("SELECT TRUNC_DIA(:D) FROM DUAL", {{"D", base}}).toDateTime(),
              QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
    // Half a day is 12 hours, so 15:30:10 on 1 March becomes 03:30:10 on 2 March.
    EXPECT_EQ(scalar("SELECT ADD_DIAS(:D, 0.5) FROM DUAL", {{"D", base}}).toDateTime(),
              QDateTime(QDate(2026, 3, 2), QTime(3, 30, 10)));
    // 2026 is no leap year, so one day back from 1 March is 28 February, with the time of day
    // kept.
    EXPECT_EQ(scalar("SELECT ADD_DIAS(:D, -1) FROM DUAL", {{"D", base}}).toDateTime(),
              QDateTime(QDate(2026, 2, 28), QTime(15, 30, 10)));
    EXPECT_DOUBLE_EQ(scalar("SELECT DIAS_ENTRE(ADD_DIAS(:D, 1.5), :D) FROM DUAL", {{"D", base}}).toDouble(),
                     1.5);
    // The result is the first argument minus the second, and a plain date counts as midnight. From
    // 1 January 00:00 to 2 January 12:00 is a day and a half, hence -1.5.
    EXPECT_DOUBLE_EQ(scalar("SELECT DIAS_ENTRE(:A, :B) FROM DUAL",
                            {{"A", QDate(2026, 1, 1)}, {"B", QDateTime(QDate(2026, 1, 2), QTime(12, 0))}})
                         .toDouble(),
                     -1.5);
    EXPECT_TRUE(scalar("SELECT TRUNC_DIA(NULL) FROM DUAL").isNull());
    // Text that is no date raises an error, while null on the line above simply stays null.
    EXPECT_THROW(scalar("SELECT TRUNC_DIA('amanhã') FROM DUAL"), DatabaseError);
    // In a period filter, as the order lists compare dates cut to the day.
    exec("INSERT INTO VORTA_VEN.PEDIDO (SEQUENCIAL_PEDIDO, CODIGO_EMPRESA, DATA_EMISSAO) VALUES (1, 1, :D)",
         {{"D", base}});
    // Both bounds are 1 March. The order's 15:30:10 would lie past an upper bound at midnight, so
    // it is found only because TRUNC_DIA cuts the time off.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM VORTA_VEN.PEDIDO WHERE TRUNC_DIA(DATA_EMISSAO) BETWEEN :I AND :F",
                     {{"I", QDate(2026, 3, 1)}, {"F", QDate(2026, 3, 1)}})
                  .toInt(),
              1);
}

INSTANTIATE_ENGINE_TEST_SUITE_P(RoutinesTest);
// A derived fixture is a suite of its own in GoogleTest, so it needs its own instantiation;
// without it the manifest tests would not run on any engine. The tests written for RoutinesTest
// are not repeated under it.
INSTANTIATE_ENGINE_TEST_SUITE_P(ManifestTest);

} // namespace
