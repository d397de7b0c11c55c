/*
 * Exercises the session helpers against a test database and the grid export against a temporary
 * folder. Text replacement is checked from a table of cases without a database. The database tests
 * take the engine as their parameter and use Query on the fixture's connection to prepare rows and
 * to look at what is left, while the session functions receive no connection and have to find the
 * current one. The export tests replace the user with a scripted one: file names and answers are
 * queued before ExportaGridExcel runs, then the dialogs shown and the file on disk are compared
 * with what was expected.
 */
#include "enginetest.h"

#include "hostdb/hostdb.h"
#include "session/sessionutils.h"
#include "ui/common/gridexport.h"
#include "ui/interaction/interaction.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <freexl.h>

using dbengine::Query;

namespace {

struct Replacement {
    const char* text;
    const char* find;
    const char* replacement;
    const char* expected;
};

class SubstituiTextoTest : public ::testing::TestWithParam<Replacement> {};

// The text is read once from left to right. In "aaa" the match of "aa" at 0 gives "b", the scan
// goes on at 2 and the last "a" is copied, hence "ba". With "." replaced by "..", looking again at
// the inserted dots would never end. An empty search text leaves the input as it is.
TEST_P(SubstituiTextoTest, ReplacesEveryOccurrenceWithoutRescanning) {
    const Replacement& c = GetParam();
    EXPECT_EQ(session::SubstituiTexto(c.text, c.find, c.replacement), QString(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, SubstituiTextoTest,
                         ::testing::Values(Replacement{"aaa", "aa", "b", "ba"}, // scan resumes after a match
                                           Replacement{"a.b.c", ".", "..",
                                                       "a..b..c"}, // replacement never rescanned
                                           Replacement{"*BDE*LANGUAGE", "*BDE*", "", "LANGUAGE"},
                                           Replacement{"abc", "", "x", "abc"}, // nothing to find
                                           Replacement{"abc", "z", "x", "abc"}));

class SessionUtilsTest : public EngineTest {
protected:
    // Counts the rows of one key that have a value in the given column, which shows where
    // InsereClausulaIn stored it. A column name cannot be bound, so it is joined to the SQL and
    // must come from the test itself; the key is bound.
    int scratchRows(int chave, const QString& column) {
        Query query(db(), "SELECT COUNT(*) FROM VORTA.CLAUSULA_IN WHERE CHAVE = :CHAVE AND " + column +
                              " IS NOT NULL");
        query.bind("CHAVE", chave);
        return query.scalar().toInt();
    }
};

// Upper case has to cover accented letters too, "São" becoming "SÃO". Zero and negative codes
// stand for all companies and give the fixed text.
TEST_P(SessionUtilsTest, NomeEmpresaGivesUpperCaseNameOrTodas) {
    Query(
        db(),
        "INSERT INTO VORTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (7, 'Distribuidora São Jorge')")
        .exec();
    EXPECT_EQ(session::NomeEmpresa(7), QString("DISTRIBUIDORA SÃO JORGE"));
    EXPECT_EQ(session::NomeEmpresa(0), QString("<Todas>"));
    EXPECT_EQ(session::NomeEmpresa(-3), QString("<Todas>"));
}

TEST_P(SessionUtilsTest, CurrentCompanyUserAndClockComeFromTheServer) {
    // The company is kept by the database session, so setting it through the fixture's connection
    // is visible to EmpresaAtual only if both use the same one.
    Query(db(), "SELECT VORTA.PKG_VORTA.SET_EMPRESA(:e) FROM DUAL").bind("e", 12).open();
    EXPECT_EQ(session::EmpresaAtual(), 12);
    EXPECT_FALSE(session::UsuarioBanco().isEmpty());
    EXPECT_GT(session::CodigoUsuarioBanco(), 0);

    // The offset is in seconds: -5 * 3600 is -18000, five hours behind the local clock.
    hostdb::setServerClockOffset(db(), -5 * 3600);
    const QDateTime expected = QDateTime::currentDateTime().addSecs(-5 * 3600);
    // The two clocks are read at different moments, so a difference of up to 5 seconds either way
    // is accepted.
    EXPECT_LE(std::abs(session::DataHoraServidor().secsTo(expected)), 5);
}

// With no row to read the result is a null value and not an error.
TEST_P(SessionUtilsTest, ValorConfiguracaoIsNullOnAnEmptyTable) {
    Query(db(), "DELETE FROM VORTA.CONFIG_VORTA").exec();
    EXPECT_TRUE(session::ValorConfiguracao("NOME_INSTALACAO").isNull());
}

// The argument is a column name and cannot be bound as a value. Text that is no name and a
// well-formed name that the table lacks both end in the same exception type.
TEST_P(SessionUtilsTest, ValorConfiguracaoRefusesAnythingButAName) {
    EXPECT_THROW(session::ValorConfiguracao("1 FROM DUAL; DROP TABLE X --"), dbengine::DatabaseError);
    EXPECT_THROW(session::ValorConfiguracao("COLUNA_QUE_NAO_EXISTE"), dbengine::DatabaseError);
}

TEST_P(SessionUtilsTest, BuscaValorBindsTheKeyAndTheExtraCondition) {
    Query(db(), "INSERT INTO VORTA_MAT.ESTADO (UF, NOME) VALUES ('SP', 'São Paulo')").exec();
    Query(db(), "INSERT INTO VORTA_MAT.ESTADO (UF, NOME) VALUES ('RJ', 'Rio de Janeiro')").exec();
    EXPECT_EQ(session::BuscaValor("VORTA_MAT.ESTADO", "NOME", "UF", "SP").toString(), QString("São Paulo"));
    // A key without a row gives null, which callers can tell from a stored text.
    EXPECT_TRUE(session::BuscaValor("VORTA_MAT.ESTADO", "NOME", "UF", "MG").isNull());
    // A value from outside travels as a parameter, even when it looks like SQL.
    const QVariant hostile = session::BuscaValor("VORTA_MAT.ESTADO", "NOME", "UF", "SP", "NOME <> :OUTRO",
                                                 {{"OUTRO", "x') OR ('1'='1"}});
    // The bound text is merely compared with the name; it differs from "São Paulo", so the row is
    // still found.
    EXPECT_EQ(hostile.toString(), QString("São Paulo"));
    // The extra condition narrows the key and does not replace it: SP exists, but not with the
    // name Bahia.
    EXPECT_TRUE(
        session::BuscaValor("VORTA_MAT.ESTADO", "NOME", "UF", "SP", "NOME = :OUTRO", {{"OUTRO", "Bahia"}})
            .isNull());
}

TEST_P(SessionUtilsTest, ProximoSequencialAdvancesOrNamesTheMissingSequence) {
    // The starting value depends on earlier use of the sequence, so only the step of 1 between two
    // calls is checked.
    const double first = session::ProximoSequencial("VORTA_VEN.SQ_PEDIDO");
    EXPECT_EQ(session::ProximoSequencial("  VORTA_VEN.SQ_PEDIDO  "), first + 1);
    try {
        session::ProximoSequencial("  VORTA.SQ_NAO_EXISTE ");
        FAIL() << "a missing sequence must fail";
    } catch (const dbengine::DatabaseError& error) {
        // The message carries the name without the spaces around it.
        EXPECT_EQ(error.message(), QString("Sequence VORTA.SQ_NAO_EXISTE não existe!"));
    }
}

// Five rows go in under one key, and the type of the value picks the column: int, double and short
// share NUMERO, the date goes to DATA and the text to CARACTER, which makes 3 + 1 + 1.
TEST_P(SessionUtilsTest, InsereClausulaInChoosesTheColumnByKind) {
    session::InsereClausulaIn(1, 42);
    session::InsereClausulaIn(1, 2.5);
    session::InsereClausulaIn(1, QVariant::fromValue<short>(3));
    session::InsereClausulaIn(1, QDate(2026, 12, 15));
    session::InsereClausulaIn(1, QString("ABC"));
    EXPECT_EQ(scratchRows(1, "NUMERO"), 3);
    EXPECT_EQ(scratchRows(1, "DATA"), 1);
    EXPECT_EQ(scratchRows(1, "CARACTER"), 1);

    Query dateRow(db(), "SELECT DATA FROM VORTA.CLAUSULA_IN WHERE CHAVE = 1 AND DATA IS NOT NULL");
    // A date without a time is stored as midnight.
    EXPECT_EQ(dateRow.scalar().toDateTime(), QDateTime(QDate(2026, 12, 15), QTime(0, 0)));
}

TEST_P(SessionUtilsTest, InsereClausulaInRefusesOtherKindsAndWritesNothing) {
    // The type decides and not the size: a 64-bit 5 is refused although an int 5 is accepted.
    for (const QVariant& value : {QVariant(true), QVariant(qlonglong(5)), QVariant()}) {
        try {
            session::InsereClausulaIn(2, value);
            ADD_FAILURE() << "accepted " << value.typeName();
        } catch (const std::exception& error) {
            EXPECT_STREQ(error.what(), "Tipo de dado inválido!");
        }
    }
    Query count(db(), "SELECT COUNT(*) FROM VORTA.CLAUSULA_IN WHERE CHAVE = 2");
    EXPECT_EQ(count.scalar().toInt(), 0);
}

TEST_P(SessionUtilsTest, LimpaClausulaInEmptiesOnlyItsKey) {
    session::InsereClausulaIn(1, 10);
    session::InsereClausulaIn(3, 20);
    session::LimpaClausulaIn(1);
    // No filter on the key, so a row left over from key 1 would show in the count.
    Query count(db(), "SELECT CHAVE FROM VORTA.CLAUSULA_IN");
    const dbengine::DataSet rows = count.open();
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.value(0, 0).toInt(), 3);
}

// The rows are inserted with n_value 2 before 1, yet LANGUAGE comes first: the order is that of
// n_value. The "*BDE*" prefix selects the rows and is cut from the names, and lines are joined
// without a final line break.
TEST_P(SessionUtilsTest, ParametrosSessaoBDEReadsInOrderAndDeletesTheRows) {
    Query insert(db(), "INSERT INTO vorta.vorta_session (name, n_value, c_value) VALUES (:n, :p, :v)");
    insert.bind("n", "*BDE*USER NAME").bind("p", 2).bind("v", "VORTA").exec();
    insert.bind("n", "*BDE*LANGUAGE").bind("p", 1).bind("v", "3").exec();
    insert.bind("n", "OUTRO").bind("p", 0).bind("v", "x").exec();

    EXPECT_EQ(session::ParametrosSessaoBDE(), QString("LANGUAGE=3\nUSER NAME=VORTA"));
    Query left(db(), "SELECT name FROM vorta.vorta_session");
    const dbengine::DataSet rows = left.open();
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.value(0, 0).toString(), QString("OUTRO"));
    // The first call deleted what it read, so a second one finds nothing. This comparison treats
    // null and empty strings alike.
    EXPECT_EQ(session::ParametrosSessaoBDE(), QString());
}

INSTANTIATE_ENGINE_TEST_SUITE_P(SessionUtilsTest);

// ExportaGridExcel: the dialog flow, then a file in the format of its extension.
class ExportaGridExcelTest : public ::testing::Test {
protected:
    void SetUp() override {
        model.setHorizontalHeaderLabels({"Pedido", "Razão Social", "Peso"});
        for (int row = 0; row < 3; ++row) {
            model.appendRow({new QStandardItem(QString::number(100 + row)), new QStandardItem("Cliente Açaí"),
                             new QStandardItem(QString::number(row * 1.5))});
            // Replaces the text given to the constructor with a real number, so the export can
            // write numeric cells. The weights are 0, 1.5 and 3.
            model.item(row, 0)->setData(100 + row, Qt::EditRole);
            model.item(row, 2)->setData(row * 1.5, Qt::EditRole);
        }
        view.setModel(&model);
        view.setColumnHidden(1, false);
    }
    QString path(const QString& name) const { return QDir(folder.path()).filePath(name); }

