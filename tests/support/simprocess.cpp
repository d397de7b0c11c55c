/*
 * Starts a program with fork and execve and follows it until it ends, next to file, certificate
 * and HTTP client helpers for the same tests. The child's output goes to files in a folder, where
 * it reports readiness through a file listing its URLs. The methods share pid_ and status_:
 * whichever reaps the child sets pid_ to -1 and leaves the exit status for later calls.
 */
#include "simprocess.h"

#include <httplib.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TempFolder::TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "sim-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so it needs a string it may change.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // With an error code remove_all reports failures there instead of throwing, which a destructor
    // must not do.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

fs::path makeTestCa(const fs::path& folder) {
    // The quotes keep a path with spaces in one piece; the path itself must hold no single quote.
    const std::string command = std::string(TEST_CA_SCRIPT) + " '" + folder.string() + "'";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("scripts/test-ca failed");
    return folder;
}

void writeFile(const fs::path& file, const std::string& text) {
    std::ofstream output(file, std::ios::binary | std::ios::trunc);
    output << text;
}

std::string readFile(const fs::path& file) {
    std::ifstream input(file, std::ios::binary);
    std::ostringstream text;
    text << input.rdbuf();
    return text.str();
}

SimProcess::SimProcess(std::string program, std::vector<std::string> arguments, std::vector<std::string> environment) {
    arguments.insert(arguments.begin(), std::move(program));
    arguments.push_back("--ready-file");
    arguments.push_back((folder_ / "ready").string());
    std::vector<char*> argv;
    // argv points into the strings of arguments, so the vector must not change from here on.
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // Made before the fork: the child of a threaded process may only exec. The added variables come
    // first, so they win over the same names inherited.
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    for (char** variable = environ; *variable; ++variable)
        envp.push_back(*variable);
    envp.push_back(nullptr);
    const std::string out = (folder_ / "stdout").string();
    const std::string err = (folder_ / "stderr").string();
    pid_ = fork();
    if (pid_ == 0) {
        const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(outFd, 1);
        dup2(errFd, 2);
        // execve does not search PATH, so the program must be given as a path. It returns only on
        // failure; _exit then leaves without running the parent's exit handlers, and wait()
        // reports 127.
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
}

std::string SimProcess::commandLine() const {
    std::string text = readFile("/proc/" + std::to_string(pid_) + "/cmdline");
    // Linux ends each argument with a null byte here: "sim", "--x" reads back as "sim --x ", with
    // a space at the end.
    for (char& c : text)
        if (c == '\0')
            c = ' ';
    return text;
}

SimProcess::~SimProcess() {
    // stop() also gives -1 for a child that died of a signal and is already reaped. The second
    // look at pid_ catches that: kill with -1 would signal every process it may reach.
    if (pid_ > 0 && stop() < 0 && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool SimProcess::waitUntilListening() {
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (fs::exists(folder_ / "ready")) {
            std::istringstream lines(readFile(folder_ / "ready"));
            urls_.clear();
            for (std::string line; std::getline(lines, line);)
                urls_.push_back(line);
            return true;
        }
        // An early exit ends the wait at once. The child is reaped here, so wait() later answers
        // from the kept status.
        if (pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// Gives the exit code, or -1 if the child still runs after 15 seconds or was ended by a signal.
// Polling with WNOHANG is what allows the time limit.
int SimProcess::wait() {
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid_, &status_, WNOHANG) == pid_)
            pid_ = -1;
        else
            std::this_thread::sleep_for(10ms);
    }
    if (pid_ > 0)
        return -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

int SimProcess::stop() {
    if (pid_ > 0)
        kill(pid_, SIGTERM);
    return wait();
}

std::string SimProcess::output() const {
    return readFile(folder_ / "stdout");
}
std::string SimProcess::errors() const {
    return readFile(folder_ / "stderr");
}

std::unique_ptr<httplib::Client> clientFor(const std::string& url, const std::optional<fs::path>& ca) {
    auto client = std::make_unique<httplib::Client>(url);
    client->set_read_timeout(std::chrono::seconds(10));
    if (url.rfind("https", 0) == 0) {
        // Without a CA, certificate checks are off and an https server is accepted with whatever
        // certificate it shows.
        client->enable_server_certificate_verification(ca.has_value());
        if (ca)
            client->set_ca_cert_path(ca->c_str());
    }
    return client;
}
