// The host schema on both engines: every table takes rows naming only the columns the plug-in
// writes, sequences, per-connection tables, DUAL and decimal typing.
#include "enginetest.h"
#include "sql.h"

#include "hostdb/hostdb.h"
#include "hostdb/schema.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <stdexcept>

using dbengine::Database;
using dbengine::DatabaseError;
using dbengine::Query;
using hostdb::schema::Type;
using hostdbtest::execOn;
using hostdbtest::scalarOn;

namespace {

// ---- the description itself --------------------------------------------------------------------

TEST(SchemaDescription, SequencesFollowTheTableNameUnlessNamedOrRefused) {
    // Five tables, one for each sequence rule: A gets SQ_ plus its name, B gets the name given
    // after SEQ, C refuses one, and D (text key) and E (key of two columns) get none.
    const hostdb::schema::Schema schema = hostdb::schema::parse(QStringLiteral("SCHEMA S\n"
                                                                               "TABLE A\n"
                                                                               "  ID INT PK\n"
                                                                               "TABLE B SEQ SQ_CURTO\n"
                                                                               "  ID INT PK\n"
                                                                               "TABLE C NOSEQ\n"
                                                                               "  ID INT PK\n"
                                                                               "TABLE D\n"
                                                                               "  CODIGO TEXT(2) PK\n"
                                                                               "TABLE E\n"
                                                                               "  X INT NOTNULL\n"
                                                                               "  Y INT NOTNULL\n"
                                                                               "  PRIMARY KEY (X, Y)\n"));
    // Comparing the whole list also proves that C, D and E add nothing. It fixes the order as
    // well, which is that of the tables in the text, with the schema name in front.
    EXPECT_EQ(schema.sequences(), QStringList({"S.SQ_A", "S.SQ_CURTO"}));
    // Schema and table are declared as S and E but looked up as s.e, so the lookup has to ignore
    // case.
    EXPECT_EQ(schema.table("s.e")->primaryKey, QStringList({"X", "Y"}));
}

TEST(SchemaDescription, TypesModifiersAndCommentsAreRead) {
    const hostdb::schema::Schema schema =
        hostdb::schema::parse(QStringLiteral("SCHEMA S   # the schema\n"
                                             "TABLE T PER_CONNECTION\n"
                                             "  V NUM(15,2) NOTNULL DEFAULT 0   # a value\n"
                                             "  N TEXT(30) UNIQUE DEFAULT 'A # B'\n"
                                             "  D DATE DEFAULT SYSDATE\n"
                                             "  R INT REF P.ID\n"));
    // This refers into the parsed schema, which must stay alive as long as the table is used.
    const hostdb::schema::Table& table = schema.tables.front();
    EXPECT_TRUE(table.perConnection);
    // A hard stop, because the lines below index the columns up to 3 and would read past the end
    // of a shorter list.
    ASSERT_EQ(table.columns.size(), 4u);
    EXPECT_EQ(table.columns[0].type, Type::Decimal);
    EXPECT_EQ(table.columns[0].precision, 15);
    EXPECT_EQ(table.columns[0].scale, 2);
    EXPECT_TRUE(table.columns[0].notNull);
    // The default stays as written, quotes included. The # inside the quotes belongs to the value,
    // while the one after DEFAULT 0 starts a comment.
    EXPECT_EQ(table.columns[1].defaultValue, QStringLiteral("'A # B'"));
    EXPECT_TRUE(table.columns[1].unique);
    EXPECT_EQ(table.columns[2].type, Type::Date);
    // No table P is declared here, so parsing keeps the reference as text without resolving it. An
    // index on an unknown table, by contrast, is a syntax error, as the next test shows.
    EXPECT_EQ(table.columns[3].references, QStringLiteral("P.ID"));
}

TEST(SchemaDescription, SyntaxErrorsNameTheLine) {
    // Each text breaks a single rule, so an accepted one points straight at the check that is
    // gone.
    const char* const wrong[] = {
        "TABLE T\n  ID INT\n",                 // table outside a schema
        "SCHEMA S\n  ID INT\n",                // column outside a table
        "SCHEMA S\nTABLE T\n  ID NUMBER\n",    // unknown type
        "SCHEMA S\nTABLE T\n  ID TEXT\n",      // text without length
        "SCHEMA S\nTABLE T\n  ID INT KEY\n",   // unknown modifier
        "SCHEMA S\nINDEX I X (A)\n",           // index of an unknown table
        "SCHEMA S\nTABLE T\n  ID INT REF X\n", // reference without its column
    };
    for (const char* text : wrong) {
        try {
            // The result is not needed: parse either throws or lets control reach the failure
            // below. That failure does not end the loop, so the remaining texts are still tried.
            hostdb::schema::parse(QString::fromUtf8(text));
            ADD_FAILURE() << "accepted: " << text;
        } catch (const std::invalid_argument& error) {
            // Only the word "line" is looked for, so the message may change its wording but must
            // keep that word.
            EXPECT_NE(std::string(error.what()).find("line"), std::string::npos) << error.what();
        }
    }
}

// ---- the schema in the engines -----------------------------------------------------------------

class SchemaTest : public EngineTest {};

// A row naming only the key and the columns that must be filled goes into every table: whatever
// else a table has is nullable or has a default.
TEST_P(SchemaTest, EveryTableTakesARowWithOnlyItsRequiredColumns) {
    // The order of the tables matters. Every row gets the value 7 in its key and required columns,
    // so a required reference in a later table finds the parent row 7 stored before it.
    for (const hostdb::schema::Table& table : hostdb::schema::hostSchema().tables) {
        QStringList columns, values;
        for (const hostdb::schema::Column& column : table.columns) {
            // A key can be marked on the column or listed for the table, so both are asked. A
            // skipped column is left out of the statement altogether, which makes the engine use
            // its default or NULL.
            if (!column.notNull && !column.primaryKey && !table.primaryKey.contains(column.name))
                continue;
            columns << column.name;
            // Integers get a bare 7. Other types, decimals included, get the quoted '7' and leave
            // the conversion to the engine.
            values << (column.type == Type::Integer ? QStringLiteral("7") : QStringLiteral("'7'"));
        }
        // With nothing required, the usual form would give "() VALUES ()", which neither engine
        // parses, hence DEFAULT VALUES.
        const QString sql = columns.isEmpty()
                                ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table.qualifiedName())
                                : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                      .arg(table.qualifiedName(), columns.join(u','), values.join(u','));
        // A refused row is reported with its statement and the loop goes on, so one run shows
        // every table that fails.
        EXPECT_NO_THROW(execOn(db(), sql)) << sql.toStdString();
    }
}

