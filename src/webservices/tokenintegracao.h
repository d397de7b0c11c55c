#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace webservices {

// The stored access token of a registry resource and how long it may be reused: until 120 minutes
// after the resource's last logged exchange.
struct TokenIntegracao {
    static constexpr int minutosValidade = 120;

    QString integracao;
    QString nomeRecurso; // upper case
    QString token;       // trimmed
    QString ponteiro;    // the resource's last exchange as stored
    QDateTime validade;  // invalid when the pointer is missing or unreadable
    QVariant frequencia;

    // "dd/MM/yyyy hh:mm:ss"; empty when there is no validity.
    QString validadeToken() const;
    // Whether the token may still be used at AGORA (the server's clock).
    bool reutilizavel(const QDateTime& agora) const {
        return !token.isEmpty() && validade.isValid() && agora <= validade;
    }
};

} // namespace webservices
