/*
 * Builds the database state behind each test and gives helpers to extend it. The seeding step
 * inserts the fixed parent rows and settles the working day, so it must run before orders are
 * added or the list is loaded. A test then adds customers, gives them orders, and either starts
 * the simulator or writes connection settings by hand. The same stored day stamps the orders and
 * bounds the list query, which keeps the two in step.
 */
#pragma once

// What the tests of the registry check share: one company with its Manager eDoc settings
// pointing at a simulator the test starts, customers and closed orders of yesterday that the
// pending list shows, and the pending list itself.
#include "dbengine/database.h"
#include "dbengine/query.h"
#include "edocsim.h"
#include "enginetest.h"
#include "hostdb/hostdb.h"
#include "operations/orderlists.h"
#include "session/sessionutils.h"

#include <QDateTime>
#include <memory>

namespace sefaztest {

using dbengine::DataSet;
using dbengine::Query;

constexpr int empresa = 1;
// Both category numbers must match the CATEGORIA_PEDIDO rows inserted by prepareDatabase, where 5
// carries the flag 1 and 6 carries 0.
constexpr int categoriaConsulta = 5;    // CONSULTA_SIT_CLIENTE_SEFAZ = 1
constexpr int categoriaSemConsulta = 6; // CONSULTA_SIT_CLIENTE_SEFAZ = 0

class SefazFixture : public EngineTest {
protected:
    // The literal keys here are reused by the helpers: company 1, representative 3, customer type
    // 4, product 1 and state SP. Changing one means changing the inserts in addCliente and
    // addPedido as well.
    void prepareDatabase() override {
        for (const char* sql : {
                 "INSERT INTO VORTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, CGC) "
                 "VALUES (1, 'Distribuidora Alfa', '11222333000181')",
                 "INSERT INTO VORTA_VEN.PARAMETROS (CODIGO_EMPRESA, LAYOUT_EXPORTACAO_DADOS, "
                 "ROTEIRIZAR_PEDIDOS, "
                 "ROTEIRIZAR_PEDIDOS_FILTRO) VALUES (1, 3, 'L', 'E')",
                 "INSERT INTO VORTA_MAT.ESTADO (UF, NOME) VALUES ('SP', 'São Paulo')",
                 "INSERT INTO VORTA_FIN.REPRESENTANTE (CODIGO_REPRESENTANTE, NOME_FANTASIA) VALUES (3, "
                 "'Vendedor Sul')",
                 "INSERT INTO VORTA_FIN.TIPO_CLIENTE (SEQUENCIAL_TIPO_CLIENTE, DESCRICAO_TIPO_CLIENTE) "
                 "VALUES (4, 'Varejo')",
                 "INSERT INTO VORTA_VEN.CATEGORIA_PEDIDO (SEQUENCIAL_CATEGORIA_PEDIDO, "
                 "CONSULTA_SIT_CLIENTE_SEFAZ) "
                 "VALUES (5, 1)",
                 "INSERT INTO VORTA_VEN.CATEGORIA_PEDIDO (SEQUENCIAL_CATEGORIA_PEDIDO, "
                 "CONSULTA_SIT_CLIENTE_SEFAZ) "
                 "VALUES (6, 0)",
                 "INSERT INTO VORTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, PESO_LIQUIDO) VALUES (1, 2.0)",
                 "INSERT INTO VORTA_FIN.CIDADE (CODIGO_MUNICIPIO_IBGE, UF, DESCRICAO) VALUES (3550308, 'SP', "
                 "'São Paulo')",
                 "INSERT INTO VORTA_FIN.CIDADE (CODIGO_MUNICIPIO_IBGE, UF, DESCRICAO) VALUES (3304557, 'RJ', "
                 "'Rio de Janeiro')",
                 "SELECT VORTA.PKG_VORTA.SET_EMPRESA(1) FROM DUAL",
             }) {
            // Decoding as UTF-8 keeps the accents of names such as São Paulo intact.
            Query query(db(), QString::fromUtf8(sql));
            // The one statement that returns a row is opened and the others are executed. The
            // choice rests on the text starting with upper-case SELECT.
            if (QString::fromUtf8(sql).startsWith("SELECT"))
                query.open();
            else
                query.exec();
        }
        dia_ = session::DataHoraServidor().date().addDays(-1);
    }

