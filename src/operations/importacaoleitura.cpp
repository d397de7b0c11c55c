#include "operations/importacaoleitura.h"

#include "operations/errors.h"
#include "operations/importacaotexto.h"

#include <QDate>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace ops {

namespace {

const QString mensagemIdRoute = QStringLiteral("Atenção, todos os pedidos devem ter o mesmo idRoute.");
constexpr qsizetype tamanhoCabecalho = 90;
constexpr qsizetype tamanhoPedidoClassico = 58;
// A trip-monitoring order runs to its order number (85) and may carry its point of interest up
// to 101.
constexpr qsizetype minimoPedidoMonitorado = 85;
constexpr qsizetype maximoPedidoMonitorado = 101;
constexpr qsizetype tamanhoTipoRegistro = 7;
constexpr char16_t acentoAgudo = 0x00B4;
// The texts' columns: PLACA of the order link and of the inconsistency list.
constexpr qsizetype tamanhoPlaca = 20;
// The numbers' columns: KM_FINAL NUM(15,3), VALOR_PEDAGIO NUM(15,2).
constexpr int precisaoKm = 15;
constexpr int escalaKm = 3;
constexpr int precisaoPedagio = 15;
constexpr int escalaPedagio = 2;

// Positions are 1-based and inclusive; the field is trimmed.
QString campo(const QString& linha, qsizetype de, qsizetype ate) {
    return linha.mid(de - 1, ate - de + 1).trimmed();
}

void exigeTamanho(const QString& linha, qsizetype minimo, qsizetype maximo, int numero,
                  const QString& registro) {
    if (linha.size() >= minimo && linha.size() <= maximo)
        return;
    const QString devido = minimo == maximo ? QStringLiteral("deve ter %1").arg(minimo)
                                            : QStringLiteral("deve ter de %1 a %2").arg(minimo).arg(maximo);
    throw OperationError(QStringLiteral("linha %1: o registro de %2 tem %3 caracteres, e %4.")
                             .arg(numero)
                             .arg(registro)
                             .arg(linha.size())
                             .arg(devido));
}

QString nomeDoCampo(const QString& nome, qsizetype de, qsizetype ate) {
    return QStringLiteral("%1 (posições %2 a %3)").arg(nome).arg(de).arg(ate);
}

qint64 inteiroEm(const QString& linha, qsizetype de, qsizetype ate, int numero, const QString& nome) {
    return inteiroDoCampo(campo(linha, de, ate), numero, nomeDoCampo(nome, de, ate));
}

double decimalEm(const QString& linha, qsizetype de, qsizetype ate, int numero, const QString& nome,
                 int precisao, int escala) {
    return decimalDoCampo(campo(linha, de, ate), numero, nomeDoCampo(nome, de, ate), precisao, escala);
}

// Equal texts of consecutive records share one copy: a large file's plates and route codes then
// cost nothing per order.
void compartilha(QString& valor, QString& anterior) {
    if (valor == anterior)
        valor = anterior;
    else
        anterior = valor;
}

bool ehCabecalho(const QString& linha) {
    return campo(linha, 1, tamanhoTipoRegistro) == u"HEADER";
}

// The path record's marker is in the record type, never in a later field (a point of interest
// named "POLYCLINICA" is an order).
bool ehTrajeto(const QString& linha) {
    return linha.left(tamanhoTipoRegistro).contains(QLatin1String("POLY"));
}

// The route being read, handed on whole when the next one begins or the file ends; with no one
// to hand it to, its orders are read and checked but not kept. Its orders take at most the lines
// left: reserved at once, so that a large route's orders cost no more than their records (memory
// reserved and never written is never taken from the system).
class RotaEmCurso {
public:
    explicit RotaEmCurso(const RotaLida& rotaLida)
        : rotaLida_(rotaLida) {}

