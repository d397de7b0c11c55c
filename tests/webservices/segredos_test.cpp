// Secrets never reach a log row, a memo line or a message.
#include "operations/memo.h"
#include "webservices/segredos.h"

#include <gtest/gtest.h>

namespace {

// A row of the table below: descricao is printed when the row fails, and esperado is the whole
// text after masking, not a fragment of it.
struct Caso {
    const char* descricao;
    QString texto;
    QString esperado;
};

TEST(MascaraSegredosTest, HidesCredentialsAndKnownValues) {
    webservices::MascaraSegredos mascara;
    // The "@" and the space make the raw value differ from its URL-encoded form, s3nh%40%20forte.
    // The cases expect both forms to be masked, each as one whole.
    mascara.acrescenta("s3nh@ forte");
    // A blank value is registered too, yet the expected texts keep their own spaces.
    mascara.acrescenta("  ");
    // An escaped quote does not end a JSON value, the bare number 99 comes out quoted, and the cut
    // token gains a closing quote. tokenType stays although it starts with "token", and
    // grant_type=password stays because password is the value there.
    const Caso casos[] = {
        {"the JSON login's uuid", R"({"operationCode": "OP", "userCode": "joao", "uuid": "x\"y"})",
         R"({"operationCode": "OP", "userCode": "joao", "uuid": "********"})"},
        {"a token answered", R"({"token":"eyJ.abc","expires":7200})",
         R"({"token":"********","expires":7200})"},
        {"access and refresh tokens, any case", R"({"Access_Token": "a1", "refresh_token": 99})",
         R"({"Access_Token": "********", "refresh_token": "********"})"},
        {"a password field of a form", "password=segredo&username=joao&grant_type=password",
         "password=********&username=joao&grant_type=password"},
        {"a bearer authorization header", "Authorization: Bearer eyJhbGciOi.xyz",
         "Authorization: Bearer ********"},
        {"a basic authorization header", "authorization: Basic am9hbzpzZWdyZWRv",
         "authorization: Basic ********"},
        {"a bearer token quoted in a message", "enviado com Bearer abc.def-1 e recusado",
         "enviado com Bearer ******** e recusado"},
        {"a known password anywhere", "Erro ao executar: usuário joao, senha s3nh@ forte recusada",
         "Erro ao executar: usuário joao, senha ******** recusada"},
        {"a known password URL-encoded", "password=s3nh%40%20forte", "password=********"},
        {"a known password in a field of no secret name", "{\"x\": \"s3nh@ forte\"}",
         "{\"x\": \"********\"}"},
        {"a cut answer keeps its secret hidden", R"({"token": "eyJ.abc)", R"({"token": "********")"},
        {"other fields stay", R"({"tokenType": "bearer", "success": true})",
         R"({"tokenType": "bearer", "success": true})"},
        {"no secret, no change", "Enviando Tipo Veículo...", "Enviando Tipo Veículo..."},
    };
    for (const Caso& caso : casos)
        EXPECT_EQ(mascara.aplica(caso.texto), caso.esperado) << caso.descricao;
}

TEST(MascaraSegredosTest, MemoLinesPassThroughTheMask) {
    webservices::MascaraSegredos mascara;
    mascara.acrescenta("tok-123");
    ops::MemoGravado gravado;
    // The mask sits between the caller and gravado: the line is sent to memo, and the assertions
    // read what gravado received.
    webservices::MemoProtegido memo(gravado, mascara);
    memo.exibirLog("Erro ao executar {\"access_token\": \"tok-123\"}", ops::CorMemo::Vermelho);
    // ASSERT ends the test on a wrong count, so linhas()[0] is not read from an empty list.
    ASSERT_EQ(gravado.linhas().size(), 1);
    EXPECT_EQ(gravado.linhas()[0].texto, "Erro ao executar {\"access_token\": \"********\"}");
    EXPECT_EQ(gravado.linhas()[0].cor, ops::CorMemo::Vermelho);
}

} // namespace
