#include "remittance/envio.h"

#include "dbengine/database.h"
#include "dbengine/dialect.h"
#include "dbengine/query.h"
#include "operations/errors.h"
#include "operations/orderlists.h"
#include "operations/transaction.h"
#include "remittance/arquivoremessa.h"
#include "remittance/escritores.h"
#include "remittance/estacao.h"
#include "remittance/textos.h"
#include "session/sessionutils.h"
#include "ui/interaction/interaction.h"

#include <QDateTime>
#include <QSet>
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

// Runs GRAVA for records 0..N-1 in the transaction in progress (the sending's), else in one of
// its own. A failing statement undoes only itself, so after an error the records before it are
// still in the transaction, which its owner commits: what came before the error stays recorded and
// the rest pending, as if each record had been committed by itself.
void gravaRegistros(dbengine::Database& database, int n, const std::function<void(int)>& grava) {
    if (database.inTransaction()) {
        for (int indice = 0; indice < n; ++indice)
            grava(indice);
        return;
    }
    ops::TransactionGuard transacao(database);
    try {
        for (int indice = 0; indice < n; ++indice)
            grava(indice);
    } catch (const std::exception&) {
        transacao.commit();
        throw;
    }
    transacao.commit();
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
    gravaRegistros(ctx.database, pedidos.count(), [&](int indice) {
        const auto [numeroPedido, situacaoPedido, situacaoIntegracao] = campos(pedidos[indice]);
        gravaPedido(ctx.database, numeroPedido, situacaoPedido, situacaoIntegracao, nomeArquivo);
    });
}

// ----- the sending -----------------------------------------------------------------------------

const QString nadaRestou = QStringLiteral(
    "Nenhum pedido foi enviado: os pedidos selecionados já foram enviados por outra remessa.");

// Ends the operation after its message: the panel is hidden and the sending stops silently.
[[noreturn]] void interrompe(const ops::OperationContext& ctx, const QString& mensagem) {
    ctx.interaction.error(mensagem);
    ctx.progress.finish();
    throw EnvioInterrompido();
}

// A sending's one transaction and its files. The files are published (renamed into place) just
// before the commit: a run killed before the renames leaves nothing recorded and no file under a
// final name, one killed after the commit left both; only the renames and the commit itself lie
// between. After an error the same happens to what was done before it, as each writer and record
// would have left it on its own. When the renames or the commit fail, the files are removed, so
// that no file stands under a final name for orders that are not recorded as sent.
class EnvioAtomico {
public:
    explicit EnvioAtomico(dbengine::Database& database)
        : database_(database)
        , transacao_(database) {}

    QStringList conclui() {
        try {
            publicacao_.publica();
            transacao_.commit();
        } catch (...) {
            publicacao_.descarta();
            throw;
        }
        return publicacao_.publicados();
    }

    QStringList concluiAposErro() noexcept {
        try {
            if (database_.inTransaction())
                return conclui();
            // The connection is gone: the server dropped the bookkeeping with it.
            publicacao_.descarta();
        } catch (...) {
            // The sending's own error is the one to report.
        }
        return publicacao_.publicados();
    }

private:
    dbengine::Database& database_;
    PublicacaoArquivos publicacao_; // outlives the transaction: its folder locks end after the commit
    ops::TransactionGuard transacao_;
};

// The marked orders among the rows the grid shows into scratch key 1, as the claim reads them.
int preencheRascunho(const Envio& envio) {
    session::LimpaClausulaIn(1);
    const std::vector<int> marcadas = linhasMarcadas(envio);
    for (const int linha : marcadas)
        session::InsereClausulaIn(1, envio.lista.value(linha, "SEQUENCIAL_PEDIDO").toInt());
    return int(marcadas.size());
}

// Claims the orders of scratch key 1 for this sending until its transaction ends: PostgreSQL
// locks their rows (in order, so two claims never deadlock); SQLite has no row locks, and a write
// that changes nothing takes the write lock of the bookkeeping's database instead. A claim that
// had to wait sees what the sending it waited for recorded. Sending from the pending list, the
// orders recorded by then leave the scratch list and lose their mark; gives how many did.
int reservaPedidos(Envio& envio, Origem origem) {
    dbengine::Database& database = envio.ctx.database;
    if (database.dialect().engine() == dbengine::Engine::PostgreSQL)
        dbengine::Query(database, "SELECT P.SEQUENCIAL_PEDIDO FROM VORTA_VEN.PEDIDO P"
                                  " WHERE P.SEQUENCIAL_PEDIDO IN (SELECT C.NUMERO FROM VORTA.CLAUSULA_IN C"
                                  " WHERE C.CHAVE = 1) ORDER BY P.SEQUENCIAL_PEDIDO FOR UPDATE")
            .open();
    else
        dbengine::Query(database, "DELETE FROM VORTA_VEN.PEDIDO_INTEGRACAO WHERE SEQUENCIAL_PEDIDO IS NULL").exec();
    if (origem == Origem::Enviados)
        return 0;
    const dbengine::DataSet enviados =
        dbengine::Query(database, "SELECT C.NUMERO FROM VORTA.CLAUSULA_IN C WHERE C.CHAVE = 1 AND EXISTS"
                                  " (SELECT 1 FROM VORTA_VEN.PEDIDO_INTEGRACAO I"
                                  " WHERE I.SEQUENCIAL_PEDIDO = C.NUMERO)")
            .open();
    if (enviados.isEmpty())
        return 0;
    dbengine::Query(database, "DELETE FROM VORTA.CLAUSULA_IN WHERE CHAVE = 1 AND NUMERO IN"
                              " (SELECT SEQUENCIAL_PEDIDO FROM VORTA_VEN.PEDIDO_INTEGRACAO)")
        .exec();
    QSet<qlonglong> tomados;
    for (int linha = 0; linha < enviados.rowCount(); ++linha)
        tomados.insert(enviados.value(linha, 0).toLongLong());
    for (int linha = 0; linha < envio.lista.rowCount(); ++linha)
        if (tomados.contains(envio.lista.value(linha, "SEQUENCIAL_PEDIDO").toLongLong()))
            envio.lista.setCell(linha, "SELECIONADO", 0);
    return int(tomados.size());
}

