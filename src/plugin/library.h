#pragma once

#include "dbengine/session.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace session {
class TDataModule_Library;
}
class TF_Erro;

// The library's application object: what the plug-in creates when it is loaded, hands out
// through its three exports and releases at LibExit.
namespace plugin {

class Library {
public:
    // The library of this process, created on first use (the load steps run then).
    static Library& instance();
    // Whether the load steps have run and LibExit has not.
    static bool isLoaded();

    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    TF_Erro* errorForm() const { return F_Erro.get(); }
    session::TDataModule_Library* dataModule() const { return dataModule_.get(); }

    void DBSync(dbengine::hDBIDb DatabaseHandle);
    void Ex_F_IntegracaoPedidosRoteirizacao(bool Modal);
    void LibExit();

    // Main screens opened modeless; they live until LibExit.
    std::vector<QWidget*> modelessScreens() const;

    // The workstation clock compared with the server's (tests replace it).
    std::function<QDateTime()> localClock = [] { return QDateTime::currentDateTime(); };

private:
    Library();
    void createObjects();

    std::unique_ptr<TF_Erro> F_Erro;
    std::unique_ptr<session::TDataModule_Library> dataModule_;
    std::vector<std::unique_ptr<QWidget>> modeless_;
};

// Whether the process has a widget application object to own screens.
bool hasApplication();

// Whether the clock difference is acceptable: at most 0.125 day (three hours) either way.
bool clocksAgree(const QDateTime& server, const QDateTime& local);

} // namespace plugin
