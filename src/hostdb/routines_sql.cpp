/*
 * Holds the SQL of the server routines as text and assembles from it the PostgreSQL function
 * definitions. Statements are written once with :p_ parameters; postgresDefinitions() passes them
 * through the dialect, turns the parameters into PL/pgSQL variables and puts the results into the
 * placeholders of a template resource. The error rules are shared in the same way: mensagemErro()
 * applies them in C++, and mensagemErroCases() writes them out as SQL. Larger statements are built
 * with arg() from smaller constants while the program starts, so a fragment has to stay defined
 * above the statements that use it.
 */
#include "routines.h"

#include "schema.h"

#include "dbengine/dialect.h"

#include <QRegularExpression>

namespace hostdb::routines {

namespace sql {

// The aggregate yields one row even when the table is empty, and COALESCE turns its NULL into an
// offset of 0, so there is a number to read in either case.
const QString diferencaHorario =
    QStringLiteral("SELECT COALESCE(MAX(DIFERENCA_HORARIO_SEGUNDOS), 0) FROM VORTA.CONFIG_VORTA");

// A user without any row in VORTA.USUARIO_EMPRESA may work for every company.
const QString empresaPermitida = QStringLiteral(
    "SELECT CASE WHEN NOT EXISTS (SELECT 1 FROM VORTA.USUARIO_EMPRESA U WHERE UPPER(U.USUARIO) = :p_usuario)"
    " OR EXISTS (SELECT 1 FROM VORTA.USUARIO_EMPRESA U WHERE UPPER(U.USUARIO) = :p_usuario"
    " AND U.CODIGO_EMPRESA = :p_codigo_empresa) THEN 1 ELSE 0 END");

// The lowest company code the user may work for: rows for companies 5 and 3 give 3. Without any
// row for the user, NOT EXISTS holds for every company and the lowest of all is taken. When no
// company qualifies, MIN is NULL and the answer is 1. Only the column is upper-cased, so
// :p_usuario must already be in upper case to match.
const QString empresaPadrao = QStringLiteral(
    "SELECT COALESCE(MIN(E.CODIGO_EMPRESA), 1) FROM VORTA_FIS.EMPRESA E"
    " WHERE NOT EXISTS (SELECT 1 FROM VORTA.USUARIO_EMPRESA U WHERE UPPER(U.USUARIO) = :p_usuario)"
    " OR E.CODIGO_EMPRESA IN (SELECT U.CODIGO_EMPRESA FROM VORTA.USUARIO_EMPRESA U"
    " WHERE UPPER(U.USUARIO) = :p_usuario)");

// There is no condition: the whole table is emptied, not just the rows of one company.
const QString zeraInconsistencias = QStringLiteral("DELETE FROM VORTA_FIS.INCONSISTENCIA_CONTABILIZACAO");

const QString contaInconsistencias =
    QStringLiteral("SELECT COUNT(*) FROM VORTA_FIS.INCONSISTENCIA_CONTABILIZACAO");

// The orders of the manifest numbered 1..n in the order of their loading position (the order's
// own, else the one of its latest import link), then of their number.
const QString ajustaSequencia = QStringLiteral(
    "UPDATE VORTA_VEN.PEDIDO SET ORDEM_CARREGAMENTO = ("
    " SELECT N.NOVA FROM ("
    "  SELECT X.SEQUENCIAL_PEDIDO, ROW_NUMBER() OVER ("
    "   ORDER BY CASE WHEN X.POSICAO IS NULL THEN 1 ELSE 0 END, X.POSICAO, X.SEQUENCIAL_PEDIDO) AS NOVA"
    "  FROM (SELECT P.SEQUENCIAL_PEDIDO, COALESCE(P.ORDEM_CARREGAMENTO,"
    "   (SELECT L.ORDEM_CARREGAMENTO FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO L"
    "    WHERE L.SEQUENCIAL_PEDIDO = P.SEQUENCIAL_PEDIDO"
    "    ORDER BY L.ID_RETORNO_ROTEIRIZADOR_PEDIDO DESC LIMIT 1)) AS POSICAO"
    "   FROM VORTA_VEN.PEDIDO P WHERE P.SEQUENCIAL_ROMANEIO = :p_romaneio) X) N"
    " WHERE N.SEQUENCIAL_PEDIDO = VORTA_VEN.PEDIDO.SEQUENCIAL_PEDIDO)"
    " WHERE SEQUENCIAL_ROMANEIO = :p_romaneio");

// The main telephone: the one marked main first, then the first one registered.
const QString telefoneEntidade =
    QStringLiteral("SELECT T.NUMERO FROM VORTA_VEN.ENTIDADE_TELEFONE T"
                   " WHERE T.ID_ENTIDADE = :p_id_entidade AND (:p_tipo IS NULL OR T.TIPO = :p_tipo)"
                   " ORDER BY COALESCE(T.PRINCIPAL, 0) DESC, T.ID_ENTIDADE_TELEFONE LIMIT 1");

// An unknown import gives a row with 0, not an empty result.
const QString retornoExiste = QStringLiteral("SELECT COUNT(*) FROM VORTA_VEN.RETORNO_ROTEIRIZADOR WHERE "
                                             "ID_RETORNO_ROTEIRIZADOR = :p_id_retorno_roteirizador");

namespace {

// Orders linked by the import.
const QString pedidosRetorno =
    QStringLiteral("SELECT L.SEQUENCIAL_PEDIDO FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO L"
                   " WHERE L.ID_RETORNO_ROTEIRIZADOR = :p_id_retorno_roteirizador");

// Manifests of the import: those it created (Ravex records the import on the manifest) and those
// that hold the orders it linked.
const QString romaneiosRetorno =
    QStringLiteral("(R.ID_RETORNO_ROTEIRIZADOR = :p_id_retorno_roteirizador"
                   " OR R.SEQUENCIAL_ROMANEIO IN (SELECT P.SEQUENCIAL_ROMANEIO FROM VORTA_VEN.PEDIDO P"
                   " WHERE P.SEQUENCIAL_PEDIDO IN (%1)))")
        .arg(pedidosRetorno);

// The manifests that go away: those of the import that hold no order of another import.
const QString romaneiosDesfeitos =
    QStringLiteral(
        "SELECT R.SEQUENCIAL_ROMANEIO FROM VORTA_VEN.ROMANEIO R WHERE %1"
        " AND NOT EXISTS (SELECT 1 FROM VORTA_VEN.PEDIDO O"
        " WHERE O.SEQUENCIAL_ROMANEIO = R.SEQUENCIAL_ROMANEIO AND O.SEQUENCIAL_PEDIDO NOT IN (%2))")
        .arg(romaneiosRetorno, pedidosRetorno);

} // namespace

// MIN gives NULL, in one row, when no manifest is shipped. The test covers the wide set of
// manifests, including those that also hold orders from elsewhere and that desfazRetorno would
// leave in place. The parentheses around the OR inside the inserted condition keep EXPEDIDO = 1
// applying to both of its halves.
const QString romaneioExpedido =
    QStringLiteral("SELECT MIN(R.SEQUENCIAL_ROMANEIO) FROM VORTA_VEN.ROMANEIO R WHERE R.EXPEDIDO = 1 AND %1")
        .arg(romaneiosRetorno);

// The first statement selects from the import's own row, which supplies the company and the id, so
// an unknown import records nothing. The refusal concerns a manifest and no single order, hence
// order number 0. The second replaces whatever text INCONSISTENCIAS held before.
const QStringList recusaDesfazer = {
    QStringLiteral(
        "INSERT INTO VORTA_VEN.RETORNO_ROTEIRIZADOR_INCONSIS (ID_INCONSISTENCIA, SEQUENCIAL_ROMANEIO,"
        " SEQUENCIAL_PEDIDO, DESCRICAO_INCONSISTENCIA, CODIGO_EMPRESA, DATA_IMPORTACAO,"
        " ID_RETORNO_ROTEIRIZADOR)"
        " SELECT VORTA_VEN.SQ_RETORNO_ROTEIRIZADOR_INCON.NEXTVAL, :p_romaneio, 0, :p_motivo,"
        " CODIGO_EMPRESA, SYSDATE, ID_RETORNO_ROTEIRIZADOR FROM VORTA_VEN.RETORNO_ROTEIRIZADOR"
        " WHERE ID_RETORNO_ROTEIRIZADOR = :p_id_retorno_roteirizador"),
    QStringLiteral("UPDATE VORTA_VEN.RETORNO_ROTEIRIZADOR SET INCONSISTENCIAS = :p_motivo"
                   " WHERE ID_RETORNO_ROTEIRIZADOR = :p_id_retorno_roteirizador"),
};

// The order matters. The first three statements each work out the manifests to remove anew from
// the orders and import links, so both must still be intact; expense items are found through their
// expense and go before it. Orders are freed once their manifest is gone, and links are deleted
// after their last use. Example: an import linked orders 10 and 11; manifest 50 holds 10, manifest
// 51 holds 11 and an unlinked 12. Manifest 50 goes and 10 is freed; 51 stays and 11 keeps its
// place. Nothing here looks at EXPEDIDO: romaneioExpedido has to be consulted beforehand.
const QStringList desfazRetorno = {
    QStringLiteral("DELETE FROM VORTA_FRO.ITEM_LANCAMENTO_DESPESA WHERE SEQUENCIAL_CONTROLE IN ("
                   "SELECT D.SEQUENCIAL_CONTROLE FROM VORTA_FRO.LANCAMENTO_DESPESA D"
                   " WHERE D.SEQUENCIAL_ROMANEIO IN (%1))")
        .arg(romaneiosDesfeitos),
    QStringLiteral("DELETE FROM VORTA_FRO.LANCAMENTO_DESPESA WHERE SEQUENCIAL_ROMANEIO IN (%1)")
        .arg(romaneiosDesfeitos),
    QStringLiteral("DELETE FROM VORTA_VEN.ROMANEIO WHERE SEQUENCIAL_ROMANEIO IN (%1)")
        .arg(romaneiosDesfeitos),
    // Orders of the import whose manifest is gone are free again.
    QStringLiteral(
        "UPDATE VORTA_VEN.PEDIDO SET SEQUENCIAL_ROMANEIO = NULL, ORDEM_CARREGAMENTO = NULL,"
        " USUARIO_INCLUSAO_ROMANEIO = NULL, DATA_INCLUSAO_ROMANEIO = NULL,"
        " ROTA_MONITORAMENTO_ID = NULL, ROTA_MONITORAMENTO_CODIGO = NULL, ROTA_MONITORAMENTO_POI = NULL"
        " WHERE SEQUENCIAL_PEDIDO IN (%1) AND SEQUENCIAL_ROMANEIO IS NOT NULL"
        " AND NOT EXISTS (SELECT 1 FROM VORTA_VEN.ROMANEIO R"
        " WHERE R.SEQUENCIAL_ROMANEIO = VORTA_VEN.PEDIDO.SEQUENCIAL_ROMANEIO)")
        .arg(pedidosRetorno),
    QStringLiteral("DELETE FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO"
                   " WHERE ID_RETORNO_ROTEIRIZADOR = :p_id_retorno_roteirizador"),
    QStringLiteral("DELETE FROM VORTA_VEN.RETORNO_ROTEIRIZADOR_INCONSIS"
                   " WHERE ID_RETORNO_ROTEIRIZADOR = :p_id_retorno_roteirizador"),
    QStringLiteral("DELETE FROM VORTA_VEN.RETORNO_ROTEIRIZADOR"
                   " WHERE ID_RETORNO_ROTEIRIZADOR = :p_id_retorno_roteirizador"),
};

} // namespace sql

namespace {
// Also goes into the PostgreSQL template with %1 still unfilled, so the marker is part of what the
// SQL side receives and must not be renamed here alone.
const QString modeloRecusa = QStringLiteral("A rota não pode ser desfeita: o romaneio %1 já foi expedido.");
}

// %1 without the L flag prints plain digits in any locale: 12345 appears as 12345, with no
// thousands separator.
QString motivoRecusa(qint64 romaneio) {
    return modeloRecusa.arg(romaneio);
}

// The first rule with a matching fragment wins, in C++ and in the generated SQL, so the order of
// the entries counts. Fragments are compared with upper-cased text; one containing a lower-case
// letter would never match.
const std::vector<ErrorRule>& errorRules() {
    // SQLite, PostgreSQL and Oracle texts of each kind of error.
    static const std::vector<ErrorRule> rules = {
        {{"UNIQUE CONSTRAINT FAILED", "DUPLICATE KEY VALUE", "ORA-00001"},
         QStringLiteral("Registro já cadastrado: a operação duplicaria uma chave única.")},
        {{"NOT NULL CONSTRAINT FAILED", "VIOLATES NOT-NULL CONSTRAINT", "ORA-01400", "ORA-01407"},
         QStringLiteral("Campo obrigatório não informado.")},
        {{"FOREIGN KEY CONSTRAINT FAILED", "VIOLATES FOREIGN KEY CONSTRAINT", "ORA-02291", "ORA-02292"},
         QStringLiteral("Operação não permitida: o registro depende de outro inexistente ou está em uso.")},
        {{"CHECK CONSTRAINT FAILED", "VIOLATES CHECK CONSTRAINT", "ORA-02290"},
         QStringLiteral("Valor não permitido para o campo.")},
        {{"VALUE TOO LONG", "ORA-12899"},
         QStringLiteral("Valor maior que o tamanho permitido para o campo.")},
        {{"PERMISSION DENIED", "NOT AUTHORIZED", "READONLY DATABASE", "MUST BE OWNER", "ORA-01031",
          "INSUFFICIENT PRIVILEGES"},
         QStringLiteral("Usuário sem permissão para executar esta operação.")},
        {{"NO SUCH TABLE", "NO SUCH COLUMN", "NO SUCH FUNCTION", "DOES NOT EXIST", "ORA-00942", "ORA-00904",
          "ORA-04043", "ORA-06550"},
         QStringLiteral("Objeto do banco de dados não encontrado (tabela, coluna ou rotina).")},
    };
    return rules;
}

// A text such as "UNIQUE constraint failed: T.C" is upper-cased, contains the first fragment of
// the first rule and becomes the duplicate key sentence.
QString mensagemErro(const QString& text) {
    const QString upper = text.toUpper();
    for (const ErrorRule& rule : errorRules())
        for (const QString& fragment : rule.fragments)
            if (upper.contains(fragment))
                return rule.message;
    // The text goes back in its own spelling, not the upper-cased copy used for the search.
    return text;
}

namespace {

// Doubles each single quote, so d'água becomes 'd''água'. The inner QString is a copy because
// replace() changes the string it is called on.
QString quotedLiteral(const QString& text) {
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// A portable statement inside a PL/pgSQL body: the parameters become the function's variables.
QString plpgsql(const QString& portable) {
    // Drops the colon, so :p_usuario becomes p_usuario. The match is purely textual and would also
    // change such a name inside a string literal; names starting with an upper-case :P_ are left
    // alone. It runs after the translation, so the dialect still sees ordinary named parameters.
    static const QRegularExpression parameter(QStringLiteral(":(p_[a-z_]+)"));
    return dbengine::Dialect::forEngine(dbengine::Engine::PostgreSQL)
        .translate(portable)
        .replace(parameter, QStringLiteral("\\1"));
}

// Writes one WHEN arm per rule, in the order of the rules, because CASE takes the first true arm
// just as mensagemErro() takes the first match. Only the arms are produced: CASE, ELSE and END
// belong to the template, whose function must name its parameter p_mensagem.
QString mensagemErroCases() {
    QStringList cases;
    for (const ErrorRule& rule : errorRules()) {
        QStringList tests;
        for (const QString& fragment : rule.fragments)
            tests << QStringLiteral("strpos(upper(p_mensagem), %1) > 0").arg(quotedLiteral(fragment));
        // Both values go into one arg() call, so a percent marker inside the tests could not be
        // taken for the place of the message.
        cases << QStringLiteral("WHEN %1 THEN %2")
                     .arg(tests.join(QStringLiteral(" OR ")), quotedLiteral(rule.message));
    }
    return cases.join(QStringLiteral("\n        "));
}

// Portable statements carry no semicolon, so it is added here. The list order is kept, which
// desfazRetorno depends on. Parts inserted as a single statement get no semicolon and need it from
// the template.
QString statements(const QStringList& portable) {
    QStringList body;
    for (const QString& statement : portable)
        body << plpgsql(statement) + u';';
    return body.join(QStringLiteral("\n    "));
}

} // namespace

// Placeholders are filled before the script is cut into blocks, so an inserted text must not
// contain a line with only "/", which would split its function in two.
QStringList postgresDefinitions() {
    QString script = schema::resourceText(QStringLiteral("routines_postgresql.sql"));
    const std::vector<std::pair<QString, QString>> parts = {
        {QStringLiteral("DIFERENCA_HORARIO"), plpgsql(sql::diferencaHorario)},
        {QStringLiteral("EMPRESA_PERMITIDA"), plpgsql(sql::empresaPermitida)},
        {QStringLiteral("EMPRESA_PADRAO"), plpgsql(sql::empresaPadrao)},
        {QStringLiteral("ZERA_INCONSISTENCIAS"), plpgsql(sql::zeraInconsistencias)},
        {QStringLiteral("CONTA_INCONSISTENCIAS"), plpgsql(sql::contaInconsistencias)},
        {QStringLiteral("AJUSTA_SEQUENCIA"), plpgsql(sql::ajustaSequencia)},
        {QStringLiteral("TELEFONE_ENTIDADE"), plpgsql(sql::telefoneEntidade)},
        {QStringLiteral("RETORNO_EXISTE"), plpgsql(sql::retornoExiste)},
        {QStringLiteral("ROMANEIO_EXPEDIDO"), plpgsql(sql::romaneioExpedido)},
        {QStringLiteral("RECUSA_DESFAZER"), statements(sql::recusaDesfazer)},
        {QStringLiteral("DESFAZ_RETORNO"), statements(sql::desfazRetorno)},
        {QStringLiteral("MOTIVO_RECUSA"), quotedLiteral(modeloRecusa)},
        {QStringLiteral("MENSAGEM_ERRO_CASOS"), mensagemErroCases()},
    };
    // Replaces every occurrence of {{KEY}}. A key the template does not use is passed over
    // silently, and a placeholder without an entry in the list stays in the script as it is.
    for (const auto& [key, text] : parts)
        script.replace(QStringLiteral("{{%1}}").arg(key), text);
    // One statement per block; blocks end with a line holding only "/".
    static const QRegularExpression separator(QStringLiteral("^/\\s*$"), QRegularExpression::MultilineOption);
    QStringList result;
    // Semicolons cannot serve as the separator, since function bodies contain them.
    for (const QString& block : script.split(separator)) {
        QString statement = block.trimmed();
        // Leading comment lines belong to no statement.
        while (statement.startsWith(QStringLiteral("--"))) {
            // A comment without a line end is the last line of its block; the statement then
            // becomes empty, which ends the loop. Trimming after each cut also removes blank lines
            // between comments, so the next "--" is found at the start. Comments further inside a
            // statement are kept.
            const qsizetype end = statement.indexOf(u'\n');
            statement = end < 0 ? QString() : statement.mid(end + 1).trimmed();
        }
        // Skips blocks left empty, such as the one after a final "/".
        if (!statement.isEmpty())
            result << statement;
    }
    return result;
}

// Adding a name here defines no function. The names are not the template's keys either:
// ZERA_INCONSISTENCIA is singular here, while its placeholder is plural.
QStringList portableNames() {
    return {QStringLiteral("VORTA.PKG_VORTA.SET_EMPRESA"),
            QStringLiteral("VORTA.PKG_VORTA.GET_EMPRESA"),
            QStringLiteral("VORTA.SET_NLS_PARAMETERS"),
            QStringLiteral("VORTA.PERMISSAO_EMPRESA"),
            QStringLiteral("VORTA.SO_NUMERO"),
            QStringLiteral("VORTA.PKG_ERRO.MENSAGEM_ERRO"),
            QStringLiteral("VORTA_FIS.PKG_INCONSISTENCIA_CONTABIL.ZERA_INCONSISTENCIA"),
            QStringLiteral("VORTA_FIS.PKG_INCONSISTENCIA_CONTABIL.GRAVA_INCONSISTENCIA"),
            QStringLiteral("VORTA_VEN.PKG_ROMANEIO.AJUSTA_SEQUENCIA_PEDIDOS"),
            QStringLiteral("VORTA_VEN.PKG_ROMANEIO.DESFAZER_ROTEIRIZADOS"),
            QStringLiteral("VORTA_VEN.PKG_ENTIDADE.TELEFONE_ENTIDADE")};
}

} // namespace hostdb::routines
