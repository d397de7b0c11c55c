/*
 * Keeps the plug-in's one Library object and the things it owns: the error form, the data module
 * and the modeless screens. instance() creates them on demand, DBSync attaches the data module to
 * the host's database handle, and the screen call opens the main screen modally or modeless.
 * LibExit destroys the owned objects but keeps the Library object, so a later instance() builds
 * them anew.
 */
#include "plugin/library.h"

#include "dbengine/database.h"
#include "routing/mainscreen.h"
#include "session/datamodule.h"
#include "session/sessionutils.h"
#include "ui/common/errorhandler.h"
#include "ui/common/tf_erro.h"
#include "ui/interaction/widgetinteraction.h"

#include <QApplication>
#include <QLocale>

namespace plugin {

namespace {
// A static inside the function is constructed on first use, so it is ready even when libraryLoad
// asks for it while the library is still being loaded.
std::unique_ptr<Library>& libraryInstance() {
    static std::unique_ptr<Library> library;
    return library;
}
// True from the end of createObjects until LibExit; the Library object itself exists longer than
// that.
bool loaded = false;

// The dialogs the screens use unless the host program set its own interaction.
ui::WidgetInteraction& widgetInteraction() {
    static ui::WidgetInteraction instance;
    return instance;
}
} // namespace

// A plain QCoreApplication does not count, because widgets need a QApplication.
bool hasApplication() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

bool clocksAgree(const QDateTime& server, const QDateTime& local) {
    // 0.125 day; exactly that much still passes.
    constexpr qint64 limitMs = 3LL * 60 * 60 * 1000;
    // Positive when the server is ahead. The limit is 10,800,000 ms either way, so one millisecond
    // more fails.
    const qint64 difference = local.msecsTo(server);
    return difference <= limitMs && difference >= -limitMs;
}

Library& Library::instance() {
    auto& library = libraryInstance();
    if (!library)
        library.reset(new Library());
    if (!loaded)
        library->createObjects();
    return *library;
}

bool Library::isLoaded() {
    return loaded;
}

Library::Library() = default;

Library::~Library() {
    // Screens are widgets: they can only go while the application object still exists.
    if (!QApplication::instance()) {
        for (auto& screen : modeless_)
            (void)screen.release();
        (void)F_Erro.release();
    }
}

void Library::createObjects() {
    if (!ui::defaultInteraction())
        ui::setDefaultInteraction(&widgetInteraction());
    // Load steps: the error form, then the data module (which loads the grid localisation).
    F_Erro = std::make_unique<TF_Erro>();
    dataModule_ = std::make_unique<session::TDataModule_Library>();
    session::setDataModule(dataModule_.get());
    // Set last: if a step above throws, the next instance() tries again.
    loaded = true;
}

void Library::DBSync(dbengine::hDBIDb DatabaseHandle) {
    // The handler holds this bare pointer, so it must not outlive the form; LibExit removes it.
    TF_Erro* errorForm = F_Erro.get();
    ui::setUnhandledErrorHandler(
        [errorForm](QObject* sender, const QString& message) { errorForm->Translate(sender, message); });

    dbengine::Database& database = dataModule_->Database1;
    database.close();
    database.attach(DatabaseHandle);
    // Read while the handle is attached, then set between detach and the second attach. The text
    // holds one parameter per line; splitting an empty one would give a list with one empty entry,
    // hence the test below.
    const QString parameters = session::ParametrosSessaoBDE();
    database.detach();
    database.setParams(parameters.isEmpty() ? QStringList() : parameters.split('\n'));
    database.attach(DatabaseHandle);
    dataModule_->siLangDispatcher_Main.setActiveLanguage(
        session::integerParameter(database.param("LANGUAGE"), session::LanguageDispatcher::Portuguese));
}

void Library::Ex_F_IntegracaoPedidosRoteirizacao(bool Modal) {
    auto screen = std::make_unique<TF_IntegracaoPedidosRoteirizacao>();
    routing::F_IntegracaoPedidosRoteirizacao = screen.get();
    const QDateTime server = session::DataHoraServidor();
    const QDateTime local = localClock();

    if (!Modal) {
        ui::interaction().showModeless(*screen);
        // Moving the unique_ptr leaves the screen where it is, so the global pointer set above
        // stays valid. The clocks are compared only for a modal screen.
        modeless_.push_back(std::move(screen));
        return;
    }
    if (!clocksAgree(server, local))
        ui::interaction().message(ui::MessageType::Warning,
                                  "Data/hora do servidor é muito diferente do computador local.",
                                  int(ui::Button::Ok));
    else
        ui::interaction().execModal(*screen);
    screen.reset();
    routing::F_IntegracaoPedidosRoteirizacao = nullptr;
}

void Library::LibExit() {
    // Modeless screens read the data module: they go first.
    modeless_.clear();
    F_Erro.reset();
    // Withdrawn before the module is destroyed, so that the session functions are not left with a
    // dangling pointer.
    session::setDataModule(nullptr);
    dataModule_.reset();
    ui::setUnhandledErrorHandler({});
    // An interaction set by the host is left in place.
    if (ui::defaultInteraction() == &widgetInteraction())
        ui::setDefaultInteraction(nullptr);
    loaded = false;
}

// The pointers are borrowed and become invalid when LibExit clears the screens.
std::vector<QWidget*> Library::modelessScreens() const {
    std::vector<QWidget*> screens;
    for (const auto& screen : modeless_)
        screens.push_back(screen.get());
    return screens;
}

} // namespace plugin
