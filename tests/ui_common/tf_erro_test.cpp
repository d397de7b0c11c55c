/*
 * Checks what TF_Erro::Translate makes of a raw error message: a text shown in a modal window, or,
 * for the accounting failure, a list of recorded inconsistencies that can be printed and is then
 * emptied. A ScriptedInteraction, put in place by an InteractionGuard, answers windows and print
 * jobs through callbacks and records them, so nothing waits for a user. Most cases use the
 * database prepared by EngineTest; the last one goes without and expects the failure to reach the
 * caller.
 */
#include "enginetest.h"
#include "widgetinteraction.h"
#include "tf_erro.h"
#include "tf_processarcontabilizacaoinconsistencia.h"

#include "hostdb/routines.h"
#include "session/sessionutils.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPdfWriter>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

using dbengine::Query;

namespace {

// Sends Translate down its accounting path, where the rows of INCONSISTENCIA_CONTABILIZACAO are
// dealt with instead of this text being shown.
const QString accountingFailure = QStringLiteral("ORA-20001: CTB_ONLINE - falha na integração contábil");

class ErrorFormTest : public EngineTest {
protected:
    // A skip in the base's SetUp returns from that function only, so it has to be asked for here
    // or the rest of the preparation would still run.
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        // The guard goes in before the form exists, so no window of the form can open for real.
        guard = std::make_unique<ui::InteractionGuard>(scripted);
        form = std::make_unique<TF_Erro>();
    }
    // Takes things down in the reverse order of SetUp: the form goes while the guard and the
    // base's database are still there. After a skipped SetUp both pointers are empty and reset()
    // does nothing.
    void TearDown() override {
        form.reset();
        guard.reset();
        EngineTest::TearDown();
    }

    qlonglong inconsistencias() {
        return Query(db(), "SELECT COUNT(*) FROM VORTA_FIS.INCONSISTENCIA_CONTABILIZACAO")
            .scalar()
            .toLongLong();
    }
    // CHAVE is derived from especie ("NFE" gives "NF-NFE"), so rows with different especie get
    // different keys. The company is fixed at 1, the one EmpresaAtual() returns in
    // session_standin.cpp.
    void addInconsistencia(const QDate& data, const QString& especie, const QString& descricao) {
        Query(db(), "INSERT INTO VORTA_FIS.INCONSISTENCIA_CONTABILIZACAO"
                    " (CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, DOCUMENTO, DESCRICAO_ERRO)"
                    " VALUES (1, :DATA, :CHAVE, :ESPECIE, :DOCUMENTO, :DESCRICAO)")
            .bind("DATA", QDateTime(data, QTime(0, 0)))
            .bind("CHAVE", "NF-" + especie)
            .bind("ESPECIE", especie)
            .bind("DOCUMENTO", "000123")
            .bind("DESCRICAO", descricao)
            .exec();
    }

    // Declared ahead of the guard that refers to it, so it is destroyed after the guard.
    ui::ScriptedInteraction scripted;
    std::unique_ptr<ui::InteractionGuard> guard;
    std::unique_ptr<TF_Erro> form;
};

TEST_P(ErrorFormTest, ShowsTheServersTextModallyAndKeepsTheRawMessage) {
    const hostdb::routines::ErrorRule& rule = hostdb::routines::errorRules().front();
    // The fragment is lower-cased and set between other words, so the rule is found only if
    // matching ignores case and surroundings.
    const QString raw =
        QStringLiteral("Falha: ") + rule.fragments.front().toLower() + QStringLiteral(" PEDIDO.ID");

    form->Translate(nullptr, raw);

    EXPECT_EQ(form->Memo1->toPlainText(), rule.message);
    EXPECT_EQ(form->sMensagemTecnica, raw);
    ASSERT_EQ(scripted.shown().size(), 1U);
    EXPECT_EQ(scripted.shown()[0].kind, QStringLiteral("modal"));
    // For a modal window the recorded text is its caption, not the message; the message is checked
    // in Memo1.
    EXPECT_EQ(scripted.shown()[0].text, QStringLiteral("Mensagem"));
    EXPECT_FALSE(form->isVisible());

    // A text the server has no rule for comes back as it is, replacing the previous one.
    form->Translate(nullptr, QStringLiteral("Pedido bloqueado pelo financeiro"));
    EXPECT_EQ(form->Memo1->toPlainText(), QStringLiteral("Pedido bloqueado pelo financeiro"));
}

