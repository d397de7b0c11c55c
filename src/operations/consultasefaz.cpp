/*
 * Looks up the tax registration of the customers of pending orders and records the outcome on each
 * order. consultarDadosSefaz walks the marked rows; for a legal entity it has ConsultaCadastro
 * fetch the answer, from the stored copies or from the Manager eDoc server, and leRespostaCadastro
 * turns the XML into fields and a result code. That code picks the records written and the line
 * shown. Failures to get an answer are gathered over the run and told once at the end. The query
 * object remembers an unavailable server between orders, so it must be reset before each run.
 */
#include "operations/consultasefaz.h"

#include "dbengine/database.h"
#include "dbengine/query.h"
#include "net/http.h"
#include "operations/operationcontext.h"
#include "operations/transaction.h"
#include "session/sessionutils.h"
#include "ui/interaction/interaction.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <pugixml.hpp>

#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <variant>

namespace ops {

namespace {

// The inner join means a company without its EMPRESA row yields nothing either, and ConsultaCNPJ
// then treats the settings as not configured.
const char* const sqlParametros = R"(
SELECT P.EDOC_HOST, P.EDOC_PORTA, P.EDOC_GRUPO, P.EDOC_USUARIO, P.EDOC_SENHA, E.CGC
  FROM VORTA_NFE.PARAMETROS P
  JOIN VORTA_FIS.EMPRESA E ON E.CODIGO_EMPRESA = P.CODIGO_EMPRESA
 WHERE P.CODIGO_EMPRESA = :CODIGO_EMPRESA)";

// Newest first, because respostaGuardada takes the first row that holds a status.
const char* const sqlCacheLe = R"(
SELECT XML FROM VORTA.CACHE_CADASTRO
 WHERE CNPJ = :CNPJ AND UF = :UF AND DATA >= :DESDE
 ORDER BY DATA DESC)";

// Compares digits with digits: the caller strips punctuation from the number it binds. The order
// by code makes the lowest code come first when several customers share a number.
const char* const sqlInscricaoCliente = R"(
SELECT INSCRICAO_ESTADUAL FROM VORTA_FIN.CLIENTE
 WHERE VORTA.SO_NUMERO(CGC) = :CGC
 ORDER BY CODIGO_CLIENTE)";

const char* const sqlOcorrencia = R"(/*PRG #9001*/ INSERT INTO VORTA_FIN.OCORRENCIA_CLIENTE
  (SEQUENCIAL_OCORRENCIA_CLIENTE, CODIGO_CLIENTE, DATA, TIPO_CONSULTA, TIPO_OCORRENCIA, HISTORICO,
   DATA_CRIACAO, USUARIO, NOME_ARQUIVO, ARQUIVO)
VALUES (:SEQUENCIAL, :CODIGO_CLIENTE, SYSDATE, 'Z', 0, :HISTORICO, SYSDATE, :USUARIO, :NOME_ARQUIVO, :ARQUIVO))";

const char* const sqlBloqueio = R"(/*PRG #9001*/ INSERT INTO VORTA_FIN.HISTORICO_BLOQUEIO_CLIENTE
  (ID_HISTORICO_BLOQUEIO, DATA, MOTIVO, TIPO, CODIGO_CLIENTE, USUARIO, TIPO_MOTIVO)
VALUES (:ID, SYSDATE, 'NEGATIVADO - INATIVO NA SEFAZ', 'B', :CODIGO_CLIENTE, :USUARIO, 7))";

const char* const sqlSituacaoPedido =
    "UPDATE VORTA_VEN.PEDIDO SET SITUACAO_SINTEGRA = :SITUACAO WHERE SEQUENCIAL_PEDIDO = :PEDIDO";

// Counted in QString characters. A longer answer is still used, just not stored.
constexpr int tamanhoMaximoGuardado = 4000;

// Keeps the digits in their order: "12.345-678" gives "12345678", and a text without digits gives
// an empty one.
QString somenteDigitos(const QString& text) {
    QString digits;
    for (const QChar c : text)
        if (c.isDigit())
            digits += c;
    return digits;
}

