// The two Ravex 2.0 runs of the monitoring screen in the 200,000-order database (benchdata.h), on
// SQLite and, when ROTEIRIZACAO_TEST_PG names a server, on PostgreSQL, against a ravex-sim started
// beside the benchmark (the program next to it) on a free loopback port with a random account.
// For the runs, company 1 is set up as a Ravex company (layout 4, integration letter X, a unit id)
// with its own API account whose resources point at the simulator; the parameters, the account and
// everything the runs wrote are put back afterwards, so the database is left as it was.
//
// SendOrders/...: 200 of the company's newest orders with 10 items each or as near to 10 as the
// database has (the demonstration orders have at most 6; counter items), none of whose records
// (customer types, customers, products, the orders and their items) Ravex knows: their Ravex ids
// and integration rows are cleared before each run (not timed). A run is one login, then the order
// run once per order over one shared client, as the command line does. Its floor: every request
// of the run (method, address, body, token) sent again, in the same order, by one new
// net::CurlClient that keeps its connection to the simulator; and a second floor, the same requests
// each followed by the one durable commit an answered request needs (a record's id and its log row,
// statements prepared once).
// Counters: ms, requests, ms_per_request, floor_ms_per_request, ratio, floor_commit_ms_per_request,
// ratio_commit.
//
// RetrieveRoutes/...: the route retrieval of 400 routes holding 10,000 of the company's orders that
// could be routed now, on its active vehicles, served from the simulator's route table (undated,
// so every period gets them). Each run is undone afterwards by the server's DESFAZER_ROTEIRIZADOS
// and its log rows deleted (not timed). Its floor: the statements and commits no retrieval can do
// without, as prepared statements: per route the header and manifest inserts, per order the three
// order checks (company, already linked, cancelled), the link insert, the order update and the
// log row insert, and a commit per route; undone the same way.
// Counters: ms, floor_ms, ratio, peak_MB (the process's peak resident memory during the run).
//
// On PostgreSQL the tables the runs change are vacuumed before each run (not timed).
#include "benchdata.h"
#include "dbengine/dialect.h"
#include "dbengine/query.h"
#include "hostdb/retornosdemo.h"
#include "net/curlclient.h"
#include "operations/memo.h"
#include "ui/interaction/interaction.h"
#include "webservices/clienteintegracao.h"
#include "webservices/despachantes.h"
#include "webservices/estadointegracao.h"
#include "webservices/parametrosintegracao.h"
#include "webservices/sessaointegracao.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace bench;
using dbengine::Database;
using dbengine::Query;

constexpr int empresaRavex = 1;
constexpr int pedidosEnvio = 200;
constexpr int itensPorPedido = 10;
constexpr int pedidosRotas = 10000;
constexpr int rotasRavex = 400;

const QString nomeRecursoRotas = QStringLiteral("obterRotas");

// A fresh random text for the simulator's account: no fixed credential anywhere.
QString credencialNova() {
    QString texto;
    for (int i = 0; i < 24; ++i)
        texto += QChar(u'a' + char16_t(QRandomGenerator::system()->bounded(26)));
    return texto;
}

qint64 proximaChave(Database& database, const QString& coluna, const QString& tabela) {
    return Query(database, "SELECT COALESCE(MAX(" + coluna + "), 0) + 1 FROM " + tabela)
        .scalar()
        .toLongLong();
}

qint64 maiorChave(Database& database, const QString& coluna, const QString& tabela) {
    return proximaChave(database, coluna, tabela) - 1;
}

// Every run starts from tables without the dead row versions of the previous one: on PostgreSQL
// they would make each run slower than the one before.
void arruma(Database& database) {
    if (database.dialect().engine() == dbengine::Engine::PostgreSQL)
        Query(database, "VACUUM ANALYZE VORTA_VEN.PEDIDO, VORTA_VEN.ITEM_PEDIDO, VORTA_VEN.PRODUTO,"
                        " VORTA_FIN.CLIENTE, VORTA_FIN.TIPO_CLIENTE, VORTA_VEN.PEDIDO_INTEGRACAO,"
                        " VORTA_VEN.ROMANEIO, VORTA_VEN.RETORNO_ROTEIRIZADOR,"
                        " VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO, VORTA_MAT.INTEGRACAO_LOG")
            .exec();
}

// ravex-sim under a random account (the password in its environment), on a free loopback port;
// stopped on destruction.
class ServicoRavex {
public:
    ServicoRavex(const QString& usuario, const QString& senha, const QStringList& extras) {
        const QString pronto = pasta_.filePath(QStringLiteral("ready"));
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QStringLiteral("RAVEX_SIM_PASSWORD"), senha);
        processo_.setProcessEnvironment(ambiente);
        processo_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        processo_.setStandardOutputFile(QProcess::nullDevice());
        processo_.start(QCoreApplication::applicationDirPath() + QStringLiteral("/ravex-sim"),
                        QStringList{"--user", usuario, "--http-port", "0", "--ready-file", pronto} + extras);
        QElapsedTimer espera;
        espera.start();
        while (!QFile::exists(pronto) && espera.elapsed() < 15000 &&
               processo_.state() != QProcess::NotRunning)
            QThread::msleep(50);
        QFile lido(pronto);
        if (!lido.open(QIODevice::ReadOnly))
            throw dbengine::DatabaseError(QStringLiteral("ravex-sim did not start"));
        endereco_ = QString::fromUtf8(lido.readLine()).trimmed();
    }
    ~ServicoRavex() {
        processo_.terminate();
        processo_.waitForFinished(10000);
    }
    ServicoRavex(const ServicoRavex&) = delete;
    ServicoRavex& operator=(const ServicoRavex&) = delete;

    QString endereco() const { return endereco_; }

