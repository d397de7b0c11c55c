// The text operations of the remittance files, and the workstation's number and byte forms.
#include "remittance/estacao.h"
#include "remittance/textos.h"

#include <gtest/gtest.h>

using namespace remessa;

namespace {

// The calls run while the table is being built; the loop afterwards only compares. A new case is
// therefore one more row, with a name that tells it apart in a failure.
TEST(Textos, FillingCuttingAndFolding) {
    struct Case {
        const char* nome;
        QString obtido;
        QString esperado;
    };
    // Filling repeats the whole fill text until the width is reached and then keeps the first
    // characters: "7" becomes "ab7", "abab7" and, cut to 4, "abab". FormataCampo trims first, so "
    // 12.5 " as 'N' with width 8 is "12.5" behind four zeros. Dropping "&" leaves the blank on
    // either side of it, hence the double blank in "Comercio  Filhos".
    const Case casos[] = {
        {"left fill", CompletaEsquerda("123", 6, " "), "   123"},
        {"left fill keeps the first characters", CompletaEsquerda("1234567890123456", 15, " "),
         "123456789012345"},
        {"left fill of several characters overshoots, then cut", CompletaEsquerda("7", 4, "ab"), "abab"},
        {"right fill", CompletaDireita("S", 1, " "), "S"},
        {"right fill of an empty text", CompletaDireita("", 3, " "), "   "},
        {"right fill cuts", CompletaDireita("ABCDEF", 4, "."), "ABCD"},
        {"empty fill only cuts", CompletaEsquerda("ABC", 5, ""), "ABC"},
        {"numeric field", FormataCampo(" 12.5 ", u'N', 8, true), "000012.5"},
        {"numeric field loses its last digits", FormataCampo("123456789", u'N', 5, true), "12345"},
        {"text field", FormataCampo("ABC", u'A', 5, true), "ABC  "},
        {"text field trimmed first", FormataCampo("  AB  ", u'A', 3, true), "AB "},
        {"without the cut flag a long text stays", FormataCampo("ABCDEF", u'A', 3, false), "ABCDEF"},
        {"other kinds add nothing", FormataCampo(" AB ", u'X', 5, true), "AB"},
        {"folding with specials dropped", RemoveAcentos("Ação, Úrsula!", true), "Acao Ursula"},
        {"folding keeps specials without the flag", RemoveAcentos("Ação, Úrsula!", false), "Acao, Ursula!"},
        {"every letter of the table", RemoveAcentos("áàãâäÁÀÃÂÄéèÉÈíìÍÌóòöõôÓÒÖÕÔúùüÚÙÜçÇñÑ", false),
         "aaaaaAAAAAeeEEiiIIoooooOOOOOuuuUUUcCnN"},
        {"letters outside the table pass", RemoveAcentos("êÊîûÿ", true), "êÊîûÿ"},
        {"every special character dropped",
         RemoveAcentos("a<>!@#$%¨&*()_+={}[]?;:,|\"~^´`æÆø£Øƒªº¿®½¼ßµþýÝb", true), "ab"},
        {"blanks between words stay", RemoveAcentos("Ação Comércio & Filhos Ltda.", true),
         "Acao Comercio  Filhos Ltda."},
        {"blanks", Espacos(3), "   "},
        {"no blanks", Espacos(0), ""},
        {"character replaced", TrocaCaractere("-23.5505.1", u'.', u','), "-23,5505,1"},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a failure.
    for (const Case& caso : casos)
        EXPECT_EQ(caso.obtido, caso.esperado) << caso.nome;
}

TEST(Estacao, NumbersInTheWorkstationsFormat) {
    // Left as constructed, a workstation has the decimal comma and the thousands point; the other
    // two change only what they need.
    Estacao ptBr;
    Estacao us;
    us.separadorDecimal = ".";
    us.separadorMilhar = ",";
    Estacao semGrupo;
    // An empty thousands separator turns grouping off: 1234.5 gives "1234,500".
    semGrupo.separadorMilhar = "";
    struct Case {
        const char* nome;
        QString obtido;
        QString esperado;
    };
    // The arguments of numeroFixo after the value are the integer digits and the decimals. A minus
    // sign uses one of the integer places: -3.25 with 9 and 6 has eight digits behind the sign and
    // stays 16 characters long. The sign is decided after rounding, so -0.0000001 is plain zero. A
    // number with more digits than places is widened, not cut.
    const Case casos[] = {
        {"weight pattern", ptBr.numeroFixo(12.5, 9, 6), "000000012,500000"},
        {"weight pattern, point", us.numeroFixo(12.5, 9, 6), "000000012.500000"},
        {"zero", ptBr.numeroFixo(0, 9, 6), "000000000,000000"},
        {"rounded to the decimals", ptBr.numeroFixo(1.23456789, 9, 6), "000000001,234568"},
        {"negative keeps the width", ptBr.numeroFixo(-3.25, 9, 6), "-00000003,250000"},
        {"negative zero has no sign", ptBr.numeroFixo(-0.0000001, 9, 6), "000000000,000000"},
        {"too large widens", ptBr.numeroFixo(1234567890, 9, 0), "1234567890"},
        {"grouped", ptBr.numeroAgrupado(1234.5, 3), "1.234,500"},
        {"grouped, point", us.numeroAgrupado(1234567.25, 3), "1,234,567.250"},
        {"grouped zero", ptBr.numeroAgrupado(0, 3), "0,000"},
        {"grouped small", ptBr.numeroAgrupado(999, 3), "999,000"},
        {"grouped negative", ptBr.numeroAgrupado(-1234.5, 3), "-1.234,500"},
        {"no grouping", semGrupo.numeroAgrupado(1234.5, 3), "1234,500"},
        {"long time", ptBr.horaLonga(QTime(14, 30, 5)), "14:30:05"},
    };
    for (const Case& caso : casos)
        EXPECT_EQ(caso.obtido, caso.esperado) << caso.nome;
}

TEST(Estacao, BytesInTheCodePage) {
    const Estacao cp1252;
    // In this code page the euro sign, the dash and the trade mark sign are the single bytes 80,
    // 97 and 99 (hex).
    EXPECT_EQ(cp1252.codifica("Ação €—\u2122"), QByteArray("A\xE7\xE3o \x80\x97\x99"));
    // What the code page lacks becomes "?".
    EXPECT_EQ(cp1252.codifica("a\u0141b\u4E2D"), QByteArray("a?b?"));
    // Latin-1 has no euro sign, so the same character that has a byte above turns into "?" here,
    // while "é" keeps its byte E9.
    Estacao latin1;
    latin1.codePage = "ISO-8859-1";
    EXPECT_EQ(latin1.codifica("é€"), QByteArray("\xE9?"));
}

TEST(Estacao, ScopedWorkstationPutsThePreviousOneBack) {
    Estacao primeira;
    primeira.separadorDecimal = ".";
    // Sets the current workstation with no scope of its own, so it is the value that the inner
    // block has to bring back.
    Estacao::defineAtual(primeira);
    {
        Estacao outra;
        outra.separadorDecimal = ";";
        // Takes effect when constructed and is undone at the closing brace, which is why the last
        // check stands outside the block.
        const EstacaoTemporaria escopo(outra);
        EXPECT_EQ(Estacao::atual().separadorDecimal, ";");
    }
    EXPECT_EQ(Estacao::atual().separadorDecimal, ".");
}

} // namespace
