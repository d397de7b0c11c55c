#pragma once

#include "dbengine/dataset.h"
#include "operations/layout.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

namespace dbengine {
class Database;
}

// The initial master-data loads of the "Carga Inicial" page: which loads the company's layout
// offers, the lists the user marks from, and the scratch keys of VORTA.CLAUSULA_IN the marks are
// collected into before the loads' statements read them.
namespace ops {

enum class CargaInicial { Produtos, Veiculos, Clientes };

// Scratch keys of the loads (key 1 is the sending's marked orders).
inline constexpr int chaveVeiculos = 2;
inline constexpr int chaveFamilias = 3;
inline constexpr int chaveGrupos = 4;

// Roadnet loads products and customers, Ravex vehicles (through its web service), Pathfind all
// three; every other layout, and none, loads nothing.
bool cargaDisponivel(std::optional<Layout> layout, CargaInicial carga);
// The error shown for a load the company's layout does not offer.
QString mensagemCargaIndisponivel(CargaInicial carga);
// The question asked before the products or vehicles load runs ("Deseja gerar a carga inicial
// dos produtos selecionados?"); the customers load asks none (empty).
QString perguntaCarga(CargaInicial carga);

// qryProdutos: the active product groups with their families (CODIGO_GRUPO, GRUPO,
// CODIGO_FAMILIA, FAMILIA), by family and group.
QString sqlGruposCarga();
// qryVeiculos: the active vehicles (CODIGO, NUMERO_PLACA, UF_PLACA, MODELO, PROPRIETARIO,
// DENOMINACAO, ID_INTEGRACAO_RAVEX), by code.
QString sqlVeiculosCarga();
// Q_CargaIinicialCliente: the customers of the company's orders not cancelled whose date lies in
// the period, every delivery location of each customer a row of its own. Parameters
// :CODIGO_EMPRESA, :DATA_FATURAMENTO_INICIAL, :DATA_FATURAMENTO_FINAL; the date is the invoicing
// date when the company's ROTEIRIZAR_PEDIDOS_FILTRO is "F", else the issue date.
QString sqlClientesCarga();

// The values of sqlClientesCarga(): the company and the period, its last day included whole.
QList<QPair<QString, QVariant>> parametrosClientesCarga(int codigoEmpresa, QDate inicial, QDate final_);

dbengine::DataSet abreGruposCarga(dbengine::Database& db);
dbengine::DataSet abreVeiculosCarga(dbengine::Database& db);
dbengine::DataSet abreClientesCarga(dbengine::Database& db, int codigoEmpresa, QDate inicial, QDate final_);

// A marked row of the groups list.
struct GrupoCarga {
    int codigoFamilia = 0;
    int codigoGrupo = 0;
};

// Puts the families (key 3) and groups (key 4) of the marked rows into the scratch list, each
// key emptied first, and gives how many rows were marked. Families and groups are kept apart:
// the products load takes every product of any marked family with any marked group.
int ColetaGruposSelecionados(dbengine::Database& db, const std::vector<GrupoCarga>& marcados);
// Puts the marked vehicle codes into scratch key 2, emptied first, and gives how many.
int ColetaVeiculosSelecionados(dbengine::Database& db, const std::vector<int>& codigosMarcados);

} // namespace ops
