#pragma once

#include "dbengine/dataset.h"
#include "operations/operationcontext.h"
#include "remittance/registros.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// "Gerar": the marked orders of the pending or the sent list become the remittance of the
// company's route planner, and each order is recorded as sent.
namespace remessa {

// One sending: the list whose marks it reads and how the order lists are reloaded afterwards.
struct Envio {
    ops::OperationContext ctx;
    // The rows of the pending (or sent) list with the user's mark SELECIONADO.
    dbengine::DataSet& lista;
    // The rows the list's grid shows after the user's filter, in display order: the records are
    // collected from these. Marked rows hidden by a filter still reach the files of layouts 3 and
    // 5 through the scratch list, but get no bookkeeping row.
    std::vector<int> linhasExibidas;
    // Reloads the order lists ("Localizar"); may be empty.
    std::function<void()> recarregaListas;
    // Set once the lists were reloaded after the bookkeeping.
    bool listasRecarregadas = false;
    // The final paths of the files this sending wrote, in the order they were written (also after
    // an error: what was written stays in the folder).
    QStringList arquivosGravados{};
};

// The rows in the data set's order: what the command line and an unfiltered grid show.
std::vector<int> todasAsLinhas(const dbengine::DataSet& lista);

// The records of the marked rows among linhasExibidas, in display order, keyed as each layout
// keys them. Layouts 1 and 3 (and every code sent like 3): orders; layout 1 also its customers,
// one per customer code; layout 5: Roadnet orders; layout 2: orders and the customers due to be
// sent (first time "I", after a "P" row "A"; when REENVIO, every customer with "A").
ListaPedidosRoteirizador coletaPedidosRoteirizador(const Envio& envio);
ListaClientesRoteirizador coletaClientesRoteirizador(const Envio& envio);
ListaPedidosRoadnet coletaPedidosRoadnet(const Envio& envio);
struct RegistrosVisilog {
    ListaPedidosRastreador pedidos;
    ListaClientesRastreador clientes;
};
RegistrosVisilog coletaRegistrosVisilog(const Envio& envio, bool reenvio);

// Sends the marked rows of the pending list, after the user confirms. The sending is one
// transaction: it first claims the marked orders (no other sending can record them until it ends)
// and sends only those still pending then; when another sending took them all, it says so and
// stops. Its files are written under temporary names and put in place just before the commit
// (see PublicacaoArquivos). An operation ended by a message (no remittance folder, nothing marked,
// nothing left) throws EnvioInterrompido; other errors pass unchanged. After any error what was
// written and recorded before it is kept.
void EnviaPedidosPendentes(Envio& envio);
// The same for the sent list, sending its orders again (claimed the same way, all of them).
void ReenviaPedidosEnviados(Envio& envio);

// Records each order of the list as sent in FILE (update, else insert, one sequence value per
// record), in the transaction in progress or else in one of its own. After a failing record the
// records before it stay recorded and the error passes.
void GravaPedidoIntegracao(const ops::OperationContext& ctx, const ListaPedidosRoteirizador& pedidos,
                           const QString& nomeArquivo);
void GravaPedidoIntegracao(const ops::OperationContext& ctx, const ListaPedidosRoadnet& pedidos,
                           const QString& nomeArquivo);
void GravaPedidoIntegracao(const ops::OperationContext& ctx, const ListaPedidosRastreador& pedidos,
                           const QString& nomeArquivo);
// Records each customer of the list as sent in FILE.
void GravaClienteIntegracao(const ops::OperationContext& ctx, const ListaClientesRastreador& clientes,
                            const QString& nomeArquivo);

} // namespace remessa
