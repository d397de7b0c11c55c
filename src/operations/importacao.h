#pragma once

#include "dbengine/dataset.h"
#include "operations/operationcontext.h"
#include "operations/resultadoimportacao.h"
#include "operations/retornorotas.h"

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

// The route-import core shared by every route planner's return: a reader turns its input into
// routes with their orders (RetornoRotas); ImportacaoRotas turns each route into a manifest,
// links the orders that pass the checks and records the problems. What a run keeps depends on
// the layout's rules: a return file is all or nothing, the Visilog service's answer keeps what
// was accepted, and a route may carry an import header of its own.
namespace ops {

// How a planner's plate is compared with the stored NUMERO_PLACA.
enum class RegraPlaca {
    HifenViraEspaco,     // trimmed, each hyphen becomes one blank (Pathfind)
    SemHifenSemEspaco,   // trimmed, hyphens and blanks removed (Roadnet)
    SemHifenSemEspacoSemAparar, // hyphens and blanks removed, nothing else (Visilog)
};

QString normalizaPlaca(const QString& placa, RegraPlaca regra);

// What a run keeps.
enum class PoliticaGravacao {
    TudoOuNada,       // one transaction: any error undoes the whole run
    MantemAceitos,    // one transaction committed whatever the errors: what was accepted stays
    CabecalhoPorRota, // each route has its own import header and is committed on its own
};

// Which manifest a route becomes and how its orders are taken.
enum class FormaRetorno {
    // A return file: "PR" manifests with the file's distance and toll, an unknown vehicle left
    // null and every order of its route refused; the manifests go to the sequence adjustment.
    Arquivo,
    // The Visilog service: "TE" manifests with the plate and the vehicle owner's carrier; a route
    // without plate is refused whole, an unknown vehicle is recorded but its orders are linked,
    // and a manifest that kept no order is removed again.
    Visilog,
};

struct RegrasImportacao {
    FormaRetorno forma = FormaRetorno::Arquivo;
    RegraPlaca placa = RegraPlaca::HifenViraEspaco;
    PoliticaGravacao gravacao = PoliticaGravacao::TudoOuNada;
    // Where a problem goes: the run's list only (cut to 250 characters, in recording order), or
    // also RETORNO_ROTEIRIZADOR_INCONSIS at once, the list then being the stored rows of the run,
    // whole, by order number.
    bool inconsistenciasGravadas = false;

    static RegrasImportacao arquivo(RegraPlaca placa) { return {FormaRetorno::Arquivo, placa}; }
    static RegrasImportacao visilog() {
        return {FormaRetorno::Visilog, RegraPlaca::SemHifenSemEspacoSemAparar, PoliticaGravacao::MantemAceitos,
                true};
    }
};

class ImportacaoRotas;

// A route as the run made it.
struct RotaImportada {
    const Rota& rota;
    qint64 romaneio = 0; // the manifest written for it (0: none)
    qint64 veiculo = 0;  // 0 when the plate is unknown
    int pedidosVinculados = 0;
};

// What a layout adds to a run at fixed moments, inside the run's transaction. Each may record
// problems through the run and gives the errors it counted; an exception fails the run.
class EfeitoImportacao {
public:
    virtual ~EfeitoImportacao() = default;
    // Once the route's manifest is written, before its orders.
    virtual int inicioRota(ImportacaoRotas& /*execucao*/, const RotaImportada& /*rota*/) { return 0; }
    // After the route's last order.
    virtual int fimRota(ImportacaoRotas& /*execucao*/, const RotaImportada& /*rota*/) { return 0; }
    // After the last route, before the run is committed or undone.
    virtual void fimExecucao(ImportacaoRotas& /*execucao*/, int /*erros*/) {}
};

class ImportacaoRotas {
public:
    ImportacaoRotas(const OperationContext& contexto, const RegrasImportacao& regras);
    // A return file's run with that plate rule.
    ImportacaoRotas(const OperationContext& contexto, RegraPlaca regra);
    ImportacaoRotas(const ImportacaoRotas&) = delete;
    ImportacaoRotas& operator=(const ImportacaoRotas&) = delete;

    // EFEITO runs at its moments of every later run; it must outlive them.
    void adicionaEfeito(EfeitoImportacao& efeito) { efeitos_.push_back(&efeito); }

    // The header id on success, 0 when the run ended with inconsistencies, -1 on failure; shows
    // the run's message.
    qint64 processaRetorno(const RetornoRotas& retorno);

    // Hands each route, in order, to the function it is given: a reader that yields its routes one
    // at a time, so that a large file's orders are never all held at once.
    using PercorreRotas = std::function<void(const std::function<void(const Rota&)>&)>;
    // As above, with the routes of PERCORRE instead of RETORNO's own.
    qint64 processaRetorno(const RetornoRotas& retorno, const PercorreRotas& percorre);

