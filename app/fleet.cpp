// roteirizacao fleet: the Ravex registration of vehicles without the screen, one web-service run
// per vehicle as the monitoring screen's vehicle run does, with the memo's lines printed as
// "[colour] text".
#include "cli.h"

#include "dbengine/errors.h"
#include "net/curlclient.h"
#include "operations/companycontext.h"
#include "operations/memo.h"
#include "session/datamodule.h"
#include "webservices/despachantes.h"
#include "webservices/parametrosintegracao.h"
#include "webservices/ravexfrota.h"

#include <vector>

namespace cli {

namespace {

// The vehicle codes of --vehicles, in the order given.
std::vector<int> vehicleCodes(const Arguments& arguments) {
    const std::optional<QString> text = arguments.option("--vehicles");
    if (!text)
        throw UsageError{"--vehicles C[,C...] is required"};
    std::optional<std::vector<int>> codes = positiveCodes(*text);
    if (!codes)
        throw UsageError{"--vehicles takes vehicle codes separated by commas, not " +
                         dbengine::shownValue(*text)};
    return std::move(*codes);
}

} // namespace

int fleet(const QStringList& words) {
    // --yes is taken as the other sending commands take it; the registration asks no question.
    const Arguments arguments(words, {"--yes"}, {"--db", "--company", "--vehicles"});
    const int company = requiredCompany(arguments);
    const std::vector<int> vehicles = vehicleCodes(arguments);
    const auto connection = openHostDatabase(connectionTarget(arguments), "Data_Base");
    dbengine::Database& database = connection->database();
    if (ops::requireCompany(database, company).layout() != ops::Layout::Ravex)
        throw ops::OperationError(
            QStringLiteral("company %1 does not use the Ravex 2.0 layout (LAYOUT_EXPORTACAO_DADOS 4): "
                           "its vehicles are not registered with Ravex")
                .arg(company));

    return registerVehiclesWithRavex(database, company, vehicles);
}

int registerVehiclesWithRavex(dbengine::Database& database, int company, const std::vector<int>& vehicles) {
    // One client for every run: the token of the first login is reused by the next runs.
    net::CurlClient http(session::InstallationSettings::load().tlsOptions());
    webservices::ClienteIntegracao cliente(http);
    ops::MemoConsole memo;
    const webservices::ParametrosIntegracao parametros = webservices::leParametrosIntegracao(database, company);
    bool todosConhecidos = true;
    for (const int vehicle : vehicles) {
        webservices::EstadoIntegracao estado;
        webservices::SessaoIntegracao sessao{database, cliente, memo, estado};
        sessao.codigoEmpresa = company;
        sessao.codigoVeiculo = vehicle;
        webservices::OperacaoEnviaCarga(sessao, parametros);
        todosConhecidos = webservices::veiculoConhecidoRavex(database, vehicle) && todosConhecidos;
    }
    return todosConhecidos ? ExitOk : ExitError;
}

} // namespace cli