// The names of Latin-1 characters 160..255, in order.
constexpr std::array<const char*, 96> entidadesLatin1{
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",
    "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",
    "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12",
    "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
    "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde",
    "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",
    "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",
    "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
    "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

// Built on the first call and shared from then on. Names are case-sensitive, as they must be:
// "Ccedil" and "ccedil" are different letters.
const QHash<QString, char32_t>& entidadesNomeadas() {
    static const QHash<QString, char32_t> table = [] {
        QHash<QString, char32_t> names{{"amp", U'&'},         {"lt", U'<'},         {"gt", U'>'},
                                       {"quot", U'"'},        {"apos", U'\''},      {"ndash", U'\u2013'},
                                       {"mdash", U'\u2014'},  {"lsquo", U'\u2018'}, {"rsquo", U'\u2019'},
                                       {"ldquo", U'\u201C'},  {"rdquo", U'\u201D'}, {"euro", U'\u20AC'},
                                       {"hellip", U'\u2026'}, {"bull", U'\u2022'},  {"trade", U'\u2122'}};
        // The position gives the code, so an entry added or removed in the array would shift the
        // rest: "Ccedil" is at index 39, and 160 + 39 = 199 is "Ç".
        for (std::size_t i = 0; i < entidadesLatin1.size(); ++i)
            names.insert(QString::fromLatin1(entidadesLatin1[i]), char32_t(160 + i));
        return names;
    }();
    return table;
}

// Takes the name without "&" and ";" and gives its character, or nothing when it is unknown, in
// which case the caller leaves the text as it stands. "#231" and "#xE7" both give "ç".
std::optional<char32_t> entidade(const QString& nome) {
    if (nome.startsWith('#')) {
        const bool hex = nome.size() > 1 && (nome[1] == 'x' || nome[1] == 'X');
        bool ok = false;
        const uint code = nome.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
        // Refuses what is not a character: zero, numbers beyond the Unicode range, and the
        // surrogate halves D800 to DFFF, which mean nothing alone.
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return std::nullopt;
        return char32_t(code);
    }
    const auto found = entidadesNomeadas().constFind(nome);
    if (found == entidadesNomeadas().constEnd())
        return std::nullopt;
    return *found;
}

// XML names without their namespace prefix.
bool nomeLocal(const pugi::xml_node& node, const char* name) {
    const char* full = node.name();
    const char* colon = std::strchr(full, ':');
    // "ns2:infCad" and "infCad" both match "infCad"; upper and lower case still differ.
    return std::strcmp(colon ? colon + 1 : full, name) == 0;
}

// find_node goes down through all levels below PARENT, depth first, without testing PARENT itself.
// When nothing matches it gives a null node, which tests false.
pugi::xml_node primeiro(const pugi::xml_node& parent, const char* name) {
    return parent.find_node([name](const pugi::xml_node& node) {
        return node.type() == pugi::node_element && nomeLocal(node, name);
    });
}

// The text of the first element NAME under PARENT; empty when there is none.
QString texto(const pugi::xml_node& parent, const char* name) {
    // pugixml allows text() on a null node and returns an empty string, so a missing element needs
    // no check here.
    return QString::fromUtf8(primeiro(parent, name).text().get());
}

// Collects the registrations in document order. Only direct children of infCons count; without an
// infCons the document's top level is searched instead, so an answer whose root is infCad still
// gives one block.
std::vector<pugi::xml_node> blocosCadastro(const pugi::xml_document& document) {
    std::vector<pugi::xml_node> blocks;
    const pugi::xml_node infCons = primeiro(document, "infCons");
    const pugi::xml_node where = infCons ? infCons : pugi::xml_node(document);
    for (const pugi::xml_node child : where.children())
        if (child.type() == pugi::node_element && nomeLocal(child, "infCad"))
            blocks.push_back(child);
    return blocks;
}

QString cidadePorCodigo(const QString& codigoIbge, const QString& uf) {
    return session::BuscaValor("VORTA_FIN.CIDADE", "DESCRICAO", "CODIGO_MUNICIPIO_IBGE", codigoIbge,
                               "UF = :UF", {{"UF", uf}})
        .toString();
}

// Fills the registration fields of RECORD from one infCad block.
void preencheCadastro(TXMLCadastro& record, const pugi::xml_node& bloco, const ConsultasDoCadastro& consultas) {
    // Each field set here is assigned anew, with empty text for a missing element, so filling the
    // same record from a second block leaves nothing of the first. The status, reason and raw XML
    // of the answer are not touched.
    record.SituacaoCadastro = texto(bloco, "cSit");
    record.Nome = decodeHtmlEntities(texto(bloco, "xNome"));
    record.Fantasia = decodeHtmlEntities(texto(bloco, "xFant"));
    record.CNPJ = texto(bloco, "CNPJ");
    record.IE = texto(bloco, "IE");
    record.Endereco = decodeHtmlEntities(texto(bloco, "xLgr"));
    const QString complemento = decodeHtmlEntities(texto(bloco, "xCpl"));
    // Joined to the street, not kept apart: "RUA A" with "SALA 2" becomes "RUA A, SALA 2". The
    // house number stays in its own field.
    if (!complemento.isEmpty())
        record.Endereco += ", " + complemento;
    record.Numero = texto(bloco, "nro");
    record.Bairro = decodeHtmlEntities(texto(bloco, "xBairro"));
    record.UF = texto(bloco, "UF");
    record.CEP = somenteDigitos(texto(bloco, "CEP"));
    record.RegimeApuracao = texto(bloco, "xRegApur");
    record.CNAE = texto(bloco, "CNAE");
    const pugi::xml_node municipio = primeiro(bloco, "xMun");
    record.Cidade = municipio ? decodeHtmlEntities(QString::fromUtf8(municipio.text().get())) : QString();
    const pugi::xml_node codigoMunicipio = primeiro(bloco, "cMun");
    // A missing, empty or "-" city name is looked up by its municipality code. The lookup also
    // takes the state, so record.UF has to be filled before this point.
    if ((record.Cidade.isEmpty() || record.Cidade == u"-") && codigoMunicipio)
        record.Cidade = consultas.cidade(QString::fromUtf8(codigoMunicipio.text().get()), record.UF);
}

// Both spellings are tested because the search is case-sensitive: "EXCEPTION" is not found inside
// "EspdManNFeException".
bool temMarcaDeExcecao(const QString& answer) {
    return FindString("EXCEPTION", answer) || FindString("EspdManNFeException", answer);
}

QString semMarcasDeExcecao(QString answer) {
    // The longer mark goes first. Removal ignores case, so taking out "EXCEPTION" first would cut
    // "EspdManNFeException" down to "EspdManNFe" and leave that in the message.
    // "EXCEPTION|EspdManNFeException;Falha" ends as "Falha".
    for (const char* mark : {"EspdManNFeException", "EXCEPTION", "|", ";"})
        answer.remove(QString::fromLatin1(mark), Qt::CaseInsensitive);
    return answer;
}

// A plain text test for the unprefixed tags. It decides both whether an answer is stored and
// whether a stored one is used.
bool temSituacaoRetorno(const QString& xml) {
    return FindString("<cStat>", xml) && FindString("</cStat>", xml);
}

// Translates the transport's error kinds into the reasons the user is told, keeping the error's
// text as detail.
FalhaConsulta falhaDeTransporte(const net::HttpError& error) {
    using Motivo = FalhaConsulta::Motivo;
    switch (error.kind()) {
    case net::HttpError::Kind::NotConnected:
        return {Motivo::SemConexao, QString::fromUtf8(error.what())};
    case net::HttpError::Kind::TimedOut:
        return {Motivo::TempoEsgotado, QString::fromUtf8(error.what())};
    case net::HttpError::Kind::TooLarge:
        // This case replaces the error's own message with one that names the limit, and builds it
        // as an HttpError so that its text comes from what() like the others.
        return {Motivo::RespostaGrande,
                QString::fromUtf8(net::HttpError(QStringLiteral("Resposta maior que %1 bytes, descartada")
                                                     .arg(ConsultaCadastro::tamanhoMaximoResposta),
                                                 error.url())
                                      .what())};
    case net::HttpError::Kind::Failed:
        break;
    }
    return {Motivo::Outra, QString::fromUtf8(error.what())}; // the address without credentials
}

} // namespace

