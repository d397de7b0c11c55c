#pragma once

#include "soap.h"
#include "table.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// The route service at its path: the description on GET ?wsdl, the three operations on POST,
// with the checks of content type, SOAPAction, envelope and SeacAut, and a log of every request.
namespace visilogsim {

inline constexpr std::size_t maximumRequestBytes = 1024 * 1024;

struct Settings {
    long long conta = 0;
    std::string user;
    std::string password;
    std::optional<std::filesystem::path> log; // one line per request, without SeacAut
};

// The SeacAut text the service takes:
// [{"AUT_CONTA":N,"AUT_LOCAL":"001","AUT_SENHA":"..","AUT_USUARIO":".."}].
std::string expectedSeacAut(const Settings& settings);

class Simulator {
public:
    Simulator(Table table, Settings settings);

    // Puts the routes on SERVER, which listens over SCHEME; the simulator must outlive it.
    void install(httplib::Server& server, const std::string& scheme);

private:
    struct Answer;
    void describe(const httplib::Request& request, httplib::Response& response, const std::string& scheme);
    void serve(const httplib::Request& request, httplib::Response& response);
    Answer answer(const Call& call) const;
    Answer routes(const Call& call, const std::string& first, const std::string& last) const;
    void record(const httplib::Request& request, const std::string& operation = {},
                const std::string& first = {}, const std::string& last = {});

    Table table_;
    Settings settings_;
    std::string seacAut_;
    std::mutex logMutex_;
    std::ofstream log_;
};

} // namespace visilogsim
