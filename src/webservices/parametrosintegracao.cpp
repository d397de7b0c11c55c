/*
 * Reads a company's web-service parameters and picks the registry account its layout letter points
 * to. leParametrosIntegracao tries the company's own row through linhaDaEmpresa and falls back to
 * company 1, and idApiDoLayout then works on the result without touching the database.
 */
#include "webservices/parametrosintegracao.h"

#include "dbengine/query.h"

namespace webservices {

namespace {

constexpr int empresaPadrao = 1;

// Null and blank both mean no account; "12" gives 12. Text that is no number gives 0, which counts
// as an account being present.
std::optional<qint64> idOpcional(const QVariant& valor) {
    if (valor.isNull() || valor.toString().trimmed().isEmpty())
        return std::nullopt;
    return valor.toLongLong();
}

std::optional<ParametrosIntegracao> linhaDaEmpresa(dbengine::Database& database, int codigoEmpresa) {
    dbengine::Query query(database, R"(
SELECT LAYOUT_INTEGRACAO, ID_API_CARGA_PATHFIND, ID_API_CARGA_TRAFEGUS, ID_API_RAVEX, CODIGO_PGR_PADRAO,
       ID_EMPRESA_RAVEX, ID_EMBARCADOR_RAVEX
FROM VORTA_VEN.PARAMETROS
WHERE CODIGO_EMPRESA = :EMPRESA)");
    query.bind("EMPRESA", codigoEmpresa);
    const dbengine::DataSet linhas = query.open();
    if (linhas.rowCount() == 0)
        return std::nullopt;
    ParametrosIntegracao parametros;
    // Trimmed because the letter is compared exactly: "P " from a padded column would match no
    // layout.
    parametros.layout = linhas.value(0, "LAYOUT_INTEGRACAO").toString().trimmed();
    parametros.idApiPathfind = idOpcional(linhas.value(0, "ID_API_CARGA_PATHFIND"));
    parametros.idApiTrafegus = idOpcional(linhas.value(0, "ID_API_CARGA_TRAFEGUS"));
    parametros.idApiRavex = idOpcional(linhas.value(0, "ID_API_RAVEX"));
    parametros.codigoPgrPadrao = linhas.value(0, "CODIGO_PGR_PADRAO").toString().trimmed();
    parametros.idEmpresaRavex = linhas.value(0, "ID_EMPRESA_RAVEX").toString().trimmed();
    parametros.idEmbarcadorRavex = linhas.value(0, "ID_EMBARCADOR_RAVEX").toString().trimmed();
    return parametros;
}

} // namespace

// Rows are taken whole, never merged: if company 3 has account ids but a blank layout, all its
// values are ignored in favour of row 1. Row 1 is returned as fallback even when its own layout is
// blank.
ParametrosIntegracao leParametrosIntegracao(dbengine::Database& database, int codigoEmpresa) {
    if (std::optional<ParametrosIntegracao> proprios = linhaDaEmpresa(database, codigoEmpresa);
        proprios && !proprios->layout.isEmpty())
        return *proprios;
    if (codigoEmpresa != empresaPadrao)
        if (std::optional<ParametrosIntegracao> padrao = linhaDaEmpresa(database, empresaPadrao))
            return *padrao;
    return {};
}

// 0 stands both for an unknown letter and for a known one without an account; the comparison is
// case-sensitive, so "p" gives 0 too.
qint64 idApiDoLayout(const ParametrosIntegracao& parametros) {
    std::optional<qint64> id;
    if (parametros.layout == QLatin1String("P"))
        id = parametros.idApiPathfind;
    else if (parametros.layout == QLatin1String("T"))
        id = parametros.idApiTrafegus;
    else if (parametros.layout == QLatin1String("X"))
        id = parametros.idApiRavex;
    return id.value_or(0);
}

} // namespace webservices
