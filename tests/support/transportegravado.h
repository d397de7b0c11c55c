#pragma once

#include "net/curlclient.h"

#include <QList>

// The real HTTP client, keeping every request it was handed, for tests that check what a run sent.
class TransporteGravado : public net::HttpTransport {
public:
    explicit TransporteGravado(net::TlsOptions tls = {})
        : curl_(std::move(tls)) {}
    net::HttpResponse send(const net::HttpRequest& request) override {
        pedidos.append(request);
        return curl_.send(request);
    }
    QList<net::HttpRequest> pedidos;

private:
    net::CurlClient curl_;
};
