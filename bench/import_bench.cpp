// "Processar Retorno" of a 10,000-order return file of 400 routes in the 200,000-order database
// (benchdata.h), Pathfind (company 1) and Roadnet (company 2), and of the Visilog route service's
// answer of as many routes and orders (company 3), on SQLite and, when ROTEIRIZACAO_TEST_PG names a
// server, on PostgreSQL; beside the floor, in the same process.
//
// The file is built once per database with the return-file builder (hostdb/retornosdemo.h) from
// orders the company could route now (sent ones first, then sendable ones; the database is left as
// it was), on the company's active vehicles, without tolls. For Visilog the same routes, dated
// today, are the table of a visilog-sim started beside the benchmark (the program next to it) on
// a free loopback port, and the installation's service address points at it; the run measured is
// the request of the period's routes and their import.
//
// Import/...: the import of the file through the company's layout, then (not timed) undone by the
// server's DESFAZER_ROTEIRIZADOS, and the floor run for the ratio.
// Floor/...: the floor alone: the statements no import can do without, as prepared statements
// (each prepared once) in one transaction, rolled back: the header row, per route the manifest
// insert, per order the three order checks (company, already linked, cancelled), the link insert
// and the order update.
//
// On PostgreSQL the tables the runs change are vacuumed before each run (not timed).
//
// Counters: ms (a run, wall clock, mean of the runs), floor_ms, ratio (ms / floor_ms), peak_MB (the
// process's peak resident memory during the runs: VmHWM of /proc/self/status, reset before each
// run when the kernel allows it).
#include "benchdata.h"
#include "dbengine/dialect.h"
#include "dbengine/query.h"
#include "hostdb/retornosdemo.h"
#include "operations/companycontext.h"
#include "net/curlclient.h"
#include "operations/importacaoretorno.h"
#include "operations/servicovisilog.h"
#include "operations/operationcontext.h"
#include "ui/interaction/interaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace bench;
using dbengine::Query;

constexpr int pedidosArquivo = 10000;
constexpr int rotasArquivo = 400;

enum class Roteirizador { Pathfind, Roadnet, Visilog };

struct Layout {
    Roteirizador roteirizador;
    int empresa;
    const char* nome;
};

const Layout layouts[] = {{Roteirizador::Pathfind, 1, "Pathfind"},
                          {Roteirizador::Roadnet, 2, "Roadnet"},
                          {Roteirizador::Visilog, 3, "Visilog"}};

// ---------------------------------------------------------------------------------------------------
// The import measured: "Processar Retorno" of the layout on the file at CAMINHO for the company of
// the context; gives the import's result (the header id on success).
using Importacao = std::function<qint64(const ops::OperationContext& ctx, const QString& caminho)>;

// "Processar Retorno" of the company's layout, with its toll expense type; for Visilog the routes of
// the day from the service, the file's path being unused.
Importacao importacaoDo(Roteirizador roteirizador) {
    if (roteirizador == Roteirizador::Visilog)
        return [](const ops::OperationContext& ctx, const QString&) {
            net::CurlClient http;
            const QString hoje = Query(ctx.database, "SELECT SYSDATE FROM DUAL")
                                     .scalar()
                                     .toDateTime()
                                     .date()
                                     .toString(QStringLiteral("dd/MM/yyyy"));
            return ops::importaRotasVisilog(ctx, ops::ConsultaRotasVisilog(ctx, http, hoje, hoje)).resultado;
        };
    const ops::LeituraRetorno leitura =
        roteirizador == Roteirizador::Pathfind ? ops::LeituraRetorno::Pathfind : ops::LeituraRetorno::Roadnet;
    return [leitura](const ops::OperationContext& ctx, const QString& caminho) {
        return ops::importaArquivoRetorno(ctx, leitura, caminho).resultado;
    };
}
// ---------------------------------------------------------------------------------------------------

// The process's peak resident memory, in MB.
double picoMemoria() {
    std::ifstream status("/proc/self/status");
    std::string linha;
    while (std::getline(status, linha))
        if (linha.rfind("VmHWM:", 0) == 0)
            return std::stod(linha.substr(linha.find(':') + 1)) / 1024.0;
    return 0;
}

// Starts a new peak at the present resident memory; false when the kernel does not allow it (the
// peak is then the process's since its start).
bool zeraPico() {
    std::ofstream clearRefs("/proc/self/clear_refs");
    clearRefs << "5";
    clearRefs.flush();
    return bool(clearRefs);
}

