/*
 * Turns three buttons into web-service runs. The constructor binds the memo and wires the buttons,
 * and the first show reads the company's parameters. Each button then passes its action word and
 * dispatcher to executa, which builds a session from the form's fields. The company must be set
 * before that first show, and a button pressed earlier would run on default parameters.
 */
#include "services/tf_integracaomonitoramentoviagens.h"

#include "ui/common/errorhandler.h"
#include "webservices/despachantes.h"

#include <QPushButton>

TF_IntegracaoMonitoramentoViagens::TF_IntegracaoMonitoramentoViagens(dbengine::Database& database,
                                                                     net::HttpTransport& http, QWidget* parent)
    : QDialog(parent)
    , database_(database)
    , cliente_(http) {
    setupUi(this);
    // memoRetorno exists only after setupUi, so the adapter is built here; executa dereferences it
    // without a check.
    memo_.emplace(*memoRetorno);
    setObjectName(QStringLiteral("F_IntegracaoMonitoramentoViagens"));
    ui::connectHandler(btnEnviaPedidos, &QPushButton::clicked, this,
                       &TF_IntegracaoMonitoramentoViagens::btnEnviaPedidosClick);
    ui::connectHandler(btnProcessaRetorno, &QPushButton::clicked, this,
                       &TF_IntegracaoMonitoramentoViagens::btnProcessaRetornoClick);
    ui::connectHandler(btnEnviaCarga, &QPushButton::clicked, this,
                       &TF_IntegracaoMonitoramentoViagens::btnEnviaCargaClick);
}

void TF_IntegracaoMonitoramentoViagens::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Shown modeless for the run and again modally for reading: the parameters are read once.
    if (!parametrosLidos_) {
        // Set before the read, so a read that fails is not repeated at the next show.
        parametrosLidos_ = true;
        ui::runHandler(this, [this] { FormShow(); });
    }
}

void TF_IntegracaoMonitoramentoViagens::FormShow() {
    // A company changed later keeps the old parameters until FormShow runs again.
    parametros_ = webservices::leParametrosIntegracao(database_, vCodigoEmpresa);
    vIdApi = webservices::idApiDoLayout(parametros_);
}

void TF_IntegracaoMonitoramentoViagens::btnEnviaPedidosClick() {
    executa(webservices::acaoEnviaPedido, webservices::OperacaoEnviaPedido);
}

void TF_IntegracaoMonitoramentoViagens::btnProcessaRetornoClick() {
    executa(webservices::acaoProcessaRetorno, webservices::OperacaoRoteirizadorRetorno);
}

void TF_IntegracaoMonitoramentoViagens::btnEnviaCargaClick() {
    executa(webservices::acaoEnviaCarga, webservices::OperacaoEnviaCarga);
}

void TF_IntegracaoMonitoramentoViagens::executa(const QString& acao, const Despachante& despachante) {
    actionButton = acao;
    // Built anew from the fields at each press, so vCodigoVeiculo can change between runs without
    // another show.
    webservices::SessaoIntegracao sessao{database_, cliente_, *memo_, estado_};
    sessao.codigoEmpresa = vCodigoEmpresa;
    sessao.sequencialPedido = vSequencialPedido;
    sessao.codigoVeiculo = vCodigoVeiculo;
    // The dispatcher catches what ends its run and logs it; only the database or the memo failing
    // underneath could still escape, and that reaches the error form.
    despachante(sessao, parametros_);
}
