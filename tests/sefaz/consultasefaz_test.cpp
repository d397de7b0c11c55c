// The registry check against the Manager eDoc simulator over real HTTP(S), on both engines: the
// record of one answer, the cache, the "several registrations" walk, the check over the pending
// list with its records, and what goes wrong (time-out, unknown certificate authority, wrong
// credentials, a failing write).
#include "sefazfixture.h"

#include "net/curlclient.h"
#include "net/http.h"
#include "operations/consultasefaz.h"
#include "operations/operationcontext.h"
#include "ui/interaction/interaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <optional>

using namespace sefaztest;
using ops::ConsultaCadastro;

namespace {

// ---------------------------------------------------------------------------------------------
// Text rules (no database)

TEST(SefazTextRules, GetValueTagTakesTheTextBetweenTheFirstOpeningAndTheFirstClosingTag) {
    // Each row pairs a tag and a text with the value expected from them, and the text is streamed
    // into the failure message so that a failing row can be told from the others.
    struct Case {
        const char* tag;
        const char* xml;
        const char* expected;
    };
    // The second row has two cStat elements and must give 111, the text up to the first closing
    // tag. A missing half, a closing tag ahead of the opening one, or an opening tag with
    // attributes gives an empty string, which is also what the present but empty xNome gives. A
    // caller therefore cannot tell an absent tag from an empty one.
    const Case cases[] = {
        {"cStat", "<a><cStat>111</cStat></a>", "111"},
        {"cStat", "<cStat>111</cStat><cStat>112</cStat>", "111"},
        {"cStat", "<cStat>111", ""},
        {"cStat", "111</cStat>", ""},
        {"cStat", "</cStat>x<cStat>", ""},            // closing before opening
        {"cStat", "<cStat attr=\"1\">1</cStat>", ""}, // only the bare tag counts
        {"IE", "<infCad><IE>123</IE></infCad>", "123"},
        {"xNome", "<xNome></xNome>", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ops::GetValueTag(c.tag, c.xml), QString(c.expected)) << c.xml;
}

TEST(SefazTextRules, FindStringIsCaseSensitive) {
    EXPECT_TRUE(ops::FindString("EXCEPTION", "x EXCEPTION y"));
    // The text does contain "Exception", but in mixed case, so the search for the upper-case word
    // must fail.
    EXPECT_FALSE(ops::FindString("EXCEPTION", "EspdManNFeException"));
    // An empty search text counts as found.
    EXPECT_TRUE(ops::FindString("", "abc"));
}

TEST(SefazTextRules, HtmlEntitiesAreDecodedOnce) {
    // Named, decimal and hexadecimal references are covered: &#227; is ã, and &#xE9; and &#XC9;
    // are é and É, with either case of the x. In &amp;lt; only the &amp; is replaced, which leaves
    // &lt; as text. A lone ampersand, an unknown name and a malformed number must come through
    // unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"M&amp;M", "M&M"},
        {"Consola&ccedil;&atilde;o", "Consolação"},
        {"S&#227;o &#xE9;&#XC9;", "São éÉ"},
        {"&amp;lt;", "&lt;"}, // one pass: the result is not decoded again
        {"A & B; C", "A & B; C"},
        {"&naoexiste; &#; &#xZZ;", "&naoexiste; &#; &#xZZ;"},
        {"&quot;Loja&quot; &lt;1&gt; D&apos;Ávila&nbsp;", "\"Loja\" <1> D'Ávila\u00A0"},
        {"sem entidades", "sem entidades"},
    };
    // Both sides go through fromUtf8 because the tables hold accented letters as UTF-8 bytes.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ops::decodeHtmlEntities(QString::fromUtf8(text)), QString::fromUtf8(expected)) << text;
}

// ---------------------------------------------------------------------------------------------
// Reading an answer (no request, no database: the lookups are the test's)

QString nested(int depth, bool closed) {
    // Opening tags come first, then as many closing tags if asked for: nested(2, true) gives
    // <a><a></a></a>, and nested(2, false) gives <a><a>, which is not well-formed.
    QString xml = QString("<a>").repeated(depth);
    if (closed)
        xml += QString("</a>").repeated(depth);
    return xml;
}

// Wraps a status and any number of infCad blocks the way an answer carries them. The reason is
// fixed to "Motivo", the text the table below expects back; an empty REGISTROS gives an answer
// without a block.
QString respostaCom(const QString& cStat, const QString& registros) {
    return "<retConsCad xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infCons><cStat>" + cStat +
           "</cStat><xMotivo>Motivo</xMotivo>" + registros + "</infCons></retConsCad>";
}

// One registration block. In the tests that use it, a cSit of 1 reads as enabled and 0 as not
// enabled; EXTRA is placed inside the block after cSit, which is where the address or the deep
// nesting goes.
QString infCad(const QString& ie, const QString& cSit, const QString& extra = {}) {
    return "<infCad><IE>" + ie + "</IE><cSit>" + cSit + "</cSit>" + extra + "</infCad>";
}

// Feeds complete answers straight to leRespostaCadastro and checks the result together with the
// record, including answers that are no XML at all.
TEST(SefazAnswerReading, ResultAndRecordOfEachKindOfAnswer) {
    struct Case {
        const char* name;
        QString xml;
        int resultado;
        QString ie;            // the record's IE afterwards
        QString motivoRetorno; // the record's MotivoRetorno afterwards
    };
    // With status 112 the blocks are walked until one is either the customer's own (77 here) or
    // enabled. For blocks 1:0, 77:0, 3:1 the walk stops at 77 and gives "not enabled", although 3
    // is enabled. When no block stops it, as with 1:0, 2:0, the last one stays in the record. The
    // two rows nested 200000 deep must still be read, closed or not.
    const Case cases[] = {
        {"one, enabled", respostaCom("111", infCad("1", "1")), ops::CadastroHabilitado, "1", "Motivo"},
        {"one, not enabled", respostaCom("111", infCad("1", "0")), ops::CadastroNaoHabilitado, "1", "Motivo"},
        {"not a taxpayer", respostaCom("259", {}), ops::SemResposta, "", "Motivo"},
        {"several: the customer's own", respostaCom("112", infCad("1", "0") + infCad("77", "0") + infCad("3", "1")),
         ops::CadastroNaoHabilitado, "77", "Motivo"},
        {"several: the first enabled", respostaCom("112", infCad("1", "1") + infCad("77", "0")),
         ops::CadastroHabilitado, "1", "Motivo"},
        {"several: none stops the walk", respostaCom("112", infCad("1", "0") + infCad("2", "0")),
         ops::CadastroNaoHabilitado, "2", "Motivo"},
        {"several, no block", respostaCom("112", {}), ops::SemResposta, "", "Motivo"},
        {"exception", "EspdManNFeException|Erro ao consultar;", ops::SemResposta, "", "Erro ao consultar"},
        {"not XML", "<<<&&&>>> \x01 texto", ops::SemResposta, "", ""},
        {"empty", "", ops::SemResposta, "", ""},
        {"nested very deep", respostaCom("111", infCad("1", "1", nested(200000, true))), ops::CadastroHabilitado, "1",
         "Motivo"},
        {"nested very deep, never closed", respostaCom("111", infCad("1", "1")) + nested(200000, false),
         ops::CadastroHabilitado, "1", "Motivo"},
    };
    // Fixed lookups stand in for the database: the city lookup finds nothing, and the customer's
    // own registration is 77, the number the "several" rows are built around.
    const ops::ConsultasDoCadastro consultas{.cidade = [](const QString&, const QString&) { return QString(); },
                                             .inscricaoCliente = [] { return QString("77"); }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ops::LeituraCadastro leitura = ops::leRespostaCadastro(c.xml, consultas);
        EXPECT_EQ(leitura.resultado, c.resultado);
        EXPECT_EQ(leitura.cadastro.IE, c.ie);
        // Trimmed because only the text of the reason matters here, not blanks that may remain
        // around it once the exception's markers are removed.
        EXPECT_EQ(leitura.cadastro.MotivoRetorno.trimmed(), c.motivoRetorno);
        // The raw answer is kept in the record unchanged, even when nothing could be read from it.
        EXPECT_EQ(leitura.cadastro.XML, c.xml);
    }
}

TEST(SefazAnswerReading, TheDatabaseIsAskedOnlyWhenTheAnswerNeedsIt) {
    // Both lookups append to this list through a reference, so its contents show which lookups
    // ran, in what order and with which arguments.
    QStringList asked;
    const ops::ConsultasDoCadastro consultas{
        .cidade =
            [&asked](const QString& codigo, const QString& uf) {
                asked << "cidade " + codigo + " " + uf;
                return QString("São Paulo");
            },
        .inscricaoCliente =
            [&asked] {
                asked << "inscricao";
                return QString();
            },
    };
    // The city name is "-", which counts as no name, so the code 3550308 has to be looked up
    // together with the state SP.
    const QString comCodigo = "<UF>SP</UF><ender><cMun>3550308</cMun><xMun>-</xMun><CEP>01310-100</CEP></ender>";
    ops::LeituraCadastro leitura = ops::leRespostaCadastro(respostaCom("111", infCad("1", "1", comCodigo)), consultas);
    EXPECT_EQ(leitura.cadastro.Cidade, QString("São Paulo"));
    EXPECT_EQ(leitura.cadastro.CEP, QString("01310-100"));
    // Exactly one entry also shows that an answer with status 111 does not ask for the customer's
    // registration.
    EXPECT_EQ(asked, QStringList{"cidade 3550308 SP"});

    // Cleared once here and not again: the last comparison of this test therefore covers the three
    // readings that follow, not just the final one.
    asked.clear();
    leitura = ops::leRespostaCadastro(respostaCom("111", infCad("1", "1", "<ender><xMun>Campinas</xMun></ender>")),
                                      consultas);
    EXPECT_EQ(leitura.cadastro.Cidade, QString("Campinas"));
    // A usable name in the answer makes the city lookup needless.
    EXPECT_TRUE(asked.isEmpty());
    leitura = ops::leRespostaCadastro(respostaCom("112", {}), consultas);
    // Status 112 without a block leaves nothing to compare, so the customer's registration is not
    // fetched.
    EXPECT_TRUE(asked.isEmpty());
    leitura = ops::leRespostaCadastro(respostaCom("112", infCad("1", "0")), consultas);
    // A block to compare makes the registration necessary, and it is asked for once. The block has
    // no address, and no city lookup is made for it.
    EXPECT_EQ(asked, QStringList{"inscricao"});
}

// ---------------------------------------------------------------------------------------------

// Remembers the stage's maximum and every label the check shows.
class RecordingProgress : public ops::Progress {
public:
    // A new stage replaces the maximum and puts the position back to 0, while its label joins
    // those already collected; labels of an earlier stage stay in the list.
    void start(const QString& label, int maximum) override {
        maximum_ = maximum;
        labels << label;
        rememberPosition(0);
    }
    void setLabel(const QString& label) override { labels << label; }
    void setPosition(int position) override { rememberPosition(position); }
    // Does nothing, so that the position and the labels can still be read after the check has
    // ended.
    void finish() override {}
    // Stays -1 until a stage starts, which tells "not started" from a stage over an empty list.
    int maximum_ = -1;
    QStringList labels;
};

// Supplies what a query and a check work with: a context, a plain HTTP client, and interaction and
// progress objects that keep what they were told. GoogleTest builds a new fixture object for each
// test, so nothing recorded in these members passes from one test to the next.
class ConsultaSefazTest : public SefazFixture {
protected:
    // Made anew on each call from the fixture's connection and recording members; the tests read
    // the warnings back from user_ and the steps from progress_ afterwards.
    ops::OperationContext context() { return {db(), user_, progress_, company_}; }
    // Runs "roteirizacao COMMAND --db URL ARGUMENTS" without installation settings; its exit status,
    // and its output in LINES.
    int roteirizacao(const QString& command, const QStringList& arguments, QStringList& lines) {
        QProcess process;
        // Starts from the environment of the test process, since the program may need the rest of
        // it; one variable is replaced.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ROTEIRIZACAO_CONFIG", QDir(QCoreApplication::applicationDirPath()).filePath("none.conf"));
        process.setProcessEnvironment(environment);
        // The program is expected beside the test executable. It works on the same database as the
        // test through --db, so rows added by the test are visible to it and its writes can be
        // checked.
        process.start(QDir(QCoreApplication::applicationDirPath()).filePath("roteirizacao"),
                      QStringList{command, "--db", url()} + arguments);
        // A non-fatal check, because GoogleTest's ASSERT macros need a function returning void.
        // After a time-out the lines and the exit status returned below mean nothing.
        EXPECT_TRUE(process.waitForFinished(30000));
        // Standard output alone is read. Empty lines are dropped, so first() and last() are lines
        // with text.
        lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        return process.exitCode();
    }
    // The check over LISTA with CONSULTA; its result list.
    DataSet verifica(ConsultaCadastro& consulta, DataSet& lista) {
        // Each call starts with an empty result list, while LISTA belongs to the caller and is
        // changed: blocked orders lose their mark in it.
        DataSet resultado = ops::novaListaConsulta();
        ops::consultarDadosSefaz(context(), consulta, lista, resultado);
        return resultado;
    }

