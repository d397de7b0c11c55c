#include "webservices/ravexfrota.h"

#include "dbengine/query.h"
#include "operations/memo.h"
#include "webservices/execucaointegracao.h"
#include "webservices/segredos.h"
#include "webservices/valoresravex.h"

#include <optional>

namespace webservices {

namespace {

const QString fechamentoFalha = QStringLiteral(", verifique no console de integração");

// Q_TipoVeiculo: the vehicle's type as Ravex registers it. The type is named after the vehicle's
// owner; peso and cubagem are the type's capacities, tara the heaviest vehicle of the type.
struct TipoVeiculo {
    std::optional<int> codigoTipo; // none when the vehicle has no type
    QString tipoVeiculoId;
    QString nome;
    QString peso;
    QString cubagem;
    QString tara;
};

// Q_Veiculo: the vehicle with its type's capacities and Ravex id and its owner.
struct Veiculo {
    QString cnpjCpf;
    QString transportadorId;
    std::optional<int> codigoProprietario; // none when the owner's row is missing
    QString tipoVeiculoId;
    QString frota;
    QString placa;
    QString peso;
    QString cubagem;
    QString tara;
    QString tipoRodado;
    int codigoEquipamento = 0;
    QString equipamentoId;
};

QString texto(const dbengine::DataSet& linhas, const char* coluna) {
    return linhas.value(0, QString::fromLatin1(coluna)).toString();
}

std::optional<int> inteiro(const dbengine::DataSet& linhas, const char* coluna) {
    const QVariant valor = linhas.value(0, QString::fromLatin1(coluna));
    return valor.isNull() ? std::nullopt : std::optional(valor.toInt());
}

QString numero(const dbengine::DataSet& linhas, const char* coluna) {
    return textoNumeroPonto(linhas.value(0, QString::fromLatin1(coluna)));
}

// The columns COLUNAS of vehicle CODIGO_VEICULO (E) with its type (T) and owner (P), either of
// them null when missing; no row when the vehicle does not exist.
dbengine::DataSet leVeiculoComTipo(dbengine::Database& database, const char* colunas, int codigoVeiculo) {
    dbengine::Query query(database, QStringLiteral(R"(
SELECT %1
FROM VORTA_FRO.V_EQUIPAMENTO E
LEFT JOIN VORTA_FRO.TIPO_FROTA T ON T.CODIGO_TIPO = E.CODIGO_TIPO
LEFT JOIN VORTA_FRO.PROPRIETARIO P ON P.CODIGO_PROPRIETARIO = E.CODIGO_PROPRIETARIO
WHERE E.CODIGO_EQUIPAMENTO = :EQUIPAMENTO)")
                                        .arg(QLatin1String(colunas)));
    query.bind("EQUIPAMENTO", codigoVeiculo);
    return query.open();
}

std::optional<TipoVeiculo> leTipoVeiculo(dbengine::Database& database, int codigoVeiculo) {
    const dbengine::DataSet linhas = leVeiculoComTipo(database, R"(
       T.CODIGO_TIPO, T.ID_INTEGRACAO_RAVEX, P.DESCRICAO, T.CAPACIDADE_KG, T.CAPACIDADE_M3,
       (SELECT MAX(X.TARA_KG) FROM VORTA_FRO.V_EQUIPAMENTO X WHERE X.CODIGO_TIPO = T.CODIGO_TIPO) TARA)",
                                                      codigoVeiculo);
    if (linhas.rowCount() == 0)
        return std::nullopt;
    return TipoVeiculo{inteiro(linhas, "CODIGO_TIPO"),      texto(linhas, "ID_INTEGRACAO_RAVEX").trimmed(),
                       texto(linhas, "DESCRICAO"),          numero(linhas, "CAPACIDADE_KG"),
                       numero(linhas, "CAPACIDADE_M3"),     numero(linhas, "TARA")};
}

std::optional<Veiculo> leVeiculo(dbengine::Database& database, int codigoVeiculo) {
    const dbengine::DataSet linhas = leVeiculoComTipo(database, R"(
       P.CNPJ_CPF, P.ID_INTEGRACAO_RAVEX TRANSPORTADORID, P.CODIGO_PROPRIETARIO,
       T.ID_INTEGRACAO_RAVEX TIPOVEICULOID, E.NUMERO_PATRIMONIO, E.NUMERO_PLACA,
       T.CAPACIDADE_KG, T.CAPACIDADE_M3, E.TARA_KG,
       CASE WHEN T.TIPO_CARROCERIA IN ('02', '05') THEN 2 ELSE 3 END TIPO_RODADO,
       E.CODIGO_EQUIPAMENTO, E.ID_INTEGRACAO_RAVEX EQUIPAMENTOID)",
                                                      codigoVeiculo);
    if (linhas.rowCount() == 0)
        return std::nullopt;
    Veiculo veiculo;
    veiculo.cnpjCpf = texto(linhas, "CNPJ_CPF").trimmed();
    veiculo.transportadorId = texto(linhas, "TRANSPORTADORID").trimmed();
    veiculo.codigoProprietario = inteiro(linhas, "CODIGO_PROPRIETARIO");
    veiculo.tipoVeiculoId = texto(linhas, "TIPOVEICULOID").trimmed();
    veiculo.frota = texto(linhas, "NUMERO_PATRIMONIO");
    veiculo.placa = texto(linhas, "NUMERO_PLACA");
    veiculo.peso = numero(linhas, "CAPACIDADE_KG");
    veiculo.cubagem = numero(linhas, "CAPACIDADE_M3");
    veiculo.tara = numero(linhas, "TARA_KG");
    veiculo.tipoRodado = QString::number(inteiro(linhas, "TIPO_RODADO").value_or(3));
    veiculo.codigoEquipamento = inteiro(linhas, "CODIGO_EQUIPAMENTO").value_or(codigoVeiculo);
    veiculo.equipamentoId = texto(linhas, "EQUIPAMENTOID").trimmed();
    return veiculo;
}

