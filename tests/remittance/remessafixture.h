#pragma once

// What the remittance tests share: a company with its parameter row and a remittance folder of
// its own, the scripted user, a progress that remembers what it was told, and the pt-BR
// workstation (no settings file of the machine is read).
#include "dbengine/query.h"
#include "enginetest.h"
#include "operations/companycontext.h"
#include "operations/operationcontext.h"
#include "operations/progress.h"
#include "remittance/estacao.h"
#include "ui/interaction/interaction.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace remessateste {

// Remembers every label, the last maximum and every position it was given.
class ProgressoGravado : public ops::Progress {
public:
    void start(const QString& label, int maximum) override {
        maximo = maximum;
        rotulos << label;
        rememberPosition(0);
        posicoes.push_back(0);
    }
    void setLabel(const QString& label) override { rotulos << label; }
    void setPosition(int position) override {
        rememberPosition(position);
        posicoes.push_back(position);
    }
    void finish() override { ++encerramentos; }

    int maximo = -1;
    QStringList rotulos;
    std::vector<int> posicoes;
    int encerramentos = 0;
};

inline QByteArray conteudo(const QString& caminho) {
    QFile file(caminho);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the server refuse every new bookkeeping row of an order for which CONDITION (on NEW) holds,
// with the message "pedido recusado".
inline void recusaPedidos(dbengine::Database& database, bool sqlite, const QString& condicao) {
    if (sqlite) {
        dbengine::Query(database,
                        "CREATE TRIGGER VORTA_VEN.RECUSA_PEDIDO BEFORE INSERT ON PEDIDO_INTEGRACAO WHEN " +
                            condicao + " BEGIN SELECT RAISE(ABORT, 'pedido recusado'); END")
            .exec();
        return;
    }
    dbengine::Query(database, "CREATE FUNCTION VORTA_VEN.RECUSA_PEDIDO() RETURNS TRIGGER LANGUAGE plpgsql AS"
                              " $$ BEGIN IF " +
                                  condicao +
                                  " THEN RAISE EXCEPTION 'pedido recusado'; END IF; RETURN NEW; END $$")
        .exec();
    dbengine::Query(database, "CREATE TRIGGER RECUSA_PEDIDO BEFORE INSERT ON VORTA_VEN.PEDIDO_INTEGRACAO"
                              " FOR EACH ROW EXECUTE FUNCTION VORTA_VEN.RECUSA_PEDIDO()")
        .exec();
}

class RemessaTest : public EngineTest {
protected:
    static constexpr int codigoEmpresa = 1;

    void prepareDatabase() override {
        ASSERT_TRUE(pasta_.isValid());
        dbengine::Query(db(), "INSERT INTO VORTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) "
                              "VALUES (1, 'Distribuidora Norte')")
            .exec();
        defineParametros(3, pastaRemessa());
    }

    // The company's layout code and remittance folder (an empty folder: none).
    void defineParametros(const QVariant& layout, const QString& pasta) {
        dbengine::Query(db(), "DELETE FROM VORTA_VEN.PARAMETROS WHERE CODIGO_EMPRESA = 1").exec();
        dbengine::Query(db(), "INSERT INTO VORTA_VEN.PARAMETROS (CODIGO_EMPRESA, LAYOUT_EXPORTACAO_DADOS, "
                              "CAMINHO_GRAVACAO_ARQUIVO_EXP) VALUES (1, :LAYOUT, :PASTA)")
            .bind("LAYOUT", layout)
            .bind("PASTA", pasta)
            .exec();
        empresa_ = ops::loadCompanyContext(db(), codigoEmpresa);
    }

    ops::OperationContext ctx() { return {db(), usuario_, progresso_, empresa_}; }
    QString pastaRemessa() const { return pasta_.filePath("remessa"); }

    QTemporaryDir pasta_;
    ui::ScriptedInteraction usuario_;
    ProgressoGravado progresso_;
    ops::CompanyContext empresa_;
    remessa::EstacaoTemporaria estacao_{remessa::Estacao{}};
};

} // namespace remessateste
