// The simulator's table file: what a line means and which lines are refused.
#include "answer.h"
#include "table.h"

#include <gtest/gtest.h>

using edocsim::Kind;
using edocsim::Table;
using edocsim::TableError;

// Parses short table texts written inside the tests and checks three things: the entries they
// give, the refusals of malformed lines and the XML answer built from an entry. Table::parse turns
// the text into entries, find looks one up by CNPJ, and answerFor writes the body for the entry
// found. The time conversion is checked apart, on a fixed instant. The tests share no state, since
// each builds its own table.
TEST(EdocSimTable, ReadsKindsFieldsAndBlocksFindingCnpjsByTheirDigits) {
    const Table table =
        Table::parse("# customers of the test\n"
                     "\n"
                     "11.222.333/0001-81\thabilitado  nome=Mercado%20S%C3%A3o%20Jo%C3%A3o  xmun=-\n"
                     "22222222000191 varias blocos=111:0,222:1 # two registrations\n"
                     "33333333000191 varias blocos=\n"
                     "44444444000191 lenta\n");
    // Six lines give four entries, because the comment line and the blank line count for nothing.
    EXPECT_EQ(table.size(), 4u);
    const edocsim::Entry* habilitado = table.find("11222333000181");
    ASSERT_NE(habilitado, nullptr);
    EXPECT_EQ(habilitado->kind, Kind::Habilitado);
    EXPECT_EQ(habilitado->field("nome"), "Mercado São João");
    EXPECT_EQ(habilitado->field("xmun"), "-");
    EXPECT_FALSE(habilitado->has("xcpl"));
    // The lookup goes by digits as well: this entry was written bare and is found with
    // punctuation.
    EXPECT_EQ(table.find("22.222.222/0001-91")->blocks.size(), 2u);
    // "111:0,222:1" splits at the comma and then at the colon, so index 1 holds 222 and 1.
    EXPECT_EQ(table.find("22222222000191")->blocks[1].ie, "222");
    EXPECT_EQ(table.find("22222222000191")->blocks[1].cSit, "1");
    // An empty blocos= is accepted and means no blocks, while leaving the key out is refused.
    EXPECT_TRUE(table.find("33333333000191")->blocks.empty());
    EXPECT_EQ(table.find("44444444000191")->kind, Kind::Lenta);
    EXPECT_EQ(table.find("55555555000191"), nullptr);
}

TEST(EdocSimTable, RefusesMalformedLinesNamingTheLine) {
    const struct {
        const char* lines;
        const char* message;
        int lineNumber;
    } cases[] = {
        {"11222333000181 habilitada", "unknown kind \"habilitada\"", 2},
        {"11222333000181", "no kind", 2},
        {"sem-digitos habilitado", "holds no CNPJ digits", 2},
        {"11222333000181 habilitado nomes=X", "\"nomes=X\" is not one of the keys", 2},
        {"11222333000181 habilitado nome=A%2", "broken %-escape", 2},
        {"11222333000181 habilitado nome=A nome=B", "key nome= given twice", 2},
        {"11222333000181 habilitado blocos=1:1", "blocos= belongs to the kind varias only", 2},
        {"11222333000181 varias", "varias needs blocos=", 2},
        {"11222333000181 varias blocos=111", "is not IE:CSIT", 2},
        {"11222333000181 redireciona", "redireciona needs destino=", 2},
        {"11222333000181 habilitado destino=http%3A%2F%2Fx", "destino= belongs to the kind redireciona only",
         2},
        {"11.222.333/0001-81 habilitado\n11222333000181 lenta", "listed twice", 3},
    };
    for (const auto& [lines, message, lineNumber] : cases) {
        try {
            Table::parse(std::string("# header\n") + lines, "t.txt");
            ADD_FAILURE() << "accepted: " << lines;
        } catch (const TableError& error) {
            const std::string what = error.what();
            EXPECT_NE(what.find(message), std::string::npos) << what;
            // With a start of 0, rfind can match at the beginning only, which makes this a prefix
            // test.
            EXPECT_EQ(what.rfind("t.txt:" + std::to_string(lineNumber) + ": ", 0), 0u) << what;
        }
    }
}

TEST(EdocSimTable, AnswerEscapesValuesSoTheirEntitiesSurviveTheXml) {
    const Table table = Table::parse("11222333000181 habilitado nome=M%26amp%3BM fant=A%3CB%3E\n");
    const edocsim::Answer answer = edocsim::answerFor(table.find("11222333000181"), {"11222333000181", "SP"},
                                                      "2024-01-02T10:00:00-03:00", {});
    // The value decodes to M&amp;M, and its & is then escaped again, giving M&amp;amp;M.
    EXPECT_NE(answer.body.find("<xNome>M&amp;amp;M</xNome>"), std::string::npos) << answer.body;
    EXPECT_NE(answer.body.find("<xFant>A&lt;B&gt;</xFant>"), std::string::npos) << answer.body;
    EXPECT_NE(answer.body.find("<dhCons>2024-01-02T10:00:00-03:00</dhCons>"), std::string::npos);
}

TEST(EdocSimTable, ConsultationTimeIsBrasiliaTime) {
    // 02:00 UTC less three hours is 23:00 of the day before, so the date and the year must change
    // too.
    const auto utc = std::chrono::sys_days{std::chrono::year{2024} / 1 / 2} + std::chrono::hours(2);
    EXPECT_EQ(edocsim::consultationTime(utc), "2024-01-01T23:00:00-03:00");
}
