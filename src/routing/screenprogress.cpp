/*
 * Mirrors a running operation on three borrowed widgets, which must outlive the object: start
 * resets and shows the panel, label and position updates follow, and finish hides it.
 */
#include "routing/screenprogress.h"

#include <QLabel>
#include <QProgressBar>
#include <QWidget>

namespace routing {

ScreenProgress::ScreenProgress(QWidget& panel, QProgressBar& bar, QLabel& label)
    : panel_(panel)
    , bar_(bar)
    , label_(label) {}

void ScreenProgress::start(const QString& label, int maximum) {
    // A cancel request left over from an earlier run would otherwise still be reported to the new
    // one.
    cancelRequested_ = false;
    rememberPosition(0);
    bar_.setMaximum(maximum);
    bar_.setValue(0);
    label_.setText(label);
    panel_.setVisible(true);
    repaint();
}

void ScreenProgress::setLabel(const QString& label) {
    label_.setText(label);
    repaint();
}

void ScreenProgress::setPosition(int position) {
    rememberPosition(position);
    bar_.setValue(position);
    repaint();
}

void ScreenProgress::finish() {
    panel_.setVisible(false);
}

void ScreenProgress::repaint() {
    if (panel_.isVisible())
        panel_.repaint();
}

} // namespace routing
