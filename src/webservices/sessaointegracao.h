#pragma once

#include "webservices/clienteintegracao.h"
#include "webservices/estadointegracao.h"

#include <QList>
#include <memory>

namespace dbengine {
class Database;
}
namespace ops {
class Memo;
}

namespace webservices {

class GravadorLog;

// What every step of a web-service run works with: the host database, the run's client, the memo
// the user reads (every line passes the client's mask first), the state of the last failure, the
// load manifest being worked on (the key of the login's log row; 0 when none), and the company,
// order or vehicle the run was started for.
struct SessaoIntegracao {
    dbengine::Database& database;
    ClienteIntegracao& cliente;
    ops::Memo& memo;
    EstadoIntegracao& estado;
    double sequencialRomaneio = 0;
    int codigoEmpresa = 0;
    double sequencialPedido = 0;
    int codigoVeiculo = 0; // CODIGO_EQUIPAMENTO of the vehicle a fleet run registers
    // What a route retrieval hands out: the import headers it wrote (ID_RETORNO_ROTEIRIZADOR, in
    // order), and whether a refused order stopped it before every route was read.
    QList<qint64> retornosImportados{};
    bool retornoInterrompido = false;
    // The log rows of the run's exchanges, their statements kept prepared (see gravadorLog()).
    std::shared_ptr<GravadorLog> gravador{};
};

// The run's log writer, made on its first row. The session must go before its connection closes.
GravadorLog& gravadorLog(SessaoIntegracao& sessao);

// A record key as the log stores it: whole numbers without a fraction or an exponent.
QString textoChave(double chave);

} // namespace webservices