private:
    QTemporaryDir pasta_;
    QProcess processo_;
    QString endereco_;
};

// The company set up as a Ravex company with an API account of its own reaching SERVICO: its
// resources as the demo registers them. On destruction the company's parameters are put back and
// the account, its resources and every log row written meanwhile are deleted.
class ContaRavex {
public:
    ContaRavex(Database& database, int empresa, const QString& usuario, const QString& senha,
               const QString& servico)
        : database_(database)
        , empresa_(empresa) {
        const dbengine::DataSet antes =
            Query(database,
                  "SELECT LAYOUT_EXPORTACAO_DADOS, LAYOUT_INTEGRACAO, ID_API_RAVEX, ID_EMPRESA_RAVEX"
                  " FROM VORTA_VEN.PARAMETROS WHERE CODIGO_EMPRESA = :E")
                .bind("E", empresa)
                .open();
        if (antes.rowCount() != 1)
            throw dbengine::DatabaseError(QStringLiteral("company %1 has no parameters").arg(empresa));
        for (const char* coluna : colunasParametros)
            parametrosAntes_.push_back(antes.value(0, QLatin1String(coluna)));
        ultimoLog_ = maiorChave(database, "ID_INTEGRACAO_LOG", "VORTA_MAT.INTEGRACAO_LOG");
        idApi_ = proximaChave(database, "ID_INTEGRACAO_API", "VORTA_MAT.INTEGRACAO_API");
        primeiroRecurso_ = proximaChave(database, "ID_INTEGRACAO_RECURSO", "VORTA_MAT.INTEGRACAO_RECURSO");

        database.startTransaction();
        Query(database, "INSERT INTO VORTA_MAT.INTEGRACAO_API (ID_INTEGRACAO_API, NOME, USUARIO, SENHA)"
                        " VALUES (:ID, :NOME, :USUARIO, :SENHA)")
            .bind("ID", idApi_)
            .bind("NOME", QStringLiteral("Ravex"))
            .bind("USUARIO", usuario)
            .bind("SENHA", senha)
            .exec();
        const std::vector<std::pair<QString, const char*>> recursos{
            {"Authenticate", "/oauth/token"},
            {"enviarGrupoReferencia", "/api/v1/grupos-referencia"},
            {"enviarPontoReferencia", "/api/v1/pontos-referencia"},
            {"enviarProdutos", "/api/v1/produtos"},
            {"enviarPedido", "/api/v1/pedidos"},
            {"enviarItensPedido", "/api/v1/pedidos/:id_pedido/itens"},
            {nomeRecursoRotas, "/api/v1/rotas?"},
            {"obterItensRota", "/api/v1/rotas/:id_rota/itens"},
        };
        for (const auto& [nome, caminho] : recursos) {
            const qint64 id = primeiroRecurso_ + recursos_++;
            Query(database,
                  "INSERT INTO VORTA_MAT.INTEGRACAO_RECURSO (ID_INTEGRACAO_RECURSO, ID_INTEGRACAO_API,"
                  " NOME_RECURSO, STORED_PROCEDURE, PONTEIRO_INTEGRACAO, FREQUENCIA)"
                  " VALUES (:ID, :API, :NOME, :URL, NULL, 5)")
                .bind("ID", id)
                .bind("API", idApi_)
                .bind("NOME", nome)
                .bind("URL", servico + QLatin1String(caminho))
                .exec();
            if (nome == nomeRecursoRotas)
                recursoRotas_ = id;
        }
        Query(database, "UPDATE VORTA_VEN.PARAMETROS SET LAYOUT_EXPORTACAO_DADOS = 4, LAYOUT_INTEGRACAO = :X,"
                        " ID_API_RAVEX = :API, ID_EMPRESA_RAVEX = :UNIDADE WHERE CODIGO_EMPRESA = :E")
            .bind("X", QStringLiteral("X"))
            .bind("API", idApi_)
            .bind("UNIDADE", QStringLiteral("1"))
            .bind("E", empresa)
            .exec();
        database.commit();
    }

    ~ContaRavex() {
        try {
            database_.startTransaction();
            apagaLogs();
            Query(database_, "DELETE FROM VORTA_MAT.INTEGRACAO_RECURSO WHERE ID_INTEGRACAO_API = :API")
                .bind("API", idApi_)
                .exec();
            Query(database_, "DELETE FROM VORTA_MAT.INTEGRACAO_API WHERE ID_INTEGRACAO_API = :API")
                .bind("API", idApi_)
                .exec();
            Query restaura(database_, "UPDATE VORTA_VEN.PARAMETROS SET LAYOUT_EXPORTACAO_DADOS = :C0,"
                                      " LAYOUT_INTEGRACAO = :C1, ID_API_RAVEX = :C2, ID_EMPRESA_RAVEX = :C3"
                                      " WHERE CODIGO_EMPRESA = :E");
            for (std::size_t i = 0; i < parametrosAntes_.size(); ++i)
                restaura.bind(QStringLiteral("C%1").arg(i), parametrosAntes_[i]);
            restaura.bind("E", empresa_).exec();
            database_.commit();
        } catch (const dbengine::DatabaseError& erro) {
            std::fprintf(stderr, "[error] the Ravex set-up could not be undone: %s\n",
                         qPrintable(erro.message()));
        }
    }
    ContaRavex(const ContaRavex&) = delete;
    ContaRavex& operator=(const ContaRavex&) = delete;

