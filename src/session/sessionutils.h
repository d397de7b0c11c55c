#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <vector>

// The session utilities: one way for every screen to read the server clock, the session's
// company and user, installation settings and sequence numbers, and to fill the scratch list
// VORTA.CLAUSULA_IN. Each call runs its own statement on "Data_Base"; none keeps state between
// calls. Server errors pass unchanged (dbengine::DatabaseError).
namespace dbengine {
class Database;
}

namespace session {

QDateTime DataHoraServidor();
int EmpresaAtual();
QString UsuarioBanco();
double CodigoUsuarioBanco();
QString NomeEmpresa(double codigoEmpresa);
QVariant ValorConfiguracao(const QString& coluna);
// Makes EMPRESA the company of DATABASE's session (VORTA.PKG_VORTA.SET_EMPRESA): what EmpresaAtual
// gives and the settings of the session's company are read by.
void DefineEmpresaSessao(dbengine::Database& database, double empresa);
// TABLE, COLUMN and KEY COLUMN are constants of the calling code. The key is bound as text; the
// optional extra condition may name further parameters, bound from EXTRA (name, value) pairs.
QVariant BuscaValor(const QString& tabela, const QString& coluna, const QString& colunaChave,
                    const QVariant& valorChave, const QString& condicao = {},
                    const QList<QPair<QString, QVariant>>& extra = {});
double ProximoSequencial(const QString& sequencia);
void LimpaClausulaIn(int chave);
void InsereClausulaIn(int chave, const QVariant& valor);
// The same scratch list on DATABASE: key CHAVE emptied, and whole NUMEROS put under it in order.
void LimpaClausulaIn(dbengine::Database& database, int chave);
void InsereNumerosClausulaIn(dbengine::Database& database, int chave, const std::vector<qint64>& numeros);
QString SubstituiTexto(const QString& texto, const QString& procurar, const QString& substituir);
// Reads the host's connection parameters from vorta.vorta_session and deletes those rows.
QString ParametrosSessaoBDE();

} // namespace session
