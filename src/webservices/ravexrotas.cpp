#include "webservices/ravexrotas.h"

#include "dbengine/database.h"
#include "dbengine/dialect.h"
#include "dbengine/query.h"
#include "operations/importacao.h"
#include "operations/memo.h"
#include "operations/transaction.h"
#include "session/sessionutils.h"
#include "webservices/execucaointegracao.h"
#include "webservices/logintegracao.h"
#include "webservices/operacaoabortada.h"
#include "webservices/ravexrotasleitura.h"
#include "webservices/registro.h"
#include "webservices/segredos.h"
#include "webservices/valoresravex.h"

#include <vector>

namespace webservices {

namespace {

using dbengine::Query;

const QString recursoRotas = QStringLiteral("obterRotas");
const QString recursoItens = QStringLiteral("obterItensRota");
const QString fechamentoFalha = QStringLiteral(", verifique no console de integração");
const QString rotasPendente = QStringLiteral("Atualização de Rotas Pendente");
const QString itensPendente = QStringLiteral("Atualização de Ítens Rotas Pendente");
constexpr qint64 tamanhoMaximoResposta = 4 * 1024 * 1024;

// A route on its way in: the numbers drawn for it and whether its header and manifest exist yet.
struct RotaEmImportacao {
    RotaRavex rota{};
    qint64 romaneio = 0;
    qint64 idRetorno = 0;
    qint64 veiculo = 0;
    QString fretePadrao{};
    bool gravada = false;
};

// The statements run once per order of a retrieval, prepared once for the run.
struct ComandosPedido {
    Query pedido;
    Query romaneio;
    Query vinculo;
    Query atualizacao;

    explicit ComandosPedido(dbengine::Database& database);
};

// What a retrieval keeps from its start to its end.
struct ExecucaoRotas {
    SessaoIntegracao& sessao;
    qint64 idApi = 0;
    QString usuario;  // the database user who links the orders
    GravadorLog log;  // one row per order
    ComandosPedido comandos;

