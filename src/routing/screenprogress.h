#pragma once

#include "operations/progress.h"

class QLabel;
class QProgressBar;
class QWidget;

namespace routing {

// The main screen's progress panel (pnlProgressBar with cxLblProgressBar over cxProgressBar) as
// the progress of the operations it runs. The panel is repainted at every change, so that it
// moves while the operation keeps the user-interface thread busy.
class ScreenProgress : public ops::Progress {
public:
    ScreenProgress(QWidget& panel, QProgressBar& bar, QLabel& label);

    void start(const QString& label, int maximum) override;
    void setLabel(const QString& label) override;
    void setPosition(int position) override;
    void finish() override;
    bool cancelRequested() const override { return cancelRequested_; }

    // The screen asks the running operation to stop (when it is being closed).
    void requestCancel() { cancelRequested_ = true; }

private:
    void repaint();

    QWidget& panel_;
    QProgressBar& bar_;
    QLabel& label_;
    bool cancelRequested_ = false;
};

} // namespace routing