TEST_P(ErrorFormTest, CopiesShownAndTechnicalMessagesToTheClipboard) {
    const hostdb::routines::ErrorRule& rule = hostdb::routines::errorRules().front();
    const QString raw = rule.fragments.front() + QStringLiteral(": VORTA_VEN.PEDIDO");
    form->Translate(nullptr, raw);

    // Cleared first so that text left by an earlier copy cannot satisfy the check.
    QGuiApplication::clipboard()->clear();
    form->Copiarinformaestcnicas1->trigger();

    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("****** Mensagem Exibida ******\n") + rule.message +
                  QStringLiteral("\n\n****** Mensagem Técnica ******\n") + raw);
    EXPECT_EQ(form->PopupMenu1->actions(), (QList<QAction*>{form->Copiarinformaestcnicas1, form->Fechar1}));
}

// Each way of closing gets its own Translate call on the same form, which also shows that the form
// can be used again after it has closed.
TEST_P(ErrorFormTest, EnterAndTheOkButtonCloseWithOk) {
    const std::vector<std::function<void()>> closers{
        [this] { QTest::keyClick(form->Memo1, Qt::Key_Return); },
        [this] { QTest::keyClick(form->Memo1, Qt::Key_Enter, Qt::KeypadModifier); },
        [this] { form->SpeedButton1->click(); },
    };
    for (std::size_t i = 0; i < closers.size(); ++i) {
        bool memoFocused = false;
        scripted.onModal = [&](QWidget&) {
            // Read before the closer runs, because closing the form would take the focus away from
            // the memo.
            memoFocused = QApplication::focusWidget() == form->Memo1;
            closers[i]();
            // If the closer had no effect the form is still visible and Rejected is returned, so
            // the case fails on the recorded answer instead of hanging.
            return form->isVisible() ? int(QDialog::Rejected) : form->result();
        };
        form->Translate(nullptr, QStringLiteral("erro %1").arg(i));
        EXPECT_EQ(scripted.shown().back().answer, QStringLiteral("accepted")) << i;
        EXPECT_TRUE(memoFocused) << i;
    }
}

TEST_P(ErrorFormTest, AccountingFailureWithoutInconsistenciesShowsNothing) {
    form->Translate(nullptr, accountingFailure);
    EXPECT_TRUE(scripted.shown().empty());
    EXPECT_EQ(inconsistencias(), 0);
    // An empty technical message shows that the ordinary path, which stores the raw text, was not
    // taken.
    EXPECT_TRUE(form->sMensagemTecnica.isEmpty());
}

