#pragma once

#include "operations/importacao.h"
#include "operations/importacaopedagio.h"
#include "operations/operationcontext.h"

#include <QString>
#include <QVariant>

// The imports of the route planners' return files: each reads its file with its pure reader
// (importacaoleitura.h) and hands the routes to the import core for one all-or-nothing run. A
// file that cannot be read whole (a number that does not convert, a line cut short, a byte
// outside the workstation's code page) fails before anything is written.
namespace ops {

// Pathfind's fixed-width return: HEADER records begin routes, POLY records carry the drawn path,
// every other line is an order. The route's toll is posted as a trip expense of the fleet module
// when a toll expense type is set.
class ImportacaoPathfind : public ImportacaoDoLeiaute {
public:
    explicit ImportacaoPathfind(const OperationContext& contexto);

    // ID_TIPO_DESPESA_PEDAGIO, set by the caller before the run; 0 (or null) posts no toll.
    QVariant idTipoDespesaPedagio{0};

    // The header id on success, 0 when the run ended with inconsistencies, -1 on failure.
    // CODIGO_EMPRESA is the company whose travel category and supplier a toll posting takes.
    qint64 processaRetorno(const QString& caminho, int codigo_empresa);
    // The trip-monitoring order record: route code, route id and point of interest of each order.
    qint64 processaRetorno14_6(const QString& caminho, int codigo_empresa);

private:
    qint64 importa(const QString& caminho, int codigo_empresa, bool monitoramento);

    LancamentoPedagio pedagio_{0, 0};
};

// Roadnet's return: one order a line, fields separated by ";"; a change of the route number
// begins a new manifest.
class ImportacaoRoadnet : public ImportacaoDoLeiaute {
public:
    explicit ImportacaoRoadnet(const OperationContext& contexto);

    // Set by the caller like Pathfind's; Roadnet posts no toll.
    QVariant idTipoDespesaPedagio{0};

    // As Pathfind's; the company is the context's.
    qint64 processaRetorno(const QString& caminho, int codigo_empresa);
};

} // namespace ops
