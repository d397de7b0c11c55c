// roteirizacao api-check: the opening of a web-service run without the screen: the company's
// web-service parameters, their validation and the login of its account, with the memo's lines
// printed as "[colour] text".
#include "cli.h"

#include "net/curlclient.h"
#include "operations/memo.h"
#include "session/datamodule.h"
#include "webservices/operacaointegracao.h"
#include "webservices/parametrosintegracao.h"

namespace cli {

int apiCheck(const QStringList& words) {
    const Arguments arguments(words, {}, {"--db", "--company"});
    const int company = requiredCompany(arguments);
    const auto connection = openHostDatabase(connectionTarget(arguments), "Data_Base");
    dbengine::Database& database = connection->database();

    net::CurlClient http(session::InstallationSettings::load().tlsOptions());
    webservices::ClienteIntegracao cliente(http);
    ops::MemoConsole memo;
    webservices::EstadoIntegracao estado;
    webservices::SessaoIntegracao sessao{database, cliente, memo, estado};
    const webservices::ParametrosIntegracao parametros = webservices::leParametrosIntegracao(database, company);
    return webservices::executaOperacao(sessao, parametros, {}) ? ExitOk : ExitError;
}

} // namespace cli
