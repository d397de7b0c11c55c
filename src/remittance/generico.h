#pragma once

#include "remittance/escritores.h"
#include "remittance/estacao.h"

#include <QDateTime>
#include <QString>
#include <optional>

// The generic route planner's text files and Visilog's spreadsheets at a given moment of the
// server's clock: GeraArquivoRemessa reads the clock and calls these, tests give the moment.
namespace remessa {

// PREFIXO, the time stamp of MOMENTO and EXTENSAO: the date as "ddmmyyyy", "_" and the time in
// the workstation's long time format without its ":" ("PED13122026_143005.txt"). At exactly
// midnight the stamp is the date alone.
QString NomeArquivoRemessa(const QString& prefixo, const QDateTime& momento, const QString& extensao,
                           const Estacao& estacao = Estacao::atual());

// The company's remittance folder, trimmed. An empty one is told to the user, the progress panel
// is hidden and the sending stops (EnvioInterrompido).
QString ExigePastaRemessa(const ops::OperationContext& ctx);

std::optional<QString> GeraArquivoRemessaEm(const ops::OperationContext& ctx,
                                            const ListaPedidosRoteirizador& pedidos,
                                            const QDateTime& momento);
std::optional<QString> GeraArquivoRemessaEm(const ops::OperationContext& ctx,
                                            const ListaClientesRoteirizador& clientes,
                                            const QDateTime& momento);
std::optional<QString> GeraArquivoRemessaEm(const ops::OperationContext& ctx,
                                            const ListaPedidosRastreador& pedidos, const QDateTime& momento);
std::optional<QString> GeraArquivoRemessaEm(const ops::OperationContext& ctx,
                                            const ListaClientesRastreador& clientes,
                                            const QDateTime& momento);

} // namespace remessa
