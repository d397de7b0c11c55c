// The Ravex fleet registration of a vehicle against ravex-sim on both engines: what the service
// received (its state file), the ids stored, the memo's lines and the log rows; the owner's id
// stored, looked up or missing; each failing step ending only its own run.
#include "dbengine/query.h"
#include "enginetest.h"
#include "net/curlclient.h"
#include "operations/memo.h"
#include "ravexsim.h"
#include "remittance/estacao.h"
#include "transportegravado.h"
#include "webservices/despachantes.h"
#include "webservices/ravexfrota.h"

#include <QUuid>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using dbengine::Query;
using nlohmann::json;

namespace {

// Made at run time, so no fixed credential is kept in the source and the search for a leaked
// password cannot match by chance.
QString credencialNova() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

constexpr qint64 idApi = 7;
constexpr int empresa = 4;
// These paths serve twice: inicia appends them to the simulator's base when it registers the
// resources, and the tests count requests by them.
const QString tipos = QStringLiteral("/api/v1/tipos-veiculo");
// Ends in a slash because the owner's tax number is appended to it for the lookup.
const QString transportadoras = QStringLiteral("/api/v1/transportadoras/");
const QString veiculos = QStringLiteral("/api/v1/veiculos");
const QString naoLocalizada = QStringLiteral("Transportadora não localizada");
// The ending shared by the failure lines. Tests check the beginning and this ending and leave the
// reason in between open.
const QString fechamento = QStringLiteral(", verifique no console de integração");

// A row of TIPO_FROTA. The columns that may be NULL are QVariant, and an empty one is bound as
// NULL.
struct Tipo {
    int codigo;
    QVariant capacidadeKg;
    QVariant capacidadeM3;
    QVariant carroceria;
    QVariant idRavex;
};

// A row of PROPRIETARIO. Whether idRavex and cnpjCpf are filled decides between using the stored
// id, looking it up and giving up.
struct Proprietario {
    int codigo;
    QString descricao;
    QVariant cnpjCpf;
    QVariant idRavex;
};

// A row of EQUIPAMENTO; tipo and proprietario hold the codes of the two structs above. An empty
// idRavex means that the vehicle has yet to be registered.
struct Veiculo {
    int codigo;
    int tipo;
    int proprietario;
    QString placa;
    QString patrimonio;
    QVariant taraKg;
    QVariant idRavex;
};

class RavexFrotaTest : public EngineTest {
protected:
    // Stores the account and the parameters that lead company 4 to Ravex: the layout X and the
    // account id. The resources are missing on purpose, since their addresses are known only once
    // inicia has started the simulator.
    void prepareDatabase() override {
        Query(db(), "INSERT INTO VORTA_MAT.INTEGRACAO_API (ID_INTEGRACAO_API, NOME, DOMINIO, USUARIO, SENHA, TOKEN)"
                    " VALUES (:ID, 'Ravex', NULL, :USUARIO, :SENHA, NULL)")
            .bind("ID", idApi)
            .bind("USUARIO", usuario)
            .bind("SENHA", senha)
            .exec();
        Query(db(), "INSERT INTO VORTA_VEN.PARAMETROS (CODIGO_EMPRESA, LAYOUT_EXPORTACAO_DADOS, LAYOUT_INTEGRACAO,"
                    " ID_API_RAVEX, ID_EMPRESA_RAVEX) VALUES (:EMPRESA, 4, 'X', :API, '31')")
            .bind("EMPRESA", empresa)
            .bind("API", idApi)
            .exec();
    }

    // What Ravex knows before each test: the carriers 77 and 88 and the vehicle types 500 to 506;
    // every id it gives from then on is from primeiroIdNovo.
    static constexpr int primeiroIdNovo = 1000;
    // Known records have ids below primeiroIdNovo and new ones start at it, so recebidos can tell
    // by the number alone what a test registered.
    void semeiaEstado() const {
        json tiposConhecidos = json::array();
        for (int id = 500; id <= 506; ++id)
            tiposConhecidos.push_back({{"id", std::to_string(id)}, {"nome", "Semeado"}, {"peso", "1"},
                                       {"cubagem", "1"}, {"tara", "1"}, {"descricao", ""}, {"ehCavalo", false}});
        const json estadoInicial{
            {"proximoId", primeiroIdNovo},
            {"gruposReferencia", json::array()},
            {"pontosReferencia", json::array()},
            {"produtos", json::array()},
            {"pedidos", json::array()},
            {"tiposVeiculo", tiposConhecidos},
            {"transportadoras",
             {{{"id", "77"}, {"cnpjCpf", "77000000000177"}, {"nome", "Semeada"}},
              {{"id", "88"}, {"cnpjCpf", "88000000000188"}, {"nome", "Outra Semeada"}}}},
            {"veiculos", json::array()},
            {"rotas", json::array()}};
        // Written to the same path that inicia passes to the simulator as --state and that
        // recebidos reads back.
        writeFile(pasta / "estado.json", estadoInicial.dump());
    }

