/*
 * Builds the answer to one registry consultation. answerFor takes the table entry found for the
 * CNPJ and picks by its kind what goes out: a retConsCad document around zero or more infCad
 * registrations, a plain text, or a redirect. Fields the entry leaves out get fixed defaults or
 * values taken from the consultation, so the same entry and consultation give the same
 * registration each time. Nothing is sent or waited for here: delay and delivery are just recorded
 * in the Answer, and Simulator::consult acts on them.
 */
#include "answer.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <utility>

namespace edocsim {

namespace {

constexpr std::string_view motivoUma = "Consulta cadastro com uma ocorrência";
constexpr std::string_view motivoVarias = "Consulta cadastro com mais de uma ocorrência";
constexpr std::string_view motivoNaoCadastrado =
    "Rejeição: CNPJ da consulta não cadastrado como contribuinte na UF";

// Compares exactly, so an unknown, lower-case or empty UF gives an empty code, and retConsCad then
// writes an empty cUF element.
std::string codigoUf(std::string_view uf) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 27> codigos{{
        {"RO", "11"}, {"AC", "12"}, {"AM", "13"}, {"RR", "14"}, {"PA", "15"}, {"AP", "16"}, {"TO", "17"},
        {"MA", "21"}, {"PI", "22"}, {"CE", "23"}, {"RN", "24"}, {"PB", "25"}, {"PE", "26"}, {"AL", "27"},
        {"SE", "28"}, {"BA", "29"}, {"MG", "31"}, {"ES", "32"}, {"RJ", "33"}, {"SP", "35"}, {"PR", "41"},
        {"SC", "42"}, {"RS", "43"}, {"MS", "50"}, {"MT", "51"}, {"GO", "52"}, {"DF", "53"},
    }};
    for (const auto& [sigla, codigo] : codigos)
        if (sigla == uf)
            return std::string(codigo);
    return {};
}

// Escapes the value but not the name, so names have to be valid tags already. Finished markup must
// be appended directly, not passed through here.
void element(std::string& xml, std::string_view name, std::string_view value) {
    xml.append("<").append(name).append(">").append(xmlEscaped(value)).append("</").append(name).append(">");
}

void optionalElement(std::string& xml, const Entry& entry, const std::string& key, std::string_view name) {
    if (entry.has(key))
        element(xml, name, entry.field(key));
}

// Names and numbers a line leaves out: stable, derived from the CNPJ.
std::string nomePadrao(const Consultation& consultation) {
    return "CONTRIBUINTE SIMULADO " + consultation.cnpj;
}
std::string iePadrao(const Consultation& consultation) {
    return consultation.cnpj.substr(0, 12);
}

// Appends whole copies of the 44-character phrase until length is reached, so the result may run
// past it: 4000 gives 91 copies, 4004 characters. Zero gives an empty text.
std::string filler(std::size_t length) {
    static constexpr std::string_view word = " COMERCIO ATACADISTA DE GENEROS ALIMENTICIOS";
    std::string text;
    while (text.size() < length)
        text += word;
    return text;
}

std::string nested(std::size_t depth) {
    std::string xml;
    // Each level takes seven bytes, three to open and four to close, so 100000 levels reserve
    // 700000 bytes at once.
    xml.reserve(depth * 7);
    for (std::size_t i = 0; i < depth; ++i)
        xml += "<a>";
    for (std::size_t i = 0; i < depth; ++i)
        xml += "</a>";
    return xml;
}

std::string infCad(const Entry& entry, const Consultation& consultation, std::string_view ie,
                   std::string_view cSit, std::size_t padding, std::size_t depth = 0) {
    std::string xml = "<infCad>";
    element(xml, "IE", ie);
    element(xml, "CNPJ", consultation.cnpj);
    // The entry's own uf wins, then the UF asked for, then SP. retConsCad repeats the UF asked for
    // in its own UF element, so the two can differ.
    element(xml, "UF", entry.field("uf", consultation.uf.empty() ? "SP" : consultation.uf));
    element(xml, "cSit", cSit);
    element(xml, "indCredNFe", "1");
    element(xml, "indCredCTe", "4");
    // The padding lengthens the name alone, which is enough to carry the whole answer past the
    // minimum asked for.
    element(xml, "xNome", entry.field("nome", nomePadrao(consultation)) + filler(padding));
    optionalElement(xml, entry, "fant", "xFant");
    element(xml, "xRegApur", entry.field("regapur", "NORMAL - REGIME PERIÓDICO DE APURAÇÃO"));
    element(xml, "CNAE", entry.field("cnae", "4639701"));
    element(xml, "dIniAtiv", "2001-05-10");
    xml += "<ender>";
    element(xml, "xLgr", entry.field("xlgr", "AVENIDA PAULISTA"));
    element(xml, "nro", entry.field("nro", "1000"));
    optionalElement(xml, entry, "xcpl", "xCpl");
    element(xml, "xBairro", entry.field("bairro", "BELA VISTA"));
    element(xml, "cMun", entry.field("cmun", "3550308"));
    optionalElement(xml, entry, "xmun", "xMun");
    element(xml, "CEP", entry.field("cep", "01310100"));
    xml += "</ender>";
    xml += nested(depth);
    xml += "</infCad>";
    return xml;
}

std::string retConsCad(const Consultation& consultation, std::string_view dhCons, std::string_view cStat,
                       std::string_view xMotivo, std::string_view registrations) {
    std::string xml = R"(<retConsCad versao="2.00" xmlns="http://www.portalfiscal.inf.br/nfe"><infCons>)";
    element(xml, "verAplic", "SIM");
    element(xml, "cStat", cStat);
    element(xml, "xMotivo", xMotivo);
    element(xml, "UF", consultation.uf);
    element(xml, "CNPJ", consultation.cnpj);
    element(xml, "dhCons", dhCons);
    element(xml, "cUF", codigoUf(consultation.uf));
    // registrations is finished XML from infCad, so it is appended as it is; element would escape
    // its tags into text. It is empty for a CNPJ that was not found.
    xml.append(registrations).append("</infCons></retConsCad>");
    return xml;
}

Answer answerOf(std::string contentType, std::string body, std::chrono::milliseconds delay = {}) {
    Answer answer;
    answer.contentType = std::move(contentType);
    answer.body = std::move(body);
    answer.delay = delay;
    return answer;
}

Answer xmlAnswer(std::string body, std::chrono::milliseconds delay = {}) {
    return answerOf("text/xml; charset=utf-8", std::move(body), delay);
}

Answer textAnswer(std::string body) {
    return answerOf("text/plain; charset=utf-8", std::move(body));
}

} // namespace