    void comeca(Rota&& rota, const LinhasRetorno& linhas) {
        entrega();
        if (rotaLida_)
            rota.pedidos.reserve(std::size_t(linhas.restantes()));
        atual_ = std::move(rota);
    }
    bool existe() const { return atual_.has_value(); }
    Rota& atual() { return *atual_; }
    void adiciona(PedidoRota&& pedido) {
        if (rotaLida_)
            atual_->pedidos.push_back(std::move(pedido));
    }
    void entrega() {
        if (atual_ && rotaLida_)
            rotaLida_(std::move(*atual_));
        atual_.reset();
    }

private:
    const RotaLida& rotaLida_;
    std::optional<Rota> atual_;
};

[[noreturn]] void cabecalhoComOutroTamanho() {
    throw OperationError(QStringLiteral(
        "linha 1: O arquivo selecionado não é válido. Cabeçalho com tamanho diferente de 90."));
}

// Before decoding: a first line far too long for a header (a file of one huge line) is refused
// without costing its text.
void verificaTamanhoDaPrimeiraLinha(const LinhasRetorno& linhas) {
    if (linhas.bytesDaProxima() > tamanhoCabecalho * LinhasRetorno::maximoBytesPorCaractere)
        cabecalhoComOutroTamanho();
}

void verificaPrimeiraLinha(const QString& primeira) {
    if (primeira.size() != tamanhoCabecalho)
        cabecalhoComOutroTamanho();
    if (!ehCabecalho(primeira))
        throw OperationError(QStringLiteral(
            "linha 1: O arquivo selecionado não é um arquivo de retorno. Cabeçalho não inicia como HEADER."));
}

Rota rotaDoCabecalho(const QString& linha, int numero) {
    exigeTamanho(linha, tamanhoCabecalho, tamanhoCabecalho, numero, QStringLiteral("cabeçalho"));
    Rota rota;
    rota.placa = campo(linha, 8, 15);
    rota.entregas = int(inteiroEm(linha, 25, 26, numero, QStringLiteral("quantidade de entregas")));
    rota.kmFinal = decimalEm(linha, 76, 83, numero, QStringLiteral("distância"), precisaoKm, escalaKm);
    rota.valorPedagio =
        decimalEm(linha, 84, 90, numero, QStringLiteral("pedágio"), precisaoPedagio, escalaPedagio);
    return rota;
}

// The drawn path: what follows the first acute accent, else the line without its last character.
QString trajeto(const QString& linha) {
    const qsizetype acento = linha.indexOf(QChar(acentoAgudo));
    return acento >= 0 ? linha.mid(acento + 1) : linha.chopped(1);
}

// The texts the previous order record gave, shared with the next one when equal.
struct Anteriores {
    QString placa;
    QString codigo;
    QString pontoInteresse;
};

PedidoRota pedidoClassico(const QString& linha, int numero, Anteriores& anteriores) {
    exigeTamanho(linha, tamanhoPedidoClassico, tamanhoPedidoClassico, numero, QStringLiteral("pedido"));
    PedidoRota pedido;
    pedido.placa = campo(linha, 8, 15);
    compartilha(pedido.placa, anteriores.placa);
    pedido.ordemCarregamento = inteiroEm(linha, 17, 19, numero, QStringLiteral("ordem de carregamento"));
    pedido.pedido = inteiroEm(linha, 44, 58, numero, QStringLiteral("pedido"));
    return pedido;
}

// The route id every order of a trip-monitoring file must share: the first order's, kept while
// it is empty; the last order's is kept for the closing message.
struct IdRota {
    QString lembrado;
    QString ultimo;
};

PedidoRota pedidoMonitorado(const QString& linha, int numero, IdRota& idRota, Anteriores& anteriores) {
    exigeTamanho(linha, minimoPedidoMonitorado, maximoPedidoMonitorado, numero, QStringLiteral("pedido"));
    QString id = campo(linha, 10, 34);
    compartilha(id, idRota.ultimo);
    if (idRota.lembrado.isEmpty())
        idRota.lembrado = id;
    PedidoRota pedido;
    pedido.placa = campo(linha, 35, 42);
    compartilha(pedido.placa, anteriores.placa);
    pedido.ordemCarregamento = inteiroEm(linha, 44, 46, numero, QStringLiteral("ordem de carregamento"));
    pedido.pedido = inteiroEm(linha, 71, 85, numero, QStringLiteral("pedido"));
    pedido.aceitoPeloLeitor = id == idRota.lembrado;
    QString codigo = campo(linha, 1, 9);
    compartilha(codigo, anteriores.codigo);
    QString pontoInteresse = campo(linha, 87, 101);
    compartilha(pontoInteresse, anteriores.pontoInteresse);
    pedido.colunasExtras = {{QStringLiteral("ROTA_MONITORAMENTO_ID"), idRota.lembrado},
                            {QStringLiteral("ROTA_MONITORAMENTO_CODIGO"), codigo},
                            {QStringLiteral("ROTA_MONITORAMENTO_POI"), pontoInteresse}};
    return pedido;
}

void validaData(const QString& texto, int numero) {
    const QStringList partes = texto.split(u'-');
    bool convertidas = partes.size() == 3;
    int valores[3] = {0, 0, 0};
    for (qsizetype i = 0; convertidas && i < 3; ++i)
        valores[i] = partes[i].trimmed().toInt(&convertidas);
    if (!convertidas || !QDate(valores[0], valores[1], valores[2]).isValid())
        throw OperationError(QStringLiteral("linha %1: \"%2\" não é uma data válida (ano-mês-dia).")
                                 .arg(numero)
                                 .arg(trechoParaMensagem(texto)));
}

// Fields after the sixth are ignored, within a line of at most this many characters.
constexpr qsizetype tamanhoMaximoRoadnet = 4000;

void verificaTamanhoRoadnet(qsizetype caracteres, int numero) {
    if (caracteres > tamanhoMaximoRoadnet)
        throw OperationError(QStringLiteral("linha %1: a linha tem mais de %2 caracteres.")
                                 .arg(numero)
                                 .arg(tamanhoMaximoRoadnet));
}

QString placaRoadnet(const QString& placa, int numero) {
    if (placa.size() > tamanhoPlaca)
        throw OperationError(
            QStringLiteral("linha %1: o campo 1 (placa) tem %2 caracteres, e cabem %3 (\"%4\").")
                .arg(numero)
                .arg(placa.size())
                .arg(tamanhoPlaca)
                .arg(trechoParaMensagem(placa)));
    return placa;
}

// Keeps every route, each without the room its orders did not take.
RotaLida guardaEm(std::vector<Rota>& rotas) {
    return [&rotas](Rota&& rota) {
        rota.pedidos.shrink_to_fit();
        rotas.push_back(std::move(rota));
    };
}

} // namespace

