#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs ACTION on the modal window once it is up, from inside its event loop. Should the action
// fail to end the loop, the window is closed a while later so that the test fails instead of
// hanging.
inline void whenModalShows(std::function<void(QWidget& modal)> action) {
    auto* poll = new QTimer(qApp);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action = std::move(action)] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            poll->deleteLater();
            poll->stop();
            QTimer::singleShot(20000, modal, [modal] { modal->close(); });
            action(*modal);
        }
    });
    poll->start();
}
