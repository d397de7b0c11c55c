#pragma once

#include "net/http.h"
#include "webservices/logintegracao.h"
#include "webservices/respostaintegracao.h"

#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>

namespace webservices {

// One operation's request, as every operation configures the shared exchange.
struct RequisicaoIntegracao {
    QString progresso; // shown in black first, e.g. "Enviando Tipo Veículo..."
    QString recurso;   // the registry's resource name
    // Each placeholder of the resource's URL (":id_viagem") with its value, URL-encoded there.
    QList<QPair<QString, QString>> marcadores;
    // Appended to the URL as it stands (e.g. a query "pDataInicial=...&pDataFinal=..." after a
    // resource URL that ends in "?"); the caller encodes each value it puts there.
    QString sufixoUrl;
    net::HttpRequest::Method metodo = net::HttpRequest::Method::Post;
    nlohmann::ordered_json corpo = nlohmann::ordered_json::object(); // GET sends it too
    std::function<bool(const RespostaIntegracao&)> sucesso = sucessoRavex;
    // The database statements of a success, before it is reported; an error takes the failure path.
    std::function<void(const RespostaIntegracao&)> efeitoBanco;
    TipoLog tipo = TipoLog::Inclusao;
    QString chave;                 // the business key of the record concerned
    // When set, the key logged on success is taken from the answer (e.g. the id it gave).
    std::function<QString(const RespostaIntegracao&)> chaveDaResposta;
    QString textoSucesso;          // green; no line when empty
    QString identificadorSucesso;  // e.g. "Envio de Produto Concluído"
    QString identificadorPendente; // e.g. "Envio de Produto Pendente"
    QString textoFalha;            // red, followed by the answer's text ...
    QString fechamentoFalha;       // ... and these closing words
    bool encerraExecucao = true;   // a failure raises the silent abort
};

} // namespace webservices
