/*
 * Reads session values, looks up single columns, draws sequence numbers and fills the scratch
 * list, each through short SQL statements. Functions without a database argument find the
 * connection by the name TDataModule_Library gives its Database1. Single values come back through
 * firstValue, and names that must be spliced into a statement pass requireName first. Inserting
 * into the scratch list does not empty it, so a caller reusing a key clears it beforehand.
 */
#include "session/sessionutils.h"

#include "dbengine/database.h"
#include "dbengine/errors.h"
#include "dbengine/query.h"

#include <QRegularExpression>
#include <stdexcept>

namespace session {

namespace {

dbengine::Database& dataBase() {
    return dbengine::Database::byName("Data_Base");
}

// No row gives a null variant, which the callers' conversions turn into 0, an empty text or an
// invalid date.
QVariant firstValue(dbengine::Query& query) {
    const dbengine::DataSet rows = query.open();
    return rows.isEmpty() ? QVariant() : rows.value(0, 0);
}

// Table, column and sequence names are constants of the calling code; anything else that looks
// like SQL is refused before it reaches the statement text.
const QString& requireName(const QString& name) {
    // Accepts dotted names such as "VORTA.CONFIG_VORTA"; refuses an empty name, a space, a leading
    // digit or a trailing dot.
    static const QRegularExpression identifier("^[A-Za-z_][A-Za-z0-9_$#]*(\\.[A-Za-z_][A-Za-z0-9_$#]*)*$");
    if (!identifier.match(name).hasMatch())
        throw dbengine::DatabaseError(QString("Nome inválido: \"%1\"").arg(name));
    // Refers to the caller's own string, so the result is valid only as long as that string.
    return name;
}

[[noreturn]] void fail(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

} // namespace

QDateTime DataHoraServidor() {
    dbengine::Query query(dataBase(), "SELECT SYSDATE \"Data\" FROM DUAL");
    return firstValue(query).toDateTime();
}

int EmpresaAtual() {
    dbengine::Query query(dataBase(), "select VORTA.PKG_VORTA.GET_EMPRESA() EMPRESA from dual");
    return firstValue(query).toInt();
}

QString UsuarioBanco() {
    dbengine::Query query(dataBase(), "select user \"USER\" from dual");
    return firstValue(query).toString();
}

double CodigoUsuarioBanco() {
    dbengine::Query query(dataBase(), "select uid \"CODIGO_USER\" from dual");
    return firstValue(query).toDouble();
}

QString NomeEmpresa(double codigoEmpresa) {
    // Zero or less stands for all companies and needs no query.
    if (codigoEmpresa <= 0)
        return QStringLiteral("<Todas>");
    dbengine::Query query(dataBase(),
                          "select RAZAO_SOCIAL NOME from VORTA_FIS.EMPRESA WHERE Codigo_Empresa=:empresa");
    query.bind("empresa", codigoEmpresa);
    return firstValue(query).toString().toUpper();
}

// Takes the connection itself because the connect hook calls it. The package function is called
// through a SELECT, hence open.
void DefineEmpresaSessao(dbengine::Database& database, double empresa) {
    dbengine::Query(database, "SELECT VORTA.PKG_VORTA.SET_EMPRESA(:empresa) FROM DUAL")
        .bind("empresa", empresa)
        .open();
}

QVariant ValorConfiguracao(const QString& coluna) {
    // There is no WHERE: the value comes from the first row returned.
    dbengine::Query query(dataBase(), "SELECT " + requireName(coluna) + " FROM VORTA.CONFIG_VORTA");
    return firstValue(query);
}

QVariant BuscaValor(const QString& tabela, const QString& coluna, const QString& colunaChave,
                    const QVariant& valorChave, const QString& condicao,
                    const QList<QPair<QString, QVariant>>& extra) {
    // For table T, column NOME and key CODIGO with value 5, this gives "SELECT NOME FROM T WHERE
    // CODIGO = :1" with "5" bound.
    QString sql = "SELECT " + requireName(coluna) + " FROM " + requireName(tabela) + " WHERE " +
                  requireName(colunaChave) + " = :1";
    // The brackets keep an OR inside the condition from bypassing the key test.
    if (!condicao.isEmpty())
        sql += "\nAND (" + condicao + ")";
    dbengine::Query query(dataBase(), sql);
    // A null key stays null instead of becoming an empty text; "= null" matches no row, so the
    // result is null.
    query.bind("1", valorChave.isNull() ? QVariant() : QVariant(valorChave.toString()));
    for (const auto& [name, value] : extra)
        query.bind(name, value);
    return firstValue(query);
}

double ProximoSequencial(const QString& sequencia) {
    const QString name = sequencia.trimmed();
    try {
        dbengine::Query query(dataBase(), "SELECT " + requireName(name) + ".NEXTVAL SEQUENCIAL FROM DUAL");
        const QVariant value = firstValue(query);
        // The empty message is never seen, because the catch below replaces it with its own.
        if (value.isNull())
            fail({});
        return value.toDouble();
    } catch (const std::exception&) {
        throw dbengine::DatabaseError("Sequence " + name + " não existe!");
    }
}

void LimpaClausulaIn(int chave) {
    LimpaClausulaIn(dataBase(), chave);
}

void LimpaClausulaIn(dbengine::Database& database, int chave) {
    dbengine::Query(database, "DELETE FROM VORTA.CLAUSULA_IN WHERE CHAVE = :CHAVE")
        .bind("CHAVE", chave)
        .exec();
}

void InsereNumerosClausulaIn(dbengine::Database& database, int chave, const std::vector<qint64>& numeros) {
    dbengine::Query insere(database,
                           "INSERT INTO VORTA.CLAUSULA_IN (CHAVE, NUMERO) VALUES (:CHAVE, :NUMERO)");
    // One prepared statement is bound again for each number. An empty list inserts nothing.
    insere.keepPrepared();
    for (const qint64 numero : numeros)
        insere.bind("CHAVE", chave).bind("NUMERO", numero).exec();
}

void InsereClausulaIn(int chave, const QVariant& valor) {
    QString coluna;
    // The value's type picks the column. A null, or a type not listed such as a 64-bit integer,
    // raises the error; lists of qint64 go through InsereNumerosClausulaIn.
    switch (valor.isNull() ? QMetaType::UnknownType : valor.typeId()) {
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::UChar:
    case QMetaType::Float:
    case QMetaType::Double:
        // Each fragment also closes the column list, giving "( CHAVE , NUMERO ) VALUES ( ...".
        coluna = "NUMERO ) ";
        break;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        coluna = "DATA )";
        break;
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::Char:
        coluna = "CARACTER ) ";
        break;
    default:
        fail("Tipo de dado inválido!");
    }
    dbengine::Query query(dataBase(),
                          "INSERT INTO VORTA.CLAUSULA_IN ( CHAVE , " + coluna + "VALUES ( :CHAVE , :DADOS )");
    query.bind("CHAVE", chave);
    // Bound with its own type: each engine stores it in the column's type without a text round trip.
    query.bind("DADOS", valor.typeId() == QMetaType::QByteArray
                            ? QVariant(QString::fromLatin1(valor.toByteArray()))
                            : valor);
    query.exec();
}

QString SubstituiTexto(const QString& texto, const QString& procurar, const QString& substituir) {
    // An empty search text would match without advancing, and the loop would never end.
    if (procurar.isEmpty())
        return texto;
    QString result;
    qsizetype from = 0;
    for (qsizetype at = texto.indexOf(procurar); at >= 0; at = texto.indexOf(procurar, from)) {
        result += texto.mid(from, at - from) + substituir;
        // Searching resumes after the match in the source, so inserted text is not searched again:
        // replacing "X" by "XX" in "aXb" gives "aXXb".
        from = at + procurar.size();
    }
    return result + texto.mid(from);
}

QString ParametrosSessaoBDE() {
    dbengine::Query select(dataBase(),
                           "select * from vorta.vorta_session where name like '*BDE*%' order by n_value");
    dbengine::DataSet rows = select.open();
    QStringList lines;
    // A row named "*BDE*MAX ROWS" with value -1 becomes "MAX ROWS=-1". In LIKE the asterisks are
    // literal and only % is a wildcard.
    for (rows.first(); !rows.eof(); rows.next())
        lines << SubstituiTexto(rows.value("name").toString(), "*BDE*", "") + "=" +
                     rows.value("c_value").toString();
    // Deleted only after the lines are collected; a second call returns an empty text unless the
    // rows are written again.
    dbengine::Query(dataBase(), "delete from vorta.vorta_session where name like '*BDE*%'").exec();
    return lines.join('\n');
}

} // namespace session