// Returns what lies between the first opening and the first closing tag. In "<cStat>111</cStat>"
// the content runs from 7 to 10 and gives "111". A missing tag, an empty element or a closing tag
// that comes first gives an empty text, and an opening tag with attributes is not recognised.
QString GetValueTag(const QString& sTag, const QString& sXML) {
    const QString open = '<' + sTag + '>';
    const qsizetype start = sXML.indexOf(open);
    const qsizetype end = sXML.indexOf("</" + sTag + '>');
    if (start < 0 || end < 0)
        return {};
    const qsizetype from = start + open.size();
    return end > from ? sXML.mid(from, end - from) : QString();
}

// The text looked for comes first and the text searched second; upper and lower case differ.
bool FindString(const QString& sSubString, const QString& sString) {
    return sString.contains(sSubString);
}

// Decodes in one pass and does not look again at what it has produced: "&amp;lt;" becomes "&lt;",
// not "<".
QString decodeHtmlEntities(const QString& text) {
    if (!text.contains('&'))
        return text;
    QString decoded;
    decoded.reserve(text.size());
    qsizetype at = 0;
    while (at < text.size()) {
        // Without a ";" ahead this is -1 and the test below fails. The test also rejects "&;" and
        // names longer than 11 characters, so an "&" in running text does not swallow everything
        // up to a distant semicolon.
        const qsizetype semicolon = text[at] == '&' ? text.indexOf(';', at + 1) : -1;
        // Entity names are short; a lone "&" is text.
        if (semicolon > at + 1 && semicolon - at <= 12) {
            if (const auto code = entidade(text.mid(at + 1, semicolon - at - 1))) {
                // A code above FFFF takes two QChars, hence the conversion from UCS-4 instead of
                // appending a single QChar.
                decoded += QString::fromUcs4(&*code, 1);
                at = semicolon + 1;
                continue;
            }
        }
        // After an unknown entity just the "&" is copied and the scan goes on with the next
        // character, so a valid entity further along is still found.
        decoded += text[at++];
    }
    return decoded;
}

