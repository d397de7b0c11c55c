#pragma once

#include "services/memotela.h"
#include "ui_tf_integracaomonitoramentoviagens.h"
#include "webservices/clienteintegracao.h"
#include "webservices/estadointegracao.h"
#include "webservices/parametrosintegracao.h"
#include "webservices/sessaointegracao.h"

#include <QDialog>
#include <functional>
#include <optional>

namespace dbengine {
class Database;
}
namespace net {
class HttpTransport;
}

// "Integração Monitoramento de Viagens": the screen a web-service run is watched on. Its caller
// creates it for one run, sets the company (and the order, for sending one), hides the manifest
// and operation panels, shows it, presses one of its hidden buttons in code and then shows it
// modally so the user reads the memo; the screen keeps nothing between runs. The runs themselves
// are the web-service library's; the screen only renders their memo in memoRetorno.
class TF_IntegracaoMonitoramentoViagens : public QDialog, public Ui_TF_IntegracaoMonitoramentoViagensBody {
    Q_OBJECT
public:
    TF_IntegracaoMonitoramentoViagens(dbengine::Database& database, net::HttpTransport& http,
                                      QWidget* parent = nullptr);

    // Set by the caller before the screen is shown (the vehicle: before each fleet run).
    int vCodigoEmpresa = 0;
    double vSequencialPedido = 0;
    int vCodigoVeiculo = 0; // the vehicle a fleet run registers (CODIGO of the vehicle list)

    // Set when the screen is shown: the registry account of the company's layout (0 for none).
    qint64 vIdApi = 0;
    // The action word of the button that started the last run.
    QString actionButton;

    const webservices::ParametrosIntegracao& parametros() const { return parametros_; }
    const webservices::EstadoIntegracao& estado() const { return estado_; }
    const MemoTela& memo() const { return *memo_; }

    // Opens the company's web-service parameters and takes the account of its layout.
    void FormShow();

    void btnEnviaPedidosClick();
    void btnProcessaRetornoClick();
    void btnEnviaCargaClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    using Despachante = std::function<bool(webservices::SessaoIntegracao&, const webservices::ParametrosIntegracao&)>;
    // One run: the action word recorded, the last failure forgotten, the dispatcher called.
    void executa(const QString& acao, const Despachante& despachante);

    dbengine::Database& database_;
    webservices::ClienteIntegracao cliente_;
    std::optional<MemoTela> memo_; // over memoRetorno, once the form is set up
    webservices::EstadoIntegracao estado_;
    webservices::ParametrosIntegracao parametros_;
    bool parametrosLidos_ = false;
};
