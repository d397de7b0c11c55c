#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

// Errors that escape an event handler of a screen all end in one place: the process's handler of
// unhandled errors (the error form, once the host has handed over its session). Qt has no such
// hook of its own, so every screen connects its handlers through connectHandler, and event
// overrides that run screen code (show, key press...) wrap it in runHandler.
namespace ui {

using UnhandledErrorHandler = std::function<void(QObject* sender, const QString& message)>;

// Installs the handler (an empty function removes it). Without a handler, the message is shown as
// an error message through the process's interaction.
void setUnhandledErrorHandler(UnhandledErrorHandler handler);
bool hasUnhandledErrorHandler();

// The text of an error as raised: a database error's own message, else what().
QString errorMessage(const std::exception& error);

// Hands the error to the handler. Never throws: when the handler itself fails, or when an error
// arrives while another one is being handled, the message is shown as a plain error message.
void reportUnhandledError(QObject* sender, const std::exception& error) noexcept;
void reportUnhandledError(QObject* sender, const QString& message) noexcept;

// Runs HANDLER; whatever escapes it is reported as coming from SENDER.
template <typename Handler> void runHandler(QObject* sender, Handler&& handler) noexcept {
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& error) {
        reportUnhandledError(sender, error);
    } catch (...) {
        reportUnhandledError(sender, QStringLiteral("Erro desconhecido."));
    }
}

// Connects SIGNAL of SENDER to the event handler HANDLER of RECEIVER (e.g. B_SairClick); errors
// escaping the handler are reported as coming from SENDER. HANDLER may take the leading
// arguments of the signal, or none.
template <typename Sender, typename Signal, typename Receiver, typename Owner, typename... Args>
QMetaObject::Connection connectHandler(Sender* sender, Signal signal, Receiver* receiver,
                                       void (Owner::*handler)(Args...)) {
    static_assert(std::is_base_of_v<Owner, Receiver>, "the handler must be a member of the receiver");
    return QObject::connect(sender, signal, receiver, [sender, receiver, handler](Args... args) {
        runHandler(sender, [&] { (receiver->*handler)(std::forward<Args>(args)...); });
    });
}

} // namespace ui