// Reads one answer without touching database or network itself; whatever it needs from outside
// comes through the functions in consultas. The raw text is kept in the record even when it is an
// exception message.
LeituraCadastro leRespostaCadastro(const QString& xml, const ConsultasDoCadastro& consultas) {
    LeituraCadastro leitura;
    TXMLCadastro& cadastro = leitura.cadastro;
    cadastro.XML = xml;
    // Tested before parsing, since an exception message is not a registration. Its text becomes
    // the reason, and resultado keeps its initial value.
    if (temMarcaDeExcecao(xml)) {
        cadastro.MotivoRetorno = semMarcasDeExcecao(xml);
        return leitura;
    }
    pugi::xml_document document;
    const QByteArray bytes = xml.toUtf8();
    document.load_buffer(bytes.constData(), std::size_t(bytes.size()), pugi::parse_default, pugi::encoding_utf8);
    cadastro.SituacaoRetorno = texto(document, "cStat");
    cadastro.MotivoRetorno = texto(document, "xMotivo");
    const std::vector<pugi::xml_node> blocos = blocosCadastro(document);
    // The first block fills the record whatever the status, so the data can be shown even when no
    // decision follows.
    if (!blocos.empty())
        preencheCadastro(cadastro, blocos.front(), consultas);

    // Status 111 decides on the first registration alone, where cSit "1" means enabled. "12345678"
    // becomes "12345-678"; the min keeps the position inside a shorter CEP, which QString::insert
    // would otherwise pad with spaces.
    if (cadastro.SituacaoRetorno == u"111") {
        if (!cadastro.CEP.isEmpty())
            cadastro.CEP.insert(std::min<qsizetype>(5, cadastro.CEP.size()), '-');
        leitura.resultado = cadastro.SituacaoCadastro == u"1" ? CadastroHabilitado : CadastroNaoHabilitado;
    } else if (cadastro.SituacaoRetorno == u"112" && !blocos.empty()) {
        // Several registrations: the first enabled one, or the customer's own.
        const QString inscricao = consultas.inscricaoCliente();
        leitura.resultado = CadastroNaoHabilitado;
        // The record ends up holding the block that decided. With 10 disabled, 20 disabled and the
        // customer's own, and 30 enabled, the loop stops at 20 and the result is not enabled. If
        // nothing stops it, the last block stands.
        for (const pugi::xml_node& bloco : blocos) {
            preencheCadastro(cadastro, bloco, consultas);
            const bool habilitado = cadastro.SituacaoCadastro == u"1";
            leitura.resultado = habilitado ? CadastroHabilitado : CadastroNaoHabilitado;
            // The empty test matters: a customer without a stored registration would otherwise
            // match a block that has no IE.
            if (habilitado || (!inscricao.isEmpty() && cadastro.IE == inscricao))
                break;
        }
    }
    return leitura;
}

// The connection settings of one query. baseUrl ends with the port and no slash, because resposta
// adds a path that begins with one.
struct ConsultaCadastro::Parametros {
    QString baseUrl;
    QString grupo;
    QString usuario;
    QString senha;
    QString cnpjEmpresa;
};

ConsultaCadastro::ConsultaCadastro(const OperationContext& ctx, net::HttpTransport& http, int empresaNfe)
    : database_(ctx.database)
    , http_(http)
    , empresaNfe_(empresaNfe) {}

// Clears what the previous query left, so its data cannot show up under the next customer.
// indisponivel_ is kept on purpose: it has to carry over from order to order.
void ConsultaCadastro::Inicializa(int) {
    XMLCadastro = {};
    Resultado = SemResposta;
    falha_.reset();
}

