#pragma once

// What both import suites start from: two companies, three vehicles (one inactive), a manifest
// 500 and orders of every kind the checks tell apart, plus the helpers to read and write rows.
#include "dbengine/database.h"
#include "dbengine/query.h"
#include "enginetest.h"
#include "operations/companycontext.h"
#include "operations/operationcontext.h"
#include "operations/progress.h"
#include "ui/interaction/interaction.h"

constexpr int empresa = 1;
constexpr qint64 romaneioExistente = 500;

class ImportacaoFixture : public EngineTest {
protected:
    // Orders 101-105 open, 106 cancelled, 107 of company 2, 108 in manifest 500, 109 reproved;
    // order 106 has a stored inconsistency of an earlier run.
    void prepareDatabase() override {
        exec("INSERT INTO VORTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, CGC)"
             " VALUES (1, 'Norte', '11222333000181')");
        exec("INSERT INTO VORTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, CGC)"
             " VALUES (2, 'Sul', '99888777000100')");
        exec("INSERT INTO VORTA_FRO.EQUIPAMENTO (CODIGO_EQUIPAMENTO, NUMERO_PLACA, ATIVO_INATIVO,"
             " CODIGO_PROPRIETARIO) VALUES (10, ' ABC 1234', 'A', 55)");
        exec("INSERT INTO VORTA_FRO.EQUIPAMENTO (CODIGO_EQUIPAMENTO, NUMERO_PLACA, ATIVO_INATIVO)"
             " VALUES (11, 'XYZ9876', 'A')");
        exec("INSERT INTO VORTA_FRO.EQUIPAMENTO (CODIGO_EQUIPAMENTO, NUMERO_PLACA, ATIVO_INATIVO)"
             " VALUES (12, 'INA-0001', 'I')");
        exec("INSERT INTO VORTA_VEN.ROMANEIO (SEQUENCIAL_ROMANEIO, CODIGO_EMPRESA) VALUES (500, 1)");
        for (int numero = 101; numero <= 105; ++numero)
            insertPedido(numero, empresa, "L");
        insertPedido(106, empresa, "C");
        insertPedido(107, 2, "L");
        insertPedido(108, empresa, "L", romaneioExistente);
        insertPedido(109, empresa, "R");
        exec("INSERT INTO VORTA_VEN.RETORNO_ROTEIRIZADOR_INCONSIS (ID_INCONSISTENCIA, SEQUENCIAL_PEDIDO,"
             " DESCRICAO_INCONSISTENCIA) VALUES (900, 106, 'antiga')");
        prepareSuite();
        empresa_ = ops::loadCompanyContext(db(), empresa);
    }
    // The suite's own rows, before the company is loaded.
    virtual void prepareSuite() {}

    void exec(const QString& sql) { dbengine::Query(db(), sql).exec(); }
    void insertPedido(int numero, int codigoEmpresa, const QString& situacao, QVariant romaneio = {}) {
        dbengine::Query(
            db(),
            "INSERT INTO VORTA_VEN.PEDIDO (SEQUENCIAL_PEDIDO, CODIGO_EMPRESA, SITUACAO, SEQUENCIAL_ROMANEIO)"
            " VALUES (:P, :E, :S, :R)")
            .bind("P", numero)
            .bind("E", codigoEmpresa)
            .bind("S", situacao)
            .bind("R", romaneio)
            .exec();
    }
    qint64 count(const QString& sql) { return dbengine::Query(db(), sql).scalar().toLongLong(); }
    dbengine::DataSet rows(const QString& sql) { return dbengine::Query(db(), sql).open(); }

    ops::OperationContext contexto() { return {db(), user_, progress_, empresa_}; }

    ops::CompanyContext empresa_;
    ui::ScriptedInteraction user_;
    ops::NoProgress progress_;
    dbengine::DataSet inconsistencias_;
};
