/*
 * Checks routes and converts them between JSON and Rota, for the route table and for planned
 * routes alike. readRouteTable bounds and parses the text, then gives each entry to
 * Rota::fromJson, which gives each item to item(). The Origem passed along decides which fields an
 * item may have and whether the route needs a date. The first thing found wrong ends the reading
 * with a RouteTableError that says where, so a caller gets the whole table or nothing.
 */
#include "rota.h"

#include "datahora.h"

#include <cmath>
#include <set>

namespace ravexsim {

namespace {

using json = nlohmann::ordered_json;
using Origem = Rota::Origem;

constexpr std::size_t maximumTextBytes = 200;

// Refuses names outside ALLOWED but does not ask that the allowed ones are there: that is left to
// field().
void onlyFields(const json& object, const std::set<std::string>& allowed, const std::string& where) {
    if (!object.is_object())
        throw RouteTableError(where + " is not a JSON object");
    for (const auto& [name, value] : object.items())
        if (!allowed.contains(name))
            throw RouteTableError(where + ": unknown field \"" + name.substr(0, 100) + "\"");
}

// The reference points into OBJECT, which must outlive it.
const json& field(const json& object, const std::string& name, const std::string& where) {
    const auto found = object.find(name);
    if (found == object.end())
        throw RouteTableError(where + ": no \"" + name + "\"");
    return *found;
}

std::string text(const json& object, const std::string& name, const std::string& where) {
    const json& value = field(object, name, where);
    if (!value.is_string() || value.get_ref<const std::string&>().empty() ||
        value.get_ref<const std::string&>().size() > maximumTextBytes)
        throw RouteTableError(where + ": \"" + name + "\" must be a text of 1 to " +
                              std::to_string(maximumTextBytes) + " bytes");
    return value.get<std::string>();
}

// A whole number or a non-empty bounded text, kept as given.
json numberOrText(const json& object, const std::string& name, bool wholeNumber, const std::string& where) {
    const json& value = field(object, name, where);
    const bool isText = value.is_string() && !value.get_ref<const std::string&>().empty() &&
                        value.get_ref<const std::string&>().size() <= maximumTextBytes;
    // With WHOLENUMBER, 101 passes and 101.0 does not, since the parser keeps the latter as a
    // floating-point value; the text "101" passes either way.
    const bool isNumber =
        wholeNumber ? value.is_number_integer() : value.is_number() && std::isfinite(value.get<double>());
    if (!isText && !isNumber)
        throw RouteTableError(where + ": \"" + name + "\" must be " +
                              (wholeNumber ? "a whole number" : "a number") + " or a text of 1 to " +
                              std::to_string(maximumTextBytes) + " bytes");
    return value;
}

// The key must be there even for an item without a position: null gives no value, a missing key is
// an error. The range is checked as long long, so the conversion to int at the end cannot
// overflow.
std::optional<int> ordem(const json& object, const std::string& where) {
    const json& value = field(object, "ordemCarregamento", where);
    if (value.is_null())
        return std::nullopt;
    if (!value.is_number_integer() || value.get<long long>() < 0 ||
        value.get<long long>() > maximumOrdemCarregamento)
        throw RouteTableError(where + ": \"ordemCarregamento\" must be null or a whole number from 0 to " +
                              std::to_string(maximumOrdemCarregamento));
    return value.get<int>();
}

Rota::Item item(const json& object, Origem origem, const Rota& rota, std::size_t index) {
    const std::string where = "route \"" + rota.id + "\", item " + std::to_string(index + 1);
    if (origem == Origem::Tabela)
        onlyFields(object, {"numero", "ordemCarregamento"}, where);
    else
        onlyFields(object, {"id", "pedidoId", "numero", "ordemCarregamento"}, where);
    Rota::Item read;
    read.numero = numberOrText(object, "numero", true, where);
    read.ordemCarregamento = ordem(object, where);
    // A table item may not bring an id, so it gets one from its route and place: the first item of
    // route "R1" is "R1-1". Its pedidoId stays empty.
    if (origem == Origem::Tabela) {
        read.id = rota.id + "-" + std::to_string(index + 1);
    } else {
        read.id = text(object, "id", where);
        read.pedidoId = text(object, "pedidoId", where);
    }
    return read;
}

} // namespace

// Writes an item's id and pedidoId for a planned route only, which is what fromJson accepts for
// the same ORIGEM. A route without a date leaves "data" out instead of writing null.
json Rota::toJson(Origem origem) const {
    json list = json::array();
    for (const Item& item : itens) {
        json entry = json::object();
        if (origem == Origem::Planejada) {
            entry["id"] = item.id;
            entry["pedidoId"] = item.pedidoId;
        }
        entry["numero"] = item.numero;
        entry["ordemCarregamento"] = item.ordemCarregamento ? json(*item.ordemCarregamento) : json(nullptr);
        list.push_back(std::move(entry));
    }
    json object{{"id", id}, {"placa", placa}, {"distanciaAjustadaemMetros", distanciaAjustadaemMetros}};
    if (data)
        object["data"] = *data;
    object["itens"] = std::move(list);
    return object;
}

Rota Rota::fromJson(const json& object, Origem origem) {
    onlyFields(object, {"id", "placa", "distanciaAjustadaemMetros", "data", "itens"}, "a route");
    Rota rota;
    // Read before the rest because the later messages, and the ids of table items, are built from
    // it.
    rota.id = text(object, "id", "a route");
    const std::string where = "route \"" + rota.id + "\"";
    rota.placa = text(object, "placa", where);
    rota.distanciaAjustadaemMetros = numberOrText(object, "distanciaAjustadaemMetros", false, where);
    // A planned route lacking "data" enters here too, so that field() refuses it.
    if (object.contains("data") || origem == Origem::Planejada) {
        const json& data = field(object, "data", where);
        if (!data.is_string() || !instanteLocal(data.get_ref<const std::string&>()))
            throw RouteTableError(where + ": \"data\" must be a text yyyy-MM-ddThh:mm:ss");
        // Kept as written; instanteLocal serves only as the check.
        rota.data = data.get<std::string>();
    }
    const json& itens = field(object, "itens", where);
    if (!itens.is_array() || itens.size() > maximumItensPorRota)
        throw RouteTableError(where + ": \"itens\" must be a list of at most " +
                              std::to_string(maximumItensPorRota));
    for (std::size_t index = 0; index < itens.size(); ++index)
        rota.itens.push_back(item(itens[index], origem, rota, index));
    return rota;
}

std::vector<Rota> readRouteTable(std::string_view text) {
    if (text.size() > maximumRouteTableBytes)
        throw RouteTableError("the route table is larger than " + std::to_string(maximumRouteTableBytes) +
                              " bytes");
    const json document = json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_array())
        throw RouteTableError("the route table is not a JSON list");
    if (document.size() > maximumRotas)
        throw RouteTableError("the route table has more than " + std::to_string(maximumRotas) + " routes");
    std::vector<Rota> rotas;
    std::set<std::string> ids;
    for (const json& object : document) {
        Rota rota = Rota::fromJson(object, Origem::Tabela);
        // The set takes a copy of the id, so the route can still be moved into the list below.
        if (!ids.insert(rota.id).second)
            throw RouteTableError("route \"" + rota.id + "\" given twice");
        rotas.push_back(std::move(rota));
    }
    return rotas;
}

} // namespace ravexsim
