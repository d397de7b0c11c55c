#pragma once

// The marked orders that the Pathfind and Roadnet files are written from, on both engines, and
// the golden files of those writers.
#include "hostrows.h"
#include "remessafixture.h"
#include "session/sessionutils.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QPair>

namespace remessateste {

using Valores = testsupport::ValoresLinha;

// The writers' error texts, followed by the error's own message.
inline const QString erroClientes =
    QStringLiteral("Não foi possível gerar o arquivo de remessa para clientes! \r"
                   "Ocorreu o seguinte erro: ");
inline const QString erroProdutos =
    QStringLiteral("Não foi possível gerar o arquivo de remessa para produtos! \r"
                   "Ocorreu o seguinte erro: ");
inline const QString erroPedidos =
    QStringLiteral("Não foi possível gerar o arquivo de remessa para pedidos! \r"
                   "Ocorreu o seguinte erro: ");

inline QDateTime dia(int month, int day) {
    return QDateTime(QDate(2026, month, day), QTime(0, 0));
}

inline QString caminhoGolden(const QString& nome) {
    return QDir(QStringLiteral(REMITTANCE_GOLDEN_DIR)).filePath(nome);
}

// The golden file NOME that ATUAL is compared with: its bytes. With ROTEIRIZACAO_UPDATE_GOLDEN=1
// the file is written from ATUAL first (then read through git diff before it is committed).
inline QByteArray golden(const QString& nome, const QByteArray& atual) {
    if (qEnvironmentVariable("ROTEIRIZACAO_UPDATE_GOLDEN") == u"1") {
        QFile file(caminhoGolden(nome));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(atual);
    }
    return conteudo(caminhoGolden(nome));
}

// Lines of a file without their CR LF; an unterminated last line is kept.
inline QList<QByteArray> linhas(const QByteArray& bytes) {
    QList<QByteArray> resultado = bytes.split('\n');
    if (!resultado.isEmpty() && resultado.last().isEmpty())
        resultado.removeLast();
    for (QByteArray& linha : resultado)
        if (linha.endsWith('\r'))
            linha.chop(1);
    return resultado;
}

// Company 1 sends orders 1001 to 1004 and 1007 (scratch key 1):
//   1001  customer 100, no location, three items (one of a CCO product, one of an inactive product)
//   1002  customer 200, no delivery date (issued 10/03), one light item
//   1003  customer 300 shipped to 200, at location 600 (long street with a number)
//   1004  customer 300 at location 700, abroad ("ex")
//   1007  customer 100, no items
// Order 1005 (company 2) is in the scratch list too; 1006 (company 1) is not marked.
class PathfindTest : public RemessaTest {
protected:
    void prepareDatabase() override {
        RemessaTest::prepareDatabase();
        insere("VORTA_FIN.TIPO_CADASTRO", {{"ID_TIPO_CADASTRO", 1}, {"CODIGO", "VAREJO01"}});
        insere("VORTA_FIN.REPRESENTANTE",
               {{"CODIGO_REPRESENTANTE", 3}, {"RAZAO_SOCIAL", "JOÃO DA CONCEIÇÃO; Representações"}});
        insere("VORTA_FIN.CLIENTE", {{"CODIGO_CLIENTE", 100},
                                     {"RAZAO_SOCIAL", "Ação Comércio & Filhos Ltda."},
                                     {"ID_TIPO_CADASTRO", 1},
                                     {"SITUACAO", "A"},
                                     {"ENDERECO", "RUA DAS FLORES"},
                                     {"NUMERO", "123"},
                                     {"BAIRRO", "Centro"},
                                     {"CIDADE", "São Paulo"},
                                     {"UF", "SP"},
                                     {"CEP", "01.305-100"},
                                     {"LATITUDE", "-23.55052"},
                                     {"LONGITUDE", "-46.6333081"},
                                     {"CGC", "12.345.678/0001-90"}});
        insere("VORTA_FIN.CLIENTE",
               {{"CODIGO_CLIENTE", 200},
                {"RAZAO_SOCIAL", "CONFECÇÕES BRASÍLIA DO NORTE LTDA ME"},
                {"SITUACAO", "I"},
                {"ENDERECO", "AVENIDA PRESIDENTE JUSCELINO KUBITSCHEK DE OLIVEIRA"}, // 51, no number
                {"BAIRRO", "Asa Norte"},
                {"CIDADE", "Brasília"},
                {"UF", "DF"},
                {"CEP", "70000-000"},
                {"CGC", "98.765.432/0001-10"}});
        insere("VORTA_FIN.CLIENTE", {{"CODIGO_CLIENTE", 300},
                                     {"RAZAO_SOCIAL", "Mercado do Porto"},
                                     {"ENDERECO", "Rua do Cais"}, // no number
                                     {"CIDADE", "Santos"},
                                     {"UF", "SP"}});
        insere("VORTA_FIN.LOCAL_ENTREGA",
               {{"SEQUENCIAL_LOCAL_ENTREGA", 600},
                {"CODIGO_CLIENTE", 200},
                {"ENDERECO", "RODOVIA GOVERNADOR MÁRIO COVAS KM 282 GALPÃO 12"}, // 47
                {"NUMERO", " 1500 "},
                {"BAIRRO", "Distrito Industrial"},
                {"CIDADE", "Guarulhos"},
                {"UF", "SP"},
                {"CEP", "07.034-911"},
                {"LATITUDE", "-23.4543"},
                {"LONGITUDE", "-46.5333"}});
        insere("VORTA_FIN.LOCAL_ENTREGA", {{"SEQUENCIAL_LOCAL_ENTREGA", 700},
                                           {"CODIGO_CLIENTE", 300},
                                           {"ENDERECO", "Calle Mayor"},
                                           {"CIDADE", "Asunción"},
                                           {"UF", "ex"}});
        // Products: by unit, weighed and classified CCO, inactive, and one of company 2's order.
        insere("VORTA_VEN.PRODUTO", {{"SEQUENCIAL_PRODUTO", 1},
                                     {"CODIGO_PRODUTO", "P-001"},
                                     {"DESCRICAO", "Açúcar Cristal Refinado Especial 5kg"},
                                     {"SEQUENCIAL_LINHA", 10},
                                     {"SITUACAO", 0},
                                     {"QUANTIDADE_CAIXA", 120.0},
                                     {"PESO_BRUTO", 5.25},
                                     {"PESO_LIQUIDO", 0.5},
                                     {"CODIGO_UNIDADE_MEDIDA", "UN"}});
        insere("VORTA_VEN.PRODUTO", {{"SEQUENCIAL_PRODUTO", 2},
                                     {"CODIGO_PRODUTO", "P-002"},
                                     {"DESCRICAO", "Carne bovina"},
                                     {"SEQUENCIAL_LINHA", 20},
                                     {"SITUACAO", 0},
                                     {"QUANTIDADE_CAIXA", 1.0},
                                     {"PESO_BRUTO", 1.0},
                                     {"PESO_LIQUIDO", 1.0},
                                     {"CODIGO_UNIDADE_MEDIDA", "KG"},
                                     {"TIPO_CLASSIFICACAO", "CCO"}});
        insere("VORTA_VEN.PRODUTO", {{"SEQUENCIAL_PRODUTO", 3},
                                     {"CODIGO_PRODUTO", "P-003"},
                                     {"DESCRICAO", "Fora de linha"},
                                     {"SITUACAO", 1},
                                     {"PESO_LIQUIDO", 2.0},
                                     {"CODIGO_UNIDADE_MEDIDA", "CX"}});
        insere("VORTA_VEN.PRODUTO", {{"SEQUENCIAL_PRODUTO", 4},
                                     {"CODIGO_PRODUTO", "P-004"},
                                     {"DESCRICAO", "Outra empresa"},
                                     {"SITUACAO", 0}});

        pedido(1001, {{"CODIGO_CLIENTE", 100}, {"NUMERO_PEDIDO", 51}, {"DATA_ENTREGA", dia(3, 12)}});
        // 10 units of 0.5 kg at 12.345: 123.45.
        item(1001, 1, {{"TIPO_UNIDADE_MEDIDA", "U"}, {"QUANTIDADE", 10.0}, {"VALOR_UNITARIO", 12.345}});
        // 1234.5 kg, not shipped, at 2.00: 1234.5 volumes (1235 in the item), 2469.00.
        item(1001, 2, {{"TIPO_UNIDADE_MEDIDA", "K"}, {"QUANTIDADE", 1234.5}, {"VALOR_UNITARIO", 2.0}});
        // Shipped in bulk: the order's volumes take the 3 shipped, the item's the 4 ordered; the
        // weight is 4 boxes of 2 kg; the value 3 x 1.50.
        item(1001, 3,
             {{"TIPO_UNIDADE_MEDIDA", "U"},
              {"QUANTIDADE", 4.0},
              {"QUANTIDADE_EXPEDIDO", 3.0},
              {"EXPEDIDO", 1},
              {"MODO_EMBARQUE", "B"},
              {"VALOR_UNITARIO", 1.5}});
        pedido(1002, {{"CODIGO_CLIENTE", 200}, {"NUMERO_PEDIDO", 52}});
        // One unit of average weight 0.5 kg at 0.333.
        item(1002, 1,
             {{"TIPO_UNIDADE_MEDIDA", "U"},
              {"QUANTIDADE", 1.0},
              {"PESO_MEDIO_ESTOQUE", 0.5},
              {"VALOR_UNITARIO", 0.333}});
        pedido(1003, {{"CODIGO_CLIENTE", 300},
                      {"CODIGO_CLIENTE_REMESSA", 200},
                      {"NUMERO_PEDIDO", 50},
                      {"SEQUENCIAL_LOCAL_ENTREGA", 600},
                      {"DATA_ENTREGA", dia(3, 15)}});
        item(1003, 2, {{"TIPO_UNIDADE_MEDIDA", "K"}, {"QUANTIDADE", 0.4}, {"VALOR_UNITARIO", 10.0}});
        item(1003, 1, {{"TIPO_UNIDADE_MEDIDA", "U"}, {"QUANTIDADE", 2.0}, {"VALOR_UNITARIO", 12.345}});
        pedido(1004,
               {{"CODIGO_CLIENTE", 300}, {"SEQUENCIAL_LOCAL_ENTREGA", 700}, {"DATA_ENTREGA", dia(3, 20)}});
        item(1004, 1, {{"TIPO_UNIDADE_MEDIDA", "U"}, {"QUANTIDADE", 6.0}, {"VALOR_UNITARIO", 1.0}});
        pedido(1007, {{"CODIGO_CLIENTE", 100}});
        pedido(1005, {{"CODIGO_EMPRESA", 2}, {"CODIGO_CLIENTE", 300}});
        item(1005, 4, {{"TIPO_UNIDADE_MEDIDA", "U"}, {"QUANTIDADE", 1.0}});
        pedido(1006, {{"CODIGO_CLIENTE", 300}});
        item(1006, 4, {{"TIPO_UNIDADE_MEDIDA", "U"}, {"QUANTIDADE", 1.0}});

        marca({1001, 1002, 1003, 1004, 1005, 1007});
    }

