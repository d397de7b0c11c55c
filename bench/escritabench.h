#pragma once

// What a remittance writer needs in a benchmark: the company routing under a layout into a
// temporary folder (its parameters back afterwards), a user who answers Yes, no progress shown and
// the default workstation settings.
#include "benchdata.h"
#include "operations/companycontext.h"
#include "operations/operationcontext.h"
#include "operations/progress.h"
#include "remittance/estacao.h"
#include "ui/interaction/interaction.h"

#include <QTemporaryDir>

namespace bench {

struct UsuarioQueAceita : ui::ScriptedInteraction {
    UsuarioQueAceita() { defaultAnswer = ui::Button::Yes; }
};

class EscritaBench {
public:
    EscritaBench(dbengine::Database& database, int empresa, int layout)
        : parametros_(database, empresa, layout, pasta_.path())
        , company_(ops::loadCompanyContext(database, empresa))
        , guard_(usuario_)
        , ctx_{database, usuario_, progresso_, company_} {}

    const ops::OperationContext& ctx() const { return ctx_; }
    QString pasta() const { return pasta_.path(); }

private:
    QTemporaryDir pasta_;
    ParametrosEmpresa parametros_;
    ops::CompanyContext company_;
    UsuarioQueAceita usuario_;
    ui::InteractionGuard guard_;
    ops::NoProgress progresso_;
    remessa::EstacaoTemporaria estacao_{remessa::Estacao{}};
    ops::OperationContext ctx_;
};

} // namespace bench
