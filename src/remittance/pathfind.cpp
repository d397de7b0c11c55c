/*
 * Writes the fixed-width customer, product and order files of a remittance from the orders marked
 * in the scratch list. The functions in the pathfind namespace build the SQL, and the writers run
 * it, or a query passed by the caller, inside an ExecucaoEscritor that creates the files and
 * reports progress. Customers and products go straight from row to line; orders are first loaded
 * into memory, get their items attached by a second query, and are then handed one by one to a
 * callback. Numbers pass through arredonda, which rounds on decimal digits so that the files show
 * the expected cents.
 */
#include "remittance/pathfind.h"

#include "dbengine/database.h"
#include "dbengine/dataset.h"
#include "dbengine/query.h"
#include "operations/clientesremessa.h"
#include "operations/operationcontext.h"
#include "operations/regrasitem.h"
#include "remittance/arquivoremessa.h"
#include "remittance/escritores.h"
#include "remittance/textos.h"
#include "ui/interaction/interaction.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QScopeGuard>
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace remessa {

namespace pathfind {

namespace {

// The marked orders of the sending, P, read by their key from the scratch list (whose numbers are
// decimals: as integers they reach the key's index on both engines), and the company's only.
const QString pedidosMarcados = QStringLiteral(
    "(SELECT DISTINCT CAST(CI.NUMERO AS BIGINT) AS SEQUENCIAL_PEDIDO FROM VORTA.CLAUSULA_IN CI"
    " WHERE CI.CHAVE = 1) M"
    " JOIN VORTA_VEN.PEDIDO P ON P.SEQUENCIAL_PEDIDO = M.SEQUENCIAL_PEDIDO");
// Each query that includes this condition needs CODIGO_EMPRESA bound, which parametrosDaEmpresa
// provides.
const QString daEmpresa = QStringLiteral("P.CODIGO_EMPRESA = :CODIGO_EMPRESA");

// The customer of an order: the one it is shipped to when filled.
const QString clienteDoPedido = ops::clienteDoPedido();

using ops::nulosPorUltimo;
using ops::semCedilhaETil;

} // namespace

QString sqlClientes() {
    // The customer is joined strictly and the delivery place loosely, so an order without a
    // delivery place still brings its customer.
    return ops::sqlClientesDe(
        {.fonte = pedidosMarcados + " JOIN VORTA_FIN.CLIENTE C ON C.CODIGO_CLIENTE = " + clienteDoPedido +
                  " LEFT JOIN VORTA_FIN.LOCAL_ENTREGA LE"
                  " ON LE.SEQUENCIAL_LOCAL_ENTREGA = P.SEQUENCIAL_LOCAL_ENTREGA",
         .condicoes = {daEmpresa}});
}

QString sqlProdutos() {
    // DISTINCT also compares the order number and VALOR_ITEM, which linhaProduto does not print.
    // Two items of one order with the same product and value make one row, but the same product in
    // two orders, or at two values, makes two rows and so two equal lines in the file.
    const QString distintos =
        "SELECT DISTINCT P.SEQUENCIAL_PEDIDO, PR.CODIGO_PRODUTO, PR.SEQUENCIAL_LINHA,"
        " SUBSTR(PR.DESCRICAO, 1, 30) AS DESCRICAO, PR.QUANTIDADE_CAIXA, PR.PESO_BRUTO, PR.PESO_LIQUIDO,"
        " CASE WHEN PR.SITUACAO = 0 THEN 'A' ELSE 'I' END AS SITUACAO,"
        " " +
        ops::valorItemSql(ops::ArredondamentoValor::Centavos) +
        " AS VALOR_ITEM"
        " FROM " +
        pedidosMarcados +
        " JOIN VORTA_VEN.ITEM_PEDIDO I ON I.SEQUENCIAL_PEDIDO = P.SEQUENCIAL_PEDIDO"
        " JOIN VORTA_VEN.PRODUTO PR ON PR.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO"
        " WHERE " +
        daEmpresa + " AND PR.SITUACAO = 0";
    // The sort is done outside the DISTINCT select because engines may refuse, next to DISTINCT,
    // an ORDER BY expression that is not in the select list.
    return "SELECT R.* FROM (" + distintos + ") R ORDER BY R.SEQUENCIAL_PEDIDO, " +
           nulosPorUltimo("R.DESCRICAO") + ", " + nulosPorUltimo("R.CODIGO_PRODUTO") + ", R.VALOR_ITEM";
}

// The orders and items files take the item rules of the order lists, with the values as computed:
// the files' texts round them (an order's total from the unrounded sum).
QString sqlPedidos() {
    // The strict join on items leaves out orders that have none, while a missing product or
    // representative does not drop the order. Only the value is coalesced to 0; the other sums can
    // be null and then come out as empty text. A new column outside the sums must also enter the
    // GROUP BY.
    return "SELECT P.SEQUENCIAL_PEDIDO, P.NUMERO_PEDIDO, " + clienteDoPedido +
           " AS CODIGO_CLIENTE, 'O' AS TIPO_ENTREGA,"
           " COALESCE(P.DATA_ENTREGA, P.DATA_EMISSAO) AS DATA_PEDIDO,"
           " P.CODIGO_REPRESENTANTE, " +
           semCedilhaETil("R.RAZAO_SOCIAL") + " AS NOME_REPRESENTANTE, COALESCE(SUM(" +
           ops::valorItemSql(ops::ArredondamentoValor::Nenhum) + "), 0) AS VALOR_TOTAL, SUM(" +
           ops::volumesItemSql(ops::VolumesExpedidos::Todos) + ") AS TOTAL_QTDE, SUM(" + ops::pesoItemSql() +
           ") AS TOTAL_PESO, SUM(" + ops::pesoCcoItemSql() +
           ") AS PESO_CCO"
           " FROM " +
           pedidosMarcados +
           " JOIN VORTA_VEN.ITEM_PEDIDO I ON I.SEQUENCIAL_PEDIDO = P.SEQUENCIAL_PEDIDO"
           " LEFT JOIN VORTA_VEN.PRODUTO PR ON PR.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO"
           " LEFT JOIN VORTA_FIN.REPRESENTANTE R ON R.CODIGO_REPRESENTANTE = P.CODIGO_REPRESENTANTE"
           " WHERE " +
           daEmpresa +
           " GROUP BY P.SEQUENCIAL_PEDIDO, P.NUMERO_PEDIDO, P.CODIGO_CLIENTE_REMESSA, P.CODIGO_CLIENTE,"
           " P.DATA_ENTREGA, P.DATA_EMISSAO, P.CODIGO_REPRESENTANTE, R.RAZAO_SOCIAL"
           " ORDER BY " +
           nulosPorUltimo(clienteDoPedido) + ", " + nulosPorUltimo("P.NUMERO_PEDIDO") +
           ", P.SEQUENCIAL_PEDIDO";
}

QString sqlItensPedidos() {
    return "SELECT I.SEQUENCIAL_PEDIDO, PR.CODIGO_PRODUTO, " +
           ops::volumesItemSql(ops::VolumesExpedidos::SemGranel) + " AS QUANTIDADE_CAIXA, " +
           ops::pesoItemSql() + " AS PESO_BRUTO, " + ops::valorItemSql(ops::ArredondamentoValor::Nenhum) +
           " AS VALOR_TOTAL, 0 AS VOLUME, " + ops::pesoCcoItemSql() +
           " AS PESO_CCO"
           " FROM " +
           pedidosMarcados +
           " JOIN VORTA_VEN.ITEM_PEDIDO I ON I.SEQUENCIAL_PEDIDO = P.SEQUENCIAL_PEDIDO"
           " LEFT JOIN VORTA_VEN.PRODUTO PR ON PR.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO"
           " WHERE " +
           daEmpresa + " ORDER BY I.SEQUENCIAL_PEDIDO, " + nulosPorUltimo("PR.CODIGO_PRODUTO") +
           ", I.SEQUENCIAL_ITEM_PEDIDO";
}

} // namespace pathfind

namespace {

// The decimal digits of a number rounded half away from zero: integer digits without leading
// zeros (none for a value below 1) and exactly CASAS decimals.
struct Decimal {
    // Stays false when the rounded number is zero, so no "-.00" is written.
    bool negativo = false;
    QString inteiros;
    QString decimais;
};

// Rounds on the text, not on the binary value. 2.675 is stored slightly below itself and would
// print as 2.67 with two decimals; here the digits "2" and "675" are cut to "67", the dropped "5"
// rounds up, and the result is 2.68.
Decimal arredonda(double valor, int casas) {
    // The shortest text that reads back as the same double: the number's decimal digits.
    const QString digitos = QString::number(std::fabs(valor), 'f', QLocale::FloatingPointShortest);
    const qsizetype ponto = digitos.indexOf(u'.');
    QString inteiros = ponto < 0 ? digitos : digitos.left(ponto);
    QString decimais = ponto < 0 ? QString() : digitos.mid(ponto + 1);
    // The first dropped digit alone decides: 5 or more rounds away from zero, whatever follows it.
    const bool sobe = decimais.size() > casas && decimais[casas] >= u'5';
    // The last argument makes this cut as well as pad: "5" becomes "50" and "675" becomes "67" for
    // two places.
    decimais = decimais.leftJustified(casas, u'0', true);
    if (sobe) {
        // The carry runs over integer and decimal digits as one string. For 9.996 with two places,
        // "999" turns into "000", i falls to -1 and a "1" goes in front; "1000" is then split
        // again into "10" and "00". Without the prepend the carry would be lost.
        QString todos = inteiros + decimais;
        qsizetype i = todos.size() - 1;
        for (; i >= 0 && todos[i] == u'9'; --i)
            todos[i] = u'0';
        if (i < 0)
            todos.prepend(u'1');
        else
            todos[i] = QChar(todos[i].unicode() + 1);
        // Split from the right, since the carry may have added an integer digit.
        inteiros = todos.left(todos.size() - casas);
        decimais = todos.right(casas);
    }
    // A value below 1 is left with no integer digits: 0.5 with two places becomes ".50" once
    // written.
    while (inteiros.startsWith(u'0'))
        inteiros.remove(0, 1);
    // With no decimals asked for, all_of on the empty text is true, so empty integer digits are
    // enough to mean zero.
    const bool zero = inteiros.isEmpty() &&
                      std::all_of(decimais.cbegin(), decimais.cend(), [](QChar c) { return c == u'0'; });
    return {valor < 0 && !zero, inteiros, decimais};
}

QString texto(const dbengine::DataSet& dados, int linha, const QString& coluna) {
    return dados.value(linha, coluna).toString();
}

// A whole number written with two decimals ("3.00").
QString textoInteiroComDecimais(const QVariant& valor) {
    // Null gives an empty text, which keeps it apart from a real zero.
    if (valor.isNull())
        return {};
    // Rounded to a whole number first: 2.5 gives "3.00". A value that rounds to zero has no
    // integer digits and gives ".00".
    const Decimal inteiro = arredonda(valor.toDouble(), 0);
    return (inteiro.negativo ? QStringLiteral("-") : QString()) + inteiro.inteiros + QStringLiteral(".00");
}

dbengine::DataSet abre(dbengine::Database& database, const QString& sql, const ParametrosConsulta& parametros) {
    dbengine::Query consulta(database, sql);
    for (const auto& [nome, valor] : parametros)
        consulta.bind(nome, valor);
    return consulta.open();
}

// The name is given without the colon it has in the SQL.
ParametrosConsulta parametrosDaEmpresa(int codigoEmpresa) {
    return {{QStringLiteral("CODIGO_EMPRESA"), codigoEmpresa}};
}

const QString erroClientes = textoErroRemessa(QStringLiteral("clientes"));
const QString erroPedidos = textoErroRemessa(QStringLiteral("pedidos"));

// Folded texts lose their accents and the characters route planners reject.
QString campoDobrado(const QString& valor, int largura) {
    // Folding comes before the fitting to width, so that the width applies to the text as written.
    return campoA(RemoveAcentos(valor, true), largura);
}
QString zeros(int n) {
    return QString(n, u'0');
}

QString coordenada(const QString& valor, FormaClientes forma) {
    // Roadnet gets a decimal comma: "-23.5505" becomes "-23,5505". The replacement is made on a
    // copy because replace() changes the string it is called on.
    return campoA(forma == FormaClientes::Roadnet ? QString(valor).replace(u'.', u',') : valor, 10);
}

// One line of the customers file, 237 characters.
QString linhaCliente(const dbengine::DataSet& clientes, int linha, FormaClientes forma) {
    const auto valor = [&](const char* coluna) { return texto(clientes, linha, QLatin1String(coluna)); };
    // Positions carry the meaning, with no separators: 2 + 15 + 30 + 50 + 30 + 30 + 20 for the
    // folded part is 177, and the rest adds 60 to reach 237. Changing one width moves every field
    // after it.
    return QStringLiteral("10") + campoDobrado(valor("CODIGO_CLIENTE"), 15) +
           campoDobrado(valor("RAZAO_SOCIAL"), 30) + campoDobrado(valor("ENDERECO"), 50) +
           campoDobrado(valor("MUNICIPIO"), 30) + campoDobrado(valor("BAIRRO"), 30) +
           campoDobrado(valor("ESTADO"), 20) + campoA(valor("CEP"), 10) + campoA(valor("CANAL"), 5) +
           campoA(valor("SITUACAO"), 1) + coordenada(valor("LATITUDE"), forma) + Espacos(1) +
           coordenada(valor("LONGITUDE"), forma) + Espacos(1) + campoA(valor("HORA_INICIAL"), 4) +
           campoA(valor("HORA_FINAL"), 4) + campoA(valor("CNPJ"), 14);
}

// One line of the products file, 153 characters.
QString linhaProduto(const dbengine::DataSet& produtos, int linha) {
    const auto valor = [&](const char* coluna) { return produtos.value(linha, QLatin1String(coluna)); };
    // The two runs of 15 zeros and the 2 spaces are constant filler that holds the later positions
    // in place. The description has 60 places, although pathfind::sqlProdutos cuts it to 30
    // characters.
    return campoA(valor("CODIGO_PRODUTO").toString(), 15) + campoA(valor("SEQUENCIAL_LINHA").toString(), 10) +
           campoA(valor("DESCRICAO").toString(), 60) + Espacos(2) +
           campoN(textoDecimal(valor("QUANTIDADE_CAIXA"), 2), 5) +
           campoN(textoDecimal(valor("PESO_BRUTO"), 2), 15) +
           campoN(textoDecimal(valor("PESO_LIQUIDO"), 2), 15) + zeros(15) + zeros(15) +
           campoA(valor("SITUACAO").toString(), 1);
}

// The order's part of its line, 118 characters.
QString partePedido(const PedidoRemessa& pedido) {
    // The blank and constant groups must stay, as they keep the customer code at position 20 and
    // the fields after it in their places.
    return Espacos(15) + Espacos(1) + Espacos(3) + campoA(pedido.codigoCliente, 15) +
           campoA(pedido.tipoEntrega, 1) + campoN(pedido.ano, 4) + campoN(pedido.mes, 2) +
           campoN(pedido.dia, 2) + campoN(pedido.sequencialPedido, 15) + Espacos(3) +
           campoN(pedido.codigoRepresentante, 8) + campoA(pedido.nomeRepresentante, 40) +
           campoN(pedido.valorTotal, 9);
}

// An item's part of its order's line, 68 characters.
QString parteItem(const ItemRemessa& item) {
    // Repeated for each item right after the order's part, so an order with two items makes a line
    // of 118 + 2 x 68 = 254 characters.
    return campoA(item.codigoProduto, 15) + campoN(item.pesoBruto, 15) + campoN(item.volume, 15) + zeros(16) +
           campoN(item.quantidadeCaixa, 7);
}

} // namespace

QString textoErroProdutos() {
    return textoErroRemessa(QStringLiteral("produtos"));
}

// Writes with "." whatever the workstation's separators are. Null gives an empty text; 1234.5 with
// 3 places gives "1234.500" and 0.5 with 2 gives ".50".
QString textoDecimal(const QVariant& valor, int casas) {
    if (valor.isNull() || !valor.isValid())
        return {};
    const Decimal decimal = arredonda(valor.toDouble(), casas);
    QString texto = decimal.negativo ? QStringLiteral("-") : QString();
    texto += decimal.inteiros;
    // Only without decimals is a "0" put in for missing integer digits, as the text would
    // otherwise be empty.
    if (casas > 0)
        texto += u'.' + decimal.decimais;
    else if (decimal.inteiros.isEmpty())
        texto += u'0';
    return texto;
}

// Loads the orders without their items, in the order of the query, which is also the order of the
// lines in the file. Amounts become text here, rounded once from the unrounded sums.
std::vector<PedidoRemessa> consultaPedidos(dbengine::Database& database, const QString& sql,
                                           int codigoEmpresa) {
    const dbengine::DataSet dados = abre(database, sql, parametrosDaEmpresa(codigoEmpresa));
    std::vector<PedidoRemessa> pedidos;
    pedidos.reserve(std::size_t(dados.rowCount()));
    for (int linha = 0; linha < dados.rowCount(); ++linha) {
        const auto valor = [&](const char* coluna) { return dados.value(linha, QLatin1String(coluna)); };
        const QDate data = valor("DATA_PEDIDO").toDateTime().date();
        PedidoRemessa pedido;
        // The key is kept twice: as a number for consultaItens to match items by, and as text for
        // the file.
        pedido.sequencial = valor("SEQUENCIAL_PEDIDO").toLongLong();
        pedido.sequencialPedido = valor("SEQUENCIAL_PEDIDO").toString();
        pedido.codigoCliente = valor("CODIGO_CLIENTE").toString();
        pedido.tipoEntrega = valor("TIPO_ENTREGA").toString();
        // An order with no valid date is still kept, with its year, month and day left unset.
        if (data.isValid()) {
            pedido.ano = data.toString(QStringLiteral("yyyy"));
            pedido.mes = data.toString(QStringLiteral("MM"));
            pedido.dia = data.toString(QStringLiteral("dd"));
        }
        pedido.codigoRepresentante = valor("CODIGO_REPRESENTANTE").toString();
        pedido.nomeRepresentante = valor("NOME_REPRESENTANTE").toString();
        pedido.valorTotal = textoDecimal(valor("VALOR_TOTAL"), 2);
        pedido.totalQtde = textoDecimal(valor("TOTAL_QTDE"), 2);
        pedido.totalPeso = textoDecimal(valor("TOTAL_PESO"), 3);
        pedido.pesoCco = valor("PESO_CCO").toDouble();
        pedidos.push_back(std::move(pedido));
    }
    return pedidos;
}

// Attaches the items to orders already loaded, so it must run after consultaPedidos. Items keep
// the order of their rows.
void consultaItens(dbengine::Database& database, const QString& sql, int codigoEmpresa,
                   std::vector<PedidoRemessa>& pedidos) {
    // The map points into the caller's vector, which must not grow or be reordered while the map
    // is in use. If two orders had the same key, the later one would receive the items.
    QHash<qlonglong, PedidoRemessa*> porNumero;
    for (PedidoRemessa& pedido : pedidos)
        porNumero.insert(pedido.sequencial, &pedido);
    const dbengine::DataSet dados = abre(database, sql, parametrosDaEmpresa(codigoEmpresa));
    for (int linha = 0; linha < dados.rowCount(); ++linha) {
        const auto valor = [&](const char* coluna) { return dados.value(linha, QLatin1String(coluna)); };
        PedidoRemessa* const pedido = porNumero.value(valor("SEQUENCIAL_PEDIDO").toLongLong());
        // An item whose order is not among those loaded is skipped; this can happen because the
        // two queries run at different times.
        if (pedido == nullptr)
            continue;
        ItemRemessa item;
        item.sequencialPedido = valor("SEQUENCIAL_PEDIDO").toString();
        item.codigoProduto = valor("CODIGO_PRODUTO").toString();
        item.quantidadeCaixa = textoInteiroComDecimais(valor("QUANTIDADE_CAIXA"));
        item.pesoBruto = textoDecimal(valor("PESO_BRUTO"), 3);
        item.valorTotal = textoDecimal(valor("VALOR_TOTAL"), 2);
        item.volume = valor("VOLUME").toString();
        item.pesoCco = valor("PESO_CCO").toDouble();
        pedido->itens.push_back(std::move(item));
    }
}

QString escreveRemessaCliente(const ops::OperationContext& ctx, const QString& pasta, int codigoEmpresa,
                              const QString& sqlClientes, FormaClientes forma) {
    // Only turns the company into query parameters; the overload with ParametrosConsulta does the
    // work and also serves queries with other parameters.
    return escreveRemessaCliente(ctx, pasta, parametrosDaEmpresa(codigoEmpresa), sqlClientes, forma);
}

QString escreveRemessaCliente(const ops::OperationContext& ctx, const QString& pasta,
                              const ParametrosConsulta& parametros, const QString& sqlClientes,
                              FormaClientes forma) {
    ExecucaoEscritor execucao(ctx, erroClientes);
    const QString caminho = execucao.executa([&](ExecucaoEscritor& escritor) {
        // The query runs before the file is created, so a failing query leaves no customers file
        // behind.
        const dbengine::DataSet clientes = abre(ctx.database, sqlClientes, parametros);
        ArquivoTexto& arquivo = escritor.criaArquivo(pasta, QStringLiteral("REMESSA_CLIENTE"));
        escritor.iniciaProgresso(clientes.rowCount(), arquivo.caminho());
        for (int linha = 0; linha < clientes.rowCount(); ++linha) {
            escritor.posicao(linha);
            arquivo.escreveLinha(linhaCliente(clientes, linha, forma));
        }
    });
    // Only the Roadnet form announces success here, and only if no error was already told to the
    // user.
    if (forma == FormaClientes::Roadnet && !execucao.erroInformado())
        ctx.interaction.inform(mensagemArquivoGerado());
    return caminho;
}

QString GeraRemessaCliente(const ops::OperationContext& ctx, const QString& pasta, int codigoEmpresa,
                           const QString& sqlClientes) {
    // Fixes the Pathfind form: coordinates keep their decimal point and no success message is
    // shown.
    return escreveRemessaCliente(ctx, pasta, codigoEmpresa, sqlClientes, FormaClientes::Pathfind);
}

QString GeraRemessaCliente(const ops::OperationContext& ctx, const QString& pasta, int codigoEmpresa) {
    return GeraRemessaCliente(ctx, pasta, codigoEmpresa, pathfind::sqlClientes());
}

QString GeraRemessaProduto(const ops::OperationContext& ctx, const QString& pasta, int codigoEmpresa, int modo,
                           const QString& sqlProdutos) {
    ExecucaoEscritor execucao(ctx, textoErroProdutos());
    // Declared outside the block because the path is returned after it. The block makes the guard
    // run before the success message, so the initial load's panel is already hidden when the
    // message appears.
    QString caminho;
    {
        // The initial load hides the progress panel whatever its end; a sending hides it after
        // its products file only and goes on with it after an error.
        const auto painel = qScopeGuard([&] {
            if (modo == ModoCargaInicial)
                ctx.progress.finish();
        });
        caminho = execucao.executa([&](ExecucaoEscritor& escritor) {
            // The initial load binds no parameters, so its query must not name any; a sending is
            // bound to the company.
            const dbengine::DataSet produtos =
                abre(ctx.database, sqlProdutos,
                     modo == ModoCargaInicial ? ParametrosConsulta() : parametrosDaEmpresa(codigoEmpresa));
            ArquivoTexto& arquivo = escritor.criaArquivo(pasta, QStringLiteral("REMESSA_PRODUTO"));
            escritor.iniciaProgresso(produtos.rowCount(), arquivo.caminho());
            for (int linha = 0; linha < produtos.rowCount(); ++linha) {
                escritor.posicao(linha);
                arquivo.escreveLinha(linhaProduto(produtos, linha));
            }
            // Reached only when all lines were written. An error skips it, which leaves the panel
            // open for the files that follow in a sending.
            if (modo != ModoCargaInicial)
                ctx.progress.finish();
        });
    }
    // A sending gets no message here; only the initial load treats the products file as a result
    // of its own.
    if (modo == ModoCargaInicial && !execucao.erroInformado())
        ctx.interaction.inform(mensagemArquivoGerado());
    return caminho;
}

QString GeraRemessaProduto(const ops::OperationContext& ctx, const QString& pasta, int codigoEmpresa, int modo) {
    return GeraRemessaProduto(ctx, pasta, codigoEmpresa, modo, pathfind::sqlProdutos());
}

// Shared frame for order files of different layouts. criaArquivos creates the files and returns
// the one whose path the progress shows; escrevePedido is then called once per order, items
// already attached.
QString escreveRemessaPedidos(const ops::OperationContext& ctx, int codigoEmpresa,
                              const ConsultasPedido& consultas,
                              const std::function<ArquivoTexto&(ExecucaoEscritor&)>& criaArquivos,
                              const std::function<void(const PedidoRemessa&)>& escrevePedido) {
    ExecucaoEscritor execucao(ctx, erroPedidos);
    return execucao.executa([&](ExecucaoEscritor& escritor) {
        // Read before any file is created, so a failure here leaves none. Not const, because
        // consultaItens fills in the items later.
        std::vector<PedidoRemessa> pedidos = consultaPedidos(ctx.database, consultas.pedidos, codigoEmpresa);
        // The files make one remittance: when one of them cannot be created the sending stops, as
        // when none could.
        ArquivoTexto* principal = nullptr;
        try {
            principal = &criaArquivos(escritor);
        } catch (const std::exception& erro) {
            ctx.interaction.error(erroPedidos + mensagemDoErro(erro));
            // Replaces the original exception once its message was shown, so that what leaves here
            // is a stop of the sending and not a new error.
            throw EnvioInterrompido();
        }
        escritor.iniciaProgresso(int(pedidos.size()), principal->caminho());
        // The items are complete before the first line is written, since each order's line needs
        // all of its items.
        consultaItens(ctx.database, consultas.itens, codigoEmpresa, pedidos);
        int escritos = 0;
        for (const PedidoRemessa& pedido : pedidos) {
            escritor.posicao(escritos++);
            escrevePedido(pedido);
        }
        // The panel is hidden before the message; an exception above skips both, so success is
        // announced only after the last order.
        ctx.progress.finish();
        ctx.interaction.inform(QStringLiteral("Arquivos gerados com sucesso!"));
    });
}

QString GeraRemessaPedido(const ops::OperationContext& ctx, const QString& pasta, int codigoEmpresa,
                          const ConsultasPedido& consultas) {
    // Set by the first callback and used by the second, which relies on escreveRemessaPedidos
    // creating the files before it writes an order. Both lambdas capture it by reference and run
    // before this function returns.
    ArquivoTexto* arquivo = nullptr;
    const auto criaArquivo = [&](ExecucaoEscritor& escritor) -> ArquivoTexto& {
        arquivo = &escritor.criaArquivo(pasta, QStringLiteral("REMESSA_PEDIDO"));
        return *arquivo;
    };
    return escreveRemessaPedidos(ctx, codigoEmpresa, consultas, criaArquivo,
                                 [&](const PedidoRemessa& pedido) {
                                     // Order and items share one line, closed only after the last
                                     // item; an order whose items were not found still gets its
                                     // 118 characters.
                                     arquivo->escreve(partePedido(pedido));
                                     for (const ItemRemessa& item : pedido.itens)
                                         arquivo->escreve(parteItem(item));
                                     arquivo->terminaLinha();
                                 });
}

QString GeraRemessaPedido(const ops::OperationContext& ctx, const QString& pasta, int codigoEmpresa) {
    return GeraRemessaPedido(ctx, pasta, codigoEmpresa, ConsultasPedido{});
}

} // namespace remessa
