/*
 * Runs the plug-in library against the fixture's database connection. Host parameters are written
 * as rows to a session table, DBSync takes the handle and consumes them, and the screen entry
 * point is then driven through a scripted user that records the dialogs. The database tests share
 * the current library instance with the fixture, so a test that calls LibExit itself fetches the
 * instance again for the final exit. The last two tests need no connection: one checks the clock
 * comparison alone, the other looks up symbols in the built shared object.
 */
#include "enginetest.h"

#include "hostdb/hostdb.h"
#include "plugin/library.h"
#include "routing/mainscreen.h"
#include "session/datamodule.h"
#include "ui/common/tf_erro.h"
#include "ui/interaction/interaction.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <dlfcn.h>

using dbengine::Query;

namespace {

// The library as the host sees it: loaded, handed the fixture's connection, exited afterwards.
class PluginTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be asked for
        // here. The library pointer then stays null and TearDown leaves LibExit out.
        if (IsSkipped())
            return;
        library = &plugin::Library::instance();
    }
    void TearDown() override {
        // The library exits before the base fixture is torn down, because it still holds that
        // fixture's handle.
        if (library)
            library->LibExit();
        EngineTest::TearDown();
    }

    // Writes one row per parameter, with the name prefixed and n_value counting from 1 to record
    // the order. Nothing reaches the library until the next DBSync.
    void handOver(const QList<QPair<QString, QString>>& parameters) {
        Query insert(db(), "INSERT INTO vorta.vorta_session (name, n_value, c_value) VALUES (:n, :p, :v)");
        int position = 1;
        for (const auto& [name, value] : parameters)
            insert.bind("n", "*BDE*" + name).bind("p", position++).bind("v", value).exec();
    }
    int language() const { return library->dataModule()->siLangDispatcher_Main.activeLanguage(); }
    dbengine::Database& Database1() { return library->dataModule()->Database1; }

    plugin::Library* library = nullptr;
    ui::ScriptedInteraction user;
    // Declared after the user it refers to: members are built in order and destroyed in reverse,
    // so the guard never outlives its target.
    ui::InteractionGuard guard{user};
};

TEST_P(PluginTest, DBSyncTakesOverTheHandleAndTheHostParameters) {
    handOver({{"USER NAME", "VORTA"}, {"LANGUAGE", "3"}});
    library->DBSync(handle());
    EXPECT_EQ(Database1().handle(), handle());
    EXPECT_EQ(Database1().params(), (QStringList{"USER NAME=VORTA", "LANGUAGE=3"}));
    EXPECT_EQ(language(), 3);
    Query left(db(), "SELECT COUNT(*) FROM vorta.vorta_session");
    EXPECT_EQ(left.scalar().toInt(), 0);
}

TEST_P(PluginTest, LanguageFallsBackToPortuguese) {
    // The null string stands for handing over no row at all. Unreadable text and a missing
    // parameter must both end in language 1.
    for (const QString& value : {QString("abc"), QString()}) {
        if (!value.isNull())
            handOver({{"LANGUAGE", value}});
        library->DBSync(handle());
        EXPECT_EQ(language(), 1) << qPrintable(value);
    }
}

TEST_P(PluginTest, SecondDBSyncWithoutRowsEmptiesTheParameterList) {
    handOver({{"LANGUAGE", "2"}});
    library->DBSync(handle());
    // Without this check the final 1 could simply mean that the language had never changed.
    ASSERT_EQ(language(), 2);
    library->DBSync(handle());
    EXPECT_TRUE(Database1().params().isEmpty());
    EXPECT_EQ(language(), 1);
}

TEST_P(PluginTest, HandleOfAnotherSessionIsRefused) {
    dbengine::Session other("Other");
    // Opened at the same location as the fixture's handle, so the owning session is what differs.
    dbengine::DatabaseHandle* foreign = other.openDatabase(handle()->location());
    try {
        library->DBSync(foreign);
        FAIL() << "a foreign handle must be refused";
    } catch (const dbengine::DatabaseError& error) {
        EXPECT_EQ(error.message(), QString("Database handle owned by a different session"));
    }
    other.closeDatabase(foreign);
}

TEST_P(PluginTest, AttachingNeverClosesTheHostConnection) {
    library->DBSync(handle());
    library->LibExit();
    library = &plugin::Library::instance();
    Query still(db(), "SELECT COUNT(*) FROM DUAL");
    EXPECT_EQ(still.scalar().toInt(), 1);
}

struct ClockCase {
    const char* name;
    qint64 serverOffsetSeconds;
    bool screenShown;
};