// Tries the stored answers first and the server second, and reads either with leRespostaCadastro.
// The outcome is both returned and left in Resultado and XMLCadastro; falha() is set only when the
// server gave no usable answer.
int ConsultaCadastro::ConsultaCNPJ(int CodigoEmpresa, const QString& CNPJ, const QString& UF) {
    Inicializa(CodigoEmpresa);
    // The settings are those of the invoice module's company, whatever company the order belongs to.
    dbengine::Query query(database_, sqlParametros);
    query.bind("CODIGO_EMPRESA", empresaNfe_);
    const dbengine::DataSet linha = query.open();
    // The settings are required even when a stored answer exists. This ending sets no falha_, so
    // the order is not counted among the failures told at the end.
    if (linha.isEmpty()) {
        XMLCadastro.MotivoRetorno = QStringLiteral("Parametros NFE não configurado para a empresa");
        return Resultado = SemResposta;
    }
    Parametros parametros;
    const QString host = linha.value(0, "EDOC_HOST").toString().trimmed();
    const QString porta = linha.value(0, "EDOC_PORTA").toString();
    // A host that already begins with "http" keeps its own scheme; the port is added in both
    // cases.
    parametros.baseUrl = (host.startsWith("http") ? host : "http://" + host) + ':' + porta;
    parametros.grupo = linha.value(0, "EDOC_GRUPO").toString();
    parametros.usuario = linha.value(0, "EDOC_USUARIO").toString();
    parametros.senha = linha.value(0, "EDOC_SENHA").toString();
    parametros.cnpjEmpresa = linha.value(0, "CGC").toString();

    QString xml = respostaGuardada(CNPJ, UF);
    if (xml.isEmpty()) {
        // Once the server is known to be unavailable, the remaining orders get the same failure at
        // once instead of each waiting for it. Coming after the stored answers, this check still
        // lets those be used.
        if (indisponivel_)
            return semResposta(*indisponivel_);
        auto respondida = resposta(parametros, CNPJ, UF);
        if (const FalhaConsulta* falha = std::get_if<FalhaConsulta>(&respondida)) {
            if (falha->servidorIndisponivel())
                indisponivel_ = *falha;
            return semResposta(*falha);
        }
        xml = std::get<QString>(std::move(respondida));
        // An answer without a status, such as an exception message, is not stored, so the next
        // query for the customer asks the server again.
        if (xml.size() <= tamanhoMaximoGuardado && temSituacaoRetorno(xml))
            guardaResposta(CNPJ, UF, xml);
    }
    // The registration number is queried only if the reader asks for it, which it does for status
    // 112. The lambda holds CNPJ by reference; it must not outlive this call.
    const ConsultasDoCadastro consultas{
        .cidade = cidadePorCodigo,
        .inscricaoCliente =
            [this, &CNPJ] {
                dbengine::Query query(database_, sqlInscricaoCliente);
                query.bind("CGC", somenteDigitos(CNPJ));
                return somenteDigitos(query.scalar().toString());
            },
    };
    LeituraCadastro leitura = leRespostaCadastro(xml, consultas);
    XMLCadastro = std::move(leitura.cadastro);
    return Resultado = leitura.resultado;
}

// The common ending of a failed query. The record's XML stays empty, as Inicializa left it, and
// the occurrence is then written without a file.
int ConsultaCadastro::semResposta(const FalhaConsulta& falha) {
    falha_ = falha;
    XMLCadastro.MotivoRetorno = falha.detalhe;
    return Resultado = SemResposta;
}

// Forgets an earlier outage, so that the next query tries the server again.
void ConsultaCadastro::retomaServidor() {
    falha_.reset();
    indisponivel_.reset();
}

// Gives the answer's text or the reason there is none. Transport errors and refused statuses are
// turned into a FalhaConsulta; other exceptions pass to the caller.
std::variant<QString, FalhaConsulta> ConsultaCadastro::resposta(const Parametros& parametros, const QString& cnpj,
                                                                const QString& uf) {
    net::HttpRequest request;
    // Each value is encoded on its own, so that a character such as "&" in the group name cannot
    // start another parameter.
    request.url = parametros.baseUrl +
                  "/ManagerAPIWeb/nfe/conscad?grupo=" + net::urlEncoded(parametros.grupo) +
                  "&cnpj=" + net::urlEncoded(parametros.cnpjEmpresa) +
                  "&CNPJConsCad=" + net::urlEncoded(cnpj) + "&UF=" + net::urlEncoded(uf);
    request.headers = {
        {"encode", "true"}, {"cnpj", parametros.cnpjEmpresa.toUtf8()}, {"grupo", parametros.grupo.toUtf8()}};
    request.basic = net::BasicCredentials{parametros.usuario, parametros.senha};
    request.readTimeoutMs = readTimeoutMs;
    // Caps what is read into memory; going past it is the TooLarge error, which falhaDeTransporte
    // words with this same limit.
    request.maxBodyBytes = tamanhoMaximoResposta;
    // The Manager eDoc answers where it is asked; a redirect is not followed, so that neither the
    // credentials nor the query go elsewhere.
    request.followRedirects = false;
    net::HttpResponse response;
    try {
        response = http_.send(request);
    } catch (const net::HttpError& error) {
        return falhaDeTransporte(error);
    }
    // An answer other than success (refused credentials, a server error, a redirect) is no answer.
    if (response.status < 200 || response.status > 299) {
        // Refused credentials have a reason of their own, since the user has to correct the
        // settings rather than wait for the server.
        const bool recusadas = response.status == 401 || response.status == 403;
        return FalhaConsulta{
            recusadas ? FalhaConsulta::Motivo::CredenciaisRecusadas : FalhaConsulta::Motivo::Outra,
            QString::fromUtf8(net::HttpError(QString("Erro HTTP %1").arg(response.status), request.url).what())};
    }
    return response.text();
}

