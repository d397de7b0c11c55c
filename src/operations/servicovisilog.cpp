/*
 * Calls a SOAP route service over HTTP and hands back the text of its answer. Each operation of
 * the proxy goes through chama, which wraps the parameters in an envelope, sends it and has
 * leRespostaSoap take the result out of the body. A failed exchange, a SOAP fault, a status
 * outside 2xx and an unreadable body become OperationErrors with different messages. The
 * credentials travel in the first parameter and an answer may echo them, so chama masks them in
 * what it quotes. ConsultaRotasVisilog strings the steps together: settings, authentication text,
 * proxy, call and prefix removal.
 */
#include "operations/servicovisilog.h"

#include "dbengine/errors.h"
#include "net/http.h"
#include "operations/consultasefaz.h"
#include "operations/errors.h"
#include "operations/operationcontext.h"
#include "session/sessionutils.h"

#include <QUrl>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <sstream>

namespace ops {

namespace {

// Serves both as the namespace of the call element and as the start of the SOAPAction value, where
// its closing slash separates it from the operation's name.
constexpr char servicoNamespace[] = "http://tempuri.org/";
constexpr char envelopeNamespace[] = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr char nomeServico[] = "VisiLog_Rotas_PRO_WS";
constexpr char nomePorta[] = "VisiLog_Rotas_PRO_WSSoap";
// 4 MiB (4,194,304 bytes), for the WSDL only; the answers of the operations have their own limit
// in tamanhoMaximo.
constexpr qint64 tamanhoMaximoDescricao = 4LL << 20;

const QString mascara = QStringLiteral("***");

// XML names without their namespace prefix.
bool nomeLocal(const pugi::xml_node& node, const char* name) {
    const char* full = node.name();
    const char* colon = std::strchr(full, ':');
    // "soap:Body" and "Body" both match "Body". A null node fails the element test, so a lookup
    // that found nothing can be handed to the next one without a check.
    return node.type() == pugi::node_element && std::strcmp(colon ? colon + 1 : full, name) == 0;
}

pugi::xml_node filho(const pugi::xml_node& parent, const char* name) {
    // Searches direct children only, and the first match wins. Without a match the result is
    // pugixml's null node, whose attributes and text read as empty strings.
    return parent.find_child([name](const pugi::xml_node& node) { return nomeLocal(node, name); });
}

pugi::xml_node primeiroElemento(const pugi::xml_node& parent) {
    // Passes over text nodes, so it serves both to find the content of a Body and to tell whether
    // a result holds markup.
    return parent.find_child([](const pugi::xml_node& node) { return node.type() == pugi::node_element; });
}

bool enderecoWeb(const QString& endereco) {
    // Strict mode refuses a malformed address instead of repairing it. A relative path such as
    // "ws/rotas" has no scheme and is refused below.
    const QUrl url(endereco, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

QString trecho(const QString& texto) {
    return dbengine::shownValue(texto);
}

// TEXT with every secret replaced by "***", the longest first.
QString semSegredos(QString texto, QStringList segredos) {
    // An empty password yields empty forms, and replacing an empty string would insert the mask
    // between the characters of the text.
    segredos.removeAll(QString());
    // With "ab" and "abc" both secret, replacing "ab" first would turn "abc" into "***c" and leave
    // its end readable.
    std::sort(segredos.begin(), segredos.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& segredo : std::as_const(segredos))
        texto.replace(segredo, mascara);
    return texto;
}

// The forms in which an answer may echo TEXT: as sent, and escaped for XML text or attributes.
QStringList formasEscritas(const QString& texto) {
    QString pcdata = texto;
    // The ampersand goes first: escaped last, it would turn the "&lt;" made from "<" into
    // "&amp;lt;", a form that no answer would match.
    pcdata.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;");
    QString atributo = pcdata;
    atributo.replace('"', "&quot;").replace('\'', "&apos;");
    // Quotes may also come back as numeric references: a"b is listed as a"b, a&quot;b and a&#34;b.
    QString atributoNumerico = pcdata;
    atributoNumerico.replace('"', "&#34;").replace('\'', "&#39;");
    return {texto, pcdata, atributo, atributoNumerico};
}

// What an answer must never show back: the whole SeacAut and the password inside it, in the
// forms the JSON text and the XML envelope give them.
QStringList segredosDe(const QString& seacAut) {
    QStringList segredos = formasEscritas(seacAut);
    // Parsing without exceptions: a text that is not JSON gives a discarded value, which fails the
    // array test below, and then only the whole text is masked.
    const nlohmann::json autenticacao = nlohmann::json::parse(seacAut.toStdString(), nullptr, false);
    if (autenticacao.is_array() && !autenticacao.empty() && autenticacao[0].is_object()) {
        const auto senha = autenticacao[0].find("AUT_SENHA");
        if (senha != autenticacao[0].end() && senha->is_string()) {
            const std::string escrita = senha->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            const std::string ascii = senha->dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
            segredos << formasEscritas(QString::fromStdString(senha->get<std::string>()))
                     << formasEscritas(QString::fromStdString(escrita.substr(1, escrita.size() - 2)))
                     << formasEscritas(QString::fromStdString(ascii.substr(1, ascii.size() - 2)));
        }
    }
    return segredos;
}

QByteArray envelope(const QString& operacao, const QList<QPair<QString, QString>>& parametros) {
    pugi::xml_document document;
    pugi::xml_node declaracao = document.append_child(pugi::node_declaration);
    declaracao.append_attribute("version") = "1.0";
    declaracao.append_attribute("encoding") = "utf-8";
    pugi::xml_node raiz = document.append_child("soap:Envelope");
    raiz.append_attribute("xmlns:soap") = envelopeNamespace;
    raiz.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
    raiz.append_attribute("xmlns:xsd") = "http://www.w3.org/2001/XMLSchema";
    pugi::xml_node chamada = raiz.append_child("soap:Body").append_child(operacao.toUtf8().constData());
    // Declared as the default namespace on the call element, so the parameters below inherit it
    // without a prefix, while Envelope and Body stay in the SOAP namespace.
    chamada.append_attribute("xmlns") = servicoNamespace;
    for (const auto& [nome, valor] : parametros) {
        pugi::xml_node parametro = chamada.append_child(nome.toUtf8().constData());
        // An empty value still leaves its element in the envelope, only without text, so the
        // service receives the full list of parameters.
        if (!valor.isEmpty())
            parametro.text().set(valor.toUtf8().constData());
    }
    std::ostringstream texto;
    // Raw format adds no indentation or line breaks, and pugixml escapes the parameter texts while
    // writing them.
    document.save(texto, "", pugi::format_raw, pugi::encoding_utf8);
    return QByteArray::fromStdString(texto.str());
}

// The message of a request that got no answer, with its address without credentials.
QString semResposta(const net::HttpError& erro, const net::HttpRequest& pedido) {
    // The transport's detail is inserted last in the messages below: an encoded address in it may
    // contain something like "%20", which a later arg() could take for a placeholder.
    const QString detalhe = QString::fromUtf8(erro.what());
    switch (erro.kind()) {
    case net::HttpError::Kind::NotConnected:
        return QStringLiteral(
                   "O serviço de rotas Visilog não pôde ser contatado (conexão recusada ou servidor "
                   "desconhecido): %1")
            .arg(detalhe);
    case net::HttpError::Kind::TimedOut:
        // The limit is kept in milliseconds and shown in seconds: 60000 gives "60" and 1500 gives
        // "1.5".
        return QStringLiteral("O serviço de rotas Visilog não respondeu dentro do tempo limite de %1 s: %2")
            .arg(pedido.readTimeoutMs / 1000.0, 0, 'g', 6)
            .arg(detalhe);
    case net::HttpError::Kind::TooLarge:
        return QStringLiteral(
                   "A resposta do serviço de rotas Visilog passou de %1 bytes e foi descartada: %2")
            .arg(pedido.maxBodyBytes)
            .arg(detalhe);
    case net::HttpError::Kind::Failed:
        break;
    }
    return QStringLiteral("A comunicação com o serviço de rotas Visilog falhou: %1").arg(detalhe);
}

net::HttpResponse envia(net::HttpTransport& http, const net::HttpRequest& pedido,
                        const QStringList& segredos) {
    try {
        // Only the lack of an answer is translated here. An answer with an error status is
        // returned like any other, and the callers judge it with sucesso.
        return http.send(pedido);
    } catch (const net::HttpError& erro) {
        throw OperationError(semSegredos(net::withoutSecrets(semResposta(erro, pedido), pedido), segredos));
    }
}

bool sucesso(int status) {
    return status >= 200 && status < 300;
}

// Trimming makes a setting of blanks count as missing for both callers.
QString valorConfigurado(const QString& coluna) {
    return session::ValorConfiguracao(coluna).toString().trimmed();
}

// A missing address and a malformed one give different errors, and the malformed one is quoted
// through redactedUrl because an address can carry credentials.
QString enderecoConfigurado() {
    const QString endereco = valorConfigurado(QStringLiteral("ENDERECO_WS_VISILOG"));
    if (endereco.isEmpty())
        throw OperationError(QStringLiteral("O endereço do serviço de rotas Visilog (ENDERECO_WS_VISILOG em "
                                            "VORTA.CONFIG_VORTA) não está configurado."));
    if (!enderecoWeb(endereco))
        throw OperationError(QStringLiteral("O endereço do serviço de rotas Visilog (ENDERECO_WS_VISILOG em "
                                            "VORTA.CONFIG_VORTA) não é um endereço http ou https: \"%1\".")
                                 .arg(trecho(net::redactedUrl(endereco))));
    return endereco;
}

qint64 contaConfigurada() {
    const QString conta = valorConfigurado(QStringLiteral("CONTA_VISILOG"));
    if (conta.isEmpty())
        throw OperationError(
            QStringLiteral("A conta Visilog (CONTA_VISILOG em VORTA.CONFIG_VORTA) não está configurada."));
    bool inteiro = false;
    qint64 numero = conta.toLongLong(&inteiro);
    if (!inteiro) {
        // An engine may give an integer column as a real number ("12.0").
        bool real = false;
        // The conversion to qint64 drops the fraction, so the comparison lets only whole numbers
        // through: "12.0" gives 12, while "12.5" is compared with 12 and refused.
        const double valor = conta.toDouble(&real);
        inteiro = real && valor == double(qint64(valor)) && std::abs(valor) < 1e15;
        numero = qint64(valor);
    }
    if (!inteiro)
        throw OperationError(QStringLiteral("A conta Visilog (CONTA_VISILOG em VORTA.CONFIG_VORTA) não é um "
                                            "número inteiro: \"%1\".")
                                 .arg(trecho(conta)));
    return numero;
}

QString enderecoDaDescricaoObtida(net::HttpTransport& http, const QString& endereco) {
    net::HttpRequest pedido;
    // An address that already ends in "?wsdl", in upper or lower case, is used as it is, so the
    // suffix is not added twice.
    pedido.url = endereco.endsWith(QStringLiteral("?wsdl"), Qt::CaseInsensitive)
                     ? endereco
                     : endereco + QStringLiteral("?wsdl");
    pedido.readTimeoutMs = 60000;
    pedido.maxBodyBytes = tamanhoMaximoDescricao;
    // This request carries no authentication text, hence the empty list of secrets.
    const net::HttpResponse resposta = envia(http, pedido, {});
    // Checked before the body is parsed, so that an error page is reported with its status and not
    // as a bad description.
    if (!sucesso(resposta.status))
        throw OperationError(
            QStringLiteral("A descrição do serviço de rotas Visilog não pôde ser obtida (%1): "
                           "HTTP %2: %3")
                .arg(net::redactedUrl(pedido.url))
                .arg(resposta.status)
                .arg(trecho(net::withoutSecrets(resposta.text(), pedido))));
    return enderecoDaDescricaoVisilog(resposta.body);
}

} // namespace

// The address is checked before the account, so when both are wrong the error names the address.
ConfiguracaoVisilog leConfiguracaoVisilog() {
    ConfiguracaoVisilog lida;
    lida.endereco = enderecoConfigurado();
    lida.conta = contaConfigurada();
    return lida;
}

// The object is wrapped in an array of one, and its keys come out in the order they are assigned.
// segredosDe reads the password back from element 0 under AUT_SENHA, so a change to this layout
// has to be made there too, or the password alone would no longer be masked.
QByteArray autenticacaoVisilog(qint64 conta, const QString& senha, const QString& usuario) {
    nlohmann::ordered_json autenticacao = nlohmann::ordered_json::object();
    autenticacao["AUT_CONTA"] = conta;
    autenticacao["AUT_LOCAL"] = "001";
    autenticacao["AUT_SENHA"] = senha.toStdString();
    autenticacao["AUT_USUARIO"] = usuario.toStdString();
    return QByteArray::fromStdString(
        nlohmann::ordered_json::array({autenticacao})
            .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

// The test is case-sensitive, and a JSON array begins with "[", so an answer without the prefix
// passes unchanged. mid(2) on a text of one or two characters gives an empty string.
QString semPrefixoVisilog(const QString& resposta) {
    return resposta.startsWith(u'T') ? resposta.mid(2) : resposta;
}

// Only a reference to HTTP is kept, so the transport must outlive the proxy. The URL is not
// checked here; ObtemServicoVisilog does that before constructing one.
ServicoVisilog::ServicoVisilog(net::HttpTransport& http, QString url)
    : http_(http)
    , url_(std::move(url)) {}

// The pairs become envelope elements in this order. SeacAut has to stay first, here and in the
// other operations, because chama takes the secrets to mask from the first pair.
QString ServicoVisilog::getRotasPer(const QString& SeacAut, const QString& Lote, const QString& status,
                                    const QString& codRota, const QString& dateI, const QString& dateF) {
    return chama(QStringLiteral("getRotasPer"), {{"SeacAut", SeacAut},
                                                 {"Lote", Lote},
                                                 {"status", status},
                                                 {"codRota", codRota},
                                                 {"dateI", dateI},
                                                 {"dateF", dateF}});
}

QString ServicoVisilog::getRotas(const QString& SeacAut, const QString& Lote, const QString& status,
                                 const QString& codRota, const QString& date) {
    return chama(
        QStringLiteral("getRotas"),
        {{"SeacAut", SeacAut}, {"Lote", Lote}, {"status", status}, {"codRota", codRota}, {"date", date}});
}

// A normal return means only that the service answered without a fault; its text is handed back
// without being interpreted.
QString ServicoVisilog::deletePedidosLote(const QString& SeacAut, const QString& Lote,
                                          const QString& Justificativa) {
    return chama(QStringLiteral("deletePedidosLote"),
                 {{"SeacAut", SeacAut}, {"Lote", Lote}, {"Justificativa", Justificativa}});
}

QString ServicoVisilog::chama(const QString& operacao, const Parametros& parametros) {
    net::HttpRequest pedido =
        net::xmlRequest(net::HttpRequest::Method::Post, url_, envelope(operacao, parametros));
    // SOAP 1.1 wants the action as a quoted string, so the quotes belong to the header's value.
    pedido.headers.append({"SOAPAction", '"' + (servicoNamespace + operacao).toUtf8() + '"'});
    // Both limits are public members read at each call, so a caller may change them between calls
    // on the same proxy.
    pedido.readTimeoutMs = tempoLimiteMs;
    pedido.maxBodyBytes = tamanhoMaximo;
    // The envelope carries the credentials: it is never sent on to wherever a redirect points.
    pedido.followRedirects = false;
    // Worked out before sending, because the errors of the exchange itself need masking too.
    const QStringList segredos = segredosDe(parametros.value(0).second);
    const auto limpo = [&](const QString& texto) {
        return semSegredos(net::withoutSecrets(texto, pedido), segredos);
    };

    const net::HttpResponse resposta = envia(http_, pedido, segredos);
    // A body echoed as it came may carry a secret behind character references: they are read first.
    const auto corpoLimpo = [&] { return trecho(limpo(decodeHtmlEntities(limpo(resposta.text())))); };
    // The body is read before the status is judged, because SOAP 1.1 sends faults with HTTP 500
    // and the fault's text says more than the number. A 500 with a Fault reports that text, a 500
    // with an HTML page reports the status, and a 200 with an HTML page is reported as unreadable.
    std::optional<RespostaSoap> lida;
    QString ilegivel;
    try {
        lida = leRespostaSoap(resposta.body, operacao);
    } catch (const OperationError&) {
        // The caught error quotes the body unmasked, so it is dropped and the quotation is built
        // again with the secrets replaced.
        ilegivel = corpoLimpo();
    }
    if (lida && lida->falha)
        throw OperationError(QStringLiteral("O serviço de rotas Visilog recusou a consulta: %1")
                                 .arg(trecho(limpo(lida->texto))));
    if (!sucesso(resposta.status))
        throw OperationError(QStringLiteral("O serviço de rotas Visilog respondeu com o status HTTP %1: %2")
                                 .arg(resposta.status)
                                 .arg(corpoLimpo()));
    if (!lida)
        throw OperationError(
            QStringLiteral("A resposta do serviço de rotas Visilog não pôde ser lida: %1").arg(ilegivel));
    // The result itself is returned unmasked; semCredenciaisVisilog is there for messages that
    // quote it.
    return lida->texto;
}

// An address of blanks counts as not given. With usaDescricao a request is made already here, so
// obtaining the proxy can fail for network reasons; without it nothing is sent until the first
// operation.
ServicoVisilog ObtemServicoVisilog(net::HttpTransport& http, bool usaDescricao, const QString& endereco) {
    const QString dado = endereco.trimmed().isEmpty() ? enderecoConfigurado() : endereco.trimmed();
    if (!enderecoWeb(dado))
        throw OperationError(
            QStringLiteral("O endereço do serviço de rotas Visilog não é um endereço http ou https: "
                           "\"%1\".")
                .arg(trecho(net::redactedUrl(dado))));
    return ServicoVisilog(http, usaDescricao ? enderecoDaDescricaoObtida(http, dado) : dado);
}

QString enderecoDaDescricaoVisilog(const QByteArray& wsdl) {
    pugi::xml_document document;
    const pugi::xml_parse_result lido = document.load_buffer(wsdl.constData(), std::size_t(wsdl.size()),
                                                             pugi::parse_default, pugi::encoding_auto);
    if (!lido)
        throw OperationError(QStringLiteral("A descrição do serviço de rotas Visilog não pôde ser lida: %1")
                                 .arg(trecho(QString::fromUtf8(wsdl))));
    const pugi::xml_node definicoes = document.document_element();
    // Stays empty when the service, the port or the location is missing, so those cases all end in
    // the one error below. The loops do not stop at a match: if the port were listed twice, the
    // last one would count.
    QString endereco;
    if (nomeLocal(definicoes, "definitions"))
        for (const pugi::xml_node servico : definicoes.children())
            if (nomeLocal(servico, "service") &&
                std::strcmp(servico.attribute("name").value(), nomeServico) == 0)
                for (const pugi::xml_node porta : servico.children())
                    if (nomeLocal(porta, "port") &&
                        std::strcmp(porta.attribute("name").value(), nomePorta) == 0)
                        endereco = QString::fromUtf8(filho(porta, "address").attribute("location").value())
                                       .trimmed();
    if (!enderecoWeb(endereco))
        throw OperationError(
            QStringLiteral("A descrição do serviço de rotas Visilog não traz um endereço http ou "
                           "https para o serviço %1, porta %2.")
                .arg(QLatin1String(nomeServico), QLatin1String(nomePorta)));
    return endereco;
}

QString ConsultaRotasVisilog(const OperationContext& contexto, net::HttpTransport& http,
                             const QString& dataInicial, const QString& dataFinal) {
    const ConfiguracaoVisilog configuracao = leConfiguracaoVisilog();
    // The address just read is passed on, so the configuration is not consulted a second time.
    ServicoVisilog servico = ObtemServicoVisilog(http, false, configuracao.endereco);
    const QString seacAut = QString::fromUtf8(autenticacaoVisilog(
        configuracao.conta, contexto.company.senhaWsVisilog(), contexto.company.usuarioWsVisilog()));
    return semPrefixoVisilog(servico.getRotasPer(seacAut, {}, {}, {}, dataInicial, dataFinal));
}

QString semCredenciaisVisilog(const CompanyContext& empresa, const QString& texto) {
    // The account is not needed for masking: 0 fills its place, and the password's forms are taken
    // from the text whatever the account is.
    const QString seacAut =
        QString::fromUtf8(autenticacaoVisilog(0, empresa.senhaWsVisilog(), empresa.usuarioWsVisilog()));
    // Masked before and after decoding, since each pass catches what the other misses. A password
    // ab echoed as "&#97;b" shows up only once decoded, while a password that itself contains
    // "&amp;" would be altered by decoding and no longer match.
    return semSegredos(decodeHtmlEntities(semSegredos(texto, segredosDe(seacAut))), segredosDe(seacAut));
}

RespostaSoap leRespostaSoap(const QByteArray& xml, const QString& operacao) {
    const auto ilegivel = [&xml] {
        return OperationError(QStringLiteral("A resposta do serviço de rotas Visilog não pôde ser lida: %1")
                                  .arg(trecho(QString::fromUtf8(xml))));
    };
    pugi::xml_document document;
    if (!document.load_buffer(xml.constData(), std::size_t(xml.size()), pugi::parse_default,
                              pugi::encoding_auto))
        throw ilegivel();
    const pugi::xml_node raiz = document.document_element();
    // A root other than Envelope, or an envelope without Body, leaves null nodes from here on;
    // these match neither Fault nor the response name, so the answer ends as unreadable.
    const pugi::xml_node corpo = nomeLocal(raiz, "Envelope") ? filho(raiz, "Body") : pugi::xml_node();
    const pugi::xml_node conteudo = primeiroElemento(corpo);
    if (nomeLocal(conteudo, "Fault")) {
        const QString texto = QString::fromUtf8(filho(conteudo, "faultstring").text().get());
        // A fault without a faultstring still gives its faultcode, so that the message has
        // something to show.
        return {true, texto.isEmpty() ? QString::fromUtf8(filho(conteudo, "faultcode").text().get()) : texto};
    }
    // For getRotasPer the names looked for are getRotasPerResponse and, inside it,
    // getRotasPerResult. An answer to another operation is therefore refused.
    const QByteArray resposta = (operacao + QStringLiteral("Response")).toUtf8();
    const QByteArray resultado = (operacao + QStringLiteral("Result")).toUtf8();
    if (!nomeLocal(conteudo, resposta.constData()))
        throw ilegivel();
    const pugi::xml_node valor = filho(conteudo, resultado.constData());
    // The result has to be plain text. With elements inside it, text() would return at most a
    // piece of the content, so such an answer is refused; a missing result element passes and
    // gives an empty text.
    if (primeiroElemento(valor))
        throw ilegivel();
    return {false, QString::fromUtf8(valor.text().get())};
}

} // namespace ops
