/*
 * Checks the JSON body of a registration against a per-resource list of fields. lerCorpo parses
 * the text and hands the object to camposDe, which looks each member up in the Contrato, checks
 * its value with conferir and then searches for absent fields. The contracts sit in one table that
 * is built on first use and not changed afterwards, so a reference from contratoDe stays good
 * while the program runs. Checking stops at the first problem, which leaves as a BodyError.
 */
#include "contrato.h"

#include <algorithm>
#include <map>

namespace ravexsim {

namespace {

using Tipo = Campo::Tipo;

Campo texto(std::string nome, std::size_t maximo = maximumTextoBytes) {
    return {std::move(nome), Tipo::Texto, maximo, false};
}

Campo booleano(std::string nome) {
    return {std::move(nome), Tipo::Booleano, 0, false};
}

Contrato textos(std::initializer_list<const char*> nomes) {
    Contrato contrato;
    for (const char* nome : nomes)
        contrato.campos.push_back(texto(nome));
    return contrato;
}

// The lambda runs once, at the first call, and C++ guards that initialization against concurrent
// callers. std::less<> lets find take a string_view without building a std::string.
const std::map<std::string, Contrato, std::less<>>& contratos() {
    static const std::map<std::string, Contrato, std::less<>> porRecurso = [] {
        std::map<std::string, Contrato, std::less<>> todos;
        todos["grupos-referencia"] = Contrato{{{"nome", Tipo::Texto, maximumNomeBytes, true}}};
        todos["pontos-referencia"] = textos({"codigo", "tipoPessoa", "cnPjCpf", "numeroIdentificacao", "nome",
                                             "telefone", "email", "contato", "endereco", "complemento",
                                             "bairro", "cep", "latitude", "longitude", "grupoReferenciaId"});
        todos["produtos"] = textos({"codigo", "descricao", "unidade", "pesoLiquido", "pesoBruto"});
        Contrato pedido = textos({"numero", "estimativaEntrega", "dataPedido", "pesoBruto", "pesoLiquido",
                                  "valorPedido", "observacoes", "unidadeId", "pontoReferenciaId"});
        // textos gives each field the 200-byte default, so observacoes is raised to 2000
        // afterwards.
        for (Campo& campo : pedido.campos)
            if (campo.nome == "observacoes")
                campo.maximoBytes = maximumObservacoesBytes;
        todos["pedidos"] = std::move(pedido);
        todos["itens-pedido"] = textos({"quantidade", "valorUnitario", "produtoId"});
        Contrato tipoVeiculo = textos({"nome", "peso", "cubagem", "tara", "descricao"});
        tipoVeiculo.campos.push_back(booleano("ehCavalo"));
        todos["tipos-veiculo"] = std::move(tipoVeiculo);
        Contrato veiculo = textos(
            {"transportadoraId", "tipoVeiculoId", "frota", "placa", "peso", "cubagem", "tara", "eixos"});
        veiculo.campos.push_back(booleano("spot"));
        veiculo.campos.push_back(booleano("estrangeiro"));
        todos["veiculos"] = std::move(veiculo);
        return todos;
    }();
    return porRecurso;
}

// The name comes from the client and goes back in the error message, so its length is bounded
// here.
std::string shown(const std::string& name) {
    return name.substr(0, 100);
}

// The pointer aims into contrato.campos, so it is good only while that contract lives unchanged.
const Campo* campoNomeado(const Contrato& contrato, const std::string& nome) {
    const auto found = std::find_if(contrato.campos.begin(), contrato.campos.end(),
                                    [&nome](const Campo& campo) { return campo.nome == nome; });
    return found == contrato.campos.end() ? nullptr : &*found;
}

void conferir(const Campo& campo, const nlohmann::ordered_json& value) {
    if (campo.tipo == Tipo::Booleano) {
        if (!value.is_boolean())
            throw BodyError("o campo " + campo.nome + " deve ser booleano");
        return;
    }
    if (!value.is_string())
        throw BodyError("o campo " + campo.nome + " deve ser texto");
    const std::string& text = value.get_ref<const std::string&>();
    // size() counts UTF-8 bytes, not characters: "ção" counts as 5.
    if (text.size() > campo.maximoBytes)
        throw BodyError("o campo " + campo.nome + " passa de " + std::to_string(campo.maximoBytes) +
                        " bytes");
    // all_of is true for an empty range, so "" is refused along with blanks.
    if (campo.naoVazio && std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; }))
        throw BodyError("o campo " + campo.nome + " está vazio");
}

} // namespace

const Contrato& contratoDe(std::string_view recurso) {
    const auto found = contratos().find(recurso);
    if (found == contratos().end())
        throw std::out_of_range("no contract for " + std::string(recurso));
    return found->second;
}

nlohmann::ordered_json camposDe(const nlohmann::ordered_json& object, const Contrato& contrato) {
    // Members are checked in body order, before the search for absent ones: {"x":1} sent to
    // grupos-referencia reports the unknown x, not the missing nome.
    for (const auto& [name, value] : object.items()) {
        const Campo* campo = campoNomeado(contrato, name);
        if (campo == nullptr)
            throw BodyError("campo desconhecido: " + shown(name));
        conferir(*campo, value);
    }
    for (const Campo& campo : contrato.campos)
        if (!object.contains(campo.nome))
            throw BodyError("falta o campo " + campo.nome);
    return object;
}

nlohmann::ordered_json lerCorpo(std::string_view body, const Contrato& contrato) {
    // The false turns parse exceptions off; malformed text gives a discarded value instead. An
    // array or a bare number does parse, and is_object refuses it.
    const nlohmann::ordered_json document = nlohmann::ordered_json::parse(body, nullptr, false);
    if (document.is_discarded() || !document.is_object())
        throw BodyError("o corpo não é um objeto JSON");
    return camposDe(document, contrato);
}

} // namespace ravexsim
