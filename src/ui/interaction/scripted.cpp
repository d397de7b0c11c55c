// The user-interaction interface and its scripted implementation: Qt Core only, so that the
// operations and the command line run without loading Qt Widgets. Screens are reached through
// the meta-object system (their properties and slots), never through widget calls.
#include "interaction.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QRegularExpression>
#include <QVariant>
#include <QWidget> // the complete type, for the conversion to QObject; no widget call is made

#include <bit>
#include <map>
#include <utility>

namespace ui {

namespace {

// QDialog's result codes.
constexpr int rejected = 0;
constexpr int accepted = 1;

QObject& asObject(QWidget& screen) {
    return screen;
}

// Any other code is kept as its decimal digits, so a screen closed with 7 is logged as "7".
QString modalResultName(int result) {
    switch (result) {
    case accepted:
        return QStringLiteral("accepted");
    case rejected:
        return QStringLiteral("rejected");
    default:
        return QString::number(result);
    }
}

// Ends the modal life of SCREEN with RESULT.
void closeWithResult(QObject& screen, int result) {
    // The class is tested by name through the meta-object, so QDialog itself is not needed here. A
    // dialog takes the result through its done slot. Any other screen gets it as the property
    // "modalResult", set before close so that code reacting to the close can already read it.
    if (screen.inherits("QDialog")) {
        QMetaObject::invokeMethod(&screen, "done", Q_ARG(int, result));
    } else {
        screen.setProperty("modalResult", result);
        QMetaObject::invokeMethod(&screen, "close");
    }
}
} // namespace

// Maps the scripted answer to a button the message really has: the wanted one, its counterpart, a
// negative one, then the first offered in allButtons order. Wanted Yes with Ok and Cancel offered
// gives Ok; wanted Ok with No and Cancel offered gives Cancel, as the counterpart Yes is absent.
Button offeredAnswer(Button wanted, Buttons offered) {
    if (offers(offered, wanted)) {
        return wanted;
    }
    const std::map<Button, Button> counterpart{{Button::Yes, Button::Ok},
                                               {Button::Ok, Button::Yes},
                                               {Button::No, Button::Cancel},
                                               {Button::Cancel, Button::No}};
    if (const auto it = counterpart.find(wanted); it != counterpart.end() && offers(offered, it->second)) {
        return it->second;
    }
    // An answer that cannot be matched refuses rather than agrees whenever a refusal is offered,
    // Cancel before No.
    for (const Button negative : {Button::Cancel, Button::No}) {
        if (offers(offered, negative)) {
            return negative;
        }
    }
    for (const Button button : allButtons) {
        if (offers(offered, button)) {
            return button;
        }
    }
    return Button::None;
}

QString messageTypeName(MessageType type) {
    switch (type) {
    case MessageType::Information:
        return QStringLiteral("information");
    case MessageType::Warning:
        return QStringLiteral("warning");
    case MessageType::Error:
        return QStringLiteral("error");
    case MessageType::Confirmation:
        return QStringLiteral("confirmation");
    }
    return {};
}

QString buttonName(Button button) {
    switch (button) {
    case Button::Yes:
        return QStringLiteral("yes");
    case Button::No:
        return QStringLiteral("no");
    case Button::Ok:
        return QStringLiteral("ok");
    case Button::Cancel:
        return QStringLiteral("cancel");
    case Button::None:
        break;
    }
    return QStringLiteral("none");
}

// Turns "description|patterns" pairs into Qt's ";;" list. "Text (*.txt)|*.txt|All|*.*" becomes
// "Text (*.txt *.TXT);;All (*.*)": the patterns in the description and those after the bar are
// merged without duplicates.
QString qtFileFilter(const QString& systemFilter) {
    // Only the last parenthesised group, at the very end, is taken: "Data (old) (*.dat)" keeps
    // "Data (old)" as its description.
    static const QRegularExpression trailingPatterns(QStringLiteral("^(.*?)\\s*\\(([^()]*)\\)\\s*$"));
    const QStringList parts = systemFilter.split(QLatin1Char('|'));
    QStringList filters;
    // Steps over pairs; a last description without its pattern part is still handled, by the bound
    // check on i + 1.
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        QStringList given;
        if (const auto match = trailingPatterns.match(description); match.hasMatch()) {
            description = match.captured(1);
            given +=
                match.captured(2).split(QRegularExpression(QStringLiteral("[;\\s]+")), Qt::SkipEmptyParts);
        }
        if (i + 1 < parts.size()) {
            given += parts[i + 1].split(QRegularExpression(QStringLiteral("[;\\s]+")), Qt::SkipEmptyParts);
        }
        QStringList patterns;
        for (const QString& pattern : std::as_const(given)) {
            // The lower and upper case spellings serve file systems that distinguish case. "*.Txt"
            // yields three patterns, "*.*" just one.
            for (const QString& spelling : {pattern, pattern.toLower(), pattern.toUpper()}) {
                if (!patterns.contains(spelling)) {
                    patterns << spelling;
                }
            }
        }
        filters << (patterns.isEmpty()
                        ? description
                        : QStringLiteral("%1 (%2)").arg(description, patterns.join(QLatin1Char(' '))));
    }
    return filters.join(QStringLiteral(";;"));
}

// "report" with ".pdf" gives "report.pdf", while "report.v2" stays as it is because it already has
// a suffix. An empty name stays empty, so a cancelled dialog does not turn into a file called
// ".pdf".
QString withDefaultExtension(const QString& fileName, const QString& defaultExtension) {
    QString extension = defaultExtension;
    while (extension.startsWith(QLatin1Char('.'))) {
        extension.remove(0, 1);
    }
    if (fileName.isEmpty() || extension.isEmpty() || !QFileInfo(fileName).suffix().isEmpty()) {
        return fileName;
    }
    return fileName + QLatin1Char('.') + extension;
}

