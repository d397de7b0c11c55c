#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A temporary folder, removed with its contents.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Throwaway certificate authority and a server certificate it signed (ca.pem, server.pem,
// server.key) in a folder of their own.
std::filesystem::path makeTestCa(const std::filesystem::path& folder);

namespace httplib {
class Client;
}

void writeFile(const std::filesystem::path& file, const std::string& text);
std::string readFile(const std::filesystem::path& file);

// One run of a local simulator (edoc-sim, visilog-sim): PROGRAM started with ARGUMENTS plus a
// ready file, its output kept, stopped with SIGTERM. ENVIRONMENT ("NAME=value") is added to the
// simulator's own environment only: secrets given there stay out of the process list.
class SimProcess {
public:
    SimProcess(std::string program, std::vector<std::string> arguments, std::vector<std::string> environment = {});
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Waits for the listeners' lines; false when the process ended or gave none in 15 s.
    bool waitUntilListening();
    // The listener lines ("http://127.0.0.1:PORT", "https://localhost:PORT").
    const std::vector<std::string>& urls() const { return urls_; }
    // Sends SIGTERM and returns the exit status (-1: killed by a signal or did not end in 15 s).
    int stop();
    // Waits for the end without signalling; -1 when it did not end in 15 s.
    int wait();
    std::string output() const;
    std::string errors() const;
    // The command line other users of the machine can read (/proc), its words separated by blanks.
    std::string commandLine() const;

private:
    TempFolder folder_;
    int pid_ = -1;
    int status_ = -1;
    std::vector<std::string> urls_;
};

// A client of the simulator listening at URL, with a read time-out of 10 s; over https it trusts
// the authority in CA only, or checks no certificate at all without one.
std::unique_ptr<httplib::Client> clientFor(const std::string& url,
                                           const std::optional<std::filesystem::path>& ca);