    // Starts the simulator on the known state with EXTRAS (--fail, --transportadora) and registers
    // its resources.
    bool inicia(const std::vector<std::string>& extras = {}) {
        // Has to come before the start, as the simulator takes its known records from this file.
        semeiaEstado();
        std::vector<std::string> argumentos{"--state", (pasta / "estado.json").string()};
        argumentos.insert(argumentos.end(), extras.begin(), extras.end());
        sim = std::make_unique<RavexSim>(RAVEX_SIM_BINARY, usuario, senha, "OP1", senha, argumentos);
        // The callers wrap inicia in ASSERT_TRUE, so a simulator that did not start ends the test
        // here instead of failing in each later check.
        if (!sim->iniciado())
            return false;
        const QString base = sim->http();
        const QList<QPair<QString, QString>> recursos{{"Authenticate", base + "/oauth/token"},
                                                      {"enviarTipoVeiculo", base + tipos},
                                                      {"localizarTransportadora", base + transportadoras},
                                                      {"enviarVeiculo", base + veiculos}};
        // The four resources get the ids 70 to 73 on each call. A test that starts the simulator
        // more than once has to empty the resource table in between.
        int id = 70;
        for (const auto& [nome, url] : recursos)
            Query(db(), "INSERT INTO VORTA_MAT.INTEGRACAO_RECURSO (ID_INTEGRACAO_RECURSO, ID_INTEGRACAO_API,"
                        " NOME_RECURSO, STORED_PROCEDURE, PONTEIRO_INTEGRACAO, FREQUENCIA)"
                        " VALUES (:ID, :API, :NOME, :URL, NULL, 5)")
                .bind("ID", id++)
                .bind("API", idApi)
                .bind("NOME", nome)
                .bind("URL", url)
                .exec();
        return true;
    }

    // The description is the fixed text TRUCK, so a test can tell it from the owner's description,
    // which is what the service receives as the type's name.
    void insere(const Tipo& tipo) {
        insereLinha("INSERT INTO VORTA_FRO.TIPO_FROTA (CODIGO_TIPO, DESCRICAO, CAPACIDADE_KG, CAPACIDADE_M3,"
                    " TIPO_CARROCERIA, ID_INTEGRACAO_RAVEX) VALUES (:C, 'TRUCK', :KG, :M3, :CARROCERIA, :ID)",
                    {{"C", tipo.codigo},
                     {"KG", tipo.capacidadeKg},
                     {"M3", tipo.capacidadeM3},
                     {"CARROCERIA", tipo.carroceria},
                     {"ID", tipo.idRavex}});
    }
    void insere(const Proprietario& dono) {
        insereLinha("INSERT INTO VORTA_FRO.PROPRIETARIO (CODIGO_PROPRIETARIO, DESCRICAO, CNPJ_CPF,"
                    " ID_INTEGRACAO_RAVEX) VALUES (:C, :D, :CNPJ, :ID)",
                    {{"C", dono.codigo}, {"D", dono.descricao}, {"CNPJ", dono.cnpjCpf}, {"ID", dono.idRavex}});
    }
    // Vehicles are inserted as active and with a fixed description; what varies is what reaches
    // the service or decides the run.
    void insere(const Veiculo& veiculo) {
        insereLinha("INSERT INTO VORTA_FRO.EQUIPAMENTO (CODIGO_EQUIPAMENTO, DESCRICAO, NUMERO_PLACA, ATIVO_INATIVO,"
                    " CODIGO_PROPRIETARIO, CODIGO_TIPO, NUMERO_PATRIMONIO, TARA_KG, ID_INTEGRACAO_RAVEX)"
                    " VALUES (:C, 'CAMINHAO', :PLACA, 'A', :DONO, :TIPO, :PATRIMONIO, :TARA, :ID)",
                    {{"C", veiculo.codigo},
                     {"PLACA", veiculo.placa},
                     {"DONO", veiculo.proprietario},
                     {"TIPO", veiculo.tipo},
                     {"PATRIMONIO", veiculo.patrimonio},
                     {"TARA", veiculo.taraKg},
                     {"ID", veiculo.idRavex}});
    }
    // The names in valores must match the placeholders of the statement. They are bound one by one
    // because the number of columns differs from table to table.
    void insereLinha(const char* sql, std::initializer_list<std::pair<const char*, QVariant>> valores) {
        Query query(db(), sql);
        for (const auto& [nome, valor] : valores)
            query.bind(nome, valor);
        query.exec();
    }

    // One run of the vehicle button for vehicle CODIGO, with a fresh memo and state and the
    // fixture's client (the token of the first run is reused).
    bool executa(int codigo) {
        // Replacing the memo means that afterwards it holds the lines of the last run only;
        // requests and log rows keep adding up over several runs.
        memo = {};
        estado = {};
        webservices::SessaoIntegracao sessao{db(), cliente, memo, estado};
        sessao.codigoEmpresa = empresa;
        sessao.codigoVeiculo = codigo;
        // The parameters are read from the database for each run, so the run takes the path that
        // starts with the company's row.
        return webservices::OperacaoEnviaCarga(sessao, webservices::leParametrosIntegracao(db(), empresa));
    }