struct Medida {
    double ms = 0;
    double picoMB = 0;
};

template <typename Executa> Medida mede(Executa&& executa) {
    zeraPico();
    QElapsedTimer relogio;
    relogio.start();
    executa();
    Medida medida;
    medida.ms = double(relogio.nsecsElapsed()) / 1e6;
    medida.picoMB = picoMemoria();
    return medida;
}

// The return file of one layout: its routes and the file written from them.
struct Retorno {
    std::vector<hostdb::RotaRetorno> rotas;
    QString caminho;
};

Retorno montaRetorno(dbengine::Database& database, const Layout& layout, const QString& pasta) {
    const std::vector<hostdb::PedidoRoteavel> pedidos =
        hostdb::pedidosRoteaveis(database, layout.empresa, pedidosArquivo);
    if (int(pedidos.size()) < pedidosArquivo)
        throw dbengine::DatabaseError(QStringLiteral("company %1 has %2 orders to route, %3 are needed")
                                          .arg(layout.empresa)
                                          .arg(pedidos.size())
                                          .arg(pedidosArquivo));
    Retorno retorno;
    retorno.rotas =
        hostdb::distribuiEmRotas(pedidos, hostdb::placasAtivas(database, layout.empresa), rotasArquivo);
    QByteArray bytes;
    if (layout.roteirizador == Roteirizador::Pathfind) {
        bytes = hostdb::retornoPathfind(retorno.rotas);
    } else if (layout.roteirizador == Roteirizador::Visilog) {
        bytes = hostdb::tabelaVisilog(retorno.rotas,
                                      Query(database, "SELECT SYSDATE FROM DUAL").scalar().toDateTime().date());
    } else {
        const QDate hoje = Query(database, "SELECT SYSDATE FROM DUAL").scalar().toDateTime().date();
        for (hostdb::RotaRetorno& rota : retorno.rotas) {
            rota.placa.remove(u'-');
            rota.data = hoje;
        }
        bytes = hostdb::retornoRoadnet(retorno.rotas);
    }
    retorno.caminho = QDir(pasta).filePath(QStringLiteral("retorno_%1.txt").arg(QLatin1String(layout.nome)));
    QFile arquivo(retorno.caminho);
    if (!arquivo.open(QIODevice::WriteOnly) || arquivo.write(bytes) != bytes.size())
        throw dbengine::DatabaseError("Cannot write " + retorno.caminho);
    return retorno;
}

// One statement of the floor, prepared once on the connection in its engine's form; values bound
// by name.
class Preparada {
public:
    Preparada(dbengine::Database& database, const QString& portavel)
        : database_(database)
        , query_(database.connection()) {
        const QString texto = database.dialect().translate(portavel);
        if (!query_.prepare(texto))
            falha(texto);
    }

    QSqlQuery& executa(std::initializer_list<std::pair<const char*, QVariant>> valores) {
        for (const auto& [nome, valor] : valores)
            query_.bindValue(u':' + QLatin1String(nome), valor);
        if (!query_.exec())
            falha(query_.lastQuery());
        return query_;
    }

    // A query's single value, read as the import reads it.
    QVariant valor(std::initializer_list<std::pair<const char*, QVariant>> valores) {
        QSqlQuery& query = executa(valores);
        const QVariant resultado = query.next() ? query.value(0) : QVariant();
        query.finish();
        return resultado;
    }

private:
    [[noreturn]] void falha(const QString& texto) {
        throw dbengine::DatabaseError(database_.dialect().errorText(query_.lastError()), texto);
    }

    dbengine::Database& database_;
    QSqlQuery query_;
};

qint64 proximaChave(dbengine::Database& database, const QString& coluna, const QString& tabela) {
    return Query(database, "SELECT COALESCE(MAX(" + coluna + "), 0) + 1 FROM " + tabela)
        .scalar()
        .toLongLong();
}