// An empty text is a missing value, as on the host's Oracle database: whatever statement writes
// '' into a text column of any table, on insert or on update, the row keeps NULL.
TEST_P(SchemaTest, EmptyTextsAreStoredAsNullInEveryTable) {
    for (const hostdb::schema::Table& table : hostdb::schema::hostSchema().tables) {
        // The checks below do not name the table themselves; this adds it to any failure reported
        // in this pass of the loop.
        SCOPED_TRACE(table.qualifiedName().toStdString());
        QStringList columns, values, texts;
        for (const hostdb::schema::Column& column : table.columns) {
            // Required columns are filled with 7 as in the test above, even when they hold text:
            // '' would become NULL there and the row would be refused.
            const bool required =
                column.notNull || column.primaryKey || table.primaryKey.contains(column.name);
            const bool text = column.type == Type::Text || column.type == Type::LongText;
            if (required) {
                columns << column.name;
                values << (column.type == Type::Integer ? QStringLiteral("7") : QStringLiteral("'7'"));
            } else if (text) {
                columns << column.name;
                values << QStringLiteral("''");
                // Only optional text columns are remembered, so the updates below never touch a
                // key or another required column.
                texts << column.name;
            }
        }
        // Every table takes its row, in order, so that the rows of later tables find their parents.
        execOn(db(), columns.isEmpty()
                         ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table.qualifiedName())
                         : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(table.qualifiedName(), columns.join(u','), values.join(u',')));
        // Checked after the insert because later tables may need this row. From here on an empty
        // list would build a SELECT without an expression and an UPDATE without assignments.
        if (texts.isEmpty())
            continue;
        // Counts the '' values of all optional texts in one query. With columns A and B in a
        // single row it gives 2 if both hold '' and 0 if both are NULL, since comparing NULL with
        // '' is not true and falls to ELSE 0.
        const auto emptyTexts = [&] {
            QStringList counts;
            for (const QString& column : texts)
                counts << QStringLiteral("SUM(CASE WHEN %1 = '' THEN 1 ELSE 0 END)").arg(column);
            return scalarOn(db(), QStringLiteral("SELECT %1 FROM %2")
                                      .arg(counts.join(QStringLiteral(" + ")), table.qualifiedName()))
                .toInt();
        };
        EXPECT_EQ(emptyTexts(), 0) << "after insert";

        // The columns are first set to 'x' because the insert already left them NULL. Without that
        // step, an update that changed nothing would pass unnoticed.
        QStringList filled, emptied;
        for (const QString& column : texts) {
            filled << column + QStringLiteral(" = 'x'");
            // Every column uses the same parameter, so one bound value empties them all. The
            // insert wrote '' as a literal, so both ways of passing an empty text are covered.
            emptied << column + QStringLiteral(" = :VAZIO");
        }
        execOn(db(), QStringLiteral("UPDATE %1 SET %2").arg(table.qualifiedName(), filled.join(u',')));
        execOn(db(), QStringLiteral("UPDATE %1 SET %2").arg(table.qualifiedName(), emptied.join(u',')),
               {{QStringLiteral("VAZIO"), QStringLiteral("")}});
        EXPECT_EQ(emptyTexts(), 0) << "after update";
        // Finding no '' would also be true if 'x' were still there. The first text column must
        // therefore be NULL in as many rows as the table has.
        EXPECT_EQ(
            scalarOn(db(), QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 IS NULL")
                               .arg(table.qualifiedName(), texts.first()))
                .toInt(),
            scalarOn(db(), QStringLiteral("SELECT COUNT(*) FROM %1").arg(table.qualifiedName())).toInt());
    }
}

