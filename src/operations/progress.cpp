/*
 * Keeps one status line on standard error, rewritten in place. Its setters store what changed and
 * leave it to draw to decide whether anything is written.
 */
#include "operations/progress.h"

#include <cstdio>
#include <unistd.h>

namespace ops {

ConsoleProgress::ConsoleProgress()
    : terminal_(isatty(STDERR_FILENO) == 1) {}

ConsoleProgress::~ConsoleProgress() {
    finish();
}

void ConsoleProgress::start(const QString& label, int maximum) {
    label_ = label;
    maximum_ = maximum;
    // -1 differs from the 0 computed at position 0, so the new label appears even if the last
    // stage also stood at 0%.
    shownPercent_ = -1;
    rememberPosition(0);
    draw();
}

void ConsoleProgress::setLabel(const QString& label) {
    label_ = label;
    shownPercent_ = -1;
    draw();
}

void ConsoleProgress::setPosition(int position) {
    rememberPosition(position);
    draw();
}

void ConsoleProgress::finish() {
    if (terminal_ && drawn_) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
    // Makes a second call, such as the destructor's after an explicit finish, write nothing.
    drawn_ = false;
}

void ConsoleProgress::draw() {
    if (!terminal_)
        return;
    // Redraw only when the shown figure changes: a terminal write per row would cost more than the
    // row.
    const int percent = maximum_ > 0 ? static_cast<int>(100LL * position() / maximum_) : 0;
    // With a maximum of 200, positions 2 and 3 both give 1, so the second returns here.
    if (percent == shownPercent_ && drawn_)
        return;
    shownPercent_ = percent;
    const QByteArray text = label_.toLocal8Bit();
    if (maximum_ > 0)
        std::fprintf(stderr, "\r\033[K%s %d/%d (%d%%)", text.constData(), position(), maximum_, percent);
    else
        std::fprintf(stderr, "\r\033[K%s", text.constData());
    std::fflush(stderr);
    drawn_ = true;
}

} // namespace ops
