#pragma once

#include "dbengine/dataset.h"
#include "operations/layout.h"

#include <QString>
#include <QVariant>
#include <optional>

namespace dbengine {
class Database;
}

// The company an operation works for: its code, its name and its parameter row of
// VORTA_VEN.PARAMETROS, read once by loadCompanyContext. The screen (Q_Parametros) and the command
// line load it the same way, and every operation reads the company's settings from it.
namespace ops {

class CompanyContext {
public:
    CompanyContext() = default; // no company chosen
    CompanyContext(int codigo, QString nome, bool cadastrada, dbengine::DataSet parametros);

    int codigo() const { return codigo_; }
    QString nome() const { return nome_; }
    // Whether VORTA_FIS.EMPRESA has the company.
    bool cadastrada() const { return cadastrada_; }
    // Whether the company has its parameter row.
    bool temParametros() const { return !parametros_.isEmpty(); }
    // The parameter row as read ("SELECT P.*"): one row, or none.
    const dbengine::DataSet& parametros() const { return parametros_; }
    // One column of the parameter row; null when the company has no row. Empty texts read as null.
    QVariant parametro(const QString& coluna) const;

    // LAYOUT_EXPORTACAO_DADOS: the company's route planner; none when empty or unknown.
    std::optional<ops::Layout> layout() const;
    // CAMINHO_GRAVACAO_ARQUIVO_EXP: the folder every remittance file is written to.
    QString pastaRemessa() const { return texto("CAMINHO_GRAVACAO_ARQUIVO_EXP"); }
    // ROTEIRIZAR_PEDIDOS: the order situation that may be routed; ROTEIRIZAR_PEDIDOS_FILTRO: the
    // date the order lists filter on ("F", "E", "T").
    QString roteirizarPedidos() const { return texto("ROTEIRIZAR_PEDIDOS"); }
    QString filtroDataPedidos() const { return texto("ROTEIRIZAR_PEDIDOS_FILTRO"); }
    std::optional<int> fretePadrao() const { return inteiro("FRETE_PADRAO"); }
    std::optional<int> tipoDespesaPedagio() const { return inteiro("ID_TIPO_DESPESA_PEDAGIO"); }
    // UTILIZA_MONITORAMENTO_VIAGEM = 1: manifests are followed by the trip-monitoring service.
    bool utilizaMonitoramentoViagem() const { return inteiro("UTILIZA_MONITORAMENTO_VIAGEM") == 1; }
    QString layoutIntegracao() const { return texto("LAYOUT_INTEGRACAO"); }
    std::optional<int> categoriaViagem() const { return inteiro("ID_CATEGORIA_VIAGEM"); }
    QString usuarioWsVisilog() const { return texto("USUARIO_WS_VISILOG"); }
    QString senhaWsVisilog() const { return texto("SENHA_WS_VISILOG"); }
    std::optional<int> apiCargaPathfind() const { return inteiro("ID_API_CARGA_PATHFIND"); }
    std::optional<int> apiCargaTrafegus() const { return inteiro("ID_API_CARGA_TRAFEGUS"); }
    std::optional<int> apiRavex() const { return inteiro("ID_API_RAVEX"); }
    QString codigoPgrPadrao() const { return texto("CODIGO_PGR_PADRAO"); }
    QString empresaRavex() const { return texto("ID_EMPRESA_RAVEX"); }
    QString embarcadorRavex() const { return texto("ID_EMBARCADOR_RAVEX"); }

private:
    QString texto(const QString& coluna) const { return parametro(coluna).toString(); }
    std::optional<int> inteiro(const QString& coluna) const;

    int codigo_ = 0;
    QString nome_;
    bool cadastrada_ = false;
    dbengine::DataSet parametros_;
};

// Reads the company CODIGO: its name (upper case) and its parameter row. A company that does not
// exist gives a context that is not cadastrada() and has no parameters.
CompanyContext loadCompanyContext(dbengine::Database& database, int codigo);

// As loadCompanyContext, but a company missing from VORTA_FIS.EMPRESA is an OperationError
// "Empresa N não encontrada.".
CompanyContext requireCompany(dbengine::Database& database, int codigo);

} // namespace ops
