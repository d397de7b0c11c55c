/*
 * Shows an error in a modal form after asking the database for its readable text. Translate is the
 * entry point and chooses between two routes: an ordinary message fills Memo1 and opens this form,
 * while one carrying the accounting mark opens the inconsistency screen instead. Both routes need
 * the database, and their errors propagate to whoever called Translate.
 */
#include "tf_erro.h"

#include "errorhandler.h"
#include "interaction.h"
#include "tf_processarcontabilizacaoinconsistencia.h"

#include "dbengine/database.h"
#include "dbengine/query.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QStyle>

#include <exception>

namespace {

const QString databaseName = QStringLiteral("Data_Base");
const QString accountingMark = QStringLiteral("CTB_ONLINE");

const QString mensagemErroSql = QStringLiteral("select vorta.pkg_erro.mensagem_erro(:1) mensagem from dual");
const QString gravaInconsistenciaSql =
    QStringLiteral("SELECT VORTA_FIS.PKG_INCONSISTENCIA_CONTABIL.GRAVA_INCONSISTENCIA() FROM DUAL");
const QString zeraInconsistenciaSql =
    QStringLiteral("SELECT VORTA_FIS.PKG_INCONSISTENCIA_CONTABIL.ZERA_INCONSISTENCIA() FROM DUAL");
const QString apagaInconsistenciaSql = QStringLiteral("DELETE FROM VORTA_FIS.INCONSISTENCIA_CONTABILIZACAO");

// The background artwork: white, a soft blue band along the left edge and a thin frame.
QPixmap backgroundArtwork(const QSize& size) {
    QPixmap pixmap(size);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    QLinearGradient band(0, 0, 84, 0);
    band.setColorAt(0, QColor(0xDD, 0xE6, 0xF3));
    band.setColorAt(1, Qt::white);
    painter.fillRect(QRect(0, 0, 84, size.height()), band);
    painter.setPen(QColor(0x0A, 0x24, 0x6A));
    // With a one-pixel pen drawRect covers one pixel more than the given size, so 478 x 207 puts
    // the right and bottom lines just inside a 479 x 208 pixmap.
    painter.drawRect(QRect(QPoint(0, 0), size - QSize(1, 1)));
    return pixmap;
}

} // namespace

TF_Erro::TF_Erro(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , PopupMenu1(nullptr) {
    setupUi(this);
    setObjectName(QStringLiteral("F_Erro"));
    // Must come before the artwork is made, which takes its size from the form.
    setFixedSize(479, 208);
    Image1->setPixmap(backgroundArtwork(size()));
    Image2->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(48, 48));

    // Qt treats the main Return key and the keypad's Enter as different keys, so both are listed.
    Fechar1->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(Copiarinformaestcnicas1);
    PopupMenu1->addAction(Fechar1);
    Memo1->addAction(Fechar1); // Enter closes while the menu is not open
    // Qt emits this signal only when Memo1's context menu policy is Qt::CustomContextMenu. The
    // position arrives in widget coordinates, while popup expects global ones.
    connect(Memo1, &QWidget::customContextMenuRequested, PopupMenu1,
            [this](const QPoint& position) { PopupMenu1->popup(Memo1->mapToGlobal(position)); });
    Memo1->setFocus();

    ui::connectHandler(SpeedButton1, &QToolButton::clicked, this, &TF_Erro::SpeedButton1Click);
    ui::connectHandler(Fechar1, &QAction::triggered, this, &TF_Erro::SpeedButton1Click);
    ui::connectHandler(Copiarinformaestcnicas1, &QAction::triggered, this,
                       &TF_Erro::Copiarinformaestcnicas1Click);
}

TF_Erro::~TF_Erro() = default;

void TF_Erro::Translate(QObject* /*sender*/, const QString& message) {
    // The match is case-sensitive and may be anywhere in the text. This route leaves
    // sMensagemTecnica and Memo1 as the previous error set them.
    if (message.contains(accountingMark)) {
        ProcessaInconsistenciaContabil();
        return;
    }
    // Stored before the query runs, so the raw message is kept even when the translation fails.
    sMensagemTecnica = message;
    dbengine::Query query(dbengine::Database::byName(databaseName), mensagemErroSql);
    query.bind(QStringLiteral("1"), message);
    const dbengine::DataSet rows = query.open();
    // When the query returns no row the memo is left empty; the raw text can still be copied.
    Memo1->setPlainText(rows.isEmpty() ? QString() : rows.value(0, QStringLiteral("mensagem")).toString());
    Memo1->setFocus();
    ui::interaction().execModal(*this);
}

void TF_Erro::SpeedButton1Click() {
    accept();
}

// Gives the shown text, a blank line and the raw text, each text under its heading. It reads Memo1
// as it stands, so it describes the last error translated here.
QString TF_Erro::InformacoesTecnicas() const {
    return QStringList{QStringLiteral("****** Mensagem Exibida ******"), Memo1->toPlainText(), QString(),
                       QStringLiteral("****** Mensagem Técnica ******"), sMensagemTecnica}
        .join(QLatin1Char('\n'));
}

void TF_Erro::Copiarinformaestcnicas1Click() {
    QGuiApplication::clipboard()->setText(InformacoesTecnicas());
}

// Records the inconsistencies, loads them and opens the screen only if there is at least one, then
// clears them. The screen is modal, so clearing waits until the user has closed it.
void TF_Erro::ProcessaInconsistenciaContabil() {
    dbengine::Database& database = dbengine::Database::byName(databaseName);
    // Holds the first error so that the clearing step still runs before it is thrown again.
    std::exception_ptr failure;
    try {
        // The server keeps the inconsistencies it recorded.
        dbengine::Query(database, gravaInconsistenciaSql).scalar();
        TF_ProcessarContabilizacaoInconsistencia screen;
        screen.AbreInconsistencia();
        if (screen.Q_Inconsistencia.rowCount() >= 1) {
            ui::interaction().execModal(screen);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The list is emptied whatever happened; the first error is the one that propagates.
    try {
        dbengine::Query(database, zeraInconsistenciaSql).scalar();
        dbengine::Query(database, apagaInconsistenciaSql).exec();
    } catch (...) {
        // A failure while clearing is kept only if nothing failed earlier; otherwise it would hide
        // the original cause.
        if (!failure) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}