TEST_P(SchemaTest, BlankTextsStayAndEmptyOnesCannotFillARequiredColumn) {
    execOn(db(),
           "INSERT INTO VORTA_VEN.PEDIDO (SEQUENCIAL_PEDIDO, CODIGO_EMPRESA, SITUACAO, OBSERVACAO) "
           "VALUES (1, 1, ' ', :OBSERVACAO)",
           {{"OBSERVACAO", QStringLiteral("")}});
    // A single blank is a value of its own: it must come back as one space, neither trimmed nor
    // turned into NULL.
    EXPECT_EQ(scalarOn(db(), "SELECT SITUACAO FROM VORTA_VEN.PEDIDO").toString(), QStringLiteral(" "));
    EXPECT_TRUE(scalarOn(db(), "SELECT OBSERVACAO FROM VORTA_VEN.PEDIDO").isNull());
    // As Oracle refuses '' where a value is required.
    EXPECT_THROW(execOn(db(), "INSERT INTO VORTA.USUARIO_EMPRESA (USUARIO, CODIGO_EMPRESA) VALUES ('', 1)"),
                 DatabaseError);
}

// The statements build on each other. Each sequence starts at 1, so later rows can name run 1,
// manifest 1 and expense sheet 1 without reading the numbers back; moving an insert ahead of its
// parent would break this.
TEST_P(SchemaTest, RowsOfTheImportAndSendingTablesNamingTheirColumns) {
    execOn(db(),
           "INSERT INTO VORTA_VEN.RETORNO_ROTEIRIZADOR (ID_RETORNO_ROTEIRIZADOR, CODIGO_EMPRESA, "
           "DATA_IMPORTACAO, NOME_ARQUIVO, SITUACAO) VALUES (VORTA_VEN.SQ_RETORNO_ROTEIRIZADOR.NEXTVAL, 1, "
           "SYSDATE, 'retorno.txt', 'F')");
    // The content has a line break and the byte B4, which is not valid UTF-8 at that place. It
    // must be stored as bytes, since any text conversion would change what the end of the test
    // reads back.
    execOn(db(),
           "UPDATE VORTA_VEN.RETORNO_ROTEIRIZADOR SET ARQUIVO = :ARQUIVO WHERE ID_RETORNO_ROTEIRIZADOR = 1",
           {{"ARQUIVO", QByteArray("HEADER\r\n\xB4POLY")}});
    // Values match columns by position: :FRETE fills CODIGO_MODALIDADE_FRETE, while the column
    // FRETE gets 'E'. When adding a column, put its value at the same place in the second list.
    execOn(
        db(),
        "INSERT INTO VORTA_VEN.ROMANEIO (SEQUENCIAL_ROMANEIO, CODIGO_EMPRESA, DATA, DATA_SAIDA, EXPORTACAO, "
        "TIPO_TRANSPORTE, EXPEDIDO, LIBERADO, VALOR_FRETE, LOCAL_EXPEDICAO, POSSUI_ROMANEIO_TRANSBORDO, "
        "CODIGO_MODALIDADE_FRETE, FRETE, KM_FINAL, KM_INICIAL, VALE, SOBRA, EM_EXPEDICAO, "
        "IMPRESSO_FATURAMENTO, IMPRESSO_ESTOQUE, NAO_POSSUI_BO, NAO_POSSUI_CHEQUE, PAGAR_DESCARGA, "
        "PAGAR_ENTREGA, DESPESA_ADICIONAL_FRETE, EXPEDICAO_PALM, USUARIO_VISTO, CODIGO_VEICULO, "
        "VALOR_PEDAGIO) VALUES (VORTA_VEN.SQ_ROMANEIO.NEXTVAL, 1, SYSDATE, SYSDATE, 0, 'PR', 0, 1, 0, "
        "'L', 0, :FRETE, 'E', 123.4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, USER, NULL, 12.5)",
        {{"FRETE", "0"}});
    // The text has 5000 characters, so the column must hold more than a short text does.
    execOn(db(), "UPDATE VORTA_VEN.ROMANEIO SET POLYLINE_ROTEIRIZADOR = :P WHERE SEQUENCIAL_ROMANEIO = 1",
           {{"P", QString(5000, u'x')}});
    // The row belongs to run 1, inserted above. Order 77 is never inserted in this test, so the
    // statement passes only while this table does not enforce a reference to the orders.
    execOn(db(),
           "INSERT INTO VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO (ID_RETORNO_ROTEIRIZADOR_PEDIDO, "
           "ID_RETORNO_ROTEIRIZADOR, CODIGO_EMPRESA, PLACA, ORDEM_CARREGAMENTO, SEQUENCIAL_PEDIDO, "
           "CODIGO_ROTA_VISILOG) VALUES (VORTA_VEN.SQ_RETORNO_ROTEIRIZADOR_PEDIDO.NEXTVAL, 1, 1, 'ABC 1234', "
           "3, 77, 12)");
    // The sequence ends in INCON while the table ends in INCONSIS, so its name cannot be derived
    // from the table's and has to be given in the description.
    execOn(db(),
           "INSERT INTO VORTA_VEN.RETORNO_ROTEIRIZADOR_INCONSIS (ID_INCONSISTENCIA, SEQUENCIAL_ROMANEIO, "
           "SEQUENCIAL_PEDIDO, DESCRICAO_INCONSISTENCIA, CODIGO_EMPRESA, DATA_IMPORTACAO, PLACA) VALUES "
           "(VORTA_VEN.SQ_RETORNO_ROTEIRIZADOR_INCON.NEXTVAL, 1, 0, 'Veículo não cadastrado.', 1, "
           "TRUNC_DIA(SYSDATE), NULL)");
    // The identifiers are bound as doubles, so these columns must accept 1.0 and 77.0.
    execOn(
        db(),
        "INSERT INTO VORTA_VEN.PEDIDO_INTEGRACAO (ID_PEDIDO_INTEGRACAO, SEQUENCIAL_PEDIDO, SITUACAO_PEDIDO, "
        "SITUACAO_INTEGRACAO, NOME_ARQUIVO) VALUES (:ID, :PEDIDO, 'F', 'E', 'API')",
        {{"ID", 1.0}, {"PEDIDO", 77.0}});
    execOn(db(),
           "INSERT INTO VORTA_VEN.CLIENTE_INTEGRACAO (ID_CLIENTE_INTEGRACAO, CODIGO_CLIENTE, "
           "SITUACAO_INTEGRACAO, NOME_ARQUIVO) VALUES (VORTA_VEN.SQ_CLIENTE_INTEGRACAO.NEXTVAL, 5, 'E', "
           "'CLI15122025_101500.xls')");
    execOn(db(),
           "INSERT INTO VORTA_FIN.OCORRENCIA_CLIENTE (SEQUENCIAL_OCORRENCIA_CLIENTE, CODIGO_CLIENTE, DATA, "
           "TIPO_CONSULTA, TIPO_OCORRENCIA, HISTORICO, DATA_CRIACAO, USUARIO, NOME_ARQUIVO, ARQUIVO) VALUES "
           "(VORTA_FIN.SQ_OCORRENCIA_CLIENTE.NEXTVAL, 5, SYSDATE, 'Z', 0, 'Consulta Automática Sefaz', "
           "SYSDATE, USER, NULL, NULL)");
    execOn(db(),
           "INSERT INTO VORTA_FIN.HISTORICO_BLOQUEIO_CLIENTE (ID_HISTORICO_BLOQUEIO, DATA, MOTIVO, TIPO, "
           "CODIGO_CLIENTE, USUARIO, TIPO_MOTIVO) VALUES (VORTA_FIN.SQ_HISTORICO_BLOQUEIO_CLIENTE.NEXTVAL, "
           "SYSDATE, 'NEGATIVADO - INATIVO NA SEFAZ', 'B', 5, USER, 7)");
    // The colon inside the quoted JSON is part of the text and must not be taken for a parameter;
    // :AGORA is the only one here.
    execOn(db(),
           "INSERT INTO VORTA_MAT.INTEGRACAO_LOG (ID_INTEGRACAO_LOG, ID_INTEGRACAO_RECURSO, TIMESTAMP_LOG, "
           "IDENTIFICADOR, CHAVE, SITUACAO, JSON_ENVIO, JSON_RETORNO, MENSAGEM_RETORNO, RESOLVE_INTEGRACAO) "
           "VALUES (VORTA_MAT.SQ_INTEGRACAO_LOG.NEXTVAL, 1, :AGORA, 'Atualização Token INCLUSÃO', '0', "
           "'Integração Concluida', '{}', '{\"access_token\":\"x\"}', '{}', 0)",
           {{"AGORA", QDateTime::currentDateTime()}});
    execOn(db(),
           "INSERT INTO VORTA_FRO.LANCAMENTO_DESPESA (SEQUENCIAL_CONTROLE, CODIGO_EQUIPAMENTO, "
           "CODIGO_PROPRIETARIO, DATA_VIAGEM, DATA_FINAL_VIAGEM, QUANTIDADE_ENTREGA, KM_INICIAL, KM_FINAL, "
           "SEQUENCIAL_ROMANEIO, ID_CATEGORIA_VIAGEM) VALUES (VORTA_FRO.SQ_LANCAMENTO_DESPESA.NEXTVAL, 3, 1, "
           "TRUNC_DIA(SYSDATE), TRUNC_DIA(SYSDATE), 12, 0, 123.4, 1, 0)");
    // The item hangs on sheet 1, which the previous statement has just drawn from its sequence.
    execOn(db(),
           "INSERT INTO VORTA_FRO.ITEM_LANCAMENTO_DESPESA (SEQUENCIAL_ITEM_LANCAMENTO, SEQUENCIAL_CONTROLE, "
           "SEQUENCIAL_TIPO_DESPESA, DATA_OCORRENCIA, VALOR_DESPESA, ID_GRUPO_DESPESA, ORIGEM, "
           "CODIGO_FORNECEDOR, SITUACAO_APROVACAO, DATA_CRIACAO, USUARIO_CRIACAO) VALUES "
           "(VORTA_FRO.SQ_ITEM_LANCAMENTO_DESPESA.NEXTVAL, 1, 1, TRUNC_DIA(SYSDATE), 12.5, 1, 'A', 1, 'P', "
           "SYSDATE, USER)");
    // Both rows share CHAVE 1, one with a date and one with a number, so CHAVE alone cannot be
    // unique and the unused value column must accept NULL. The number is bound as text.
    execOn(db(), "INSERT INTO VORTA.CLAUSULA_IN (CHAVE, DATA) VALUES (1, :D)", {{"D", QDate(2026, 12, 13)}});
    execOn(db(), "INSERT INTO VORTA.CLAUSULA_IN (CHAVE, NUMERO) VALUES (1, :N)", {{"N", "15"}});
    EXPECT_EQ(scalarOn(db(), "SELECT COUNT(*) FROM VORTA.CLAUSULA_IN WHERE CHAVE = 1").toInt(), 2);
    EXPECT_EQ(scalarOn(db(), "SELECT ARQUIVO FROM VORTA_VEN.RETORNO_ROTEIRIZADOR").toByteArray(),
              QByteArray("HEADER\r\n\xB4POLY"));
}