// The floor's run over ROTAS, in one transaction that is rolled back.
void piso(dbengine::Database& database, const Layout& layout, const std::vector<hostdb::RotaRetorno>& rotas) {
    const bool postgres = database.dialect().engine() == dbengine::Engine::PostgreSQL;
    // Roadnet and Visilog write the loading position into the order row too.
    const bool roadnet = layout.roteirizador != Roteirizador::Pathfind;
    database.startTransaction();
    try {
        Preparada cabecalho(database, "INSERT INTO VORTA_VEN.RETORNO_ROTEIRIZADOR (ID_RETORNO_ROTEIRIZADOR,"
                                      " CODIGO_EMPRESA, DATA_IMPORTACAO, NOME_ARQUIVO, SITUACAO)"
                                      " VALUES (:ID, :EMPRESA, SYSDATE, :NOME, 'F')");
        Preparada romaneio(database, R"(
INSERT INTO VORTA_VEN.ROMANEIO (SEQUENCIAL_ROMANEIO, CODIGO_EMPRESA, DATA, DATA_SAIDA, EXPORTACAO,
  TIPO_TRANSPORTE, EXPEDIDO, LIBERADO, VALOR_FRETE, LOCAL_EXPEDICAO, POSSUI_ROMANEIO_TRANSBORDO,
  CODIGO_MODALIDADE_FRETE, FRETE, KM_FINAL, KM_INICIAL, VALE, SOBRA, EM_EXPEDICAO, IMPRESSO_FATURAMENTO,
  IMPRESSO_ESTOQUE, NAO_POSSUI_BO, NAO_POSSUI_CHEQUE, PAGAR_DESCARGA, PAGAR_ENTREGA, DESPESA_ADICIONAL_FRETE,
  EXPEDICAO_PALM, USUARIO_VISTO, CODIGO_VEICULO, VALOR_PEDAGIO, ID_RETORNO_ROTEIRIZADOR)
VALUES (:ROMANEIO, :EMPRESA, SYSDATE, SYSDATE, 0, 'PR', 0, 1, 0, 'L', 0, :MODALIDADE, 'E', :KM, 0, 0, 0, 0, 0,
  0, 0, 0, 0, 0, 0, 0, :USUARIO, :VEICULO, :PEDAGIO, :RETORNO))");
        Preparada daEmpresa(
            database, QStringLiteral("SELECT SEQUENCIAL_PEDIDO FROM VORTA_VEN.PEDIDO"
                                     " WHERE SEQUENCIAL_PEDIDO = :PEDIDO AND CODIGO_EMPRESA = :EMPRESA") +
                          (postgres ? QStringLiteral(" FOR UPDATE") : QString()));
        Preparada vinculado(database,
                            "SELECT R.SEQUENCIAL_ROMANEIO FROM VORTA_VEN.PEDIDO P JOIN VORTA_VEN.ROMANEIO R"
                            " ON R.SEQUENCIAL_ROMANEIO = P.SEQUENCIAL_ROMANEIO"
                            " WHERE P.SEQUENCIAL_PEDIDO = :PEDIDO AND P.CODIGO_EMPRESA = :EMPRESA");
        Preparada cancelado(database,
                            "SELECT COUNT(*) FROM VORTA_VEN.PEDIDO WHERE SEQUENCIAL_PEDIDO = :PEDIDO"
                            " AND CODIGO_EMPRESA = :EMPRESA AND SITUACAO IN ('C', 'R')");
        Preparada vinculo(
            database,
            "INSERT INTO VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO (ID_RETORNO_ROTEIRIZADOR_PEDIDO,"
            " ID_RETORNO_ROTEIRIZADOR, CODIGO_EMPRESA, PLACA, ORDEM_CARREGAMENTO, SEQUENCIAL_PEDIDO)"
            " VALUES (:ID, :RETORNO, :EMPRESA, :PLACA, :ORDEM, :PEDIDO)");
        Preparada pedido(
            database,
            QStringLiteral("UPDATE VORTA_VEN.PEDIDO SET SEQUENCIAL_ROMANEIO = :ROMANEIO,"
                           " USUARIO_INCLUSAO_ROMANEIO = :USUARIO, DATA_INCLUSAO_ROMANEIO = SYSDATE") +
                (roadnet ? QStringLiteral(", ORDEM_CARREGAMENTO = :ORDEM") : QString()) +
                QStringLiteral(" WHERE SEQUENCIAL_PEDIDO = :PEDIDO"));

        const qint64 retorno =
            proximaChave(database, "ID_RETORNO_ROTEIRIZADOR", "VORTA_VEN.RETORNO_ROTEIRIZADOR");
        qint64 proximoRomaneio = proximaChave(database, "SEQUENCIAL_ROMANEIO", "VORTA_VEN.ROMANEIO");
        qint64 proximoVinculo =
            proximaChave(database, "ID_RETORNO_ROTEIRIZADOR_PEDIDO", "VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO");
        const QString usuario = Query(database, "SELECT USER FROM DUAL").scalar().toString();
        const QVariant veiculo =
            Query(database,
                  "SELECT MIN(CODIGO_EQUIPAMENTO) FROM VORTA_FRO.EQUIPAMENTO WHERE CODIGO_EMPRESA = :E")
                .bind("E", layout.empresa)
                .scalar();
        cabecalho.executa(
            {{"ID", retorno}, {"EMPRESA", layout.empresa}, {"NOME", QStringLiteral("piso.txt")}});
        for (const hostdb::RotaRetorno& rota : rotas) {
            const qint64 numero = proximoRomaneio++;
            romaneio.executa({{"ROMANEIO", numero},
                              {"EMPRESA", layout.empresa},
                              {"MODALIDADE", QStringLiteral("0")},
                              {"KM", rota.km},
                              {"USUARIO", usuario},
                              {"VEICULO", veiculo},
                              {"PEDAGIO", rota.pedagio},
                              {"RETORNO", retorno}});
            for (const hostdb::PedidoRetorno& p : rota.pedidos) {
                const bool aceito =
                    !daEmpresa.valor({{"PEDIDO", p.pedido}, {"EMPRESA", layout.empresa}}).isNull() &&
                    vinculado.valor({{"PEDIDO", p.pedido}, {"EMPRESA", layout.empresa}}).isNull() &&
                    cancelado.valor({{"PEDIDO", p.pedido}, {"EMPRESA", layout.empresa}}).toInt() == 0;
                if (!aceito)
                    throw dbengine::DatabaseError(
                        QStringLiteral("order %1 of the file cannot be routed").arg(p.pedido));
                vinculo.executa({{"ID", proximoVinculo++},
                                 {"RETORNO", retorno},
                                 {"EMPRESA", layout.empresa},
                                 {"PLACA", rota.placa},
                                 {"ORDEM", p.ordemCarregamento},
                                 {"PEDIDO", p.pedido}});
                if (roadnet)
                    pedido.executa({{"ROMANEIO", numero},
                                    {"USUARIO", usuario},
                                    {"ORDEM", p.ordemCarregamento},
                                    {"PEDIDO", p.pedido}});
                else
                    pedido.executa({{"ROMANEIO", numero}, {"USUARIO", usuario}, {"PEDIDO", p.pedido}});
            }
        }
    } catch (...) {
        database.rollback();
        throw;
    }
    database.rollback();
}

