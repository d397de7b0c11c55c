/*
 * Appends a run's messages to the end of a rich-text box, each in its own colour and weight.
 */
#include "services/memotela.h"

#include <QCoreApplication>
#include <QFont>
#include <QPalette>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>

QColor MemoTela::corNaTela(ops::CorMemo cor) const {
    switch (cor) {
    case ops::CorMemo::Verde:
        return QColor(0, 128, 0);
    case ops::CorMemo::Vermelho:
        return QColor(255, 0, 0);
    case ops::CorMemo::Destaque:
        return caixa_.palette().color(QPalette::Highlight);
    // Black leaves the switch to share the final return with any value outside the enumeration.
    case ops::CorMemo::Preto:
        break;
    }
    return QColor(0, 0, 0);
}

void MemoTela::exibirLog(const QString& texto, ops::CorMemo cor) {
    QTextCharFormat formato;
    formato.setForeground(corNaTela(cor));
    formato.setFontWeight(ops::negrito(cor) ? QFont::Bold : QFont::Normal);
    QTextCursor cursor(caixa_.document());
    cursor.movePosition(QTextCursor::End);
    // The box starts with one empty block; every later message opens its own.
    if (!caixa_.document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(texto, formato);
    // Messages A then B give the blocks A, empty, B, empty. The default formats keep A's colour
    // and weight out of the empty block.
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    caixa_.verticalScrollBar()->setValue(caixa_.verticalScrollBar()->maximum());
    // Pending paints are delivered here, while clicks and keys wait until the run is over.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