std::string utf8(const QString& valor) {
    return valor.toStdString();
}

nlohmann::ordered_json corpoTipoVeiculo(const TipoVeiculo& tipo) {
    nlohmann::ordered_json corpo = nlohmann::ordered_json::object();
    corpo["nome"] = utf8(tipo.nome);
    corpo["peso"] = utf8(tipo.peso);
    corpo["cubagem"] = utf8(tipo.cubagem);
    corpo["tara"] = utf8(tipo.tara);
    corpo["descricao"] = "";
    corpo["ehCavalo"] = false;
    return corpo;
}

nlohmann::ordered_json corpoVeiculo(const Veiculo& veiculo, const QString& transportadoraId) {
    nlohmann::ordered_json corpo = nlohmann::ordered_json::object();
    corpo["transportadoraId"] = utf8(transportadoraId);
    corpo["tipoVeiculoId"] = utf8(veiculo.tipoVeiculoId);
    corpo["frota"] = utf8(veiculo.frota);
    corpo["placa"] = utf8(veiculo.placa);
    corpo["peso"] = utf8(veiculo.peso);
    corpo["cubagem"] = utf8(veiculo.cubagem);
    corpo["tara"] = utf8(veiculo.tara);
    corpo["eixos"] = utf8(veiculo.tipoRodado);
    corpo["spot"] = false;
    corpo["estrangeiro"] = false;
    return corpo;
}

// The id Ravex gave in "data"; an answer without a usable one is a failure of its step.
QString idRecebido(const RespostaIntegracao& resposta) {
    return resposta.campo(QStringLiteral("data"));
}

bool sucessoComId(const RespostaIntegracao& resposta) {
    return sucessoRavex(resposta) && idRavexValido(idRecebido(resposta));
}

