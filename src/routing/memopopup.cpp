/*
 * Keeps one pop-up frame around a plain-text box and reuses it: each drop replaces the text, moves
 * the frame and shows it again.
 */
#include "routing/memopopup.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace routing {

MemoPopup::MemoPopup(QWidget* parent)
    : QFrame(parent, Qt::Popup)
    , memo_(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("MemoPopup"));
    setFrameShape(QFrame::Box);
    memo_->setObjectName(QStringLiteral("memoPopup"));
    memo_->setReadOnly(true);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(memo_);
    resize(larguraPadrao, alturaPadrao);
}

void MemoPopup::dropDown(const QString& text, const QPoint& at) {
    memo_->setPlainText(text);
    move(at);
    show();
    // Focus goes to the text so that the arrow and page keys scroll it at once, without a click
    // first.
    memo_->setFocus();
}

} // namespace routing