    // Holds the messages the checked code shows; texts("warning") gives the warnings and clear()
    // is used between the cases of one test.
    ui::ScriptedInteraction user_;
    RecordingProgress progress_;
    ops::CompanyContext company_;
    // Has no certificate settings of its own; the HTTPS test builds separate clients with a chosen
    // authority.
    net::CurlClient http_;
};

// One line per customer. Blanks separate the fields, so values are percent-encoded. Two decodings
// follow each other: M%26amp%3BM becomes M&amp;M in the answer and M&M in the record, and
// S%26%23227%3Bo becomes S&#227;o and then São.
const char* const tabelaBasica = "# CNPJ kind fields\n"
                                 "11111111000111 habilitado ie=111111111111 nome=M%26amp%3BM "
                                 "xlgr=Rua%20da%20Consola%26ccedil%3B%26atilde%3Bo xcpl=Sala%201 nro=100 "
                                 "bairro=Jardim%20S%26%23227%3Bo cmun=3550308 xmun=Campinas cep=13010-000\n"
                                 "22222222000122 nao_habilitado\n"
                                 "33333333000133 nao_encontrado\n"
                                 "44444444000144 excecao\n"
                                 "66666666000166 habilitado cmun=3550308 uf=SP\n"
                                 "77777777000177 habilitado cmun=3550308 xmun=- uf=SP\n"
                                 "12121212000112 habilitado cmun=3304557 uf=SP\n"
                                 "88888888000188 longa\n"
                                 "99999999000199 lenta\n"
                                 "13131313000113 enorme\n";

TEST_P(ConsultaSefazTest, RecordOfOneRegistration) {
    startSimulator({.table = tabelaBasica});
    ConsultaCadastro consulta(context(), http_, empresa);

    // Fatal on a mismatch, since the fields compared below say nothing without a successful
    // answer.
    ASSERT_EQ(consulta.ConsultaCNPJ(empresa, "11111111000111", "SP"), ops::CadastroHabilitado);
    // A reference to the query's own record, not a copy: the next ConsultaCNPJ on the same object
    // changes what it shows.
    const ops::TXMLCadastro& r = consulta.XMLCadastro;
    EXPECT_EQ(r.SituacaoRetorno, QString("111"));
    EXPECT_EQ(r.MotivoRetorno, QString("Consulta cadastro com uma ocorrência"));
    EXPECT_EQ(r.SituacaoCadastro, QString("1"));
    EXPECT_EQ(r.Nome, QString("M&M"));
    // Street and complement arrive as separate fields, xlgr and xcpl, and are joined with a comma
    // and a blank.
    EXPECT_EQ(r.Endereco, QString("Rua da Consolação, Sala 1"));
    EXPECT_EQ(r.Numero, QString("100"));
    EXPECT_EQ(r.Bairro, QString("Jardim São"));
    // The row names Campinas but carries the code 3550308, which belongs to São Paulo. The name in
    // the answer wins over the code.
    EXPECT_EQ(r.Cidade, QString("Campinas"));
    EXPECT_EQ(r.CEP, QString("13010-000"));
    EXPECT_EQ(r.IE, QString("111111111111"));
    EXPECT_EQ(r.CNPJ, QString("11111111000111"));
    EXPECT_EQ(r.UF, QString("SP"));
    EXPECT_EQ(r.RegimeApuracao, QString("NORMAL - REGIME PERIÓDICO DE APURAÇÃO"));
    EXPECT_TRUE(r.XML.contains("<retConsCad"));
    EXPECT_EQ(consulta.Resultado, ops::CadastroHabilitado);

    // The request: the settings' group and the company's CNPJ, the customer and the state.
    const QStringList requests = sim_->requests();
    // Checked before requests[0] is read, because indexing an empty list is not allowed.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0], QString("GET /ManagerAPIWeb/nfe/conscad?grupo=grupo1&cnpj=11222333000181"
                                   "&CNPJConsCad=11111111000111&UF=SP"));

    // The city from the registry's code when the answer names none, or names it "-"; the state of
    // the answer chooses among cities of the same code.
    for (const char* cnpj : {"66666666000166", "77777777000177"}) {
        ASSERT_EQ(consulta.ConsultaCNPJ(empresa, cnpj, "SP"), ops::CadastroHabilitado) << cnpj;
        // Neither row gives a usable name: one has no xmun and the other has "-". Code 3550308
        // with state SP leads to São Paulo in both.
        EXPECT_EQ(consulta.XMLCadastro.Cidade, QString("São Paulo")) << cnpj;
        EXPECT_EQ(consulta.XMLCadastro.CEP, QString("01310-100")) << cnpj;
    }
    // A city that cannot be found does not spoil the answer: the result is still "enabled" and
    // only the city stays empty.
    ASSERT_EQ(consulta.ConsultaCNPJ(empresa, "12121212000112", "SP"), ops::CadastroHabilitado);
    EXPECT_TRUE(consulta.XMLCadastro.Cidade.isEmpty()); // that code is a city of another state

    EXPECT_EQ(consulta.ConsultaCNPJ(empresa, "22222222000122", "SP"), ops::CadastroNaoHabilitado);
    EXPECT_EQ(consulta.XMLCadastro.SituacaoCadastro, QString("0"));

    EXPECT_EQ(consulta.ConsultaCNPJ(empresa, "33333333000133", "SP"), ops::SemResposta);
    // The status is kept although the result is SemResposta, so a registry that answered "not
    // found" can be told from a query that got no answer.
    EXPECT_EQ(consulta.XMLCadastro.SituacaoRetorno, QString("259"));
    EXPECT_TRUE(consulta.XMLCadastro.Nome.isEmpty());

    // An exception reported by the server: its text without the markers, no status.
    EXPECT_EQ(consulta.ConsultaCNPJ(empresa, "44444444000144", "SP"), ops::SemResposta);
    EXPECT_TRUE(consulta.XMLCadastro.SituacaoRetorno.isEmpty());
    EXPECT_TRUE(consulta.XMLCadastro.SituacaoCadastro.isEmpty());
    EXPECT_EQ(consulta.XMLCadastro.MotivoRetorno.trimmed(), QString("Erro ao consultar"));
    EXPECT_TRUE(consulta.XMLCadastro.XML.contains("EspdManNFeException"));

    // Inicializa clears everything.
    consulta.Inicializa(empresa);
    EXPECT_TRUE(consulta.XMLCadastro.XML.isEmpty());
    EXPECT_TRUE(consulta.XMLCadastro.MotivoRetorno.isEmpty());
    EXPECT_EQ(consulta.Resultado, ops::SemResposta);
}

