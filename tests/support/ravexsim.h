#pragma once

#include "simprocess.h"

#include <QString>
#include <memory>
#include <string>
#include <vector>

// One ravex-sim (the program PROGRAMA) for a test: its Ravex account, its Pathfind account, a test
// authority for https and its request log, on ports of its own; stopped with the object.
class RavexSim {
public:
    RavexSim(const std::string& programa, const QString& usuario, const QString& senha, const QString& operador,
             const QString& uuid, const std::vector<std::string>& extras = {});

    bool iniciado() const { return iniciado_; }
    QString http() const;
    QString https() const;
    // The authority that signed the https listener's certificate.
    QString ca() const;
    // Whether the request log holds LINHA; the simulator writes it once the answer is sent.
    bool registrou(const std::string& linha) const;
    // The simulator's command line as the process list shows it.
    std::string linhaDeComando() const { return process_->commandLine(); }

private:
    TempFolder folder_;
    std::unique_ptr<SimProcess> process_;
    bool iniciado_ = false;
};
