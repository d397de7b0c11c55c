#pragma once

#include "operations/importacao.h"

#include <QByteArray>
#include <QString>
#include <functional>

// The readers of the route planners' return files as pure functions from bytes to routes: no
// database, no settings, no file. Each throws OperationError naming the line for a file it
// cannot read whole, so that nothing of such a file is ever written.
namespace ops {

// Receives each route once its last record is read.
using RotaLida = std::function<void(Rota&&)>;

// Pathfind's fixed-width return, decoded in PAGINA_DE_CODIGO. Every record kind has its length:
// a header 90 characters, a classic order 58, a trip-monitoring order 85 to 101 (its point of
// interest may be left unpadded); a path record is the one whose record type (positions 1-7)
// holds POLY, and runs to the end of the line. The first line must be a header.
RetornoRotas lePathfind(const QByteArray& bytes, const QString& paginaDeCodigo, bool monitoramento);
// The same reading, handing each route to ROTA_LIDA instead of keeping it: the result has
// everything but the routes, and a large file costs one route at a time. With an empty ROTA_LIDA
// the file is only checked, and its orders cost nothing.
RetornoRotas percorrePathfind(const QByteArray& bytes, const QString& paginaDeCodigo, bool monitoramento,
                              const RotaLida& rotaLida);

// Roadnet's return: one order a line, fields separated by ";"; a change of the route number
// begins a new manifest. An empty file is refused; every number must fit its column.
RetornoRotas leRoadnet(const QByteArray& bytes, const QString& paginaDeCodigo);
RetornoRotas percorreRoadnet(const QByteArray& bytes, const QString& paginaDeCodigo,
                             const RotaLida& rotaLida);

} // namespace ops
