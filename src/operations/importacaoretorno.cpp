/*
 * Chooses the reader for a company's layout and runs one import with it. The choice from
 * leituraRetorno goes to importaArquivoRetorno for the readers that take a file, while the text of
 * the Visilog service goes to importaRotasVisilog. Each run builds its own importer and takes the
 * result from it after processing, so nothing is carried here from one run to the next.
 */
#include "operations/importacaoretorno.h"

#include "operations/errors.h"
#include "operations/importacaoarquivo.h"
#include "operations/importacaovisilog.h"

namespace ops {

// A company without a layout counts as Generico, which falls to the default and has no reader.
std::optional<LeituraRetorno> leituraRetorno(const CompanyContext& empresa) {
    switch (empresa.layout().value_or(ops::Layout::Generico)) {
    case ops::Layout::Pathfind:
        return empresa.utilizaMonitoramentoViagem() && empresa.layoutIntegracao() == u"P"
                   ? LeituraRetorno::Pathfind14_6
                   : LeituraRetorno::Pathfind;
    case ops::Layout::Roadnet:
        return LeituraRetorno::Roadnet;
    case ops::Layout::Visilog:
        return LeituraRetorno::Visilog;
    default:
        return std::nullopt;
    }
}

ResultadoImportacao importaArquivoRetorno(const OperationContext& contexto, LeituraRetorno leitura,
                                          const QString& caminho, const QVariant& tipoDespesaPedagio) {
    if (!leArquivo(leitura))
        throw OperationError{QStringLiteral("O leiaute da empresa não importa arquivo de retorno.")};
    const int empresa = contexto.company.codigo();
    if (leitura == LeituraRetorno::Roadnet) {
        ImportacaoRoadnet importacao(contexto);
        // The expense type has to be set before processaRetorno, which does the whole import in
        // one call.
        importacao.idTipoDespesaPedagio = tipoDespesaPedagio;
        importacao.processaRetorno(caminho, empresa);
        return importacao.resultado();
    }
    ImportacaoPathfind importacao(contexto);
    importacao.idTipoDespesaPedagio = tipoDespesaPedagio;
    if (leitura == LeituraRetorno::Pathfind14_6)
        importacao.processaRetorno14_6(caminho, empresa);
    else
        importacao.processaRetorno(caminho, empresa);
    return importacao.resultado();
}

ResultadoImportacao importaArquivoRetorno(const OperationContext& contexto, LeituraRetorno leitura,
                                          const QString& caminho) {
    // A company without the setting passes 0, the value with which LancamentoPedagio posts
    // nothing.
    return importaArquivoRetorno(contexto, leitura, caminho, contexto.company.tipoDespesaPedagio().value_or(0));
}

ResultadoImportacao importaRotasVisilog(const OperationContext& contexto, const QString& arquivoJSon) {
    ImportacaoVisilog importacao(contexto);
    importacao.processaRetorno(arquivoJSon);
    return importacao.resultado();
}

} // namespace ops
