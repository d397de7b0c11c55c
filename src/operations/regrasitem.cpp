#include "operations/regrasitem.h"

namespace ops {

namespace {

// Average weight of a unit: the item's PESO_MEDIO_ESTOQUE, else the product's PESO_LIQUIDO.
QString pesoUnitario() {
    return QStringLiteral("COALESCE(I.PESO_MEDIO_ESTOQUE, PR.PESO_LIQUIDO, 0)");
}

QString expedido(VolumesExpedidos expedidos) {
    switch (expedidos) {
    case VolumesExpedidos::Todos:
        return QStringLiteral("I.EXPEDIDO = 1");
    case VolumesExpedidos::SemGranel:
        return QStringLiteral("I.EXPEDIDO = 1 AND I.MODO_EMBARQUE <> 'B'");
    }
    return {};
}

// An item sold by unit whose product is weighed in KG: the product's weight unit, else its unit
// of measure, is "KG". The host database keeps an empty text as NULL, so there an empty weight
// unit has always been a missing one; a row that holds '' all the same is read alike, and its unit
// of measure decides. The remittance files used to take '' for a unit of its own: for them this
// changes only the value of a product whose weight unit is ''.
QString unidadeKg() {
    return QStringLiteral(
        "I.TIPO_UNIDADE_MEDIDA = 'U'"
        " AND COALESCE(NULLIF(PR.CODIGO_UNIDADE_PESO, ''), PR.CODIGO_UNIDADE_MEDIDA) = 'KG'");
}

// The quantity the unit price is paid for: a KG unit's weight (weighed when shipped, else the
// quantity times the net weight), a unit's quantity (shipped when shipped), else the quantity
// (weighed when shipped).
QString quantidadeValor() {
    const QString kg = unidadeKg();
    return "CASE WHEN I.EXPEDIDO = 1 THEN"
           " CASE WHEN " +
           kg +
           " THEN COALESCE(NULLIF(I.QUANTIDADE_PESO, 0), I.QUANTIDADE * PR.PESO_LIQUIDO)"
           " WHEN I.TIPO_UNIDADE_MEDIDA = 'U' THEN COALESCE(NULLIF(I.QUANTIDADE_EXPEDIDO, 0), I.QUANTIDADE)"
           " ELSE COALESCE(NULLIF(I.QUANTIDADE_PESO, 0), I.QUANTIDADE) END"
           " ELSE CASE WHEN " +
           kg +
           " THEN I.QUANTIDADE * PR.PESO_LIQUIDO"
           " WHEN I.TIPO_UNIDADE_MEDIDA = 'U' THEN I.QUANTIDADE"
           " ELSE COALESCE(I.QUANTIDADE, 0) END"
           " END";
}

} // namespace

QString volumesItemSql(VolumesExpedidos expedidos) {
    const QString unidades = "I.QUANTIDADE / NULLIF(" + pesoUnitario() + ", 0)";
    return "CASE WHEN " + expedido(expedidos) +
           " THEN COALESCE(NULLIF(I.QUANTIDADE_EXPEDIDO, 0), I.QUANTIDADE)"
           " WHEN I.TIPO_UNIDADE_MEDIDA = 'U' THEN COALESCE(I.QUANTIDADE, 1)"
           " WHEN " +
           unidades + " >= 1 THEN " + unidades + " ELSE 1 END";
}

// A shipped item, unless shipped in bulk, weighs its weighed quantity; any other item by unit its
// quantity times the average weight of a unit; a weighed one its quantity.
QString pesoItemSql() {
    return "CASE WHEN " + expedido(VolumesExpedidos::SemGranel) +
           " THEN COALESCE(NULLIF(I.QUANTIDADE_PESO, 0), I.QUANTIDADE)"
           " WHEN I.TIPO_UNIDADE_MEDIDA = 'U' THEN I.QUANTIDADE * " +
           pesoUnitario() + " ELSE COALESCE(I.QUANTIDADE, 0) END";
}

QString pesoCcoItemSql() {
    return "CASE WHEN PR.TIPO_CLASSIFICACAO = 'CCO' THEN " + pesoItemSql() + " ELSE 0 END";
}

QString valorItemSql(ArredondamentoValor arredondamento) {
    const QString valor = "COALESCE((" + quantidadeValor() + ") * I.VALOR_UNITARIO, 0)";
    switch (arredondamento) {
    case ArredondamentoValor::Centavos:
        return "ROUND(" + valor + ", 2)";
    case ArredondamentoValor::Nenhum:
        break;
    }
    return valor;
}

} // namespace ops