TEST_P(ConsultaSefazTest, SettingsAreThoseOfTheInvoiceCompanyGiven) {
    startSimulator({.table = tabelaBasica});
    // The company given to the constructor selects the settings; the one given to ConsultaCNPJ
    // does not, as the two queries below show from both sides.
    ConsultaCadastro consulta(context(), http_, empresa);
    // The order's company (7, without settings) does not matter.
    EXPECT_EQ(consulta.ConsultaCNPJ(7, "11111111000111", "SP"), ops::CadastroHabilitado);
    // Nor does the session's: a query for company 7's invoice module finds no settings.
    ConsultaCadastro outra(context(), http_, 7);
    // Here the two companies are swapped: passing the configured company to the call does not help
    // a query built for company 7.
    EXPECT_EQ(outra.ConsultaCNPJ(empresa, "11111111000111", "SP"), ops::SemResposta);
    EXPECT_EQ(outra.XMLCadastro.MotivoRetorno, QString("Parametros NFE não configurado para a empresa"));

    // The rows are removed while CONSULTA is in use. The next query already notices, so settings
    // found by an earlier query are not relied on.
    Query(db(), "DELETE FROM VORTA_NFE.PARAMETROS").exec();
    // Uses a CNPJ not asked before, which keeps the cached answer of the first query out of the
    // result.
    EXPECT_EQ(consulta.ConsultaCNPJ(empresa, "22222222000122", "SP"), ops::SemResposta);
    EXPECT_EQ(consulta.XMLCadastro.MotivoRetorno, QString("Parametros NFE não configurado para a empresa"));
    EXPECT_TRUE(consulta.XMLCadastro.XML.isEmpty());
    // Just the first query reached the simulator; both queries without settings ended before
    // sending anything.
    EXPECT_EQ(sim_->requests().size(), 1);
}

