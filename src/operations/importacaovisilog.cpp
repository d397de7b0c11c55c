#include "operations/importacaovisilog.h"

#include "dbengine/errors.h"
#include "operations/errors.h"
#include "operations/servicovisilog.h"

#include <algorithm>
#include <limits>
#include <new>
#include <nlohmann/json.hpp>
#include <string>

namespace ops {

namespace {

using nlohmann::json;

const QString nomeRetornoVisilog = QStringLiteral("WSVisilog.txt");
// Deeper than any answer of the service; a deeper one is refused before it is parsed.
constexpr int profundidadeMaxima = 32;
// Far more lists and objects than any period's routes (a route and an object per order): a parsed
// answer costs some hundred bytes each, so more are refused before parsing.
constexpr qint64 estruturasMaximas = 1'000'000;

[[noreturn]] void ilegivel(const QString& motivo) {
    throw OperationError{QStringLiteral("A resposta do serviço de rotas Visilog não pôde ser lida: %1").arg(motivo)};
}

struct Estrutura {
    int profundidade = 0; // the deepest nesting of lists and objects
    qint64 quantas = 0;   // how many lists and objects
};

// The lists and objects of the text, outside strings.
Estrutura estrutura(const std::string& texto) {
    Estrutura lida;
    int atual = 0;
    bool emTexto = false;
    bool escapado = false;
    for (const char caractere : texto) {
        if (emTexto) {
            if (escapado)
                escapado = false;
            else if (caractere == '\\')
                escapado = true;
            else if (caractere == '"')
                emTexto = false;
        } else if (caractere == '"') {
            emTexto = true;
        } else if (caractere == '[' || caractere == '{') {
            lida.profundidade = std::max(lida.profundidade, ++atual);
            ++lida.quantas;
        } else if (caractere == ']' || caractere == '}') {
            --atual;
        }
    }
    return lida;
}

QString textoJson(const json& valor) {
    return QString::fromStdString(valor.dump(-1, ' ', false, json::error_handler_t::replace));
}

// Where a value was found, for the messages.
struct Local {
    int rota = 0;
    int pedido = 0; // 0: the route itself

