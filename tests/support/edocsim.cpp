/*
 * Runs the simulator program as a child process tied to one object. The constructor writes the
 * customer table into the object's temporary folder, starts the program and polls for the ready
 * file, from which it takes the URLs that the port getters parse later. The request log lies in
 * the same folder and is read again at each call, so it can be checked while the simulator runs.
 * The certificate maker runs a script to its end and must come before a simulator that is given
 * its files.
 */
#include "edocsim.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

namespace testsupport {

namespace {

QString simulatorProgram() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("edoc-sim"));
}

void writeFile(const QString& path, const QString& text) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text.toUtf8());
}

} // namespace

EdocSimulator::EdocSimulator(const EdocSimOptions& options) {
    const QString table = folder_.filePath(QStringLiteral("table.txt"));
    const QString ready = folder_.filePath(QStringLiteral("ready"));
    writeFile(table, options.table);
    // Port 0 lets the system pick a free port, so simulators of parallel tests don't collide. The
    // real port is then known only from the ready file.
    QStringList arguments{"--table",      table,
                          "--host",       "127.0.0.1",
                          "--http-port",  "0",
                          "--user",       options.user,
                          "--password",   options.password,
                          "--ready-file", ready,
                          "--log",        folder_.filePath(QStringLiteral("requests.log"))};
    if (!options.grupo.isEmpty())
        arguments << "--grupo" << options.grupo;
    if (options.slowMs > 0)
        arguments << "--slow-ms" << QString::number(options.slowMs);
    if (options.https)
        arguments << "--https-port"
                  << "0"
                  << "--cert" << options.certFile << "--key" << options.keyFile;
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.start(simulatorProgram(), arguments);
    if (!process_.waitForStarted(10000)) {
        ADD_FAILURE() << "edoc-sim did not start: " << process_.errorString().toStdString();
        return;
    }
    // The wait ends on the ready file, on 15 seconds or on the child's early exit. The open below
    // tells success from the other two.
    const QDeadlineTimer deadline(15000);
    while (!QFile::exists(ready) && !deadline.hasExpired() && process_.state() == QProcess::Running)
        QThread::msleep(20);
    QFile file(ready);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "edoc-sim did not get ready";
        return;
    }
    // Lines are told apart by prefix, so their order doesn't matter.
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(u"https://"))
            httpsUrl_ = line.trimmed();
        else if (line.startsWith(u"http://"))
            httpUrl_ = line.trimmed();
    }
    if (httpUrl_.isEmpty() || (options.https && httpsUrl_.isEmpty()))
        ADD_FAILURE() << "edoc-sim announced no listener";
}

EdocSimulator::~EdocSimulator() {
    // Also the way out when the program never started.
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    // Five seconds for an orderly end, then a forced one. The second wait lets QProcess collect
    // the killed child.
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

int EdocSimulator::httpPort() const {
    // QUrl gives -1 when the URL is empty or has no port.
    return QUrl(httpUrl_).port();
}

int EdocSimulator::httpsPort() const {
    return QUrl(httpsUrl_).port();
}

QStringList EdocSimulator::requests() const {
    QFile file(folder_.filePath(QStringLiteral("requests.log")));
    // A log that can't be opened, for instance because it doesn't exist yet, counts as no
    // requests.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

bool makeTestCa(const QString& folder) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QStringLiteral(ROTEIRIZACAO_SOURCE_DIR "/scripts/test-ca"), {folder});
    // waitForFinished is also false when the script could not start or ran over 60 seconds.
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0 && QFile::exists(QDir(folder).filePath(QStringLiteral("ca.pem")));
}

} // namespace testsupport
