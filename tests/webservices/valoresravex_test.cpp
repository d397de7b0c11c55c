// How values go to and come from the Ravex service, under a decimal comma and a decimal point.
#include "remittance/estacao.h"
#include "webservices/valoresravex.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace webservices;

namespace {

remessa::Estacao estacaoCom(const QString& separador) {
    remessa::Estacao estacao;
    estacao.separadorDecimal = separador;
    // The thousands separator takes the opposite sign, so the two cannot coincide: "," gives "."
    // and "." gives ",".
    estacao.separadorMilhar = separador == "," ? "." : ",";
    return estacao;
}

TEST(ValoresRavexTest, DatesAreTheStoredLocalTimeWithMilliseconds) {
    // The offset of one hour tells stored time from UTC: the expected text keeps 07:05:03.042
    // before the Z, where a conversion would give 06:05:03.042.
    const QDateTime manha(QDate(2026, 3, 9), QTime(7, 5, 3, 42), QTimeZone(3600));
    EXPECT_EQ(textoDataRavex(manha), QString("2026-03-09T07:05:03.042Z"));
    EXPECT_EQ(textoDataRavex(QDate(2026, 12, 31)), QString("2026-12-31T00:00:00.000Z"));
    // A null variant and a null date-time both give midnight of 1899-12-30, not an empty text.
    EXPECT_EQ(textoDataRavex(QVariant()), QString("1899-12-30T00:00:00.000Z"));
    EXPECT_EQ(textoDataRavex(QDateTime()), QString("1899-12-30T00:00:00.000Z"));
}

TEST(ValoresRavexTest, NumbersFollowTheWorkstationUnlessAPointIsAsked) {
    struct Caso {
        QString separador;
        double valor;
        QString estacao;
        QString ponto;
    };
    // 1234567.5 is expected without grouping marks although estacaoCom sets a thousands separator,
    // and the whole number 3 without decimals.
    const Caso casos[] = {{",", 12.5, "12,5", "12.5"}, {",", 3, "3", "3"},        {",", -0.25, "-0,25", "-0.25"},
                          {".", 12.5, "12.5", "12.5"}, {",", 1234567.5, "1234567,5", "1234567.5"}};
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.valor);
        // Built inside the loop because each row needs its own separator in place before the
        // conversions run.
        const remessa::EstacaoTemporaria estacao(estacaoCom(caso.separador));
        EXPECT_EQ(textoNumeroEstacao(caso.valor), caso.estacao);
        EXPECT_EQ(textoNumeroPonto(caso.valor), caso.ponto);
    }
    EXPECT_TRUE(textoNumeroEstacao(QVariant()).isEmpty());
}

TEST(ValoresRavexTest, AnswersAreNumbersOrTextsInTheWorkstationFormat) {
    const remessa::EstacaoTemporaria estacao(estacaoCom(","));
    struct Caso {
        nlohmann::json valor;
        std::optional<double> esperado;
    };
    // Under a decimal comma the JSON number 12.5 is accepted but the text "12.5" is not, nor is
    // the grouped "1.234,5". true and null give no value, rather than 1 or 0.
    const Caso casos[] = {{12.5, 12.5},           {1500, 1500.0},         {"12,5", 12.5},       {"-3", -3.0},
                          {",5", 0.5},            {"12.5", std::nullopt}, {"1.234,5", std::nullopt},
                          {"", std::nullopt},     {"abc", std::nullopt},  {nullptr, std::nullopt},
                          {true, std::nullopt},   {nlohmann::json::array(), std::nullopt}};
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.valor.dump());
        EXPECT_EQ(numeroRavex(caso.valor), caso.esperado);
    }
}

TEST(ValoresRavexTest, IdsArePlainIdentifiers) {
    for (const char* bom : {"1", "abc-DEF_9", "3fa85f64-5717-4562-b3fc-2c963f66afa6"})
        EXPECT_TRUE(idRavexValido(bom)) << bom;
    for (const char* ruim : {"", "1/2", "a b", "../x", "id?x=1", "ção"})
        EXPECT_FALSE(idRavexValido(QString::fromUtf8(ruim))) << ruim;
    // Length counts as well: 51 letters, each allowed by itself, are refused, while the
    // 36-character identifier above passes.
    EXPECT_FALSE(idRavexValido(QString(51, 'a')));
}

} // namespace
