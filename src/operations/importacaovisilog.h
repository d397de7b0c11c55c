#pragma once

#include "operations/importacao.h"
#include "operations/operationcontext.h"
#include "operations/retornorotas.h"

#include <QString>

// The import of the routes that the Visilog route service answers: a JSON list of routes, each
// with its plate and its orders in delivery order. Unlike a return file, the run keeps what it
// could accept: every route with a plate becomes a manifest with the orders that passed the
// checks, and the problems are stored in RETORNO_ROTEIRIZADOR_INCONSIS with the run.
namespace ops {

// The routes of the service's answer, with no database: ROT_PLACA (text; a number is written as
// text, null is empty), ROT_CODROTA (named when the plate is empty) and ROT_LISTPED (missing or
// null: no orders) of each route; PED_DOC, PED_ROTA_SEQ and PED_ROTA of each order, integers
// (a JSON number or a text holding one). The loading position is the route's count of orders
// minus the delivery position plus one: the order delivered last is loaded first. Throws
// OperationError for an answer that is not JSON, not a list, or lacks a key or a number.
RetornoRotas leRotasVisilog(const QString& arquivoJSon);

class ImportacaoVisilog : public ImportacaoDoLeiaute {
public:
    explicit ImportacaoVisilog(const OperationContext& contexto);

    // The header id when every route and order was taken, 0 when the run stored inconsistencies
    // (and kept what it accepted), -1 when it failed and nothing was kept.
    qint64 processaRetorno(const QString& arquivoJSon);
};

} // namespace ops
