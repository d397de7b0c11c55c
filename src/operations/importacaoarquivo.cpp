/*
 * Turns a file path into one run of the import core by pairing a reader with a plate rule; only
 * Pathfind adds an effect, the toll posting, refreshed before each run.
 */
#include "operations/importacaoarquivo.h"

#include "operations/importacaoleitura.h"

namespace ops {

ImportacaoPathfind::ImportacaoPathfind(const OperationContext& contexto)
    : ImportacaoDoLeiaute(contexto, RegrasImportacao::arquivo(RegraPlaca::HifenViraEspaco)) {
    importacao_.adicionaEfeito(pedagio_);
}

qint64 ImportacaoPathfind::processaRetorno(const QString& caminho, int codigo_empresa) {
    return importa(caminho, codigo_empresa, false);
}

qint64 ImportacaoPathfind::processaRetorno14_6(const QString& caminho, int codigo_empresa) {
    return importa(caminho, codigo_empresa, true);
}

qint64 ImportacaoPathfind::importa(const QString& caminho, int codigo_empresa, bool monitoramento) {
    // Assigned in place because the core holds this object's address since the constructor; the
    // expense type is read here, so the caller must set it before the call.
    pedagio_ = LancamentoPedagio(idTipoDespesaPedagio, codigo_empresa);
    return importacao_.processaArquivo(
        caminho, [monitoramento](const QByteArray& bytes, const QString& pagina, const RotaLida& rotaLida) {
            // In the checking pass rotaLida is empty: orders are validated but not kept.
            return percorrePathfind(bytes, pagina, monitoramento, rotaLida);
        });
}

ImportacaoRoadnet::ImportacaoRoadnet(const OperationContext& contexto)
    : ImportacaoDoLeiaute(contexto, RegrasImportacao::arquivo(RegraPlaca::SemHifenSemEspaco)) {}

qint64 ImportacaoRoadnet::processaRetorno(const QString& caminho, int /*codigo_empresa*/) {
    return importacao_.processaArquivo(caminho, percorreRoadnet);
}

} // namespace ops
