#pragma once

#include "operations/consultasefaz.h"
#include "ui/common/tf_single_form5.h"

namespace ops {
struct OperationContext;
}
namespace net {
class HttpTransport;
}

// "Consulta Cadastro": never shown; it holds the registry query of one customer at a time and
// what the registry answered (XMLCadastro). The check screen creates it with itself.
class TF_SEFAZ : public TF_Single_Form5 {
    Q_OBJECT
public:
    TF_SEFAZ(const ops::OperationContext& ctx, net::HttpTransport& http, QWidget* parent = nullptr);

    const ops::TXMLCadastro& XMLCadastro() const { return consulta_.XMLCadastro; }
    int ConsultaCNPJ(int CodigoEmpresa, const QString& CNPJ, const QString& UF) {
        return consulta_.ConsultaCNPJ(CodigoEmpresa, CNPJ, UF);
    }
    void Inicializa(int CodigoEmpresa) { consulta_.Inicializa(CodigoEmpresa); }
    static QString GetValueTag(const QString& sTag, const QString& sXML) {
        return ops::GetValueTag(sTag, sXML);
    }
    static bool FindString(const QString& sSubString, const QString& sString) {
        return ops::FindString(sSubString, sString);
    }

    // The query itself, as the check runs it.
    ops::ConsultaCadastro& consulta() { return consulta_; }

private:
    ops::ConsultaCadastro consulta_;
};