// Every run starts from tables without the dead row versions of the previous one (its rolled-back
// floor, its undone import): on PostgreSQL they would make each run slower than the one before.
void arruma(dbengine::Database& database) {
    if (database.dialect().engine() == dbengine::Engine::PostgreSQL)
        Query(database, "VACUUM ANALYZE VORTA_VEN.PEDIDO, VORTA_VEN.ROMANEIO, VORTA_VEN.RETORNO_ROTEIRIZADOR,"
                        " VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO")
            .exec();
}

void desfaz(dbengine::Database& database, qint64 id) {
    const int feito = Query(database, "SELECT VORTA_VEN.PKG_ROMANEIO.DESFAZER_ROTEIRIZADOS(:ID) FROM DUAL")
                          .bind("ID", id)
                          .scalar()
                          .toInt();
    if (feito != 1)
        throw dbengine::DatabaseError(QStringLiteral("import %1 could not be undone").arg(id));
}

// visilog-sim serving TABELA under the demo's account, user and password, stopped on destruction;
// the installation's service address points at it while it runs.
class ServicoVisilog {
public:
    ServicoVisilog(dbengine::Database& database, const QString& tabela) {
        const QString pronto = pasta_.filePath(QStringLiteral("ready"));
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QStringLiteral("VISILOG_SIM_PASSWORD"), QStringLiteral("demo-visilog"));
        processo_.setProcessEnvironment(ambiente);
        processo_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        processo_.setStandardOutputFile(QProcess::nullDevice());
        processo_.start(QCoreApplication::applicationDirPath() + QStringLiteral("/visilog-sim"),
                        {"--table", tabela, "--http-port", "0", "--conta", "1001", "--user", "visilog-demo",
                         "--ready-file", pronto});
        QElapsedTimer espera;
        espera.start();
        while (!QFile::exists(pronto) && espera.elapsed() < 15000 && processo_.state() != QProcess::NotRunning)
            QThread::msleep(50);
        QFile lido(pronto);
        if (!lido.open(QIODevice::ReadOnly))
            throw dbengine::DatabaseError(QStringLiteral("visilog-sim did not start"));
        const QString endereco = QString::fromUtf8(lido.readLine()).trimmed();
        Query(database, "UPDATE VORTA.CONFIG_VORTA SET ENDERECO_WS_VISILOG = :E, CONTA_VISILOG = 1001")
            .bind("E", endereco + QStringLiteral("/Visilog_Rotas_PR_G/Service/VisiLog_Rotas_PRO_WS.asmx"))
            .exec();
        Query(database, "UPDATE VORTA_VEN.PARAMETROS SET USUARIO_WS_VISILOG = 'visilog-demo',"
                        " SENHA_WS_VISILOG = 'demo-visilog' WHERE LAYOUT_EXPORTACAO_DADOS = 2")
            .exec();
    }
    ~ServicoVisilog() {
        processo_.terminate();
        processo_.waitForFinished(10000);
    }
    ServicoVisilog(const ServicoVisilog&) = delete;
    ServicoVisilog& operator=(const ServicoVisilog&) = delete;

