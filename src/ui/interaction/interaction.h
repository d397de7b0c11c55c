#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
class QTextDocument;

#define INTERACTION_API __attribute__((visibility("default")))

namespace ui {

enum class MessageType { Information, Warning, Error, Confirmation };
enum class Button { None = 0, Ok = 1, Cancel = 2, Yes = 4, No = 8 };
using Buttons = int; // OR of Button values

QString INTERACTION_API messageTypeName(MessageType type); // "information", "warning", ...
QString INTERACTION_API buttonName(Button button);         // "ok", "cancel", "yes", "no", "none"

inline constexpr std::array<Button, 4> allButtons{Button::Yes, Button::No, Button::Ok, Button::Cancel};
inline bool offers(Buttons buttons, Button button) {
    return (buttons & int(button)) != 0;
}
// The answer of a question when the wanted button is not offered: its counterpart (Yes/OK,
// No/Cancel), else the negative button offered, else the first one.
Button INTERACTION_API offeredAnswer(Button wanted, Buttons offered);
// A message without buttons still has its OK button.
inline Buttons effectiveButtons(Buttons buttons) {
    return buttons == 0 ? int(Button::Ok) : buttons;
}

// File dialog helpers. qtFileFilter turns the system's "Desc (*.ext)|*.EXT|..." filter into Qt's
// "Desc (*.ext *.EXT);;..." form (both spellings of each pattern are offered, since file names
// are case-sensitive here). withDefaultExtension appends "." + DEFAULT EXTENSION to a chosen name
// that has no extension of its own, as the system's dialogs do ("name" + "Null" -> "name.Null").
QString INTERACTION_API qtFileFilter(const QString& systemFilter);
QString INTERACTION_API withDefaultExtension(const QString& fileName, const QString& defaultExtension);

// Something the user is asked to print: a document laid out on A4 pages.
struct PrintJob {
    QString title;
    QTextDocument* document = nullptr; // not owned
    bool landscape = false;
    double marginLeftMm = 10, marginTopMm = 10, marginRightMm = 10, marginBottomMm = 10;
    // Distance of the page header from the paper's top edge and of the page footer from its
    // bottom edge, within the top and bottom margins; 0 puts a band inside its margin. The body
    // keeps to the margins unless a band needs more room.
    double headerMm = 0, footerMm = 0;
    bool maximized = false; // preview window maximised
    // Rich text repeated at the top and at the bottom of every page; "{page}" and "{pages}" in
    // them become the page number and the page count.
    QString pageHeaderHtml;
    QString pageFooterHtml;
};

// Every conversation with the user goes through this interface: messages, questions, file
// dialogs, modal screens, printing and opening a file with its program. The widget
// implementation shows real dialogs; the scripted one answers from a queue and records what was
// shown, so that tests and the command line run without a display.
class INTERACTION_API Interaction {
public:
    virtual ~Interaction() = default;

    // Shows TEXT; returns the button chosen (the only button when there is one).
    virtual Button message(MessageType type, const QString& text, Buttons buttons,
                           const QString& title = {}) = 0;
    bool confirm(const QString& text) {
        return message(MessageType::Confirmation, text, int(Button::Yes) | int(Button::No)) == Button::Yes;
    }
    void inform(const QString& text) { message(MessageType::Information, text, int(Button::Ok)); }
    void warn(const QString& text) { message(MessageType::Warning, text, int(Button::Ok)); }
    void error(const QString& text) { message(MessageType::Error, text, int(Button::Ok)); }

    // File dialogs: the chosen path, or an empty text when the user cancels. FILTER is in the
    // "Description (*.ext)|*.EXT|..." form of the system's dialogs.
    virtual QString saveFileName(const QString& title, const QString& filter,
                                 const QString& defaultExtension) = 0;
    virtual QString openFileName(const QString& title, const QString& filter) = 0;

    // Shows SCREEN modally and returns its result (QDialog::Accepted/Rejected codes). A QDialog
    // runs its own exec(); any other widget runs until it is closed, and its result is then its
    // "modalResult" property (Rejected when unset).
    virtual int execModal(QWidget& screen) = 0;
    // Shows SCREEN modeless.
    virtual void showModeless(QWidget& screen) = 0;

    // Prints JOB on the workstation's default printer, without a printer dialog.
    virtual void print(const PrintJob& job) = 0;
    virtual void printPreview(const PrintJob& job) = 0;

    // Opens PATH with the program associated with its type.
    virtual void openWithAssociatedProgram(const QString& path) = 0;
};

// One thing shown to the user, as recorded by ScriptedInteraction.
struct Shown {
    QString kind; // "information", "warning", "error", "confirmation", "save", "open",
                  // "modal", "modeless", "print", "preview", "open-with"
    QString text; // message text, dialog title, screen caption, print title or path
    Buttons buttons = 0;
    QString title;
    QString answer; // what was answered (button name, file name, modal result)
};

// Answers from queues, or from rules when a queue is empty; records everything shown.
class INTERACTION_API ScriptedInteraction : public Interaction {
public:
    Button message(MessageType type, const QString& text, Buttons buttons,
                   const QString& title = {}) override;
    QString saveFileName(const QString& title, const QString& filter,
                         const QString& defaultExtension) override;
    QString openFileName(const QString& title, const QString& filter) override;
    int execModal(QWidget& screen) override;
    void showModeless(QWidget& screen) override;
    void print(const PrintJob& job) override;
    void printPreview(const PrintJob& job) override;
    void openWithAssociatedProgram(const QString& path) override;

    // Answers to questions (Yes/No); when empty, defaultAnswer (No unless set).
    std::deque<Button> answers;
    Button defaultAnswer = Button::No;
    // File names for save/open dialogs; when empty, the dialog is cancelled. A save dialog adds
    // its default extension to a name given without one, like the real dialog.
    std::deque<QString> fileNames;
    // Called with each modal screen (after it is shown, events processed); returns its result.
    // A screen still open afterwards is closed with that result (QDialog::done). Default: the
    // screen is closed with Rejected. Never blocks.
    std::function<int(QWidget&)> onModal;
    // Called with each print job (e.g. to write it to a PDF file).
    std::function<void(const PrintJob&, bool preview)> onPrint;
    // Called for each message as it is shown (e.g. to print it on the console).
    std::function<void(const Shown&)> onShown;
    // Questions are messages offering more than one button; a message with a single button (or
    // none) is answered with it and consumes no answer.

    const std::vector<Shown>& shown() const { return shown_; }
    QStringList texts(const QString& kind = {}) const; // texts shown, optionally of one kind
    void clear() { shown_.clear(); }

private:
    void record(Shown entry);
    std::vector<Shown> shown_;
};

// The process-wide interaction, shared by the host program and the plug-in: the one installed,
// else the default (the program that shows screens sets a WidgetInteraction), else a
// ScriptedInteraction that answers No and cancels every dialog. Callers keep ownership of what
// they install or set, and must take it back before it goes.
INTERACTION_API Interaction& interaction();
INTERACTION_API void installInteraction(Interaction* interaction); // nullptr restores the default
INTERACTION_API void setDefaultInteraction(Interaction* interaction);
INTERACTION_API Interaction* defaultInteraction();

// Installs an interaction for the lifetime of the guard.
class INTERACTION_API InteractionGuard {
public:
    explicit InteractionGuard(Interaction& installed);
    ~InteractionGuard();
    InteractionGuard(const InteractionGuard&) = delete;
    InteractionGuard& operator=(const InteractionGuard&) = delete;

private:
    Interaction* previous_;
};

} // namespace ui
