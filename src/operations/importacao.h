#pragma once

#include "dbengine/dataset.h"
#include "operations/operationcontext.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace dbengine {
class Query;
}

// The route-import core shared by every route planner's return: a reader turns its file into
// routes with their orders (RetornoRotas); ImportacaoRotas turns each route into a manifest,
// links the orders that pass the checks and keeps the problems in an in-memory list. A run is
// one transaction, all or nothing, the stored file and the sequence adjustment included.
namespace ops {

// How a planner's plate is compared with the stored NUMERO_PLACA.
enum class RegraPlaca {
    HifenViraEspaco,   // trimmed, each hyphen becomes one blank (Pathfind)
    SemHifenSemEspaco, // trimmed, hyphens and blanks removed (Roadnet)
};

QString normalizaPlaca(const QString& placa, RegraPlaca regra);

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
};

struct RetornoRotas {
    QString nomeArquivo; // stored without its folder
    QByteArray arquivo;  // the whole file, byte for byte
    std::vector<Rota> rotas;
    // Whether the loading position goes to the order row too, or only to its link (the sequence
    // adjustment then numbers the orders from the link).
    bool ordemNoPedido = true;
    // Whether the manifests are handed to the sequence adjustment (scratch key 2).
    bool ajustaSequencia = true;
    // When set, a run with errors ends with this message and -1 instead of the list.
    QString mensagemSeHouverErros;
};

class ImportacaoRotas {
public:
    ImportacaoRotas(const OperationContext& contexto, RegraPlaca regra);
    virtual ~ImportacaoRotas() = default;
    ImportacaoRotas(const ImportacaoRotas&) = delete;
    ImportacaoRotas& operator=(const ImportacaoRotas&) = delete;

    // The header id on success, 0 when the run ended with inconsistencies, -1 on failure; shows
    // the run's message. Nothing of a run that did not succeed remains in the database.
    qint64 processaRetorno(const RetornoRotas& retorno);

    // Hands each route, in order, to the function it is given: a reader that yields its routes one
    // at a time, so that a large file's orders are never all held at once.
    using PercorreRotas = std::function<void(const std::function<void(const Rota&)>&)>;
    // As above, with the routes of PERCORRE instead of RETORNO's own.
    qint64 processaRetorno(const RetornoRotas& retorno, const PercorreRotas& percorre);

    // The run's problems: ID_INCONSISTENCIA, SEQUENCIAL_ROMANEIO, SEQUENCIAL_PEDIDO, PLACA,
    // DESCRICAO_INCONSISTENCIA (at most 250 characters), CODIGO_EMPRESA, DATA_IMPORTACAO, in recording order.
    const dbengine::DataSet& inconsistencias() const { return inconsistencias_; }
    QString mensagem() const { return mensagem_; }

    // The steps of a run, each inside the run's transaction.
    bool pedidoNaoEhEmpresaCorrente(qint64 romaneio, qint64 pedido, const QString& placa);
    bool pedidoTemRomaneio(qint64 romaneio, qint64 pedido, const QString& placa);
    bool pedidoCancelado(qint64 romaneio, qint64 pedido, const QString& placa);
    // The vehicle's code, or 0 after recording "Veículo não cadastrado.".
    qint64 codigoVeiculo(qint64 romaneio, const QString& placa);
    void limpaInconsistenciaPedido(qint64 romaneio, qint64 pedido);
    void AjustaOrdemPedidos();

protected:
    // A layout's own work once a route's manifest is written, inside the run; gives the number
    // of errors it counted. An exception fails the run.
    virtual int romaneioCriado(qint64 /*romaneio*/, const Rota& /*rota*/) { return 0; }
    // Ends a run that could not start (the file could not be read): shows the failure message.
    qint64 falha(const QString& erro);
    // A reader of a return file that hands each route on once read, or only checks the file when
    // given no function (importacaoleitura.h).
    using LeitorRetorno = std::function<RetornoRotas(const QByteArray& bytes, const QString& paginaDeCodigo,
                                                     const std::function<void(Rota&&)>& rotaLida)>;
    // Runs the return file at CAMINHO: a first reading checks the whole file and keeps no route,
    // so that a file that cannot be read whole fails before anything is written; the run then
    // reads it again, one route at a time.
    qint64 processaArquivo(const QString& caminho, const LeitorRetorno& leitor);

    void registraInconsistencia(qint64 romaneio, qint64 pedido, const QString& placa, const QString& texto);
    qint64 proximo(const QString& sequencia);
    // The statement SQL of the run's own steps, kept prepared until the run ends (a run repeats
    // each of them per route or order); its bindings stay until they are bound again. A failure
    // of one fails the run.
    dbengine::Query& comando(const QString& sql);
    const OperationContext& contexto() const { return contexto_; }
    // The run's server date and time and database user.
    QDateTime dataImportacao() const { return dataImportacao_.toDateTime(); }
    QString usuario() const { return usuario_; }

private:
    int importaRotas(const RetornoRotas& retorno, const PercorreRotas& percorre);
    void criaRomaneio(qint64 romaneio, qint64 veiculo, const Rota& rota, bool ajustaSequencia);
    bool pedidoAceito(qint64 romaneio, qint64 veiculo, const Rota& rota, const PedidoRota& pedido);
    void vinculaPedido(qint64 romaneio, const PedidoRota& pedido, bool ordemNoPedido);
    void limpaClausulaIn(int chave);
    void insereClausulaIn(int chave, qint64 numero);

    const OperationContext contexto_; // references only: cheap to hold by value
    const RegraPlaca regra_;
    qint64 idRetorno_ = 0;
    QVariant dataImportacao_;
    QString usuario_;
    QString fretePadrao_;
    dbengine::DataSet inconsistencias_;
    QString mensagem_;
    QHash<QString, std::shared_ptr<dbengine::Query>> comandos_;
};

} // namespace ops
