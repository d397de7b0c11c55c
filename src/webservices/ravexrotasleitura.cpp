/*
 * Turns JSON answers about routes and their items into plain records, stopping at the first value
 * that breaks a rule. Both public readers take the same path: lista parses the bytes and yields
 * the "data" array, elemento checks one entry, and the field helpers check and convert its values.
 * Failures leave through recusa as an exception, so the caller gets a complete vector or none. The
 * objects handed between helpers are references into the parsed array, which must outlive them.
 */
#include "webservices/ravexrotasleitura.h"

#include "webservices/valoresravex.h"

#include <QString>
#include <cmath>
#include <nlohmann/json.hpp>

namespace webservices {

namespace {

using nlohmann::json;

constexpr qsizetype larguraPlaca = 20;
constexpr double maiorDistanciaMetros = 1e12;
// Keys and positions stay exact in a double and fit the host's integer columns.
constexpr double maiorPedido = 1e15;
constexpr double maiorOrdem = 1e9;

// Being noreturn, it lets the callers dereference an iterator or optional right after their check
// without an else branch.
[[noreturn]] void recusa(const QString& motivo) {
    throw RespostaRotasInvalida(motivo.toStdString());
}

// Counts from 1 for the reader of the message: "id" at index 0 becomes "id do elemento 1".
QString nomeCampo(const char* campo, std::size_t posicao) {
    return QStringLiteral("%1 do elemento %2").arg(QString::fromLatin1(campo)).arg(posicao + 1);
}

// The answer's "data" array; anything else refuses it.
json lista(const QByteArray& resposta) {
    // With exceptions off, malformed text yields a discarded value, which is not an object and so
    // falls into the refusal below.
    json corpo = json::parse(resposta.constBegin(), resposta.constEnd(), nullptr, false);
    if (!corpo.is_object())
        recusa(QStringLiteral("a resposta não é um objeto JSON"));
    const auto dados = corpo.find("data");
    if (dados == corpo.end() || !dados->is_array())
        recusa(QStringLiteral("a resposta não traz a lista \"data\""));
    // Moves the array out of the local document instead of copying it; corpo therefore cannot be
    // const.
    return std::move(*dados);
}

const json& objeto(const json& pai, const char* campo, std::size_t posicao) {
    const auto valor = pai.find(campo);
    if (valor == pai.end() || !valor->is_object())
        recusa(nomeCampo(campo, posicao) + QStringLiteral(" não é um objeto"));
    return *valor;
}

const json& elemento(const json& dados, std::size_t posicao) {
    const json& item = dados[posicao];
    if (!item.is_object())
        recusa(QStringLiteral("o elemento %1 não é um objeto").arg(posicao + 1));
    return item;
}

// Both limits are inclusive, and inteiro also refuses a fraction: 2.5 fails where 2.0 passes. A
// missing field is refused just like an unreadable one.
double numero(const json& pai, const char* campo, std::size_t posicao, double menor, double maior,
              bool inteiro) {
    const auto valor = pai.find(campo);
    const std::optional<double> lido = valor == pai.end() ? std::nullopt : numeroRavex(*valor);
    if (!lido || *lido < menor || *lido > maior || (inteiro && std::trunc(*lido) != *lido))
        recusa(nomeCampo(campo, posicao) + QStringLiteral(" não é um número válido"));
    return *lido;
}

QString idRota(const json& rota, std::size_t posicao) {
    const auto valor = rota.find("id");
    QString id;
    // A numeric id is read as a 64-bit unsigned integer, never through a double, which would round
    // large ids. Negative or fractional numbers match neither branch and leave id empty for the
    // check below.
    if (valor != rota.end() && valor->is_string())
        id = QString::fromStdString(valor->get<std::string>());
    else if (valor != rota.end() && valor->is_number_unsigned())
        id = QString::number(valor->get<std::uint64_t>());
    if (!idRavexValido(id))
        recusa(nomeCampo("id", posicao) + QStringLiteral(" não é um identificador válido"));
    return id;
}

QString placa(const json& rota, std::size_t posicao) {
    const json& veiculo = objeto(rota, "veiculo", posicao);
    const auto valor = veiculo.find("Placa");
    if (valor == veiculo.end() || !valor->is_string())
        recusa(nomeCampo("Placa", posicao) + QStringLiteral(" não é um texto"));
    const QString texto = QString::fromStdString(valor->get<std::string>());
    if (texto.size() > larguraPlaca)
        recusa(nomeCampo("Placa", posicao) + QStringLiteral(" tem mais de %1 caracteres").arg(larguraPlaca));
    return texto;
}

} // namespace

std::vector<RotaRavex> leRotasRavex(const QByteArray& resposta) {
    const json dados = lista(resposta);
    std::vector<RotaRavex> rotas;
    rotas.reserve(dados.size());
    for (std::size_t posicao = 0; posicao < dados.size(); ++posicao) {
        const json& rota = elemento(dados, posicao);
        RotaRavex lida;
        lida.id = idRota(rota, posicao);
        lida.placa = placa(rota, posicao);
        // Metres are range-checked before the division: 12345 becomes 12.345 km.
        lida.distanciaKm =
            numero(rota, "distanciaAjustadaemMetros", posicao, 0, maiorDistanciaMetros, false) / 1000;
        rotas.push_back(std::move(lida));
    }
    return rotas;
}

std::vector<ItemRotaRavex> leItensRotaRavex(const QByteArray& resposta) {
    const json dados = lista(resposta);
    std::vector<ItemRotaRavex> itens;
    itens.reserve(dados.size());
    // Carries the last position forward: positions 3, null, 5 are read as 3, 3, 5, and a leading
    // null gives 0.
    int ordemAnterior = 0;
    for (std::size_t posicao = 0; posicao < dados.size(); ++posicao) {
        const json& item = elemento(dados, posicao);
        ItemRotaRavex lido;
        lido.pedido = qint64(numero(objeto(item, "pedido", posicao), "numero", posicao, 1, maiorPedido, true));
        const auto ordem = item.find("ordemCarregamento");
        // Absence has to be settled before numero is called, since numero refuses a missing field.
        const bool semOrdem = ordem == item.end() || ordem->is_null();
        lido.ordemCarregamento =
            semOrdem ? ordemAnterior : int(numero(item, "ordemCarregamento", posicao, 0, maiorOrdem, true));
        ordemAnterior = lido.ordemCarregamento;
        itens.push_back(lido);
    }
    return itens;
}

} // namespace webservices
