#pragma once

#include "net/curlclient.h"

#include <QByteArray>
#include <QList>
#include <functional>

// The real HTTP client, keeping every request it was handed, for tests that check what a run sent.
// A test may put an answer in place of the service's for the requests whose URL holds a given text
// (trechoForcado, respostaForcada: status 200, nothing sent), or change the answers the service gave
// (reescrita).
class TransporteGravado : public net::HttpTransport {
public:
    explicit TransporteGravado(net::TlsOptions tls = {})
        : curl_(std::move(tls)) {}
    net::HttpResponse send(const net::HttpRequest& request) override {
        pedidos.append(request);
        if (!trechoForcado.isEmpty() && request.url.contains(trechoForcado)) {
            net::HttpResponse resposta;
            resposta.status = 200;
            resposta.body = respostaForcada;
            return resposta;
        }
        net::HttpResponse resposta = curl_.send(request);
        if (reescrita)
            reescrita(request, resposta);
        return resposta;
    }
    // The requests to URLs holding TRECHO.
    int enviadosA(const QString& trecho) const {
        int total = 0;
        for (const net::HttpRequest& pedido : pedidos)
            total += pedido.url.contains(trecho) ? 1 : 0;
        return total;
    }
    // The URL of the last request to a URL holding TRECHO.
    QString ultimoA(const QString& trecho) const {
        for (auto pedido = pedidos.crbegin(); pedido != pedidos.crend(); ++pedido)
            if (pedido->url.contains(trecho))
                return pedido->url;
        return {};
    }

    QList<net::HttpRequest> pedidos;
    QString trechoForcado;
    QByteArray respostaForcada;
    std::function<void(const net::HttpRequest&, net::HttpResponse&)> reescrita;

private:
    net::CurlClient curl_;
};