private:
    QTemporaryDir pasta_;
    QProcess processo_;
};

enum class Corrida { Importacao, Piso };

void corre(benchmark::State& state, const Case& c, Layout layout, Corrida corrida) {
    Connection connection(c.location, QStringLiteral("Data_Base"));
    dbengine::Database& database = connection.database();
    QTemporaryDir pasta;
    const Retorno retorno = montaRetorno(database, layout, pasta.path());
    std::optional<ServicoVisilog> servico;
    if (layout.roteirizador == Roteirizador::Visilog && corrida == Corrida::Importacao)
        servico.emplace(database, retorno.caminho);
    const Importacao importa =
        corrida == Corrida::Importacao ? importacaoDo(layout.roteirizador) : Importacao{};
    if (corrida != Corrida::Piso && !importa) {
        state.SkipWithError("the layout's import is not built yet: see importacaoDo()");
        return;
    }
    const ops::CompanyContext company = ops::loadCompanyContext(database, layout.empresa);
    ui::ScriptedInteraction usuario;
    usuario.defaultAnswer = ui::Button::Yes;
    const ui::InteractionGuard guard(usuario);
    ops::NoProgress progresso;
    const ops::OperationContext ctx{database, usuario, progresso, company};

    Medida soma, somaPiso;
    int corridas = 0;
    const auto acumula = [&soma](const Medida& medida) {
        soma.ms += medida.ms;
        soma.picoMB = std::max(soma.picoMB, medida.picoMB);
    };
    for (auto _ : state) {
        state.PauseTiming();
        arruma(database);
        state.ResumeTiming();
        if (corrida != Corrida::Piso) {
            qint64 id = 0;
            const Medida medida = mede([&] { id = importa(ctx, retorno.caminho); });
            state.PauseTiming();
            if (id <= 0) {
                const QStringList mensagens = usuario.texts();
                state.SkipWithError(
                    qPrintable(QStringLiteral("the import ended with %1: %2")
                                   .arg(id)
                                   .arg(mensagens.isEmpty() ? QString() : mensagens.constLast())));
                break;
            }
            desfaz(database, id);
            arruma(database);
            const Medida medidaPiso = mede([&] { piso(database, layout, retorno.rotas); });
            state.ResumeTiming();
            acumula(medida);
            somaPiso.ms += medidaPiso.ms;
        } else {
            const Medida medida = mede([&] { piso(database, layout, retorno.rotas); });
            acumula(medida);
            somaPiso.ms += medida.ms;
        }
        ++corridas;
    }
    if (corridas == 0)
        return;
    state.counters["ms"] = soma.ms / corridas;
    state.counters["floor_ms"] = somaPiso.ms / corridas;
    state.counters["ratio"] = soma.ms / somaPiso.ms;
    state.counters["peak_MB"] = soma.picoMB;
}

} // namespace

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv, {200000}, [](const std::vector<Case>& cases) {
        for (const Case& c : cases)
            for (const Layout& layout : layouts)
                for (const auto& [corrida, nome] :
                     {std::pair{Corrida::Importacao, "Import"}, std::pair{Corrida::Piso, "Floor"}}) {
                    const std::string name =
                        QStringLiteral("%1/%2/%3/%4_orders")
                            .arg(QLatin1String(nome), QLatin1String(layout.nome), c.engine)
                            .arg(c.tableOrders)
                            .toStdString();
                    benchmark::RegisterBenchmark(name.c_str(), corre, c, layout, corrida)
                        ->Unit(benchmark::kMillisecond)
                        ->UseRealTime()
                        ->Iterations(3);
                }
    });
}