    // A reader of a return file that hands each route on once read, or only checks the file when
    // given no function (importacaoleitura.h).
    using LeitorRetorno = std::function<RetornoRotas(const QByteArray& bytes, const QString& paginaDeCodigo,
                                                     const std::function<void(Rota&&)>& rotaLida)>;
    // Runs the return file at CAMINHO: a first reading checks the whole file and keeps no route,
    // so that a file that cannot be read whole fails before anything is written; the run then
    // reads it again, one route at a time.
    qint64 processaArquivo(const QString& caminho, const LeitorRetorno& leitor);
    // Ends a run that could not start (its input could not be read): shows the failure message.
    qint64 falha(const QString& erro);

    const ResultadoImportacao& resultado() const { return resultado_; }
    const dbengine::DataSet& inconsistencias() const { return resultado_.inconsistencias; }
    QString mensagem() const { return resultado_.mensagem; }

    // The steps of a run, each inside the run's transaction.
    bool pedidoNaoEhEmpresaCorrente(qint64 romaneio, qint64 pedido, const QString& placa);
    bool pedidoTemRomaneio(qint64 romaneio, qint64 pedido, const QString& placa);
    bool pedidoCancelado(qint64 romaneio, qint64 pedido, const QString& placa);
    // The vehicle's code, or 0 after recording "Veículo não cadastrado.".
    qint64 codigoVeiculo(qint64 romaneio, const QString& placa);
    void limpaInconsistenciaPedido(qint64 romaneio, qint64 pedido);
    void AjustaOrdemPedidos();
    void registraInconsistencia(qint64 romaneio, qint64 pedido, const QString& placa, const QString& texto);

    qint64 proximo(const QString& sequencia);
    // The statement SQL of the run's own steps, kept prepared until the run ends (a run repeats
    // each of them per route or order); its bindings stay until they are bound again. A failure
    // of one fails the run.
    dbengine::Query& comando(const QString& sql);
    const OperationContext& contexto() const { return contexto_; }
    // The run's server date and time, database user and current import header.
    QDateTime dataImportacao() const { return dataImportacao_.toDateTime(); }
    QString usuario() const { return usuario_; }
    qint64 idRetorno() const { return idRetorno_; }

private:
    void importaNumaTransacao(const RetornoRotas& retorno, const PercorreRotas& percorre);
    void importaCadaRota(const RetornoRotas& retorno, const PercorreRotas& percorre);
    int importaRota(const RetornoRotas& retorno, const Rota& rota);
    int importaPedidos(const RetornoRotas& retorno, RotaImportada& importada);
    void iniciaExecucao();
    void gravaCabecalho(const QString& nomeArquivo);
    void criaRomaneio(qint64 romaneio, qint64 veiculo, const Rota& rota, bool ajustaSequencia);
    void criaRomaneioVisilog(qint64 romaneio, qint64 veiculo, const Rota& rota);
    bool pedidoAceito(qint64 romaneio, qint64 veiculo, const Rota& rota, const PedidoRota& pedido);
    void vinculaPedido(qint64 romaneio, const PedidoRota& pedido, bool ordemNoPedido);
    void limpaClausulaIn(int chave);
    void insereClausulaIn(int chave, qint64 numero);
    void gravaInconsistencia(qint64 id, qint64 romaneio, qint64 pedido, const QString& placa,
                             const QString& texto);
    // The run's problems as stored, read back after the run: the whole message, by order number.
    dbengine::DataSet inconsistenciasGravadas();
    void mostraMensagem();
    bool ehArquivo() const { return regras_.forma == FormaRetorno::Arquivo; }

    const OperationContext contexto_; // references only: cheap to hold by value
    const RegrasImportacao regras_;
    std::vector<EfeitoImportacao*> efeitos_; // not owned
    qint64 idRetorno_ = 0;
    QVariant dataImportacao_;
    QString usuario_;
    QVariant fretePadrao_;
    ResultadoImportacao resultado_;
    QHash<QString, std::shared_ptr<dbengine::Query>> comandos_;
};

// A layout's import as its callers see it: one run of the core with the layout's rules, and what
// the run ended with.
class ImportacaoDoLeiaute {
public:
    const ResultadoImportacao& resultado() const { return importacao_.resultado(); }
    const dbengine::DataSet& inconsistencias() const { return importacao_.inconsistencias(); }
    QString mensagem() const { return importacao_.mensagem(); }

protected:
    ImportacaoDoLeiaute(const OperationContext& contexto, const RegrasImportacao& regras)
        : importacao_(contexto, regras) {}

    ImportacaoRotas importacao_;
};

} // namespace ops