void gravaIdRavex(dbengine::Database& database, const char* tabela, const char* chave, int codigo,
                  const QString& id) {
    dbengine::Query(database, QStringLiteral("UPDATE VORTA_FRO.%1 SET ID_INTEGRACAO_RAVEX = :ID WHERE %2 = :CODIGO")
                                  .arg(QLatin1String(tabela), QLatin1String(chave)))
        .bind("ID", id)
        .bind("CODIGO", codigo)
        .exec();
}

// The texts of one step of the registration; every failure ends the run.
struct TextosPasso {
    const char* progresso;
    const char* recurso;
    const char* textoSucesso;
    const char* identificadorPendente;
    const char* textoFalha;
};

RequisicaoIntegracao requisicaoDoPasso(const TextosPasso& textos, int chave) {
    RequisicaoIntegracao requisicao;
    requisicao.progresso = QString::fromUtf8(textos.progresso);
    requisicao.recurso = QString::fromUtf8(textos.recurso);
    requisicao.chave = QString::number(chave);
    requisicao.textoSucesso = QString::fromUtf8(textos.textoSucesso);
    requisicao.identificadorPendente = QString::fromUtf8(textos.identificadorPendente);
    requisicao.textoFalha = QString::fromUtf8(textos.textoFalha);
    requisicao.fechamentoFalha = fechamentoFalha;
    return requisicao;
}

void enviaTipoVeiculo(SessaoIntegracao& sessao, qint64 idApi, const TipoVeiculo& tipo) {
    const int codigoTipo = *tipo.codigoTipo;
    RequisicaoIntegracao requisicao = requisicaoDoPasso(
        {"Enviando Tipo Veículo...", "enviarTipoVeiculo", "Tipo Veículo enviado com sucesso...",
         "Envio de Tipo Veículo Pendente", "Atenção! Falha no Envio do Tipo Veículo - "},
        codigoTipo);
    requisicao.identificadorSucesso = QStringLiteral("Envio de Tipo Veículo Concluído");
    requisicao.corpo = corpoTipoVeiculo(tipo);
    requisicao.sucesso = sucessoComId;
    requisicao.efeitoBanco = [&sessao, codigoTipo](const RespostaIntegracao& resposta) {
        gravaIdRavex(sessao.database, "TIPO_FROTA", "CODIGO_TIPO", codigoTipo, idRecebido(resposta));
    };
    executaRequisicao(sessao, idApi, requisicao);
}

// The owner's Ravex id: the one stored, or the one the lookup by tax number finds (and stores);
// empty when Ravex does not know the owner or there is nothing to look it up by.
QString transportadoraRavex(SessaoIntegracao& sessao, qint64 idApi, const Veiculo& veiculo) {
    if (!veiculo.transportadorId.isEmpty())
        return veiculo.transportadorId;
    if (veiculo.cnpjCpf.isEmpty() || !veiculo.codigoProprietario)
        return {};
    const int codigoProprietario = *veiculo.codigoProprietario;
    QString encontrado;
    RequisicaoIntegracao requisicao = requisicaoDoPasso(
        {"Localizando Transportadora...", "localizarTransportadora",
         "Atualização Transportadora enviado com sucesso...", "Consulta de Transportadora Pendente",
         "Atenção! Falha na Consulta da Transportadora - "},
        codigoProprietario);
    requisicao.metodo = net::HttpRequest::Method::Get;
    requisicao.sufixoUrl = net::urlEncoded(veiculo.cnpjCpf);
    requisicao.tipo = TipoLog::Inclusao;
    // An unknown carrier is a success without an id; an id that is there must be usable.
    requisicao.sucesso = [](const RespostaIntegracao& resposta) {
        const QString id = resposta.campo(QStringLiteral("id"));
        return sucessoRavex(resposta) && (id.isEmpty() || idRavexValido(id));
    };
    // The log row of the lookup names the id received, known only once the answer is in: the
    // effect writes it into the request before the exchange logs it.
    requisicao.efeitoBanco = [&sessao, &requisicao, &encontrado, codigoProprietario](const RespostaIntegracao& resposta) {
        encontrado = resposta.campo(QStringLiteral("id"));
        requisicao.identificadorSucesso = encontrado;
        if (!encontrado.isEmpty())
            gravaIdRavex(sessao.database, "PROPRIETARIO", "CODIGO_PROPRIETARIO", codigoProprietario, encontrado);
    };
    executaRequisicao(sessao, idApi, requisicao);
    return encontrado;
}

