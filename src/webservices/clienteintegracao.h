#pragma once

#include "net/http.h"
#include "webservices/segredos.h"

#include <QString>
#include <optional>

// The HTTP client of a web-service run: the transport, the authentication prepared by the last
// login (basic or bearer, kept until the next one) and the secrets it has seen, for masking.
namespace webservices {

class ClienteIntegracao {
public:
    static constexpr int tempoLimitePadraoMs = 30000;

    explicit ClienteIntegracao(net::HttpTransport& transporte)
        : transporte_(transporte) {}

    void semAutenticacao();
    void autenticacaoBasica(const QString& usuario, const QString& senha);
    void autenticacaoPortador(const QString& token);
    QString tokenPortador() const { return token_; }

    // Sends with the authentication in place, the time-out and redirects followed. Throws
    // net::HttpError (its message without the request's secrets) when no answer came.
    net::HttpResponse envia(net::HttpRequest pedido);

    void defineTempoLimite(int milissegundos) { tempoLimiteMs_ = milissegundos; }

    void conheceSegredo(const QString& segredo) { mascara_.acrescenta(segredo); }
    const MascaraSegredos& mascara() const { return mascara_; }

private:
    net::HttpTransport& transporte_;
    std::optional<net::BasicCredentials> basica_;
    QString token_;
    int tempoLimiteMs_ = tempoLimitePadraoMs;
    MascaraSegredos mascara_;
};

} // namespace webservices
