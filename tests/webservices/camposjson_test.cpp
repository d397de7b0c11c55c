// The JSON field lookup the web-service operations read every answer with.
#include "webservices/camposjson.h"

#include <gtest/gtest.h>

namespace {

// One lookup: json is the whole answer, campo the name asked for, and esperado is empty when the
// search gives nothing. The descricao is printed with a failure, since the rows share one
// assertion.
struct Caso {
    const char* descricao;
    QString json;
    QString campo;
    QString esperado;
};

// The rows fix the order in which the search walks the text, because a name may occur at several
// depths and the first match with a value wins. They also fix what ends the search early.
TEST(GetCamposJsonStringTest, FindsTheFirstNonEmptyScalarOfThatName) {
    const QString plano = R"({"success": true, "data": 123})";
    const QString aninhado = R"({"success": true, "data": {"id": 5}})";
    // The empty array stands before the fields that could match, so the lookup of "success" has to
    // come back empty although the name is there.
    const QString listaVaziaPrimeiro = R"({"itens": [], "success": true, "data": 1})";
    // Two rows show how far an empty match reaches. In {"o": {"id": "", "x": 1}, "id": "9"} the
    // empty id ends the search of o only, and the root's id still gives 9. In {"o": {"id": null,
    // "id2": 1, "p": {"id": 4}}} the null ends o before p is entered, so the 4 is not found.
    const Caso casos[] = {
        {"name in other case", plano, "DATA", "123"},
        {"true as text", plano, "success", "true"},
        {"an object's own name is not compared", aninhado, "data", ""},
        {"fields of a nested object are searched", aninhado, "id", "5"},
        {"an empty array first ends every search", listaVaziaPrimeiro, "success", ""},
        {"an empty array ends the search even later", R"({"success": true, "itens": [], "data": 1})", "data",
         ""},
        {"a match before the empty array stands", R"({"success": true, "itens": []})", "success", "true"},
        {"only the array's first element is searched", R"({"l": [{"a": 1}, {"id": 2}], "id": 3})", "id", "3"},
        {"the first element of an array is searched", R"({"l": [{"id": 2}, {"id": 4}]})", "id", "2"},
        {"a first element that is not an object ends it", R"({"l": [7, {"id": 2}], "id": 3})", "id", ""},
        {"a first element that is an array ends it", R"({"l": [[{"id": 2}]], "id": 3})", "id", ""},
        {"an empty match keeps searching elsewhere", R"({"o": {"id": "", "x": 1}, "id": "9"})", "id", "9"},
        {"an empty match stops its own object", R"({"o": {"id": null, "id2": 1, "p": {"id": 4}}})", "id", ""},
        {"a later nested object is reached", R"({"a": {"b": 1}, "c": {"d": {"id": "x"}}})", "id", "x"},
        {"strings lose their quotes", R"({"token": "abc.def"})", "token", "abc.def"},
        {"false as text", R"({"ok": false})", "ok", "false"},
        {"numbers as written", R"({"v": 1.50})", "v", "1.50"},
        {"exponents as written", R"({"v": 2E3})", "v", "2E3"},
        {"negative integers", R"({"v": -42})", "v", "-42"},
        {"the name in the JSON is trimmed", R"({" data ": 8})", "data", "8"},
        {"the name asked for is not trimmed", R"({"data": 8})", " data", ""},
        {"non-ASCII letters fold to ?", QString::fromUtf8(R"({"cidade": "São Paulo"})"), "cidade",
         "S?o Paulo"},
        {"a folded name matches only its folded form", QString::fromUtf8(R"({"situação": 1})"), "situa??o",
         "1"},
        {"escapes are decoded after folding", R"({"nome": "Jos\u00e9"})", "nome", QString::fromUtf8("José")},
        {"a root that is an array gives nothing", R"([{"id": 1}])", "id", ""},
        {"a scalar root gives nothing", "5", "id", ""},
        {"a text that is not JSON gives nothing", "<html>erro</html>", "id", ""},
        {"a truncated answer gives nothing, even after a match", R"({"id": 1, "b": )", "id", ""},
        {"trailing text after the object gives nothing", R"({"id": 1} x)", "id", ""},
        {"an empty text gives nothing", "", "id", ""},
        {"an absent name gives nothing", plano, "message", ""},
    };
    // EXPECT rather than ASSERT, so one wrong row does not hide the results of the rows after it.
    for (const Caso& caso : casos)
        EXPECT_EQ(webservices::getCamposJsonString(caso.json, caso.campo), caso.esperado) << caso.descricao;
}

TEST(GetCamposJsonStringTest, DeepNestingIsSearchedWithoutRecursion) {
    // Deep enough that a search or a parser using one stack frame for each level would risk
    // exhausting the stack.
    const int profundidade = 20000;
    // Builds {"a":{"a": ... {"fundo": "sim"} ... }} with as many closing braces as opening ones.
    // An unbalanced text would count as truncated and give an empty result for the wrong reason.
    const QString json = QString("{\"a\":").repeated(profundidade) + "{\"fundo\": \"sim\"}" +
                         QString("}").repeated(profundidade);
    EXPECT_EQ(webservices::getCamposJsonString(json, "fundo"), "sim");
}

} // namespace
