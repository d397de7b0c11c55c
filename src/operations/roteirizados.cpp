/*
 * Lists the route planner returns a company imported in a period, with the manifests and orders
 * linked to each, undoes a return, and writes its stored file to the temporary folder. Both detail
 * lists start from the return's link rows and share one helper. The undo runs in a database
 * procedure, and its outcome is read from whether the return's row is still there, not from how
 * the call ended. The detail lists and the undo take the id as given; requireRetorno is what ties
 * an id to a company.
 */
#include "operations/roteirizados.h"

#include "dbengine/database.h"
#include "dbengine/errors.h"
#include "dbengine/query.h"
#include "operations/errors.h"

#include <QDateTime>
#include <QDir>
#include <QSaveFile>
#include <QTime>
#include <exception>

namespace ops {

namespace {

// The period is compared as [first day 00:00, day after the last 00:00), which is the day-truncated
// comparison and still uses the index on (CODIGO_EMPRESA, DATA_IMPORTACAO).
const char* const sqlRetorno = R"(
SELECT R.CODIGO_EMPRESA, R.ID_RETORNO_ROTEIRIZADOR, R.DATA_IMPORTACAO,
       CASE R.SITUACAO WHEN 'P' THEN 'Pendente' WHEN 'F' THEN 'Finalizado' END AS SITUACAODESC,
       R.SITUACAO, R.ARQUIVO, R.NOME_ARQUIVO, R.INCONSISTENCIAS
  FROM VORTA_VEN.RETORNO_ROTEIRIZADOR R
 WHERE R.CODIGO_EMPRESA = :CODIGO_EMPRESA
   AND R.DATA_IMPORTACAO >= :DATA_INICIAL AND R.DATA_IMPORTACAO < :DIA_APOS_FINAL
 ORDER BY R.ID_RETORNO_ROTEIRIZADOR)";

// Manifests through the orders' current manifest; vehicle, model and owner may be missing.
const char* const sqlRomaneios = R"(
SELECT R.SEQUENCIAL_ROMANEIO, R.DATA_SAIDA, R.HORA_SAIDA, R.ID_INTEGRACAO_RAVEX,
       E.NUMERO_PLACA, M.DESCRICAO AS MODELO, PR.DESCRICAO AS PROPRIETARIO
  FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO RP
  JOIN VORTA_VEN.PEDIDO P ON P.SEQUENCIAL_PEDIDO = RP.SEQUENCIAL_PEDIDO
  JOIN VORTA_VEN.ROMANEIO R ON R.SEQUENCIAL_ROMANEIO = P.SEQUENCIAL_ROMANEIO
  LEFT JOIN VORTA_FRO.EQUIPAMENTO E ON E.CODIGO_EQUIPAMENTO = R.CODIGO_VEICULO
  LEFT JOIN VORTA_FRO.MODELO M ON M.CODIGO_MODELO = E.CODIGO_MODELO
  LEFT JOIN VORTA_FRO.PROPRIETARIO PR ON PR.CODIGO_PROPRIETARIO = E.CODIGO_PROPRIETARIO
 WHERE RP.ID_RETORNO_ROTEIRIZADOR = :ID_RETORNO_ROTEIRIZADOR
 GROUP BY R.SEQUENCIAL_ROMANEIO, R.DATA_SAIDA, R.HORA_SAIDA, R.ID_INTEGRACAO_RAVEX,
          E.NUMERO_PLACA, M.DESCRICAO, PR.DESCRICAO
 ORDER BY R.SEQUENCIAL_ROMANEIO)";

// An order without a manifest still appears here, while the inner join on ROMANEIO leaves it out
// of the manifest list. The left join keeps an order whose customer row is missing.
const char* const sqlPedidos = R"(
SELECT P.SEQUENCIAL_PEDIDO, P.DATA_EMISSAO, P.VALOR, P.ORDEM_CARREGAMENTO, P.SEQUENCIAL_ROMANEIO,
       P.ID_INTEGRACAO_RAVEX, C.RAZAO_SOCIAL
  FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO RP
  JOIN VORTA_VEN.PEDIDO P ON P.SEQUENCIAL_PEDIDO = RP.SEQUENCIAL_PEDIDO
  LEFT JOIN VORTA_FIN.CLIENTE C ON C.CODIGO_CLIENTE = P.CODIGO_CLIENTE
 WHERE RP.ID_RETORNO_ROTEIRIZADOR = :ID_RETORNO_ROTEIRIZADOR
 ORDER BY P.SEQUENCIAL_PEDIDO)";

// The block has no output parameter, so the call itself does not say whether the return was
// undone; desfazRoteirizado looks at the table afterwards.
const char* const sqlDesfazer =
    "BEGIN VORTA_VEN.PKG_ROMANEIO.DESFAZER_ROTEIRIZADOS(:P_ID_RETORNO_ROTEIRIZADOR); END;";

const QString mensagemRavex = QStringLiteral("Processo desfazer rota Ravex não permitido.");
const QString mensagemRecusado =
    QStringLiteral("A rota não pode ser desfeita, verifique o motivo no campo inconsistências.");
const QString mensagemConcluido = QStringLiteral("Processo desfazer rota concluído.");

