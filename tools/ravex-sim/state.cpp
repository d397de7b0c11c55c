/*
 * Holds what has been registered, gives out ids, plans routes from the waiting orders, and turns
 * it all into the text of the state file and back. One counter, proximoId, serves the records,
 * carriers, routes and route items, so it must stay above the ids already given; fromJson checks
 * the ids of records, carriers and routes against it. cadastrar checks a record's references
 * before it takes an id, which leaves the state as it was on a refusal. Nothing here locks:
 * callers that share a State must do so.
 */
#include "state.h"

#include "contrato.h"
#include "datahora.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <limits>
#include <set>

namespace ravexsim {

namespace {

using json = nlohmann::ordered_json;

// An order keeps its id one level down, in its registro, so it needs its own branch; if constexpr
// compiles only the one that fits Thing.
template <typename Thing> bool known(const std::vector<Thing>& things, const std::string& id) {
    return std::any_of(things.begin(), things.end(), [&id](const Thing& thing) {
        if constexpr (std::is_same_v<Thing, Pedido>)
            return thing.registro.id == id;
        else
            return thing.id == id;
    });
}

// A field that is missing or not a text arrives here as "", which matches no id and is refused
// like an unknown one. The id is cut to 100 bytes for the message.
void requireKnown(bool isKnown, const std::string& campo, const std::string& id) {
    if (!isKnown)
        throw BodyError(campo + " desconhecido: " + id.substr(0, 100));
}

// A tax number without its punctuation: "63.031.796/0001-60" is "63031796000160".
std::string digitsOf(std::string_view cnpjCpf) {
    std::string digits;
    std::copy_if(cnpjCpf.begin(), cnpjCpf.end(), std::back_inserter(digits),
                 [](char c) { return c >= '0' && c <= '9'; });
    return digits;
}

// Digits only: no sign, space or decimal point, though leading zeros pass. planejar gives an
// order's numero to std::stoll on the strength of this check, so orders are held to it both on
// registration and on loading.
bool isWholeNumber(std::string_view text) {
    return !text.empty() && text.size() <= maximumNumeroDigits &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Only reads STATE, and runs before the order gets an id.
void checkPedido(const Registro& pedido, const State& state) {
    if (!isWholeNumber(pedido.texto("numero")))
        throw BodyError("o campo numero deve ser um número inteiro de até " +
                        std::to_string(maximumNumeroDigits) + " algarismos");
    for (const char* data : {"estimativaEntrega", "dataPedido"})
        if (!instanteDoServico(pedido.texto(data)))
            throw BodyError(std::string("o campo ") + data + " deve ter a forma aaaa-MM-ddThh:mm:ss.zzzZ");
    requireKnown(known(state.pontosReferencia, pedido.texto("pontoReferenciaId")), "pontoReferenciaId",
                 pedido.texto("pontoReferenciaId"));
}

// The id in a state file: a whole number below the next id.
std::string stateId(const json& value, long long proximoId, const std::string& where) {
    // With proximoId 12, "11" passes and "12" does not, because novoId would give 12 out a second
    // time. The id must be a text: a JSON number becomes "" here and is refused.
    long long number = 0;
    const std::string text = value.is_string() ? value.get<std::string>() : std::string();
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (!isWholeNumber(text) || error != std::errc() || end != text.data() + text.size() || number < 1 ||
        number >= proximoId)
        throw StateError(where + ": the id must be a whole number below proximoId");
    return text;
}

const json& list(const json& document, const char* name) {
    const auto found = document.find(name);
    if (found == document.end() || !found->is_array())
        throw StateError(std::string(name) + " must be a list");
    return *found;
}

// OBJECT is taken by value because the id is removed from it: what remains is checked by the same
// contract as a request body for RECURSO. A BodyError becomes a StateError that names the list and
// the id.
Registro registroFrom(json object, const char* recurso, long long proximoId, const std::string& where) {
    if (!object.is_object() || !object.contains("id"))
        throw StateError(where + ": each entry is an object with an id");
    Registro registro;
    registro.id = stateId(object["id"], proximoId, where);
    object.erase("id");
    try {
        registro.campos = camposDe(object, contratoDe(recurso));
    } catch (const BodyError& error) {
        throw StateError(where + " " + registro.id + ": " + error.what());
    }
    return registro;
}

// The reverse of registroFrom: the id first, then the fields in the order they came.
json registroJson(const Registro& registro) {
    json object{{"id", registro.id}};
    for (const auto& [name, value] : registro.campos.items())
        object[name] = value;
    return object;
}

json registrosJson(const std::vector<Registro>& registros) {
    json array = json::array();
    for (const Registro& registro : registros)
        array.push_back(registroJson(registro));
    return array;
}

// NAME is the key in the file and RECURSO the resource whose contract applies; they can differ, as
// with "tiposVeiculo" and "tipos-veiculo".
std::vector<Registro> registrosFrom(const json& document, const char* name, const char* recurso,
                                    long long proximoId) {
    std::vector<Registro> registros;
    for (const json& object : list(document, name))
        registros.push_back(registroFrom(object, recurso, proximoId, name));
    return registros;
}

Transportadora transportadoraFrom(const json& object, long long proximoId) {
    constexpr const char* where = "transportadoras";
    // A size of 3 together with the three names means exactly these fields. The type checks come
    // after contains() in the chain, so operator[] is not reached for a missing key.
    if (!object.is_object() || object.size() != 3 || !object.contains("id") || !object.contains("cnpjCpf") ||
        !object.contains("nome") || !object["cnpjCpf"].is_string() || !object["nome"].is_string())
        throw StateError("each of transportadoras has an id, a text cnpjCpf and a text nome");
    try {
        // The two texts are joined with a colon so that a carrier from the file passes through the
        // same parsing as one given as an option.
        Transportadora carrier = Transportadora::fromOption(object["cnpjCpf"].get<std::string>() + ":" +
                                                            object["nome"].get<std::string>());
        // Set again so that the name is the file's text exactly, whatever the parsing made of it.
        carrier.nome = object["nome"].get<std::string>();
        carrier.id = stateId(object["id"], proximoId, where);
        return carrier;
    } catch (const std::invalid_argument& error) {
        throw StateError(std::string(where) + ": " + error.what());
    }
}

Pedido pedidoFrom(const json& object, long long proximoId) {
    if (!object.is_object() || !object.contains("itens") || !object["itens"].is_array())
        throw StateError("each of pedidos has a list of itens");
    json campos = object;
    // The items are not part of an order's own contract, so they are taken out here and read one
    // by one below with theirs.
    campos.erase("itens");
    Pedido pedido{registroFrom(campos, "pedidos", proximoId, "pedidos"), {}};
    if (!isWholeNumber(pedido.registro.texto("numero")))
        throw StateError("pedidos " + pedido.registro.id + ": numero must be a whole number");
    for (const json& item : object["itens"])
        pedido.itens.push_back(
            registroFrom(item, "itens-pedido", proximoId, "itens of pedido " + pedido.registro.id));
    return pedido;
}

} // namespace

// With proximoId 7 it returns "7" and leaves 8. The largest value is refused, since the increment
// after it would overflow.
std::string State::novoId() {
    if (proximoId == std::numeric_limits<long long>::max())
        throw StateError("no id left");
    return std::to_string(proximoId++);
}

// Each branch makes its checks and picks the list; the id is taken only after that, so a BodyError
// uses up none. RECURSO is a resource name as in the simulator's route table.
std::string State::cadastrar(std::string_view recurso, const json& campos, const std::string& pedidoId) {
    Registro registro{{}, campos};
    std::vector<Registro>* into = nullptr;
    if (recurso == "grupos-referencia") {
        into = &gruposReferencia;
    } else if (recurso == "pontos-referencia") {
        requireKnown(known(gruposReferencia, registro.texto("grupoReferenciaId")), "grupoReferenciaId",
                     registro.texto("grupoReferenciaId"));
        into = &pontosReferencia;
    } else if (recurso == "produtos") {
        into = &produtos;
    } else if (recurso == "pedidos") {
        checkPedido(registro, *this);
        registro.id = novoId();
        // Orders are added here and not through INTO, because their list holds Pedido, with an
        // empty list of items, and not Registro.
        pedidos.push_back({registro, {}});
        return registro.id;
    } else if (recurso == "itens-pedido") {
        const auto pedido = std::find_if(pedidos.begin(), pedidos.end(), [&pedidoId](const Pedido& each) {
            return each.registro.id == pedidoId;
        });
        if (pedido == pedidos.end())
            throw BodyError("pedido desconhecido");
        requireKnown(known(produtos, registro.texto("produtoId")), "produtoId", registro.texto("produtoId"));
        // Points into an element of pedidos, which stays in place because nothing is added to
        // pedidos before the push below.
        into = &pedido->itens;
    } else if (recurso == "tipos-veiculo") {
        into = &tiposVeiculo;
    } else if (recurso == "veiculos") {
        requireKnown(known(transportadoras, registro.texto("transportadoraId")), "transportadoraId",
                     registro.texto("transportadoraId"));
        requireKnown(known(tiposVeiculo, registro.texto("tipoVeiculoId")), "tipoVeiculoId",
                     registro.texto("tipoVeiculoId"));
        into = &veiculos;
    } else {
        // A mistake in the caller, not in the request, hence not a BodyError.
        throw std::out_of_range("no registration for " + std::string(recurso));
    }
    registro.id = novoId();
    into->push_back(std::move(registro));
    // Read from the list, as registro has been moved from.
    return into->back().id;
}

// Compares by digits, so the same tax number with or without punctuation is one carrier; the known
// one keeps its id and name. An id that CARRIER came with is replaced.
void State::conhecer(Transportadora carrier) {
    if (transportadora(carrier.cnpjCpf) != nullptr)
        return;
    carrier.id = novoId();
    transportadoras.push_back(std::move(carrier));
}

const Transportadora* State::transportadora(std::string_view cnpjCpf) const {
    const std::string digits = digitsOf(cnpjCpf);
    const auto found =
        std::find_if(transportadoras.begin(), transportadoras.end(), [&digits](const Transportadora& each) {
            // Without the test for empty, a query with no digits at all would match a carrier
            // whose tax number has none either. As with the pointers of pedido() and rota(), the
            // result holds only until its list changes.
            return !digits.empty() && digitsOf(each.cnpjCpf) == digits;
        });
    return found == transportadoras.end() ? nullptr : &*found;
}

const Pedido* State::pedido(std::string_view id) const {
    const auto found = std::find_if(pedidos.begin(), pedidos.end(),
                                    [id](const Pedido& each) { return each.registro.id == id; });
    return found == pedidos.end() ? nullptr : &*found;
}

const Rota* State::rota(std::string_view id) const {
    const auto found =
        std::find_if(rotas.begin(), rotas.end(), [id](const Rota& each) { return each.id == id; });
    return found == rotas.end() ? nullptr : &*found;
}

// Puts the orders that are on no route yet on new ones, in the order they were registered. Called
// again with no new orders it changes nothing. The routes of one call all carry AGORA as their
// date.
void State::planejar(const std::vector<std::string>& frota, std::size_t pedidosPorRota,
                     const std::string& agora) {
    // Without a plate the modulo below would divide by zero, and with groups of 0 the loop would
    // not move on.
    if (frota.empty() || pedidosPorRota == 0)
        return;
    std::set<std::string> routed;
    for (const Rota& rota : rotas)
        for (const Rota::Item& item : rota.itens)
            routed.insert(item.pedidoId);
    // Pointers into pedidos, which this method does not change.
    std::vector<const Pedido*> waiting;
    for (const Pedido& pedido : pedidos)
        if (!routed.contains(pedido.registro.id))
            waiting.push_back(&pedido);
    for (std::size_t first = 0; first < waiting.size(); first += pedidosPorRota) {
        // The last group may be smaller: 12 waiting orders at 5 a route make routes of 5, 5 and 2.
        // A short route is not filled up by a later call.
        const std::size_t count = std::min(pedidosPorRota, waiting.size() - first);
        Rota rota;
        rota.id = novoId();
        // The turn goes by the routes already there, which are kept in the state file, so it
        // carries on after a restart: with 2 plates and 3 routes, the next takes index 3 % 2 = 1.
        rota.placa = frota[rotas.size() % frota.size()];
        // Grows with the stops: 3 orders give 3001.5.
        rota.distanciaAjustadaemMetros = 1000.5 * static_cast<double>(count);
        rota.data = agora;
        for (std::size_t position = 1; position <= count; ++position) {
            // Positions count from 1 and the list from 0: with first 5, position 1 is waiting[5].
            const Pedido& pedido = *waiting[first + position - 1];
            // The second stop comes without its position, as the service sometimes sends it.
            rota.itens.push_back(
                {novoId(), pedido.registro.id, std::stoll(pedido.registro.texto("numero")),
                 position == 2 ? std::nullopt : std::optional<int>(static_cast<int>(position))});
        }
        rotas.push_back(std::move(rota));
    }
}

// The names written here must agree with those fromJson accepts and reads: a new list has to be
// added in the three places, or a saved file is refused or loses data at the next start.
std::string State::toJson() const {
    json pedidosJson = json::array();
    for (const Pedido& pedido : pedidos) {
        json object = registroJson(pedido.registro);
        object["itens"] = registrosJson(pedido.itens);
        pedidosJson.push_back(std::move(object));
    }
    json carriers = json::array();
    for (const Transportadora& carrier : transportadoras)
        carriers.push_back({{"id", carrier.id}, {"cnpjCpf", carrier.cnpjCpf}, {"nome", carrier.nome}});
    json planned = json::array();
    for (const Rota& rota : rotas)
        planned.push_back(rota.toJson(Rota::Origem::Planejada));
    const json document{{"proximoId", proximoId},
                        {"gruposReferencia", registrosJson(gruposReferencia)},
                        {"pontosReferencia", registrosJson(pontosReferencia)},
                        {"produtos", registrosJson(produtos)},
                        {"pedidos", pedidosJson},
                        {"tiposVeiculo", registrosJson(tiposVeiculo)},
                        {"transportadoras", carriers},
                        {"veiculos", registrosJson(veiculos)},
                        {"rotas", planned}};
    // Indented by 2 for reading by eye; bytes that are not valid UTF-8 are replaced instead of
    // making the save throw.
    return document.dump(2, ' ', false, json::error_handler_t::replace) + '\n';
}

// Builds a local State and throws at the first thing wrong, so a half-read state does not get out.
// Each list must be there, if only as an empty one.
State State::fromJson(std::string_view text) {
    if (text.size() > maximumStateBytes)
        throw StateError("the state file is too large");
    const json document = json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object())
        throw StateError("the state file is not a JSON object");
    for (const auto& [name, value] : document.items())
        if (name != "proximoId" && name != "gruposReferencia" && name != "pontosReferencia" &&
            name != "produtos" && name != "pedidos" && name != "tiposVeiculo" && name != "transportadoras" &&
            name != "veiculos" && name != "rotas")
            throw StateError("unknown field \"" + name.substr(0, 100) + "\"");
    const auto proximo = document.find("proximoId");
    if (proximo == document.end() || !proximo->is_number_integer() || proximo->get<long long>() < 1)
        throw StateError("proximoId must be a whole number from 1");
    State state;
    // Read before the lists, because it is the bound that their ids are checked against.
    state.proximoId = proximo->get<long long>();
    state.gruposReferencia =
        registrosFrom(document, "gruposReferencia", "grupos-referencia", state.proximoId);
    state.pontosReferencia =
        registrosFrom(document, "pontosReferencia", "pontos-referencia", state.proximoId);
    state.produtos = registrosFrom(document, "produtos", "produtos", state.proximoId);
    for (const json& object : list(document, "pedidos"))
        state.pedidos.push_back(pedidoFrom(object, state.proximoId));
    state.tiposVeiculo = registrosFrom(document, "tiposVeiculo", "tipos-veiculo", state.proximoId);
    for (const json& object : list(document, "transportadoras"))
        state.transportadoras.push_back(transportadoraFrom(object, state.proximoId));
    state.veiculos = registrosFrom(document, "veiculos", "veiculos", state.proximoId);
    for (const json& object : list(document, "rotas")) {
        try {
            Rota rota = Rota::fromJson(object, Rota::Origem::Planejada);
            // Called only for its check; the returned text is the id the route already has.
            stateId(json(rota.id), state.proximoId, "rotas");
            state.rotas.push_back(std::move(rota));
        } catch (const RouteTableError& error) {
            // Turned into a StateError, the type loadState catches to add the file's name.
            throw StateError(std::string("rotas: ") + error.what());
        }
    }
    return state;
}

} // namespace ravexsim