// Looks back 24 hours by the server's clock, not the workstation's. Rows without a status are
// passed over, and an empty result means the server has to be asked.
QString ConsultaCadastro::respostaGuardada(const QString& cnpj, const QString& uf) {
    dbengine::Query query(database_, sqlCacheLe);
    query.bind("CNPJ", cnpj).bind("UF", uf).bind("DESDE", session::DataHoraServidor().addDays(-1));
    const dbengine::DataSet linhas = query.open();
    for (int row = 0; row < linhas.rowCount(); ++row) {
        const QString xml = linhas.value(row, "XML").toString();
        if (temSituacaoRetorno(xml))
            return xml;
    }
    return {};
}

// Replaces the stored answer for this CNPJ and state, and uses the occasion to delete old rows of
// any customer. The commit comes after all three statements, so the old answer does not go without
// the new one arriving.
void ConsultaCadastro::guardaResposta(const QString& cnpj, const QString& uf, const QString& xml) {
    // Midnight two days back: at any hour of the 10th the limit is the 8th at 00:00. Reading goes
    // back one day at most, so no row that could still be read is deleted.
    const QDateTime anteontem(session::DataHoraServidor().date().addDays(-2), QTime(0, 0));
    TransactionGuard transaction(database_);
    dbengine::Query(database_, "DELETE FROM VORTA.CACHE_CADASTRO WHERE DATA <= :LIMITE")
        .bind("LIMITE", anteontem)
        .exec();
    dbengine::Query(database_, "DELETE FROM VORTA.CACHE_CADASTRO WHERE CNPJ = :CNPJ AND UF = :UF")
        .bind("CNPJ", cnpj)
        .bind("UF", uf)
        .exec();
    dbengine::Query(database_, "INSERT INTO VORTA.CACHE_CADASTRO (CNPJ, UF, XML) VALUES (:CNPJ, :UF, :XML)")
        .bind("CNPJ", cnpj)
        .bind("UF", uf)
        .bind("XML", xml)
        .exec();
    transaction.commit();
}

// ---------------------------------------------------------------------------------------------
// The check over the pending list