    ExecucaoRotas(SessaoIntegracao& sessaoIntegracao, qint64 api)
        : sessao(sessaoIntegracao)
        , idApi(api)
        , usuario(session::UsuarioBanco())
        , log(sessaoIntegracao.database, true)
        , comandos(sessaoIntegracao.database) {}
};

void exibe(SessaoIntegracao& sessao, const QString& texto, ops::CorMemo cor) {
    MemoProtegido(sessao.memo, sessao.cliente.mascara()).exibirLog(texto, cor);
}

// A GET of the retrieval: its step's progress and failure texts.
RequisicaoIntegracao consultaRavex(const QString& recurso, const QString& progresso, const QString& pendente,
                                   const QString& textoFalha) {
    RequisicaoIntegracao requisicao;
    requisicao.progresso = progresso;
    requisicao.recurso = recurso;
    requisicao.metodo = net::HttpRequest::Method::Get;
    requisicao.identificadorPendente = pendente;
    requisicao.textoFalha = textoFalha;
    requisicao.fechamentoFalha = fechamentoFalha;
    return requisicao;
}

// The step's failure, as the shared request reports a refused answer: the state keeps the status,
// the JSON sent and the pending step, the memo shows the reason in red, and the run ends.
[[noreturn]] void falhaEtapa(SessaoIntegracao& sessao, const RequisicaoIntegracao& requisicao, int status,
                             const QString& texto) {
    sessao.estado.recurso = requisicao.recurso;
    sessao.estado.statusCode = status;
    sessao.estado.jsonEnvio = sessao.cliente.mascara().aplica(QString::fromStdString(requisicao.corpo.dump()));
    sessao.estado.identificador = requisicao.identificadorPendente;
    sessao.estado.erro = true;
    exibe(sessao, requisicao.textoFalha + texto + requisicao.fechamentoFalha, ops::CorMemo::Vermelho);
    throw OperacaoAbortada();
}

// A GET whose answer is read whole before anything is written: the shared request's progress,
// resource, URL and success test, with its effect (EFEITOBANCO) the reading of the answer. An
// error while reading takes the failure path like a refused answer. No success line nor log row:
// the retrieval logs each order and its own end.
RespostaIntegracao consulta(SessaoIntegracao& sessao, qint64 idApi, const RequisicaoIntegracao& requisicao) {
    sessao.estado.recurso = requisicao.recurso;
    exibe(sessao, requisicao.progresso, ops::CorMemo::Preto);
    MemoProtegido memo(sessao.memo, sessao.cliente.mascara());
    const std::optional<RecursoIntegracao> recurso =
        consultaRecurso(sessao.database, idApi, requisicao.recurso, memo, sessao.estado);
    if (!recurso)
        throw OperacaoAbortada();
    const QString url = substituiMarcadores(recurso->recurso, requisicao.marcadores) + requisicao.sufixoUrl;
    net::HttpRequest pedido =
        net::jsonRequest(requisicao.metodo, url, QByteArray::fromStdString(requisicao.corpo.dump()));
    pedido.maxBodyBytes = tamanhoMaximoResposta;
    RespostaIntegracao resposta;
    try {
        const net::HttpResponse recebida = sessao.cliente.envia(pedido);
        resposta.status = recebida.status;
        resposta.texto = recebida.text();
        if (requisicao.sucesso(resposta)) {
            sessao.estado.statusCode = resposta.status;
            requisicao.efeitoBanco(resposta);
            return resposta;
        }
    } catch (const std::exception& erro) {
        resposta.texto = QString::fromUtf8(erro.what());
    }
    falhaEtapa(sessao, requisicao, resposta.status, resposta.texto);
}

// The answer's "id" (getCamposJsonString), the key of the log rows it leads to: empty, or a Ravex id.
QString chaveResposta(const RespostaIntegracao& resposta) {
    const QString chave = resposta.campo(QStringLiteral("id"));
    if (!chave.isEmpty() && !idRavexValido(chave))
        throw RespostaRotasInvalida("o campo id da resposta não é um identificador válido");
    return chave;
}

// An answer read whole: its records and its key.
template <typename Registro>
struct RespostaLida {
    RespostaIntegracao resposta;
    std::vector<Registro> registros;
    QString chave;
};

// REQUISICAO sent and its answer read by LE before anything is written.
template <typename Registro>
RespostaLida<Registro> consultaLida(SessaoIntegracao& sessao, qint64 idApi, RequisicaoIntegracao requisicao,
                                    std::vector<Registro> (*le)(const QByteArray&)) {
    RespostaLida<Registro> lida;
    requisicao.efeitoBanco = [&lida, le](const RespostaIntegracao& resposta) {
        lida.registros = le(resposta.texto.toUtf8());
        lida.chave = chaveResposta(resposta);
    };
    lida.resposta = consulta(sessao, idApi, requisicao);
    return lida;
}

void registraLog(ExecucaoRotas& execucao, const QString& recurso, const QString& identificador,
                 const RespostaIntegracao& resposta, const QString& chave) {
    ChamadaLog chamada;
    chamada.recurso = recurso;
    chamada.tipo = TipoLog::Inclusao;
    chamada.identificador = identificador;
    chamada.resposta = resposta.texto;
    chamada.enviado = QStringLiteral("{}");
    chamada.chave = chave;
    chamada.status = resposta.status;
    chamada.idApi = execucao.idApi;
    execucao.log.grava(chamada, execucao.sessao.cliente.mascara());
}

// The period asked for: one day from the resource's pointer (its last logged exchange), or from
// the server's now less a day when it has none.
QString sufixoPeriodo(SessaoIntegracao& sessao, qint64 idApi) {
    const std::optional<RecursoIntegracao> recurso = buscaRecurso(sessao.database, idApi, recursoRotas);
    QDateTime inicio = recurso ? lePonteiro(recurso->dataInicial) : QDateTime();
    if (!inicio.isValid())
        inicio = session::DataHoraServidor().addDays(-1);
    return QStringLiteral("pDataInicial=") + net::urlEncoded(textoDataRavex(inicio)) +
           QStringLiteral("&pDataFinal=") + net::urlEncoded(textoDataRavex(inicio.addDays(1)));
}

QString fretePadrao(SessaoIntegracao& sessao) {
    const QVariant frete =
        Query(sessao.database, "SELECT FRETE_PADRAO FROM VORTA_VEN.PARAMETROS WHERE CODIGO_EMPRESA = :EMPRESA")
            .bind("EMPRESA", sessao.codigoEmpresa)
            .scalar();
    const QString texto = frete.toString().trimmed();
    return texto.isEmpty() ? QStringLiteral("0") : texto;
}

// The route's plate matches no active vehicle: recorded as an inconsistency of the manifest
// number drawn for it, and the run ends.
[[noreturn]] void veiculoNaoCadastrado(SessaoIntegracao& sessao, const RotaEmImportacao& importacao) {
    ops::TransactionGuard transacao(sessao.database);
    Query(sessao.database, R"(
INSERT INTO VORTA_VEN.RETORNO_ROTEIRIZADOR_INCONSIS (ID_INCONSISTENCIA, SEQUENCIAL_ROMANEIO, SEQUENCIAL_PEDIDO,
  DESCRICAO_INCONSISTENCIA, CODIGO_EMPRESA, DATA_IMPORTACAO, PLACA)
VALUES (:ID, :ROMANEIO, 0, :TEXTO, :EMPRESA, :DATA, :PLACA))")
        .bind("ID", qint64(Sequence(QStringLiteral("VORTA_VEN.SQ_RETORNO_ROTEIRIZADOR_INCON"))))
        .bind("ROMANEIO", importacao.romaneio)
        .bind("TEXTO", QStringLiteral("Veículo não cadastrado."))
        .bind("EMPRESA", sessao.codigoEmpresa)
        .bind("DATA", session::DataHoraServidor())
        .bind("PLACA", importacao.rota.placa)
        .exec();
    transacao.commit();
    sessao.estado.recurso = recursoRotas;
    sessao.estado.identificador = rotasPendente;
    sessao.estado.erro = true;
    exibe(sessao, QStringLiteral("Atenção! Veículo não cadastrado") + fechamentoFalha, ops::CorMemo::Vermelho);
    throw OperacaoAbortada();
}

ComandosPedido::ComandosPedido(dbengine::Database& database)
    : pedido(database, QStringLiteral("SELECT SEQUENCIAL_ROMANEIO, SITUACAO FROM VORTA_VEN.PEDIDO"
                                      " WHERE SEQUENCIAL_PEDIDO = :PEDIDO AND CODIGO_EMPRESA = :EMPRESA") +
                           // The order's row stays locked until the route's transaction ends, so a
                           // concurrent retrieval waits and then sees the link.
                           (database.dialect().engine() == dbengine::Engine::PostgreSQL
                                ? QStringLiteral(" FOR UPDATE")
                                : QString()))
    , romaneio(database, QStringLiteral("SELECT COUNT(*) FROM VORTA_VEN.ROMANEIO WHERE SEQUENCIAL_ROMANEIO = :ROMANEIO"))
    , vinculo(database, QStringLiteral(R"(
INSERT INTO VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO (ID_RETORNO_ROTEIRIZADOR_PEDIDO, ID_RETORNO_ROTEIRIZADOR,
  CODIGO_EMPRESA, PLACA, ORDEM_CARREGAMENTO, SEQUENCIAL_PEDIDO)
VALUES (VORTA_VEN.SQ_RETORNO_ROTEIRIZADOR_PEDIDO.NEXTVAL, :RETORNO, :EMPRESA, :PLACA, :ORDEM, :PEDIDO))"))
    , atualizacao(database, QStringLiteral(R"(
UPDATE VORTA_VEN.PEDIDO SET SEQUENCIAL_ROMANEIO = :ROMANEIO, USUARIO_INCLUSAO_ROMANEIO = :USUARIO,
  DATA_INCLUSAO_ROMANEIO = SYSDATE
WHERE SEQUENCIAL_PEDIDO = :PEDIDO AND CODIGO_EMPRESA = :EMPRESA)")) {
    // A failure ends the route's transaction (rolled back whole), so no savepoint of their own.
    for (Query* comando : {&pedido, &romaneio, &vinculo, &atualizacao})
        comando->keepPrepared().failureEndsTransaction();
}

// Why the company's order may not join a manifest, or nothing.
std::optional<QString> motivoRecusa(ExecucaoRotas& execucao, qint64 pedido) {
    ComandosPedido& comandos = execucao.comandos;
    const dbengine::DataSet linha =
        comandos.pedido.bind("PEDIDO", pedido).bind("EMPRESA", execucao.sessao.codigoEmpresa).open();
    if (linha.isEmpty())
        return QStringLiteral("Pedido não é da empresa corrente");
    const QVariant romaneio = linha.value(0, "SEQUENCIAL_ROMANEIO");
    if (!romaneio.isNull() && comandos.romaneio.bind("ROMANEIO", romaneio).scalar().toLongLong() > 0)
        return QStringLiteral("Pedido já está vinculado a um romaneio");
    const QString situacao = linha.value(0, "SITUACAO").toString();
    if (situacao == QLatin1String("C") || situacao == QLatin1String("R"))
        return QStringLiteral("Pedido cancelado");
    return std::nullopt;
}

// The route's header, its id drawn now, and its manifest, written with its first accepted order.
void gravaCabecalhoERomaneio(ExecucaoRotas& execucao, RotaEmImportacao& importacao) {
    SessaoIntegracao& sessao = execucao.sessao;
    importacao.idRetorno = qint64(Sequence(QStringLiteral("VORTA_VEN.SQ_RETORNO_ROTEIRIZADOR")));
    const QDateTime agora = session::DataHoraServidor();
    Query(sessao.database, R"(
INSERT INTO VORTA_VEN.RETORNO_ROTEIRIZADOR (ID_RETORNO_ROTEIRIZADOR, CODIGO_EMPRESA, DATA_IMPORTACAO, NOME_ARQUIVO,
  SITUACAO) VALUES (:ID, :EMPRESA, :DATA, :NOME, 'F'))")
        .bind("ID", importacao.idRetorno)
        .bind("EMPRESA", sessao.codigoEmpresa)
        .bind("DATA", agora)
        .bind("NOME", QStringLiteral("Retorno Integração RAVEX"))
        .exec();
    Query(sessao.database, R"(
INSERT INTO VORTA_VEN.ROMANEIO (SEQUENCIAL_ROMANEIO, ID_INTEGRACAO_RAVEX, ID_RETORNO_ROTEIRIZADOR, CODIGO_EMPRESA,
  EXPORTACAO, EXPEDIDO, VALOR_FRETE, POSSUI_ROMANEIO_TRANSBORDO, KM_INICIAL, VALE, SOBRA, EM_EXPEDICAO,
  IMPRESSO_FATURAMENTO, IMPRESSO_ESTOQUE, NAO_POSSUI_BO, NAO_POSSUI_CHEQUE, PAGAR_DESCARGA, PAGAR_ENTREGA,
  DESPESA_ADICIONAL_FRETE, EXPEDICAO_PALM, VALOR_PEDAGIO, TIPO_TRANSPORTE, LIBERADO, LOCAL_EXPEDICAO,
  CODIGO_MODALIDADE_FRETE, FRETE, DATA, DATA_SAIDA, KM_FINAL, USUARIO_VISTO, CODIGO_VEICULO)
VALUES (:ROMANEIO, :ID_RAVEX, :RETORNO, :EMPRESA, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'PR', 1, 'L',
  :MODALIDADE, 'E', :DATA, :SAIDA, :KM, :USUARIO, :VEICULO))")
        .bind("ROMANEIO", importacao.romaneio)
        .bind("ID_RAVEX", importacao.rota.id)
        .bind("RETORNO", importacao.idRetorno)
        .bind("EMPRESA", sessao.codigoEmpresa)
        .bind("MODALIDADE", importacao.fretePadrao)
        .bind("DATA", agora)
        .bind("SAIDA", agora)
        .bind("KM", importacao.rota.distanciaKm)
        .bind("USUARIO", execucao.usuario)
        .bind("VEICULO", importacao.veiculo)
        .exec();
}

void vinculaPedido(ExecucaoRotas& execucao, const RotaEmImportacao& importacao, const ItemRotaRavex& item) {
    ComandosPedido& comandos = execucao.comandos;
    comandos.vinculo.bind("RETORNO", importacao.idRetorno)
        .bind("EMPRESA", execucao.sessao.codigoEmpresa)
        .bind("PLACA", importacao.rota.placa)
        .bind("ORDEM", item.ordemCarregamento)
        .bind("PEDIDO", item.pedido)
        .exec();
    comandos.atualizacao.bind("ROMANEIO", importacao.romaneio)
        .bind("USUARIO", execucao.usuario)
        .bind("PEDIDO", item.pedido)
        .bind("EMPRESA", execucao.sessao.codigoEmpresa)
        .exec();
}

// One order of the route, inside the route's transaction: accepted, it is linked (with the route's
// header and manifest when it is the first) and logged; refused, nothing of it is written but its
// memo line and its log row.
bool importaPedido(ExecucaoRotas& execucao, RotaEmImportacao& importacao, const ItemRotaRavex& item,
                   const RespostaIntegracao& resposta, const QString& chave) {
    if (const std::optional<QString> recusa = motivoRecusa(execucao, item.pedido)) {
        exibe(execucao.sessao, *recusa, ops::CorMemo::Vermelho);
        registraLog(execucao, recursoItens, itensPendente, resposta, chave);
        return false;
    }
    if (!importacao.gravada)
        gravaCabecalhoERomaneio(execucao, importacao);
    importacao.gravada = true;
    vinculaPedido(execucao, importacao, item);
    registraLog(execucao, recursoItens, QStringLiteral("Atualização de Ítens Rotas Concluído"), resposta, chave);
    return true;
}

// The route's orders, each in turn, in one transaction committed once they were all looked at: the
// orders accepted stay linked to a header and manifest that exist, a route without an accepted
// order leaves neither, and an error on the way undoes the route whole. True when every order was
// accepted.
bool obterItensRota(ExecucaoRotas& execucao, RotaEmImportacao& importacao) {
    SessaoIntegracao& sessao = execucao.sessao;
    RequisicaoIntegracao requisicao =
        consultaRavex(recursoItens, QStringLiteral("Localizando Ítens Rotas..."), itensPendente,
                      QStringLiteral("Atenção! Falha na Atualização de Ítens Rotas - "));
    requisicao.marcadores = {{QStringLiteral(":id_rota"), importacao.rota.id}};
    const RespostaLida<ItemRotaRavex> itens = consultaLida(sessao, execucao.idApi, requisicao, leItensRotaRavex);
    bool todosAceitos = true;
    ops::TransactionGuard transacao(sessao.database);
    for (const ItemRotaRavex& item : itens.registros)
        todosAceitos = importaPedido(execucao, importacao, item, itens.resposta, itens.chave) && todosAceitos;
    transacao.commit();
    if (importacao.gravada)
        sessao.retornosImportados.append(importacao.idRetorno);
    return todosAceitos;
}

// One route: its manifest number drawn and its vehicle found, then its orders. False when an
// order was refused.
bool importaRota(ExecucaoRotas& execucao, const RotaRavex& rota) {
    SessaoIntegracao& sessao = execucao.sessao;
    exibe(sessao, QStringLiteral("Iniciando Roteirização"), ops::CorMemo::Preto);
    RotaEmImportacao importacao{rota};
    importacao.fretePadrao = fretePadrao(sessao);
    sessao.sequencialRomaneio = Sequence(QStringLiteral("VORTA_VEN.SQ_ROMANEIO"));
    importacao.romaneio = qint64(sessao.sequencialRomaneio);
    const std::optional<qint64> veiculo = BuscaVeiculoPlaca(sessao.database, rota.placa);
    if (!veiculo)
        veiculoNaoCadastrado(sessao, importacao);
    importacao.veiculo = *veiculo;
    if (!obterItensRota(execucao, importacao))
        return false;
    exibe(sessao, QStringLiteral("Roteirização id: ") + rota.id + QStringLiteral(" concluída..."),
          ops::CorMemo::Verde);
    return true;
}

} // namespace

std::optional<qint64> BuscaVeiculoPlaca(dbengine::Database& database, const QString& placa) {
    const QVariant codigo = Query(database, R"(
SELECT E.CODIGO_EQUIPAMENTO
FROM VORTA_FRO.EQUIPAMENTO E
LEFT JOIN VORTA_FIS.BEM B ON B.CODIGO_BEM = E.CODIGO_BEM
LEFT JOIN VORTA_FRO.MODELO M ON M.CODIGO_MODELO = E.CODIGO_MODELO
WHERE REPLACE(TRIM(E.NUMERO_PLACA), '-', ' ') = :PLACA AND E.ATIVO_INATIVO = 'A'
ORDER BY E.CODIGO_EQUIPAMENTO)")
                                .bind("PLACA", ops::normalizaPlaca(placa, ops::RegraPlaca::HifenViraEspaco))
                                .scalar();
    return codigo.isNull() ? std::nullopt : std::optional(codigo.toLongLong());
}

void RetornoRotasRavex(SessaoIntegracao& sessao, const ParametrosIntegracao&, qint64 idApi) {
    sessao.retornosImportados.clear();
    sessao.retornoInterrompido = false;
    RequisicaoIntegracao requisicao = consultaRavex(recursoRotas, QStringLiteral("Localizando Rotas"), rotasPendente,
                                                    QStringLiteral("Atenção! Falha na Atualização de Rotas - "));
    requisicao.sufixoUrl = sufixoPeriodo(sessao, idApi);
    const RespostaLida<RotaRavex> rotas = consultaLida(sessao, idApi, requisicao, leRotasRavex);
    if (rotas.registros.empty()) {
        exibe(sessao, QStringLiteral("Nenhuma Roteirização Disponível..."), ops::CorMemo::Destaque);
    } else {
        exibe(sessao, QStringLiteral("Rotas Localizadas"), ops::CorMemo::Preto);
    }
    ExecucaoRotas execucao(sessao, idApi);
    for (const RotaRavex& rota : rotas.registros) {
        if (!importaRota(execucao, rota)) {
            sessao.retornoInterrompido = true;
            return;
        }
    }
    registraLog(execucao, recursoRotas, QStringLiteral("Rotas finalizada e Concluído"), rotas.resposta,
                rotas.chave);
}

} // namespace webservices
