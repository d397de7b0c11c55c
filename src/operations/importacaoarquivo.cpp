#include "operations/importacaoarquivo.h"

#include "dbengine/errors.h"
#include "dbengine/query.h"
#include "operations/errors.h"
#include "operations/importacaotexto.h"
#include "ui/interaction/interaction.h"

#include <exception>
#include <functional>
#include <utility>

namespace ops {

namespace {

const QString abortada = QStringLiteral("Operation aborted");
const QString naoImportado = QStringLiteral("Não foi possível importar o arquivo!");
const QString mensagemIdRoute = QStringLiteral("Atenção, todos os pedidos devem ter o mesmo idRoute.");
constexpr qsizetype tamanhoCabecalho = 90;
constexpr char16_t acentoAgudo = 0x00B4;

// The first line of a Pathfind file is not a route header: its own message is shown before the
// run's failure.
struct PrimeiraLinhaInvalida {
    QString motivo;
};

// Positions are 1-based and inclusive; the field is trimmed.
QString campo(const QString& linha, qsizetype de, qsizetype ate) {
    return linha.mid(de - 1, ate - de + 1).trimmed();
}

void exigeTamanho(const QString& linha, qsizetype tamanho, int numero, const QString& registro) {
    if (linha.size() < tamanho)
        throw OperationError(
            QStringLiteral("linha %1: o registro de %2 tem %3 caracteres, e são necessários %4.")
                .arg(numero)
                .arg(registro)
                .arg(linha.size())
                .arg(tamanho));
}

double numeroEm(const QString& linha, qsizetype de, qsizetype ate, int numero, const QString& nome) {
    return numeroDoCampo(campo(linha, de, ate), numero,
                         QStringLiteral("%1 (posições %2 a %3)").arg(nome).arg(de).arg(ate));
}

qint64 inteiroEm(const QString& linha, qsizetype de, qsizetype ate, int numero, const QString& nome) {
    return inteiroDoCampo(campo(linha, de, ate), numero,
                          QStringLiteral("%1 (posições %2 a %3)").arg(nome).arg(de).arg(ate));
}

void verificaPrimeiraLinha(const QStringList& linhas) {
    const QString primeira = linhas.isEmpty() ? QString() : linhas.front();
    if (primeira.size() != tamanhoCabecalho)
        throw PrimeiraLinhaInvalida{
            QStringLiteral("O arquivo selecionado não é válido. Cabeçalho com tamanho diferente de 90")};
    if (campo(primeira, 1, 7) != u"HEADER")
        throw PrimeiraLinhaInvalida{QStringLiteral(
            "O arquivo selecionado não é um arquivo de retorno. Cabeçalho não inicia como HEADER")};
}

Rota rotaDoCabecalho(const QString& linha, int numero) {
    exigeTamanho(linha, tamanhoCabecalho, numero, QStringLiteral("cabeçalho"));
    Rota rota;
    rota.placa = campo(linha, 8, 15);
    rota.entregas = int(inteiroEm(linha, 25, 26, numero, QStringLiteral("quantidade de entregas")));
    rota.kmFinal = numeroEm(linha, 76, 83, numero, QStringLiteral("distância"));
    rota.valorPedagio = numeroEm(linha, 84, 90, numero, QStringLiteral("pedágio"));
    return rota;
}

// The drawn path: what follows the first acute accent, else the line without its last character.
QString trajeto(const QString& linha) {
    const qsizetype acento = linha.indexOf(QChar(acentoAgudo));
    return acento >= 0 ? linha.mid(acento + 1) : linha.chopped(1);
}

PedidoRota pedidoClassico(const QString& linha, int numero) {
    exigeTamanho(linha, 58, numero, QStringLiteral("pedido"));
    PedidoRota pedido;
    pedido.placa = campo(linha, 8, 15);
    pedido.ordemCarregamento = int(inteiroEm(linha, 17, 19, numero, QStringLiteral("ordem de carregamento")));
    pedido.pedido = inteiroEm(linha, 44, 58, numero, QStringLiteral("pedido"));
    return pedido;
}

// The route id every order of a trip-monitoring file must share: the first order's, kept while
// it is empty; the last order's is kept for the closing message.
struct IdRota {
    QString lembrado;
    QString ultimo;
};

PedidoRota pedidoMonitorado(const QString& linha, int numero, IdRota& idRota) {
    // Up to the order number; the point of interest after it is a trailing text that a planner may
    // leave unpadded.
    exigeTamanho(linha, 85, numero, QStringLiteral("pedido"));
    const QString id = campo(linha, 10, 34);
    if (idRota.lembrado.isEmpty())
        idRota.lembrado = id;
    idRota.ultimo = id;
    PedidoRota pedido;
    pedido.placa = campo(linha, 35, 42);
    pedido.ordemCarregamento = int(inteiroEm(linha, 44, 46, numero, QStringLiteral("ordem de carregamento")));
    pedido.pedido = inteiroEm(linha, 71, 85, numero, QStringLiteral("pedido"));
    pedido.aceitoPeloLeitor = id == idRota.lembrado;
    pedido.colunasExtras = {{QStringLiteral("ROTA_MONITORAMENTO_ID"), idRota.lembrado},
                            {QStringLiteral("ROTA_MONITORAMENTO_CODIGO"), campo(linha, 1, 9)},
                            {QStringLiteral("ROTA_MONITORAMENTO_POI"), campo(linha, 87, 101)}};
    return pedido;
}

RetornoRotas lePathfind(const ArquivoRetorno& arquivo, bool monitoramento) {
    verificaPrimeiraLinha(arquivo.linhas);
    RetornoRotas retorno;
    retorno.nomeArquivo = arquivo.nome;
    retorno.arquivo = arquivo.bytes;
    // The adjustment numbers the orders from their links' loading positions.
    retorno.ordemNoPedido = false;
    IdRota idRota;
    for (qsizetype indice = 0; indice < arquivo.linhas.size(); ++indice) {
        const QString& linha = arquivo.linhas[indice];
        const int numero = int(indice + 1);
        const bool cabecalho = campo(linha, 1, 7) == u"HEADER";
        const bool caminho = linha.contains(QLatin1String("POLY"));
        if (cabecalho)
            retorno.rotas.push_back(rotaDoCabecalho(linha, numero));
        // The first line is a header, so every later record has its route.
        if (caminho)
            retorno.rotas.back().trajeto = trajeto(linha);
        else if (!cabecalho)
            retorno.rotas.back().pedidos.push_back(monitoramento ? pedidoMonitorado(linha, numero, idRota)
                                                                 : pedidoClassico(linha, numero));
    }
    if (monitoramento && idRota.ultimo != idRota.lembrado)
        retorno.mensagemSeHouverErros = mensagemIdRoute;
    return retorno;
}

void validaData(const QString& texto, int numero) {
    const QStringList partes = texto.split(u'-');
    bool convertidas = partes.size() == 3;
    int valores[3] = {0, 0, 0};
    for (qsizetype i = 0; convertidas && i < 3; ++i)
        valores[i] = partes[i].trimmed().toInt(&convertidas);
    if (!convertidas || !QDate(valores[0], valores[1], valores[2]).isValid())
        throw OperationError(
            QStringLiteral("linha %1: \"%2\" não é uma data válida (ano-mês-dia).").arg(numero).arg(texto));
}

RetornoRotas leRoadnet(const ArquivoRetorno& arquivo) {
    RetornoRotas retorno;
    retorno.nomeArquivo = arquivo.nome;
    retorno.arquivo = arquivo.bytes;
    // Roadnet's loading positions are final: its manifests are not handed to the adjustment.
    retorno.ajustaSequencia = false;
    qint64 rotaAnterior = 0;
    for (qsizetype indice = 0; indice < arquivo.linhas.size(); ++indice) {
        const int numero = int(indice + 1);
        QStringList campos = arquivo.linhas[indice].split(u';');
        while (campos.size() < 6)
            campos.append(QString());
        for (QString& valor : campos)
            valor = valor.trimmed();
        const QString& placa = campos[0];
        const double km = numeroDoCampo(campos[1], numero, QStringLiteral("2 (distância)"));
        const qint64 ordem = inteiroDoCampo(campos[2], numero, QStringLiteral("3 (ordem de carregamento)"));
        validaData(campos[3], numero);
        const qint64 pedido = inteiroDoCampo(campos[4], numero, QStringLiteral("5 (pedido)"));
        const qint64 rota = inteiroDoCampo(campos[5], numero, QStringLiteral("6 (rota)"));
        if (rota != rotaAnterior) {
            Rota nova;
            nova.placa = placa;
            nova.kmFinal = km;
            retorno.rotas.push_back(std::move(nova));
        } else if (retorno.rotas.empty()) {
            // Lines of route 0 at the start belong to no manifest.
            Rota semRomaneio;
            semRomaneio.semRomaneio = true;
            retorno.rotas.push_back(std::move(semRomaneio));
        }
        rotaAnterior = rota;
        PedidoRota lido;
        lido.pedido = pedido;
        lido.placa = placa;
        lido.ordemCarregamento = int(ordem);
        retorno.rotas.back().pedidos.push_back(std::move(lido));
    }
    return retorno;
}

} // namespace

std::optional<LeituraRetorno> leituraRetorno(const CompanyContext& empresa) {
    switch (empresa.layout().value_or(routing::Layout::Generico)) {
    case routing::Layout::Pathfind:
        return empresa.utilizaMonitoramentoViagem() && empresa.layoutIntegracao() == u"P"
                   ? LeituraRetorno::Pathfind14_6
                   : LeituraRetorno::Pathfind;
    case routing::Layout::Roadnet:
        return LeituraRetorno::Roadnet;
    default:
        return std::nullopt;
    }
}

ImportacaoPathfind::ImportacaoPathfind(const OperationContext& contexto)
    : ImportacaoRotas(contexto, RegraPlaca::HifenViraEspaco) {}

qint64 ImportacaoPathfind::processaRetorno(const QString& caminho, int codigo_empresa) {
    return importa(caminho, codigo_empresa, false);
}

qint64 ImportacaoPathfind::processaRetorno14_6(const QString& caminho, int codigo_empresa) {
    return importa(caminho, codigo_empresa, true);
}

qint64 ImportacaoPathfind::importa(const QString& caminho, int codigo_empresa, bool monitoramento) {
    codigoEmpresa_ = codigo_empresa;
    RetornoRotas retorno;
    try {
        retorno = lePathfind(leArquivoRetorno(caminho, paginaDeCodigoEstacao()), monitoramento);
    } catch (const PrimeiraLinhaInvalida& invalida) {
        contexto().interaction.inform(naoImportado + u'\n' + invalida.motivo);
        return falha(abortada);
    } catch (const OperationError& erro) {
        return falha(erro.message());
    }
    return ImportacaoRotas::processaRetorno(retorno);
}

qint64 ImportacaoPathfind::tipoDespesaPedagio() const {
    return idTipoDespesaPedagio.isNull() ? 0 : idTipoDespesaPedagio.toLongLong();
}

int ImportacaoPathfind::romaneioCriado(qint64 romaneio, const Rota& rota) {
    if (tipoDespesaPedagio() <= 0 || rota.valorPedagio <= 0)
        return 0;
    int erros = 0;
    // A fresh lookup: an unknown plate is recorded again for the posting.
    const qint64 veiculo = codigoVeiculo(romaneio, rota.placa);
    const QDate hoje = dataImportacao().date();
    lancaDespesaPedagio(rota.placa, erros, hoje, hoje, rota.valorPedagio, rota.entregas, rota.kmFinal, 0,
                        codigoEmpresa_, veiculo, romaneio);
    return erros;
}

void ImportacaoPathfind::lancaDespesaPedagio(const QString& placa, int& erros, const QDate& dataViagem,
                                             const QDate& dataFinalViagem, double pedagio, int entregas,
                                             double km, double kmInicial, int codigo_empresa, qint64 veiculo,
                                             qint64 romaneio) {
    if (tipoDespesaPedagio() <= 0)
        return;
    const Viagem viagem{.placa = placa,
                        .romaneio = romaneio,
                        .veiculo = veiculo > 0 ? QVariant(veiculo) : QVariant(),
                        .dataViagem = dataViagem,
                        .dataFinalViagem = dataFinalViagem,
                        .entregas = entregas,
                        .km = km,
                        .kmInicial = kmInicial};
    const auto registra = [&](const QString& texto) {
        registraInconsistencia(romaneio, 0, placa, texto);
        ++erros;
    };

    QVariant categoria =
        dbengine::Query(contexto().database, "SELECT ID_CATEGORIA_VIAGEM FROM VORTA_VEN.PARAMETROS"
                                             " WHERE CODIGO_EMPRESA = :EMPRESA")
            .bind("EMPRESA", codigo_empresa)
            .scalar();
    if (categoria.isNull()) {
        registra(QStringLiteral("Não foi configurado a Categoria de Viagem no Parametros de Vendas."));
        categoria = 0;
    }
    const QVariant controle = gravaLancamentoDespesa(viagem, categoria, registra);

    const QVariant fornecedor =
        dbengine::Query(contexto().database,
                        "SELECT F.CODIGO_FORNECEDOR FROM VORTA_MAT.FORNECEDOR F"
                        " JOIN VORTA_VEN.ENTIDADE E ON E.ID_ENTIDADE = F.ID_ENTIDADE"
                        " JOIN VORTA_FIS.EMPRESA M ON M.CGC = E.CPF_CNPJ"
                        " WHERE M.CODIGO_EMPRESA = :EMPRESA ORDER BY F.CODIGO_FORNECEDOR")
            .bind("EMPRESA", codigo_empresa)
            .scalar();
    if (fornecedor.isNull())
        registra(QStringLiteral("Não Existe nenhuma Fornecedor vinculados a Empresa."));

    try {
        gravaItemDespesa(controle, viagem.dataViagem, pedagio, fornecedor);
    } catch (const dbengine::DatabaseError& erro) {
        registra(erro.message());
    }
}

QVariant ImportacaoPathfind::gravaLancamentoDespesa(const Viagem& viagem, const QVariant& categoria,
                                                    const std::function<void(const QString&)>& registra) {
    dbengine::Database& banco = contexto().database;
    const auto lancamentoDoRomaneio = [&] {
        return dbengine::Query(banco, "SELECT SEQUENCIAL_CONTROLE FROM VORTA_FRO.LANCAMENTO_DESPESA"
                                      " WHERE SEQUENCIAL_ROMANEIO = :ROMANEIO ORDER BY SEQUENCIAL_CONTROLE")
            .bind("ROMANEIO", viagem.romaneio)
            .scalar();
    };
    // The values both the rewrite and the insert set.
    const auto comViagem = [&](dbengine::Query&& lancamento) {
        lancamento.bind("VEICULO", viagem.veiculo)
            .bind("KM_INICIAL", viagem.kmInicial)
            .bind("KM_FINAL", viagem.km)
            .bind("DATA_FINAL", viagem.dataFinalViagem)
            .bind("ENTREGAS", viagem.entregas);
        return std::move(lancamento);
    };
    const QVariant existente = lancamentoDoRomaneio();
    if (!existente.isNull()) {
        // Unlike the insert below, a failure here fails the run.
        comViagem(dbengine::Query(banco,
                                  "UPDATE VORTA_FRO.LANCAMENTO_DESPESA SET CODIGO_EQUIPAMENTO = :VEICULO,"
                                  " KM_INICIAL = :KM_INICIAL, KM_FINAL = :KM_FINAL,"
                                  " DATA_FINAL_VIAGEM = :DATA_FINAL, QUANTIDADE_ENTREGA = :ENTREGAS"
                                  " WHERE SEQUENCIAL_CONTROLE = :CONTROLE"))
            .bind("CONTROLE", existente)
            .exec();
        return existente;
    }
    try {
        const QVariant proprietario =
            dbengine::Query(banco, "SELECT CODIGO_PROPRIETARIO FROM VORTA_FRO.EQUIPAMENTO"
                                   " WHERE CODIGO_EQUIPAMENTO = :VEICULO")
                .bind("VEICULO", viagem.veiculo)
                .scalar();
        comViagem(dbengine::Query(banco, R"(
INSERT INTO VORTA_FRO.LANCAMENTO_DESPESA (SEQUENCIAL_CONTROLE, CODIGO_EQUIPAMENTO, CODIGO_PROPRIETARIO,
  DATA_VIAGEM, DATA_FINAL_VIAGEM, QUANTIDADE_ENTREGA, KM_INICIAL, KM_FINAL, SEQUENCIAL_ROMANEIO, ID_CATEGORIA_VIAGEM)
VALUES (VORTA_FRO.SQ_LANCAMENTO_DESPESA.NEXTVAL, :VEICULO, :PROPRIETARIO, :DATA, :DATA_FINAL, :ENTREGAS,
  :KM_INICIAL, :KM_FINAL, :ROMANEIO, :CATEGORIA))"))
            .bind("PROPRIETARIO", proprietario)
            .bind("DATA", viagem.dataViagem)
            .bind("ROMANEIO", viagem.romaneio)
            .bind("CATEGORIA", categoria)
            .exec();
    } catch (const dbengine::DatabaseError& erro) {
        registra(erro.message());
    }
    return lancamentoDoRomaneio();
}

void ImportacaoPathfind::gravaItemDespesa(const QVariant& controle, const QDate& dataOcorrencia,
                                          double pedagio, const QVariant& fornecedor) {
    dbengine::Database& banco = contexto().database;
    const qint64 tipoDespesa = tipoDespesaPedagio();
    const dbengine::DataSet tipo = dbengine::Query(banco, "SELECT ID_GRUPO_DESPESA, NECESSITA_APROVACAO"
                                                          " FROM VORTA_FRO.TIPO_DESPESA"
                                                          " WHERE SEQUENCIAL_TIPO_DESPESA = :TIPO")
                                       .bind("TIPO", tipoDespesa)
                                       .open();
    const QVariant grupo = tipo.isEmpty() ? QVariant() : tipo.value(0, "ID_GRUPO_DESPESA");
    const bool necessitaAprovacao = !tipo.isEmpty() && tipo.value(0, "NECESSITA_APROVACAO").toInt() == 1;
    const auto comValores = [&](dbengine::Query&& item) {
        item.bind("CONTROLE", controle)
            .bind("TIPO", tipoDespesa)
            .bind("DATA", dataOcorrencia)
            .bind("VALOR", pedagio)
            .bind("GRUPO", grupo)
            .bind("FORNECEDOR", fornecedor)
            .bind("SITUACAO", necessitaAprovacao ? QStringLiteral("P") : QStringLiteral("A"))
            .bind("USUARIO", usuario());
        return std::move(item);
    };
    // The trip expense's item of this expense type is rewritten when it has one.
    const int atualizados =
        comValores(dbengine::Query(
                       banco, "UPDATE VORTA_FRO.ITEM_LANCAMENTO_DESPESA SET DATA_OCORRENCIA = :DATA,"
                              " VALOR_DESPESA = :VALOR, ID_GRUPO_DESPESA = :GRUPO, ORIGEM = 'A',"
                              " CODIGO_FORNECEDOR = :FORNECEDOR, SITUACAO_APROVACAO = :SITUACAO,"
                              " DATA_CRIACAO = SYSDATE, USUARIO_CRIACAO = :USUARIO"
                              " WHERE SEQUENCIAL_CONTROLE = :CONTROLE AND SEQUENCIAL_TIPO_DESPESA = :TIPO"))
            .exec();
    if (atualizados == 0)
        comValores(dbengine::Query(banco, R"(
INSERT INTO VORTA_FRO.ITEM_LANCAMENTO_DESPESA (SEQUENCIAL_ITEM_LANCAMENTO, SEQUENCIAL_CONTROLE,
  SEQUENCIAL_TIPO_DESPESA, DATA_OCORRENCIA, VALOR_DESPESA, ID_GRUPO_DESPESA, ORIGEM, CODIGO_FORNECEDOR,
  SITUACAO_APROVACAO, DATA_CRIACAO, USUARIO_CRIACAO)
VALUES (VORTA_FRO.SQ_ITEM_LANCAMENTO_DESPESA.NEXTVAL, :CONTROLE, :TIPO, :DATA, :VALOR, :GRUPO, 'A', :FORNECEDOR,
  :SITUACAO, SYSDATE, :USUARIO))"))
            .exec();
}

ImportacaoRoadnet::ImportacaoRoadnet(const OperationContext& contexto)
    : ImportacaoRotas(contexto, RegraPlaca::SemHifenSemEspaco) {}

qint64 ImportacaoRoadnet::processaRetorno(const QString& caminho, int /*codigo_empresa*/) {
    RetornoRotas retorno;
    try {
        retorno = leRoadnet(leArquivoRetorno(caminho, paginaDeCodigoEstacao()));
    } catch (const OperationError& erro) {
        return falha(erro.message());
    }
    return ImportacaoRotas::processaRetorno(retorno);
}

ResultadoImportacao importaArquivoRetorno(const OperationContext& contexto, LeituraRetorno leitura,
                                          const QString& caminho) {
    const int empresa = contexto.company.codigo();
    const QVariant pedagio = contexto.company.tipoDespesaPedagio().value_or(0);
    if (leitura == LeituraRetorno::Roadnet) {
        ImportacaoRoadnet importacao(contexto);
        importacao.idTipoDespesaPedagio = pedagio;
        const qint64 resultado = importacao.processaRetorno(caminho, empresa);
        return {resultado, importacao.inconsistencias()};
    }
    ImportacaoPathfind importacao(contexto);
    importacao.idTipoDespesaPedagio = pedagio;
    const qint64 resultado = leitura == LeituraRetorno::Pathfind14_6
                                 ? importacao.processaRetorno14_6(caminho, empresa)
                                 : importacao.processaRetorno(caminho, empresa);
    return {resultado, importacao.inconsistencias()};
}

} // namespace ops