    // Before a run: no stored token (so each run logs in once) and no retrieval yet.
    void preparaCorrida() {
        Query(database_, "UPDATE VORTA_MAT.INTEGRACAO_API SET TOKEN = NULL WHERE ID_INTEGRACAO_API = :API")
            .bind("API", idApi_)
            .exec();
        Query(database_, "UPDATE VORTA_MAT.INTEGRACAO_RECURSO SET PONTEIRO_INTEGRACAO = NULL"
                         " WHERE ID_INTEGRACAO_RECURSO = :ID")
            .bind("ID", recursoRotas_)
            .exec();
    }

    // The log rows written since the set-up.
    void apagaLogs() {
        Query(database_, "DELETE FROM VORTA_MAT.INTEGRACAO_LOG WHERE ID_INTEGRACAO_LOG > :ULTIMO")
            .bind("ULTIMO", ultimoLog_)
            .exec();
    }

    qint64 recursoRotas() const { return recursoRotas_; }

private:
    static constexpr const char* colunasParametros[] = {"LAYOUT_EXPORTACAO_DADOS", "LAYOUT_INTEGRACAO",
                                                        "ID_API_RAVEX", "ID_EMPRESA_RAVEX"};
    Database& database_;
    int empresa_;
    std::vector<QVariant> parametrosAntes_;
    qint64 ultimoLog_ = 0;
    qint64 idApi_ = 0;
    qint64 primeiroRecurso_ = 0;
    int recursos_ = 0;
    qint64 recursoRotas_ = 0;
};

// The last line of the memo that is not progress, for a run that did not end as expected.
QString ultimaLinha(const ops::MemoGravado& memo) {
    for (auto linha = memo.linhas().crbegin(); linha != memo.linhas().crend(); ++linha)
        if (linha->cor != ops::CorMemo::Preto)
            return linha->texto;
    return memo.linhas().isEmpty() ? QString() : memo.linhas().constLast().texto;
}

// A transport that keeps every request it passes on to the real one.
class TransporteGravado final : public net::HttpTransport {
public:
    explicit TransporteGravado(net::HttpTransport& real)
        : real_(real) {}

    net::HttpResponse send(const net::HttpRequest& request) override {
        enviados_.push_back(request);
        return real_.send(request);
    }

    const std::vector<net::HttpRequest>& enviados() const { return enviados_; }
    void esquece() { enviados_.clear(); }

private:
    net::HttpTransport& real_;
    std::vector<net::HttpRequest> enviados_;
};

double ms(const QElapsedTimer& relogio) {
    return double(relogio.nsecsElapsed()) / 1e6;
}

// One run as the monitoring screen starts it for the company, its client on TRANSPORTE, its lines
// in MEMO: the company's parameters read, then OPERACAO (which validates and logs in); ms.
double corridaRavex(Database& database, net::HttpTransport& transporte, ops::Memo& memo,
                    const std::function<void(webservices::SessaoIntegracao&,
                                             const webservices::ParametrosIntegracao&)>& operacao) {
    QElapsedTimer relogio;
    relogio.start();
    webservices::ClienteIntegracao cliente(transporte);
    webservices::EstadoIntegracao estado;
    webservices::SessaoIntegracao sessao{database, cliente, memo, estado};
    sessao.codigoEmpresa = empresaRavex;
    operacao(sessao, webservices::leParametrosIntegracao(database, empresaRavex));
    return ms(relogio);
}

// ---------------------------------------------------------------------------------------------------
// SendOrders

// A column ID_INTEGRACAO_RAVEX of the records an order's run may send, by the table's key, picked
// by a condition on the order :P.
struct IdsRavex {
    const char* tabela;
    const char* chave;
    const char* doPedido;
};

const QString clientesDoPedido = QStringLiteral(
    "SELECT P.CODIGO_CLIENTE FROM VORTA_VEN.PEDIDO P WHERE P.SEQUENCIAL_PEDIDO = :P"
    " UNION SELECT P.CODIGO_CLIENTE_REMESSA FROM VORTA_VEN.PEDIDO P WHERE P.SEQUENCIAL_PEDIDO = :P");

const std::vector<IdsRavex>& idsRavex() {
    static const std::string clientes = clientesDoPedido.toStdString();
    static const std::string tipos =
        "SEQUENCIAL_TIPO_CLIENTE IN (SELECT C.SEQUENCIAL_TIPO_CLIENTE FROM VORTA_FIN.CLIENTE C"
        " WHERE C.CODIGO_CLIENTE IN (" +
        clientes + "))";
    static const std::string doCliente = "CODIGO_CLIENTE IN (" + clientes + ")";
    static const std::vector<IdsRavex> colunas{
        {"VORTA_VEN.PEDIDO", "SEQUENCIAL_PEDIDO", "SEQUENCIAL_PEDIDO = :P"},
        {"VORTA_VEN.ITEM_PEDIDO", "SEQUENCIAL_ITEM_PEDIDO", "SEQUENCIAL_PEDIDO = :P"},
        {"VORTA_VEN.PRODUTO", "SEQUENCIAL_PRODUTO",
         "SEQUENCIAL_PRODUTO IN (SELECT I.SEQUENCIAL_PRODUTO FROM VORTA_VEN.ITEM_PEDIDO I"
         " WHERE I.SEQUENCIAL_PEDIDO = :P)"},
        {"VORTA_FIN.CLIENTE", "CODIGO_CLIENTE", doCliente.c_str()},
        {"VORTA_FIN.TIPO_CLIENTE", "SEQUENCIAL_TIPO_CLIENTE", tipos.c_str()},
    };
    return colunas;
}

