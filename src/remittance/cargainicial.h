#pragma once

#include <QDate>
#include <QString>
#include <vector>

namespace ops {
struct OperationContext;
}

// The initial master-data loads written into the company's remittance folder: products,
// vehicles and customers in the route planner's format, apart from any sending. The marks the
// loads read are collected into their scratch keys first (ops/cargainicial.h).
namespace remessa {

// The errors shown when a load runs with no row marked: the products list's and the vehicles'
// (the latter also under Ravex, whose vehicles go to its web service).
QString mensagemSemRegistroMarcado();
QString mensagemSemVeiculoMarcado();

// qryCargaInicialProduto: the active products whose material is of a family of scratch key 3
// and of a group of scratch key 4, once each, by description; the columns of the Pathfind
// products file.
QString sqlCargaInicialProduto();
// qryRemessaVeiculo: the active vehicles of scratch key 2 (NUMERO_PLACA without blanks, CODIGO,
// SITUACAO, CAPACIDADE_CARGA, CAPACIDADE_M3), once each, by plate.
QString sqlRemessaVeiculo();

// "REMESSA_VEICULO", 71 characters a vehicle; gives the file's full path. The progress panel is
// hidden at the end, whatever the end; the user is told once the file is in place.
QString GeraRemessaVeiculo(const ops::OperationContext& ctx, const QString& pasta);
// "REMESSA_PRODUTO" in its Roadnet form, "CODIGO;DESCRICAO;" a product; gives the file's full path.
QString GeraRemessaProdutoRoadnet(const ops::OperationContext& ctx, const QString& pasta);

// The whole loads: the layout must offer the load and the company have a remittance folder; the
// products and vehicles loads need at least one mark (QUANTIDADE_MARCADA, as the collection
// gave it). Each gives the files written, none when a message stopped it, and hides the progress
// panel at its end, whatever the end.
std::vector<QString> cargaProdutos(const ops::OperationContext& ctx, int quantidadeMarcada);
// Not under Ravex, whose vehicles go to its web service one by one.
std::vector<QString> cargaVeiculos(const ops::OperationContext& ctx, int quantidadeMarcada);
// The customers of the company's orders of the period.
std::vector<QString> cargaClientes(const ops::OperationContext& ctx, QDate inicial, QDate final_);

} // namespace remessa