TEST_P(SchemaTest, EverySequenceGivesOneTwoThree) {
    // Each draw is a statement of its own, so the sequence must keep its position between
    // statements. Other tests rely on the first value being 1 when they name a row after inserting
    // it with NEXTVAL.
    for (const QString& sequence : hostdb::schema::hostSchema().sequences()) {
        for (int expected = 1; expected <= 3; ++expected)
            EXPECT_EQ(scalarOn(db(), QStringLiteral("SELECT %1.NEXTVAL FROM DUAL").arg(sequence)).toInt(),
                      expected)
                << sequence.toStdString();
    }
}

TEST_P(SchemaTest, DualHasOneRowUnderItsPlainName) {
    // Runs on the bare Qt connection instead of through Query, so the engine itself has to know
    // DUAL without a schema name.
    QSqlQuery query(db().connection());
    ASSERT_TRUE(query.exec("SELECT COUNT(*) FROM DUAL")) << query.lastError().text().toStdString();
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toInt(), 1);
}

TEST_P(SchemaTest, DecimalsNeverDivideAsIntegers) {
    // Whole numbers are stored on purpose: as integers, 7 / 2 would give 3 and 3 / 2 would give 1,
    // instead of 3.5 and 1.5. The order goes in first because the item refers to it.
    execOn(db(), "INSERT INTO VORTA_VEN.PEDIDO (SEQUENCIAL_PEDIDO, CODIGO_EMPRESA, VALOR) VALUES (1, 1, 7)");
    execOn(db(), "INSERT INTO VORTA_VEN.ITEM_PEDIDO (SEQUENCIAL_ITEM_PEDIDO, SEQUENCIAL_PEDIDO, QUANTIDADE, "
                 "PESO_MEDIO_ESTOQUE) VALUES (1, 1, 3, 2)");
    EXPECT_DOUBLE_EQ(scalarOn(db(), "SELECT VALOR / 2 FROM VORTA_VEN.PEDIDO").toDouble(), 3.5);
    EXPECT_DOUBLE_EQ(
        scalarOn(db(), "SELECT QUANTIDADE / PESO_MEDIO_ESTOQUE FROM VORTA_VEN.ITEM_PEDIDO").toDouble(), 1.5);
}

