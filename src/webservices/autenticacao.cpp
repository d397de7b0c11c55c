/*
 * Prepares the client's authentication for one account, either with basic credentials or with a
 * bearer token. Autenticacao clears what was in place, reads the login resource and chooses by
 * layout. For the token layouts a stored token that is still reusable spares the request;
 * otherwise fazLogin sends what montaLogin built, extracts the token with tokenDoLogin, stores it
 * and logs the exchange. Secrets reach the client's mask before the text containing them is
 * logged.
 */
#include "webservices/autenticacao.h"

#include "dbengine/query.h"
#include "webservices/logintegracao.h"
#include "webservices/registro.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace webservices {

namespace {

constexpr int tamanhoMaximoResposta = 1024 * 1024;

// Holds what differs between the two logins, so that fazLogin can treat them alike; campoToken
// names the answer field carrying the token.
struct Login {
    net::HttpRequest pedido;
    QString enviado; // the JSON logged for the login: the Pathfind body, an empty object for Ravex
    QString campoToken;
};

// Every layout but "X" gets the JSON login, which relies on Autenticacao letting only "P" and "X"
// come this far.
Login montaLogin(const QString& layout, const RecursoIntegracao& recurso) {
    if (layout == QLatin1String("X")) {
        return {net::formRequest(net::HttpRequest::Method::Post, recurso.recurso,
                                 {{QStringLiteral("password"), recurso.senha},
                                  {QStringLiteral("username"), recurso.usuario},
                                  {QStringLiteral("grant_type"), QStringLiteral("password")}}),
                QStringLiteral("{}"), QStringLiteral("access_token")};
    }
    // The ordered type writes the fields in the order given here; the plain json type would sort
    // them by name.
    const nlohmann::ordered_json corpo = {{"operationCode", recurso.operador.toStdString()},
                                          {"userCode", recurso.usuario.toStdString()},
                                          {"uuid", recurso.senha.toStdString()}};
    const QByteArray json = QByteArray::fromStdString(corpo.dump());
    return {net::jsonRequest(net::HttpRequest::Method::Post, recurso.recurso, json), QString::fromUtf8(json),
            QStringLiteral("token")};
}

void gravaToken(dbengine::Database& database, qint64 idApi, const QString& token) {
    dbengine::Query(database,
                    "UPDATE VORTA_MAT.INTEGRACAO_API SET TOKEN = :TOKEN WHERE ID_INTEGRACAO_API = :ID")
        .bind("TOKEN", token)
        .bind("ID", idApi)
        .exec();
}

// Logs in and stores the new token; none when the login failed (reported).
std::optional<QString> fazLogin(SessaoIntegracao& sessao, const QString& layout, qint64 idApi,
                                const RecursoIntegracao& recurso) {
    MemoProtegido memo(sessao.memo, sessao.cliente.mascara());
    Login login = montaLogin(layout, recurso);
    login.pedido.maxBodyBytes = tamanhoMaximoResposta;
    // Declared outside the try so that the handler can report how far the login got: status stays
    // 0 and resposta empty when no answer came.
    int status = 0;
    QString resposta;
    try {
        const net::HttpResponse recebida = sessao.cliente.envia(login.pedido);
        status = recebida.status;
        resposta = recebida.text();
        const std::optional<QString> token = tokenDoLogin(recebida.body, login.campoToken);
        // Joins the path of a failed request. The memo then shows the answer's body, or this
        // message if the body was empty.
        if (!token)
            throw std::runtime_error("login answer without a token");
        // Must precede the log below, since the answer recorded there contains the new token.
        sessao.cliente.conheceSegredo(*token);
        gravaToken(sessao.database, idApi, *token);
        ChamadaLog chamada;
        chamada.recurso = recurso.nomeRecurso;
        chamada.identificador = QStringLiteral("Atualização Token");
        chamada.resposta = resposta;
        chamada.enviado = login.enviado;
        chamada.chave = textoChave(sessao.sequencialRomaneio);
        chamada.status = status;
        chamada.idApi = idApi;
        GravarLogIntegracao(sessao.database, chamada, sessao.cliente.mascara());
        return token;
    } catch (const std::exception& erro) {
        if (resposta.isEmpty())
            resposta = QString::fromUtf8(erro.what());
        sessao.estado.statusCode = status;
        // Masked because the JSON login body carries the password.
        sessao.estado.jsonEnvio = sessao.cliente.mascara().aplica(login.enviado);
        sessao.estado.identificador = QStringLiteral("Validação Token Pendente");
        sessao.estado.erro = true;
        memo.exibirLog(QStringLiteral("Erro ao executar ") + resposta, ops::CorMemo::Vermelho);
        return std::nullopt;
    }
}

} // namespace

std::optional<QString> tokenDoLogin(const QByteArray& resposta, const QString& campo) {
    // With exceptions turned off, malformed text gives a discarded value, which is not an object
    // and so ends as no token.
    const nlohmann::json json = nlohmann::json::parse(resposta.constBegin(), resposta.constEnd(), nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    const auto valor = json.find(campo.toStdString());
    // The end test must come first, as the iterator cannot be dereferenced otherwise. {"token":""}
    // and {"token":5} both count as no token.
    if (valor == json.end() || !valor->is_string() || valor->get_ref<const std::string&>().empty())
        return std::nullopt;
    return QString::fromStdString(valor->get<std::string>());
}

bool Autenticacao(SessaoIntegracao& sessao, const QString& layout, qint64 idApi, const QString& recurso) {
    // Done first, so that a failure below leaves no credentials from an earlier account in the
    // client.
    sessao.cliente.semAutenticacao();
    const std::optional<RecursoIntegracao> login =
        consultaRecurso(sessao.database, idApi, recurso, sessao.memo, sessao.estado);
    if (!login)
        return false;
    sessao.cliente.conheceSegredo(login->senha);
    sessao.cliente.conheceSegredo(login->token);
    // Succeeds without contacting the service, so wrong credentials show up only in the first real
    // request.
    if (layout != QLatin1String("P") && layout != QLatin1String("X")) {
        sessao.cliente.autenticacaoBasica(login->usuario, login->senha);
        return true;
    }
    const std::optional<TokenIntegracao> guardado = consultaToken(sessao.database, idApi, recurso);
    std::optional<QString> token;
    // The server's time is queried only when a stored token exists.
    if (guardado && guardado->reutilizavel(dataHoraServidor(sessao.database)))
        token = guardado->token;
    else
        token = fazLogin(sessao, layout, idApi, *login);
    if (!token)
        return false;
    sessao.cliente.autenticacaoPortador(*token);
    return true;
}

} // namespace webservices