    void insere(const QString& tabela, const Valores& valores) {
        testsupport::insereLinha(db(), tabela, valores);
    }

    // An order of company 1 issued on 10/03/2026 by representative 3, unless VALORES say otherwise.
    void pedido(int sequencial, const Valores& valores) {
        Valores linha = {{"SEQUENCIAL_PEDIDO", sequencial},
                         {"CODIGO_EMPRESA", codigoEmpresa},
                         {"CODIGO_REPRESENTANTE", 3},
                         {"DATA_EMISSAO", dia(3, 10)},
                         {"FECHADO", 1},
                         {"SITUACAO", "L"}};
        for (const auto& [coluna, valor] : valores) {
            linha.removeIf([&](const auto& par) { return par.first == coluna; });
            linha.append({coluna, valor});
        }
        insere("VORTA_VEN.PEDIDO", linha);
    }

    void item(int pedido, int produto, Valores valores) {
        valores.append({"SEQUENCIAL_ITEM_PEDIDO", ++itens_});
        valores.append({"SEQUENCIAL_PEDIDO", pedido});
        valores.append({"SEQUENCIAL_PRODUTO", produto});
        insere("VORTA_VEN.ITEM_PEDIDO", valores);
    }

    // The marked orders of the sending, in scratch key 1.
    static void marca(const QList<int>& pedidos) {
        session::LimpaClausulaIn(1);
        for (const int pedido : pedidos)
            session::InsereClausulaIn(1, pedido);
    }

    // The dated name of PREFIXO for the server's date, with SUFIXO ("_1") when given.
    QString nomeDatado(const QString& prefixo, const QString& sufixo = {}) const {
        return QDir(pastaRemessa())
            .filePath(prefixo + "-" + session::DataHoraServidor().date().toString("dd-MM-yyyy") + sufixo +
                      ".txt");
    }

    // A folder that cannot be created (its parent is a file).
    QString pastaImpossivel() const {
        QFile(pasta_.filePath("ocupado")).open(QIODevice::WriteOnly);
        return pasta_.filePath("ocupado/remessa");
    }

    // Makes the dated name of PREFIXO unwritable: a link to a folder that does not exist, which
    // does not count as a file that is there.
    void bloqueiaNome(const QString& prefixo) const {
        QDir().mkpath(pastaRemessa());
        QFile::link(pasta_.filePath("nao-existe/arquivo.txt"), nomeDatado(prefixo));
    }

    int itens_ = 0;
};

} // namespace remessateste
