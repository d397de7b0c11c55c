/*
 * Opens the plug-in's order integration screen the way its host would: it connects to the host
 * database, stores the session parameters, loads the shared library and calls its exports in a
 * fixed order. DBSync receives the database handle before the screen function runs, and LibExit
 * comes last. An interaction object, installed through a guard, decides how screens appear: as
 * real dialogs, or as a picture saved to a file. Both kinds remember whether an error was shown,
 * and that determines the exit code. Without --db, a demo database is created first if a complete
 * one is not there.
 */
#include "cli.h"

#include "dbengine/dbengine.h"
#include "hostdb/hostdb.h"
#include "operations/companycontext.h"
#include "session/sessionutils.h"
#include "ui/interaction/widgetinteraction.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>
#include <cstdio>
#include <dlfcn.h>
#include <limits>

#if defined(__i386__)
// On 32-bit x86 this passes the first three integer or pointer arguments in registers instead of
// on the stack. Caller and plug-in must agree on it, or the exports would read their arguments
// from the wrong place.
#define HOST_CALL __attribute__((regparm(3)))
#else
#define HOST_CALL
#endif

namespace cli {

namespace {

using DBSyncFunction = HOST_CALL void (*)(void*, dbengine::hDBIDb, void*);
using OpenScreenFunction = HOST_CALL void (*)(void*, unsigned);
using LibExitFunction = HOST_CALL int (*)();

// Shows each screen the plug-in opens just long enough to save a picture of it.
class ScreenshotInteraction : public ConsoleInteraction {
public:
    ScreenshotInteraction(QString file, QStringList clicks, bool answerYes)
        : ConsoleInteraction(answerYes)
        , file_(std::move(file))
        , clicks_(std::move(clicks)) {}
    // Does not wait for a user: the picture is taken and 0 returned at once, so the plug-in's
    // modal call ends immediately.
    int execModal(QWidget& screen) override {
        ConsoleInteraction::execModal(screen);
        save(screen);
        return 0;
    }
    void showModeless(QWidget& screen) override {
        ConsoleInteraction::showModeless(screen);
        save(screen);
    }
    bool saved() const { return saved_; }

private:
    void save(QWidget& screen) {
        // After one successful picture, further screens are left alone. If writing failed, the
        // flag is still false and the next screen tries again.
        if (saved_)
            return;
        // A maximised or full-screen window would not keep the fixed size set next, so the state
        // is reset first.
        screen.setWindowState(Qt::WindowNoState);
        screen.resize(1280, 800);
        if (!screen.isVisible())
            screen.show();
        // No event loop is running here, so pending layout and paint events are handled by hand
        // before buttons are pressed or the picture is taken.
        QApplication::processEvents();
        // Buttons named on the command line are pressed first, as the user would.
        for (const QString& name : clicks_) {
            // Searches by object name, not by caption, through all nested children of the screen.
            auto* button = screen.findChild<QAbstractButton*>(name);
            if (!button)
                throw UsageError{"the screen has no button " + dbengine::shownValue(name)};
            button->click();
            QApplication::processEvents();
        }
        // Taken after the clicks, so the picture shows their effect.
        saved_ = screen.grab().save(file_, "PNG");
        std::printf(saved_ ? "screenshot saved in %s\n" : "could not save %s\n", qPrintable(file_));
    }
    QString file_;
    QStringList clicks_;
    bool saved_ = false;
};

// The plug-in, loaded from beside this program, with its three exports.
class Plugin {
public:
    Plugin() {
        const QString path =
            QDir(QCoreApplication::applicationDirPath()).filePath("libintegracao_roteirizacao.so");
        // RTLD_NOW resolves the library's undefined functions at once, so a missing one fails here
        // and not in the middle of a session. RTLD_LOCAL keeps its symbols from being used to
        // resolve those of libraries loaded later.
        library_ = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        if (!library_)
            throw std::runtime_error(std::string("cannot load the plug-in: ") + dlerror());
        DBSync = resolve<DBSyncFunction>("DBSync");
        Ex_F_IntegracaoPedidosRoteirizacao =
            resolve<OpenScreenFunction>("Ex_F_IntegracaoPedidosRoteirizacao");
        LibExit = resolve<LibExitFunction>("LibExit");
    }
    // The object stands for one loaded library, so copying is ruled out.
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    DBSyncFunction DBSync;
    OpenScreenFunction Ex_F_IntegracaoPedidosRoteirizacao;
    LibExitFunction LibExit;

private:
    // The cast cannot check the signature: the function type given must match the export exactly,
    // calling convention included.
    template <typename Function> Function resolve(const char* name) {
        void* symbol = dlsym(library_, name);
        if (!symbol)
            throw std::runtime_error(std::string("the plug-in does not export ") + name);
        return reinterpret_cast<Function>(symbol);
    }
    void* library_ = nullptr; // stays loaded until the process ends
};

// Without --db the demo database is used; one that is missing or was left incomplete is made
// (again) first.
void ensureDemoDatabase(const dbengine::ConnectionTarget& location) {
    if (holdsCompleteDemo(location))
        return;
    std::printf("creating the demo database in %s...\n", qPrintable(location.redactedUrl()));
    NewDatabase request;
    // An incomplete demo may already count as a host database, which createHostDatabase refuses to
    // overwrite unless replacing is allowed.
    request.replace = true;
    // The same default seed and order count that init-db --demo uses when none are given.
    request.seed = hostdb::DemoOptions{}.seed;
    request.orders = hostdb::DemoOptions{}.orders;
    createHostDatabase(location, request);
}

// Checked in advance because Qt ends the process when it cannot reach a display, which would leave
// no chance for a readable message. QT_QPA_PLATFORM counts too, so that offscreen works without a
// display server.
bool hasDisplay() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// The real dialogs, noting whether the session showed an error.
class WidgetConsoleInteraction : public ui::WidgetInteraction {
public:
    // Notes errors and then shows the dialog unchanged, so the user sees what the plain widget
    // interaction would show.
    ui::Button message(ui::MessageType type, const QString& text, ui::Buttons buttons,
                       const QString& title) override {
        if (type == ui::MessageType::Error)
            errorShown_ = true;
        return ui::WidgetInteraction::message(type, text, buttons, title);
    }
    int execModal(QWidget& screen) override {
        // Errors may also arrive as a screen of their own instead of a message box; these are
        // noted as well.
        if (errorFormText(screen))
            errorShown_ = true;
        return ui::WidgetInteraction::execModal(screen);
    }
    bool errorShown() const { return errorShown_; }

private:
    bool errorShown_ = false;
};

// The host's connection parameters, as the host hands them over before DBSync. The password
// never goes into the table.
void writeSessionParameters(dbengine::Database& database, const dbengine::ConnectionTarget& location,
                            int language, int company) {
    const QList<QPair<QString, QString>> parameters = {
        {"LANGUAGE", QString::number(language)},
        {"SERVER NAME", location.redactedUrl()},
        {"USER NAME", location.userName},
        {"DEFAULT COMPANY", QString::number(company)},
    };
    dbengine::Query insert(database, "INSERT INTO vorta.vorta_session (name, n_value, c_value) "
                                     "VALUES (:name, :position, :value)");
    // Positions follow the order of the list above: *BDE*LANGUAGE gets 1 and *BDE*DEFAULT COMPANY
    // gets 4. The one query object is bound anew for each row.
    int position = 1;
    for (const auto& [name, value] : parameters) {
        insert.bind("name", "*BDE*" + name).bind("position", position++).bind("value", value);
        insert.exec();
    }
}

} // namespace

int open(int argc, char** argv, const QStringList& words) {
    const Arguments arguments(words, {"--modeless", "--yes"},
                              {"--db", "--language", "--screenshot", "--company", "--click"});
    const auto screenshot = arguments.option("--screenshot");
    const int language = int(arguments.integer("--language", 1, 1, 3));
    const int company = int(arguments.integer("--company", 1, 1, std::numeric_limits<int>::max()));
    const dbengine::ConnectionTarget location = connectionTarget(arguments);
    if (!hasDisplay())
        throw ops::OperationError(
            "no display: run open in a graphical session (DISPLAY or WAYLAND_DISPLAY set), or save a "
            "picture of the screen with QT_QPA_PLATFORM=offscreen roteirizacao open --screenshot FILE");

    // Only the default location is ever created or replaced here; a database named with --db is
    // opened as it is.
    if (!arguments.option("--db"))
        ensureDemoDatabase(location);
    const auto host = openHostDatabase(location, "Host");
    // Stops on an unsuitable company before any window or plug-in is involved.
    ops::requireCompany(host->database(), company);

    // Has to exist before any widget is created, so it precedes the interactions and the plug-in's
    // screen.
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(true);
    std::unique_ptr<ScreenshotInteraction> screenshotInteraction;
    WidgetConsoleInteraction widgetInteraction;
    // Declared after both interaction objects and so destroyed before them; the guard never
    // outlives the object it refers to.
    std::optional<ui::InteractionGuard> guard;
    if (screenshot) {
        screenshotInteraction = std::make_unique<ScreenshotInteraction>(
            *screenshot, arguments.option("--click", {}).split(',', Qt::SkipEmptyParts),
            arguments.flag("--yes"));
        guard.emplace(*screenshotInteraction);
    } else {
        guard.emplace(widgetInteraction);
    }

    // The session's company and parameters are written before DBSync, so that they are in place
    // when the plug-in receives the connection.
    session::DefineEmpresaSessao(host->database(), company);
    writeSessionParameters(host->database(), location, language, company);

    Plugin plugin;
    plugin.DBSync(nullptr, host->handle(), nullptr);
    const bool modeless = arguments.flag("--modeless");
    // The second argument selects the mode: 1 for modal, 0 for modeless.
    plugin.Ex_F_IntegracaoPedidosRoteirizacao(nullptr, modeless ? 0u : 1u);
    // A modeless screen returns at once, so the event loop must run here until the last window
    // closes. With --screenshot the picture has already been taken and there is nothing to wait
    // for.
    if (modeless && !screenshot)
        application.exec();
    plugin.LibExit();
    const bool errorShown = screenshot ? screenshotInteraction->errorShown() : widgetInteraction.errorShown();
    // A picture that was requested but not saved counts as a failure even when no error was shown.
    if (errorShown || (screenshot && !screenshotInteraction->saved()))
        return ExitError;
    return ExitOk;
}

} // namespace cli

// The module's entry point, looked up by name by the command line.
extern "C" __attribute__((visibility("default"))) int roteirizacao_open(int argc, char** argv,
                                                                        const QStringList* arguments) {
    // The word list is passed by pointer and dereferenced without a test, so the caller must
    // supply one and keep it alive during the call.
    return cli::runReporting(QStringLiteral("open"), [&] { return cli::open(argc, argv, *arguments); });
}
