#pragma once

#include <QFrame>

class QPlainTextEdit;

namespace routing {

// A read-only text that drops down under a grid cell, as a memo cell's editor does: 800 pixels
// wide, with both scroll bars, closed by a click elsewhere or Esc.
class MemoPopup : public QFrame {
    Q_OBJECT
public:
    explicit MemoPopup(QWidget* parent);

    // Shows TEXT with the pop-up's top-left corner at the global point AT.
    void dropDown(const QString& text, const QPoint& at);
    QPlainTextEdit* memo() const { return memo_; }

    static constexpr int larguraPadrao = 800;
    static constexpr int alturaPadrao = 200;

private:
    QPlainTextEdit* memo_;
};

} // namespace routing
