/*
 * Writes the toll of an imported route as a trip expense with one item. Control runs from
 * inicioRota, which decides whether there is anything to post, to lancaDespesaPedagio, which
 * gathers the category and supplier and has the trip written before the item, because the item
 * carries the trip's key. Both writes try an update before an insert, so importing a manifest
 * again rewrites its figures instead of adding a second posting. Missing settings and a failed
 * trip insert or item write are recorded and counted, while other database errors leave through
 * the caller. Nothing here commits or rolls back.
 */
#include "operations/importacaopedagio.h"

#include "dbengine/database.h"
#include "dbengine/errors.h"
#include "dbengine/query.h"

#include <utility>

namespace ops {

LancamentoPedagio::LancamentoPedagio(QVariant tipoDespesa, int codigoEmpresa)
    : tipoDespesa_(std::move(tipoDespesa))
    , codigoEmpresa_(codigoEmpresa) {}

// Null gives 0, and so does text that is not a number, so the callers' test for <= 0 covers every
// way of having no expense type.
qint64 LancamentoPedagio::tipoDespesa() const {
    return tipoDespesa_.isNull() ? 0 : tipoDespesa_.toLongLong();
}

// The result is the number of problems recorded for this route: 0 also when posting is switched
// off or the route has no toll.
int LancamentoPedagio::inicioRota(ImportacaoRotas& execucao, const RotaImportada& importada) {
    const Rota& rota = importada.rota;
    if (tipoDespesa() <= 0 || rota.valorPedagio <= 0)
        return 0;
    int erros = 0;
    // A fresh lookup: an unknown plate is recorded again for the posting.
    const qint64 veiculo = execucao.codigoVeiculo(importada.romaneio, rota.placa);
    // The trip gets the day of the import as both its start and its end.
    const QDate hoje = execucao.dataImportacao().date();
    // The two distances are passed as km and then kmInicial, both double, so a swap would still
    // compile: the route's kmFinal goes to KM_FINAL and 0 to KM_INICIAL.
    lancaDespesaPedagio(execucao, rota.placa, erros, hoje, hoje, rota.valorPedagio, rota.entregas, rota.kmFinal,
                        0, veiculo, importada.romaneio);
    return erros;
}

// Adds to erros and never resets it, so the caller must start the count. A missing category or
// supplier is recorded without stopping the posting.
void LancamentoPedagio::lancaDespesaPedagio(ImportacaoRotas& execucao, const QString& placa, int& erros,
                                            const QDate& dataViagem, const QDate& dataFinalViagem,
                                            double pedagio, int entregas, double km, double kmInicial,
                                            qint64 veiculo, qint64 romaneio) {
    // Tested again because this method is public and can be reached without inicioRota.
    if (tipoDespesa() <= 0)
        return;
    const int codigo_empresa = codigoEmpresa_;
    // A vehicle code of 0 or less becomes null, so that CODIGO_EQUIPAMENTO is left empty rather
    // than set to a code that stands for no vehicle.
    const Viagem viagem{.placa = placa,
                        .romaneio = romaneio,
                        .veiculo = veiculo > 0 ? QVariant(veiculo) : QVariant(),
                        .dataViagem = dataViagem,
                        .dataFinalViagem = dataFinalViagem,
                        .entregas = entregas,
                        .km = km,
                        .kmInicial = kmInicial};
    // Recording and counting are kept in one place so that the two cannot drift apart;
    // gravaLancamentoDespesa receives this same function for its own failures.
    const auto registra = [&](const QString& texto) {
        execucao.registraInconsistencia(romaneio, 0, placa, texto);
        ++erros;
    };

    QVariant categoria =
        dbengine::Query(execucao.contexto().database, "SELECT ID_CATEGORIA_VIAGEM FROM VORTA_VEN.PARAMETROS"
                                             " WHERE CODIGO_EMPRESA = :EMPRESA")
            .bind("EMPRESA", codigo_empresa)
            .scalar();
    if (categoria.isNull()) {
        registra(QStringLiteral("Não foi configurado a Categoria de Viagem no Parametros de Vendas."));
        // The posting goes on with category 0. It matters to the insert alone, since the rewrite
        // of an existing trip leaves ID_CATEGORIA_VIAGEM as it is.
        categoria = 0;
    }
    const QVariant controle =
        gravaLancamentoDespesa(execucao.contexto().database, viagem, categoria, registra);

    // The company's own supplier record is found through the tax number it shares with an entity.
    // If suppliers 12 and 40 both match, the ordering puts 12 first, so repeated imports choose
    // the same one.
    const QVariant fornecedor =
        dbengine::Query(execucao.contexto().database,
                        "SELECT F.CODIGO_FORNECEDOR FROM VORTA_MAT.FORNECEDOR F"
                        " JOIN VORTA_VEN.ENTIDADE E ON E.ID_ENTIDADE = F.ID_ENTIDADE"
                        " JOIN VORTA_FIS.EMPRESA M ON M.CGC = E.CPF_CNPJ"
                        " WHERE M.CODIGO_EMPRESA = :EMPRESA ORDER BY F.CODIGO_FORNECEDOR")
            .bind("EMPRESA", codigo_empresa)
            .scalar();
    if (fornecedor.isNull())
        registra(QStringLiteral("Não Existe nenhuma Fornecedor vinculados a Empresa."));

    // A failure in the type lookup, the update or the insert of the item becomes one recorded
    // problem and does not leave this method.
    try {
        gravaItemDespesa(execucao, controle, viagem.dataViagem, pedagio, fornecedor);
    } catch (const dbengine::DatabaseError& erro) {
        registra(erro.message());
    }
}

QVariant LancamentoPedagio::gravaLancamentoDespesa(dbengine::Database& banco, const Viagem& viagem,
                                                  const QVariant& categoria,
                                                  const std::function<void(const QString&)>& registra) {
    // Runs twice: first to see whether the manifest already has a trip, then to read back the key
    // that the sequence gave the inserted one. With several trips the lowest key comes first.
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
        // Handed back so that each statement can chain the parameters that it alone has.
        return std::move(lancamento);
    };
    const QVariant existente = lancamentoDoRomaneio();
    // The rewrite keeps the owner, start date and category of the first posting. A manifest
    // imported on the 3rd and again on the 5th ends with DATA_VIAGEM on the 3rd and
    // DATA_FINAL_VIAGEM on the 5th.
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
        // With a null vehicle the comparison matches no row, so the owner has no value either.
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

void LancamentoPedagio::gravaItemDespesa(ImportacaoRotas& execucao, const QVariant& controle,
                                         const QDate& dataOcorrencia, double pedagio,
                                         const QVariant& fornecedor) const {
    dbengine::Database& banco = execucao.contexto().database;
    const qint64 tipoDespesa = this->tipoDespesa();
    const dbengine::DataSet tipo = dbengine::Query(banco, "SELECT ID_GRUPO_DESPESA, NECESSITA_APROVACAO"
                                                          " FROM VORTA_FRO.TIPO_DESPESA"
                                                          " WHERE SEQUENCIAL_TIPO_DESPESA = :TIPO")
                                       .bind("TIPO", tipoDespesa)
                                       .open();
    const QVariant grupo = tipo.isEmpty() ? QVariant() : tipo.value(0, "ID_GRUPO_DESPESA");
    // Just the value 1 asks for approval and gives "P"; 0, null or an expense type that is not
    // found gives "A".
    const bool necessitaAprovacao = !tipo.isEmpty() && tipo.value(0, "NECESSITA_APROVACAO").toInt() == 1;
    // The update and the insert name the same eight parameters, so a column added to one needs its
    // placeholder in the other as well.
    const auto comValores = [&](dbengine::Query&& item) {
        item.bind("CONTROLE", controle)
            .bind("TIPO", tipoDespesa)
            .bind("DATA", dataOcorrencia)
            .bind("VALOR", pedagio)
            .bind("GRUPO", grupo)
            .bind("FORNECEDOR", fornecedor)
            .bind("SITUACAO", necessitaAprovacao ? QStringLiteral("P") : QStringLiteral("A"))
            .bind("USUARIO", execucao.usuario());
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
    // The count of updated rows serves as the existence test. The value is replaced, not summed: a
    // toll of 30 imported again as 45 leaves 45.
    if (atualizados == 0)
        comValores(dbengine::Query(banco, R"(
INSERT INTO VORTA_FRO.ITEM_LANCAMENTO_DESPESA (SEQUENCIAL_ITEM_LANCAMENTO, SEQUENCIAL_CONTROLE,
  SEQUENCIAL_TIPO_DESPESA, DATA_OCORRENCIA, VALOR_DESPESA, ID_GRUPO_DESPESA, ORIGEM, CODIGO_FORNECEDOR,
  SITUACAO_APROVACAO, DATA_CRIACAO, USUARIO_CRIACAO)
VALUES (VORTA_FRO.SQ_ITEM_LANCAMENTO_DESPESA.NEXTVAL, :CONTROLE, :TIPO, :DATA, :VALOR, :GRUPO, 'A', :FORNECEDOR,
  :SITUACAO, SYSDATE, :USUARIO))"))
            .exec();
}

} // namespace ops
