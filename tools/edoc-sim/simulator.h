#pragma once

#include "table.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// The invoice server's registry consultation route, with its credential and header checks and a
// log of every request received.
namespace edocsim {

inline constexpr const char* consultationPath = "/ManagerAPIWeb/nfe/conscad";

struct Settings {
    std::string user;
    std::string password;
    std::optional<std::string> grupo; // when given, requests must name this group
    std::chrono::milliseconds slow{3000};
    std::optional<std::filesystem::path> log; // one line "METHOD target" per request
};

class Simulator {
public:
    Simulator(Table table, Settings settings);

    // Puts the routes on SERVER; the simulator must outlive it.
    void install(httplib::Server& server);

private:
    bool authorized(const httplib::Request& request) const;
    void consult(const httplib::Request& request, httplib::Response& response) const;
    void record(const httplib::Request& request);

    Table table_;
    Settings settings_;
    std::mutex logMutex_;
    std::ofstream log_;
};

} // namespace edocsim
