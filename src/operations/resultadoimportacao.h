#pragma once

#include "dbengine/dataset.h"

#include <QString>
#include <vector>

// What one route import ended with, as the screens, the command line and the service memos read
// it: the number the dispatcher acts on, the import headers it kept, its problems and its message.
namespace ops {

struct ResultadoImportacao {
    // The header id after a clean run, 0 after a run with inconsistencies, -1 after a failure.
    qint64 resultado = -1;
    // The import headers that remain stored (one per route when each route has its own).
    std::vector<qint64> idsRetorno;
    // The run's problems: ID_INCONSISTENCIA, SEQUENCIAL_ROMANEIO, SEQUENCIAL_PEDIDO, PLACA,
    // DESCRICAO_INCONSISTENCIA, CODIGO_EMPRESA, DATA_IMPORTACAO.
    dbengine::DataSet inconsistencias;
    // The message the run showed ("Arquivo importado com sucesso!", the failure with its reason...).
    QString mensagem;
};

} // namespace ops
