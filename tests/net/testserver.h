#pragma once

#include <QString>
#include <chrono>
#include <condition_variable>
#include <httplib.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// A local HTTP(S) server for the client's tests, in a thread of the test:
//   /echo (GET, POST, PUT)   answers 200 with the request's body and its method in X-Echo-Method
//   /status/N                answers status N
//   /redirect                302 to /echo;  /redirect-to?url=U  302 to U;  /loop  302 to itself
//   /slow                    answers only when released (or after 5 s)
// and, as a hostile server would:
//   /big?bytes=N             N bytes with their length;  /big-chunked?bytes=N  the same, chunked
//   /cut                     announces 1000 bytes, sends 100 and closes the connection
//   /trickle                 one byte every 50 ms until released (or 5 s)
//   /header-flood            300 headers of 1 KB each
// and keeps what it saw of the last request.
class TestServer {
public:
    struct SeenRequest {
        std::string method;
        std::string path;
        std::string body;
        httplib::Headers headers;

        bool has(const std::string& header) const { return headers.count(header) > 0; }
        std::string header(const std::string& name) const {
            const auto found = headers.find(name);
            return found == headers.end() ? std::string() : found->second;
        }
    };

    // Plain http on 127.0.0.1.
    TestServer();
    // https with that certificate, on that address of the loopback.
    TestServer(const QString& certificateFile, const QString& keyFile,
               const std::string& address = "127.0.0.1");
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    bool isListening() const { return port_ > 0; }
    int port() const { return port_; }
    // The address of a path on this server, under that host name.
    QString url(const QString& path, const QString& host = "127.0.0.1") const;
    SeenRequest lastRequest() const;
    int requestCount() const;

private:
    void start(const std::string& address);
    void record(const httplib::Request& request);
    void installHostileRoutes();
    void waitForRelease();
    // Waits up to WAIT for the server to stop; whether it did.
    bool released(std::chrono::milliseconds wait);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = -1;
    QString scheme_;

    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool stopping_ = false;
    SeenRequest last_;
    int count_ = 0;
};

// Answers one connection and keeps the raw bytes of the request it read (headers and the body
// its Content-Length announced), for what the http server above does not read.
class RawCapture {
public:
    RawCapture();
    ~RawCapture();
    RawCapture(const RawCapture&) = delete;
    RawCapture& operator=(const RawCapture&) = delete;

    QString url(const QString& path) const;
    // The request as received; waits for the connection to be answered.
    std::string request();

private:
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::string received_;
};

// A throwaway certificate authority with its localhost certificate, made by scripts/test-ca.
struct TestAuthority {
    QString caFile;
    QString certificateFile;
    QString keyFile;
};

// Makes an authority in that folder; empty files when the script failed.
TestAuthority makeTestAuthority(const QString& folder);
