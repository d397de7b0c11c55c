/*
 * Keeps at most one kind of authentication, each setter clearing the other first, and stamps it on
 * every request sent.
 */
#include "webservices/clienteintegracao.h"

namespace webservices {

void ClienteIntegracao::semAutenticacao() {
    basica_.reset();
    token_.clear();
}

void ClienteIntegracao::autenticacaoBasica(const QString& usuario, const QString& senha) {
    semAutenticacao();
    basica_ = net::BasicCredentials{usuario, senha};
    conheceSegredo(senha);
}

void ClienteIntegracao::autenticacaoPortador(const QString& token) {
    semAutenticacao();
    token_ = token;
    conheceSegredo(token);
}

net::HttpResponse ClienteIntegracao::envia(net::HttpRequest pedido) {
    pedido.basic = basica_;
    pedido.bearerToken = token_;
    pedido.readTimeoutMs = tempoLimiteMs_;
    pedido.followRedirects = true;
    try {
        return transporte_.send(pedido);
    } catch (const net::HttpError& erro) {
        // Keeps the type, URL and kind for callers, while the message loses this request's secrets
        // and then those seen earlier in the run.
        throw net::HttpError(mascara_.aplica(net::withoutSecrets(erro.message(), pedido)), erro.url(),
                             erro.kind());
    }
}

} // namespace webservices
