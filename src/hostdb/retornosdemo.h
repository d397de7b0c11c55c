#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace dbengine {
class Database;
}

// Return files as the route planners write them, built from plain routes: Pathfind's fixed-width
// file (classic or trip-monitoring order records) and Roadnet's semicolon-separated file. The
// bytes are windows-1252 with CR LF line ends (the planners run on Windows), numbers with "." as
// decimal point. Used by the demo, the benchmarks and tests.
//
// A value that does not fit its field, a text with a line break or a character that windows-1252
// lacks throws std::invalid_argument: a file is never cut short silently.
namespace hostdb {

struct PedidoRetorno {
    qint64 pedido = 0;
    int ordemCarregamento = 0; // loading position within the route
    // Pathfind with trip monitoring only.
    QString codigoRota;     // up to 9 characters
    QString idRota;         // up to 25 characters; Pathfind wants the same on every order of a file
    QString pontoInteresse; // up to 15 characters
};

struct RotaRetorno {
    QString placa;             // Pathfind: up to 8 characters
    double km = 0;             // Pathfind: up to 99999.99
    double pedagio = 0;        // Pathfind only: up to 9999.99
    int entregas = 0;          // Pathfind only: 0 to 99
    QString caminho;           // Pathfind only: the drawn path; a path record when not empty
    QDate data;                // Roadnet only: the date of every line of the route
    std::optional<int> numero; // Roadnet only: the route number; by default its place in the list, from 1
    std::vector<PedidoRetorno> pedidos;
};

// Pathfind's file: per route a header record of exactly 90 characters (HEADER, plate at 8-15,
// deliveries at 25-26, km at 76-83, toll at 84-90), a path record "POLY" when the route has a
// path (the path follows the acute accent), then one record per order: plate at 8-15, loading
// position at 17-19, order number at 44-58.
QByteArray retornoPathfind(const std::vector<RotaRetorno>& rotas);
// The same with the trip-monitoring order records: route code at 1-9, route id at 10-34, plate at
// 35-42, loading position at 44-46, order number at 71-85, point of interest at 87-101.
QByteArray retornoPathfindMonitoramento(const std::vector<RotaRetorno>& rotas);
// Roadnet's file: one line per order, "plate;km;position;YYYY-MM-DD;order;route number".
QByteArray retornoRoadnet(const std::vector<RotaRetorno>& rotas);

// The routes table of the Visilog simulator (tools/visilog-sim): one line per order, "date, plate,
// route code, order, delivery position, route code" separated by tabs, every route dated DATA;
// the route code is NUMERO (by default 100 plus its place in the list), the delivery position the
// route's count of orders minus the loading position plus one. A route without orders is one line
// with the order's fields empty. UTF-8.
QByteArray tabelaVisilog(const std::vector<RotaRetorno>& rotas, const QDate& data);

// --- Routes over a host database's orders --------------------------------------------------------

// An order of the company that a planner could route now: closed, in the situation the company
// routes (so neither cancelled nor reproved) and in no manifest; either sent, or sendable (not held
// back by the registry check).
struct PedidoRoteavel {
    qint64 pedido = 0;
    qint64 cliente = 0;
    QString situacao;
    bool enviado = false;
};

// Up to QUANTOS such orders of EMPRESA: the sent ones first, each group newest first.
std::vector<PedidoRoteavel> pedidosRoteaveis(dbengine::Database& database, int empresa, int quantos);
// Plates of the company's active vehicles, as stored, in vehicle code order.
QStringList placasAtivas(dbengine::Database& database, int empresa);
// The orders in ROTAS routes of nearly equal size, in their order, with loading positions 1..n;
// route i gets plate i of PLACAS (again from the first when there are fewer plates), a distance
// that grows with its orders and as many deliveries as distinct customers. No toll, no path.
std::vector<RotaRetorno> distribuiEmRotas(const std::vector<PedidoRoteavel>& pedidos,
                                          const QStringList& placas, int rotas);

// The demo's return files: for the first company of the Pathfind layout (3) and of the Roadnet
// layout (5), a few routes on its active vehicles over orders it could route now, written into
// PASTA as retorno_pathfind_empresa_NN.txt and retorno_roadnet_empresa_NN.txt; for the first
// company of the Visilog layout (2), the Visilog simulator's routes table of such routes dated
// today, rotas_visilog_empresa_NN.txt, with one route on a plate no vehicle has and one order the
// import refuses. Sent orders go
// first; when there are too few, sendable ones are taken and recorded as sent, as the sending
// would have done, so that the files route orders of the "Enviados" list. Pathfind writes the
// trip-monitoring records when the company's parameters ask for them. A company without such
// orders or without an active vehicle gets no file. Throws dbengine::DatabaseError, or
// std::runtime_error when a file cannot be written (nothing is then recorded as sent).
struct RetornoDemo {
    int empresa = 0;
    QString roteirizador; // "Pathfind", "Roadnet" or "Visilog"
    QString arquivo;      // full path of the file written; empty when none was
    int rotas = 0;
    std::vector<qint64> pedidos;
    int registradosComoEnviados = 0;
    QString motivo; // why no file was written
};
std::vector<RetornoDemo> gravaRetornosDemo(dbengine::Database& database, const QString& pasta);

} // namespace hostdb