TEST_P(PluginTest, ModalScreenFollowsTheClockRule) {
    // The limit is 0.125 day, which is 3 hours or 10800 seconds, and it still counts as agreement.
    // 0.2 day is 17280 seconds and is refused in both directions.
    const ClockCase cases[] = {
        {"exactly 0.125 day ahead", 3 * 3600, true},
        {"0.2 day behind", -qint64(0.2 * 86400), false},
        {"0.2 day ahead", qint64(0.2 * 86400), false},
        {"same time", 0, true},
    };
    library->DBSync(handle());
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets the dialogs of the previous case, so the counts below belong to this one.
        user.clear();
        hostdb::setServerClockOffset(db(), c.serverOffsetSeconds);
        library->Ex_F_IntegracaoPedidosRoteirizacao(true);
        EXPECT_EQ(user.texts("modal").size(), c.screenShown ? 1 : 0);
        EXPECT_EQ(user.texts("warning"),
                  c.screenShown
                      ? QStringList()
                      : QStringList{"Data/hora do servidor é muito diferente do computador local."});
        EXPECT_TRUE(routing::F_IntegracaoPedidosRoteirizacao.isNull());
    }
}

TEST_P(PluginTest, ModelessScreensStayAndTheNewestIsCurrent) {
    library->DBSync(handle());
    hostdb::setServerClockOffset(db(), 86400); // no clock comparison without Modal
    library->Ex_F_IntegracaoPedidosRoteirizacao(false);
    library->Ex_F_IntegracaoPedidosRoteirizacao(false);
    const auto screens = library->modelessScreens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_NE(screens[0], screens[1]);
    // The list keeps opening order, and the global pointer follows the last screen opened while
    // the first one stays alive.
    EXPECT_EQ(routing::F_IntegracaoPedidosRoteirizacao.data(), screens[1]);
    EXPECT_TRUE(user.texts("warning").isEmpty());
    EXPECT_EQ(user.texts("modeless").size(), 2);
}

TEST_P(PluginTest, LibExitDestroysTheLibraryObjects) {
    ASSERT_NE(library->errorForm(), nullptr);
    library->DBSync(handle());
    library->Ex_F_IntegracaoPedidosRoteirizacao(false);
    // A QPointer turns null when its object is destroyed, so the destruction can be observed
    // without touching a dangling pointer.
    const QPointer<QWidget> modeless = library->modelessScreens().at(0);
    library->LibExit();
    EXPECT_FALSE(plugin::Library::isLoaded());
    EXPECT_TRUE(modeless.isNull());
    EXPECT_TRUE(library->modelessScreens().empty());
    EXPECT_TRUE(routing::F_IntegracaoPedidosRoteirizacao.isNull());
    EXPECT_EQ(library->errorForm(), nullptr);
    EXPECT_EQ(library->dataModule(), nullptr);
    EXPECT_EQ(session::dataModule(), nullptr);
    library = &plugin::Library::instance(); // loaded again for TearDown
}

INSTANTIATE_ENGINE_TEST_SUITE_P(PluginTest);

TEST(ClocksAgree, LimitIsThreeHoursEitherWayInclusive) {
    const QDateTime local(QDate(2026, 12, 15), QTime(12, 0));
    EXPECT_TRUE(plugin::clocksAgree(local.addSecs(3 * 3600), local));
    EXPECT_TRUE(plugin::clocksAgree(local.addSecs(-3 * 3600), local));
    // One second past the limit, 10801 instead of 10800, is enough to disagree on either side.
    EXPECT_FALSE(plugin::clocksAgree(local.addSecs(3 * 3600 + 1), local));
    EXPECT_FALSE(plugin::clocksAgree(local.addSecs(-3 * 3600 - 1), local));
}

// The built plug-in exports exactly its three functions, by name.
TEST(PluginLibrary, ExportsTheThreeFunctionsAndHidesTheRest) {
    const QString path =
        QDir(QCoreApplication::applicationDirPath()).filePath("libintegracao_roteirizacao.so");
    // RTLD_NOW resolves undefined functions at load time, so a missing one fails here and not at a
    // later call.
    void* library = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* name : {"DBSync", "Ex_F_IntegracaoPedidosRoteirizacao", "LibExit"})
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    // These are mangled C++ names of internal functions. The three entry points above are found
    // under their plain names, which requires C linkage.
    EXPECT_EQ(dlsym(library, "_ZN6plugin7Library8instanceEv"), nullptr);
    EXPECT_EQ(dlsym(library, "_ZN7session17DataHoraServidorEv"), nullptr);
}

} // namespace