namespace {

// The fixed texts of one line of the result list. They are UTF-8 literals, so they must be
// converted with fromUtf8 for the "Ã" to survive.
struct Linha {
    const char* situacao;
    const char* bloqueado;
    const char* cor;
};

// These constants live as long as the program, which lets consultaPedido return a reference to one
// of them.
constexpr Linha linhaHabilitado{"HABILITADO", "NÃO", "Green"};
constexpr Linha linhaBloqueado{"BLOQUEADO", "SIM", "Red"};
constexpr Linha linhaIsento{"ISENTO", "NÃO", "Green"};
constexpr Linha linhaNaoConsultado{"NAO CONSULTADO", "NÃO", "clBlack"};
constexpr Linha linhaErro{"***ERRO NA CONSULTA A SEFAZ***", "NÃO", "Red"};

constexpr const char* historicoConsulta = "Consulta Automática Sefaz";
constexpr const char* historicoSemConexao =
    "Não foi possível efetuar a consulta na Sefaz no momento da Expedição "
    "por problemas com conexão na Internet.";

// Adds one line with the columns of novaListaConsulta; the names here and there have to agree.
void acrescentaLinha(dbengine::DataSet& resultado, const QVariant& pedido, const QString& cliente,
                     const Linha& linha) {
    resultado.append();
    resultado.setValue("PEDIDO", pedido);
    resultado.setValue("CLIENTE", cliente);
    resultado.setValue("SITUACAO", QString::fromUtf8(linha.situacao));
    resultado.setValue("BLOQUEADO", QString::fromUtf8(linha.bloqueado));
    resultado.setValue("COR", QString::fromUtf8(linha.cor));
    resultado.post();
}

// Writes "H" when the order may go on, "B" when the customer was blocked and "N" when the result
// was none of the known ones.
void gravaSituacaoPedido(dbengine::Database& database, const QVariant& pedido, const QString& situacao) {
    dbengine::Query(database, sqlSituacaoPedido).bind("SITUACAO", situacao).bind("PEDIDO", pedido).exec();
}

void gravaOcorrencia(dbengine::Database& database, const QVariant& cliente, const QString& cgc,
                     const QString& historico, const QString& xml) {
    // Without an answer, file name and content are both null. Otherwise the name is the CGC as the
    // list holds it, followed by day, month and year.
    const bool semResposta = xml.isEmpty();
    dbengine::Query(database, sqlOcorrencia)
        .bind("SEQUENCIAL", qlonglong(session::ProximoSequencial("VORTA_FIN.SQ_OCORRENCIA_CLIENTE")))
        .bind("CODIGO_CLIENTE", cliente)
        .bind("HISTORICO", historico)
        .bind("USUARIO", session::UsuarioBanco())
        .bind("NOME_ARQUIVO",
              semResposta ? QVariant() : QVariant(cgc + QDate::currentDate().toString("ddMMyyyy") + ".xml"))
        .bind("ARQUIVO", semResposta ? QVariant() : QVariant(xml))
        .exec();
}

void gravaBloqueio(dbengine::Database& database, const QVariant& cliente) {
    dbengine::Query(database, sqlBloqueio)
        .bind("ID", qlonglong(session::ProximoSequencial("VORTA_FIN.SQ_HISTORICO_BLOQUEIO_CLIENTE")))
        .bind("CODIGO_CLIENTE", cliente)
        .bind("USUARIO", session::UsuarioBanco())
        .exec();
}

// An order is checked when its row asks for it and is marked. A null in either column reads as 0
// and leaves the row out; so does a row that an earlier check unmarked by blocking its customer.
bool pedeConsulta(const dbengine::DataSet& pendentes, int row) {
    return pendentes.value(row, "CONSULTA_SEFAZ").toDouble() > 0 &&
           pendentes.value(row, "SELECIONADO").toInt() == 1;
}

} // namespace

dbengine::DataSet novaListaConsulta() {
    return dbengine::DataSet({"PEDIDO", "CLIENTE", "SITUACAO", "BLOQUEADO", "COR"}, {});
}

// Uses the same test as consultarDadosSefaz, so the two agree on which rows count. Natural persons
// count too, although no query is made for them.
bool precisaConsultarSefaz(const dbengine::DataSet& pendentes) {
    for (int row = 0; row < pendentes.rowCount(); ++row)
        if (pedeConsulta(pendentes, row))
            return true;
    return false;
}

namespace {

// The orders of one check whose query got no answer from the server, by reason, with the first
// failure of each reason; told to the user once, when the check ends.
class NaoConsultados {
public:
    void conta(const FalhaConsulta& falha) {
        // A reason seen for the first time starts at zero with an empty detail. Three time-outs
        // give a count of 3 and the detail of the first.
        auto& [quantos, primeira] = porMotivo_[falha.motivo];
        if (quantos++ == 0)
            primeira = falha.detalhe;
    }

    void avisa(ui::Interaction& interaction) const {
        if (porMotivo_.empty())
            return;
        int total = 0;
        QStringList motivos;
        // The reasons come in the order of the enum, not in the order they happened.
        for (const auto& [motivo, contagem] : porMotivo_) {
            total += contagem.first;
            // The count goes in first and the two texts together afterwards. A detail can contain
            // an encoded address with "%" sequences, and a further arg() on it could take those
            // for place markers.
            motivos << QStringLiteral("%1 %2 (%3)").arg(contagem.first).arg(descricao(motivo), contagem.second);
        }
        interaction.warn(QStringLiteral("%1 pedido(s) não consultado(s) na Sefaz, tratados como sem resposta "
                                        "(ISENTO): %2.")
                             .arg(total)
                             .arg(motivos.join("; ")));
    }

private:
    static QString descricao(FalhaConsulta::Motivo motivo) {
        switch (motivo) {
        case FalhaConsulta::Motivo::SemConexao:
            return QStringLiteral("sem conexão com o Manager eDoc");
        case FalhaConsulta::Motivo::TempoEsgotado:
            return QStringLiteral("sem resposta do Manager eDoc no tempo limite");
        case FalhaConsulta::Motivo::CredenciaisRecusadas:
            return QStringLiteral("com usuário ou senha do Manager eDoc recusados");
        case FalhaConsulta::Motivo::RespostaGrande:
            return QStringLiteral("com resposta grande demais, descartada");
        case FalhaConsulta::Motivo::Outra:
            break;
        }
        return QStringLiteral("com falha na resposta do Manager eDoc");
    }