TEST_P(SchemaTest, CacheRowsAreDatedByTheServerClock) {
    // Moves the server clock 172800 seconds, two days, ahead. The insert does not name DATA, so
    // the column's default has to supply the shifted time.
    hostdb::setServerClockOffset(db(), 2 * 86400);
    execOn(db(), "INSERT INTO VORTA.CACHE_CADASTRO (CNPJ, UF, XML) VALUES ('1', 'SP', '<cStat>111</cStat>')");
    const QDateTime data = scalarOn(db(), "SELECT DATA FROM VORTA.CACHE_CADASTRO").toDateTime();
    // The difference is near 0 if the default follows the server clock and about -172800 if it
    // follows the local one. The 60 seconds allow for the time the statements take.
    EXPECT_NEAR(double(QDateTime::currentDateTime().addDays(2).secsTo(data)), 0.0, 60.0);
}

TEST_P(SchemaTest, SchemaExistsOnlyWhereItWasCreated) {
    EXPECT_TRUE(hostdb::schemaExists(db()));
    Database& empty = makeDatabase("Vazio");
    EXPECT_FALSE(hostdb::schemaExists(empty));
}

TEST_P(SchemaTest, ForeignKeysHoldWithinASchema) {
    // No order 999 exists, so the item has no parent.
    EXPECT_THROW(execOn(db(), "INSERT INTO VORTA_VEN.ITEM_PEDIDO (SEQUENCIAL_ITEM_PEDIDO, SEQUENCIAL_PEDIDO) "
                              "VALUES (1, 999)"),
                 DatabaseError);
    // The other tests add CODIGO_EMPRESA to such a row and it is accepted, so it is the missing
    // company that is refused here.
    EXPECT_THROW(execOn(db(), "INSERT INTO VORTA_VEN.PEDIDO (SEQUENCIAL_PEDIDO) VALUES (1)"), DatabaseError);
}

