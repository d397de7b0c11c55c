// The screens of the registry check, offscreen: the check screen's lines and colours, when it is
// shown at all, and "Gerar" on the main screen unmarking the order of a blocked customer.
#include "sefazfixture.h"

#include "net/curlclient.h"
#include "operations/companycontext.h"
#include "operations/consultasefaz.h"
#include "operations/progress.h"
#include "routing/mainscreen.h"
#include "services/tf_consultaclientesefazmultiselecao.h"
#include "services/tf_sefaz.h"
#include "ui/common/datagrid.h"
#include "ui/interaction/interaction.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>

using namespace sefaztest;

namespace {

// Each line pairs a customer's number with the answer the simulator gives. On the check screen
// these three come out as HABILITADO, BLOQUEADO and ISENTO, in that order.
const char* const tabela = "11111111000111 habilitado\n"
                           "22222222000122 nao_habilitado\n"
                           "33333333000133 nao_encontrado\n";

// Adds one customer and one order for each line of tabela, in the same order, so list row 0 is
// order 1, row 1 is the blocked order 2 and row 2 is order 3. The expectations below index rows on
// that basis.
class SefazScreenTest : public SefazFixture {
protected:
    // The base set-up goes first because the inserts need its database. If it skipped the test,
    // nothing further is touched.
    void SetUp() override {
        SefazFixture::SetUp();
        if (IsSkipped())
            return;
        // The main screen's HTTP client reads the installation's settings: none here.
        qputenv("ROTEIRIZACAO_CONFIG", QDir(settingsFolder_.path()).filePath("none.conf").toUtf8());
        // Customer numbers repeat those of tabela: 101 holds the nao_habilitado one, and order 2
        // belongs to it.
        addCliente(100, "11111111000111");
        addCliente(101, "22222222000122");
        addCliente(102, "33333333000133");
        addPedido(1, 100);
        addPedido(2, 101);
        addPedido(3, 102);
    }
    // Ties the screens under test to the fixture's own database and scripted user, so their
    // dialogs arrive at user_.
    ops::OperationContext context() { return {db(), user_, progress_, company_}; }

