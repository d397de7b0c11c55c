// roteirizacao sefaz: the registry query of one customer, as the check before sending runs it.
#include "cli.h"

#include "dbengine/database.h"
#include "dbengine/query.h"
#include "net/curlclient.h"
#include "operations/companycontext.h"
#include "operations/consultasefaz.h"
#include "operations/operationcontext.h"
#include "operations/progress.h"
#include "session/datamodule.h"
#include "session/sessionutils.h"

#include <QTextStream>

namespace cli {

namespace {

// Each tab, line feed and carriage return becomes one space, so a value stays on its own line and
// the tab remains the separator. A CR LF pair gives two spaces.
QString oneLine(QString text) {
    return text.replace('\t', ' ').replace('\n', ' ').replace('\r', ' ');
}

void printCadastro(int resultado, const ops::TXMLCadastro& cadastro) {
    QTextStream out(stdout);
    out << "resultado\t" << resultado << '\n';
    // The pointers refer to the strings inside cadastro, and the order of this array is the order
    // of the output lines.
    const std::pair<const char*, const QString*> fields[] = {
        {"SituacaoRetorno", &cadastro.SituacaoRetorno},
        {"MotivoRetorno", &cadastro.MotivoRetorno},
        {"SituacaoCadastro", &cadastro.SituacaoCadastro},
        {"Nome", &cadastro.Nome},
        {"Fantasia", &cadastro.Fantasia},
        {"CNPJ", &cadastro.CNPJ},
        {"IE", &cadastro.IE},
        {"Endereco", &cadastro.Endereco},
        {"Numero", &cadastro.Numero},
        {"Bairro", &cadastro.Bairro},
        {"Cidade", &cadastro.Cidade},
        {"UF", &cadastro.UF},
        {"CEP", &cadastro.CEP},
        {"RegimeApuracao", &cadastro.RegimeApuracao},
        {"CNAE", &cadastro.CNAE},
        {"XML", &cadastro.XML},
    };
    for (const auto& [name, value] : fields)
        out << name << '\t' << oneLine(*value) << '\n';
}

} // namespace

int sefaz(const QStringList& words) {
    const Arguments arguments(words, {}, {"--db", "--company", "--cnpj", "--uf"});
    const int company = requiredCompany(arguments);
    const QString cnpj = arguments.option("--cnpj", {}).trimmed();
    if (cnpj.isEmpty())
        throw UsageError{"--cnpj X is required"};
    // Trimming and upper case come before the length test, so " sp " is accepted as SP.
    const QString uf = arguments.option("--uf", {}).trimmed().toUpper();
    if (uf.size() != 2)
        throw UsageError{"--uf takes the two letters of a state"};

    const auto connection = openHostDatabase(connectionTarget(arguments), "Data_Base");
    dbengine::Database& database = connection->database();
    const ops::CompanyContext empresa = ops::requireCompany(database, company);
    // The session works for the company, as the host's does for the one it has chosen.
    session::DefineEmpresaSessao(database, company);

    // The send command passes its --yes flag here; this command has no such option, hence the
    // fixed false.
    ConsoleInteraction console(false);
    // Declared after console, so it is destroyed first and does not outlive the object it was
    // given.
    const ui::InteractionGuard guard(console);
    ops::NoProgress progress;
    const ops::OperationContext ctx{database, console, progress, empresa};
    net::CurlClient http(session::InstallationSettings::load().tlsOptions());
    // The company's own invoice settings serve its query.
    ops::ConsultaCadastro consulta(ctx, http, company);
    // The call leaves the customer's data in consulta.XMLCadastro, so the printing has to come
    // after it.
    const int resultado = consulta.ConsultaCNPJ(company, cnpj, uf);
    printCadastro(resultado, consulta.XMLCadastro);
    // The exit code depends on the XML alone: the lines above are printed either way, and an empty
    // XML gives ExitError whatever resultado holds.
    return consulta.XMLCadastro.XML.isEmpty() ? ExitError : ExitOk;
}

} // namespace cli
