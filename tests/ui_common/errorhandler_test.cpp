/*
 * Checks what becomes of an exception thrown inside a signal handler: it is caught, turned into a
 * message and passed to the installed error handler, or shown as a plain error when there is none
 * or when that handler fails. Receiver supplies the failing slots, and the fixture records both
 * routes: collect() stores what the error handler gets, while the scripted interaction stores what
 * a user would have been shown.
 */
#include "errorhandler.h"
#include "interaction.h"

#include "dbengine/errors.h"

#include <QLineEdit>
#include <QToolButton>

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// A screen-like receiver whose handlers fail.
class Receiver : public QObject {
public:
    QString typed;
    void B_FalhaClick() {
        throw dbengine::DatabaseError(QStringLiteral("ORA-00001: chave duplicada"), "insert into x");
    }
    // An int has no what(), so the catch for std::exception misses it and only a catch-all can
    // report it.
    void B_EstranhoClick() { throw 42; }
    void edtTextoChange(const QString& text) {
        typed = text;
        throw std::runtime_error("texto recusado");
    }
};

// The guard routes messages to the scripted interaction for the length of a test, so no dialog
// opens.
class ErrorHandlerTest : public ::testing::Test {
protected:
    // The handler is process-wide and the one from collect() captures this fixture, so it must not
    // survive the test.
    void TearDown() override { ui::setUnhandledErrorHandler({}); }

    void collect() {
        ui::setUnhandledErrorHandler([this](QObject* sender, const QString& message) {
            senders.push_back(sender);
            messages << message;
        });
    }

    ui::ScriptedInteraction scripted;
    // Declared after scripted, so it is destroyed first and uninstalls the interaction while that
    // still exists.
    ui::InteractionGuard guard{scripted};
    std::vector<QObject*> senders;
    QStringList messages;
};

TEST_F(ErrorHandlerTest, WithoutHandlerTheMessageIsShownAsAnError) {
    ASSERT_FALSE(ui::hasUnhandledErrorHandler());
    ui::reportUnhandledError(nullptr, std::runtime_error("falhou"));
    ASSERT_EQ(scripted.shown().size(), 1U);
    EXPECT_EQ(scripted.shown()[0].kind, QStringLiteral("error"));
    EXPECT_EQ(scripted.shown()[0].text, QStringLiteral("falhou"));
}

TEST_F(ErrorHandlerTest, HandlerConnectedToASignalGetsTheSenderAndTheEngineMessage) {
    collect();
    QToolButton button;
    Receiver receiver;
    ui::connectHandler(&button, &QToolButton::clicked, &receiver, &Receiver::B_FalhaClick);

    button.click();

    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QStringLiteral("ORA-00001: chave duplicada")); // not the statement
    EXPECT_EQ(senders[0], &button);
    EXPECT_TRUE(scripted.shown().empty());
}

// The slot stores the text before it throws, so a filled "typed" proves that the argument arrived,
// and the message proves that the exception was still caught.
TEST_F(ErrorHandlerTest, HandlerReceivesTheSignalArguments) {
    collect();
    QLineEdit edit;
    Receiver receiver;
    ui::connectHandler(&edit, &QLineEdit::textChanged, &receiver, &Receiver::edtTextoChange);

    edit.setText(QStringLiteral("abc"));

    EXPECT_EQ(receiver.typed, QStringLiteral("abc"));
    EXPECT_EQ(messages, QStringList{"texto recusado"});
}

TEST_F(ErrorHandlerTest, AnythingThrownIsReported) {
    collect();
    QToolButton button;
    Receiver receiver;
    ui::connectHandler(&button, &QToolButton::clicked, &receiver, &Receiver::B_EstranhoClick);
    button.click();
    EXPECT_EQ(messages, QStringList{"Erro desconhecido."});
}

// The user sees the original message, not the "sem conexão" of the handler's own failure.
TEST_F(ErrorHandlerTest, FailingHandlerFallsBackToThePlainMessage) {
    ui::setUnhandledErrorHandler(
        [](QObject*, const QString&) { throw dbengine::DatabaseError(QStringLiteral("sem conexão")); });
    ui::runHandler(nullptr, [] { throw std::runtime_error("original"); });
    EXPECT_EQ(scripted.texts(QStringLiteral("error")), QStringList{"original"});
}

TEST_F(ErrorHandlerTest, ErrorRaisedWhileAnotherIsHandledIsShownPlainly) {
    int calls = 0;
    ui::setUnhandledErrorHandler([&](QObject*, const QString& message) {
        ++calls;
        // An event handler that runs while the error form is open fails too.
        ui::runHandler(nullptr, [] { throw std::runtime_error("segunda"); });
        messages << message;
    });
    // "primeira" enters the error handler, which raises "segunda" while still running. That one is
    // shown plainly instead of entering the handler again, so calls stays at 1 and "primeira" is
    // still recorded afterwards.
    ui::runHandler(nullptr, [] { throw std::runtime_error("primeira"); });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(messages, QStringList{"primeira"});
    EXPECT_EQ(scripted.texts(QStringLiteral("error")), QStringList{"segunda"});
}

} // namespace
