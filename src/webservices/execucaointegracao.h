#pragma once

#include "webservices/requisicaointegracao.h"
#include "webservices/sessaointegracao.h"

#include <QString>
#include <exception>

// The exchange every operation shares, and the end of a run that failed.
namespace webservices {

// Looks up the resource, sends the request with its placeholders replaced, tests the answer and
// on success runs the database effect, reports in green and logs it. On failure the memo shows
// the failure text in red and the session's state keeps the status, the JSON sent and the
// pending step; then false, or the silent abort (OperacaoAbortada) for a request that ends the run.
bool executaRequisicao(SessaoIntegracao& sessao, qint64 idApi, const RequisicaoIntegracao& requisicao);

// The URL with each placeholder replaced wherever it stands as a whole word, its value URL-encoded.
QString substituiMarcadores(QString url, const QList<QPair<QString, QString>>& marcadores);

// What a run does with the error that ended it: its message (for the silent abort "Operation
// aborted") becomes the state's last answer, is shown in black and is logged against RECURSO with
// the state's step, JSON sent and status, keyed by the load manifest.
void encerraExecucaoComFalha(SessaoIntegracao& sessao, qint64 idApi, const QString& recurso,
                             const std::exception& erro);

} // namespace webservices