std::string consultationTime(std::chrono::system_clock::time_point when) {
    // Three hours are taken off first and the result is then broken down as UTC, so the host's
    // time zone has no effect: 17:03:00 UTC becomes 14:03:00-03:00.
    const std::time_t brasilia = std::chrono::system_clock::to_time_t(when - std::chrono::hours(3));
    std::tm parts{};
    gmtime_r(&brasilia, &parts);
    std::array<char, 32> text{};
    std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S-03:00", &parts);
    return text.data();
}

Answer answerFor(const Entry* entry, const Consultation& consultation, std::string_view dhCons,
                 std::chrono::milliseconds slow) {
    // The null test has to come first, since everything after it reads through entry.
    if (!entry || entry->kind == Kind::NaoEncontrado)
        return xmlAnswer(retConsCad(consultation, dhCons, "259", motivoNaoCadastrado, {}));
    // Serves the kinds with a single registration; Varias takes each IE from its blocks instead.
    const std::string ie = entry->field("ie", iePadrao(consultation));
    switch (entry->kind) {
    case Kind::Excecao:
        return textAnswer(std::string(exceptionText));
    case Kind::Varias: {
        std::string registrations;
        // Each block yields its own infCad, in table order. IE and cSit differ between them, while
        // name and address come from the same entry.
        for (const Block& block : entry->blocks)
            registrations += infCad(*entry, consultation, block.ie, block.cSit, 0);
        return xmlAnswer(retConsCad(consultation, dhCons, "112", motivoVarias, registrations));
    }
    case Kind::NaoHabilitado:
        return xmlAnswer(
            retConsCad(consultation, dhCons, "111", motivoUma, infCad(*entry, consultation, ie, "0", 0)));
    case Kind::Longa:
        return xmlAnswer(retConsCad(consultation, dhCons, "111", motivoUma,
                                    infCad(*entry, consultation, ie, "1", longAnswerMinimum)));
    case Kind::Lenta:
        return xmlAnswer(
            retConsCad(consultation, dhCons, "111", motivoUma, infCad(*entry, consultation, ie, "1", 0)),
            slow);
    case Kind::Enorme:
        return xmlAnswer(retConsCad(consultation, dhCons, "111", motivoUma,
                                    infCad(*entry, consultation, ie, "1", hugeAnswerMinimum)));
    case Kind::Profunda:
        return xmlAnswer(retConsCad(consultation, dhCons, "111", motivoUma,
                                    infCad(*entry, consultation, ie, "1", 0, deepNesting)));
    // The body is complete for both kinds; what differs is how consult sends it.
    case Kind::Cortada:
    case Kind::Gotejante: {
        Answer answer = xmlAnswer(
            retConsCad(consultation, dhCons, "111", motivoUma, infCad(*entry, consultation, ie, "1", 0)));
        answer.delivery =
            entry->kind == Kind::Cortada ? Answer::Delivery::Halfway : Answer::Delivery::Trickle;
        return answer;
    }
    case Kind::Redireciona: {
        Answer answer = textAnswer("moved");
        answer.status = 302;
        // entryOf refuses a redireciona line without destino, so an entry read from a table has
        // the key here.
        answer.location = entry->field("destino");
        return answer;
    }
    // Habilitado leaves the switch for the ordinary answer below. NaoEncontrado has already
    // returned above and is named here so that the switch covers it.
    case Kind::Habilitado:
    case Kind::NaoEncontrado:
        break;
    }
    return xmlAnswer(
        retConsCad(consultation, dhCons, "111", motivoUma, infCad(*entry, consultation, ie, "1", 0)));
}

} // namespace edocsim
