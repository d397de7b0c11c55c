#pragma once

#include "dbengine/dataset.h"

#include <QString>
#include <functional>
#include <optional>
#include <variant>

namespace dbengine {
class Database;
}
namespace net {
class HttpTransport;
}

// The check of customers against the state tax registry (SEFAZ) before the pending orders are
// sent. The registry is reached through the Manager eDoc server of the company's invoice module,
// whose address and credentials are the company's row of VORTA_NFE.PARAMETROS. Answers are kept
// for a day in VORTA.CACHE_CADASTRO, shared by every session.
namespace ops {

struct OperationContext;

// What the registry answered for one customer; every field is text.
struct TXMLCadastro {
    QString XML;              // the answer as received
    QString SituacaoRetorno;  // cStat
    QString MotivoRetorno;    // xMotivo, or the text of what went wrong
    QString SituacaoCadastro; // cSit
    QString Nome;             // xNome
    QString Fantasia;         // xFant
    QString CNPJ;
    QString IE;
    QString Endereco; // xLgr, then ", " and xCpl when there is one
    QString Numero;   // nro
    QString Bairro;   // xBairro
    QString Cidade;
    QString UF;
    QString CEP;
    QString RegimeApuracao; // xRegApur
    QString CNAE;
};

// The text between the first "<TAG>" and the first "</TAG>" of XML when both occur; else empty.
QString GetValueTag(const QString& sTag, const QString& sXML);
// Whether SUBSTRING occurs in STRING (case matters).
bool FindString(const QString& sSubString, const QString& sString);
// Named (&eacute;) and numeric (&#233; &#xE9;) HTML entities replaced by their characters, in one
// pass; an unknown entity stays as written.
QString decodeHtmlEntities(const QString& text);

// Results of ConsultaCNPJ.
constexpr int CadastroHabilitado = 0;
constexpr int CadastroNaoHabilitado = 1;
constexpr int SemResposta = -1;

// What reading an answer may need from the database: the city of an IBGE code in a state, and the
// customer's state registration (digits only) when the answer has several registrations.
struct ConsultasDoCadastro {
    std::function<QString(const QString& codigoIbge, const QString& uf)> cidade;
    std::function<QString()> inscricaoCliente;
};

struct LeituraCadastro {
    TXMLCadastro cadastro;
    int resultado = SemResposta;
};

// The record and the result of one answer of the Manager eDoc, with no request and no write: an
// exception reported by the server (-1, its text as MotivoRetorno), one registration ("111": 0
// when enabled, else 1), several ("112": the first enabled block or the customer's own
// registration), anything else -1. XML is the answer as given.
LeituraCadastro leRespostaCadastro(const QString& xml, const ConsultasDoCadastro& consultas);

// Why a query got no answer from the Manager eDoc.
struct FalhaConsulta {
    enum class Motivo {
        SemConexao,           // refused, or the host is unknown
        TempoEsgotado,        // no whole answer within the read time-out
        CredenciaisRecusadas, // HTTP 401 or 403
        RespostaGrande,       // longer than the bound on answers; dropped unread
        Outra,                // another HTTP status (a redirect too), an answer cut short, TLS
    };
    Motivo motivo = Motivo::Outra;
    QString detalhe; // the transport's message or the status, with the address; never a secret

    // Whether every later query would fail the same way, so that none is sent again.
    bool servidorIndisponivel() const {
        return motivo == Motivo::SemConexao || motivo == Motivo::TempoEsgotado ||
               motivo == Motivo::CredenciaisRecusadas;
    }
};

// The registry query for one customer at a time, an operation of the context it is given. The
// connection settings are those of the company whose invoice module serves the check (on the
// screen, the host session's current company, whatever company the orders belong to), read on
// every query.
class ConsultaCadastro {
public:
    static constexpr int readTimeoutPadraoMs = 12000;
    // A real answer is a few KB; a longer one is no answer and is never kept.
    static constexpr qint64 tamanhoMaximoResposta = 1024 * 1024;

    ConsultaCadastro(const OperationContext& ctx, net::HttpTransport& http, int empresaNfe);
    virtual ~ConsultaCadastro() = default;
    ConsultaCadastro(const ConsultaCadastro&) = delete;
    ConsultaCadastro& operator=(const ConsultaCadastro&) = delete;

    TXMLCadastro XMLCadastro;
    int Resultado = SemResposta;
    // How long the Manager eDoc may take to answer.
    int readTimeoutMs = readTimeoutPadraoMs;

    // Clears XMLCadastro; the result goes back to -1.
    void Inicializa(int CodigoEmpresa);
    // Queries the registry for the customer CNPJ in state UF and fills XMLCadastro: 0 enabled,
    // 1 not enabled, -1 no usable answer (no settings, no answer, an exception reported by the
    // server, or a status other than one or several registrations found).
    // Once the server could not be reached (refused, timed out) or refused the credentials, later
    // queries are not sent: they give -1 at once with the same failure (a cached answer is still
    // used), until retomaServidor.
    virtual int ConsultaCNPJ(int CodigoEmpresa, const QString& CNPJ, const QString& UF);

    // Why the last query got no answer from the server; empty when it got one (or needed none).
    const std::optional<FalhaConsulta>& falha() const { return falha_; }
    // The next query is sent again, whatever the earlier ones met.
    void retomaServidor();

private:
    struct Parametros;
    // The answer's text, or why there is none.
    std::variant<QString, FalhaConsulta> resposta(const Parametros& parametros, const QString& cnpj,
                                                  const QString& uf);
    QString respostaGuardada(const QString& cnpj, const QString& uf);
    void guardaResposta(const QString& cnpj, const QString& uf, const QString& xml);
    int semResposta(const FalhaConsulta& falha);

    dbengine::Database& database_;
    net::HttpTransport& http_;
    int empresaNfe_;
    std::optional<FalhaConsulta> falha_;
    std::optional<FalhaConsulta> indisponivel_;
};

// The result list of the check (memPedidos): PEDIDO, CLIENTE, SITUACAO, BLOQUEADO, COR, empty.
dbengine::DataSet novaListaConsulta();

// Whether the pending list has an order the check must look at: CONSULTA_SEFAZ above 0 and
// SELECIONADO = 1.
bool precisaConsultarSefaz(const dbengine::DataSet& pendentes);

// The check over the pending list: every selected order whose category asks for it is looked
// at, its customer queried (legal entities only), the occurrence, block history and the order's
// SITUACAO_SINTEGRA written, one line appended to RESULTADO, and blocked orders unmarked
// (SELECIONADO = 0) in PENDENTES. An error while checking one order marks its line
// "***ERRO NA CONSULTA A SEFAZ***" and the check goes on; what was written stays. Orders whose
// query got no answer from the server (unreachable, wrong credentials, an oversized or broken
// answer) count as answered without use (-1); the check then ends with one warning that says how
// many and why.
void consultarDadosSefaz(const OperationContext& ctx, ConsultaCadastro& consulta,
                         dbengine::DataSet& pendentes, dbengine::DataSet& resultado);

} // namespace ops
