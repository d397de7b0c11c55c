/*
 * Assembles, as text, the SQL statement that lists customers with a delivery address ready for
 * route planners. Small helpers each wrap a column in an expression, and sqlClientesDe nests them
 * in three levels: the innermost picks and cleans the columns, the middle one joins street and
 * number and removes repeats, the outer one sorts. The caller's source must define the aliases C
 * and LE, because the expressions name them directly.
 */
#include "operations/clientesremessa.h"

namespace ops {

namespace {

// A column of the delivery address: the location LE when there is one, else the customer C.
QString doEndereco(const QString& coluna) {
    // The location's key decides, not the column: a location whose own column is empty gives null
    // and does not borrow the customer's value, so an address is not mixed from two records.
    return "CASE WHEN LE.SEQUENCIAL_LOCAL_ENTREGA IS NOT NULL THEN LE." + coluna + " ELSE C." + coluna +
           " END";
}

// The customer's coordinate when it has both, else the location's: a pair is never made of one
// coordinate of each.
QString doClienteComCoordenadas(const QString& coluna) {
    return "CASE WHEN C.LATITUDE IS NOT NULL AND C.LONGITUDE IS NOT NULL THEN C." + coluna + " ELSE LE." +
           coluna + " END";
}

QString coordenada(const QString& coluna, const OrigemClientes& origem) {
    // Cuts the chosen coordinate to 10 characters, sign and point included: "-23.5505199" becomes
    // "-23.550519".
    return "SUBSTR(" + (origem.coordenadasDoCliente ? doClienteComCoordenadas(coluna) : doEndereco(coluna)) +
           ", 1, 10)";
}

QString cep(const OrigemClientes& origem) {
    const QString digitos = "VORTA.SO_NUMERO(" + doEndereco("CEP") + ")";
    return origem.cepCortado ? "SUBSTR(" + digitos + ", 1, 10)" : digitos;
}

} // namespace

QString semCedilhaETil(const QString& expressao) {
    // Replaces capitals only; a lower-case "ç" or "ã" passes unchanged.
    return "REPLACE(REPLACE(REPLACE(" + expressao + ", 'Ç', 'C'), 'Ã', 'A'), 'Õ', 'O')";
}

QString nulosPorUltimo(const QString& expressao) {
    // Gives two sort keys separated by a comma, so it fits an ORDER BY list but not a place that
    // takes a single expression.
    return "CASE WHEN " + expressao + " IS NULL THEN 1 ELSE 0 END, " + expressao;
}

QString clienteDoPedido() {
    return QStringLiteral("COALESCE(P.CODIGO_CLIENTE_REMESSA, P.CODIGO_CLIENTE)");
}

// Street and number share 50 characters: with the number "1234" the street keeps at most 49 - 4 =
// 45, then come the comma and the 4 digits.
QString sqlClientesDe(const OrigemClientes& origem) {
    // The street is cut so that "," and the number still fit in 50 characters.
    const QString endereco =
        "CASE WHEN LENGTH(X.RUA) + LENGTH(X.NUMERO) > 49"
        " THEN SUBSTR(X.RUA, 1, 49 - LENGTH(X.NUMERO)) ELSE X.RUA END || ',' || X.NUMERO";
    // The COALESCE keeps rows with no state; without it their comparison with 'EX' would be null
    // and the row would be lost.
    const QStringList condicoes =
        origem.condicoes + QStringList{"COALESCE(UPPER(" + doEndereco("UF") + "), ' ') <> 'EX'"};
    const QString enderecos =
        "SELECT C.CODIGO_CLIENTE,"
        " SUBSTR(" +
        semCedilhaETil("C.RAZAO_SOCIAL") +
        ", 1, 30) AS RAZAO_SOCIAL,"
        " COALESCE(TRIM(" +
        semCedilhaETil(doEndereco("ENDERECO")) +
        "), '') AS RUA,"
        " COALESCE(TRIM(" +
        doEndereco("NUMERO") +
        "), '') AS NUMERO,"
        " SUBSTR(" +
        doEndereco("CIDADE") +
        ", 1, 30) AS MUNICIPIO,"
        " SUBSTR(" +
        doEndereco("BAIRRO") + ", 1, 30) AS BAIRRO, " + doEndereco("UF") + " AS ESTADO, " + cep(origem) +
        " AS CEP,"
        " SUBSTR(TC.CODIGO, 1, 5) AS CANAL,"
        " CASE WHEN C.SITUACAO = 'A' THEN '0' ELSE '1' END AS SITUACAO, " +
        coordenada("LATITUDE", origem) + " AS LATITUDE, " + coordenada("LONGITUDE", origem) +
        " AS LONGITUDE,"
        " SUBSTR(REPLACE(REPLACE(REPLACE(C.CGC, '.', ''), '/', ''), '-', ''), 1, 14) AS CNPJ"
        " FROM " +
        origem.fonte +
        " LEFT JOIN VORTA_FIN.TIPO_CADASTRO TC ON TC.ID_TIPO_CADASTRO = C.ID_TIPO_CADASTRO"
        " WHERE " +
        condicoes.join(" AND ");
    // DISTINCT works on the cut values, so two locations of a customer that differ in nothing
    // selected here become one row.
    const QString distintos = "SELECT DISTINCT X.CODIGO_CLIENTE, X.RAZAO_SOCIAL, " + endereco +
                              " AS ENDERECO, X.MUNICIPIO, X.BAIRRO, X.ESTADO, X.CEP, X.CANAL, X.SITUACAO,"
                              " X.LATITUDE, X.LONGITUDE, '0000' AS HORA_INICIAL, '0000' AS HORA_FINAL, X.CNPJ"
                              " FROM (" +
                              enderecos + ") X";
    // The sort sits in a level of its own because a SELECT DISTINCT cannot be ordered by
    // expressions outside its column list, such as the CASE keys.
    return "SELECT R.* FROM (" + distintos + ") R ORDER BY " + nulosPorUltimo("R.RAZAO_SOCIAL") +
           ", R.CODIGO_CLIENTE, R.ENDERECO, " + nulosPorUltimo("R.MUNICIPIO") + ", " +
           nulosPorUltimo("R.BAIRRO");
}

} // namespace ops