    // The code doubles as the name, so 101 becomes "Cliente 101". For the simulator to give a
    // chosen answer, cgc must equal a number in its table.
    void addCliente(int codigo, const QString& cgc, const QString& tipoPessoa = "J",
                    const QVariant& ie = {}) {
        Query(db(),
              "INSERT INTO VORTA_FIN.CLIENTE (CODIGO_CLIENTE, RAZAO_SOCIAL, CGC, TIPO_PESSOA, "
              "INSCRICAO_ESTADUAL, SEQUENCIAL_TIPO_CLIENTE, UF) VALUES (:C, :R, :CGC, :T, :IE, 4, 'SP')")
            .bind("C", codigo)
            .bind("R", QString("Cliente %1").arg(codigo))
            .bind("CGC", cgc)
            .bind("T", tipoPessoa)
            .bind("IE", ie)
            .exec();
    }

    // A closed order of yesterday for CLIENTE in CATEGORIA, one item, not yet checked ("N").
    void addPedido(int sequencial, int cliente, int categoria = categoriaConsulta) {
        // The customer and the category must already exist; company 1 and representative 3 come
        // from the seed. The issue time is midnight of dia_.
        Query(db(), "INSERT INTO VORTA_VEN.PEDIDO (SEQUENCIAL_PEDIDO, CODIGO_EMPRESA, CODIGO_CLIENTE, "
                    "CODIGO_REPRESENTANTE, SEQUENCIAL_CATEGORIA_PEDIDO, DATA_EMISSAO, FECHADO, SITUACAO, "
                    "SITUACAO_SINTEGRA) VALUES (:P, 1, :C, 3, :CAT, :EMISSAO, 1, 'L', 'N')")
            .bind("P", sequencial)
            .bind("C", cliente)
            .bind("CAT", categoria)
            .bind("EMISSAO", QDateTime(dia_, QTime(0, 0)))
            .exec();
        // The order number is also the item's key, so :P is bound once and fills two columns.
        Query(db(), "INSERT INTO VORTA_VEN.ITEM_PEDIDO (SEQUENCIAL_ITEM_PEDIDO, SEQUENCIAL_PEDIDO, "
                    "SEQUENCIAL_PRODUTO, QUANTIDADE, TIPO_UNIDADE_MEDIDA) VALUES (:P, :P, 1, 2, 'U')")
            .bind("P", sequencial)
            .exec();
    }

    // The pending list as "Localizar" loads it, every row marked.
    DataSet pendentes() {
        // The range runs around dia_: with dia_ on 30 May it goes from 1 May to 31 May, so
        // yesterday's orders fall well inside it.
        DataSet rows = ops::loadOrderList(db(), ops::OrderListKind::Pending, empresa,
                                              dia_.addDays(-29), dia_.addDays(1));
        for (int row = 0; row < rows.rowCount(); ++row)
            rows.setCell(row, "SELECIONADO", 1);
        return rows;
    }

    // Starts the simulator and points the company's settings at it (plain http unless asked).
    void startSimulator(testsupport::EdocSimOptions options) {
        // The simulator has to be running before the settings are written, because its port is
        // read from the started object.
        sim_ = std::make_unique<testsupport::EdocSimulator>(options);
        // On failure ASSERT_TRUE returns from this helper only, before any settings are written.
        ASSERT_TRUE(sim_->started());
        // For https the scheme is part of the host text; for plain http the bare address is
        // stored. Each goes with the port of its own listener.
        if (options.https)
            setParametros("https://localhost", sim_->httpsPort(), options.user, options.password);
        else
            setParametros("127.0.0.1", sim_->httpPort(), options.user, options.password);
    }

    // Deleting first leaves exactly one settings row, so a test may call this again to replace the
    // earlier values.
    void setParametros(const QString& host, int porta, const QString& usuario, const QString& senha) {
        Query(db(), "DELETE FROM VORTA_NFE.PARAMETROS").exec();
        Query(db(), "INSERT INTO VORTA_NFE.PARAMETROS (CODIGO_EMPRESA, EDOC_HOST, EDOC_PORTA, EDOC_GRUPO, "
                    "EDOC_USUARIO, EDOC_SENHA) VALUES (1, :H, :P, 'grupo1', :U, :S)")
            .bind("H", host)
            .bind("P", porta)
            .bind("U", usuario)
            .bind("S", senha)
            .exec();
    }

    // Meant for queries giving one number; a value that does not convert to an integer comes back
    // as 0.
    int count(const QString& sql) { return Query(db(), sql).scalar().toInt(); }
    QString situacaoSintegra(int pedido) {
        return Query(db(), "SELECT SITUACAO_SINTEGRA FROM VORTA_VEN.PEDIDO WHERE SEQUENCIAL_PEDIDO = :P")
            .bind("P", pedido)
            .scalar()
            .toString();
    }

    // Null until prepareDatabase sets it.
    QDate dia_;
    // Stays null in tests that never call startSimulator, so only those that do may use it.
    std::unique_ptr<testsupport::EdocSimulator> sim_;
};

} // namespace sefaztest
