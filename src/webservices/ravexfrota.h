#pragma once

#include "webservices/parametrosintegracao.h"
#include "webservices/sessaointegracao.h"

#include <QtGlobal>

namespace dbengine {
class Database;
}

namespace webservices {

// The Ravex fleet registration of one vehicle (CODIGO_EQUIPAMENTO sessao.codigoVeiculo): its type
// when Ravex does not know it yet, its owner's Ravex id (looked up by tax number when not stored)
// and then the vehicle itself unless it already has its Ravex id. Each id Ravex gives is stored.
// Runs after the run's validation and login, for account ID_API; a failed request ends the run
// with the silent abort. A vehicle that does not exist or has no type (a red line) and an owner
// Ravex does not know (a notice) end the run without sending the vehicle.
void EnviaVeiculoRavex(SessaoIntegracao& sessao, const ParametrosIntegracao& parametros, qint64 idApi);

// Whether vehicle CODIGO_VEICULO holds its Ravex id, that is, Ravex knows it.
bool veiculoConhecidoRavex(dbengine::Database& database, int codigoVeiculo);

} // namespace webservices
