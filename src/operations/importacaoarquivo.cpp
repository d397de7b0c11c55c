#include "operations/importacaoarquivo.h"

#include "dbengine/errors.h"
#include "dbengine/query.h"
#include "operations/errors.h"
#include "operations/importacaoleitura.h"
#include "operations/importacaotexto.h"
#include "ui/interaction/interaction.h"

#include <exception>
#include <functional>
#include <utility>

namespace ops {

std::optional<LeituraRetorno> leituraRetorno(const CompanyContext& empresa) {
    switch (empresa.layout().value_or(routing::Layout::Generico)) {
    case routing::Layout::Pathfind:
        return empresa.utilizaMonitoramentoViagem() && empresa.layoutIntegracao() == u"P"
                   ? LeituraRetorno::Pathfind14_6
                   : LeituraRetorno::Pathfind;
    case routing::Layout::Roadnet:
        return LeituraRetorno::Roadnet;
    default:
        return std::nullopt;
    }
}

ImportacaoPathfind::ImportacaoPathfind(const OperationContext& contexto)
    : ImportacaoRotas(contexto, RegraPlaca::HifenViraEspaco) {}

qint64 ImportacaoPathfind::processaRetorno(const QString& caminho, int codigo_empresa) {
    return importa(caminho, codigo_empresa, false);
}

qint64 ImportacaoPathfind::processaRetorno14_6(const QString& caminho, int codigo_empresa) {
    return importa(caminho, codigo_empresa, true);
}

qint64 ImportacaoPathfind::importa(const QString& caminho, int codigo_empresa, bool monitoramento) {
    codigoEmpresa_ = codigo_empresa;
    return processaArquivo(
        caminho, [monitoramento](const QByteArray& bytes, const QString& pagina, const RotaLida& rotaLida) {
            return percorrePathfind(bytes, pagina, monitoramento, rotaLida);
        });
}

qint64 ImportacaoPathfind::tipoDespesaPedagio() const {
    return idTipoDespesaPedagio.isNull() ? 0 : idTipoDespesaPedagio.toLongLong();
}

int ImportacaoPathfind::romaneioCriado(qint64 romaneio, const Rota& rota) {
    if (tipoDespesaPedagio() <= 0 || rota.valorPedagio <= 0)
        return 0;
    int erros = 0;
    // A fresh lookup: an unknown plate is recorded again for the posting.
    const qint64 veiculo = codigoVeiculo(romaneio, rota.placa);
    const QDate hoje = dataImportacao().date();
    lancaDespesaPedagio(rota.placa, erros, hoje, hoje, rota.valorPedagio, rota.entregas, rota.kmFinal, 0,
                        codigoEmpresa_, veiculo, romaneio);
    return erros;
}

void ImportacaoPathfind::lancaDespesaPedagio(const QString& placa, int& erros, const QDate& dataViagem,
                                             const QDate& dataFinalViagem, double pedagio, int entregas,
                                             double km, double kmInicial, int codigo_empresa, qint64 veiculo,
                                             qint64 romaneio) {
    if (tipoDespesaPedagio() <= 0)
        return;
    const Viagem viagem{.placa = placa,
                        .romaneio = romaneio,
                        .veiculo = veiculo > 0 ? QVariant(veiculo) : QVariant(),
                        .dataViagem = dataViagem,
                        .dataFinalViagem = dataFinalViagem,
                        .entregas = entregas,
                        .km = km,
                        .kmInicial = kmInicial};
    const auto registra = [&](const QString& texto) {
        registraInconsistencia(romaneio, 0, placa, texto);
        ++erros;
    };

    QVariant categoria =
        dbengine::Query(contexto().database, "SELECT ID_CATEGORIA_VIAGEM FROM VORTA_VEN.PARAMETROS"
                                             " WHERE CODIGO_EMPRESA = :EMPRESA")
            .bind("EMPRESA", codigo_empresa)
            .scalar();
    if (categoria.isNull()) {
        registra(QStringLiteral("Não foi configurado a Categoria de Viagem no Parametros de Vendas."));
        categoria = 0;
    }
    const QVariant controle = gravaLancamentoDespesa(viagem, categoria, registra);

    const QVariant fornecedor =
        dbengine::Query(contexto().database,
                        "SELECT F.CODIGO_FORNECEDOR FROM VORTA_MAT.FORNECEDOR F"
                        " JOIN VORTA_VEN.ENTIDADE E ON E.ID_ENTIDADE = F.ID_ENTIDADE"
                        " JOIN VORTA_FIS.EMPRESA M ON M.CGC = E.CPF_CNPJ"
                        " WHERE M.CODIGO_EMPRESA = :EMPRESA ORDER BY F.CODIGO_FORNECEDOR")
            .bind("EMPRESA", codigo_empresa)
            .scalar();
    if (fornecedor.isNull())
        registra(QStringLiteral("Não Existe nenhuma Fornecedor vinculados a Empresa."));

    try {
        gravaItemDespesa(controle, viagem.dataViagem, pedagio, fornecedor);
    } catch (const dbengine::DatabaseError& erro) {
        registra(erro.message());
    }
}

QVariant ImportacaoPathfind::gravaLancamentoDespesa(const Viagem& viagem, const QVariant& categoria,
                                                    const std::function<void(const QString&)>& registra) {
    dbengine::Database& banco = contexto().database;
    const auto lancamentoDoRomaneio = [&] {
        return dbengine::Query(banco, "SELECT SEQUENCIAL_CONTROLE FROM VORTA_FRO.LANCAMENTO_DESPESA"
                                      " WHERE SEQUENCIAL_ROMANEIO = :ROMANEIO ORDER BY SEQUENCIAL_CONTROLE")
            .bind("ROMANEIO", viagem.romaneio)
            .scalar();
    };
    // The values both the rewrite and the insert set.
    const auto comViagem = [&](dbengine::Query&& lancamento) {
        lancamento.bind("VEICULO", viagem.veiculo)
            .bind("KM_INICIAL", viagem.kmInicial)
            .bind("KM_FINAL", viagem.km)
            .bind("DATA_FINAL", viagem.dataFinalViagem)
            .bind("ENTREGAS", viagem.entregas);
        return std::move(lancamento);
    };
    const QVariant existente = lancamentoDoRomaneio();
    if (!existente.isNull()) {
        // Unlike the insert below, a failure here fails the run.
        comViagem(dbengine::Query(banco,
                                  "UPDATE VORTA_FRO.LANCAMENTO_DESPESA SET CODIGO_EQUIPAMENTO = :VEICULO,"
                                  " KM_INICIAL = :KM_INICIAL, KM_FINAL = :KM_FINAL,"
                                  " DATA_FINAL_VIAGEM = :DATA_FINAL, QUANTIDADE_ENTREGA = :ENTREGAS"
                                  " WHERE SEQUENCIAL_CONTROLE = :CONTROLE"))
            .bind("CONTROLE", existente)
            .exec();
        return existente;
    }
    try {
        const QVariant proprietario =
            dbengine::Query(banco, "SELECT CODIGO_PROPRIETARIO FROM VORTA_FRO.EQUIPAMENTO"
                                   " WHERE CODIGO_EQUIPAMENTO = :VEICULO")
                .bind("VEICULO", viagem.veiculo)
                .scalar();
        comViagem(dbengine::Query(banco, R"(
INSERT INTO VORTA_FRO.LANCAMENTO_DESPESA (SEQUENCIAL_CONTROLE, CODIGO_EQUIPAMENTO, CODIGO_PROPRIETARIO,
  DATA_VIAGEM, DATA_FINAL_VIAGEM, QUANTIDADE_ENTREGA, KM_INICIAL, KM_FINAL, SEQUENCIAL_ROMANEIO, ID_CATEGORIA_VIAGEM)
VALUES (VORTA_FRO.SQ_LANCAMENTO_DESPESA.NEXTVAL, :VEICULO, :PROPRIETARIO, :DATA, :DATA_FINAL, :ENTREGAS,
  :KM_INICIAL, :KM_FINAL, :ROMANEIO, :CATEGORIA))"))
            .bind("PROPRIETARIO", proprietario)
            .bind("DATA", viagem.dataViagem)
            .bind("ROMANEIO", viagem.romaneio)
            .bind("CATEGORIA", categoria)
            .exec();
    } catch (const dbengine::DatabaseError& erro) {
        registra(erro.message());
    }
    return lancamentoDoRomaneio();
}

void ImportacaoPathfind::gravaItemDespesa(const QVariant& controle, const QDate& dataOcorrencia,
                                          double pedagio, const QVariant& fornecedor) {
    dbengine::Database& banco = contexto().database;
    const qint64 tipoDespesa = tipoDespesaPedagio();
    const dbengine::DataSet tipo = dbengine::Query(banco, "SELECT ID_GRUPO_DESPESA, NECESSITA_APROVACAO"
                                                          " FROM VORTA_FRO.TIPO_DESPESA"
                                                          " WHERE SEQUENCIAL_TIPO_DESPESA = :TIPO")
                                       .bind("TIPO", tipoDespesa)
                                       .open();
    const QVariant grupo = tipo.isEmpty() ? QVariant() : tipo.value(0, "ID_GRUPO_DESPESA");
    const bool necessitaAprovacao = !tipo.isEmpty() && tipo.value(0, "NECESSITA_APROVACAO").toInt() == 1;
    const auto comValores = [&](dbengine::Query&& item) {
        item.bind("CONTROLE", controle)
            .bind("TIPO", tipoDespesa)
            .bind("DATA", dataOcorrencia)
            .bind("VALOR", pedagio)
            .bind("GRUPO", grupo)
            .bind("FORNECEDOR", fornecedor)
            .bind("SITUACAO", necessitaAprovacao ? QStringLiteral("P") : QStringLiteral("A"))
            .bind("USUARIO", usuario());
        return std::move(item);
    };
    // The trip expense's item of this expense type is rewritten when it has one.
    const int atualizados =
        comValores(dbengine::Query(
                       banco, "UPDATE VORTA_FRO.ITEM_LANCAMENTO_DESPESA SET DATA_OCORRENCIA = :DATA,"
                              " VALOR_DESPESA = :VALOR, ID_GRUPO_DESPESA = :GRUPO, ORIGEM = 'A',"
                              " CODIGO_FORNECEDOR = :FORNECEDOR, SITUACAO_APROVACAO = :SITUACAO,"
                              " DATA_CRIACAO = SYSDATE, USUARIO_CRIACAO = :USUARIO"
                              " WHERE SEQUENCIAL_CONTROLE = :CONTROLE AND SEQUENCIAL_TIPO_DESPESA = :TIPO"))
            .exec();
    if (atualizados == 0)
        comValores(dbengine::Query(banco, R"(
INSERT INTO VORTA_FRO.ITEM_LANCAMENTO_DESPESA (SEQUENCIAL_ITEM_LANCAMENTO, SEQUENCIAL_CONTROLE,
  SEQUENCIAL_TIPO_DESPESA, DATA_OCORRENCIA, VALOR_DESPESA, ID_GRUPO_DESPESA, ORIGEM, CODIGO_FORNECEDOR,
  SITUACAO_APROVACAO, DATA_CRIACAO, USUARIO_CRIACAO)
VALUES (VORTA_FRO.SQ_ITEM_LANCAMENTO_DESPESA.NEXTVAL, :CONTROLE, :TIPO, :DATA, :VALOR, :GRUPO, 'A', :FORNECEDOR,
  :SITUACAO, SYSDATE, :USUARIO))"))
            .exec();
}

ImportacaoRoadnet::ImportacaoRoadnet(const OperationContext& contexto)
    : ImportacaoRotas(contexto, RegraPlaca::SemHifenSemEspaco) {}

qint64 ImportacaoRoadnet::processaRetorno(const QString& caminho, int /*codigo_empresa*/) {
    return processaArquivo(caminho, percorreRoadnet);
}

ResultadoImportacao importaArquivoRetorno(const OperationContext& contexto, LeituraRetorno leitura,
                                          const QString& caminho) {
    const int empresa = contexto.company.codigo();
    const QVariant pedagio = contexto.company.tipoDespesaPedagio().value_or(0);
    if (leitura == LeituraRetorno::Roadnet) {
        ImportacaoRoadnet importacao(contexto);
        importacao.idTipoDespesaPedagio = pedagio;
        const qint64 resultado = importacao.processaRetorno(caminho, empresa);
        return {resultado, importacao.inconsistencias()};
    }
    ImportacaoPathfind importacao(contexto);
    importacao.idTipoDespesaPedagio = pedagio;
    const qint64 resultado = leitura == LeituraRetorno::Pathfind14_6
                                 ? importacao.processaRetorno14_6(caminho, empresa)
                                 : importacao.processaRetorno(caminho, empresa);
    return {resultado, importacao.inconsistencias()};
}

} // namespace ops
