#pragma once

#include <span>

// Fixed lists behind the demonstration data: Brazilian states, cities, names and a small
// grocery catalogue.
namespace hostdb::demo {

struct Estado {
    const char* uf;
    const char* nome;
    int codigoIbge;
};

struct Cidade {
    const char* nome;
    const char* uf;
    int codigoIbge;
    int cepBase; // first five digits of the city's postal codes
    int ddd;
    double latitude;
    double longitude;
};

struct Familia {
    int codigo;
    const char* nome;
};

struct Grupo {
    int familia;
    int codigo;
    const char* nome;
};

struct ProdutoModelo {
    const char* descricao;
    int familia;
    int grupo;
    bool pesado; // sold by weight: quantities in kg, prices per kg
    double pesoBruto;
    double pesoLiquido;
    double quantidadeCaixa;
    double preco;
    double pesoMedioPeca; // average piece weight of a product sold by weight
};

struct TipoFrota {
    const char* descricao;
    double capacidadeKg;
    double capacidadeM3;
    const char* carroceria;
    double tara;
};

std::span<const Estado> estados();
std::span<const Cidade> cidades();
std::span<const char* const> ruas();
std::span<const char* const> bairros();
std::span<const char* const> nomes();
std::span<const char* const> sobrenomes();
std::span<const char* const> ramos();           // kinds of shop: "Supermercado", ...
std::span<const char* const> nomesFantasia();   // "Bom Preço", ...
std::span<const char* const> empresas();        // company names
std::span<const char* const> transportadoras(); // carrier names
std::span<const char* const> regioes();
std::span<const char* const> tiposCliente();
std::span<const char* const> observacoes();
std::span<const char* const> modelos();
std::span<const char* const> denominacoes();
std::span<const TipoFrota> tiposFrota();
std::span<const Familia> familias();
std::span<const Grupo> grupos();
std::span<const ProdutoModelo> produtos();

} // namespace hostdb::demo
