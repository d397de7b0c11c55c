#pragma once

#include <QString>

// How a long operation reports how far it is and learns that the user asked it to stop. The main
// screen's progress panel and the console implement it; operations that run unattended take
// NoProgress.
namespace ops {

class Progress {
public:
    virtual ~Progress() = default;

    // Starts a stage of MAXIMUM steps with LABEL; the position goes back to 0.
    virtual void start(const QString& label, int maximum) = 0;
    virtual void setLabel(const QString& label) = 0;
    virtual void setPosition(int position) = 0;
    // The stage is over (the screen hides its panel).
    virtual void finish() = 0;
    // True once the user asked the running operation to stop.
    virtual bool cancelRequested() const { return false; }

    void step() { setPosition(++position_); }
    int position() const { return position_; }

protected:
    void rememberPosition(int position) { position_ = position; }

private:
    int position_ = 0;
};

// Reports nowhere and is never cancelled.
class NoProgress : public Progress {
public:
    void start(const QString&, int) override { rememberPosition(0); }
    void setLabel(const QString&) override {}
    void setPosition(int position) override { rememberPosition(position); }
    void finish() override {}
};

// One progress line on standard error, rewritten in place, when standard error is a terminal;
// nothing otherwise, so scripts and logs stay clean.
class ConsoleProgress : public Progress {
public:
    ConsoleProgress();
    ~ConsoleProgress() override;
    void start(const QString& label, int maximum) override;
    void setLabel(const QString& label) override;
    void setPosition(int position) override;
    void finish() override;

private:
    void draw();
    bool terminal_;
    bool drawn_ = false;
    QString label_;
    int maximum_ = 0;
    int shownPercent_ = -1;
};

} // namespace ops