// ---------------------------------------------------------------------------------------------
// ScriptedInteraction

Button ScriptedInteraction::message(MessageType type, const QString& text, Buttons buttons,
                                    const QString& title) {
    const Buttons offered = effectiveButtons(buttons);
    // With a single bit set the mask is itself the button, so that message is answered without
    // consuming a scripted answer. With several bits this value is replaced below.
    Button answer = Button(offered);
    if (std::popcount(unsigned(offered)) > 1) {
        Button wanted = defaultAnswer;
        if (!answers.empty()) {
            wanted = answers.front();
            answers.pop_front();
        }
        answer = offeredAnswer(wanted, offered);
    }
    // The entry keeps the buttons as the caller passed them, though the answer was chosen among
    // the effective ones.
    record({messageTypeName(type), text, buttons, title, buttonName(answer)});
    return answer;
}

QString ScriptedInteraction::saveFileName(const QString& title, const QString& filter,
                                          const QString& defaultExtension) {
    QString fileName;
    if (!fileNames.empty()) {
        fileName = withDefaultExtension(fileNames.front(), defaultExtension);
        fileNames.pop_front();
    }
    record({QStringLiteral("save"), title, 0, {}, fileName});
    return fileName;
}

QString ScriptedInteraction::openFileName(const QString& title, const QString& filter) {
    QString fileName;
    if (!fileNames.empty()) {
        // Taken from the same queue as the save names, so a script lists names in the order the
        // dialogs appear; here no extension is added.
        fileName = fileNames.front();
        fileNames.pop_front();
    }
    record({QStringLiteral("open"), title, 0, {}, fileName});
    return fileName;
}

// No nested event loop runs: the onModal hook plays the user and its return value is the result,
// rejected when there is no hook.
int ScriptedInteraction::execModal(QWidget& screen) {
    // Recorded before the screen runs, so that what it shows comes after it.
    QObject& object = asObject(screen);
    record({QStringLiteral("modal"), object.property("windowTitle").toString(), 0, {}, {}});
    // An index rather than a reference, because screens and messages shown by the hook append to
    // shown_ and may move its entries.
    const std::size_t entry = shown_.size() - 1;
    // Becomes null if the hook destroys the screen, which must then not be touched.
    QPointer<QObject> guard(&object);
    QMetaObject::invokeMethod(&object, "show");
    // Lets the events caused by show be handled before the hook looks at the screen.
    QCoreApplication::processEvents();
    const int result = onModal ? onModal(screen) : rejected;
    // A screen the hook already closed is not closed a second time; the hook's result is returned
    // either way.
    if (guard && guard->property("visible").toBool()) {
        closeWithResult(*guard, result);
    }
    // onShown received this entry with an empty answer; the result is filled in only now.
    if (entry < shown_.size()) {
        shown_[entry].answer = modalResultName(result);
    }
    return result;
}

// Returns with the screen still open; neither a hook nor event processing follows.
void ScriptedInteraction::showModeless(QWidget& screen) {
    QObject& object = asObject(screen);
    record({QStringLiteral("modeless"), object.property("windowTitle").toString(), 0, {}, {}});
    QMetaObject::invokeMethod(&object, "show");
}

void ScriptedInteraction::print(const PrintJob& job) {
    record({QStringLiteral("print"), job.title, 0, {}, {}});
    // One hook serves both printing and preview; its second argument is true for a preview.
    if (onPrint) {
        onPrint(job, false);
    }
}

void ScriptedInteraction::printPreview(const PrintJob& job) {
    record({QStringLiteral("preview"), job.title, 0, {}, {}});
    if (onPrint) {
        onPrint(job, true);
    }
}

void ScriptedInteraction::openWithAssociatedProgram(const QString& path) {
    record({QStringLiteral("open-with"), path, 0, {}, {}});
}

QStringList ScriptedInteraction::texts(const QString& kind) const {
    QStringList result;
    for (const Shown& entry : shown_) {
        if (kind.isEmpty() || entry.kind == kind) {
            result << entry.text;
        }
    }
    return result;
}

void ScriptedInteraction::record(Shown entry) {
    // Stored before the hook is called, so onShown finds the entry already in the log.
    shown_.push_back(std::move(entry));
    if (onShown) {
        onShown(shown_.back());
    }
}

// ---------------------------------------------------------------------------------------------
// The process-wide interaction

namespace {

// Not owned, like defaultSet: whoever sets either pointer must keep the object alive until it is
// replaced.
Interaction* installedInteraction = nullptr;

Interaction* defaultSet = nullptr;

// Created on first use and shared from then on, so its log and queues persist for the rest of the
// process.
ScriptedInteraction& fallbackInteraction() {
    static ScriptedInteraction instance;
    return instance;
}

} // namespace

Interaction& interaction() {
    if (installedInteraction)
        return *installedInteraction;
    return defaultSet ? *defaultSet : fallbackInteraction();
}

void setDefaultInteraction(Interaction* interaction) {
    defaultSet = interaction;
}

Interaction* defaultInteraction() {
    return defaultSet;
}

// Null removes the installed one, and interaction() goes back to the default or the fallback.
void installInteraction(Interaction* interaction) {
    installedInteraction = interaction;
}

// Guards nest, each restoring what it found, so they must end in the reverse order of their
// creation.
InteractionGuard::InteractionGuard(Interaction& installed)
    : previous_(installedInteraction) {
    installedInteraction = &installed;
}

InteractionGuard::~InteractionGuard() {
    installedInteraction = previous_;
}

} // namespace ui
