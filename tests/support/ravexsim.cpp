/*
 * Prepares and runs one simulator with both an http and an https listener. The constructor makes
 * the certificates, starts the process and waits for its two URLs; the getters then read them by
 * position, http first. Check iniciado() before asking for a URL, since at() throws when the list
 * is too short.
 */
#include "ravexsim.h"

#include <chrono>
#include <filesystem>
#include <thread>

RavexSim::RavexSim(const std::string& programa, const QString& usuario, const QString& senha,
                   const QString& operador, const QString& uuid, const std::vector<std::string>& extras) {
    // Must precede the start, because the command line names the certificate and key made here. A
    // failing script throws.
    makeTestCa(folder_ / "ca");
    // The secrets go through the simulator's environment, out of the process list.
    std::vector<std::string> segredos{"RAVEX_SIM_PASSWORD=" + senha.toStdString(),
                                      "RAVEX_SIM_PATHFIND_UUID=" + uuid.toStdString()};
    std::vector<std::string> argumentos{"--user", usuario.toStdString(),
                                        "--pathfind-operation", operador.toStdString(), "--pathfind-user",
                                        usuario.toStdString(),
                                        "--http-port", "0", "--https-port", "0",
                                        "--cert", (folder_ / "ca/server.pem").string(),
                                        "--key", (folder_ / "ca/server.key").string(),
                                        "--log", (folder_ / "log.txt").string()};
    argumentos.insert(argumentos.end(), extras.begin(), extras.end());
    process_ = std::make_unique<SimProcess>(programa, argumentos, std::move(segredos));
    // Two URLs are expected because both listeners are asked for.
    iniciado_ = process_->waitUntilListening() && process_->urls().size() == 2;
}

QString RavexSim::http() const {
    return QString::fromStdString(process_->urls().at(0));
}

QString RavexSim::https() const {
    return QString::fromStdString(process_->urls().at(1));
}

QString RavexSim::ca() const {
    return QString::fromStdString((folder_ / "ca/ca.pem").string());
}

bool RavexSim::registrou(const std::string& linha) const {
    // The log line may come after the client has its answer, so this looks up to 50 times, 40 ms
    // apart: about 2 seconds before it says no. LINHA may match any part of the log's text.
    for (int tentativa = 0; tentativa < 50; ++tentativa) {
        if (std::filesystem::exists(folder_ / "log.txt") &&
            readFile(folder_ / "log.txt").find(linha) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    return false;
}
