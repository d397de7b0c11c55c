/*
 * Sends one order as a chain of requests in which the later ones carry ids that the earlier ones
 * stored. Small builders turn database rows into a RequisicaoIntegracao whose efeitoBanco writes
 * the returned id back to the row it came from, and EnviaPedidoRavex hands them to
 * executaRequisicao in dependency order. The database carries the ids from stage to stage, so rows
 * are read again after a stage that may have written some. An empty id column marks what is still
 * to be sent, which lets a repeated run skip what was already accepted.
 */
#include "webservices/ravexpedido.h"

#include "dbengine/query.h"
#include "operations/errors.h"
#include "operations/memo.h"
#include "webservices/execucaointegracao.h"
#include "webservices/ravexpedidoconsultas.h"
#include "webservices/segredos.h"
#include "webservices/valoresravex.h"

namespace webservices {

namespace {

// Closes the failure line of the steps built by requisicao, except the order's, which sets its own
// closing.
const QString verifiqueConsole = QStringLiteral(", verifique no console de integração");

// A null value converts to an empty string, and the isEmpty() tests on the id columns rely on that
// to mean "not sent yet".
QString texto(const dbengine::DataSet& linhas, int linha, const char* coluna) {
    return linhas.value(linha, QString::fromLatin1(coluna)).toString();
}

// toStdString gives UTF-8, the encoding JSON text needs, so accented names and addresses keep
// their letters.
std::string valor(const QString& texto) {
    return texto.toStdString();
}

// The number travels as a JSON string in the form textoNumeroEstacao gives. A decimal comma in
// that form is not replaced here; itemPedido does so itself for the unit value.
std::string numero(const dbengine::DataSet& linhas, int linha, const char* coluna) {
    return valor(textoNumeroEstacao(linhas.value(linha, QString::fromLatin1(coluna))));
}

// Every step keeps the id Ravex gave in "data": an answer without a usable one is a failure.
bool sucessoComId(const RespostaIntegracao& resposta) {
    // gravaId stores "data" without looking at it, so this check is what keeps an empty or
    // malformed id out of the id columns.
    return sucessoRavex(resposta) && idRavexValido(resposta.campo(QStringLiteral("data")));
}

QString idRecebido(const RespostaIntegracao& resposta) {
    return resposta.campo(QStringLiteral("data"));
}

// Stores the id of the answer in TABELA.ID_INTEGRACAO_RAVEX of the row whose COLUNA_CHAVE is CHAVE
// (table and column are constants of this file).
std::function<void(const RespostaIntegracao&)> gravaId(dbengine::Database& database, const QString& tabela,
                                                       const QString& colunaChave, const QVariant& chave) {
    // Only the database is held by reference, so it must outlive the request. The names and the
    // key are copied because the builder's arguments are gone by the time the answer arrives.
    return [&database, tabela, colunaChave, chave](const RespostaIntegracao& resposta) {
        // Table and column names cannot be bound as parameters, so they are concatenated, while
        // the id and the key are bound. For an order this gives UPDATE VORTA_VEN.PEDIDO SET
        // ID_INTEGRACAO_RAVEX = :ID WHERE SEQUENCIAL_PEDIDO = :CHAVE.
        dbengine::Query(database, "UPDATE " + tabela + " SET ID_INTEGRACAO_RAVEX = :ID WHERE " + colunaChave +
                                      " = :CHAVE")
            .bind("ID", idRecebido(resposta))
            .bind("CHAVE", chave)
            .exec();
    };
}

// What a step says: progress, success (green), the log's identifiers and the failure's opening.
struct TextosPasso {
    // The builders fill these fields by position, and they share one type: swapping two of them
    // still compiles and puts texts in the wrong place.
    QString progresso;
    QString sucesso;
    QString concluido;
    QString pendente;
    QString falha;
};

// Sets what the steps have in common. Each builder still adds its body and efeitoBanco, and
// changes encerraExecucao where a failure must not end the run.
RequisicaoIntegracao requisicao(const QString& recurso, const TextosPasso& textos) {
    RequisicaoIntegracao nova;
    nova.progresso = textos.progresso;
    nova.recurso = recurso;
    nova.sucesso = sucessoComId;
    nova.textoSucesso = textos.sucesso;
    nova.identificadorSucesso = textos.concluido;
    nova.identificadorPendente = textos.pendente;
    nova.textoFalha = textos.falha;
    nova.fechamentoFalha = verifiqueConsole;
    return nova;
}

// The customer's type as a reference group; its failure ends the run.
RequisicaoIntegracao grupoReferencia(dbengine::Database& database, const dbengine::DataSet& pedido,
                                     const dbengine::DataSet& cliente) {
    RequisicaoIntegracao grupo = requisicao(
        QStringLiteral("enviarGrupoReferencia"),
        {QStringLiteral("Enviando Tipo de Cliente..."), QStringLiteral("Tipo de Cliente enviado com sucesso..."),
         QStringLiteral("Confirmação de Envio do Grupo de Referência Concluído"),
         QStringLiteral("Envio de Grupo de Referência Pendente"),
         QStringLiteral("Atenção! Falha no Envio do Grupo de Referência - ")});
    grupo.corpo["nome"] = valor(texto(pedido, 0, "DESCRICAO_TIPO_CLIENTE"));
    // The key comes from the customer reading because consultaPedidoRavex does not select
    // SEQUENCIAL_TIPO_CLIENTE; the description above comes from the order reading for the opposite
    // reason.
    grupo.efeitoBanco = gravaId(database, QStringLiteral("VORTA_FIN.TIPO_CLIENTE"),
                                QStringLiteral("SEQUENCIAL_TIPO_CLIENTE"),
                                cliente.value(0, QStringLiteral("SEQUENCIAL_TIPO_CLIENTE")));
    grupo.chave = texto(cliente, 0, "TIPO_CLIENTE_INTEGRACAO_RAVEX");
    return grupo;
}

// The customer as a reference point of its group, at the order's delivery address; its failure
// ends the run. Every customer goes as a person ("F"), whatever its registry says.
RequisicaoIntegracao pontoReferencia(dbengine::Database& database, const dbengine::DataSet& pedido) {
    RequisicaoIntegracao ponto = requisicao(
        QStringLiteral("enviarPontoReferencia"),
        {QStringLiteral("Enviando Ponto de Referencia..."), QStringLiteral("Ponto de Referência enviado com sucesso..."),
         QStringLiteral("Envio de Ponto de Referência Concluído"), QStringLiteral("Envio de Ponto de Referência Pendente"),
         QStringLiteral("Atenção! Falha no Envio do Ponto de Referência - ")});
    auto& corpo = ponto.corpo;
    corpo["codigo"] = numero(pedido, 0, "CODIGO_CLIENTE");
    corpo["tipoPessoa"] = "F";
    corpo["cnPjCpf"] = valor(texto(pedido, 0, "CGC"));
    corpo["numeroIdentificacao"] = valor(texto(pedido, 0, "INSCRICAO_ESTADUAL"));
    corpo["nome"] = valor(texto(pedido, 0, "RAZAO_SOCIAL"));
    corpo["telefone"] = valor(texto(pedido, 0, "TELEFONE"));
    corpo["email"] = valor(texto(pedido, 0, "E_MAIL"));
    corpo["contato"] = valor(texto(pedido, 0, "CONTATO"));
    corpo["endereco"] = valor(texto(pedido, 0, "ENDERECO"));
    corpo["complemento"] = "";
    corpo["bairro"] = valor(texto(pedido, 0, "BAIRRO"));
    corpo["cep"] = valor(texto(pedido, 0, "CEP"));
    // Coordinates, like the complement above, are not read from the database, so each point goes
    // with these fixed values.
    corpo["latitude"] = "0";
    corpo["longitude"] = "0";
    // Holds the group's id only if PEDIDO was read after the group step stored it.
    corpo["grupoReferenciaId"] = valor(texto(pedido, 0, "GRUPO_REFERENCIA_ID"));
    ponto.efeitoBanco = gravaId(database, QStringLiteral("VORTA_FIN.CLIENTE"), QStringLiteral("CODIGO_CLIENTE"),
                                pedido.value(0, QStringLiteral("CODIGO_CLIENTE")));
    // The point has no Ravex id before this request, so the key is taken from the answer instead
    // of from a column.
    ponto.chaveDaResposta = idRecebido;
    return ponto;
}

// The product of item row LINHA; a failure stops the run without ending it.
RequisicaoIntegracao produto(dbengine::Database& database, const dbengine::DataSet& itens, int linha) {
    const QString sequencial = texto(itens, linha, "SEQUENCIAL_PRODUTO");
    RequisicaoIntegracao envio = requisicao(
        QStringLiteral("enviarProdutos"),
        {QStringLiteral("Enviando Produto: ") + sequencial,
         QStringLiteral("Produto: ") + sequencial + QStringLiteral(" enviado com sucesso!"),
         QStringLiteral("Envio de Produto Concluído"), QStringLiteral("Envio de Produto Pendente"),
         QStringLiteral("Atenção! Falha no Envio do Produto - ")});
    // Ravex receives CODIGO_PRODUTO, while the messages, the key and the UPDATE identify the
    // product by SEQUENCIAL_PRODUTO.
    envio.corpo["codigo"] = valor(texto(itens, linha, "CODIGO_PRODUTO"));
    envio.corpo["descricao"] = valor(texto(itens, linha, "DESCRICAO"));
    envio.corpo["unidade"] = valor(texto(itens, linha, "UNIDADE_MEDIDA_INDEA"));
    envio.corpo["pesoLiquido"] = numero(itens, linha, "PESO_LIQUIDO");
    envio.corpo["pesoBruto"] = numero(itens, linha, "PESO_BRUTO");
    envio.efeitoBanco = gravaId(database, QStringLiteral("VORTA_VEN.PRODUTO"), QStringLiteral("SEQUENCIAL_PRODUTO"),
                                itens.value(linha, QStringLiteral("SEQUENCIAL_PRODUTO")));
    envio.chave = sequencial;
    // The failure comes back as a false result, which is why the caller tests the result of the
    // product, order and item steps but not of the two customer steps.
    envio.encerraExecucao = false;
    return envio;
}

// The order itself, at the company's unit and the customer's point; no line of its own on
// success. A failure stops the run without ending it.
RequisicaoIntegracao pedidoRavex(dbengine::Database& database, const dbengine::DataSet& pedido, const QString& peso,
                                 const ParametrosIntegracao& parametros) {
    RequisicaoIntegracao envio = requisicao(
        QStringLiteral("enviarPedido"),
        {QStringLiteral("Enviando Pedido"), QString(), QStringLiteral("Confirmação de Envio do Pedido Concluído"),
         QStringLiteral("Envio de Pedido Pendente"), QStringLiteral("Atenção! Falha no Envio do Pedido - ")});
    auto& corpo = envio.corpo;
    corpo["numero"] = numero(pedido, 0, "SEQUENCIAL_PEDIDO");
    corpo["estimativaEntrega"] = valor(textoDataRavex(pedido.value(0, QStringLiteral("DATA_ENTREGA"))));
    corpo["dataPedido"] = valor(textoDataRavex(pedido.value(0, QStringLiteral("DATA_EMISSAO"))));
    // Both weights carry the one total from pesoPedidoRavex, which already has its final form and
    // so does not pass through numero.
    corpo["pesoBruto"] = valor(peso);
    corpo["pesoLiquido"] = valor(peso);
    corpo["valorPedido"] = numero(pedido, 0, "VALOR");
    corpo["observacoes"] = valor(texto(pedido, 0, "OBSERVACAO"));
    corpo["unidadeId"] = valor(parametros.idEmpresaRavex);
    // Filled by the customer step, so the order row must be read after that step.
    corpo["pontoReferenciaId"] = valor(texto(pedido, 0, "PONTO_REFERENCIA_ID"));
    envio.efeitoBanco = gravaId(database, QStringLiteral("VORTA_VEN.PEDIDO"), QStringLiteral("SEQUENCIAL_PEDIDO"),
                                pedido.value(0, QStringLiteral("SEQUENCIAL_PEDIDO")));
    envio.chaveDaResposta = idRecebido;
    envio.fechamentoFalha = QStringLiteral(", verique no console de integração");
    envio.encerraExecucao = false;
    return envio;
}

// Item row LINHA under the order Ravex knows; its value goes with a point, its quantity as the
// workstation writes it. A failure stops the run without ending it.
RequisicaoIntegracao itemPedido(dbengine::Database& database, const dbengine::DataSet& itens, int linha) {
    const QString sequencial = texto(itens, linha, "SEQUENCIAL_ITEM_PEDIDO");
    RequisicaoIntegracao envio = requisicao(
        QStringLiteral("enviarItensPedido"),
        {QStringLiteral("Enviando Item: ") + sequencial,
         QStringLiteral("Itens do Pedido: ") + sequencial + QStringLiteral(" enviado com sucesso..."),
         QStringLiteral("Confirmação de Envio de Itens do Pedido Concluído"),
         QStringLiteral("Envio de Itens do Pedido Pendente"),
         QStringLiteral("Atenção! Falha no Envio de Itens do Pedido - ")});
    // The order's id goes into the resource's address in place of :id_pedido, not into the body,
    // so the item row must come from a reading made after the order was accepted.
    envio.marcadores = {{QStringLiteral(":id_pedido"), texto(itens, linha, "PED_INTEGRACAO_RAVEX")}};
    QString valorUnitario = textoNumeroEstacao(itens.value(linha, QStringLiteral("VALOR_UNITARIO")));
    // Replaces the decimal comma: "12,5" becomes "12.5", and a value without a comma, such as
    // "12", stays as it is.
    if (const qsizetype virgula = valorUnitario.indexOf(u','); virgula >= 0)
        valorUnitario[virgula] = u'.';
    envio.corpo["quantidade"] = numero(itens, linha, "QUANTIDADE");
    envio.corpo["valorUnitario"] = valor(valorUnitario);
    envio.corpo["produtoId"] = valor(texto(itens, linha, "PROD_INTEGRACAO_RAVEX"));
    envio.efeitoBanco = gravaId(database, QStringLiteral("VORTA_VEN.ITEM_PEDIDO"),
                                QStringLiteral("SEQUENCIAL_ITEM_PEDIDO"),
                                itens.value(linha, QStringLiteral("SEQUENCIAL_ITEM_PEDIDO")));
    envio.chave = sequencial;
    envio.encerraExecucao = false;
    return envio;
}

dbengine::DataSet pedidoExistente(dbengine::Database& database, const ChavePedidoRavex& chave) {
    dbengine::DataSet pedido = consultaPedidoRavex(database, chave);
    // The query's inner joins drop the row when the customer or its type is missing, hence the
    // wording of the message. Throwing here lets the callers read row 0 without a check.
    if (pedido.isEmpty())
        throw ops::OperationError(QStringLiteral("Pedido %1 não encontrado na empresa %2, ou sem cliente e tipo de cliente.")
                                      .arg(textoChave(chave.sequencialPedido))
                                      .arg(chave.codigoEmpresa));
    return pedido;
}

} // namespace

void EnviaPedidoRavex(SessaoIntegracao& sessao, const ParametrosIntegracao& parametros, qint64 idApi) {
    dbengine::Database& database = sessao.database;
    const ChavePedidoRavex chave{sessao.codigoEmpresa, sessao.sequencialPedido};
    // Called only for its exception: a missing order stops the run before a request is sent. The
    // customer query below has the same inner joins and filter, so its row 0 can then be read.
    pedidoExistente(database, chave);
    const dbengine::DataSet cliente = consultaClienteRavex(database, chave);

    // The group goes before the point, which refers to it by id.
    if (texto(cliente, 0, "TIPO_CLIENTE_INTEGRACAO_RAVEX").isEmpty())
        executaRequisicao(sessao, idApi, grupoReferencia(database, pedidoExistente(database, chave), cliente));
    // CLIENTE is still current here, since the group step writes only to the type's row. The order
    // is read again because GRUPO_REFERENCIA_ID may have just been stored.
    if (texto(cliente, 0, "CLIENTE_INTEGRACAO_RAVEX").isEmpty())
        executaRequisicao(sessao, idApi, pontoReferencia(database, pedidoExistente(database, chave)));

    // One reading for the pass: a product two items share goes once per item.
    const dbengine::DataSet itens = consultaItensPedidoRavex(database, chave);
    // A failure leaves at once, but the products accepted before it keep their ids, so the next
    // run resumes at the first one without an id.
    for (int linha = 0; linha < itens.rowCount(); ++linha)
        if (texto(itens, linha, "PROD_INTEGRACAO_RAVEX").isEmpty() &&
            !executaRequisicao(sessao, idApi, produto(database, itens, linha)))
            return;

    const dbengine::DataSet pedido = pedidoExistente(database, chave);
    // The tests run left to right: for an order that already has its id neither the weight is
    // computed nor a request sent, and the run goes on to the items.
    if (texto(pedido, 0, "PED_INTEGRACAO_RAVEX").isEmpty() &&
        !executaRequisicao(sessao, idApi, pedidoRavex(database, pedido, pesoPedidoRavex(database, chave), parametros)))
        return;

    // The first reading predates the product and order steps, so its id columns may still be
    // empty; the items need both ids.
    const dbengine::DataSet itensComIds = consultaItensPedidoRavex(database, chave);
    int passados = 0;
    for (int linha = 0; linha < itensComIds.rowCount(); ++linha) {
        if (texto(itensComIds, linha, "ITEM_INTEGRACAO_RAVEX").isEmpty() &&
            !executaRequisicao(sessao, idApi, itemPedido(database, itensComIds, linha)))
            return;
        // Counts items sent now as well as those that already had an id. With three items, one of
        // them accepted in an earlier run, two requests go out and the count still reaches 3.
        ++passados;
    }
    // The total is a column of the rows, so without rows there is none to read. An order without
    // items compares 0 with 0 and is recorded as sent.
    const int total = itensComIds.isEmpty() ? 0 : itensComIds.value(0, QStringLiteral("TOTAL_REGISTRO")).toInt();
    if (passados != total)
        return;
    registraPedidoEnviadoRavex(database, chave);
    MemoProtegido(sessao.memo, sessao.cliente.mascara())
        .exibirLog(QStringLiteral("Pedido integrado com sucesso..."), ops::CorMemo::Verde);
}

} // namespace webservices
