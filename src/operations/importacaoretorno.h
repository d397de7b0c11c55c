#pragma once

#include "operations/operationcontext.h"
#include "operations/resultadoimportacao.h"

#include <QString>
#include <QVariant>
#include <optional>

// "Processar Retorno" without its screens: which reader a company's routes come back through,
// and one run of it over the context's company. The main screen, its import screens and the
// command line all choose and run through here.
namespace ops {

enum class LeituraRetorno {
    Pathfind,     // the classic order record
    Pathfind14_6, // the trip-monitoring order record
    Roadnet,
    Visilog,      // the routes the Visilog service answers for a period
};

// The reader of the company's layout: Pathfind (with trip monitoring when
// UTILIZA_MONITORAMENTO_VIAGEM = 1 and LAYOUT_INTEGRACAO = "P"), Roadnet, Visilog, or none for the
// others.
std::optional<LeituraRetorno> leituraRetorno(const CompanyContext& empresa);

// Whether the reader takes a return file (else a service's answer).
constexpr bool leArquivo(LeituraRetorno leitura) { return leitura != LeituraRetorno::Visilog; }

// The import of the return file at CAMINHO by a file reader, with TIPO_DESPESA_PEDAGIO as the toll
// expense type (Pathfind posts its tolls with it).
ResultadoImportacao importaArquivoRetorno(const OperationContext& contexto, LeituraRetorno leitura,
                                          const QString& caminho, const QVariant& tipoDespesaPedagio);
// As above, with the company's ID_TIPO_DESPESA_PEDAGIO (0 when empty).
ResultadoImportacao importaArquivoRetorno(const OperationContext& contexto, LeituraRetorno leitura,
                                          const QString& caminho);

// The import of the Visilog service's routes text (not "[]": the caller says there is nothing).
ResultadoImportacao importaRotasVisilog(const OperationContext& contexto, const QString& arquivoJSon);

// The text the Visilog service gives for a period without active routes.
inline bool semRotasVisilog(const QString& resposta) { return resposta == QLatin1String("[]"); }

} // namespace ops