    ui::ScriptedInteraction user_;
    // Must stay declared after user_: members are built in declaration order and destroyed in
    // reverse, so the guard never refers to a user that is not there.
    ui::InteractionGuard guard_{user_};
    QTemporaryDir settingsFolder_;
    ops::NoProgress progress_;
    ops::CompanyContext company_;
    net::CurlClient http_;
};

// Runs the whole check against the simulator and reads the grid while the screen is open, then
// looks at what the check left in the caller's list.
TEST_P(SefazScreenTest, CheckScreenListsOneColouredLinePerOrder) {
    startSimulator({.table = tabela});
    DataSet lista = pendentes();
    // Declared outside the block so it outlives the check screen; a QPointer turns null when its
    // object is deleted, which the last line tests.
    QPointer<TF_SEFAZ> sefaz;
    {
        TF_ConsultaClienteSefazMultiSelecao screen(context(), http_, lista);
        sefaz = screen.F_SEFAZ();
        ASSERT_TRUE(sefaz);
        EXPECT_EQ(sefaz->windowTitle(), QString("Consulta Cadastro"));

        struct Cell {
            QString text;
            QColor color;
        };
        std::vector<std::vector<Cell>> cells;
        QStringList headers;
        // The three flags start at the opposite of what is expected, so a callback that never ran
        // would fail the test.
        bool enabled = false;
        bool editable = true;
        bool sefazHidden = false;
        // Stands in for the user while the screen is modal; the returned code becomes the dialog's
        // result.
        user_.onModal = [&](QWidget&) {
            const QAbstractItemModel& model = *screen.cxGridConsulta->view()->model();
            for (int column = 0; column < model.columnCount(); ++column)
                headers << model.headerData(column, Qt::Horizontal).toString();
            for (int row = 0; row < model.rowCount(); ++row) {
                cells.emplace_back();
                for (int column = 0; column < model.columnCount(); ++column) {
                    const QModelIndex index = model.index(row, column);
                    cells.back().push_back(
                        {index.data().toString(), index.data(Qt::ForegroundRole).value<QColor>()});
                    // Drops to false at the first cell without the editable flag and stays there.
                    editable = editable && (model.flags(index) & Qt::ItemIsEditable);
                }
            }
            enabled = screen.cxGridConsulta->isEnabled();
            sefazHidden = sefaz->isHidden();
            return int(QDialog::Accepted);
        };
        screen.gerenciaConsultaClienteSefaz();

        EXPECT_EQ(user_.texts("modal"), QStringList{"Consulta Cliente Sefaz"});
        EXPECT_EQ(headers, (QStringList{"Pedido", "Cliente", "Situação Sefaz", "Bloqueado"}));
        ASSERT_EQ(cells.size(), 3u);
        const QColor green(0, 128, 0);
        // A customer not found in the registry counts as ISENTO and is green like an enabled one;
        // only the blocked line is red.
        const std::vector<std::pair<QString, QColor>> expected = {
            {"HABILITADO", green}, {"BLOQUEADO", QColor(Qt::red)}, {"ISENTO", green}};
        for (std::size_t row = 0; row < cells.size(); ++row) {
            SCOPED_TRACE(row);
            EXPECT_EQ(cells[row][0].text, QString::number(row + 1));
            EXPECT_EQ(cells[row][2].text, expected[row].first);
            for (const Cell& cell : cells[row])
                EXPECT_EQ(cell.color, expected[row].second);
        }
        EXPECT_EQ(cells[1][3].text, QString("SIM"));
        // The customer code is padded to eight characters, five spaces before 101, and is followed
        // by the representative's name rather than the customer's.
        EXPECT_EQ(cells[1][1].text, QString("     101-Vendedor Sul"));
        EXPECT_TRUE(enabled);
        EXPECT_FALSE(editable);
        EXPECT_TRUE(sefazHidden);
        // pendentes had marked this row with 1; the check clears the mark in the list the caller
        // passed in.
        EXPECT_EQ(lista.value(1, "SELECIONADO").toInt(), 0);
    }
    // The hidden query screen goes with the check screen.
    EXPECT_TRUE(sefaz.isNull());
}

// When the Manager eDoc cannot be reached, the screen still lists every order, and the user is
// told once how many were not checked.
TEST_P(SefazScreenTest, CheckScreenWarnsOnceWhenTheServerCannotBeReached) {
    // No simulator is started here, so sim_ stays null.
    setParametros("127.0.0.1", 1, "usuario", "senha"); // nothing listens there
    DataSet lista = pendentes();
    TF_ConsultaClienteSefazMultiSelecao screen(context(), http_, lista);
    QStringList situacoes;
    user_.onModal = [&](QWidget&) {
        for (int row = 0; row < screen.memPedidos.rowCount(); ++row)
            situacoes << screen.memPedidos.value(row, "SITUACAO").toString();
        return int(QDialog::Accepted);
    };
    screen.gerenciaConsultaClienteSefaz();
    // An order that could not be checked reads ISENTO, the same text as a customer not found, so
    // the warning is what tells the two apart.
    EXPECT_EQ(situacoes, (QStringList{"ISENTO", "ISENTO", "ISENTO"}));
    const QStringList avisos = user_.texts("warning");
    // Has to be an ASSERT, since the next line indexes the first warning.
    ASSERT_EQ(avisos.size(), 1);
    EXPECT_TRUE(avisos[0].startsWith("3 pedido(s) não consultado(s) na Sefaz")) << avisos[0].toStdString();
}

// Beyond the missing dialog, this proves the check had no side effects: no request sent, no
// customer occurrence written and every order still at "N".
TEST_P(SefazScreenTest, CheckScreenIsNeverShownWhenNothingAsksForIt) {
    startSimulator({.table = tabela});
    DataSet lista = pendentes();
    // Takes back the marks set by pendentes. These orders belong to the category that asks for the
    // check, so being unmarked is what keeps them out.
    for (int row = 0; row < lista.rowCount(); ++row)
        lista.setCell(row, "SELECIONADO", 0);
    addPedido(4, 100, categoriaSemConsulta);
    TF_ConsultaClienteSefazMultiSelecao screen(context(), http_, lista);
    screen.gerenciaConsultaClienteSefaz();
    EXPECT_TRUE(user_.shown().empty());
    EXPECT_TRUE(sim_->requests().isEmpty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA_FIN.OCORRENCIA_CLIENTE"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA_VEN.PEDIDO WHERE SITUACAO_SINTEGRA <> 'N'"), 0);
}

