#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>
#include <utility>
#include <vector>

// A route planner's answer as its reader gives it, before anything is written: routes, each with
// its vehicle plate and the orders it carries in sequence. Readers fill it from their input alone
// (a file's bytes, a service's text); the import core turns it into manifests.
namespace ops {

struct PedidoRota {
    qint64 pedido = 0;
    QString placa;
    // Loading position within the manifest, when the planner gives one.
    std::optional<qint64> ordemCarregamento;
    // Further PEDIDO columns the layout writes on linking (ROTA_MONITORAMENTO_ID, ...).
    std::vector<std::pair<QString, QVariant>> colunasExtras;
    // The reader's own check of the order (the trip-monitoring route id): false counts one
    // error after the shared checks, without a record.
    bool aceitoPeloLeitor = true;
    // The planner's own route code of the order (CODIGO_ROTA_VISILOG of its link), when it has one.
    std::optional<qint64> codigoRota{};
};

struct Rota {
    QString placa;
    double kmFinal = 0;
    double valorPedagio = 0;
    int entregas = 0;
    // POLYLINE_ROTEIRIZADOR of the manifest: the route's drawn path, when the planner sends one.
    std::optional<QString> trajeto;
    // Orders read before the file's first route: they are checked against manifest 0 and, having
    // no vehicle, never linked; each one that passes the checks is listed as out of any route. No
    // manifest is created for them.
    bool semRomaneio = false;
    std::vector<PedidoRota> pedidos;
    // The planner's code of the route, named when the route cannot be taken (an empty plate).
    QString codigoRota{};
};

struct RetornoRotas {
    QString nomeArquivo; // stored without its folder
    QByteArray arquivo;  // the whole file, byte for byte; null when the answer is not a file
    std::vector<Rota> rotas;
    // Whether the loading position goes to the order row too, or only to its link (the sequence
    // adjustment then numbers the orders from the link).
    bool ordemNoPedido = true;
    // Whether the manifests are handed to the sequence adjustment (scratch key 2).
    bool ajustaSequencia = true;
    // When set, a run with errors ends with this message and -1 instead of the list.
    QString mensagemSeHouverErros;
};

} // namespace ops