// The host's hand-over rows and the scratch list belong to the connection on PostgreSQL, as
// Oracle's session tables do; SQLite is embedded and has one user.
TEST_P(SchemaTest, SessionRowsArePrivateToTheConnectionOnPostgres) {
    if (isSqlite())
        GTEST_SKIP() << "SQLite keeps one set of rows per database";
    // A second connection to the same database, given the same URL; the parameters must be set
    // before it is opened.
    Database other(QStringLiteral("Outra_Conexao"));
    other.setParams({QStringLiteral("URL=") + url()});
    other.open();
    execOn(db(), "INSERT INTO vorta.vorta_session (name, n_value, c_value) VALUES ('*BDE*LANGUAGE', 1, '1')");
    execOn(db(), "INSERT INTO VORTA.CLAUSULA_IN (CHAVE, NUMERO) VALUES (1, 10)");
    // The same CHAVE on purpose: only the connection separates the two lists. If they were shared,
    // the sum below would be 30 instead of 10.
    execOn(other, "INSERT INTO VORTA.CLAUSULA_IN (CHAVE, NUMERO) VALUES (1, 20)");
    EXPECT_EQ(scalarOn(other, "SELECT COUNT(*) FROM vorta.vorta_session").toInt(), 0);
    EXPECT_EQ(scalarOn(db(), "SELECT COUNT(*) FROM vorta.vorta_session").toInt(), 1);
    EXPECT_EQ(scalarOn(db(), "SELECT SUM(NUMERO) FROM VORTA.CLAUSULA_IN WHERE CHAVE = 1").toInt(), 10);
    // Deleting on the other connection must leave this one's row alone; with shared rows the sum
    // would drop to 0.
    execOn(other, "DELETE FROM VORTA.CLAUSULA_IN WHERE CHAVE = 1");
    EXPECT_EQ(scalarOn(db(), "SELECT SUM(NUMERO) FROM VORTA.CLAUSULA_IN WHERE CHAVE = 1").toInt(), 10);
    // In LIKE only the % is a wildcard. The asterisks are plain characters, so the pattern matches
    // '*BDE*LANGUAGE'.
    execOn(db(), "DELETE FROM vorta.vorta_session WHERE name LIKE '*BDE*%'");
    EXPECT_EQ(scalarOn(db(), "SELECT COUNT(*) FROM vorta.vorta_session").toInt(), 0);
}

// TEST_P only defines the tests; without this line none of the SchemaTest cases would run on an
// engine.
INSTANTIATE_ENGINE_TEST_SUITE_P(SchemaTest);

} // namespace
