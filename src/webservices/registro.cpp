/*
 * Looks up an account's resources in the registry tables and turns the matching row into a
 * resource or token record. Both lookups share one query and one name match, and differ in the
 * columns they keep and in how they read the pointer. consultaRecurso builds on buscaRecurso and
 * adds the credential check, reporting a failure to the memo and the run's state. The pointer's
 * text form is defined once, for writing, reading and checking alike.
 */
#include "webservices/registro.h"

#include "dbengine/query.h"
#include "operations/memo.h"
#include "session/sessionutils.h"

#include <QLocale>

namespace webservices {

namespace {

// Also serves as a template: normalizaPonteiro takes the expected length and the separator
// characters from it, so a change here must be matched by the fixed offsets there.
const QString formatoPonteiro = QStringLiteral("dd/MM/yyyy hh:mm:ss");

QString texto(const dbengine::DataSet& linhas, int linha, const char* coluna) {
    return linhas.value(linha, QString::fromLatin1(coluna)).toString();
}

// The resource rows of the account, with the account's columns; the name is compared here so
// that the case rule is the same on every engine and for every letter.
std::optional<int> linhaDoRecurso(const dbengine::DataSet& linhas, const QString& nome) {
    // Both sides are upper-cased, so "login" finds "Login". The first match wins, which with the
    // query's ordering is the lowest ID_INTEGRACAO_RECURSO among duplicates.
    const QString procurado = nome.toUpper();
    for (int linha = 0; linha < linhas.rowCount(); ++linha)
        if (texto(linhas, linha, "NOME_RECURSO").toUpper() == procurado)
            return linha;
    return std::nullopt;
}

// Fetches every resource of the account, since the name is matched afterwards. The inner join
// drops a resource whose account row does not exist, so it counts as not found. The columns serve
// both buscaRecurso and consultaToken; removing one affects either.
dbengine::DataSet recursosDaApi(dbengine::Database& database, qint64 idApi) {
    dbengine::Query query(database, R"(
SELECT A.ID_INTEGRACAO_API, A.NOME, A.DOMINIO, A.USUARIO, A.SENHA, A.TOKEN,
       R.ID_INTEGRACAO_RECURSO, R.NOME_RECURSO, R.STORED_PROCEDURE, R.PONTEIRO_INTEGRACAO, R.FREQUENCIA
FROM VORTA_MAT.INTEGRACAO_RECURSO R
JOIN VORTA_MAT.INTEGRACAO_API A ON A.ID_INTEGRACAO_API = R.ID_INTEGRACAO_API
WHERE R.ID_INTEGRACAO_API = :API
ORDER BY R.ID_INTEGRACAO_RECURSO)");
    query.bind("API", idApi);
    return query.open();
}

// The pointer as stored when it is a moment in the fixed form, else empty. Read by hand: the
// locale's parser costs more than the rest of a resource's lookup, which every exchange makes.
QString normalizaPonteiro(const QString& ponteiro) {
    // This local hides the helper function of the same name for the rest of the body.
    const QString texto = ponteiro.trimmed();
    // The length check must come first: the code below indexes up to position 18 without further
    // bounds checks.
    if (texto.size() != formatoPonteiro.size())
        return {};
    const auto numero = [&texto](qsizetype inicio, qsizetype tamanho) {
        int valor = 0;
        for (qsizetype i = inicio; i < inicio + tamanho; ++i) {
            const char16_t c = texto[i].unicode();
            if (c < u'0' || c > u'9')
                return -1;
            valor = valor * 10 + (c - u'0');
        }
        return valor;
    };
    // These offsets hold the two slashes, the blank and the two colons of the fixed form.
    for (const qsizetype separador : {2, 5, 10, 13, 16})
        if (texto[separador] != formatoPonteiro[separador])
            return {};
    // QDate takes year, month, day while the text starts with the day: "05/03/2024 14:07:09" gives
    // 2024, 3, 5 and then 14, 7, 9. A well-formed but impossible date such as 31/02/2024 fails
    // isValid and yields an empty text.
    const QDate data(numero(6, 4), numero(3, 2), numero(0, 2));
    const QTime hora(numero(11, 2), numero(14, 2), numero(17, 2));
    return data.isValid() && hora.isValid() ? texto : QString();
}

} // namespace

QString mensagemRecursoNaoParametrizado() {
    return QStringLiteral("Atenção, recurso login não parametrizado no Console de Integração");
}

QString textoPonteiro(const QDateTime& momento) {
    // The C locale keeps the digits independent of the workstation. The form stops at seconds, so
    // milliseconds are lost when a moment is written and read back.
    return QLocale::c().toString(momento, formatoPonteiro);
}

QDateTime lePonteiro(const QString& texto) {
    return QLocale::c().toDateTime(texto, formatoPonteiro);
}

QString TokenIntegracao::validadeToken() const {
    // An invalid validade gives an empty text rather than a formatted date.
    return validade.isValid() ? textoPonteiro(validade) : QString();
}

QDateTime dataHoraServidor(dbengine::Database& database) {
    dbengine::Query query(database, "SELECT SYSDATE FROM DUAL");
    return query.scalar().toDateTime();
}

std::optional<RecursoIntegracao> buscaRecurso(dbengine::Database& database, qint64 idApi,
                                              const QString& nome) {
    const dbengine::DataSet linhas = recursosDaApi(database, idApi);
    const std::optional<int> linha = linhaDoRecurso(linhas, nome);
    if (!linha)
        return std::nullopt;
    // Credentials and token are trimmed here, so a value made only of blanks counts as empty in
    // temCredenciais. The account's name and the endpoint are kept as stored.
    RecursoIntegracao recurso;
    recurso.idIntegracaoApi = linhas.value(*linha, "ID_INTEGRACAO_API").toLongLong();
    recurso.integracao = texto(linhas, *linha, "NOME");
    recurso.operador = texto(linhas, *linha, "DOMINIO").trimmed();
    recurso.usuario = texto(linhas, *linha, "USUARIO").trimmed();
    recurso.senha = texto(linhas, *linha, "SENHA").trimmed();
    recurso.token = texto(linhas, *linha, "TOKEN").trimmed();
    recurso.nomeRecurso = texto(linhas, *linha, "NOME_RECURSO").toUpper();
    recurso.recurso = texto(linhas, *linha, "STORED_PROCEDURE");
    recurso.idIntegracaoRecurso = linhas.value(*linha, "ID_INTEGRACAO_RECURSO").toLongLong();
    // An absent or malformed pointer becomes empty, so dataInicial is either empty or text in the
    // fixed form.
    recurso.dataInicial = normalizaPonteiro(texto(linhas, *linha, "PONTEIRO_INTEGRACAO"));
    return recurso;
}

std::optional<RecursoIntegracao> consultaRecurso(dbengine::Database& database, qint64 idApi,
                                                 const QString& nome, ops::Memo& memo,
                                                 EstadoIntegracao& estado) {
    std::optional<RecursoIntegracao> recurso = buscaRecurso(database, idApi, nome);
    if (recurso && recurso->temCredenciais())
        return recurso;
    // Reached both without a row and with incomplete credentials. The state is overwritten before
    // the memo is written, and jsonEnvio is cleared so that no earlier request's body stays
    // attached to this failure.
    estado.statusCode = statusFalhaRegistro;
    estado.jsonEnvio.clear();
    estado.identificador = QStringLiteral("Autenticação Pendente");
    estado.erro = true;
    memo.exibirLog(mensagemRecursoNaoParametrizado(), ops::CorMemo::Vermelho);
    return std::nullopt;
}

std::optional<TokenIntegracao> consultaToken(dbengine::Database& database, qint64 idApi,
                                             const QString& nome) {
    const dbengine::DataSet linhas = recursosDaApi(database, idApi);
    const std::optional<int> linha = linhaDoRecurso(linhas, nome);
    if (!linha)
        return std::nullopt;
    TokenIntegracao token;
    token.integracao = texto(linhas, *linha, "NOME");
    token.nomeRecurso = texto(linhas, *linha, "NOME_RECURSO").toUpper();
    token.token = texto(linhas, *linha, "TOKEN").trimmed();
    // Kept exactly as stored, even when unreadable; only the copy parsed below is trimmed.
    token.ponteiro = texto(linhas, *linha, "PONTEIRO_INTEGRACAO");
    const QDateTime ponteiro = lePonteiro(token.ponteiro.trimmed());
    // The validity runs from the pointer's moment, not from the current time. Minutes are widened
    // to 64 bits before being turned into seconds; without a readable pointer no validity is set.
    if (ponteiro.isValid())
        token.validade = ponteiro.addSecs(qint64(TokenIntegracao::minutosValidade) * 60);
    token.frequencia = linhas.value(*linha, "FREQUENCIA");
    return token;
}

// Takes no connection, unlike the lookups above: the value comes through the session's own
// function. A double holds whole numbers exactly only up to 2^53.
double Sequence(const QString& nome) {
    return session::ProximoSequencial(nome);
}

} // namespace webservices
