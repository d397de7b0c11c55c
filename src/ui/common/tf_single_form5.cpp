#include "tf_single_form5.h"

#include "errorhandler.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>

namespace {

struct ScreenMarks {
    bool created = false;
    QString currentName;
};

ScreenMarks& marks() {
    static ScreenMarks state;
    return state;
}

bool isEnter(const QKeyEvent& event) {
    return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) &&
           !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

// A table view of the plain kind: not one of the library's data grids.
QTableView* plainTableView(QWidget& widget) {
    auto* view = qobject_cast<QTableView*>(&widget);
    return view != nullptr && !view->property("gridSuite").toBool() ? view : nullptr;
}

// Read-only or not: the key is the box's own business.
bool isMultiLine(const QWidget& widget) {
    return qobject_cast<const QPlainTextEdit*>(&widget) != nullptr ||
           qobject_cast<const QTextEdit*>(&widget) != nullptr;
}

// The current cell moves to the next shown column of its row, from the last to the first.
void moveToNextColumn(QTableView& view) {
    const QAbstractItemModel* model = view.model();
    if (model == nullptr || model->rowCount() == 0) {
        return;
    }
    const QHeaderView* header = view.horizontalHeader();
    const QModelIndex current = view.currentIndex();
    const int row = current.isValid() ? current.row() : 0;
    const int start = current.isValid() ? header->visualIndex(current.column()) : -1;
    const int count = header->count();
    for (int step = 1; step <= count; ++step) {
        const int logical = header->logicalIndex((start + step) % count);
        if (!header->isSectionHidden(logical)) {
            view.setCurrentIndex(model->index(row, logical));
            return;
        }
    }
}

} // namespace

namespace ui {
bool screenCreated() {
    return marks().created;
}
QString currentScreenName() {
    return marks().currentName;
}
} // namespace ui

TF_Single_Form5::TF_Single_Form5(QWidget* parent)
    : TF_Global_Form5(parent)
    , B_Sair(
          addToolButton(QStringLiteral("B_Sair"), QStringLiteral("&Sair"), QStringLiteral("Fechar a tela")))
    , PopupMenu3(new QMenu(this))
    , Sair1(new QAction(QStringLiteral("&Sair"), this)) {
    setObjectName(QStringLiteral("F_Single_Form5"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    B_Sair->setStyleSheet(QStringLiteral("QToolButton { color: navy; font-weight: bold; }"));

    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    Sair1->setObjectName(QStringLiteral("Sair1"));
    Sair1->setShortcut(QKeySequence(Qt::Key_Escape));
    Sair1->setShortcutContext(Qt::WindowShortcut);
    PopupMenu3->addAction(Sair1);
    addAction(Sair1); // its shortcut works while the menu is closed
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, PopupMenu3,
            [this](const QPoint& position) { PopupMenu3->popup(mapToGlobal(position)); });

    ui::connectHandler(B_Sair, &QToolButton::clicked, this, &TF_Single_Form5::B_SairClick);
    ui::connectHandler(Sair1, &QAction::triggered, this, &TF_Single_Form5::Sair1Click);

    qApp->installEventFilter(this);
    ui::runHandler(this, [this] { FormCreate(); });
}

TF_Single_Form5::~TF_Single_Form5() {
    qApp->removeEventFilter(this);
    ui::runHandler(this, [this] { FormDestroy(); });
}

void TF_Single_Form5::FormCreate() {
    // The screen that opens this one repaints before the new one does its work.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    marks().created = true;
}

void TF_Single_Form5::FormShow() {
    marks().currentName = objectName();
}

void TF_Single_Form5::FormDestroy() {
    marks().currentName.clear();
}

bool TF_Single_Form5::FormKeyPress(QWidget& focused, const QKeyEvent& event) {
    if (!isEnter(event)) {
        return false;
    }
    if (QTableView* view = plainTableView(focused)) {
        moveToNextColumn(*view);
        return false;
    }
    if (isMultiLine(focused)) {
        return false;
    }
    focusNextChild();
    return true;
}

void TF_Single_Form5::B_SairClick() {
    close();
}

void TF_Single_Form5::Sair1Click() {
    B_Sair->click();
}

void TF_Single_Form5::showEvent(QShowEvent* event) {
    TF_Global_Form5::showEvent(event);
    if (!event->spontaneous()) {
        ui::runHandler(this, [this] { FormShow(); });
    }
}

bool TF_Single_Form5::eventFilter(QObject* watched, QEvent* event) {
    // A key goes first to the focused control, then up to its parents: the screen looks at it
    // once, on its way to the focused control of this screen.
    if (event->type() == QEvent::KeyPress && watched == QApplication::focusWidget()) {
        auto* focused = static_cast<QWidget*>(watched);
        if (focused->window() == this) {
            bool swallowed = false;
            ui::runHandler(
                this, [&] { swallowed = FormKeyPress(*focused, static_cast<const QKeyEvent&>(*event)); });
            return swallowed;
        }
    }
    return TF_Global_Form5::eventFilter(watched, event);
}