const char* const colunasPedidoIntegracao[] = {"ID_PEDIDO_INTEGRACAO", "SEQUENCIAL_PEDIDO", "SITUACAO_PEDIDO",
                                               "SITUACAO_INTEGRACAO", "NOME_ARQUIVO"};

// The orders' Ravex ids and integration rows as they were, put back on destruction; between
// runs, clear() makes every record of the orders unknown to Ravex again.
class RegistrosRavex {
public:
    RegistrosRavex(Database& database, std::vector<qint64> pedidos)
        : database_(database)
        , pedidos_(std::move(pedidos)) {
        for (const IdsRavex& ids : idsRavex()) {
            auto& guardados = ids_[ids.tabela];
            Query leitura(database, QStringLiteral("SELECT %1, ID_INTEGRACAO_RAVEX FROM %2 WHERE %3"
                                                   " AND ID_INTEGRACAO_RAVEX IS NOT NULL")
                                        .arg(QLatin1String(ids.chave), QLatin1String(ids.tabela),
                                             QLatin1String(ids.doPedido)));
            for (const qint64 pedido : pedidos_) {
                const dbengine::DataSet linhas = leitura.bind("P", pedido).open();
                for (int linha = 0; linha < linhas.rowCount(); ++linha)
                    guardados[linhas.value(linha, 0).toLongLong()] = linhas.value(linha, 1);
            }
        }
        Query integracao(database, "SELECT ID_PEDIDO_INTEGRACAO, SEQUENCIAL_PEDIDO, SITUACAO_PEDIDO,"
                                   " SITUACAO_INTEGRACAO, NOME_ARQUIVO FROM VORTA_VEN.PEDIDO_INTEGRACAO"
                                   " WHERE SEQUENCIAL_PEDIDO = :P");
        for (const qint64 pedido : pedidos_) {
            const dbengine::DataSet linhas = integracao.bind("P", pedido).open();
            for (int linha = 0; linha < linhas.rowCount(); ++linha) {
                std::vector<QVariant> valores;
                for (int coluna = 0; coluna < int(std::size(colunasPedidoIntegracao)); ++coluna)
                    valores.push_back(linhas.value(linha, coluna));
                integracoes_.push_back(std::move(valores));
            }
        }
    }

    ~RegistrosRavex() {
        try {
            clear();
            database_.startTransaction();
            for (const IdsRavex& ids : idsRavex()) {
                Query volta(database_, QStringLiteral("UPDATE %1 SET ID_INTEGRACAO_RAVEX = :ID WHERE %2 = :K")
                                           .arg(QLatin1String(ids.tabela), QLatin1String(ids.chave)));
                for (const auto& [chave, id] : ids_[ids.tabela])
                    volta.bind("ID", id).bind("K", chave).exec();
            }
            Query volta(
                database_,
                "INSERT INTO VORTA_VEN.PEDIDO_INTEGRACAO (ID_PEDIDO_INTEGRACAO, SEQUENCIAL_PEDIDO,"
                " SITUACAO_PEDIDO, SITUACAO_INTEGRACAO, NOME_ARQUIVO) VALUES (:C0, :C1, :C2, :C3, :C4)");
            for (const std::vector<QVariant>& valores : integracoes_) {
                for (std::size_t i = 0; i < valores.size(); ++i)
                    volta.bind(QStringLiteral("C%1").arg(i), valores[i]);
                volta.exec();
            }
            database_.commit();
        } catch (const dbengine::DatabaseError& erro) {
            std::fprintf(stderr, "[error] the orders' Ravex ids could not be put back: %s\n",
                         qPrintable(erro.message()));
        }
    }
    RegistrosRavex(const RegistrosRavex&) = delete;
    RegistrosRavex& operator=(const RegistrosRavex&) = delete;

    void clear() {
        database_.startTransaction();
        for (const IdsRavex& ids : idsRavex()) {
            Query limpa(database_, QStringLiteral("UPDATE %1 SET ID_INTEGRACAO_RAVEX = NULL WHERE %2")
                                       .arg(QLatin1String(ids.tabela), QLatin1String(ids.doPedido)));
            for (const qint64 pedido : pedidos_)
                limpa.bind("P", pedido).exec();
        }
        Query apaga(database_, "DELETE FROM VORTA_VEN.PEDIDO_INTEGRACAO WHERE SEQUENCIAL_PEDIDO = :P");
        for (const qint64 pedido : pedidos_)
            apaga.bind("P", pedido).exec();
        database_.commit();
    }

    // How many of the orders are recorded as sent.
    int integrados() {
        Query enviado(database_,
                      "SELECT COUNT(*) FROM VORTA_VEN.PEDIDO_INTEGRACAO WHERE SEQUENCIAL_PEDIDO = :P"
                      " AND SITUACAO_INTEGRACAO = 'E'");
        int total = 0;
        for (const qint64 pedido : pedidos_)
            total += enviado.bind("P", pedido).scalar().toInt() > 0 ? 1 : 0;
        return total;
    }

    const std::vector<qint64>& pedidos() const { return pedidos_; }

private:
    Database& database_;
    std::vector<qint64> pedidos_;
    std::map<std::string, std::map<qint64, QVariant>> ids_;
    std::vector<std::vector<QVariant>> integracoes_;
};

