#pragma once

#include "operations/configuracaovisilog.h"
#include "operations/respostasoap.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace net {
class HttpTransport;
struct HttpRequest;
} // namespace net

// The client of Visilog's route web service, a SOAP 1.1 service (document/literal, UTF-8) whose
// three operations take and give texts; the routes of a period come back as JSON text for the
// Visilog import. Every failure is an OperationError in Portuguese that never shows the
// password nor the authentication text.
namespace ops {

class CompanyContext;
struct OperationContext;

// The installation's settings; a missing, empty or malformed one is an OperationError naming it.
ConfiguracaoVisilog leConfiguracaoVisilog();

// The authentication text SeacAut: [{"AUT_CONTA":N,"AUT_LOCAL":"001","AUT_SENHA":"..","AUT_USUARIO":".."}],
// compact, the texts escaped as JSON strings.
QByteArray autenticacaoVisilog(qint64 conta, const QString& senha, const QString& usuario);

// An answer starting with "T" loses its first two characters ("T:[...]" gives "[...]", "T" and
// "Tx" give ""); any other answer stays as it is.
QString semPrefixoVisilog(const QString& resposta);

// The proxy of the service at one URL.
class ServicoVisilog {
public:
    ServicoVisilog(net::HttpTransport& http, QString url);

    int tempoLimiteMs = 60000;         // how long one exchange may take
    qint64 tamanhoMaximo = 64LL << 20; // the longest answer body taken

    QString getRotasPer(const QString& SeacAut, const QString& Lote, const QString& status,
                        const QString& codRota, const QString& dateI, const QString& dateF);
    QString getRotas(const QString& SeacAut, const QString& Lote, const QString& status,
                     const QString& codRota, const QString& date);
    QString deletePedidosLote(const QString& SeacAut, const QString& Lote, const QString& Justificativa);

    const QString& url() const { return url_; }

private:
    using Parametros = QList<QPair<QString, QString>>;
    // Sends OPERACAO with PARAMETROS in contract order (the first is SeacAut) and gives the result.
    QString chama(const QString& operacao, const Parametros& parametros);

    net::HttpTransport& http_;
    QString url_;
};

// The proxy. Without the description, ENDERECO (or, when empty, the configured address) is its
// URL; with it, ENDERECO?wsdl is fetched and the URL is the soap:address of the service
// VisiLog_Rotas_PRO_WS, port VisiLog_Rotas_PRO_WSSoap (http or https only).
ServicoVisilog ObtemServicoVisilog(net::HttpTransport& http, bool usaDescricao, const QString& endereco = {});

// The address of the service in a WSDL description; an OperationError when it has none.
QString enderecoDaDescricaoVisilog(const QByteArray& wsdl);

// The routes text of the period: the settings checked first, SeacAut from CONTA_VISILOG and the
// company's SENHA_WS_VISILOG and USUARIO_WS_VISILOG, getRotasPer with Lote, status and codRota
// empty and the two dates as given (dd/mm/yyyy), and the "T" prefix taken off. "[]": no route.
QString ConsultaRotasVisilog(const OperationContext& contexto, net::HttpTransport& http,
                             const QString& dataInicial, const QString& dataFinal);

// TEXT with the company's Visilog password, in every form an answer may echo it, replaced by "***":
// for messages that quote what the service answered.
QString semCredenciaisVisilog(const CompanyContext& empresa, const QString& texto);

// A SOAP answer of OPERACAO read: the text of its OPERACAOResult (empty when it is left out), or
// the fault's faultstring. An OperationError when it is neither.
RespostaSoap leRespostaSoap(const QByteArray& xml, const QString& operacao);

} // namespace ops
