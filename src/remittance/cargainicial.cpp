/*
 * Writes the product, vehicle and customer loads into the company's remittance folder. Each load
 * first checks the layout and the folder, and the product and vehicle loads also the number of
 * marks; then it runs a writer through arquivosDe, which turns an interrupted run into an empty
 * list. The vehicle and Roadnet product writers share escreveCarga, differing only in prefix,
 * error text, query and line format. The product and vehicle queries read their selection from
 * scratch keys in the database, so the marks must be stored there before a load starts.
 */
#include "remittance/cargainicial.h"

#include "dbengine/dataset.h"
#include "dbengine/query.h"
#include "operations/cargainicial.h"
#include "operations/clientesremessa.h"
#include "operations/operationcontext.h"
#include "remittance/arquivoremessa.h"
#include "remittance/escritores.h"
#include "remittance/pathfind.h"
#include "remittance/textos.h"
#include "ui/interaction/interaction.h"

#include <QScopeGuard>
#include <functional>

namespace remessa {

namespace {

// Built during static initialisation, which works because textoErroRemessa depends on nothing but
// its argument and a literal.
const QString erroVeiculos = textoErroRemessa(QStringLiteral("veículos"));

// The numbers of a scratch key, as integers (the list keeps decimals).
QString daChave(int chave) {
    // Goes inside an IN (...) of the queries below. A key without rows makes the IN match nothing,
    // so the query returns no rows instead of failing.
    return "SELECT CAST(CI.NUMERO AS BIGINT) FROM VORTA.CLAUSULA_IN CI WHERE CI.CHAVE = " + QString::number(chave);
}

// A capacity with two implied decimals and no separator: 1500 gives "150000", 12.5 "1250". The
// digits come from the value, never from the workstation's settings.
QString capacidade(const QVariant& valor) {
    return textoDecimal(valor, 2).remove(u'.');
}

// One line of the vehicles file, 71 characters.
QString linhaVeiculo(const dbengine::DataSet& veiculos, int linha) {
    const auto valor = [&](const char* coluna) { return veiculos.value(linha, QLatin1String(coluna)); };
    // The widths add up to the line length: 20 + 15 + 3 + 9, then 4 + 3 + 7 fixed zeros, then 10,
    // which is 71. The fields have no separators, so changing one width shifts every field after
    // it.
    return campoA(valor("NUMERO_PLACA").toString(), 20) + campoN(valor("CODIGO").toString(), 15) +
           campoN(valor("SITUACAO").toString(), 3) + campoN(capacidade(valor("CAPACIDADE_CARGA")), 9) +
           QStringLiteral("0000") + QStringLiteral("000") + QStringLiteral("0000000") +
           campoN(capacidade(valor("CAPACIDADE_M3")), 10);
}

// One line of the Roadnet products file: the values as read, each followed by a semicolon.
QString linhaProdutoRoadnet(const dbengine::DataSet& produtos, int linha) {
    // Nothing is padded or cut here; the 30-character limit on the description comes from SUBSTR
    // in the query.
    return produtos.value(linha, QStringLiteral("CODIGO_PRODUTO")).toString() + u';' +
           produtos.value(linha, QStringLiteral("DESCRICAO")).toString() + u';';
}

// A file of one line per row of SQL under the writers' rules. The progress panel is hidden at the
// end whatever the end; the user is told once the file is in the folder under its final name.
QString escreveCarga(const ops::OperationContext& ctx, const QString& pasta, const QString& prefixo,
                     const QString& textoErro, const QString& sql,
                     const std::function<QString(const dbengine::DataSet&, int)>& linhaDe) {
    // Declared outside the block below so that erroInformado() can still be asked after the panel
    // is hidden.
    ExecucaoEscritor execucao(ctx, textoErro);
    QString caminho;
    {
        // Bound to the inner block: the panel goes away before the success message is shown, and
        // also when executa() throws.
        const auto painel = qScopeGuard([&ctx] { ctx.progress.finish(); });
        caminho = execucao.executa([&](ExecucaoEscritor& escritor) {
            // The query runs before the file is created, so a database error here leaves no file
            // and executa() stops the run. A query that succeeds with no rows still creates a
            // file, an empty one.
            const dbengine::DataSet dados = dbengine::Query(ctx.database, sql).open();
            ArquivoTexto& arquivo = escritor.criaArquivo(pasta, prefixo);
            escritor.iniciaProgresso(dados.rowCount(), arquivo.caminho());
            for (int linha = 0; linha < dados.rowCount(); ++linha) {
                // Counts the rows already written, so three rows report 0, 1 and 2; the panel is
                // then closed by the guard and not by reaching the maximum.
                escritor.posicao(linha);
                arquivo.escreveLinha(linhaDe(dados, linha));
            }
        });
    }
    // A run that failed after creating its file still returns the path, but has already shown an
    // error, so no success message follows it.
    if (!execucao.erroInformado())
        ctx.interaction.inform(mensagemArquivoGerado());
    return caminho;
}

// The checks every load makes before anything is written; false when a message stopped it.
bool podeCarregar(const ops::OperationContext& ctx, ops::CargaInicial carga) {
    // The layout is tested before the folder and the first failure returns, so the user sees one
    // message at most. A folder setting made only of blanks counts as not configured.
    if (!ops::cargaDisponivel(ctx.company.layout(), carga)) {
        ctx.interaction.error(ops::mensagemCargaIndisponivel(carga));
        return false;
    }
    if (ctx.company.pastaRemessa().trimmed().isEmpty()) {
        ctx.interaction.error(mensagemSemPasta());
        return false;
    }
    return true;
}

// Runs a writer; a message that stopped it leaves no file.
std::vector<QString> arquivosDe(const std::function<QString()>& escritor) {
    // Only EnvioInterrompido is absorbed, since its message has already been shown; other
    // exceptions reach the caller. An empty path also becomes an empty list, so callers never
    // receive a blank file name.
    try {
        const QString caminho = escritor();
        return caminho.isEmpty() ? std::vector<QString>{} : std::vector<QString>{caminho};
    } catch (const EnvioInterrompido&) {
        return {};
    }
}

} // namespace

QString mensagemSemRegistroMarcado() {
    return QStringLiteral(
        "OPERAÇÃO NÃO PERMITIDA! É necessário selecionar ao menos um registro. Por favor verifique.");
}

QString mensagemSemVeiculoMarcado() {
    return QStringLiteral(
        "OPERAÇÃO NÃO PERMITIDA! É necessário selecionar ao menos um veículo. Por favor verifique.");
}

QString sqlCargaInicialProduto() {
    const QString distintos =
        "SELECT DISTINCT PR.CODIGO_PRODUTO, PR.SEQUENCIAL_LINHA, SUBSTR(PR.DESCRICAO, 1, 30) AS DESCRICAO,"
        " PR.QUANTIDADE_CAIXA, PR.PESO_BRUTO, PR.PESO_LIQUIDO,"
        " CASE WHEN PR.SITUACAO = 0 THEN 'A' ELSE 'I' END AS SITUACAO"
        " FROM VORTA_MAT.MATERIAL MA"
        " JOIN VORTA_VEN.PRODUTO PR ON PR.CODIGO_MATERIAL = MA.CODIGO_MATERIAL"
        " WHERE PR.SITUACAO = 0"
        " AND MA.CODIGO_FAMILIA IN (" +
        daChave(ops::chaveFamilias) + ") AND MA.CODIGO_GRUPO IN (" + daChave(ops::chaveGrupos) + ")";
    // Sorting happens outside the DISTINCT so that the ordering expressions need not be among the
    // selected columns. SITUACAO comes out as 'A' on every row, because the inner WHERE keeps only
    // products with 0.
    return "SELECT R.* FROM (" + distintos + ") R ORDER BY " + ops::nulosPorUltimo("R.DESCRICAO") + ", " +
           ops::nulosPorUltimo("R.CODIGO_PRODUTO") + ", R.SEQUENCIAL_LINHA";
}

QString sqlRemessaVeiculo() {
    // REPLACE also removes blanks inside the plate, which TRIM alone would leave: "ABC 1234"
    // becomes "ABC1234". SITUACAO is '000' on every row, because the WHERE admits only vehicles
    // marked 'A'.
    const QString distintos = "SELECT DISTINCT REPLACE(TRIM(E.NUMERO_PLACA), ' ', '') AS NUMERO_PLACA,"
                              " E.CODIGO_EQUIPAMENTO AS CODIGO,"
                              " CASE WHEN E.ATIVO_INATIVO = 'A' THEN '000' ELSE '001' END AS SITUACAO,"
                              " E.CAPACIDADE_CARGA, E.CAPACIDADE_M3"
                              " FROM VORTA_FRO.EQUIPAMENTO E"
                              " WHERE E.CODIGO_EQUIPAMENTO IN (" +
                              daChave(ops::chaveVeiculos) + ") AND E.ATIVO_INATIVO = 'A'";
    // The vehicle code breaks ties between equal plates, which keeps the line order stable from
    // run to run.
    return "SELECT R.* FROM (" + distintos + ") R ORDER BY " + ops::nulosPorUltimo("R.NUMERO_PLACA") +
           ", R.CODIGO";
}

QString GeraRemessaVeiculo(const ops::OperationContext& ctx, const QString& pasta) {
    return escreveCarga(ctx, pasta, QStringLiteral("REMESSA_VEICULO"), erroVeiculos, sqlRemessaVeiculo(),
                        linhaVeiculo);
}

// Uses the same query as the other product load, but linhaProdutoRoadnet reads only the code and
// the description from it.
QString GeraRemessaProdutoRoadnet(const ops::OperationContext& ctx, const QString& pasta) {
    return escreveCarga(ctx, pasta, QStringLiteral("REMESSA_PRODUTO"), textoErroProdutos(),
                        sqlCargaInicialProduto(), linhaProdutoRoadnet);
}

std::vector<QString> cargaProdutos(const ops::OperationContext& ctx, int quantidadeMarcada) {
    if (!podeCarregar(ctx, ops::CargaInicial::Produtos))
        return {};
    // The count is the caller's; the scratch keys are not counted again here, so it must describe
    // the marks stored in them.
    if (quantidadeMarcada < 1) {
        ctx.interaction.error(mensagemSemRegistroMarcado());
        return {};
    }
    const QString pasta = ctx.company.pastaRemessa();
    if (ctx.company.layout() == ops::Layout::Roadnet)
        return arquivosDe([&] { return GeraRemessaProdutoRoadnet(ctx, pasta); });
    return arquivosDe([&] {
        return GeraRemessaProduto(ctx, pasta, ctx.company.codigo(), ModoCargaInicial, sqlCargaInicialProduto());
    });
}

std::vector<QString> cargaVeiculos(const ops::OperationContext& ctx, int quantidadeMarcada) {
    // Tested before podeCarregar so that the user gets this explanation and not the general
    // message about an unavailable load.
    if (ctx.company.layout() == ops::Layout::Ravex) {
        ctx.interaction.error(QStringLiteral(
            "No layout Ravex os veículos são enviados ao serviço Ravex pelo cadastro de frota, não em arquivo."));
        return {};
    }
    if (!podeCarregar(ctx, ops::CargaInicial::Veiculos))
        return {};
    if (quantidadeMarcada < 1) {
        ctx.interaction.error(mensagemSemVeiculoMarcado());
        return {};
    }
    return arquivosDe([&] { return GeraRemessaVeiculo(ctx, ctx.company.pastaRemessa()); });
}

std::vector<QString> cargaClientes(const ops::OperationContext& ctx, QDate inicial, QDate final_) {
    if (!podeCarregar(ctx, ops::CargaInicial::Clientes))
        return {};
    // Every layout other than Roadnet that passes the check above gets the Pathfind form.
    const FormaClientes forma =
        ctx.company.layout() == ops::Layout::Roadnet ? FormaClientes::Roadnet : FormaClientes::Pathfind;
    // Created only after the checks, so a refused load never touches the progress panel. It is
    // needed here because this load does not go through escreveCarga, which has its own guard.
    const auto painel = qScopeGuard([&ctx] { ctx.progress.finish(); });
    return arquivosDe([&] {
        return escreveRemessaCliente(ctx, ctx.company.pastaRemessa(),
                                     ops::parametrosClientesCarga(ctx.company.codigo(), inicial, final_),
                                     ops::sqlClientesCarga(), forma);
    });
}

} // namespace remessa
