#pragma once

#include "dbengine/dataset.h"
#include "operations/companycontext.h"

#include <QByteArray>
#include <QDate>
#include <QString>

namespace dbengine {
class Database;
}

// The imported routes of a company: the list of import runs, what each run produced (its
// manifests and its orders), the undo of a run by the server, and the run's stored return file.
namespace ops {

// The runs of COMPANY imported from day INICIAL to day FINAL (times of day ignored), ordered by
// run: CODIGO_EMPRESA, ID_RETORNO_ROTEIRIZADOR, DATA_IMPORTACAO, SITUACAODESC ("Pendente" for
// SITUACAO "P", "Finalizado" for "F"), SITUACAO, ARQUIVO, NOME_ARQUIVO, INCONSISTENCIAS.
dbengine::DataSet listaRoteirizados(dbengine::Database& database, int codigoEmpresa, const QDate& inicial,
                                    const QDate& final);

// The manifests that the orders of run ID belong to now (an order moved after the run shows
// under its current manifest), once each, ordered by manifest: SEQUENCIAL_ROMANEIO, DATA_SAIDA,
// HORA_SAIDA, ID_INTEGRACAO_RAVEX, NUMERO_PLACA, MODELO, PROPRIETARIO (the vehicle's columns
// empty for a manifest without vehicle).
dbengine::DataSet romaneiosRoteirizados(dbengine::Database& database, const QVariant& idRetorno);

// The orders of run ID, ordered by order: SEQUENCIAL_PEDIDO, DATA_EMISSAO, VALOR,
// ORDEM_CARREGAMENTO, SEQUENCIAL_ROMANEIO, ID_INTEGRACAO_RAVEX, RAZAO_SOCIAL.
dbengine::DataSet pedidosRoteirizados(dbengine::Database& database, const QVariant& idRetorno);

// Run ID of company CODIGOEMPRESA; an unknown run, or another company's, is an OperationError
// "Retorno ID não encontrado na empresa N.".
void requireRetorno(dbengine::Database& database, int codigoEmpresa, qint64 idRetorno);

enum class DesfazerRota {
    NaoPermitido, // the company's routes come from Ravex: the server is not asked
    Recusado,     // the server kept the run; its reason is in INCONSISTENCIAS
    Concluido,    // the run is gone, its orders and manifests freed
};

struct ResultadoDesfazer {
    DesfazerRota situacao;
    QString mensagem;     // what the user is told
    QString erroServidor; // the server's error, if it raised one (not shown to the user)
};

// Asks the server to undo run ID of EMPRESA. The outcome is judged only by whether the run is
// still recorded afterwards; an error of the server's routine is kept in erroServidor.
ResultadoDesfazer desfazRoteirizado(dbengine::Database& database, const CompanyContext& empresa,
                                    qint64 idRetorno);

// The file name a stored return file is written under: NOMEARQUIVO without any folder ("/" and
// "\" both count), or "retorno_<ID>.txt" when nothing usable is left ("", ".", "..").
QString nomeArquivoRetorno(const QString& nomeArquivo, qint64 idRetorno);

// Writes ARQUIVO into the temporary folder under nomeArquivoRetorno, replacing a file of that
// name, and gives its path. A failure to write is an OperationError.
QString gravaArquivoRetorno(const QByteArray& arquivo, const QString& nomeArquivo, qint64 idRetorno);

} // namespace ops
