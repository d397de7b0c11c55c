#pragma once

#include <QList>
#include <QString>

// The running report of a web-service run: one coloured line per step, read by the user. The
// monitoring screen shows it in its memo, the command line prints it, tests read what was
// recorded. Beside Progress, which says how far a long operation is, the memo says what happened.
namespace ops {

// Black for progress, green for success, red for failures, the highlight colour for notices.
enum class CorMemo { Preto, Verde, Vermelho, Destaque };

// Every colour but black is shown in bold.
constexpr bool negrito(CorMemo cor) {
    return cor != CorMemo::Preto;
}

// The colour's name as the console prints it: "black", "green", "red", "highlight".
QString nomeCor(CorMemo cor);

struct LinhaMemo {
    QString texto;
    CorMemo cor = CorMemo::Preto;
};

class Memo {
public:
    virtual ~Memo() = default;
    // Appends TEXTO as a new line in COR.
    virtual void exibirLog(const QString& texto, CorMemo cor) = 0;
};

// Keeps the lines in order.
class MemoGravado : public Memo {
public:
    void exibirLog(const QString& texto, CorMemo cor) override { linhas_.append({texto, cor}); }
    const QList<LinhaMemo>& linhas() const { return linhas_; }

private:
    QList<LinhaMemo> linhas_;
};

// Prints each line on standard output as "[colour] text".
class MemoConsole : public Memo {
public:
    void exibirLog(const QString& texto, CorMemo cor) override;
};

} // namespace ops
