#pragma once

#include "dbengine/dataset.h"

#include <QString>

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

// The registry query for one customer at a time. The connection settings are read on every
// query, for the session's current company.
class ConsultaCadastro {
public:
    static constexpr int readTimeoutPadraoMs = 12000;

    ConsultaCadastro(dbengine::Database& database, net::HttpTransport& http);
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
    virtual int ConsultaCNPJ(int CodigoEmpresa, const QString& CNPJ, const QString& UF);

private:
    struct Parametros;
    QString resposta(const Parametros& parametros, const QString& cnpj, const QString& uf);
    QString respostaGuardada(const QString& cnpj, const QString& uf);
    void guardaResposta(const QString& cnpj, const QString& uf, const QString& xml);
    int avaliaResposta(const QString& cnpj);

    dbengine::Database& database_;
    net::HttpTransport& http_;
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
// "***ERRO NA CONSULTA A SEFAZ***" and the check goes on; what was written stays.
void consultarDadosSefaz(const OperationContext& ctx, ConsultaCadastro& consulta,
                         dbengine::DataSet& pendentes, dbengine::DataSet& resultado);

} // namespace ops