// After the claim: with every marked order taken by another sending nothing is left to send; with
// some, the user is told how many stay out of this one.
void confereReserva(const ops::OperationContext& ctx, int marcados, int tomados) {
    if (tomados == 0)
        return;
    if (tomados >= marcados)
        interrompe(ctx, nadaRestou);
    ctx.interaction.warn(
        QStringLiteral("%1 dos pedidos selecionados já tinham sido enviados por outra remessa e ficaram fora desta.")
            .arg(tomados));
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
void enviaPorListaDeRascunho(Envio& envio, Origem origem, bool roadnet) {
    const ops::OperationContext& ctx = envio.ctx;
    const QString pasta = ctx.company.pastaRemessa();
    if (pasta.trimmed().isEmpty())
        interrompe(ctx, mensagemSemPasta());
    const int selecionados = ops::ColetaSelecionados(&envio.lista);
    if (selecionados < 1)
        interrompe(ctx, semMarca);
    confereReserva(ctx, selecionados, reservaPedidos(envio, origem));
    const ListaPedidosRoteirizador pedidos =
        roadnet ? ListaPedidosRoteirizador() : coletaPedidosRoteirizador(envio);
    const ListaPedidosRoadnet pedidosRoadnet = roadnet ? coletaPedidosRoadnet(envio) : ListaPedidosRoadnet();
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

// Layouts 1 and 2 end alike: the orders file and its bookkeeping; true when the success message
// is due (after the commit). An orders spreadsheet that was not written leaves its orders pending.
template <typename Lista> bool enviaPedidosEmArquivo(Envio& envio, const Lista& pedidos) {
    if (pedidos.isEmpty())
        return false;
    const std::optional<QString> arquivo = GeraArquivoRemessa(envio.ctx, pedidos);
    if (!arquivo)
        return false;
    gravaERecarrega(envio, pedidos, *arquivo);
    return true;
}

// The claim of layouts 1 and 2, whose writers read no scratch list: the marked orders go into it
// for the claim alone.
void reservaPedidosMarcados(Envio& envio, Origem origem) {
    const int marcados = preencheRascunho(envio);
    if (marcados > 0)
        confereReserva(envio.ctx, marcados, reservaPedidos(envio, origem));
}

bool enviaGenerico(Envio& envio, Origem origem) {
    reservaPedidosMarcados(envio, origem);
    const ListaPedidosRoteirizador pedidos = coletaPedidosRoteirizador(envio);
    const ListaClientesRoteirizador clientes = coletaClientesRoteirizador(envio);
    if (!clientes.isEmpty())
        GeraArquivoRemessa(envio.ctx, clientes);
    return enviaPedidosEmArquivo(envio, pedidos);
}

bool enviaVisilog(Envio& envio, Origem origem) {
    reservaPedidosMarcados(envio, origem);
    const auto [pedidos, clientes] = coletaRegistrosVisilog(envio, origem == Origem::Enviados);
    if (!clientes.isEmpty()) {
        // A spreadsheet that was not written leaves its customers to be sent again.
        if (const std::optional<QString> arquivo = GeraArquivoRemessa(envio.ctx, clientes))
            GravaClienteIntegracao(envio.ctx, clientes, *arquivo);
    }
    return enviaPedidosEmArquivo(envio, pedidos);
}

// The layout's branch; true when "Arquivo gerado com sucesso!" is due.
bool enviaPeloLayout(Envio& envio, Origem origem, ops::Layout layout) {
    switch (layout) {
    case ops::Layout::Generico:
        return enviaGenerico(envio, origem);
    case ops::Layout::Visilog:
        return enviaVisilog(envio, origem);
    case ops::Layout::Roadnet:
        enviaPorListaDeRascunho(envio, origem, true);
        return false;
    case ops::Layout::Ravex:
        return false; // sent through the web service, never as files
    case ops::Layout::Pathfind:
        enviaPorListaDeRascunho(envio, origem, false);
        return false;
    }
    return false;
}

void envia(Envio& envio, Origem origem) {
    const ops::OperationContext& ctx = envio.ctx;
    if (!ctx.interaction.confirm(origem == Origem::Pendentes ? perguntaPendentes : perguntaEnviados))
        return;
    const ops::Layout layout = ctx.company.layout().value_or(ops::Layout::Pathfind);
    if (layout == ops::Layout::Ravex)
        return;
    bool gerado = false;
    {
        EnvioAtomico atomico(ctx.database);
        try {
            gerado = enviaPeloLayout(envio, origem, layout);
        } catch (...) {
            envio.arquivosGravados = atomico.concluiAposErro();
            throw;
        }
        envio.arquivosGravados = atomico.conclui();
    }
    if (gerado)
        ctx.interaction.inform(mensagemArquivoGerado());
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
    gravaRegistros(ctx.database, clientes.count(), [&](int indice) {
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
