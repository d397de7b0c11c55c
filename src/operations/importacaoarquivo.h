#pragma once

#include "dbengine/dataset.h"
#include "operations/importacao.h"
#include "operations/operationcontext.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

// The readers of the route planners' return files: each turns its file into routes and orders
// and hands them to the route-import core for one all-or-nothing run. A file that cannot be read
// whole (a number that does not convert, a line cut short, a byte outside the workstation's code
// page) fails before anything is written.
namespace ops {

enum class LeituraRetorno { Pathfind, Pathfind14_6, Roadnet };

// The reader of the company's layout: Pathfind (with trip monitoring when
// UTILIZA_MONITORAMENTO_VIAGEM = 1 and LAYOUT_INTEGRACAO = "P"), Roadnet, or none for the others.
std::optional<LeituraRetorno> leituraRetorno(const CompanyContext& empresa);

// Pathfind's fixed-width return: HEADER records begin routes, POLY records carry the drawn path,
// every other line is an order. The company's toll is posted as a trip expense of the fleet module
// when a toll expense type is configured.
class ImportacaoPathfind : private ImportacaoRotas {
public:
    explicit ImportacaoPathfind(const OperationContext& contexto);

    // ID_TIPO_DESPESA_PEDAGIO, set by the caller before the run; 0 (or null) posts no toll.
    QVariant idTipoDespesaPedagio{0};

    // The header id on success, 0 when the run ended with inconsistencies, -1 on failure.
    // CODIGO_EMPRESA is the company of the operation's context.
    qint64 processaRetorno(const QString& caminho, int codigo_empresa);
    // The trip-monitoring order record: route code, route id and point of interest of each order.
    qint64 processaRetorno14_6(const QString& caminho, int codigo_empresa);

    using ImportacaoRotas::inconsistencias;
    using ImportacaoRotas::mensagem;

private:
    qint64 importa(const QString& caminho, int codigo_empresa, bool monitoramento);
    int romaneioCriado(qint64 romaneio, const Rota& rota) override;
    // Posts TOLL as the manifest's trip expense item; adds to ERROS for each problem it records.
    void lancaDespesaPedagio(const QString& placa, int& erros, const QDate& dataViagem,
                             const QDate& dataFinalViagem, double pedagio, int entregas, double km,
                             double kmInicial, int codigo_empresa, qint64 veiculo, qint64 romaneio);
    qint64 tipoDespesaPedagio() const;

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
    // The manifest's trip expense, rewritten or inserted; its SEQUENCIAL_CONTROLE (null when the
    // insert failed, which REGISTRA records).
    QVariant gravaLancamentoDespesa(const Viagem& viagem, const QVariant& categoria,
                                    const std::function<void(const QString&)>& registra);
    // The trip expense's item of the toll expense type, rewritten or inserted.
    void gravaItemDespesa(const QVariant& controle, const QDate& dataOcorrencia, double pedagio,
                          const QVariant& fornecedor);

    int codigoEmpresa_ = 0;
};

// Roadnet's return: one order a line, fields separated by ";"; a change of the route number
// begins a new manifest.
class ImportacaoRoadnet : private ImportacaoRotas {
public:
    explicit ImportacaoRoadnet(const OperationContext& contexto);

    // Set by the caller like Pathfind's; Roadnet posts no toll.
    QVariant idTipoDespesaPedagio{0};

    // As Pathfind's; the company is the context's.
    qint64 processaRetorno(const QString& caminho, int codigo_empresa);

    using ImportacaoRotas::inconsistencias;
    using ImportacaoRotas::mensagem;
};

// One "Processar Retorno" of a file layout, as the dispatcher runs it: the reader of LEITURA with
// the company's toll expense type, over the context's company.
struct ResultadoImportacao {
    qint64 resultado = -1; // header id, 0 after inconsistencies, -1 after a failure
    dbengine::DataSet inconsistencias;
};
ResultadoImportacao importaArquivoRetorno(const OperationContext& contexto, LeituraRetorno leitura,
                                          const QString& caminho);

} // namespace ops
