/*
 * Sends errors to one process-wide handler and falls back to a plain message through the
 * interaction. The exception overload only extracts the text and passes it to the text overload,
 * which decides between the two routes by the installed handler and the reporting flag.
 */
#include "errorhandler.h"

#include "dbengine/errors.h"
#include "interaction.h"

namespace ui {

namespace {

UnhandledErrorHandler& installedHandler() {
    static UnhandledErrorHandler handler;
    return handler;
}

bool reporting = false;

// Marks the time an error is being handled.
class ReportingScope {
public:
    // Create it only while the flag is false, since the destructor clears the flag and does not
    // restore an earlier value. Clearing on unwinding lets later errors reach the handler even
    // after it has thrown.
    ReportingScope() { reporting = true; }
    ~ReportingScope() { reporting = false; }
    ReportingScope(const ReportingScope&) = delete;
    ReportingScope& operator=(const ReportingScope&) = delete;
};

void showPlainError(const QString& message) noexcept {
    try {
        interaction().error(message);
    } catch (...) {
        // Nothing is left to show the error with.
    }
}

} // namespace

void setUnhandledErrorHandler(UnhandledErrorHandler handler) {
    installedHandler() = std::move(handler);
}

bool hasUnhandledErrorHandler() {
    return static_cast<bool>(installedHandler());
}

QString errorMessage(const std::exception& error) {
    if (const auto* databaseError = dynamic_cast<const dbengine::DatabaseError*>(&error)) {
        return databaseError->message();
    }
    return QString::fromUtf8(error.what());
}

void reportUnhandledError(QObject* sender, const std::exception& error) noexcept {
    QString message;
    try {
        message = errorMessage(error);
    } catch (...) {
        // Extracting the text can itself throw, and an exception leaving this noexcept function
        // would end the process.
        message = QStringLiteral("Erro desconhecido.");
    }
    reportUnhandledError(sender, message);
}

void reportUnhandledError(QObject* sender, const QString& message) noexcept {
    const UnhandledErrorHandler& handler = installedHandler();
    if (handler && !reporting) {
        try {
            const ReportingScope scope;
            handler(sender, message);
            return;
        } catch (...) {
            // The handler could not show the error: it is shown plainly below.
        }
    }
    showPlainError(message);
}

} // namespace ui
