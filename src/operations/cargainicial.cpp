/*
 * Decides by route-planner layout which master data can be loaded, supplies the texts shown around
 * a load, and produces the lists to mark from. Each list has a function that gives its SQL and one
 * that opens it on a database; the customers list also needs the values of parametrosClientesCarga
 * bound by name. Its SQL is put together from an inner query of order customers and the shared
 * statement of sqlClientesDe. What the user marks in the groups and vehicles lists goes back to
 * the database as number lists under scratch keys, each key being cleared before it is filled.
 */
#include "operations/cargainicial.h"

#include "dbengine/database.h"
#include "dbengine/query.h"
#include "operations/clientesremessa.h"
#include "session/sessionutils.h"

#include <QDateTime>
#include <set>

namespace ops {

namespace {

// The customers of the company's orders of the period that are not cancelled. One branch per
// date column, so that each reads its own index (CODIGO_EMPRESA, date) over the period's orders
// only; the company's ROTEIRIZAR_PEDIDOS_FILTRO lets one branch through. A company without
// parameters filters by issue date.
QString clientesDoPeriodo() {
    // Yields a row just when the company's filter is 'F'. The two branches test it with EXISTS and
    // NOT EXISTS, so exactly one is open; a missing row or an empty filter opens the issue-date
    // one.
    const QString filtroFaturamento = "SELECT 1 FROM VORTA_VEN.PARAMETROS PAR"
                                      " WHERE PAR.CODIGO_EMPRESA = :CODIGO_EMPRESA"
                                      " AND PAR.ROTEIRIZAR_PEDIDOS_FILTRO = 'F'";
    // Both branches use the same three parameter names, so parametrosClientesCarga serves them
    // together. COALESCE keeps orders with no situation, which a plain comparison with 'C' would
    // drop because null <> 'C' is not true.
    const auto ramo = [&](const QString& coluna, const QString& filtro) {
        return "SELECT " + clienteDoPedido() +
               " AS CODIGO_CLIENTE FROM VORTA_VEN.PEDIDO P"
               " WHERE P.CODIGO_EMPRESA = :CODIGO_EMPRESA"
               " AND P." +
               coluna +
               " BETWEEN :DATA_FATURAMENTO_INICIAL AND :DATA_FATURAMENTO_FINAL"
               " AND COALESCE(P.SITUACAO, ' ') <> 'C' AND " +
               filtro;
    };
    // UNION, unlike UNION ALL, removes repeats: a customer with five orders in the period comes
    // out once, and the join to the locations does not multiply its rows.
    return ramo("DATA_FATURAMENTO", "EXISTS (" + filtroFaturamento + ")") + " UNION " +
           ramo("DATA_EMISSAO", "NOT EXISTS (" + filtroFaturamento + ")");
}

// The set has already sorted the numbers and dropped repeats; this only widens them to the type
// the scratch list takes.
std::vector<qint64> emOrdem(const std::set<int>& numeros) {
    return {numeros.begin(), numeros.end()};
}

} // namespace

bool cargaDisponivel(std::optional<Layout> layout, CargaInicial carga) {
    if (!layout)
        return false;
    // The layouts without loads leave the switch and share the final false with a company that has
    // no layout. There is no default label, so a compiler can warn when a new layout is not
    // handled.
    switch (*layout) {
    case Layout::Pathfind:
        return true;
    case Layout::Roadnet:
        return carga != CargaInicial::Veiculos;
    case Layout::Ravex:
        return carga == CargaInicial::Veiculos;
    case Layout::Generico:
    case Layout::Visilog:
        break;
    }
    return false;
}

QString mensagemCargaIndisponivel(CargaInicial carga) {
    switch (carga) {
    case CargaInicial::Produtos:
        return QStringLiteral("Carga de produtos não disponível para o layout da empresa.");
    case CargaInicial::Veiculos:
        // Vehicles take the text after the switch, which also gives the function a result on every
        // path.
        break;
    case CargaInicial::Clientes:
        return QStringLiteral("Carga de clientes não disponível para o layout da empresa.");
    }
    return QStringLiteral("Carga de veículos não disponível para o layout da empresa.");
}

QString perguntaCarga(CargaInicial carga) {
    switch (carga) {
    case CargaInicial::Produtos:
        return QStringLiteral("Deseja gerar a carga inicial dos produtos selecionados?");
    case CargaInicial::Veiculos:
        return QStringLiteral("Deseja gerar a carga inicial dos veículos selecionados?");
    case CargaInicial::Clientes:
        break;
    }
    return {};
}

QString sqlGruposCarga() {
    return QStringLiteral("SELECT G.CODIGO_GRUPO, G.NOME AS GRUPO, F.CODIGO_FAMILIA, F.NOME AS FAMILIA"
                          " FROM VORTA_MAT.FAMILIA F"
                          " JOIN VORTA_MAT.GRUPO G ON G.CODIGO_FAMILIA = F.CODIGO_FAMILIA"
                          " WHERE G.ATIVO = 1"
                          " ORDER BY F.CODIGO_FAMILIA, G.CODIGO_GRUPO");
}

QString sqlVeiculosCarga() {
    return QStringLiteral(
        "SELECT E.CODIGO_EQUIPAMENTO AS CODIGO, E.NUMERO_PLACA, E.UF_PLACA, M.DESCRICAO AS MODELO,"
        " P.DESCRICAO AS PROPRIETARIO, D.DESCRICAO AS DENOMINACAO, E.ID_INTEGRACAO_RAVEX"
        " FROM VORTA_FRO.EQUIPAMENTO E"
        " LEFT JOIN VORTA_FRO.MODELO M ON M.CODIGO_MODELO = E.CODIGO_MODELO"
        " LEFT JOIN VORTA_FRO.PROPRIETARIO P ON P.CODIGO_PROPRIETARIO = E.CODIGO_PROPRIETARIO"
        " LEFT JOIN VORTA_FRO.DENOMINACAO D ON D.CODIGO_DENOMINACAO = E.CODIGO_DENOMINACAO"
        " WHERE E.CODIGO_EQUIPAMENTO IS NOT NULL AND E.ATIVO_INATIVO = 'A'"
        " ORDER BY E.CODIGO_EQUIPAMENTO");
}

QString sqlClientesCarga() {
    // Built once and kept: the text depends on no company or period, since those arrive as
    // parameters. The outer join to LOCAL_ENTREGA keeps customers without a location, whose
    // address then comes from their own record.
    static const QString sql = sqlClientesDe(
        {.fonte = "(" + clientesDoPeriodo() +
                  ") CP JOIN VORTA_FIN.CLIENTE C ON C.CODIGO_CLIENTE = CP.CODIGO_CLIENTE"
                  " LEFT JOIN VORTA_FIN.LOCAL_ENTREGA LE ON LE.CODIGO_CLIENTE = C.CODIGO_CLIENTE",
         .condicoes = {},
         .coordenadasDoCliente = true,
         .cepCortado = true});
    return sql;
}

QList<QPair<QString, QVariant>> parametrosClientesCarga(int codigoEmpresa, QDate inicial, QDate final_) {
    // The dates carry their time: the last day counts up to its last second.
    return {{QStringLiteral("CODIGO_EMPRESA"), codigoEmpresa},
            {QStringLiteral("DATA_FATURAMENTO_INICIAL"), QDateTime(inicial, QTime(0, 0))},
            {QStringLiteral("DATA_FATURAMENTO_FINAL"), QDateTime(final_, QTime(23, 59, 59))}};
}

dbengine::DataSet abreGruposCarga(dbengine::Database& db) {
    return dbengine::Query(db, sqlGruposCarga()).open();
}

dbengine::DataSet abreVeiculosCarga(dbengine::Database& db) {
    return dbengine::Query(db, sqlVeiculosCarga()).open();
}

dbengine::DataSet abreClientesCarga(dbengine::Database& db, int codigoEmpresa, QDate inicial, QDate final_) {
    dbengine::Query consulta(db, sqlClientesCarga());
    for (const auto& [nome, valor] : parametrosClientesCarga(codigoEmpresa, inicial, final_))
        consulta.bind(nome, valor);
    return consulta.open();
}

int ColetaGruposSelecionados(dbengine::Database& db, const std::vector<GrupoCarga>& marcados) {
    // Both keys are cleared before anything is inserted, so families or groups of an earlier
    // selection cannot mix with the new one.
    session::LimpaClausulaIn(db, chaveFamilias);
    session::LimpaClausulaIn(db, chaveGrupos);
    // Sets, because many groups share a family. Marking (family 1, group 10) and (family 1, group
    // 11) stores family 1 once and groups 10 and 11, and the function returns 2, the number of
    // rows.
    std::set<int> familias, grupos;
    for (const GrupoCarga& grupo : marcados) {
        familias.insert(grupo.codigoFamilia);
        grupos.insert(grupo.codigoGrupo);
    }
    session::InsereNumerosClausulaIn(db, chaveFamilias, emOrdem(familias));
    session::InsereNumerosClausulaIn(db, chaveGrupos, emOrdem(grupos));
    return int(marcados.size());
}

int ColetaVeiculosSelecionados(dbengine::Database& db, const std::vector<int>& codigosMarcados) {
    session::LimpaClausulaIn(db, chaveVeiculos);
    // Going through a set stores a repeated code once, while the result counts the codes as given:
    // 7, 7, 9 stores 7 and 9 and returns 3.
    session::InsereNumerosClausulaIn(db, chaveVeiculos,
                                     emOrdem(std::set<int>(codigosMarcados.begin(), codigosMarcados.end())));
    return int(codigosMarcados.size());
}

} // namespace ops