    // By reason: how many orders, and the detail of the first of them.
    std::map<FalhaConsulta::Motivo, std::pair<int, QString>> porMotivo_;
};

// Step 5 for one order of a legal entity: the query, then the records in their order (occurrence,
// block history, order status). Gives the order's line.
const Linha& consultaPedido(const OperationContext& ctx, ConsultaCadastro& consulta,
                            dbengine::DataSet& pendentes, int row, NaoConsultados& naoConsultados) {
    const QVariant pedido = pendentes.value(row, "SEQUENCIAL_PEDIDO");
    const QVariant cliente = pendentes.value(row, "CODIGO_CLIENTE");
    const QString cgc = pendentes.value(row, "CGC").toString();
    const int resposta = consulta.ConsultaCNPJ(pendentes.value(row, "CODIGO_EMPRESA").toInt(), cgc,
                                               pendentes.value(row, "UF").toString());
    // A failure is only counted here; the order itself goes on below as SemResposta.
    if (consulta.falha())
        naoConsultados.conta(*consulta.falha());
    const bool respondida =
        resposta == CadastroHabilitado || resposta == CadastroNaoHabilitado || resposta == SemResposta;
    // Written for each result, before the order's status. An exception from this or a later write
    // reaches consultarDadosSefaz, which shows the error line for this order.
    gravaOcorrencia(ctx.database, cliente, cgc,
                    QString::fromUtf8(respondida ? historicoConsulta : historicoSemConexao),
                    consulta.XMLCadastro.XML);
    switch (resposta) {
    case CadastroHabilitado:
        gravaSituacaoPedido(ctx.database, pedido, "H");
        return linhaHabilitado;
    case CadastroNaoHabilitado:
        // The customer's block history comes first, then the order's status. Unmarking the row
        // takes the order out of the selection the caller holds.
        gravaBloqueio(ctx.database, cliente);
        gravaSituacaoPedido(ctx.database, pedido, "B");
        pendentes.setCell(row, "SELECIONADO", 0);
        return linhaBloqueado;
    case SemResposta:
        // No answer does not hold the order back: it gets the same "H" as an enabled customer, and
        // only the line shown tells the two apart.
        gravaSituacaoPedido(ctx.database, pedido, "H");
        return linhaIsento;
    default:
        gravaSituacaoPedido(ctx.database, pedido, "N");
        return linhaNaoConsultado;
    }
}

} // namespace

// Runs the check over the marked rows, adding one line to RESULTADO for each and unmarking in
// PENDENTES the orders it blocks. An empty list does nothing at all, not even start the progress.
void consultarDadosSefaz(const OperationContext& ctx, ConsultaCadastro& consulta,
                         dbengine::DataSet& pendentes, dbengine::DataSet& resultado) {
    if (pendentes.isEmpty())
        return;
    // Once per run, not per order: an outage spares the remaining orders the wait but does not
    // last into the next run.
    consulta.retomaServidor();
    NaoConsultados naoConsultados;
    ctx.progress.start(QString(), pendentes.rowCount());
    for (int row = 0; row < pendentes.rowCount(); ++row) {
        // Steps before the filter, because the total counts the skipped rows as well.
        ctx.progress.step();
        if (!pedeConsulta(pendentes, row))
            continue;
        const QVariant pedido = pendentes.value(row, "SEQUENCIAL_PEDIDO");
        ctx.progress.setLabel("Consultando o Pedido... " + pedido.toString());
        // The code is right-aligned in 8 places so that the names line up: 1234 gets four leading
        // spaces before "1234-".
        const QString cliente = QString::asprintf("%8d", pendentes.value(row, "CODIGO_CLIENTE").toInt()) +
                                '-' + pendentes.value(row, "REPRESENTANTE").toString();
        // A natural person is not looked up.
        if (pendentes.value(row, "TIPO_PESSOA").toString() != u"J") {
            // Just the status and the line: no occurrence is written, as there was no query.
            gravaSituacaoPedido(ctx.database, pedido, "H");
            acrescentaLinha(resultado, pedido, cliente, linhaHabilitado);
            continue;
        }
        try {
            // consultaPedido runs before the line is begun, so if it throws, no half-filled line
            // is left and the catch adds the error line instead. The loop then goes on with the
            // next order.
            acrescentaLinha(resultado, pedido, cliente,
                            consultaPedido(ctx, consulta, pendentes, row, naoConsultados));
        } catch (const std::exception&) {
            acrescentaLinha(resultado, pedido, cliente, linhaErro);
        }
    }
    // After the loop, so that the user gets one message with totals instead of one per order.
    naoConsultados.avisa(ctx.interaction);
}

} // namespace ops
