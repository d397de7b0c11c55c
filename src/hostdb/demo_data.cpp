/*
 * Holds the fixed reference lists for demonstration data as constant arrays private to this source
 * and hands them out as read-only spans. A caller gets a view and never a copy; the arrays have
 * static storage, so a span stays valid for the whole run. The lists refer to one another by
 * value, not by pointer: a city names its state by uf, a group names its family by number, and a
 * product names its group by family and group number. The compiler checks none of these links, so
 * an edit on one side must be repeated on the other.
 */
#include "demo_data.h"

namespace hostdb::demo {

namespace {

// Ordered by nome, not by uf, which is why AP stands before AM. The number in codigoIbge also
// opens the code of the state's cities below: 35 for SP, and 3550308 for the city of São Paulo.
const Estado estadoLista[] = {
    {"AC", "Acre", 12},
    {"AL", "Alagoas", 27},
    {"AP", "Amapá", 16},
    {"AM", "Amazonas", 13},
    {"BA", "Bahia", 29},
    {"CE", "Ceará", 23},
    {"DF", "Distrito Federal", 53},
    {"ES", "Espírito Santo", 32},
    {"GO", "Goiás", 52},
    {"MA", "Maranhão", 21},
    {"MT", "Mato Grosso", 51},
    {"MS", "Mato Grosso do Sul", 50},
    {"MG", "Minas Gerais", 31},
    {"PA", "Pará", 15},
    {"PB", "Paraíba", 25},
    {"PR", "Paraná", 41},
    {"PE", "Pernambuco", 26},
    {"PI", "Piauí", 22},
    {"RJ", "Rio de Janeiro", 33},
    {"RN", "Rio Grande do Norte", 24},
    {"RS", "Rio Grande do Sul", 43},
    {"RO", "Rondônia", 11},
    {"RR", "Roraima", 14},
    {"SC", "Santa Catarina", 42},
    {"SP", "São Paulo", 35},
    {"SE", "Sergipe", 28},
    {"TO", "Tocantins", 17},
};

// Each state above has at least one city here, so a lookup by uf finds a match; keep that when
// removing rows. A city's codigoIbge divided by 100000 gives its state's code: 3106200 gives 31,
// MG. cepBase is an integer and loses its leading zero, so 1000 has to be padded to five digits to
// read 01000. Neighbouring cities share a ddd (Rio de Janeiro and Niterói both have 21), so it
// does not identify a city. Latitudes are negative south of the equator; Macapá and Boa Vista lie
// north of it and are positive.
const Cidade cidadeLista[] = {
    {"São Paulo", "SP", 3550308, 1000, 11, -23.5505, -46.6333},
    {"Campinas", "SP", 3509502, 13000, 19, -22.9099, -47.0626},
    {"Santos", "SP", 3548500, 11000, 13, -23.9608, -46.3336},
    {"Sorocaba", "SP", 3552205, 18000, 15, -23.5015, -47.4526},
    {"Ribeirão Preto", "SP", 3543402, 14000, 16, -21.1704, -47.8103},
    {"São José dos Campos", "SP", 3549904, 12200, 12, -23.1896, -45.8841},
    {"Rio de Janeiro", "RJ", 3304557, 20000, 21, -22.9068, -43.1729},
    {"Niterói", "RJ", 3303302, 24000, 21, -22.8832, -43.1034},
    {"Belo Horizonte", "MG", 3106200, 30100, 31, -19.9167, -43.9345},
    {"Contagem", "MG", 3118601, 32000, 31, -19.9321, -44.0539},
    {"Juiz de Fora", "MG", 3136702, 36000, 32, -21.7642, -43.3503},
    {"Uberlândia", "MG", 3170206, 38400, 34, -18.9186, -48.2772},
    {"Vitória", "ES", 3205309, 29000, 27, -20.3155, -40.3128},
    {"Curitiba", "PR", 4106902, 80000, 41, -25.4284, -49.2733},
    {"Londrina", "PR", 4113700, 86000, 43, -23.3045, -51.1696},
    {"Maringá", "PR", 4115200, 87000, 44, -23.4205, -51.9333},
    {"Florianópolis", "SC", 4205407, 88000, 48, -27.5954, -48.5480},
    {"Joinville", "SC", 4209102, 89200, 47, -26.3045, -48.8487},
    {"Blumenau", "SC", 4202404, 89000, 47, -26.9194, -49.0661},
    {"Porto Alegre", "RS", 4314902, 90000, 51, -30.0346, -51.2177},
    {"Caxias do Sul", "RS", 4305108, 95000, 54, -29.1678, -51.1794},
    {"Goiânia", "GO", 5208707, 74000, 62, -16.6869, -49.2648},
    {"Brasília", "DF", 5300108, 70000, 61, -15.7939, -47.8828},
    {"Cuiabá", "MT", 5103403, 78000, 65, -15.6010, -56.0974},
    {"Campo Grande", "MS", 5002704, 79000, 67, -20.4697, -54.6201},
    {"Salvador", "BA", 2927408, 40000, 71, -12.9777, -38.5016},
    {"Feira de Santana", "BA", 2910800, 44000, 75, -12.2664, -38.9663},
    {"Recife", "PE", 2611606, 50000, 81, -8.0476, -34.8770},
    {"Fortaleza", "CE", 2304400, 60000, 85, -3.7319, -38.5267},
    {"Natal", "RN", 2408102, 59000, 84, -5.7945, -35.2110},
    {"João Pessoa", "PB", 2507507, 58000, 83, -7.1195, -34.8450},
    {"Maceió", "AL", 2704302, 57000, 82, -9.6498, -35.7089},
    {"Aracaju", "SE", 2800308, 49000, 79, -10.9472, -37.0731},
    {"Teresina", "PI", 2211001, 64000, 86, -5.0892, -42.8019},
    {"São Luís", "MA", 2111300, 65000, 98, -2.5307, -44.3068},
    {"Belém", "PA", 1501402, 66000, 91, -1.4558, -48.4902},
    {"Manaus", "AM", 1302603, 69000, 92, -3.1190, -60.0217},
    {"Palmas", "TO", 1721000, 77000, 63, -10.1840, -48.3336},
    {"Porto Velho", "RO", 1100205, 76800, 69, -8.7612, -63.9004},
    {"Rio Branco", "AC", 1200401, 69900, 68, -9.9754, -67.8249},
    {"Macapá", "AP", 1600303, 68900, 96, 0.0349, -51.0694},
    {"Boa Vista", "RR", 1400100, 69300, 95, 2.8235, -60.6758},
};

// The kind of street is part of the text ("Rua", "Avenida"), so code that builds an address must
// not put another one in front. No entry is tied to a city.
const char* const ruaLista[] = {
    "Rua das Flores",
    "Avenida Brasil",
    "Rua XV de Novembro",
    "Rua Sete de Setembro",
    "Avenida Getúlio Vargas",
    "Rua Tiradentes",
    "Rua Dom Pedro II",
    "Rua Santos Dumont",
    "Rua Marechal Deodoro",
    "Avenida Presidente Vargas",
    "Rua José Bonifácio",
    "Rua Barão do Rio Branco",
    "Rua São João",
    "Avenida Independência",
    "Rua Rui Barbosa",
    "Rua Duque de Caxias",
    "Rua Castro Alves",
    "Avenida Juscelino Kubitschek",
    "Rua Voluntários da Pátria",
    "Rua Padre Anchieta",
    "Rua Bento Gonçalves",
    "Rua Machado de Assis",
    "Avenida das Américas",
    "Rua do Comércio",
    "Rua Amazonas",
    "Rua Goiás",
    "Rua Bahia",
    "Rua Pernambuco",
    "Rua Minas Gerais",
    "Avenida Sete de Abril",
};

// District names stand alone, without a city. Some texts also occur in other lists with another
// meaning, for example "Boa Vista", which is a city above too, so a text does not tell which list
// it came from.
const char* const bairroLista[] = {
    "Centro",
    "Jardim América",
    "Vila Nova",
    "Santa Cruz",
    "São José",
    "Boa Vista",
    "Jardim Europa",
    "Vila Industrial",
    "Parque das Nações",
    "Santo Antônio",
    "Cidade Nova",
    "Jardim Primavera",
    "Bela Vista",
    "Liberdade",
    "Vila Maria",
    "Jardim Paulista",
    "Alto da Boa Vista",
    "Distrito Industrial",
    "Nossa Senhora Aparecida",
    "Vila Operária",
};

// First names without a surname. The 30 entries here and the 36 surnames below allow 30 x 36 =
// 1080 different pairs; a longer run of generated people has to repeat some full names.
const char* const nomeLista[] = {
    "João",   "Maria",   "José",   "Ana",     "Antônio",  "Francisco", "Carlos", "Paulo",
    "Pedro",  "Lucas",   "Luiz",   "Marcos",  "Gabriel",  "Rafael",    "Daniel", "Marcelo",
    "Bruno",  "Eduardo", "Felipe", "Juliana", "Fernanda", "Patrícia",  "Aline",  "Sandra",
    "Camila", "Adriana", "Márcia", "Beatriz", "Luciana",  "Sebastião",
};

// Single surnames, without particles such as "da" or "dos", so that a first name and one or two of
// these can be joined with plain spaces.
const char* const sobrenomeLista[] = {
    "Silva",     "Santos",    "Oliveira", "Souza",     "Rodrigues", "Ferreira", "Alves",      "Pereira",
    "Lima",      "Gomes",     "Costa",    "Ribeiro",   "Martins",   "Carvalho", "Almeida",    "Lopes",
    "Soares",    "Fernandes", "Vieira",   "Barbosa",   "Rocha",     "Dias",     "Nascimento", "Andrade",
    "Moreira",   "Nunes",     "Marques",  "Machado",   "Mendes",    "Freitas",  "Cardoso",    "Ramos",
    "Gonçalves", "Santana",   "Teixeira", "Conceição",
};

// Wider than tipoClienteLista: "Açougue" or "Hotel" has no customer type of the same name, and
// "Atacadista" is a customer type that is missing here. Code that goes from one list to the other
// needs a fallback.
const char* const ramoLista[] = {
    "Supermercado", "Mercado",    "Mercearia",    "Padaria",     "Açougue", "Restaurante", "Lanchonete",
    "Empório",      "Hortifruti", "Conveniência", "Minimercado", "Armazém", "Cantina",     "Hotel",
};

// The second half of a shop's name, without the kind of shop: "Padaria" and "Estrela" read
// together as "Padaria Estrela". With 14 kinds and 26 names there are 364 such pairs.
const char* const fantasiaLista[] = {
    "Bom Preço",  "Estrela",       "São Jorge",   "Boa Esperança", "Progresso",  "Popular",
    "Central",    "Dois Irmãos",   "Nova Era",    "Sol Nascente",  "Primavera",  "Paraíso",
    "Real",       "Família",       "Econômico",   "Da Vila",       "Pão Quente", "Sabor da Terra",
    "Bom Gosto",  "Santa Luzia",   "Ponto Certo", "Três Irmãos",   "Vitória",    "Aliança",
    "Bela Vista", "Nossa Senhora",
};

// Full company names that already end in their legal form, "Ltda" or "S.A.". There are eight, and
// a span does not check its index, so a caller with more companies than names has to wrap around
// or vary the text.
const char* const empresaLista[] = {
    "Distribuidora de Alimentos Horizonte Ltda",
    "Comercial Atacadista Serra Azul S.A.",
    "Laticínios Vale do Sol Ltda",
    "Bebidas Rio Claro Distribuidora Ltda",
    "Cerealista Ouro Verde Ltda",
    "Frigorífico Campo Belo S.A.",
    "Atacado Nova Aliança Ltda",
    "Distribuidora Três Marias Ltda",
};

// Three carriers, the shortest list here; an index taken from a longer sequence must be reduced
// modulo the size of the span.
const char* const transportadoraLista[] = {
    "Transportes Rápido Sul Ltda",
    "Expresso Boa Viagem Ltda",
    "Translog Cargas e Encomendas Ltda",
};

// Labels without a link to a state or a city: nothing in Cidade tells which region a city belongs
// to.
const char* const regiaoLista[] = {
    "Capital", "Região Metropolitana", "Interior Norte", "Interior Sul", "Litoral", "Vale", "Oeste", "Serra",
};

const char* const tipoClienteLista[] = {
    "Supermercado", "Mercearia", "Padaria", "Restaurante", "Atacadista", "Conveniência",
};

// Complete sentences meant to be used whole. Accented letters take more than one byte in UTF-8, so
// the byte length of such a text is larger than its number of characters.
const char* const observacaoLista[] = {
    "Entregar pela manhã", "Ligar antes da entrega",    "Descarga pelo portão lateral",
    "Receber até as 16h",  "Cliente fecha para almoço", "Conferir mercadoria com o gerente",
    "Entrega agendada",    "Não entregar aos sábados",
};

// Models, body names and fleet types are three separate lists. No field joins a model to a type,
// so any pairing by position is a convention of the caller and breaks silently when a row is
// inserted.
const char* const modeloLista[] = {
    "VW Delivery 11.180", "Mercedes-Benz Accelo 1016",
    "Ford Cargo 1119",    "Iveco Daily 35-150",
    "Volvo VM 270",       "Scania P 320",
    "Fiat Fiorino 1.4",   "Renault Master Furgão",
};

const char* const denominacaoLista[] = {"Caminhão Baú", "Caminhão Refrigerado", "Van", "Utilitário"};

// carroceria is text because its leading zero counts: "01" is not 1. The codes are not row
// positions either: the fourth row has "05". Capacities are in kg and cubic metres, so the "VUC"
// row carries 3000 kg in 20 m³.
const TipoFrota tipoFrotaLista[] = {
    {"VUC", 3000, 20, "01", 2800},
    {"Toco", 6000, 35, "02", 5200},
    {"Truck", 12000, 50, "03", 7400},
    {"Utilitário", 700, 3, "05", 1100},
};

// The numbers are keys that grupoLista and produtoLista repeat. Renumbering a family means
// changing the first column of the groups and the second column of the products as well.
const Familia familiaLista[] = {
    {1, "Mercearia"},      {2, "Bebidas"}, {3, "Laticínios"},
    {4, "Frios e Carnes"}, {5, "Higiene"}, {6, "Limpeza"},
};

// A group number is unique only inside its family: 10 occurs in all six. The key is therefore the
// pair, and (1, 10) is grains while (2, 10) is soft drinks. A lookup by codigo alone would find
// the wrong group.
const Grupo grupoLista[] = {
    {1, 10, "Grãos e Farináceos"},
    {1, 20, "Massas"},
    {1, 30, "Óleos e Temperos"},
    {2, 10, "Refrigerantes"},
    {2, 20, "Águas"},
    {2, 30, "Sucos"},
    {3, 10, "Leites"},
    {3, 20, "Queijos"},
    {3, 30, "Iogurtes e Derivados"},
    {4, 10, "Frios"},
    {4, 20, "Carnes"},
    {5, 10, "Higiene Pessoal"},
    {6, 10, "Limpeza Doméstica"},
};

// Each (familia, grupo) pair must exist in grupoLista. Rows sold by weight describe one kilogram:
// net 1.0, gross 1.02, a box quantity of 1 and a piece weight above zero, so a "Queijo Mussarela"
// piece of 4.0 kg at 42.90 comes to 171.60. Rows sold by unit describe one package and keep the
// piece weight at 0: a box of six 5 kg rice bags weighs 6 x 5.05 = 30.3 kg gross. The gross weight
// is never below the net weight.
const ProdutoModelo produtoLista[] = {
    {"Arroz Tipo 1 5kg", 1, 10, false, 5.05, 5.0, 6, 24.90, 0},
    {"Feijão Carioca 1kg", 1, 10, false, 1.02, 1.0, 10, 8.49, 0},
    {"Açúcar Refinado 1kg", 1, 10, false, 1.02, 1.0, 10, 4.99, 0},
    {"Farinha de Trigo 1kg", 1, 10, false, 1.02, 1.0, 10, 5.79, 0},
    {"Café Torrado e Moído 500g", 1, 10, false, 0.52, 0.5, 20, 17.90, 0},
    {"Macarrão Espaguete 500g", 1, 20, false, 0.52, 0.5, 20, 4.29, 0},
    {"Macarrão Parafuso 500g", 1, 20, false, 0.52, 0.5, 20, 4.49, 0},
    {"Molho de Tomate 340g", 1, 30, false, 0.36, 0.34, 24, 2.99, 0},
    {"Óleo de Soja 900ml", 1, 30, false, 0.93, 0.9, 20, 7.49, 0},
    {"Sal Refinado 1kg", 1, 30, false, 1.01, 1.0, 10, 2.49, 0},
    {"Refrigerante Cola 2L", 2, 10, false, 2.12, 2.0, 6, 9.99, 0},
    {"Refrigerante Guaraná 2L", 2, 10, false, 2.12, 2.0, 6, 8.49, 0},
    {"Água Mineral sem Gás 500ml", 2, 20, false, 0.53, 0.5, 12, 1.99, 0},
    {"Água Mineral com Gás 1,5L", 2, 20, false, 1.56, 1.5, 6, 3.49, 0},
    {"Suco de Uva Integral 1L", 2, 30, false, 1.35, 1.0, 6, 14.90, 0},
    {"Suco de Laranja 1L", 2, 30, false, 1.08, 1.0, 6, 9.90, 0},
    {"Leite UHT Integral 1L", 3, 10, false, 1.05, 1.0, 12, 5.49, 0},
    {"Leite UHT Desnatado 1L", 3, 10, false, 1.05, 1.0, 12, 5.69, 0},
    {"Queijo Mussarela", 3, 20, true, 1.02, 1.0, 1, 42.90, 4.0},
    {"Queijo Prato", 3, 20, true, 1.02, 1.0, 1, 46.90, 3.5},
    {"Requeijão Cremoso 200g", 3, 30, false, 0.25, 0.2, 24, 7.99, 0},
    {"Iogurte Natural 170g", 3, 30, false, 0.18, 0.17, 24, 2.79, 0},
    {"Manteiga com Sal 200g", 3, 30, false, 0.21, 0.2, 20, 11.90, 0},
    {"Presunto Cozido", 4, 10, true, 1.02, 1.0, 1, 32.90, 3.2},
    {"Mortadela Bologna", 4, 10, true, 1.02, 1.0, 1, 18.90, 5.0},
    {"Salsicha Hot Dog", 4, 10, true, 1.02, 1.0, 1, 14.90, 3.0},
    {"Linguiça Toscana", 4, 20, true, 1.02, 1.0, 1, 21.90, 5.0},
    {"Peito de Frango Congelado", 4, 20, true, 1.02, 1.0, 1, 19.90, 1.0},
    {"Sabonete 90g", 5, 10, false, 0.1, 0.09, 72, 2.49, 0},
    {"Creme Dental 90g", 5, 10, false, 0.11, 0.09, 72, 4.99, 0},
    {"Shampoo 350ml", 5, 10, false, 0.38, 0.35, 24, 15.90, 0},
    {"Papel Higiênico Folha Dupla 12 rolos", 5, 10, false, 1.3, 1.2, 4, 21.90, 0},
    {"Detergente Líquido 500ml", 6, 10, false, 0.53, 0.5, 24, 2.79, 0},
    {"Sabão em Pó 1kg", 6, 10, false, 1.03, 1.0, 10, 13.90, 0},
    {"Água Sanitária 2L", 6, 10, false, 2.05, 2.0, 6, 6.49, 0},
    {"Desinfetante 2L", 6, 10, false, 2.05, 2.0, 6, 9.90, 0},
    {"Esponja Multiuso", 6, 10, false, 0.02, 0.02, 60, 1.99, 0},
};

} // namespace

// The array converts to a span that takes its length from the array type, so adding a row needs no
// count to be updated here or in the other accessors.
std::span<const Estado> estados() {
    return estadoLista;
}
std::span<const Cidade> cidades() {
    return cidadeLista;
}
// Both the pointers and the characters are const: a caller can neither replace an entry nor change
// its text.
std::span<const char* const> ruas() {
    return ruaLista;
}
std::span<const char* const> bairros() {
    return bairroLista;
}
std::span<const char* const> nomes() {
    return nomeLista;
}
std::span<const char* const> sobrenomes() {
    return sobrenomeLista;
}
std::span<const char* const> ramos() {
    return ramoLista;
}
std::span<const char* const> nomesFantasia() {
    return fantasiaLista;
}
std::span<const char* const> empresas() {
    return empresaLista;
}
std::span<const char* const> transportadoras() {
    return transportadoraLista;
}
std::span<const char* const> regioes() {
    return regiaoLista;
}
std::span<const char* const> tiposCliente() {
    return tipoClienteLista;
}
std::span<const char* const> observacoes() {
    return observacaoLista;
}
std::span<const char* const> modelos() {
    return modeloLista;
}
std::span<const char* const> denominacoes() {
    return denominacaoLista;
}
std::span<const TipoFrota> tiposFrota() {
    return tipoFrotaLista;
}
std::span<const Familia> familias() {
    return familiaLista;
}
// Gives the groups of all families in one run; a caller that wants one family has to filter by
// familia.
std::span<const Grupo> grupos() {
    return grupoLista;
}
// The rows carry no product code. A caller that numbers products by position changes the numbers
// when a row is inserted in the middle.
std::span<const ProdutoModelo> produtos() {
    return produtoLista;
}

} // namespace hostdb::demo
