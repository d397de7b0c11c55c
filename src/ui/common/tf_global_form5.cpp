/*
 * Provides a dialog with a tool bar above a body area, plus helpers to add buttons and to fit the
 * window to the body. Call adoptBodyForm once the body has its title and size, as both are read
 * only at that moment.
 */
#include "tf_global_form5.h"

#include <QToolButton>

TF_Global_Form5::TF_Global_Form5(QWidget* parent)
    : QDialog(parent) {
    setupUi(this);
}

TF_Global_Form5::~TF_Global_Form5() = default;

QToolButton* TF_Global_Form5::addToolButton(const QString& objectName, const QString& caption,
                                            const QString& hint) {
    auto* button = new QToolButton(ToolBar1);
    button->setObjectName(objectName);
    button->setText(caption);
    button->setToolTip(hint);
    button->setStatusTip(hint);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // 70 x 26, wider when the caption needs it.
    button->setMinimumSize(70, 26);
    button->setMaximumHeight(26);
    ToolBar1->addWidget(button);
    return button;
}

void TF_Global_Form5::adoptBodyForm() {
    if (!body()->windowTitle().isEmpty()) {
        setWindowTitle(body()->windowTitle());
    }
    // A body of 300 pixels under a panel limited to 40 gives a height of 340.
    resize(body()->width(), Panel_ToolBar->maximumHeight() + body()->height());
}