    // Table and column names cannot be bound, so they are put into the text from the literals of
    // the three helpers below, while the code is bound. A NULL id becomes an empty string, which
    // the tests read as "not registered".
    QString idRavex(const char* tabela, const char* chave, int codigo) {
        return Query(db(), QStringLiteral("SELECT ID_INTEGRACAO_RAVEX FROM VORTA_FRO.%1 WHERE %2 = :C")
                               .arg(QLatin1String(tabela), QLatin1String(chave)))
            .bind("C", codigo)
            .scalar()
            .toString();
    }
    QString idTipo(int codigo) { return idRavex("TIPO_FROTA", "CODIGO_TIPO", codigo); }
    QString idProprietario(int codigo) { return idRavex("PROPRIETARIO", "CODIGO_PROPRIETARIO", codigo); }
    QString idVeiculo(int codigo) { return idRavex("EQUIPAMENTO", "CODIGO_EQUIPAMENTO", codigo); }

    // The log rows after the login's.
    dbengine::DataSet logs() {
        // Login rows are left out so that row counts and positions do not depend on whether a run
        // had to ask for a new token.
        return Query(db(), "SELECT R.NOME_RECURSO, L.IDENTIFICADOR, L.CHAVE, L.SITUACAO, L.JSON_ENVIO, L.JSON_RETORNO"
                           " FROM VORTA_MAT.INTEGRACAO_LOG L JOIN VORTA_MAT.INTEGRACAO_RECURSO R"
                           " ON R.ID_INTEGRACAO_RECURSO = L.ID_INTEGRACAO_RECURSO"
                           " WHERE R.NOME_RECURSO <> 'Authenticate' ORDER BY L.ID_INTEGRACAO_LOG")
            .open();
    }

    // What the simulator received in COLECAO of its state file: the bodies as received, with the
    // id given, of the records registered by the test.
    QList<json> recebidos(const char* colecao) const {
        std::ifstream arquivo(pasta / "estado.json");
        QList<json> corpos;
        if (!arquivo)
            return corpos;
        // With exceptions turned off, a text that cannot be parsed yields a discarded value; that
        // is not an object, so the check below returns the empty list.
        const json estadoSim = json::parse(arquivo, nullptr, false);
        if (!estadoSim.is_object() || !estadoSim.contains(colecao))
            return corpos;
        // Keeps records with an id of 1000 or more: a seeded type 501 or carrier 77 is dropped,
        // the first new record 1000 stays. A record without an id counts as 0 and is dropped too.
        for (const json& registro : estadoSim.at(colecao))
            if (std::stoi(registro.value("id", "0")) >= primeiroIdNovo)
                corpos.append(registro);
        return corpos;
    }

    QList<ops::LinhaMemo> linhasMemo() const { return memo.linhas(); }
    // One colour's lines from the last run, in order.
    QStringList textos(ops::CorMemo cor) const {
        QStringList lista;
        for (const ops::LinhaMemo& linha : memo.linhas())
            if (linha.cor == cor)
                lista << linha.texto;
        return lista;
    }

    // Checks after each test that the password reached neither the memo nor the log. The memo
    // covers the last run only, the log covers the rows the test has not deleted.
    void TearDown() override {
        // A skipped test may have no database to read the log from.
        if (!IsSkipped()) {
            for (const ops::LinhaMemo& linha : memo.linhas())
                EXPECT_FALSE(linha.texto.contains(senha)) << linha.texto.toStdString();
            const dbengine::DataSet linhas = logs();
            for (int linha = 0; linha < linhas.rowCount(); ++linha)
                for (const char* coluna : {"JSON_ENVIO", "JSON_RETORNO"})
                    EXPECT_FALSE(linhas.value(linha, coluna).toString().contains(senha));
        }
        // Stops the simulator before the base class takes down its part and before the members,
        // among them the folder with the state file, are destroyed.
        sim.reset();
        EngineTest::TearDown();
    }