// The company's newest orders of ITENS items, or as close to it as the database has: those of
// ITENS items first, then of one more or one less, and so on.
std::vector<qint64> pedidosComItens(Database& database, int empresa, int quantos, int itens) {
    const dbengine::DataSet linhas =
        Query(database,
              "SELECT P.SEQUENCIAL_PEDIDO, (SELECT COUNT(*) FROM VORTA_VEN.ITEM_PEDIDO I"
              " WHERE I.SEQUENCIAL_PEDIDO = P.SEQUENCIAL_PEDIDO) ITENS"
              " FROM VORTA_VEN.PEDIDO P WHERE P.CODIGO_EMPRESA = :E ORDER BY P.SEQUENCIAL_PEDIDO DESC")
            .bind("E", empresa)
            .open();
    std::vector<qint64> pedidos;
    for (int distancia = 0; int(pedidos.size()) < quantos && distancia <= itens; ++distancia)
        for (int linha = 0; linha < linhas.rowCount() && int(pedidos.size()) < quantos; ++linha)
            if (std::abs(linhas.value(linha, 1).toInt() - itens) == distancia)
                pedidos.push_back(linhas.value(linha, 0).toLongLong());
    if (int(pedidos.size()) < quantos)
        throw dbengine::DatabaseError(QStringLiteral("company %1 has %2 orders, %3 are needed")
                                          .arg(empresa)
                                          .arg(pedidos.size())
                                          .arg(quantos));
    return pedidos;
}

int itensDe(Database& database, const std::vector<qint64>& pedidos) {
    Query contagem(database, "SELECT COUNT(*) FROM VORTA_VEN.ITEM_PEDIDO WHERE SEQUENCIAL_PEDIDO = :P");
    int total = 0;
    for (const qint64 pedido : pedidos)
        total += contagem.bind("P", pedido).scalar().toInt();
    return total;
}

// The requests of a run sent again, in order, by one client keeping its connection; ms.
double reenvia(const std::vector<net::HttpRequest>& pedidos) {
    net::CurlClient http;
    QElapsedTimer relogio;
    relogio.start();
    for (const net::HttpRequest& pedido : pedidos)
        http.send(pedido);
    return ms(relogio);
}

// The same requests, each followed by what an answered request must keep before the next one: a
// record's id and the exchange's log row, prepared once and committed together; ms.
double reenviaGravando(Database& database, const std::vector<net::HttpRequest>& pedidos, qint64 recursoLog) {
    const QVariant produto = Query(database, "SELECT MIN(CODIGO_PRODUTO) FROM VORTA_VEN.PRODUTO").scalar();
    Prepared id(database, "UPDATE VORTA_VEN.PRODUTO SET ID_INTEGRACAO_RAVEX = ID_INTEGRACAO_RAVEX"
                          " WHERE CODIGO_PRODUTO = :PRODUTO");
    Prepared log(database,
                 "INSERT INTO VORTA_MAT.INTEGRACAO_LOG (ID_INTEGRACAO_LOG, ID_INTEGRACAO_RECURSO,"
                 " TIMESTAMP_LOG, IDENTIFICADOR, CHAVE, SITUACAO, JSON_ENVIO, JSON_RETORNO,"
                 " MENSAGEM_RETORNO, RESOLVE_INTEGRACAO) VALUES (VORTA_MAT.SQ_INTEGRACAO_LOG.NEXTVAL,"
                 " :RECURSO, SYSDATE, :IDENTIFICADOR, :CHAVE, :SITUACAO, :ENVIO, :RETORNO, :MENSAGEM, 0)");
    net::CurlClient http;
    QElapsedTimer relogio;
    relogio.start();
    for (const net::HttpRequest& pedido : pedidos) {
        const net::HttpResponse resposta = http.send(pedido);
        const QString texto = resposta.text();
        database.startTransaction();
        id.exec({{"PRODUTO", produto}});
        log.exec({{"RECURSO", recursoLog},
                  {"IDENTIFICADOR", QStringLiteral("Integração INCLUSÃO")},
                  {"CHAVE", QStringLiteral("1")},
                  {"SITUACAO", QStringLiteral("Integração Concluida")},
                  {"ENVIO", QString::fromUtf8(pedido.body)},
                  {"RETORNO", texto},
                  {"MENSAGEM", texto}});
        database.commit();
    }
    return ms(relogio);
}

void enviaPedidos(benchmark::State& state, const Case& c) {
    Connection connection(c.location, QStringLiteral("Data_Base"));
    Database& database = connection.database();
    const QString usuario = QStringLiteral("bench-") + credencialNova().left(8);
    const QString senha = credencialNova();
    const ServicoRavex servico(usuario, senha, {});
    ContaRavex conta(database, empresaRavex, usuario, senha, servico.endereco());
    RegistrosRavex registros(database, pedidosComItens(database, empresaRavex, pedidosEnvio, itensPorPedido));
    state.counters["items"] = itensDe(database, registros.pedidos());
    ui::ScriptedInteraction interacao;
    interacao.defaultAnswer = ui::Button::Yes;
    const ui::InteractionGuard guarda(interacao);
    net::CurlClient http;
    TransporteGravado transporte(http);

    double soma = 0, somaPiso = 0, somaPisoGravando = 0, requisicoes = 0;
    int corridas = 0;
    for (auto _ : state) {
        state.PauseTiming();
        registros.clear();
        conta.preparaCorrida();
        arruma(database);
        transporte.esquece();
        ops::MemoGravado memo;
        state.ResumeTiming();

        const double corrida =
            corridaRavex(database, transporte, memo, [&registros](auto& sessao, const auto& parametros) {
                for (const qint64 pedido : registros.pedidos()) {
                    sessao.sequencialPedido = double(pedido);
                    webservices::OperacaoEnviaPedido(sessao, parametros);
                }
            });

        state.PauseTiming();
        const int integrados = registros.integrados();
        if (integrados != int(registros.pedidos().size())) {
            state.SkipWithError(qPrintable(QStringLiteral("%1 of %2 orders were integrated: %3")
                                               .arg(integrados)
                                               .arg(registros.pedidos().size())
                                               .arg(ultimaLinha(memo))));
            break;
        }
        somaPiso += reenvia(transporte.enviados());
        somaPisoGravando += reenviaGravando(database, transporte.enviados(), conta.recursoRotas());
        state.ResumeTiming();
        soma += corrida;
        requisicoes += double(transporte.enviados().size());
        ++corridas;
    }
    conta.apagaLogs();
    if (corridas == 0 || requisicoes == 0)
        return;
    state.counters["ms"] = soma / corridas;
    state.counters["requests"] = requisicoes / corridas;
    state.counters["ms_per_request"] = soma / requisicoes;
    state.counters["floor_ms_per_request"] = somaPiso / requisicoes;
    state.counters["ratio"] = soma / somaPiso;
    state.counters["floor_commit_ms_per_request"] = somaPisoGravando / requisicoes;
    state.counters["ratio_commit"] = soma / somaPisoGravando;
}