TEST_P(ErrorFormTest, AccountingInconsistenciesAreListedPrintedAndThenEmptied) {
    // The page header of the report is expected to carry this company's name.
    Query(db(),
          "INSERT INTO VORTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'EMPRESA TESTE LTDA')")
        .exec();
    // 300 characters in all. The grid is expected to show 250 of them, that is 180 a's and 70 b's,
    // while the printed report must hold all 300.
    const QString longDescription = QString(180, QLatin1Char('a')) + QString(120, QLatin1Char('b'));
    // The later date goes in first, so the expected 10/05 in the first grid row can only come from
    // sorting. The long description then belongs to row 1.
    addInconsistencia(QDate(2024, 5, 20), QStringLiteral("NFS"), longDescription);
    addInconsistencia(QDate(2024, 5, 10), QStringLiteral("NFE"),
                      QStringLiteral("Conta contábil não informada"));
    // The header's period is expected to run from today to today, whatever the dates of the rows.
    const QString hoje = session::DataHoraServidor().date().toString(QStringLiteral("dd/MM/yyyy"));

    // The callbacks copy their findings into these variables, and the checks follow once Translate
    // has returned.
    QString caption;
    int rowsShown = 0;
    QString footer;
    QString firstDate;
    int shownDescriptionLength = 0;
    ui::PrintJob printed;
    QString printedText;
    int pages = 0;
    QTemporaryDir folder;
    // Runs inside the click on B_Imprime, while the list is still open. Rendering to a PDF in the
    // temporary folder goes through the page layout without needing a printer.
    scripted.onPrint = [&](const ui::PrintJob& job, bool preview) {
        EXPECT_FALSE(preview);
        printed = job;
        printedText = job.document->toPlainText();
        QPdfWriter pdf(folder.filePath(QStringLiteral("relatorio.pdf")));
        pages = ui::renderPrintJob(job, pdf);
    };
    scripted.onModal = [&](QWidget& shown) {
        // A cast to a reference throws if some other window is shown, which fails the case at
        // once.
        auto& screen = dynamic_cast<TF_ProcessarContabilizacaoInconsistencia&>(shown);
        caption = screen.windowTitle();
        const ui::DataGrid& grid = *screen.cxGridInconsistencia;
        rowsShown = grid.visibleRowCount();
        footer = grid.footerText(0);
        firstDate = grid.proxy()->index(0, 1).data().toString();
        shownDescriptionLength = grid.proxy()->index(1, 5).data().toString().size();
        screen.B_Imprime->click();
        return int(QDialog::Rejected);
    };

    form->Translate(nullptr, accountingFailure);

    EXPECT_EQ(caption, QStringLiteral("Inconsistências Contábeis"));
    EXPECT_EQ(rowsShown, 2);
    EXPECT_EQ(footer, QStringLiteral("Total:2"));
    EXPECT_EQ(firstDate, QStringLiteral("10/05/2024")); // ordered by date
    EXPECT_EQ(shownDescriptionLength, 250);
    EXPECT_EQ(printed.title, QStringLiteral("Relação Inconsistências Contabilização"));
    EXPECT_FALSE(printed.landscape);
    EXPECT_TRUE(printed.pageHeaderHtml.contains(QStringLiteral("EMPRESA TESTE LTDA")));
    EXPECT_TRUE(printed.pageHeaderHtml.contains(QStringLiteral("Período:")));
    EXPECT_TRUE(printed.pageHeaderHtml.contains(hoje + QStringLiteral(" a ") + hoje));
    EXPECT_TRUE(printed.pageFooterHtml.contains(QStringLiteral("Emissão:")));
    EXPECT_TRUE(printed.pageFooterHtml.contains(QStringLiteral("Pag.: {page}")));
    EXPECT_TRUE(printedText.contains(longDescription)); // the full description on paper
    EXPECT_GE(pages, 1);
    // The window is recorded before the print job, as printing is started from within it.
    EXPECT_EQ(scripted.texts(),
              (QStringList{"Inconsistências Contábeis", "Relação Inconsistências Contabilização"}));
    EXPECT_EQ(inconsistencias(), 0);
}

TEST_P(ErrorFormTest, AccountingListIsEmptiedEvenWhenShowingItFails) {
    addInconsistencia(QDate(2024, 5, 10), QStringLiteral("NFE"), QStringLiteral("Sem conta"));
    // The return type is spelled out because a body that only throws would otherwise give the
    // lambda a void result.
    scripted.onModal = [](QWidget&) -> int { throw std::runtime_error("falha na tela"); };
    // The exception has to reach the caller, and the table must be empty all the same: emptying it
    // cannot depend on the window closing normally.
    EXPECT_THROW(form->Translate(nullptr, accountingFailure), std::runtime_error);
    EXPECT_EQ(inconsistencias(), 0);
}

// TEST_P cases do not run until they are instantiated.
INSTANTIATE_ENGINE_TEST_SUITE_P(ErrorFormTest);

// Without a database to ask, Translate throws before it fills the memo or opens a window; the
// caller has to deal with the original message itself.
TEST(ErrorFormWithoutDatabaseTest, TranslationFailurePropagatesAndShowsNothing) {
    ui::ScriptedInteraction scripted;
    const ui::InteractionGuard guard(scripted);
    TF_Erro form;
    EXPECT_THROW(form.Translate(nullptr, QStringLiteral("qualquer erro")), dbengine::DatabaseError);
    EXPECT_TRUE(scripted.shown().empty());
    EXPECT_TRUE(form.Memo1->toPlainText().isEmpty());
}

} // namespace