    QTemporaryDir folder;
    QStandardItemModel model;
    QTableView view;
    ui::ScriptedInteraction user;
    // Declared after the scripted user it refers to, so it is destroyed first, while that user
    // still exists.
    ui::InteractionGuard guard{user};
};

// No file name is queued, which the scripted user treats as a cancelled dialog. The save dialog
// must be the only thing shown.
TEST_F(ExportaGridExcelTest, CancelledDialogWritesNothing) {
    session::ExportaGridExcel(view);
    ASSERT_EQ(user.shown().size(), 1u);
    EXPECT_EQ(user.shown()[0].kind, QString("save"));
    EXPECT_EQ(user.shown()[0].text, QString("Exportar dados do grid"));
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

TEST_F(ExportaGridExcelTest, ExistingFileIsKeptWhenTheUserSaysNo) {
    QFile existing(path("grid.xlsx"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old");
    // Closing flushes the three bytes that the size check below relies on.
    existing.close();
    user.fileNames.push_back(path("grid.xlsx"));
    user.answers.push_back(ui::Button::No);
    session::ExportaGridExcel(view);
    EXPECT_EQ(user.texts("confirmation"), QStringList{"Arquivo já existe. Deseja substituí-lo?"});
    EXPECT_EQ(QFileInfo(path("grid.xlsx")).size(), 3);
    EXPECT_TRUE(user.texts("information").isEmpty());
}

TEST_F(ExportaGridExcelTest, UnsupportedExtensionFails) {
    user.fileNames.push_back(path("grid.Null"));
    // The inner handler checks the text and throws again, so the outer macro still sees the
    // exception; a call that throws nothing fails there.
    EXPECT_THROW(
        {
            try {
                session::ExportaGridExcel(view);
            } catch (const std::exception& error) {
                EXPECT_STREQ(error.what(), "Extensão de arquivo não suportada!");
                throw;
            }
        },
        std::exception);
    EXPECT_FALSE(QFileInfo::exists(path("grid.Null")));
}

TEST_F(ExportaGridExcelTest, UpperCaseXlsxWritesOpenXml) {
    user.fileNames.push_back(path("GRID.XLSX"));
    session::ExportaGridExcel(view);
    QFile written(path("GRID.XLSX"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // An xlsx file is a ZIP archive, and those begin with "PK".
    EXPECT_EQ(written.read(2), QByteArray("PK"));
    EXPECT_EQ(user.texts("information"), QStringList{"Exportação do grid concluída."});
}

TEST_F(ExportaGridExcelTest, XlsIsReadBackWithEveryRowAndHeader) {
    user.fileNames.push_back(path("grid.xls"));
    session::ExportaGridExcel(view);

    const void* handle = nullptr;
    ASSERT_EQ(freexl_open(path("grid.xls").toLocal8Bit().constData(), &handle), FREEXL_OK);
    // FreeXL reads dimensions and cells from the active sheet, so one has to be selected first.
    ASSERT_EQ(freexl_select_active_worksheet(handle, 0), FREEXL_OK);
    unsigned int rows = 0;
    unsigned short columns = 0;
    ASSERT_EQ(freexl_worksheet_dimensions(handle, &rows, &columns), FREEXL_OK);
    // Three data rows and the header row.
    EXPECT_EQ(rows, 4u);
    EXPECT_EQ(columns, 3u);
    FreeXL_CellValue cell;
    ASSERT_EQ(freexl_get_cell_value(handle, 0, 1, &cell), FREEXL_OK);
    EXPECT_EQ(QString::fromUtf8(cell.value.text_value), QString("Razão Social"));
    // Row 0 is the header, so row 3 is the third record, with weight 2 * 1.5 = 3. It must be a
    // number in the file, not the text "3".
    ASSERT_EQ(freexl_get_cell_value(handle, 3, 2, &cell), FREEXL_OK);
    EXPECT_EQ(cell.type, FREEXL_CELL_DOUBLE);
    EXPECT_DOUBLE_EQ(cell.value.double_value, 3.0);
    freexl_close(handle);
}

} // namespace