// ---------------------------------------------------------------------------------------------------
// RetrieveRoutes

// The simulator's route table: the routes with their plates, distances in metres and orders with
// their loading positions, undated.
QByteArray tabelaRotas(const std::vector<hostdb::RotaRetorno>& rotas) {
    nlohmann::json tabela = nlohmann::json::array();
    int numero = 0;
    for (const hostdb::RotaRetorno& rota : rotas) {
        nlohmann::json itens = nlohmann::json::array();
        for (const hostdb::PedidoRetorno& pedido : rota.pedidos)
            itens.push_back({{"numero", pedido.pedido}, {"ordemCarregamento", pedido.ordemCarregamento}});
        tabela.push_back({{"id", std::to_string(++numero)},
                          {"placa", rota.placa.toStdString()},
                          {"distanciaAjustadaemMetros", rota.km * 1000},
                          {"itens", std::move(itens)}});
    }
    return QByteArray::fromStdString(tabela.dump());
}

// The headers the retrievals (or the floor) wrote after header ULTIMO, undone, and the log rows
// since the set-up deleted; how many orders they had linked.
int desfazRetornos(Database& database, ContaRavex& conta, qint64 ultimo) {
    const dbengine::DataSet cabecalhos =
        Query(database, "SELECT ID_RETORNO_ROTEIRIZADOR FROM VORTA_VEN.RETORNO_ROTEIRIZADOR"
                        " WHERE ID_RETORNO_ROTEIRIZADOR > :ULTIMO AND CODIGO_EMPRESA = :E")
            .bind("ULTIMO", ultimo)
            .bind("E", empresaRavex)
            .open();
    const int vinculados = Query(database, "SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO"
                                           " WHERE ID_RETORNO_ROTEIRIZADOR > :ULTIMO AND CODIGO_EMPRESA = :E")
                               .bind("ULTIMO", ultimo)
                               .bind("E", empresaRavex)
                               .scalar()
                               .toInt();
    Query desfaz(database, "SELECT VORTA_VEN.PKG_ROMANEIO.DESFAZER_ROTEIRIZADOS(:ID) FROM DUAL");
    for (int linha = 0; linha < cabecalhos.rowCount(); ++linha) {
        const qint64 id = cabecalhos.value(linha, 0).toLongLong();
        if (desfaz.bind("ID", id).scalar().toInt() != 1)
            throw dbengine::DatabaseError(QStringLiteral("import %1 could not be undone").arg(id));
    }
    conta.apagaLogs();
    return vinculados;
}