TEST_P(ConsultaSefazTest, AnswersAreCachedForADay) {
    startSimulator({.table = tabelaBasica});
    // A row older than two days, of another customer, goes with the next store.
    Query(
        db(),
        "INSERT INTO VORTA.CACHE_CADASTRO (CNPJ, UF, XML, DATA) VALUES ('1', 'SP', '<cStat>111</cStat>', :D)")
        .bind("D", QDateTime(dia_.addDays(-2), QTime(23, 0)))
        .exec();
    ConsultaCadastro consulta(context(), http_, empresa);

    ASSERT_EQ(consulta.ConsultaCNPJ(empresa, "11111111000111", "SP"), ops::CadastroHabilitado);
    const QString first = consulta.XMLCadastro.XML;
    // The old row belongs to CNPJ 1, yet storing the answer for another customer removed it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA.CACHE_CADASTRO WHERE CNPJ = '1'"), 0);
    // The cache holds the whole answer, not the fields read from it, so a cached answer can be
    // read again like a fresh one.
    EXPECT_EQ(Query(db(), "SELECT XML FROM VORTA.CACHE_CADASTRO WHERE CNPJ = '11111111000111' AND UF = 'SP'")
                  .scalar()
                  .toString(),
              first);

    // Within the day: from the cache, the same record, no request.
    ASSERT_EQ(consulta.ConsultaCNPJ(empresa, "11111111000111", "SP"), ops::CadastroHabilitado);
    EXPECT_EQ(consulta.XMLCadastro.XML, first);
    // Checked again because the record must be filled from the cached text too, entities included.
    EXPECT_EQ(consulta.XMLCadastro.Nome, QString("M&M"));
    EXPECT_EQ(consulta.XMLCadastro.CEP, QString("13010-000"));
    EXPECT_EQ(sim_->requests().size(), 1);
    // Another state is another entry.
    consulta.ConsultaCNPJ(empresa, "11111111000111", "RJ");
    EXPECT_EQ(sim_->requests().size(), 2);

    // A day and an hour later the entry is stale: asked again, and replaced.
    hostdb::setServerClockOffset(db(), 25 * 3600);
    ASSERT_EQ(consulta.ConsultaCNPJ(empresa, "11111111000111", "SP"), ops::CadastroHabilitado);
    // The three are the first query, the one for RJ and this one; the second query for SP came
    // from the cache.
    EXPECT_EQ(sim_->requests().size(), 3);
    // A stale entry is overwritten: a second row for the same CNPJ and state would make the count
    // 2.
    EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA.CACHE_CADASTRO WHERE CNPJ = '11111111000111' AND UF = 'SP'"),
              1);
}

TEST_P(ConsultaSefazTest, LongAnswersAndAnswersWithoutStatusAreNotCached) {
    startSimulator({.table = tabelaBasica});
    ConsultaCadastro consulta(context(), http_, empresa);
    // The second round is what shows the missing cache: two customers asked twice give 4 requests,
    // and a cached answer would lower that number.
    for (int time = 0; time < 2; ++time) {
        ASSERT_EQ(consulta.ConsultaCNPJ(empresa, "88888888000188", "SP"), ops::CadastroHabilitado);
        // The answer is longer than 4000 characters and still gives a full result; its length only
        // keeps it out of the cache.
        EXPECT_GT(consulta.XMLCadastro.XML.size(), 4000);
        ASSERT_EQ(consulta.ConsultaCNPJ(empresa, "44444444000144", "SP"), ops::SemResposta);
    }
    EXPECT_EQ(sim_->requests().size(), 4);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA.CACHE_CADASTRO"), 0);
}

// BLOCOS lists the registrations in the order the simulator sends them, as IE:cSit pairs separated
// by commas. RESULTADO is the number ConsultaCNPJ returns: 0 enabled, 1 not enabled, -1 no usable
// answer.
struct WalkCase {
    const char* name;
    const char* blocos;
    int resultado;
    const char* ie; // IE of the record at the end
    const char* situacao;
};

// "Several registrations": the customer's registration is 123.456.789.110 in VORTA_FIN.CLIENTE,
// whose CGC is written with punctuation.
TEST_P(ConsultaSefazTest, SeveralRegistrationsAreWalkedInOrder) {
    // In the first row 999000000001 is neither the customer's nor enabled, so the walk goes on and
    // ends at 123456789110. In the second nothing matches and the last block remains; its
    // situation 2 counts as not enabled. The third and fourth stop at their first block, one for
    // being enabled and the other for being the customer's own, whatever follows.
    const WalkCase cases[] = {
        {"the customer's own, enabled, after another", "999000000001:0,123456789110:1", 0, "123456789110",
         "1"},
        {"none of the customer's, none enabled", "999000000001:0,999000000002:2", 1, "999000000002", "2"},
        {"another, enabled, first", "999000000001:1,123456789110:0", 0, "999000000001", "1"},
        {"the customer's own, not enabled, first", "123456789110:0,999000000001:1", 1, "123456789110", "0"},
        {"no block at all", "", -1, "", ""},
    };
    QString table;
    // Serves both as the customer's code and as the last three digits of the CNPJ, which gives
    // each case a customer of its own.
    int codigo = 200;
    for (const WalkCase& c : cases) {
        const QString cnpj = QString("55555555000%1").arg(codigo);
        table += cnpj + " varias blocos=" + c.blocos + '\n';
        // For code 200 the CNPJ 55555555000200 is stored as 55.555.555/0002-00. The registration
        // is punctuated as well, while the blocks hold digits only, so both have to be matched
        // regardless of punctuation.
        addCliente(codigo,
                   cnpj.left(2) + '.' + cnpj.mid(2, 3) + '.' + cnpj.mid(5, 3) + '/' + cnpj.mid(8, 4) + '-' +
                       cnpj.mid(12),
                   "J", "123.456.789.110");
        ++codigo;
    }
    // Started after the loop because the table has to hold the lines of all cases.
    startSimulator({.table = table});
    ConsultaCadastro consulta(context(), http_, empresa);
    // Back to the first code, so that the second loop pairs each case with the customer created
    // for it.
    codigo = 200;
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(consulta.ConsultaCNPJ(empresa, QString("55555555000%1").arg(codigo++), "SP"), c.resultado);
        // The status is 112 in the case without a block too; there the result -1 comes from the
        // missing blocks, not from the status.
        EXPECT_EQ(consulta.XMLCadastro.SituacaoRetorno, QString("112"));
        EXPECT_EQ(consulta.XMLCadastro.IE, QString(c.ie));
        EXPECT_EQ(consulta.XMLCadastro.SituacaoCadastro, QString(c.situacao));
    }
}

TEST_P(ConsultaSefazTest, ReadTimeOutIsHonoured) {
    // The simulator holds a "lenta" answer back for 2500 ms, far beyond the 300 ms allowed below.
    startSimulator({.table = tabelaBasica, .slowMs = 2500});
    ConsultaCadastro consulta(context(), http_, empresa);
    consulta.readTimeoutMs = 300;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(consulta.ConsultaCNPJ(empresa, "99999999000199", "SP"), ops::SemResposta);
    // The limit lies under the simulator's 2500 ms: finishing earlier means the query gave up by
    // itself and did not wait for the late answer.
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_FALSE(consulta.XMLCadastro.MotivoRetorno.isEmpty());
    EXPECT_TRUE(consulta.XMLCadastro.XML.isEmpty());
    // Changing the time-out of one query leaves the default as it is.
    EXPECT_EQ(ConsultaCadastro::readTimeoutPadraoMs, 12000);
}