// An error that stops the check (here a list without the person type) reaches the caller once the
// screen is closed, so that nothing is sent after it.
TEST_P(SefazScreenTest, ErrorThatStopsTheCheckReachesTheCallerAfterTheScreenCloses) {
    // Built by hand to leave out TIPO_PESSOA; the single row is marked and asks for the check, so
    // the check does reach the missing column.
    DataSet lista({"SELECIONADO", "CONSULTA_SEFAZ", "SEQUENCIAL_PEDIDO", "CODIGO_CLIENTE", "REPRESENTANTE"},
                  {{1, 1, 1, 100, "Vendedor Sul"}});
    TF_ConsultaClienteSefazMultiSelecao screen(context(), http_, lista);
    bool closedBeforeTheError = false;
    user_.onModal = [&](QWidget&) { return int(QDialog::Rejected); };
    try {
        screen.gerenciaConsultaClienteSefaz();
    } catch (const std::exception& error) {
        // Visibility is read inside the handler, at the moment the error arrives. If nothing is
        // thrown, the flag stays false and the test fails.
        closedBeforeTheError = screen.isHidden() && QString(error.what()).contains("TIPO_PESSOA");
    }
    EXPECT_TRUE(closedBeforeTheError);
    EXPECT_EQ(user_.texts("modal"), QStringList{"Consulta Cliente Sefaz"});
}

// Drives the main screen as a user would: search, mark all, then Gerar. The check runs first, and
// the sending's question follows with whatever marks remain.
TEST_P(SefazScreenTest, GerarChecksTheMarkedOrdersAndUnmarksTheBlockedOne) {
    startSimulator({.table = tabela});
    TF_IntegracaoPedidosRoteirizacao screen;
    screen.show();
    QApplication::processEvents();
    screen.B_LocalizarClick();
    // Stops here unless the search found the three seeded orders, as the later steps rely on those
    // rows.
    ASSERT_EQ(screen.Q_Pedidos.rows.rowCount(), 3);
    screen.b_SelecionarTodos->click();
    QStringList shownLines;
    user_.onModal = [&](QWidget& modal) {
        // Casting to a reference throws if any other window is opened as a modal, so a wrong
        // dialog cannot pass unnoticed.
        auto& check = dynamic_cast<TF_ConsultaClienteSefazMultiSelecao&>(modal);
        for (int row = 0; row < check.memPedidos.rowCount(); ++row)
            shownLines << check.memPedidos.value(row, "SITUACAO").toString();
        return int(QDialog::Accepted);
    };
    // The sending asks its question with the marks the check left; answered No, it sends nothing
    // and the lists are reloaded.
    std::vector<int> marksAtTheQuestion;
    // This hook also hears of other kinds of message, hence the filter on confirmation. The marks
    // are copied now because the reload that follows replaces the rows.
    user_.onShown = [&](const ui::Shown& shown) {
        if (shown.kind != u"confirmation")
            return;
        const DataSet& rows = screen.Q_Pedidos.rows;
        for (int row = 0; row < rows.rowCount(); ++row)
            marksAtTheQuestion.push_back(rows.value(row, "SELECIONADO").toInt());
    };
    // click() runs the connected handler before returning, so both hooks have done their work by
    // the next line.
    screen.B_Gerar->click();

    EXPECT_EQ(user_.texts("modal"), QStringList{"Consulta Cliente Sefaz"});
    EXPECT_EQ(shownLines, (QStringList{"HABILITADO", "BLOQUEADO", "ISENTO"}));
    // All three rows were marked; only the middle one, order 2 of customer 101, lost its mark.
    EXPECT_EQ(marksAtTheQuestion, (std::vector<int>{1, 0, 1}));
    // addPedido stored "N", so "B" shows that the check also wrote its result to the order in the
    // database.
    EXPECT_EQ(situacaoSintegra(2), QString("B"));
    EXPECT_TRUE(screen.pnlProgressBar->isHidden());
}

// TEST_P bodies run only for an instantiated suite, so another fixture class would need a line of
// its own.
INSTANTIATE_ENGINE_TEST_SUITE_P(SefazScreenTest);

} // namespace
