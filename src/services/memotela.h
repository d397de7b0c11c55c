#pragma once

#include "operations/memo.h"

#include <QColor>

class QTextEdit;

// A run's memo drawn in a rich-text box: each message a line of its colour (bold for all but
// black) followed by an empty line, the box scrolled to it and repainted at once, since the run
// goes on on the same thread.
class MemoTela : public ops::Memo {
public:
    explicit MemoTela(QTextEdit& caixa)
        : caixa_(caixa) {}

    void exibirLog(const QString& texto, ops::CorMemo cor) override;

    // The colour a memo colour is drawn in (the highlight is the box's palette's).
    QColor corNaTela(ops::CorMemo cor) const;

private:
    QTextEdit& caixa_;
};
