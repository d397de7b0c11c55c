#pragma once

#include "operations/importacao.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <functional>

// The posting of a Pathfind route's toll as a trip expense of the fleet module: once a route's
// manifest is written, its trip expense (VORTA_FRO.LANCAMENTO_DESPESA) is written or rewritten
// with an item of the toll expense type. Problems are recorded in the run and count as errors.
namespace ops {

class LancamentoPedagio : public EfeitoImportacao {
public:
    // TIPO_DESPESA: ID_TIPO_DESPESA_PEDAGIO; 0 or null posts nothing. CODIGO_EMPRESA: the company
    // whose travel category and supplier the posting takes.
    LancamentoPedagio(QVariant tipoDespesa, int codigoEmpresa);

    int inicioRota(ImportacaoRotas& execucao, const RotaImportada& rota) override;

    // Posts TOLL as the manifest's trip expense item; adds to ERROS for each problem it records.
    void lancaDespesaPedagio(ImportacaoRotas& execucao, const QString& placa, int& erros, const QDate& dataViagem,
                             const QDate& dataFinalViagem, double pedagio, int entregas, double km,
                             double kmInicial, qint64 veiculo, qint64 romaneio);

private:
    // The trip a toll is posted for.
    struct Viagem {
        QString placa;
        qint64 romaneio = 0;
        QVariant veiculo; // null when the plate is unknown
        QDate dataViagem;
        QDate dataFinalViagem;
        int entregas = 0;
        double km = 0;
        double kmInicial = 0;
    };
    qint64 tipoDespesa() const;
    // The manifest's trip expense, rewritten or inserted; its SEQUENCIAL_CONTROLE (null when the
    // insert failed, which REGISTRA records).
    static QVariant gravaLancamentoDespesa(dbengine::Database& banco, const Viagem& viagem, const QVariant& categoria,
                                           const std::function<void(const QString&)>& registra);
    // The trip expense's item of the toll expense type, rewritten or inserted.
    void gravaItemDespesa(ImportacaoRotas& execucao, const QVariant& controle, const QDate& dataOcorrencia,
                          double pedagio, const QVariant& fornecedor) const;

    QVariant tipoDespesa_;
    int codigoEmpresa_ = 0;
};

} // namespace ops