RetornoRotas percorrePathfind(const QByteArray& bytes, const QString& paginaDeCodigo, bool monitoramento,
                              const RotaLida& rotaLida) {
    RetornoRotas retorno;
    RotaEmCurso rota(rotaLida);
    retorno.arquivo = bytes;
    // The adjustment numbers the orders from their links' loading positions.
    retorno.ordemNoPedido = false;
    LinhasRetorno linhas(bytes, paginaDeCodigo);
    IdRota idRota;
    Anteriores anteriores;
    verificaTamanhoDaPrimeiraLinha(linhas);
    while (const std::optional<QString> lida = linhas.proxima()) {
        const QString& linha = *lida;
        const int numero = linhas.numero();
        if (numero == 1)
            verificaPrimeiraLinha(linha);
        // The first line is a header, so every later record has its route.
        if (ehCabecalho(linha))
            rota.comeca(rotaDoCabecalho(linha, numero), linhas);
        else if (ehTrajeto(linha))
            rota.atual().trajeto = trajeto(linha);
        else
            rota.adiciona(monitoramento ? pedidoMonitorado(linha, numero, idRota, anteriores)
                                        : pedidoClassico(linha, numero, anteriores));
    }
    if (linhas.numero() == 0)
        verificaPrimeiraLinha(QString());
    rota.entrega();
    if (monitoramento && idRota.ultimo != idRota.lembrado)
        retorno.mensagemSeHouverErros = mensagemIdRoute;
    return retorno;
}

RetornoRotas percorreRoadnet(const QByteArray& bytes, const QString& paginaDeCodigo,
                             const RotaLida& rotaLida) {
    RetornoRotas retorno;
    RotaEmCurso emCurso(rotaLida);
    retorno.arquivo = bytes;
    // Roadnet's loading positions are final: its manifests are not handed to the adjustment.
    retorno.ajustaSequencia = false;
    LinhasRetorno linhas(bytes, paginaDeCodigo);
    qint64 rotaAnterior = 0;
    QString placaAnterior;
    for (;;) {
        verificaTamanhoRoadnet(linhas.bytesDaProxima() / LinhasRetorno::maximoBytesPorCaractere,
                               linhas.numero() + 1);
        const std::optional<QString> lida = linhas.proxima();
        if (!lida)
            break;
        const int numero = linhas.numero();
        verificaTamanhoRoadnet(lida->size(), numero);
        QStringList campos = lida->split(u';');
        while (campos.size() < 6)
            campos.append(QString());
        const double km =
            decimalDoCampo(campos[1], numero, QStringLiteral("2 (distância)"), precisaoKm, escalaKm);
        const qint64 ordem = inteiroDoCampo(campos[2], numero, QStringLiteral("3 (ordem de carregamento)"));
        validaData(campos[3].trimmed(), numero);
        const qint64 pedido = inteiroDoCampo(campos[4], numero, QStringLiteral("5 (pedido)"));
        const qint64 rota = inteiroDoCampo(campos[5], numero, QStringLiteral("6 (rota)"));
        // After the numbers: a line without separators is one long first field.
        QString placa = placaRoadnet(campos[0].trimmed(), numero);
        compartilha(placa, placaAnterior);
        if (rota != rotaAnterior) {
            Rota nova;
            nova.placa = placa;
            nova.kmFinal = km;
            emCurso.comeca(std::move(nova), linhas);
        } else if (!emCurso.existe()) {
            // Lines of route 0 at the start belong to no manifest.
            Rota semRomaneio;
            semRomaneio.semRomaneio = true;
            emCurso.comeca(std::move(semRomaneio), linhas);
        }
        rotaAnterior = rota;
        PedidoRota lido;
        lido.pedido = pedido;
        lido.placa = placa;
        lido.ordemCarregamento = ordem;
        emCurso.adiciona(std::move(lido));
    }
    if (linhas.numero() == 0)
        throw OperationError(QStringLiteral("o arquivo está vazio: não tem nenhuma linha de pedido."));
    emCurso.entrega();
    return retorno;
}

RetornoRotas lePathfind(const QByteArray& bytes, const QString& paginaDeCodigo, bool monitoramento) {
    std::vector<Rota> rotas;
    RetornoRotas retorno = percorrePathfind(bytes, paginaDeCodigo, monitoramento, guardaEm(rotas));
    retorno.rotas = std::move(rotas);
    return retorno;
}

RetornoRotas leRoadnet(const QByteArray& bytes, const QString& paginaDeCodigo) {
    std::vector<Rota> rotas;
    RetornoRotas retorno = percorreRoadnet(bytes, paginaDeCodigo, guardaEm(rotas));
    retorno.rotas = std::move(rotas);
    return retorno;
}

} // namespace ops