// The floor of a retrieval over ROTAS: its statements without which no retrieval can be, prepared
// once, a route's orders committed together, its first order bringing the header and the manifest.
double pisoRotas(Database& database, const std::vector<hostdb::RotaRetorno>& rotas, qint64 recursoLog,
                 const std::vector<QString>& respostas) {
    const bool postgres = database.dialect().engine() == dbengine::Engine::PostgreSQL;
    Prepared cabecalho(database, "INSERT INTO VORTA_VEN.RETORNO_ROTEIRIZADOR (ID_RETORNO_ROTEIRIZADOR,"
                                 " CODIGO_EMPRESA, DATA_IMPORTACAO, NOME_ARQUIVO, SITUACAO)"
                                 " VALUES (:ID, :EMPRESA, SYSDATE, :NOME, 'F')");
    Prepared romaneio(database, R"(
INSERT INTO VORTA_VEN.ROMANEIO (SEQUENCIAL_ROMANEIO, CODIGO_EMPRESA, DATA, DATA_SAIDA, EXPORTACAO,
  TIPO_TRANSPORTE, EXPEDIDO, LIBERADO, VALOR_FRETE, LOCAL_EXPEDICAO, POSSUI_ROMANEIO_TRANSBORDO,
  CODIGO_MODALIDADE_FRETE, FRETE, KM_FINAL, KM_INICIAL, VALE, SOBRA, EM_EXPEDICAO, IMPRESSO_FATURAMENTO,
  IMPRESSO_ESTOQUE, NAO_POSSUI_BO, NAO_POSSUI_CHEQUE, PAGAR_DESCARGA, PAGAR_ENTREGA, DESPESA_ADICIONAL_FRETE,
  EXPEDICAO_PALM, USUARIO_VISTO, CODIGO_VEICULO, VALOR_PEDAGIO, ID_RETORNO_ROTEIRIZADOR, ID_INTEGRACAO_RAVEX)
VALUES (:ROMANEIO, :EMPRESA, SYSDATE, SYSDATE, 0, 'PR', 0, 1, 0, 'L', 0, :MODALIDADE, 'E', :KM, 0, 0, 0, 0, 0,
  0, 0, 0, 0, 0, 0, 0, :USUARIO, :VEICULO, 0, :RETORNO, :ROTA))");
    Prepared daEmpresa(database,
                       QStringLiteral("SELECT SEQUENCIAL_PEDIDO FROM VORTA_VEN.PEDIDO"
                                      " WHERE SEQUENCIAL_PEDIDO = :PEDIDO AND CODIGO_EMPRESA = :EMPRESA") +
                           (postgres ? QStringLiteral(" FOR UPDATE") : QString()));
    Prepared vinculado(database,
                       "SELECT R.SEQUENCIAL_ROMANEIO FROM VORTA_VEN.PEDIDO P JOIN VORTA_VEN.ROMANEIO R"
                       " ON R.SEQUENCIAL_ROMANEIO = P.SEQUENCIAL_ROMANEIO"
                       " WHERE P.SEQUENCIAL_PEDIDO = :PEDIDO AND P.CODIGO_EMPRESA = :EMPRESA");
    Prepared cancelado(database, "SELECT COUNT(*) FROM VORTA_VEN.PEDIDO WHERE SEQUENCIAL_PEDIDO = :PEDIDO"
                                 " AND CODIGO_EMPRESA = :EMPRESA AND SITUACAO IN ('C', 'R')");
    Prepared vinculo(database,
                     "INSERT INTO VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO (ID_RETORNO_ROTEIRIZADOR_PEDIDO,"
                     " ID_RETORNO_ROTEIRIZADOR, CODIGO_EMPRESA, PLACA, ORDEM_CARREGAMENTO, SEQUENCIAL_PEDIDO)"
                     " VALUES (:ID, :RETORNO, :EMPRESA, :PLACA, :ORDEM, :PEDIDO)");
    Prepared pedido(database, "UPDATE VORTA_VEN.PEDIDO SET SEQUENCIAL_ROMANEIO = :ROMANEIO,"
                              " USUARIO_INCLUSAO_ROMANEIO = :USUARIO, DATA_INCLUSAO_ROMANEIO = SYSDATE"
                              " WHERE SEQUENCIAL_PEDIDO = :PEDIDO");
    Prepared log(database,
                 "INSERT INTO VORTA_MAT.INTEGRACAO_LOG (ID_INTEGRACAO_LOG, ID_INTEGRACAO_RECURSO,"
                 " TIMESTAMP_LOG, IDENTIFICADOR, CHAVE, SITUACAO, JSON_ENVIO, JSON_RETORNO,"
                 " MENSAGEM_RETORNO, RESOLVE_INTEGRACAO) VALUES (VORTA_MAT.SQ_INTEGRACAO_LOG.NEXTVAL,"
                 " :RECURSO, SYSDATE, :IDENTIFICADOR, :CHAVE, :SITUACAO, :ENVIO, :RETORNO, :MENSAGEM, 0)");

    qint64 retorno = proximaChave(database, "ID_RETORNO_ROTEIRIZADOR", "VORTA_VEN.RETORNO_ROTEIRIZADOR");
    qint64 proximoRomaneio = proximaChave(database, "SEQUENCIAL_ROMANEIO", "VORTA_VEN.ROMANEIO");
    qint64 proximoVinculo =
        proximaChave(database, "ID_RETORNO_ROTEIRIZADOR_PEDIDO", "VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO");
    const QString usuario = Query(database, "SELECT USER FROM DUAL").scalar().toString();
    const QVariant veiculo =
        Query(database, "SELECT MIN(CODIGO_EQUIPAMENTO) FROM VORTA_FRO.EQUIPAMENTO WHERE CODIGO_EMPRESA = :E")
            .bind("E", empresaRavex)
            .scalar();
    const QString identificador = QStringLiteral("Atualização de Ítens Rotas Concluído INCLUSÃO");

    QElapsedTimer relogio;
    relogio.start();
    for (std::size_t r = 0; r < rotas.size(); ++r) {
        const hostdb::RotaRetorno& rota = rotas[r];
        const qint64 numero = proximoRomaneio++;
        bool primeiro = true;
        database.startTransaction();
        for (const hostdb::PedidoRetorno& p : rota.pedidos) {
            if (primeiro) {
                cabecalho.exec({{"ID", retorno},
                                {"EMPRESA", empresaRavex},
                                {"NOME", QStringLiteral("Retorno Integração RAVEX")}});
                romaneio.exec({{"ROMANEIO", numero},
                               {"EMPRESA", empresaRavex},
                               {"MODALIDADE", QStringLiteral("0")},
                               {"KM", rota.km},
                               {"USUARIO", usuario},
                               {"VEICULO", veiculo},
                               {"RETORNO", retorno},
                               {"ROTA", QString::number(r + 1)}});
                primeiro = false;
            }
            const bool aceito =
                !daEmpresa.value({{"PEDIDO", p.pedido}, {"EMPRESA", empresaRavex}}).isNull() &&
                vinculado.value({{"PEDIDO", p.pedido}, {"EMPRESA", empresaRavex}}).isNull() &&
                cancelado.value({{"PEDIDO", p.pedido}, {"EMPRESA", empresaRavex}}).toInt() == 0;
            if (!aceito) {
                database.rollback();
                throw dbengine::DatabaseError(QStringLiteral("order %1 cannot be routed").arg(p.pedido));
            }
            vinculo.exec({{"ID", proximoVinculo++},
                          {"RETORNO", retorno},
                          {"EMPRESA", empresaRavex},
                          {"PLACA", rota.placa},
                          {"ORDEM", p.ordemCarregamento},
                          {"PEDIDO", p.pedido}});
            pedido.exec({{"ROMANEIO", numero}, {"USUARIO", usuario}, {"PEDIDO", p.pedido}});
            log.exec({{"RECURSO", recursoLog},
                      {"IDENTIFICADOR", identificador},
                      {"CHAVE", QString::number(p.pedido)},
                      {"SITUACAO", QStringLiteral("Integração Concluida")},
                      {"ENVIO", QStringLiteral("{}")},
                      {"RETORNO", respostas[r]},
                      {"MENSAGEM", QString()}});
        }
        database.commit();
        ++retorno;
    }
    return ms(relogio);
}

