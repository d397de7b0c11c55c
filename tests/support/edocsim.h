#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// The local Manager eDoc simulator (edoc-sim, built beside the tests) for tests of the registry
// check: started on free loopback ports, stopped when the object goes.
namespace testsupport {

struct EdocSimOptions {
    QString table{}; // the table's text (one customer per line); written to a file of its own
    QString user = QStringLiteral("usuario");
    QString password = QStringLiteral("senha");
    QString grupo{}; // empty: any group is taken
    int slowMs = 0;  // delay of "lenta" answers; 0 keeps the simulator's default
    bool https = false;
    QString certFile{}; // https: the server certificate and key (see makeTestCa)
    QString keyFile{};
};

class EdocSimulator {
public:
    // Starts the simulator and waits until it listens; a failure to start is a test failure
    // (started() is then false).
    explicit EdocSimulator(const EdocSimOptions& options);
    ~EdocSimulator();
    EdocSimulator(const EdocSimulator&) = delete;
    EdocSimulator& operator=(const EdocSimulator&) = delete;

    bool started() const { return !httpUrl_.isEmpty(); }
    QString httpUrl() const { return httpUrl_; }   // http://127.0.0.1:PORT
    QString httpsUrl() const { return httpsUrl_; } // https://localhost:PORT, when asked for
    int httpPort() const;
    int httpsPort() const;
    // The requests served so far, one "GET <path-and-query>" per request.
    QStringList requests() const;

private:
    QTemporaryDir folder_;
    QProcess process_;
    QString httpUrl_;
    QString httpsUrl_;
};

// A throwaway certificate authority with a server certificate for localhost made in FOLDER
// (ca.pem, server.pem, server.key); false when it could not be made.
bool makeTestCa(const QString& folder);

} // namespace testsupport