dbengine::DataSet doRetorno(dbengine::Database& database, const char* sql, const QVariant& idRetorno) {
    return dbengine::Query(database, sql).bind("ID_RETORNO_ROTEIRIZADOR", idRetorno).open();
}

bool retornoRegistrado(dbengine::Database& database, qint64 idRetorno) {
    return dbengine::Query(database, "SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR"
                                     " WHERE ID_RETORNO_ROTEIRIZADOR = :ID")
               .bind("ID", idRetorno)
               .scalar()
               .toLongLong() > 0;
}

} // namespace

// Both bounds are bound at midnight: for 1 to 31 March they are 1 March 00:00 and 1 April 00:00,
// so an import on 31 March at 23:59 is still listed.
dbengine::DataSet listaRoteirizados(dbengine::Database& database, int codigoEmpresa, const QDate& inicial,
                                    const QDate& final) {
    return dbengine::Query(database, sqlRetorno)
        .bind("CODIGO_EMPRESA", codigoEmpresa)
        .bind("DATA_INICIAL", QDateTime(inicial, QTime(0, 0)))
        .bind("DIA_APOS_FINAL", QDateTime(final.addDays(1), QTime(0, 0)))
        .open();
}

dbengine::DataSet romaneiosRoteirizados(dbengine::Database& database, const QVariant& idRetorno) {
    return doRetorno(database, sqlRomaneios, idRetorno);
}

dbengine::DataSet pedidosRoteirizados(dbengine::Database& database, const QVariant& idRetorno) {
    return doRetorno(database, sqlPedidos, idRetorno);
}

void requireRetorno(dbengine::Database& database, int codigoEmpresa, qint64 idRetorno) {
    const QVariant empresa =
        dbengine::Query(database, "SELECT CODIGO_EMPRESA FROM VORTA_VEN.RETORNO_ROTEIRIZADOR"
                                  " WHERE ID_RETORNO_ROTEIRIZADOR = :ID")
            .bind("ID", idRetorno)
            .scalar();
    // Without the null test, toInt would turn a null into 0 and let it pass for a company numbered
    // 0. A missing return and one of another company give the same message.
    if (empresa.isNull() || empresa.toInt() != codigoEmpresa)
        throw OperationError(
            QStringLiteral("Retorno %1 não encontrado na empresa %2.").arg(idRetorno).arg(codigoEmpresa));
}

// The Ravex layout is refused before the database is touched. For the others a failed call is not
// thrown on: its text travels as the third value of the result, beside either outcome.
ResultadoDesfazer desfazRoteirizado(dbengine::Database& database, const CompanyContext& empresa,
                                    qint64 idRetorno) {
    if (empresa.layout() == ops::Layout::Ravex)
        return {DesfazerRota::NaoPermitido, mensagemRavex, {}};
    QString erroServidor;
    try {
        dbengine::Query(database, sqlDesfazer).bind("P_ID_RETORNO_ROTEIRIZADOR", idRetorno).exec();
    } catch (const dbengine::DatabaseError& erro) {
        // Both handlers only keep the error's text, so the check below also runs after a failed
        // call.
        erroServidor = erro.message();
    } catch (const std::exception& erro) {
        erroServidor = QString::fromUtf8(erro.what());
    }
    // A row still present means refused, even when the call raised no error; a row gone means
    // done, even when it did. This query is outside the try, so its own failure reaches the
    // caller.
    if (retornoRegistrado(database, idRetorno))
        return {DesfazerRota::Recusado, mensagemRecusado, erroServidor};
    return {DesfazerRota::Concluido, mensagemConcluido, erroServidor};
}

// Keeps only the last part of the stored name: "C:\rotas\dia.txt" gives "dia.txt", while "rotas/"
// leaves nothing and, for id 42, gives "retorno_42.txt".
QString nomeArquivoRetorno(const QString& nomeArquivo, qint64 idRetorno) {
    QString nome = nomeArquivo;
    nome.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // With no separator lastIndexOf gives -1, so mid starts at 0 and keeps the whole name.
    nome = nome.mid(nome.lastIndexOf(QLatin1Char('/')) + 1);
    // "." and ".." would name a folder instead of a file. Trimming serves the test alone; a name
    // with outer spaces is returned with them.
    if (nome.trimmed().isEmpty() || nome == u"." || nome == u"..")
        return QStringLiteral("retorno_%1.txt").arg(idRetorno);
    return nome;
}

QString gravaArquivoRetorno(const QByteArray& arquivo, const QString& nomeArquivo, qint64 idRetorno) {
    const QString caminho = QDir(QDir::tempPath()).filePath(nomeArquivoRetorno(nomeArquivo, idRetorno));
    // Written beside and renamed over the old file: a link of that name is replaced, not followed.
    QSaveFile arquivoTemporario(caminho);
    // The target changes only at commit. If opening fails or the write falls short, commit is not
    // reached and an earlier file of that name stays as it was.
    if (!arquivoTemporario.open(QIODevice::WriteOnly) || arquivoTemporario.write(arquivo) != arquivo.size() ||
        !arquivoTemporario.commit())
        throw OperationError(QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                                 .arg(QDir::toNativeSeparators(caminho), arquivoTemporario.errorString()));
    return caminho;
}

} // namespace ops
