#pragma once

#include "operations/memo.h"

#include <QString>
#include <QStringList>

namespace webservices {

// The fixed text that stands for a secret in logs, memos and messages.
QString mascaraSegredo();

// Hides secrets in a text bound for a log row, a memo line or a message: the values of JSON
// fields and form fields that carry credentials (password, senha, uuid, token, access_token, ...),
// authorization headers and bearer tokens, and every occurrence of the secret values it was given
// (the account's password and token), as written or URL-encoded.
class MascaraSegredos {
public:
    // A known secret value; blank values are ignored.
    void acrescenta(const QString& segredo);
    QString aplica(const QString& texto) const;

private:
    QStringList segredos_;
};

// A memo that passes every line through a mask before its destination sees it.
class MemoProtegido : public ops::Memo {
public:
    MemoProtegido(ops::Memo& destino, const MascaraSegredos& mascara)
        : destino_(destino)
        , mascara_(mascara) {}
    void exibirLog(const QString& texto, ops::CorMemo cor) override {
        destino_.exibirLog(mascara_.aplica(texto), cor);
    }

private:
    ops::Memo& destino_;
    const MascaraSegredos& mascara_;
};

} // namespace webservices