// What obterItensRota answers for each route, as the floor logs it: about the size of the answer.
std::vector<QString> respostasItens(const std::vector<hostdb::RotaRetorno>& rotas) {
    std::vector<QString> respostas;
    int item = 0;
    for (const hostdb::RotaRetorno& rota : rotas) {
        nlohmann::json dados = nlohmann::json::array();
        for (const hostdb::PedidoRetorno& p : rota.pedidos)
            dados.push_back({{"id", std::to_string(++item)},
                             {"ordemCarregamento", p.ordemCarregamento},
                             {"pedido", {{"id", ""}, {"numero", p.pedido}}}});
        const nlohmann::json resposta{{"success", true}, {"data", std::move(dados)}, {"message", ""}};
        respostas.push_back(QString::fromStdString(resposta.dump()));
    }
    return respostas;
}

void retornaRotas(benchmark::State& state, const Case& c) {
    Connection connection(c.location, QStringLiteral("Data_Base"));
    Database& database = connection.database();
    const std::vector<hostdb::PedidoRoteavel> pedidos =
        hostdb::pedidosRoteaveis(database, empresaRavex, pedidosRotas);
    if (int(pedidos.size()) < pedidosRotas)
        throw dbengine::DatabaseError(QStringLiteral("company %1 has %2 orders to route, %3 are needed")
                                          .arg(empresaRavex)
                                          .arg(pedidos.size())
                                          .arg(pedidosRotas));
    const std::vector<hostdb::RotaRetorno> rotas =
        hostdb::distribuiEmRotas(pedidos, hostdb::placasAtivas(database, empresaRavex), rotasRavex);
    const std::vector<QString> respostas = respostasItens(rotas);
    QTemporaryDir pasta;
    const QString caminho = pasta.filePath(QStringLiteral("rotas.json"));
    QFile arquivo(caminho);
    const QByteArray tabela = tabelaRotas(rotas);
    if (!arquivo.open(QIODevice::WriteOnly) || arquivo.write(tabela) != tabela.size())
        throw dbengine::DatabaseError("Cannot write " + caminho);
    arquivo.close();

    const QString usuario = QStringLiteral("bench-") + credencialNova().left(8);
    const QString senha = credencialNova();
    const ServicoRavex servico(usuario, senha, {"--routes", caminho});
    ContaRavex conta(database, empresaRavex, usuario, senha, servico.endereco());
    ui::ScriptedInteraction interacao;
    interacao.defaultAnswer = ui::Button::Yes;
    const ui::InteractionGuard guarda(interacao);
    net::CurlClient http;

    double soma = 0, somaPiso = 0, pico = 0;
    int corridas = 0;
    for (auto _ : state) {
        state.PauseTiming();
        conta.preparaCorrida();
        arruma(database);
        const qint64 ultimo =
            maiorChave(database, "ID_RETORNO_ROTEIRIZADOR", "VORTA_VEN.RETORNO_ROTEIRIZADOR");
        ops::MemoGravado memo;
        restartPeak();
        state.ResumeTiming();

        const double corrida = corridaRavex(database, http, memo, webservices::OperacaoRoteirizadorRetorno);

        state.PauseTiming();
        pico = std::max(pico, peakResidentMB());
        const int vinculados = desfazRetornos(database, conta, ultimo);
        if (vinculados != pedidosRotas) {
            state.SkipWithError(qPrintable(QStringLiteral("%1 of %2 orders were linked: %3")
                                               .arg(vinculados)
                                               .arg(pedidosRotas)
                                               .arg(ultimaLinha(memo))));
            break;
        }
        arruma(database);
        const qint64 antesPiso =
            maiorChave(database, "ID_RETORNO_ROTEIRIZADOR", "VORTA_VEN.RETORNO_ROTEIRIZADOR");
        somaPiso += pisoRotas(database, rotas, conta.recursoRotas(), respostas);
        desfazRetornos(database, conta, antesPiso);
        state.ResumeTiming();
        soma += corrida;
        ++corridas;
    }
    if (corridas == 0)
        return;
    state.counters["ms"] = soma / corridas;
    state.counters["floor_ms"] = somaPiso / corridas;
    state.counters["ratio"] = soma / somaPiso;
    state.counters["peak_MB"] = pico;
}

} // namespace

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv, {200000}, [](const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            const auto nome = [&c](const char* corrida) {
                return QStringLiteral("%1/%2/%3_orders")
                    .arg(QLatin1String(corrida), c.engine)
                    .arg(c.tableOrders)
                    .toStdString();
            };
            benchmark::RegisterBenchmark(nome("SendOrders").c_str(), enviaPedidos, c)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(3);
            benchmark::RegisterBenchmark(nome("RetrieveRoutes").c_str(), retornaRotas, c)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(3);
        }
    });
}
