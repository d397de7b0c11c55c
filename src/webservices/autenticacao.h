#pragma once

#include "webservices/sessaointegracao.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

// The login of a web-service account before its requests, by the company's layout letter:
// "X" (Ravex) an OAuth2 password grant, "P" (Pathfind) a JSON login, any other letter (Trafegus)
// HTTP basic authentication without a request. A token is stored in the account's row and reused
// until two hours after the login resource's last logged exchange, by the server's clock.
namespace webservices {

inline constexpr char recursoAutenticacao[] = "Authenticate";

// Prepares the run's client for account ID_API; false (reported in the memo, the failure in the
// session's state) when the login resource is missing or the login failed.
bool Autenticacao(SessaoIntegracao& sessao, const QString& layout, qint64 idApi,
                  const QString& recurso = QString::fromLatin1(recursoAutenticacao));

// The token a login answered in field CAMPO: a JSON object whose CAMPO is a non-empty text.
std::optional<QString> tokenDoLogin(const QByteArray& resposta, const QString& campo);

} // namespace webservices
