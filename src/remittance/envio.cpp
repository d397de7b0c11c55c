#include "remittance/envio.h"

#include "dbengine/database.h"
#include "dbengine/query.h"
#include "operations/errors.h"
#include "operations/orderlists.h"
#include "operations/transaction.h"
#include "remittance/arquivoremessa.h"
#include "remittance/escritores.h"
#include "remittance/estacao.h"
#include "remittance/textos.h"
#include "ui/interaction/interaction.h"

#include <QDateTime>
#include <cmath>
#include <exception>
#include <optional>
#include <tuple>

namespace remessa {

namespace {

const QString perguntaPendentes = QStringLiteral(
    "Confirma a geração dos Arquivos de Roteirização de Remessa para os pedidos selecionados?");
const QString perguntaEnviados =
    QStringLiteral("Confima a geração dos Arquivos de Remessa para os pedidos selecionados?");
const QString semMarca = QStringLiteral(
    "OPERAÇÃO NÃO PERMITIDA! É necessário selecionar ao menos um pedido. Por favor verifique.");
const QString sucesso = QStringLiteral("Arquivo gerado com sucesso!");

enum class Origem { Pendentes, Enviados };

// A column of a row as text; an empty value gives an empty text, whole numbers have no decimals.
// A column the list does not have (NUMERO of the sent list) reads as empty.
QString texto(const dbengine::DataSet& lista, int linha, const QString& campo) {
    const int coluna = lista.fieldIndex(campo);
    if (coluna < 0)
        return {};
    const QVariant valor = lista.value(linha, coluna);
    if (valor.isNull())
        return {};
    switch (valor.typeId()) {
    case QMetaType::Double: {
        const double numero = valor.toDouble();
        if (std::trunc(numero) == numero && std::fabs(numero) < 9.0e15)
            return QString::number(qint64(numero));
        return QString::number(numero, 'g', 15).replace(u'.', Estacao::atual().separadorDecimal);
    }
    case QMetaType::QDateTime: {
        const QDateTime momento = valor.toDateTime();
        return momento.time() == QTime(0, 0) ? momento.toString(QStringLiteral("dd/MM/yyyy"))
                                             : momento.toString(QStringLiteral("dd/MM/yyyy ")) +
                                                   Estacao::atual().horaLonga(momento.time());
    }
    default:
        return valor.toString();
    }
}

double numero(const dbengine::DataSet& lista, int linha, const QString& campo) {
    const QVariant valor = lista.value(linha, campo);
    return valor.isNull() ? 0.0 : valor.toDouble();
}

QDate data(const dbengine::DataSet& lista, int linha, const QString& campo) {
    const QVariant valor = lista.value(linha, campo);
    return valor.isNull() ? QDate() : valor.toDateTime().date();
}

QString esquerda(const QString& valor, int n) {
    return CompletaEsquerda(valor, n, QStringLiteral(" "));
}
QString direita(const QString& valor, int n) {
    return CompletaDireita(valor, n, QStringLiteral(" "));
}

// The marked rows among those the grid shows, in display order.
std::vector<int> linhasMarcadas(const Envio& envio) {
    std::vector<int> marcadas;
    for (const int linha : envio.linhasExibidas)
        if (envio.lista.value(linha, "SELECIONADO").toInt() == 1)
            marcadas.push_back(linha);
    return marcadas;
}

// ----- collection ------------------------------------------------------------------------------

TPedidoRoteirizador pedidoRoteirizador(const dbengine::DataSet& l, int linha) {
    const Estacao& estacao = Estacao::atual();
    TPedidoRoteirizador pedido;
    pedido.FIdCliente = esquerda(texto(l, linha, "CODIGO_CLIENTE"), 15);
    pedido.FNumeroPedido = esquerda(texto(l, linha, "SEQUENCIAL_PEDIDO"), 15);
    pedido.FPedidoInativo = direita(texto(l, linha, "PEDIDO_INATIVO"), 1);
    pedido.FPeso = estacao.numeroFixo(numero(l, linha, "TOTAL_PESO"), 9, 6);
    pedido.FVolume = estacao.numeroFixo(numero(l, linha, "TOTAL_QTDE"), 9, 6);
    pedido.FSituacaoPedido = texto(l, linha, "SITUACAO");
    pedido.FSituacaoIntegracao = QStringLiteral("E");
    return pedido;
}

TClienteRoteirizador clienteRoteirizador(const dbengine::DataSet& l, int linha) {
    TClienteRoteirizador cliente;
    cliente.FId = esquerda(texto(l, linha, "CODIGO_CLIENTE"), 15);
    cliente.FNome = direita(texto(l, linha, "RAZAO_SOCIAL"), 60);
    cliente.FEndereco = direita(texto(l, linha, "ENDERECO"), 50);
    cliente.FCidade = direita(texto(l, linha, "CIDADE"), 30);
    cliente.FEstado = direita(texto(l, linha, "ESTADO"), 20);
    cliente.FCep = esquerda(texto(l, linha, "CEP"), 10);
    cliente.FTelefone = esquerda(texto(l, linha, "TELEFONE"), 20);
    cliente.FFax = esquerda(texto(l, linha, "FAX"), 20);
    return cliente;
}

TPedidoRoadnet pedidoRoadnet(const dbengine::DataSet& l, int linha) {
    TPedidoRoadnet pedido;
    pedido.FNumeroPedido = esquerda(texto(l, linha, "SEQUENCIAL_PEDIDO"), 15);
    pedido.FCodigoCliente = esquerda(texto(l, linha, "CODIGO_CLIENTE"), 15);
    pedido.FSituacaoPedido = texto(l, linha, "SITUACAO");
    pedido.FSituacaoIntegracao = QStringLiteral("E");
    return pedido;
}

TPedidoRastreador pedidoRastreador(const dbengine::DataSet& l, int linha, Origem origem) {
    TPedidoRastreador pedido;
    pedido.FDocumento = texto(l, linha, "SEQUENCIAL_PEDIDO");
    pedido.FCNPJCliente = texto(l, linha, "CODIGO_CLIENTE");
    pedido.FNome = texto(l, linha, "NOME_FANTAZIA").left(50);
    pedido.FDTPrevistaOperacao = data(l, linha, "DATA_ENTREGA");
    pedido.FPeso = numero(l, linha, "TOTAL_PESO");
    pedido.FVolume = numero(l, linha, "TOTAL_QTDE");
    pedido.FValor = numero(l, linha, "VALOR_TOTAL");
    pedido.FTempoServico = numero(l, linha, "TEMPO_SERVICO");
    pedido.FEndereco = texto(l, linha, "ENDERECO").left(50);
    pedido.FNumero = texto(l, linha, "NUMERO");
    if (origem == Origem::Enviados)
        pedido.FNumero = pedido.FNumero.left(15);
    pedido.FBairro = texto(l, linha, "BAIRRO").left(30);
    pedido.FCidade = texto(l, linha, "CIDADE").left(30);
    pedido.FEstadoUF = texto(l, linha, "UF");
    pedido.FCEP = texto(l, linha, "CEP");
    pedido.FSituacaoPedido = texto(l, linha, "SITUACAO");
    pedido.FSituacaoIntegracao = QStringLiteral("E");
    return pedido;
}

TClienteRastreador clienteRastreador(const dbengine::DataSet& l, int linha, const QString& entrada,
                                     Origem origem) {
    TClienteRastreador cliente;
    cliente.FIDEntrada = entrada;
    cliente.FCNPJ = texto(l, linha, "CODIGO_CLIENTE");
    cliente.FNome = texto(l, linha, "RAZAO_SOCIAL").left(50);
    cliente.FEndereco = texto(l, linha, "ENDERECO").left(50);
    cliente.FNumero = texto(l, linha, "NUMERO");
    if (origem == Origem::Enviados)
        cliente.FNumero = cliente.FNumero.left(15);
    cliente.FBairro = texto(l, linha, "BAIRRO").left(30);
    cliente.FCidade = texto(l, linha, "CIDADE").left(30);
    cliente.FEstadoUF = texto(l, linha, "UF");
    cliente.FCEP = texto(l, linha, "CEP");
    cliente.FCodRegiao = texto(l, linha, "SEQUENCIAL_REGIAO_VENDA");
    cliente.FDescRegiao = texto(l, linha, "NOME").left(30);
    cliente.FSituacaoIntegracao = QStringLiteral("E");
    return cliente;
}

// A customer code bound as the number it is.
QVariant codigoNumerico(const QString& codigo) {
    bool inteiro = false;
    const qlonglong valor = codigo.trimmed().toLongLong(&inteiro);
    if (inteiro)
        return valor;
    bool decimal = false;
    const double real = codigo.trimmed().toDouble(&decimal);
    if (!decimal)
        throw ops::OperationError(QStringLiteral("'%1' não é um número válido.").arg(codigo));
    return real;
}

// The customer's bookkeeping row: none, or its SITUACAO_INTEGRACAO.
std::optional<QString> situacaoClienteIntegrado(dbengine::Database& database, const QString& codigo) {
    const dbengine::DataSet linhas = dbengine::Query(database, "SELECT SITUACAO_INTEGRACAO"
                                                               " FROM VORTA_VEN.CLIENTE_INTEGRACAO"
                                                               " WHERE CODIGO_CLIENTE = :CODIGO_CLIENTE")
                                         .bind("CODIGO_CLIENTE", codigoNumerico(codigo))
                                         .open();
    if (linhas.isEmpty())
        return std::nullopt;
    return linhas.value(0, 0).toString();
}

// ----- bookkeeping -----------------------------------------------------------------------------

// Runs GRAVA for records 0..N-1, committing in transactions of registrosPorTransacao. After an
// error the transaction in progress is rolled back and the records before the failing one are
// written again and committed, so what the sending had recorded stays recorded and the rest
// pending, as if each record had been committed by itself.
void gravaEmLotes(dbengine::Database& database, int n, const std::function<void(int)>& grava) {
    for (int inicio = 0; inicio < n; inicio += registrosPorTransacao) {
        const int fim = std::min(n, inicio + registrosPorTransacao);
        int atual = inicio;
        try {
            ops::TransactionGuard transacao(database);
            for (; atual < fim; ++atual)
                grava(atual);
            transacao.commit();
        } catch (const std::exception&) {
            const std::exception_ptr erro = std::current_exception();
            ops::TransactionGuard novamente(database);
            for (int anterior = inicio; anterior < atual; ++anterior)
                grava(anterior);
            novamente.commit();
            std::rethrow_exception(erro);
        }
    }
}

// One statement per order: the row is inserted with the sequence's next value, or, when the
// order has its row already, that row is rewritten and keeps its key (the value is taken all the
// same, one per record).
void gravaPedido(dbengine::Database& database, const QString& numeroPedido, const QString& situacaoPedido,
                 const QString& situacaoIntegracao, const QString& nomeArquivo) {
    dbengine::Query(database, "INSERT INTO VORTA_VEN.PEDIDO_INTEGRACAO (ID_PEDIDO_INTEGRACAO,"
                              " SEQUENCIAL_PEDIDO, SITUACAO_PEDIDO, SITUACAO_INTEGRACAO, NOME_ARQUIVO)"
                              " VALUES (VORTA_VEN.SQ_PEDIDO_INTEGRACAO.NEXTVAL, :SEQUENCIAL_PEDIDO,"
                              " :SITUACAO_PEDIDO, :SITUACAO_INTEGRACAO, :NOME_ARQUIVO)"
                              " ON CONFLICT (SEQUENCIAL_PEDIDO) DO UPDATE SET"
                              " SITUACAO_PEDIDO = EXCLUDED.SITUACAO_PEDIDO,"
                              " SITUACAO_INTEGRACAO = EXCLUDED.SITUACAO_INTEGRACAO,"
                              " NOME_ARQUIVO = EXCLUDED.NOME_ARQUIVO")
        .bind("SEQUENCIAL_PEDIDO", codigoNumerico(numeroPedido))
        .bind("SITUACAO_PEDIDO", situacaoPedido)
        .bind("SITUACAO_INTEGRACAO", situacaoIntegracao)
        .bind("NOME_ARQUIVO", nomeArquivo)
        .exec();
}

template <typename Registro, typename Campos>
void gravaPedidos(const ops::OperationContext& ctx, const ListaRegistros<Registro>& pedidos,
                  const QString& nomeArquivo, Campos campos) {
    gravaEmLotes(ctx.database, pedidos.count(), [&](int indice) {
        const auto [numeroPedido, situacaoPedido, situacaoIntegracao] = campos(pedidos[indice]);
        gravaPedido(ctx.database, numeroPedido, situacaoPedido, situacaoIntegracao, nomeArquivo);
    });
}

// ----- the sending -----------------------------------------------------------------------------

// Ends the operation after its message: the panel is hidden and the sending stops silently.
[[noreturn]] void interrompe(const ops::OperationContext& ctx, const QString& mensagem) {
    ctx.interaction.error(mensagem);
    ctx.progress.finish();
    throw EnvioInterrompido();
}

// The order bookkeeping, then one reload of the lists, also when the bookkeeping fails.
template <typename Lista>
void gravaERecarrega(Envio& envio, const Lista& pedidos, const QString& nomeArquivo) {
    const auto recarrega = [&envio] {
        envio.listasRecarregadas = true;
        if (envio.recarregaListas)
            envio.recarregaListas();
    };
    try {
        GravaPedidoIntegracao(envio.ctx, pedidos, nomeArquivo);
    } catch (const std::exception&) {
        try {
            recarrega();
        } catch (const std::exception&) {
            // The bookkeeping's own error is the one the user must see.
        }
        throw;
    }
    recarrega();
}

// Layouts 3 and 5 (and every code sent like 3): files from the scratch list, then bookkeeping.
void enviaPorListaDeRascunho(Envio& envio, bool roadnet) {
    const ops::OperationContext& ctx = envio.ctx;
    const QString pasta = ctx.company.pastaRemessa();
    if (pasta.trimmed().isEmpty())
        interrompe(ctx, mensagemSemPasta());
    const ListaPedidosRoteirizador pedidos =
        roadnet ? ListaPedidosRoteirizador() : coletaPedidosRoteirizador(envio);
    const ListaPedidosRoadnet pedidosRoadnet = roadnet ? coletaPedidosRoadnet(envio) : ListaPedidosRoadnet();
    int selecionados = 0;
    {
        ops::TransactionGuard transacao(ctx.database);
        selecionados = routing::ColetaSelecionados(&envio.lista);
        transacao.commit();
    }
    if (selecionados < 1)
        interrompe(ctx, semMarca);
    const int empresa = ctx.company.codigo();
    if (roadnet && !pedidosRoadnet.isEmpty()) {
        GeraRemessaClienteRoadnet(ctx, pasta, empresa);
        const QString arquivo = GeraRemessaPedidoRoadnet(ctx, pasta, empresa);
        gravaERecarrega(envio, pedidosRoadnet, arquivo);
    } else if (!roadnet && !pedidos.isEmpty()) {
        GeraRemessaCliente(ctx, pasta, empresa);
        GeraRemessaProduto(ctx, pasta, empresa, ModoEnvio);
        const QString arquivo = GeraRemessaPedido(ctx, pasta, empresa);
        gravaERecarrega(envio, pedidos, arquivo);
    }
}

// Layouts 1 and 2 end alike: the orders file, its bookkeeping, the message. An orders
// spreadsheet that was not written leaves its orders pending.
template <typename Lista> void enviaPedidosEmArquivo(Envio& envio, const Lista& pedidos) {
    if (pedidos.isEmpty())
        return;
    const std::optional<QString> arquivo = GeraArquivoRemessa(envio.ctx, pedidos);
    if (!arquivo)
        return;
    gravaERecarrega(envio, pedidos, *arquivo);
    envio.ctx.interaction.inform(sucesso);
}

void enviaGenerico(Envio& envio) {
    const ListaPedidosRoteirizador pedidos = coletaPedidosRoteirizador(envio);
    const ListaClientesRoteirizador clientes = coletaClientesRoteirizador(envio);
    if (!clientes.isEmpty())
        GeraArquivoRemessa(envio.ctx, clientes);
    enviaPedidosEmArquivo(envio, pedidos);
}

void enviaVisilog(Envio& envio, Origem origem) {
    const auto [pedidos, clientes] = coletaRegistrosVisilog(envio, origem == Origem::Enviados);
    if (!clientes.isEmpty()) {
        // A spreadsheet that was not written leaves its customers to be sent again.
        if (const std::optional<QString> arquivo = GeraArquivoRemessa(envio.ctx, clientes))
            GravaClienteIntegracao(envio.ctx, clientes, *arquivo);
    }
    enviaPedidosEmArquivo(envio, pedidos);
}

void envia(Envio& envio, Origem origem) {
    const ops::OperationContext& ctx = envio.ctx;
    if (!ctx.interaction.confirm(origem == Origem::Pendentes ? perguntaPendentes : perguntaEnviados))
        return;
    const std::optional<routing::Layout> layout = ctx.company.layout();
    switch (layout.value_or(routing::Layout::Pathfind)) {
    case routing::Layout::Generico:
        enviaGenerico(envio);
        break;
    case routing::Layout::Visilog:
        enviaVisilog(envio, origem);
        break;
    case routing::Layout::Roadnet:
        enviaPorListaDeRascunho(envio, true);
        break;
    case routing::Layout::Ravex:
        break; // sent through the web service, never as files
    case routing::Layout::Pathfind:
        enviaPorListaDeRascunho(envio, false);
        break;
    }
}

} // namespace

ListaPedidosRoteirizador coletaPedidosRoteirizador(const Envio& envio) {
    ListaPedidosRoteirizador pedidos;
    for (const int linha : linhasMarcadas(envio)) {
        TPedidoRoteirizador pedido = pedidoRoteirizador(envio.lista, linha);
        const QString chave = pedido.FNumeroPedido;
        pedidos.adiciona(chave, std::move(pedido));
    }
    return pedidos;
}

ListaClientesRoteirizador coletaClientesRoteirizador(const Envio& envio) {
    ListaClientesRoteirizador clientes;
    for (const int linha : linhasMarcadas(envio)) {
        const QString chave = esquerda(texto(envio.lista, linha, "CODIGO_CLIENTE"), 15);
        if (!clientes.contem(chave))
            clientes.adiciona(chave, clienteRoteirizador(envio.lista, linha));
    }
    return clientes;
}

ListaPedidosRoadnet coletaPedidosRoadnet(const Envio& envio) {
    ListaPedidosRoadnet pedidos;
    for (const int linha : linhasMarcadas(envio)) {
        TPedidoRoadnet pedido = pedidoRoadnet(envio.lista, linha);
        const QString chave = pedido.FNumeroPedido;
        pedidos.adiciona(chave, std::move(pedido));
    }
    return pedidos;
}

RegistrosVisilog coletaRegistrosVisilog(const Envio& envio, bool reenvio) {
    const Origem origem = reenvio ? Origem::Enviados : Origem::Pendentes;
    RegistrosVisilog registros;
    for (const int linha : linhasMarcadas(envio)) {
        TPedidoRastreador pedido = pedidoRastreador(envio.lista, linha, origem);
        const QString chave = pedido.FDocumento;
        registros.pedidos.adiciona(chave, std::move(pedido));
        const QString codigo = texto(envio.lista, linha, "CODIGO_CLIENTE");
        if (registros.clientes.contem(codigo))
            continue;
        if (reenvio) {
            registros.clientes.adiciona(codigo,
                                        clienteRastreador(envio.lista, linha, QStringLiteral("A"), origem));
            continue;
        }
        const std::optional<QString> situacao = situacaoClienteIntegrado(envio.ctx.database, codigo);
        if (situacao && *situacao != u"P")
            continue;
        const QString entrada = situacao ? QStringLiteral("A") : QStringLiteral("I");
        registros.clientes.adiciona(codigo, clienteRastreador(envio.lista, linha, entrada, origem));
    }
    return registros;
}

QString mensagemEnvioRavex() {
    return QStringLiteral("O envio de pedidos ao Ravex 2.0 ainda não está disponível nesta versão.");
}

std::vector<int> todasAsLinhas(const dbengine::DataSet& lista) {
    std::vector<int> linhas(size_t(lista.rowCount()));
    for (int linha = 0; linha < lista.rowCount(); ++linha)
        linhas[size_t(linha)] = linha;
    return linhas;
}

void EnviaPedidosPendentes(Envio& envio) {
    envia(envio, Origem::Pendentes);
}

void ReenviaPedidosEnviados(Envio& envio) {
    envia(envio, Origem::Enviados);
}

void GravaPedidoIntegracao(const ops::OperationContext& ctx, const ListaPedidosRoteirizador& pedidos,
                           const QString& nomeArquivo) {
    gravaPedidos(ctx, pedidos, nomeArquivo, [](const TPedidoRoteirizador& p) {
        return std::tuple{p.FNumeroPedido, p.FSituacaoPedido, p.FSituacaoIntegracao};
    });
}

void GravaPedidoIntegracao(const ops::OperationContext& ctx, const ListaPedidosRoadnet& pedidos,
                           const QString& nomeArquivo) {
    gravaPedidos(ctx, pedidos, nomeArquivo, [](const TPedidoRoadnet& p) {
        return std::tuple{p.FNumeroPedido, p.FSituacaoPedido, p.FSituacaoIntegracao};
    });
}

void GravaPedidoIntegracao(const ops::OperationContext& ctx, const ListaPedidosRastreador& pedidos,
                           const QString& nomeArquivo) {
    gravaPedidos(ctx, pedidos, nomeArquivo, [](const TPedidoRastreador& p) {
        return std::tuple{p.FDocumento, p.FSituacaoPedido, p.FSituacaoIntegracao};
    });
}

void GravaClienteIntegracao(const ops::OperationContext& ctx, const ListaClientesRastreador& clientes,
                            const QString& nomeArquivo) {
    // As the orders: one statement per customer, one sequence value per customer.
    gravaEmLotes(ctx.database, clientes.count(), [&](int indice) {
        const TClienteRastreador& cliente = clientes[indice];
        dbengine::Query(ctx.database, "INSERT INTO VORTA_VEN.CLIENTE_INTEGRACAO (ID_CLIENTE_INTEGRACAO,"
                                      " CODIGO_CLIENTE, SITUACAO_INTEGRACAO, NOME_ARQUIVO)"
                                      " VALUES (VORTA_VEN.SQ_CLIENTE_INTEGRACAO.NEXTVAL, :CODIGO_CLIENTE,"
                                      " :SITUACAO_INTEGRACAO, :NOME_ARQUIVO)"
                                      " ON CONFLICT (CODIGO_CLIENTE) DO UPDATE SET"
                                      " SITUACAO_INTEGRACAO = EXCLUDED.SITUACAO_INTEGRACAO,"
                                      " NOME_ARQUIVO = EXCLUDED.NOME_ARQUIVO")
            .bind("CODIGO_CLIENTE", codigoNumerico(cliente.FCNPJ))
            .bind("SITUACAO_INTEGRACAO", cliente.FSituacaoIntegracao)
            .bind("NOME_ARQUIVO", nomeArquivo)
            .exec();
    });
}

} // namespace remessa