void enviaVeiculo(SessaoIntegracao& sessao, qint64 idApi, const Veiculo& veiculo, const QString& transportadoraId) {
    const int codigoEquipamento = veiculo.codigoEquipamento;
    RequisicaoIntegracao requisicao = requisicaoDoPasso(
        {"Enviando Veículo", "enviarVeiculo", "Veículo enviado com sucesso...", "Envio de Veículo Pendente",
         "Atenção! Falha no Envio do Veículo - "},
        codigoEquipamento);
    requisicao.corpo = corpoVeiculo(veiculo, transportadoraId);
    requisicao.sucesso = sucessoComId;
    // As the lookup's, the log row names the id received.
    requisicao.efeitoBanco = [&sessao, &requisicao, codigoEquipamento](const RespostaIntegracao& resposta) {
        const QString id = idRecebido(resposta);
        requisicao.identificadorSucesso = id;
        gravaIdRavex(sessao.database, "EQUIPAMENTO", "CODIGO_EQUIPAMENTO", codigoEquipamento, id);
    };
    executaRequisicao(sessao, idApi, requisicao);
}

// A vehicle the run cannot register: the red line, and the run ends without a request.
void recusaVeiculo(SessaoIntegracao& sessao, const QString& mensagem) {
    MemoProtegido(sessao.memo, sessao.cliente.mascara()).exibirLog(mensagem, ops::CorMemo::Vermelho);
    sessao.estado.erro = true;
}

} // namespace

void EnviaVeiculoRavex(SessaoIntegracao& sessao, const ParametrosIntegracao&, qint64 idApi) {
    const QString codigo = QString::number(sessao.codigoVeiculo);
    const std::optional<TipoVeiculo> tipo = leTipoVeiculo(sessao.database, sessao.codigoVeiculo);
    if (!tipo)
        return recusaVeiculo(sessao, QStringLiteral("Veículo não encontrado: ") + codigo);
    if (!tipo->codigoTipo)
        return recusaVeiculo(sessao, QStringLiteral("Veículo sem tipo de frota: ") + codigo);
    if (tipo->tipoVeiculoId.isEmpty())
        enviaTipoVeiculo(sessao, idApi, *tipo);

    // Read after the type's registration, so that it carries the type's new id.
    const std::optional<Veiculo> veiculo = leVeiculo(sessao.database, sessao.codigoVeiculo);
    if (!veiculo)
        return recusaVeiculo(sessao, QStringLiteral("Veículo não encontrado: ") + codigo);
    const QString transportadoraId = transportadoraRavex(sessao, idApi, *veiculo);
    if (transportadoraId.isEmpty()) {
        MemoProtegido(sessao.memo, sessao.cliente.mascara())
            .exibirLog(QStringLiteral("Transportadora não localizada"), ops::CorMemo::Destaque);
        return;
    }
    if (veiculo->equipamentoId.isEmpty())
        enviaVeiculo(sessao, idApi, *veiculo, transportadoraId);
}

bool veiculoConhecidoRavex(dbengine::Database& database, int codigoVeiculo) {
    dbengine::Query query(database, "SELECT ID_INTEGRACAO_RAVEX FROM VORTA_FRO.EQUIPAMENTO"
                                    " WHERE CODIGO_EQUIPAMENTO = :EQUIPAMENTO");
    query.bind("EQUIPAMENTO", codigoVeiculo);
    return !query.scalar().toString().trimmed().isEmpty();
}

} // namespace webservices