    const QString usuario = "u" + credencialNova().left(8);
    const QString senha = credencialNova();
    TempFolder pasta;
    std::unique_ptr<RavexSim> sim;
    // Comes before cliente, which is constructed from it, and records the requests that the tests
    // count.
    TransporteGravado transporte;
    webservices::ClienteIntegracao cliente{transporte};
    ops::MemoGravado memo;
    webservices::EstadoIntegracao estado;
};

std::string s(const QString& texto) {
    return texto.toStdString();
}

// Follows one new vehicle through the whole run: the type is sent, its id stored, and the vehicle
// then sent with that id. A second vehicle of the type shows that the stored id is reused.
TEST_P(RavexFrotaTest, TypeThenVehicleWithCapacitiesAndPointDecimals) {
    // A decimal comma on the workstation: the service still gets points.
    remessa::Estacao virgula;
    virgula.separadorDecimal = QStringLiteral(",");
    // Needs a name: an unnamed object would be destroyed at the end of this statement, before the
    // run takes place.
    const remessa::EstacaoTemporaria estacao(virgula);
    // The amounts end in .5, .25 or .75, which binary floating point holds exactly, so the
    // service's texts can be compared character by character.
    insere(Tipo{10, 12500.5, 42.25, "01", {}});
    insere(Proprietario{20, "Transportes Ávila", "11222333000181", "77"});
    insere(Veiculo{30, 10, 20, "ABC1D23", "PAT-30", 7000.75, {}});
    insere(Veiculo{31, 10, 20, "XYZ9K88", "PAT-31", 8100.5, {}}); // the heaviest of the type
    insere(Veiculo{32, 99, 20, "OUT0A00", "PAT-32", 9999.0, {}}); // another type: not counted
    ASSERT_TRUE(inicia());

    ASSERT_TRUE(executa(30));

    const QList<json> tiposRecebidos = recebidos("tiposVeiculo");
    ASSERT_EQ(tiposRecebidos.size(), 1);
    const json& tipo = tiposRecebidos[0];
    // The type is registered under its owner's description, not under its own TRUCK.
    EXPECT_EQ(tipo.value("nome", ""), s("Transportes Ávila"));
    EXPECT_EQ(tipo.value("peso", ""), "12500.5");
    EXPECT_EQ(tipo.value("cubagem", ""), "42.25");
    // The tare of the type is the largest among its vehicles: of 7000.75 and 8100.5 the second is
    // taken, while the 9999 of vehicle 32 belongs to type 99 and does not count. The vehicle's own
    // record further down carries its own 7000.75.
    EXPECT_EQ(tipo.value("tara", ""), "8100.5");
    // The "?" default tells a missing field from one sent empty; only the empty one passes.
    EXPECT_EQ(tipo.value("descricao", "?"), "");
    // A missing field gives null, which differs from false, and so does the text "false". The
    // field has to arrive as a real boolean.
    EXPECT_EQ(tipo.value("ehCavalo", json()), json(false));
    const QString idDoTipo = idTipo(10);
    ASSERT_FALSE(idDoTipo.isEmpty());

    const QList<json> veiculosRecebidos = recebidos("veiculos");
    ASSERT_EQ(veiculosRecebidos.size(), 1);
    const json& veiculo = veiculosRecebidos[0];
    EXPECT_EQ(veiculo.value("transportadoraId", ""), "77");
    // The vehicle refers to the id that the service gave a moment before, so the type has to be
    // stored before the vehicle is built.
    EXPECT_EQ(veiculo.value("tipoVeiculoId", ""), s(idDoTipo));
    EXPECT_EQ(veiculo.value("frota", ""), "PAT-30");
    EXPECT_EQ(veiculo.value("placa", ""), "ABC1D23");
    EXPECT_EQ(veiculo.value("peso", ""), "12500.5");
    EXPECT_EQ(veiculo.value("cubagem", ""), "42.25");
    EXPECT_EQ(veiculo.value("tara", ""), "7000.75");
    EXPECT_EQ(veiculo.value("eixos", ""), "3");
    EXPECT_EQ(veiculo.value("spot", json()), json(false));
    EXPECT_EQ(veiculo.value("estrangeiro", json()), json(false));
    EXPECT_FALSE(idVeiculo(30).isEmpty());
    // Vehicle 31 lent its tare to the type but was not registered itself; only the vehicle asked
    // for is.
    EXPECT_TRUE(idVeiculo(31).isEmpty());
    EXPECT_EQ(transporte.enviadosA(transportadoras), 0); // the owner's id was stored

    // Both steps announce themselves in black before the request and confirm in green after it.
    const QList<QPair<QString, ops::CorMemo>> esperadas{
        {"Enviando Tipo Veículo...", ops::CorMemo::Preto},
        {"Tipo Veículo enviado com sucesso...", ops::CorMemo::Verde},
        {"Enviando Veículo", ops::CorMemo::Preto},
        {"Veículo enviado com sucesso...", ops::CorMemo::Verde},
    };
    const QList<ops::LinhaMemo> linhas = linhasMemo();
    // Guards the subtraction below, which would give a negative start if fewer lines had been
    // shown.
    ASSERT_GE(linhas.size(), esperadas.size());
    // Compared from the end, because the lines shown before the fleet steps, such as those of the
    // login, are not this test's concern.
    const qsizetype inicio = linhas.size() - esperadas.size();
    for (qsizetype i = 0; i < esperadas.size(); ++i) {
        EXPECT_EQ(linhas[inicio + i].texto, esperadas[i].first);
        EXPECT_EQ(linhas[inicio + i].cor, esperadas[i].second);
    }

    const dbengine::DataSet rows = logs();
    ASSERT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(rows.value(0, "NOME_RECURSO").toString(), "enviarTipoVeiculo");
    // The rows of the two steps differ: the type is logged with a fixed sentence and its code, the
    // vehicle with the id it was given and its code.
    EXPECT_EQ(rows.value(0, "IDENTIFICADOR").toString(), "Envio de Tipo Veículo Concluído INCLUSÃO");
    EXPECT_EQ(rows.value(0, "CHAVE").toString(), "10");
    EXPECT_EQ(rows.value(1, "NOME_RECURSO").toString(), "enviarVeiculo");
    EXPECT_EQ(rows.value(1, "IDENTIFICADOR").toString(), idVeiculo(30) + " INCLUSÃO");
    EXPECT_EQ(rows.value(1, "CHAVE").toString(), "30");

    // The second vehicle of the type: the type is known now, only the vehicle goes.
    ASSERT_TRUE(executa(31));
    EXPECT_EQ(recebidos("tiposVeiculo").size(), 1);
    ASSERT_EQ(recebidos("veiculos").size(), 2);
    // Index 1 is the vehicle of the second run, as the file keeps both.
    EXPECT_EQ(recebidos("veiculos")[1].value("tipoVeiculoId", ""), s(idDoTipo));
    EXPECT_EQ(recebidos("veiculos")[1].value("tara", ""), "8100.5");
    EXPECT_FALSE(idVeiculo(31).isEmpty());
    EXPECT_NE(idVeiculo(31), idVeiculo(30));
}

// Body types 02 and 05 give two axles; 01, 03, 04 and a missing body type give three.
TEST_P(RavexFrotaTest, AxlesFollowTheBodyType) {
    struct Caso {
        QVariant carroceria;
        const char* eixos;
    };
    const QList<Caso> casos{{"01", "3"}, {"02", "2"}, {"03", "3"}, {"04", "3"}, {"05", "2"}, {QVariant(), "3"}};
    insere(Proprietario{20, "Frota Própria", {}, "77"});
    int codigo = 0;
    for (const Caso& caso : casos) {
        ++codigo;
        // Case n gets type n with the stored id 500 + n, so 501 to 506, which are among the seeded
        // types. No type has to be sent, and each vehicle can be traced to its case by that id.
        insere(Tipo{codigo, 1000, 10, caso.carroceria, QString::number(500 + codigo)});
        // Pads the number to four digits: case 1 has the plate AAA0001. The vehicle code is 100 +
        // n, which the second loop uses to run it.
        insere(Veiculo{100 + codigo, codigo, 20, QStringLiteral("AAA%1").arg(codigo, 4, 10, QChar('0')),
                       QString::number(codigo), 100, {}});
    }
    ASSERT_TRUE(inicia());
    // Starts over so that the second loop meets the same codes in the same order as the inserts.
    codigo = 0;
    for (const Caso& caso : casos) {
        ++codigo;
        SCOPED_TRACE(caso.carroceria.toString().toStdString());
        ASSERT_TRUE(executa(100 + codigo));
        const QList<json> recebidosAgora = recebidos("veiculos");
        // One vehicle is added for each run, so after case n there are n and the last one belongs
        // to this case.
        ASSERT_EQ(recebidosAgora.size(), codigo);
        EXPECT_EQ(recebidosAgora.last().value("eixos", ""), caso.eixos);
        EXPECT_EQ(recebidosAgora.last().value("tipoVeiculoId", ""), s(QString::number(500 + codigo)));
    }
    EXPECT_TRUE(recebidos("tiposVeiculo").isEmpty());
}

// Two vehicles share a type without an id. The refusal ends vehicle 30's run with nothing stored,
// and the run of vehicle 31 can therefore try the type again.
TEST_P(RavexFrotaTest, AFailedTypeEndsOnlyItsVehiclesRun) {
    insere(Tipo{10, 1000, 10, "02", {}});
    insere(Proprietario{20, "Transportes Ávila", {}, "77"});
    insere(Veiculo{30, 10, 20, "ABC1D23", "30", 100, {}});
    insere(Veiculo{31, 10, 20, "XYZ9K88", "31", 100, {}});
    // The @1 confines the refusal to the first request for a type; the second, made by the next
    // run, is accepted.
    ASSERT_TRUE(inicia({"--fail", "tipos-veiculo=refuse@1"}));

    EXPECT_FALSE(executa(30));
    const QStringList vermelhas = textos(ops::CorMemo::Vermelho);
    ASSERT_EQ(vermelhas.size(), 1);
    EXPECT_TRUE(vermelhas[0].startsWith("Atenção! Falha no Envio do Tipo Veículo - "));
    EXPECT_TRUE(vermelhas[0].endsWith(fechamento));
    // Without a type id there is nothing the vehicle could refer to, so it must not be sent.
    EXPECT_EQ(transporte.enviadosA(veiculos), 0);
    EXPECT_TRUE(idTipo(10).isEmpty());

    // The next run starts again from the type, and this time everything goes.
    EXPECT_TRUE(executa(31));
    EXPECT_TRUE(textos(ops::CorMemo::Vermelho).isEmpty());
    EXPECT_FALSE(idTipo(10).isEmpty());
    EXPECT_FALSE(idVeiculo(31).isEmpty());
    // Registering the type later does not bring vehicle 30 back; it would need a run of its own.
    EXPECT_TRUE(idVeiculo(30).isEmpty());
    // One refused and one accepted request for the type, against a single one for the vehicle.
    EXPECT_EQ(transporte.enviadosA(tipos), 2);
    EXPECT_EQ(transporte.enviadosA(veiculos), 1);
}

// The stored id comes first, then the lookup by tax number. With neither, the vehicle is left out,
// and this is shown as a highlighted notice rather than treated as a failure.
TEST_P(RavexFrotaTest, TheOwnersIdIsStoredLookedUpOrMissing) {
    const QString cnpjConhecido = QStringLiteral("11222333000181");
    const QString cnpjDesconhecido = QStringLiteral("99888777000166");
    struct Caso {
        const char* nome;
        Proprietario dono;
        bool consulta;          // a lookup is sent
        bool enviaVeiculo;      // the vehicle is sent
        bool idGuardadoDepois;  // the owner holds an id after the run
    };
    // In the first row the stored id is 88 although the tax number is one that the service knows,
    // so a lookup made by mistake would show in the count of requests.
    const QList<Caso> casos{
        {"stored id: no lookup, even with a tax number", {21, "Com Id", cnpjConhecido, "88"}, false, true, true},
        {"tax number Ravex knows", {22, "Conhecida", cnpjConhecido, {}}, true, true, true},
        {"tax number Ravex does not know", {23, "Desconhecida", cnpjDesconhecido, {}}, true, false, false},
        {"no tax number", {24, "Sem Documento", {}, {}}, false, false, false},
    };
    // The type already has the seeded id 500, which keeps its step out of the way of the owner's.
    insere(Tipo{10, 1000, 10, "01", "500"});
    int codigo = 40;
    for (const Caso& caso : casos) {
        insere(caso.dono);
        // The four cases get the vehicles 41 to 44. The loop below resets codigo to 40 and counts
        // up in the same order to find them again.
        insere(Veiculo{++codigo, 10, caso.dono.codigo, "PLC" + QString::number(codigo), {}, 100, {}});
    }
    ASSERT_TRUE(inicia({"--transportadora", s(cnpjConhecido) + ":Transportes Conhecidos"}));
    codigo = 40;
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        ++codigo;
        // Leaves only this run's rows, so that row 0 further down is the first step of this case.
        Query(db(), "DELETE FROM VORTA_MAT.INTEGRACAO_LOG").exec();
        // The transport counts over the whole test, so each case is judged by the difference to
        // the numbers before its run.
        const int consultasAntes = transporte.enviadosA(transportadoras);
        const int veiculosAntes = transporte.enviadosA(veiculos);

        // True in all four cases: an owner who cannot be located skips the vehicle, but the run
        // still counts as completed.
        EXPECT_TRUE(executa(codigo));

        EXPECT_EQ(transporte.enviadosA(transportadoras) - consultasAntes, caso.consulta ? 1 : 0);
        if (caso.consulta) {
            // The tax number has to be the last part of the address, directly after the slash of
            // the path.
            EXPECT_TRUE(transporte.ultimoA(transportadoras).endsWith(transportadoras + caso.dono.cnpjCpf.toString()));
        }
        EXPECT_EQ(transporte.enviadosA(veiculos) - veiculosAntes, caso.enviaVeiculo ? 1 : 0);
        const QString dono = idProprietario(caso.dono.codigo);
        EXPECT_EQ(!dono.isEmpty(), caso.idGuardadoDepois);
        EXPECT_EQ(!idVeiculo(codigo).isEmpty(), caso.enviaVeiculo);
        // The notice appears exactly when the vehicle was not sent, so the list is either empty or
        // this one line.
        EXPECT_EQ(textos(ops::CorMemo::Destaque), caso.enviaVeiculo ? QStringList() : QStringList{naoLocalizada});
        EXPECT_TRUE(textos(ops::CorMemo::Vermelho).isEmpty());
        if (caso.enviaVeiculo) {
            // The id in the vehicle's record is the one now stored for the owner, whether it was
            // there before or has just been looked up.
            EXPECT_EQ(recebidos("veiculos").last().value("transportadoraId", ""), s(dono));
        }
        if (caso.consulta && caso.idGuardadoDepois) {
            const dbengine::DataSet rows = logs();
            ASSERT_GE(rows.rowCount(), 1);
            // The lookup comes before the vehicle, so its row is the first. It is logged under the
            // id found and with the owner's code as key, not the vehicle's.
            EXPECT_EQ(rows.value(0, "NOME_RECURSO").toString(), "localizarTransportadora");
            EXPECT_EQ(rows.value(0, "IDENTIFICADOR").toString(), dono + " INCLUSÃO");
            EXPECT_EQ(rows.value(0, "CHAVE").toString(), QString::number(caso.dono.codigo));
            EXPECT_TRUE(textos(ops::CorMemo::Verde).contains("Atualização Transportadora enviado com sucesso..."));
        }
    }
}