    QString descricao() const {
        return pedido == 0 ? QStringLiteral("rota %1").arg(rota)
                           : QStringLiteral("rota %1, pedido %2").arg(rota).arg(pedido);
    }
};

const json& chave(const json& objeto, const char* nome, const Local& local) {
    const auto encontrada = objeto.find(nome);
    if (encontrada == objeto.end())
        ilegivel(QStringLiteral("falta %1 na %2.").arg(QLatin1String(nome), local.descricao()));
    return *encontrada;
}

// A value read as text: a text as it is, a number as written, null as empty.
QString comoTexto(const json& valor, const char* nome, const Local& local) {
    if (valor.is_string())
        return QString::fromStdString(valor.get<std::string>());
    if (valor.is_null())
        return QString();
    if (valor.is_number_integer() || valor.is_number_unsigned() || valor.is_number_float())
        return textoJson(valor);
    if (valor.is_boolean())
        return valor.get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
    ilegivel(QStringLiteral("%1 da %2 não é um texto: %3")
                 .arg(QLatin1String(nome), local.descricao(), dbengine::shownValue(textoJson(valor))));
}

// A value read as a whole number that fits the database's integer columns.
qint64 comoInteiro(const json& valor, const char* nome, const Local& local) {
    constexpr qint64 maior = std::numeric_limits<qint32>::max();
    constexpr qint64 menor = std::numeric_limits<qint32>::min();
    std::optional<qint64> numero;
    if (valor.is_number_integer()) {
        numero = valor.get<qint64>();
    } else if (valor.is_number_unsigned()) {
        const auto semSinal = valor.get<std::uint64_t>();
        if (semSinal <= std::uint64_t(maior))
            numero = qint64(semSinal);
    } else if (valor.is_number_float()) {
        const double real = valor.get<double>();
        if (real >= double(menor) && real <= double(maior) && real == double(qint64(real)))
            numero = qint64(real);
    } else if (valor.is_string()) {
        bool convertido = false;
        const qint64 lido = QString::fromStdString(valor.get<std::string>()).trimmed().toLongLong(&convertido);
        if (convertido)
            numero = lido;
    }
    if (!numero || *numero < menor || *numero > maior)
        ilegivel(QStringLiteral("%1 da %2 não é um número inteiro: %3")
                     .arg(QLatin1String(nome), local.descricao(), dbengine::shownValue(textoJson(valor))));
    return *numero;
}

Rota leRota(const json& objeto, int numero) {
    Local local{numero};
    if (!objeto.is_object())
        ilegivel(QStringLiteral("a %1 não é um objeto.").arg(local.descricao()));
    Rota rota;
    rota.placa = comoTexto(chave(objeto, "ROT_PLACA", local), "ROT_PLACA", local);
    // A route without plate is refused whole, its orders unread: only its code is needed, to name it.
    if (rota.placa.isEmpty()) {
        rota.codigoRota = comoTexto(chave(objeto, "ROT_CODROTA", local), "ROT_CODROTA", local);
        return rota;
    }
    const auto lista = objeto.find("ROT_LISTPED");
    if (lista == objeto.end() || lista->is_null())
        return rota;
    if (!lista->is_array())
        ilegivel(QStringLiteral("ROT_LISTPED da %1 não é uma lista.").arg(local.descricao()));
    const auto quantidade = qint64(lista->size());
    for (const json& item : *lista) {
        ++local.pedido;
        if (!item.is_object())
            ilegivel(QStringLiteral("o %1 não é um objeto.").arg(local.descricao().section(QStringLiteral(", "), 1)));
        PedidoRota pedido;
        pedido.pedido = comoInteiro(chave(item, "PED_DOC", local), "PED_DOC", local);
        const qint64 sequencia = comoInteiro(chave(item, "PED_ROTA_SEQ", local), "PED_ROTA_SEQ", local);
        pedido.codigoRota = comoInteiro(chave(item, "PED_ROTA", local), "PED_ROTA", local);
        pedido.placa = rota.placa;
        pedido.ordemCarregamento = quantidade - sequencia + 1;
        rota.pedidos.push_back(std::move(pedido));
    }
    return rota;
}

} // namespace

RetornoRotas leRotasVisilog(const QString& arquivoJSon) {
    const std::string texto = arquivoJSon.toStdString();
    const Estrutura lida = estrutura(texto);
    if (lida.profundidade > profundidadeMaxima)
        ilegivel(QStringLiteral("listas e objetos aninhados além de %1 níveis.").arg(profundidadeMaxima));
    if (lida.quantas > estruturasMaximas)
        ilegivel(QStringLiteral("mais de %L1 listas e objetos.").arg(estruturasMaximas));
    const json resposta = json::parse(texto, nullptr, false);
    if (resposta.is_discarded())
        ilegivel(dbengine::shownValue(arquivoJSon));
    if (!resposta.is_array())
        ilegivel(QStringLiteral("a resposta não é uma lista de rotas: %1").arg(dbengine::shownValue(arquivoJSon)));
    RetornoRotas retorno;
    retorno.nomeArquivo = nomeRetornoVisilog;
    retorno.ajustaSequencia = false;
    retorno.ordemNoPedido = true;
    int numero = 0;
    for (const json& rota : resposta)
        retorno.rotas.push_back(leRota(rota, ++numero));
    return retorno;
}

ImportacaoVisilog::ImportacaoVisilog(const OperationContext& contexto)
    : ImportacaoDoLeiaute(contexto, RegrasImportacao::visilog()) {}

qint64 ImportacaoVisilog::processaRetorno(const QString& arquivoJSon) {
    RetornoRotas retorno;
    try {
        retorno = leRotasVisilog(arquivoJSon);
    } catch (const OperationError& erro) {
        // The message quotes the answer, which may echo the credentials it was asked with.
        return importacao_.falha(semCredenciaisVisilog(importacao_.contexto().company, erro.message()));
    } catch (const std::bad_alloc&) {
        return importacao_.falha(
            QStringLiteral("A resposta do serviço de rotas Visilog é grande demais para ser lida."));
    }
    return importacao_.processaRetorno(retorno);
}

} // namespace ops