TEST_P(ConsultaSefazTest, WrongCredentialsGiveNoAnswerAndNeverShowThePassword) {
    startSimulator({.table = tabelaBasica});
    // Has to follow startSimulator, which provides the port used here.
    setParametros("127.0.0.1", sim_->httpPort(), "usuario", "senhaErrada123");
    ConsultaCadastro consulta(context(), http_, empresa);
    EXPECT_EQ(consulta.ConsultaCNPJ(empresa, "11111111000111", "SP"), ops::SemResposta);
    EXPECT_TRUE(consulta.XMLCadastro.XML.isEmpty());
    // The HTTP status is part of the reason, so the user can tell refused credentials from a
    // failed connection.
    EXPECT_TRUE(consulta.XMLCadastro.MotivoRetorno.contains("401"))
        << consulta.XMLCadastro.MotivoRetorno.toStdString();
    EXPECT_FALSE(consulta.XMLCadastro.MotivoRetorno.contains("senhaErrada123"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA.CACHE_CADASTRO"), 0);
}

TEST_P(ConsultaSefazTest, HttpsIsVerifiedAgainstTheTrustedAuthority) {
    // Two separate authorities: the simulator's certificate comes from the first, and the second
    // is one that did not sign it.
    QTemporaryDir trusted;
    QTemporaryDir unknown;
    ASSERT_TRUE(testsupport::makeTestCa(trusted.path()));
    ASSERT_TRUE(testsupport::makeTestCa(unknown.path()));
    startSimulator({.table = tabelaBasica,
                    .https = true,
                    .certFile = trusted.filePath("server.pem"),
                    .keyFile = trusted.filePath("server.key")});

    net::CurlClient verified(net::TlsOptions{trusted.filePath("ca.pem")});
    ConsultaCadastro consulta(context(), verified, empresa);
    EXPECT_EQ(consulta.ConsultaCNPJ(empresa, "11111111000111", "SP"), ops::CadastroHabilitado);
    EXPECT_EQ(sim_->requests().size(), 1);

    // The same server asked by a client that trusts only the other authority.
    net::CurlClient other(net::TlsOptions{unknown.filePath("ca.pem")});
    ConsultaCadastro refused(context(), other, empresa);
    // A customer not asked before: the first client's answer may be in the cache and would hide
    // the refusal.
    EXPECT_EQ(refused.ConsultaCNPJ(empresa, "22222222000122", "SP"), ops::SemResposta);
    EXPECT_TRUE(refused.XMLCadastro.XML.isEmpty());
    EXPECT_FALSE(refused.XMLCadastro.MotivoRetorno.isEmpty());
    // Still one request, so the connection was given up before the query, with its customer data,
    // was sent.
    EXPECT_EQ(sim_->requests().size(), 1);
}

// ---------------------------------------------------------------------------------------------
// The check over the pending list

struct Linha {
    int pedido;
    QString cliente;
    QString situacao;
    QString bloqueado;
    QString cor;
    // Lets whole result lists be compared with a single EXPECT_EQ, order of the lines included.
    bool operator==(const Linha&) const = default;
};

// Copies the rows in list order and reads the columns by name, so their position in the data set
// does not matter.
std::vector<Linha> linhas(const DataSet& resultado) {
    std::vector<Linha> rows;
    for (int row = 0; row < resultado.rowCount(); ++row)
        rows.push_back({resultado.value(row, "PEDIDO").toInt(), resultado.value(row, "CLIENTE").toString(),
                        resultado.value(row, "SITUACAO").toString(),
                        resultado.value(row, "BLOQUEADO").toString(),
                        resultado.value(row, "COR").toString()});
    return rows;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Linha.
// Without it a failed comparison would print the raw bytes of the object.
void PrintTo(const Linha& l, std::ostream* out) {
    *out << l.pedido << " [" << l.cliente.toStdString() << "] " << l.situacao.toStdString() << ' '
         << l.bloqueado.toStdString() << ' ' << l.cor.toStdString();
}

// Gives the mark of an order, or -1 when the order is not in the list, so that a missing order
// cannot pass for an unmarked one.
int selecionado(const DataSet& pendentes, int pedido) {
    for (int row = 0; row < pendentes.rowCount(); ++row)
        if (pendentes.value(row, "SEQUENCIAL_PEDIDO").toInt() == pedido)
            return pendentes.value(row, "SELECIONADO").toInt();
    return -1;
}

// What a hostile or broken server may answer; each query gets no usable answer, keeps nothing of
// an answer it did not take whole, and says why.
TEST_P(ConsultaSefazTest, HostileAnswersGiveNoAnswerAndAreNeverKept) {
    using Motivo = ops::FalhaConsulta::Motivo;
    startSimulator({.table = "15151515000115 enorme\n"
                             "16161616000116 profunda\n"
                             "17171717000117 cortada\n"
                             "18181818000118 redireciona destino=http%3A%2F%2F127.0.0.1%3A1%2Foutro\n"
                             "19191919000119 gotejante\n"});
    // An empty FALHA means a usable answer is expected. MOTIVORETORNO is searched for as a part of
    // the text, and an empty one matches any reason, for cases whose wording is not fixed here.
    const struct {
        const char* name;
        const char* cnpj;
        int resultado;
        std::optional<Motivo> falha;
        const char* motivoRetorno; // a part of it
    } cases[] = {
        {"over 1 MB", "15151515000115", ops::SemResposta, Motivo::RespostaGrande, "1048576"},
        {"nested very deep", "16161616000116", ops::CadastroHabilitado, std::nullopt, "uma ocorr"},
        {"closed mid-answer", "17171717000117", ops::SemResposta, Motivo::Outra, ""},
        {"redirect elsewhere, not followed", "18181818000118", ops::SemResposta, Motivo::Outra, "302"},
        {"trickling past the time-out", "19191919000119", ops::SemResposta, Motivo::TempoEsgotado, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, so that no failure or record of the case before is left in
        // it.
        ConsultaCadastro consulta(context(), http_, empresa);
        consulta.readTimeoutMs = 1000;
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(consulta.ConsultaCNPJ(empresa, c.cnpj, "SP"), c.resultado);
        // Matters most for the trickling answer: bytes that keep arriving must not stretch the
        // wait, so the 1000 ms have to limit more than the pause between two bytes.
        EXPECT_LT(clock.elapsed(), 3000);
        EXPECT_EQ(consulta.falha().has_value(), c.falha.has_value());
        // Both are tested because the check above does not stop the test, and reading an empty
        // optional is undefined.
        if (c.falha && consulta.falha()) {
            EXPECT_EQ(consulta.falha()->motivo, *c.falha) << consulta.falha()->detalhe.toStdString();
        }
        EXPECT_TRUE(consulta.XMLCadastro.MotivoRetorno.contains(c.motivoRetorno))
            << consulta.XMLCadastro.MotivoRetorno.toStdString();
        // The two must agree in both directions: a failure leaves no XML, not even the part
        // already received, and a usable answer leaves its XML.
        EXPECT_EQ(consulta.XMLCadastro.XML.isEmpty(), c.falha.has_value());
        EXPECT_LT(consulta.XMLCadastro.XML.size(), ConsultaCadastro::tamanhoMaximoResposta);
    }
    // Only the redirect's own request reached a server; nothing was cached.
    EXPECT_EQ(sim_->requests().size(), 5);
    // That includes the deeply nested answer, which is usable but is not stored either.
    EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA.CACHE_CADASTRO"), 0);

    // Through the check: the oversized answer leaves an occurrence without a file.
    addCliente(100, "15151515000115");
    addPedido(1, 100);
    DataSet lista = pendentes();
    ConsultaCadastro consulta(context(), http_, empresa);
    const DataSet resultado = verifica(consulta, lista);
    ASSERT_EQ(resultado.rowCount(), 1);
    // An order whose query failed is reported as ISENTO and not as blocked.
    EXPECT_EQ(resultado.value(0, "SITUACAO").toString(), QString("ISENTO"));
    const DataSet ocorrencia = Query(db(), "SELECT NOME_ARQUIVO, ARQUIVO FROM VORTA_FIN.OCORRENCIA_CLIENTE").open();
    ASSERT_EQ(ocorrencia.rowCount(), 1);
    EXPECT_TRUE(ocorrencia.value(0, "NOME_ARQUIVO").isNull());
    EXPECT_TRUE(ocorrencia.value(0, "ARQUIVO").isNull());
    const QStringList avisos = user_.texts("warning");
    // The occurrence alone does not say what happened; the reason reaches the user through this
    // one warning.
    ASSERT_EQ(avisos.size(), 1);
    EXPECT_TRUE(avisos[0].startsWith("1 pedido(s) não consultado(s)")) << avisos[0].toStdString();
    EXPECT_TRUE(avisos[0].contains("grande demais")) << avisos[0].toStdString();
}

// Once the server could not be reached, or refused the credentials, the rest of the check sends no
// request: its orders get no usable answer at once (a cached answer still counts), and one warning
// says how many orders were not checked and why.
TEST_P(ConsultaSefazTest, AnUnreachableServerIsAskedOncePerCheck) {
    // The three "lenta" customers are the ones that fail; the first line is the customer whose
    // answer is put in the cache before each check.
    const char* const tabela = "11111111000111 habilitado\n"
                               "21212121000121 lenta\n"
                               "31313131000131 lenta\n"
                               "41414141000141 lenta\n";
    // Three ways to fail: no answer within the time-out, a port where nothing listens, and a
    // server that rejects the password.
    enum class Falha { Silencioso, Recusado, CredenciaisErradas };
    const struct {
        const char* name;
        Falha falha;
        int requisicoesNaFalha; // requests the simulator sees during the check
        const char* porque;
    } cases[] = {
        {"silent", Falha::Silencioso, 1, "tempo limite"},
        {"connection refused", Falha::Recusado, 0, "sem conexão"},
        {"wrong credentials", Falha::CredenciaisErradas, 1, "recusados"},
    };
    addCliente(100, "21212121000121");
    addCliente(101, "31313131000131");
    addCliente(102, "11111111000111");
    addCliente(103, "41414141000141");
    addPedido(1, 100);
    addPedido(2, 101);
    // Placed between failing orders, to show that a cached answer is still used after the server
    // was given up.
    addPedido(3, 102); // answered from the cache
    addPedido(4, 103);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Customers and orders are shared by the cases, so whatever a check leaves behind is
        // removed; otherwise the counts of occurrences and warnings would add up.
        Query(db(), "DELETE FROM VORTA.CACHE_CADASTRO").exec();
        Query(db(), "DELETE FROM VORTA_FIN.OCORRENCIA_CLIENTE").exec();
        user_.clear();
        startSimulator({.table = tabela, .slowMs = 2000});
        ConsultaCadastro consulta(context(), http_, empresa);
        // Shorter than the simulator's 2000 ms delay, which turns each "lenta" answer into a
        // time-out.
        consulta.readTimeoutMs = 300;
        // Fills the cache for order 3. This has to happen while the settings are still right,
        // before the case breaks them.
        ASSERT_EQ(consulta.ConsultaCNPJ(empresa, "11111111000111", "SP"), ops::CadastroHabilitado);
        if (c.falha == Falha::Recusado)
            setParametros("127.0.0.1", 1, "usuario", "senha");
        if (c.falha == Falha::CredenciaisErradas)
            setParametros("127.0.0.1", sim_->httpPort(), "usuario", "senhaErrada123");
        // Taken after the query that filled the cache, so the differences below count the requests
        // of the check alone.
        const int antes = int(sim_->requests().size());

        DataSet lista = pendentes();
        EXPECT_EQ(linhas(verifica(consulta, lista)), (std::vector<Linha>{{1, "     100-Vendedor Sul", "ISENTO", "NÃO", "Green"},
                                                         {2, "     101-Vendedor Sul", "ISENTO", "NÃO", "Green"},
                                                         {3, "     102-Vendedor Sul", "HABILITADO", "NÃO", "Green"},
                                                         {4, "     103-Vendedor Sul", "ISENTO", "NÃO", "Green"}}));
        // In the silent case order 1 sends a request and times out, orders 2 and 4 send none, and
        // order 3 is cached, which makes 1. A refused connection never reaches the simulator,
        // hence 0. Wrong credentials are seen once and rejected.
        EXPECT_EQ(int(sim_->requests().size()) - antes, c.requisicoesNaFalha);
        // Orders that could not be checked get H, the same as the enabled one; the failure does
        // not hold them back.
        for (const int pedido : {1, 2, 3, 4})
            EXPECT_EQ(situacaoSintegra(pedido), QString("H")) << pedido;
        // The three are orders 1, 2 and 4. The answer for order 3 came from the cache and is not
        // among the occurrences without a file.
        EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA_FIN.OCORRENCIA_CLIENTE WHERE ARQUIVO IS NULL AND HISTORICO = "
                        "'Consulta Automática Sefaz'"),
                  3);
        const QStringList avisos = user_.texts("warning");
        ASSERT_EQ(avisos.size(), 1);
        EXPECT_TRUE(avisos[0].startsWith("3 pedido(s) não consultado(s)")) << avisos[0].toStdString();
        EXPECT_TRUE(avisos[0].contains(c.porque)) << avisos[0].toStdString();
        EXPECT_FALSE(avisos[0].contains("senhaErrada123"));

        // A new check asks the server again.
        verifica(consulta, lista);
        // The same query object is used again and the number doubles, so giving up on the server
        // lasts for one check and is not remembered by the object.
        EXPECT_EQ(int(sim_->requests().size()) - antes, 2 * c.requisicoesNaFalha);
        // Undoes the settings of this case before the next one begins.
        setParametros("127.0.0.1", sim_->httpPort(), "usuario", "senha");
    }
}

// "roteirizacao send" shows the check's warning once, among the lines of the orders it checked.
TEST_P(ConsultaSefazTest, SendingShowsOneWarningWhenTheServerCannotBeReached) {
    addCliente(100, "21212121000121");
    addCliente(101, "31313131000131");
    addPedido(1, 100);
    addPedido(2, 101);
    setParametros("127.0.0.1", 1, "usuario", "senha"); // nothing listens there
    QStringList lines;
    // The exit status is not looked at; this test is about the lines shown.
    roteirizacao("send",
                 {"--company", "1", "--from", dia_.addDays(-1).toString("dd/MM/yyyy"), "--to",
                  dia_.addDays(1).toString("dd/MM/yyyy"), "--all"},
                 lines);
    // A line has the order number, a tab, further text, a tab and the situation. Two matches mean
    // that both orders were reported although the server could not be reached.
    EXPECT_EQ(lines.filter(QRegularExpression("^check: [12]\t.*\tISENTO$")).size(), 2) << lines.join('\n').toStdString();
    const QStringList avisos = lines.filter("[warning]");
    ASSERT_EQ(avisos.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(avisos[0].startsWith("[warning] 2 pedido(s) não consultado(s)")) << avisos[0].toStdString();
    EXPECT_TRUE(avisos[0].contains("sem conexão")) << avisos[0].toStdString();
}

// One check over eight orders that together take the usual paths: each kind of answer, a natural
// person, a category without check, an order without mark and a repeated customer. Afterwards the
// result list, the marks, the stored situations, the requests, the written records and the
// progress are compared.
TEST_P(ConsultaSefazTest, CheckOverThePendingListFollowsTheResultTable) {
    addCliente(100, "11111111000111");
    addCliente(101, "22222222000122");
    addCliente(102, "33333333000133");
    addCliente(103, "44444444000144");
    // Type F with an 11-digit number is a natural person, whose orders pass as HABILITADO without
    // a query.
    addCliente(104, "12345678901", "F");
    addPedido(1, 100);
    addPedido(2, 101);
    addPedido(3, 102);
    addPedido(4, 103);
    addPedido(5, 104);
    addPedido(6, 101, categoriaSemConsulta); // the category asks for no check
    addPedido(7, 101);                       // not selected
    addPedido(8, 101);                       // the same blocked customer again: from the cache
    startSimulator({.table = tabelaBasica});
    DataSet lista = pendentes();
    ASSERT_EQ(lista.rowCount(), 8);
    // Rows count from 0 and follow the order numbers here, so row 6 is order 7.
    lista.setCell(6, "SELECIONADO", 0);
    ASSERT_TRUE(ops::precisaConsultarSefaz(lista));

    ConsultaCadastro consulta(context(), http_, empresa);
    DataSet resultado = ops::novaListaConsulta();
    ops::consultarDadosSefaz(context(), consulta, lista, resultado);

    // Orders 6 and 7 have no line, because they were not checked. The customer text starts with
    // the code padded to 8 characters, five blanks and then 100, followed by a hyphen and the
    // seller.
    const std::vector<Linha> expected = {
        {1, "     100-Vendedor Sul", "HABILITADO", "NÃO", "Green"},
        {2, "     101-Vendedor Sul", "BLOQUEADO", "SIM", "Red"},
        {3, "     102-Vendedor Sul", "ISENTO", "NÃO", "Green"},
        {4, "     103-Vendedor Sul", "ISENTO", "NÃO", "Green"},
        {5, "     104-Vendedor Sul", "HABILITADO", "NÃO", "Green"},
        {8, "     101-Vendedor Sul", "BLOQUEADO", "SIM", "Red"},
    };
    EXPECT_EQ(linhas(resultado), expected);
    EXPECT_TRUE(user_.texts("warning").isEmpty()); // every query was answered

    // Blocked orders lose their mark; the rest keep theirs.
    const std::pair<int, int> marks[] = {{1, 1}, {2, 0}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 0}, {8, 0}};
    // The 0 of order 7 was set by the test itself; orders 2 and 8 lost their mark in the check.
    // Order 6 keeps its mark although it was skipped.
    for (const auto& [pedido, mark] : marks)
        EXPECT_EQ(selecionado(lista, pedido), mark) << pedido;
    const std::pair<int, const char*> situacoes[] = {{1, "H"}, {2, "B"}, {3, "H"}, {4, "H"},
                                                     {5, "H"}, {6, "N"}, {7, "N"}, {8, "B"}};
    // Orders 6 and 7 were skipped and still show N. Orders 3 and 4, reported as ISENTO, get H like
    // the enabled ones.
    for (const auto& [pedido, situacao] : situacoes)
        EXPECT_EQ(situacaoSintegra(pedido), QString(situacao)) << pedido;

    // No request for the natural person; the second blocked order came from the cache.
    const QStringList requests = sim_->requests();
    // Customers 100 to 103 make the 4: order 5 needs no query, 6 and 7 are skipped, and 8 repeats
    // customer 101.
    EXPECT_EQ(requests.size(), 4);
    EXPECT_FALSE(requests.join('\n').contains("12345678901"));

    // One occurrence per query, in order, with the answer as its file.
    const DataSet ocorrencias =
        Query(db(),
              "SELECT SEQUENCIAL_OCORRENCIA_CLIENTE, CODIGO_CLIENTE, DATA, TIPO_CONSULTA, TIPO_OCORRENCIA, "
              "HISTORICO, DATA_CRIACAO, USUARIO, NOME_ARQUIVO, ARQUIVO FROM VORTA_FIN.OCORRENCIA_CLIENTE "
              "ORDER BY SEQUENCIAL_OCORRENCIA_CLIENTE")
            .open();
    // Orders 1, 2, 3, 4 and 8 leave one each. Order 8 does so although its answer was cached, and
    // order 5 leaves none.
    ASSERT_EQ(ocorrencias.rowCount(), 5);
    const int clientes[] = {100, 101, 102, 103, 101};
    // File names are built from the CNPJ and the day as ddMMyyyy, so the expected end has to be
    // worked out when the test runs.
    const QString hoje = QDate::currentDate().toString("ddMMyyyy");
    const QString usuario = session::UsuarioBanco();
    for (int row = 0; row < ocorrencias.rowCount(); ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(ocorrencias.value(row, "CODIGO_CLIENTE").toInt(), clientes[row]);
        EXPECT_EQ(ocorrencias.value(row, "TIPO_CONSULTA").toString(), QString("Z"));
        EXPECT_EQ(ocorrencias.value(row, "TIPO_OCORRENCIA").toInt(), 0);
        EXPECT_EQ(ocorrencias.value(row, "HISTORICO").toString(), QString("Consulta Automática Sefaz"));
        EXPECT_EQ(ocorrencias.value(row, "USUARIO").toString(), usuario);
        EXPECT_FALSE(ocorrencias.value(row, "DATA").isNull());
        EXPECT_FALSE(ocorrencias.value(row, "DATA_CRIACAO").isNull());
        EXPECT_TRUE(ocorrencias.value(row, "NOME_ARQUIVO").toString().endsWith(hoje + ".xml"));
        EXPECT_FALSE(ocorrencias.value(row, "ARQUIVO").toString().isEmpty());
    }
    EXPECT_EQ(ocorrencias.value(0, "NOME_ARQUIVO").toString(), "11111111000111" + hoje + ".xml");
    // Row 3 belongs to customer 103: an exception text is an answer that was received, and is
    // filed like any other.
    EXPECT_TRUE(ocorrencias.value(3, "ARQUIVO").toString().contains("EspdManNFeException"));

    // One block history record per blocked order.
    const DataSet bloqueios =
        Query(db(), "SELECT ID_HISTORICO_BLOQUEIO, DATA, MOTIVO, TIPO, CODIGO_CLIENTE, USUARIO, "
                    "TIPO_MOTIVO FROM VORTA_FIN.HISTORICO_BLOQUEIO_CLIENTE")
            .open();
    // Orders 2 and 8 belong to the same customer and were blocked in the same check; the second is
    // not merged into the first.
    ASSERT_EQ(bloqueios.rowCount(), 2);
    for (int row = 0; row < bloqueios.rowCount(); ++row) {
        EXPECT_EQ(bloqueios.value(row, "CODIGO_CLIENTE").toInt(), 101);
        EXPECT_EQ(bloqueios.value(row, "MOTIVO").toString(), QString("NEGATIVADO - INATIVO NA SEFAZ"));
        EXPECT_EQ(bloqueios.value(row, "TIPO").toString(), QString("B"));
        EXPECT_EQ(bloqueios.value(row, "TIPO_MOTIVO").toInt(), 7);
        EXPECT_EQ(bloqueios.value(row, "USUARIO").toString(), usuario);
        EXPECT_FALSE(bloqueios.value(row, "DATA").isNull());
    }

    // Progress: one step per row of the list, the order number of each checked one.
    EXPECT_EQ(progress_.maximum_, 8);
    EXPECT_EQ(progress_.position(), 8);
    EXPECT_TRUE(progress_.labels.contains("Consultando o Pedido... 1"));
    EXPECT_TRUE(progress_.labels.contains("Consultando o Pedido... 8"));
    EXPECT_FALSE(progress_.labels.contains("Consultando o Pedido... 6"));
}

// A query that answers with a value outside the table: "not consulted".
class ConsultaForaDaTabela : public ConsultaCadastro {
public:
    using ConsultaCadastro::ConsultaCadastro;
    // Replaces the request altogether, so no simulator is needed. The 2 is none of the results 0,
    // 1 and -1, and the emptied record leaves no XML to file.
    int ConsultaCNPJ(int, const QString&, const QString&) override {
        XMLCadastro = {};
        return 2;
    }
};

TEST_P(ConsultaSefazTest, AnyOtherResultMarksTheOrderNotConsulted) {
    addCliente(100, "11111111000111");
    addPedido(1, 100);
    DataSet lista = pendentes();
    ConsultaForaDaTabela consulta(context(), http_, empresa);
    DataSet resultado = ops::novaListaConsulta();
    ops::consultarDadosSefaz(context(), consulta, lista, resultado);

    EXPECT_EQ(linhas(resultado),
              (std::vector<Linha>{{1, "     100-Vendedor Sul", "NAO CONSULTADO", "NÃO", "clBlack"}}));
    // The order stays at N and keeps its mark, checked next: without a verdict it is neither
    // released nor blocked.
    EXPECT_EQ(situacaoSintegra(1), QString("N"));
    EXPECT_EQ(selecionado(lista, 1), 1);
    const DataSet ocorrencia =
        Query(db(), "SELECT HISTORICO, NOME_ARQUIVO, ARQUIVO FROM VORTA_FIN.OCORRENCIA_CLIENTE").open();
    // An occurrence is written even without a verdict, with a text of its own in place of the
    // usual one.
    ASSERT_EQ(ocorrencia.rowCount(), 1);
    EXPECT_EQ(
        ocorrencia.value(0, "HISTORICO").toString(),
        QString("Não foi possível efetuar a consulta na Sefaz no momento da Expedição por problemas com "
                "conexão na Internet."));
    // No answer: neither file name nor file.
    EXPECT_TRUE(ocorrencia.value(0, "NOME_ARQUIVO").isNull());
    EXPECT_TRUE(ocorrencia.value(0, "ARQUIVO").isNull());
    EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA_FIN.HISTORICO_BLOQUEIO_CLIENTE"), 0);
}

// A failing write while one order is checked marks its line and the check goes on; what that
// order wrote before the failure stays.
TEST_P(ConsultaSefazTest, ErrorWhileCheckingAnOrderMarksItsLineAndKeepsEarlierWrites) {
    addCliente(100, "11111111000111");
    addCliente(101, "22222222000122");
    // The order that will fail comes first, so that the line of order 2 shows the check going on
    // after it.
    addPedido(1, 101);
    addPedido(2, 100);
    startSimulator({.table = tabelaBasica});
    // SQLite has no sequences and keeps its counters as rows of VORTA.SEQUENCIAS; the other engine
    // has a real sequence. Removing either one makes the block history record, which takes its
    // number from there, fail to be written.
    if (isSqlite())
        Query(db(), "DELETE FROM VORTA.SEQUENCIAS WHERE NOME = 'VORTA_FIN.SQ_HISTORICO_BLOQUEIO_CLIENTE'")
            .exec();
    else
        Query(db(), "DROP SEQUENCE VORTA_FIN.SQ_HISTORICO_BLOQUEIO_CLIENTE").exec();
    DataSet lista = pendentes();
    ConsultaCadastro consulta(context(), http_, empresa);
    DataSet resultado = ops::novaListaConsulta();
    ops::consultarDadosSefaz(context(), consulta, lista, resultado);

    EXPECT_EQ(
        linhas(resultado),
        (std::vector<Linha>{{1, "     101-Vendedor Sul", "***ERRO NA CONSULTA A SEFAZ***", "NÃO", "Red"},
                            {2, "     100-Vendedor Sul", "HABILITADO", "NÃO", "Green"}}));
    // The occurrence was written before the failing step and is not rolled back with it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA_FIN.OCORRENCIA_CLIENTE WHERE CODIGO_CLIENTE = 101"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VORTA_FIN.HISTORICO_BLOQUEIO_CLIENTE"), 0);
    // The failure came before the order was set to B and before its mark was removed, so a blocked
    // customer's order is left as it was.
    EXPECT_EQ(situacaoSintegra(1), QString("N"));
    EXPECT_EQ(selecionado(lista, 1), 1);
    EXPECT_EQ(situacaoSintegra(2), QString("H"));
}

TEST_P(ConsultaSefazTest, NothingToCheckWhenNoSelectedOrderAsksForIt) {
    addCliente(100, "11111111000111");
    addPedido(1, 100, categoriaSemConsulta);
    addPedido(2, 100);
    DataSet lista = pendentes();
    // One selected order that asks for the check, order 2, is enough.
    EXPECT_TRUE(ops::precisaConsultarSefaz(lista));
    // Row 1 is order 2. What remains selected is order 1, whose category asks for no check.
    lista.setCell(1, "SELECIONADO", 0);
    EXPECT_FALSE(ops::precisaConsultarSefaz(lista));
    // A list without rows has nothing to check either.
    EXPECT_FALSE(ops::precisaConsultarSefaz(ops::novaListaConsulta()));
}

// "roteirizacao sefaz": the record of one query as NAME<TAB>value lines, the answer's XML last.
TEST_P(ConsultaSefazTest, CommandLinePrintsTheRecordOfOneQuery) {
    // A password of its own, so that finding it in the output could not be a coincidence with
    // other text.
    startSimulator({.table = tabelaBasica, .password = "segredoDoSimulador"});
    const auto run = [this](const QStringList& arguments, QStringList& lines) {
        return roteirizacao("sefaz", arguments, lines);
    };
    QStringList lines;
    ASSERT_EQ(run({"--company", "1", "--cnpj", "11111111000111", "--uf", "SP"}, lines), 0);
    // Makes sure there are lines before first() and last() are used.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.first(), QString("resultado\t0"));
    EXPECT_TRUE(lines.contains("Nome\tM&M"));
    EXPECT_TRUE(lines.contains("Endereco\tRua da Consolação, Sala 1"));
    EXPECT_TRUE(lines.contains("CEP\t13010-000"));
    EXPECT_TRUE(lines.last().startsWith("XML\t<"));
    EXPECT_FALSE(lines.join('\n').contains("segredoDoSimulador"));

    // "Not enabled" ends with status 0 as well: the exit status tells whether there was a usable
    // answer, and the first line tells which.
    ASSERT_EQ(run({"--company", "1", "--cnpj", "22222222000122", "--uf", "SP"}, lines), 0);
    EXPECT_EQ(lines.first(), QString("resultado\t1"));

    // An answer over the bound: no usable answer, and nothing of it printed.
    ASSERT_EQ(run({"--company", "1", "--cnpj", "13131313000113", "--uf", "SP"}, lines), 1);
    EXPECT_EQ(lines.first(), QString("resultado\t-1"));
    // The answer is over the size limit, so an output this short cannot contain it.
    EXPECT_LT(lines.join('\n').size(), 2000);

    // No answer: exit status 1, and the reason.
    setParametros("127.0.0.1", sim_->httpPort(), "usuario", "outraSenhaQualquer");
    // A customer not asked before in this test, so no cached answer can hide the wrong password.
    ASSERT_EQ(run({"--company", "1", "--cnpj", "33333333000133", "--uf", "SP"}, lines), 1);
    EXPECT_EQ(lines.first(), QString("resultado\t-1"));
    EXPECT_FALSE(lines.join('\n').contains("outraSenhaQualquer"));
    Query(db(), "DELETE FROM VORTA_NFE.PARAMETROS").exec();
    ASSERT_EQ(run({"--company", "1", "--cnpj", "33333333000133", "--uf", "SP"}, lines), 1);
    // The reason is printed as a line of the record, so a failed call explains itself on standard
    // output too.
    EXPECT_TRUE(lines.contains("MotivoRetorno\tParametros NFE não configurado para a empresa"));
    // Usage errors.
    EXPECT_EQ(run({"--company", "1", "--cnpj", "33333333000133"}, lines), 2);
    // A missing --uf gives 2, while a complete call for company 99 gives 1: the arguments are
    // well-formed and the failure comes later.
    EXPECT_EQ(run({"--company", "99", "--cnpj", "33333333000133", "--uf", "SP"}, lines), 1);
}

// TEST_P only defines the tests; this line makes them run, once for each database engine. The
// tests above without the fixture need no database and are not repeated.
INSTANTIATE_ENGINE_TEST_SUITE_P(ConsultaSefazTest);

} // namespace