// The stored vehicle id stops only the last step. Type and owner still lack theirs, so both are
// asked for and stored.
TEST_P(RavexFrotaTest, AKnownVehicleIsNotSentButItsTypeAndOwnerAre) {
    const QString cnpj = QStringLiteral("11222333000181");
    insere(Tipo{10, 1000, 10, "01", {}});
    insere(Proprietario{20, "Conhecida", cnpj, {}});
    insere(Veiculo{30, 10, 20, "ABC1D23", "30", 100, "900"});
    ASSERT_TRUE(inicia({"--transportadora", s(cnpj) + ":Transportes Conhecidos"}));

    EXPECT_TRUE(executa(30));
    EXPECT_EQ(transporte.enviadosA(tipos), 1);
    EXPECT_EQ(transporte.enviadosA(transportadoras), 1);
    EXPECT_EQ(transporte.enviadosA(veiculos), 0);
    EXPECT_FALSE(idTipo(10).isEmpty());
    EXPECT_FALSE(idProprietario(20).isEmpty());
    // The id is not replaced: 900 is neither a seeded id nor one that the simulator would give
    // first, so a new registration would show here.
    EXPECT_EQ(idVeiculo(30), "900");
    EXPECT_TRUE(webservices::veiculoConhecidoRavex(db(), 30));
}

