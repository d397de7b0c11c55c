/*
 * Reads a company's name and parameter row with two queries and keeps them in a context that
 * answers later questions from memory. Typed getters go through parametro, which turns a missing
 * row or an empty text into null, so callers meet a single form of "not set". requireCompany adds
 * a check that the company exists.
 */
#include "operations/companycontext.h"

#include "dbengine/query.h"
#include "operations/errors.h"

namespace ops {

namespace {

const char* const sqlEmpresa =
    "SELECT UPPER(RAZAO_SOCIAL) NOME FROM VORTA_FIS.EMPRESA WHERE CODIGO_EMPRESA = :CODIGO_EMPRESA";

const char* const sqlParametros =
    "SELECT P.* FROM VORTA_VEN.PARAMETROS P WHERE P.CODIGO_EMPRESA = :CODIGO_EMPRESA";

} // namespace

CompanyContext::CompanyContext(int codigo, QString nome, bool cadastrada, dbengine::DataSet parametros)
    : codigo_(codigo)
    , nome_(std::move(nome))
    , cadastrada_(cadastrada)
    , parametros_(std::move(parametros)) {}

QVariant CompanyContext::parametro(const QString& coluna) const {
    // Row 0 may be read only when there is one; a default-built context has none.
    if (parametros_.isEmpty())
        return {};
    const QVariant value = parametros_.value(0, coluna);
    // The host's database keeps no empty texts: an empty one is a missing value.
    if (value.typeId() == QMetaType::QString && value.toString().isEmpty())
        return {};
    return value;
}

std::optional<ops::Layout> CompanyContext::layout() const {
    return ops::layoutFromCode(parametro("LAYOUT_EXPORTACAO_DADOS"));
}

std::optional<int> CompanyContext::inteiro(const QString& coluna) const {
    const QVariant value = parametro(coluna);
    bool ok = false;
    // Reads through double, so numbers with a fraction are accepted and truncated: 3.9 gives 3.
    // Null is tested apart from ok, since a typed null can convert to 0 successfully.
    const double number = value.toDouble(&ok);
    if (value.isNull() || !ok)
        return std::nullopt;
    return static_cast<int>(number);
}

CompanyContext loadCompanyContext(dbengine::Database& database, int codigo) {
    dbengine::Query empresa(database, sqlEmpresa);
    empresa.bind("CODIGO_EMPRESA", codigo);
    const dbengine::DataSet nome = empresa.open();

    dbengine::Query parametros(database, sqlParametros);
    parametros.bind("CODIGO_EMPRESA", codigo);
    // Finding a row, not having a name, is what makes the company registered: one with a null name
    // is still cadastrada().
    return CompanyContext(codigo, nome.isEmpty() ? QString() : nome.value(0, 0).toString(), !nome.isEmpty(),
                          parametros.open());
}

CompanyContext requireCompany(dbengine::Database& database, int codigo) {
    CompanyContext context = loadCompanyContext(database, codigo);
    if (!context.cadastrada())
        throw OperationError(QStringLiteral("Empresa %1 não encontrada.").arg(codigo));
    return context;
}

} // namespace ops