// Each of the three steps is made to fail in three ways. Whatever the cause, the run ends with one
// red line, a black closing line and a log row, and the ids gained by earlier steps stay stored.
TEST_P(RavexFrotaTest, EachFailedStepIsReportedLoggedAndEndsTheRun) {
    const QString cnpj = QStringLiteral("11222333000181");
    // A row fails either through falha, which the simulator carries out, or through
    // respostaForcada together with trechoForcado; the other way is left empty. The last two
    // fields tell which earlier ids must have survived.
    struct Caso {
        const char* nome;
        std::string falha;           // --fail of the simulator
        QByteArray respostaForcada;  // or an answer put in place of the service's
        QString trechoForcado;
        const char* recurso;
        QString textoFalha;
        QString pendente;
        bool tipoGuardado;
        bool donoGuardado;
    };
    const QString falhaTipo = QStringLiteral("Atenção! Falha no Envio do Tipo Veículo - ");
    const QString falhaConsulta = QStringLiteral("Atenção! Falha na Consulta da Transportadora - ");
    const QString falhaVeiculo = QStringLiteral("Atenção! Falha no Envio do Veículo - ");
    // The rows with an unusable id answer with success true, yet the id is not a plain number, as
    // in "1/../2" or "7 OR 1=1". Such an answer has to end the step like a refusal, and the id
    // must not be stored.
    const QList<Caso> casos{
        {"type refused", "tipos-veiculo=refuse", {}, {}, "enviarTipoVeiculo", falhaTipo,
         "Envio de Tipo Veículo Pendente", false, false},
        {"type server error", "tipos-veiculo=http500", {}, {}, "enviarTipoVeiculo", falhaTipo,
         "Envio de Tipo Veículo Pendente", false, false},
        {"type id unusable", {}, R"({"success":true,"data":"1/../2","message":"ok"})", tipos, "enviarTipoVeiculo",
         falhaTipo, "Envio de Tipo Veículo Pendente", false, false},
        {"lookup refused", "transportadoras=refuse", {}, {}, "localizarTransportadora", falhaConsulta,
         "Consulta de Transportadora Pendente", true, false},
        {"lookup cut off", "transportadoras=malformed", {}, {}, "localizarTransportadora", falhaConsulta,
         "Consulta de Transportadora Pendente", true, false},
        {"lookup id unusable", {}, R"({"success":true,"data":{"id":"7 OR 1=1","cnpjCpf":"1"}})", transportadoras,
         "localizarTransportadora", falhaConsulta, "Consulta de Transportadora Pendente", true, false},
        {"vehicle refused", "veiculos=refuse", {}, {}, "enviarVeiculo", falhaVeiculo, "Envio de Veículo Pendente",
         true, true},
        {"vehicle server error", "veiculos=http500", {}, {}, "enviarVeiculo", falhaVeiculo,
         "Envio de Veículo Pendente", true, true},
        {"vehicle without an id", {}, R"({"success":true,"data":null})", veiculos, "enviarVeiculo", falhaVeiculo,
         "Envio de Veículo Pendente", true, true},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // The same codes 10, 20 and 30 are inserted again for each case, without the ids that the
        // previous one stored. The resources go as well, because inicia registers them again for
        // the new simulator.
        for (const char* limpa : {"DELETE FROM VORTA_MAT.INTEGRACAO_LOG", "DELETE FROM VORTA_MAT.INTEGRACAO_RECURSO",
                                  "DELETE FROM VORTA_FRO.EQUIPAMENTO", "DELETE FROM VORTA_FRO.TIPO_FROTA",
                                  "DELETE FROM VORTA_FRO.PROPRIETARIO"})
            Query(db(), limpa).exec();
        insere(Tipo{10, 1000, 10, "01", {}});
        insere(Proprietario{20, "Conhecida", cnpj, {}});
        insere(Veiculo{30, 10, 20, "ABC1D23", "30", 100, {}});
        std::vector<std::string> extras{"--transportadora", s(cnpj) + ":Transportes Conhecidos"};
        if (!caso.falha.empty())
            extras.insert(extras.end(), {"--fail", caso.falha});
        // The previous simulator is stopped first, since inicia rewrites the state file that it
        // works on.
        sim.reset();
        ASSERT_TRUE(inicia(extras));
        // Drops the requests of earlier cases, so the counts of 0 below speak for this run alone.
        transporte.pedidos.clear();
        // Set in each round, also when empty: a case that fails through the simulator must not
        // inherit the forced answer of the one before.
        transporte.trechoForcado = caso.trechoForcado;
        transporte.respostaForcada = caso.respostaForcada;

        EXPECT_FALSE(executa(30));

        const QStringList vermelhas = textos(ops::CorMemo::Vermelho);
        ASSERT_EQ(vermelhas.size(), 1);
        EXPECT_TRUE(vermelhas[0].startsWith(caso.textoFalha)) << vermelhas[0].toStdString();
        EXPECT_TRUE(vermelhas[0].endsWith(fechamento));
        // The closing black line comes from the dispatcher, after the red line of the step that
        // failed.
        EXPECT_EQ(textos(ops::CorMemo::Preto).last(), "Operation aborted");
        EXPECT_TRUE(textos(ops::CorMemo::Destaque).isEmpty());
        // The state still names the pending step, because nothing after the failure has
        // overwritten it.
        EXPECT_EQ(estado.identificador, caso.pendente);
        EXPECT_EQ(!idTipo(10).isEmpty(), caso.tipoGuardado);
        EXPECT_EQ(!idProprietario(20).isEmpty(), caso.donoGuardado);
        EXPECT_TRUE(idVeiculo(30).isEmpty());
        // Nothing after the failed step.
        if (QString(caso.recurso) != "enviarVeiculo") {
            // A failed type or lookup must stop the run before the vehicle is sent; a failed type
            // must also stop it before the lookup.
            EXPECT_EQ(transporte.enviadosA(veiculos), 0);
        }
        if (QString(caso.recurso) == "enviarTipoVeiculo") {
            EXPECT_EQ(transporte.enviadosA(transportadoras), 0);
        }

        const dbengine::DataSet rows = logs();
        ASSERT_GE(rows.rowCount(), 1);
        // Steps that succeeded before the failure have rows of their own, so the failure is the
        // last one. With the vehicle refused, the type and the lookup stand before it.
        const int ultima = rows.rowCount() - 1;
        EXPECT_EQ(rows.value(ultima, "NOME_RECURSO").toString(), caso.recurso);
        // Only the beginning is compared, as the log adds its own ending to the identifier.
        EXPECT_TRUE(rows.value(ultima, "IDENTIFICADOR").toString().startsWith(caso.pendente));
        EXPECT_EQ(rows.value(ultima, "JSON_RETORNO").toString(), "Operation aborted");
        transporte.trechoForcado.clear();
    }
}

// Vehicle 31 has no row at all, and vehicle 30 points to a type that does not exist. Both are
// noticed from the database, before the service is asked for anything.
TEST_P(RavexFrotaTest, AVehicleThatCannotBeSentEndsTheRunBeforeAnyRequest) {
    insere(Proprietario{20, "Conhecida", {}, "77"});
    insere(Veiculo{30, 99, 20, "ABC1D23", "30", 100, {}}); // its type does not exist
    ASSERT_TRUE(inicia());
    const QList<QPair<int, QString>> casos{{31, "Veículo não encontrado: 31"}, {30, "Veículo sem tipo de frota: 30"}};
    for (const auto& [codigo, mensagem] : casos) {
        SCOPED_TRACE(codigo);
        // The run returns true although it shows a red line: these cases are reported to the user
        // but not handled as an abort, which is also why no log row is written.
        EXPECT_TRUE(executa(codigo));
        EXPECT_EQ(textos(ops::CorMemo::Vermelho), QStringList{mensagem});
        // The three fleet paths share this part, so one count covers type, lookup and vehicle; a
        // login request is not included.
        EXPECT_EQ(transporte.enviadosA(QStringLiteral("/api/")), 0);
        EXPECT_EQ(logs().rowCount(), 0);
        EXPECT_FALSE(webservices::veiculoConhecidoRavex(db(), codigo));
    }
}

INSTANTIATE_ENGINE_TEST_SUITE_P(RavexFrotaTest);

} // namespace
