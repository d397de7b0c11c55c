#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <utility>
#include <vector>

// One order or customer of a sending, built from the marked rows of an order list and handed to
// the writer of the company's layout. Texts are kept as the list gave them, already filled and
// cut where the layout asks for it.
namespace remessa {

// Layouts 1 and 3.
struct TPedidoRoteirizador {
    QString FIdCliente;
    QString FNumeroPedido;
    QString FPedidoInativo;
    QString FPeso;   // "000000000.000000" in the workstation's decimal separator
    QString FVolume; // same pattern
    QString FSituacaoPedido;
    QString FSituacaoIntegracao;
};

// Layout 1.
struct TClienteRoteirizador {
    QString FId;
    QString FNome;
    QString FEndereco;
    QString FCidade;
    QString FEstado;
    QString FCep;
    QString FTelefone;
    QString FFax;
};

// Layout 5.
struct TPedidoRoadnet {
    QString FNumeroPedido;
    QString FCodigoCliente;
    QString FCodigoRepresentante;
    QString FNomeRepresentante;
    QString FPeso;
    QString FQuantidade;
    QString FValor;
    QString FDataEntrega;
    QString FSituacaoPedido;
    QString FSituacaoIntegracao;
};

// Layout 2: one order of the orders spreadsheet.
struct TPedidoRastreador {
    QString FDocumento;
    QString FCNPJCliente;
    QString FNome;
    QString FDTRegistro;
    QDate FDTPrevistaOperacao; // null: no delivery date
    double FPeso = 0;
    double FVolume = 0;
    double FValor = 0;
    double FTempoServico = 0;
    double FInicioJanela = 0;
    double FFimJanela = 0;
    QString FEndereco;
    QString FNumero;
    QString FBairro;
    QString FCidade;
    QString FEstadoUF;
    QString FCEP;
    QString FComplemento;
    QString FReferencia;
    double FLongitude = 0;
    double FLatitude = 0;
    QString FObs;
    QString FTipoTrans;
    QString FTipoOperacao;
    QString FSituacaoPedido;
    QString FSituacaoIntegracao;
};

// Layout 2: one customer of the customers spreadsheet.
struct TClienteRastreador {
    QString FIDEntrada; // "I" first sending, "A" again
    QString FCNPJ;      // the customer's code
    QString FNome;
    QString FEndereco;
    QString FNumero;
    QString FReferencia;
    QString FBairro;
    QString FCidade;
    QString FEstadoUF;
    QString FCEP;
    QString FInterface;
    QString FComplemento;
    double FLatitude = 0;
    double FLongitude = 0;
    QString FTipoTransp;
    QString FDTRegistro;
    double FInicioJanela = 0;
    double FFimJanela = 0;
    double FTempoServico = 0;
    QString FCodSetor;
    QString FDescSetor;
    QString FCodSubSetor;
    QString FDescSubSetor;
    QString FCodRegiao;
    QString FDescRegiao;
    QString FObs;
    QString FEndereTransp;
    QString FNumTransp;
    QString FCepTransp;
    QString FBairroTransp;
    QString FCidadeTransp;
    QString FEstadoUFTransp;
    QString FComplemTransp;
    QString FNomeTransp;
    double FLatitudeTransp = 0;
    double FLongitudeTransp = 0;
    QString FSituacaoIntegracao;
};

// The records of a sending in the order they were added, each under a key text. Keys need not be
// unique; lookup finds the first record of a key. The list owns its records.
template <typename Registro> class ListaRegistros {
public:
    struct Entrada {
        QString chave;
        Registro registro;
    };

    Registro& adiciona(const QString& chave, Registro registro) {
        if (!primeiros_.contains(chave))
            primeiros_.insert(chave, int(entradas_.size()));
        entradas_.push_back({chave, std::move(registro)});
        return entradas_.back().registro;
    }
    bool contem(const QString& chave) const { return primeiros_.contains(chave); }
    // The first record under CHAVE, or null.
    const Registro* busca(const QString& chave) const {
        const auto found = primeiros_.constFind(chave);
        return found == primeiros_.cend() ? nullptr : &entradas_[size_t(*found)].registro;
    }

    int count() const { return int(entradas_.size()); }
    bool isEmpty() const { return entradas_.empty(); }
    const Registro& operator[](int indice) const { return entradas_[size_t(indice)].registro; }
    const QString& chave(int indice) const { return entradas_[size_t(indice)].chave; }
    auto begin() const { return entradas_.cbegin(); }
    auto end() const { return entradas_.cend(); }

    void clear() {
        entradas_.clear();
        primeiros_.clear();
    }

private:
    std::vector<Entrada> entradas_;
    QHash<QString, int> primeiros_;
};

using ListaPedidosRoteirizador = ListaRegistros<TPedidoRoteirizador>;
using ListaClientesRoteirizador = ListaRegistros<TClienteRoteirizador>;
using ListaPedidosRoadnet = ListaRegistros<TPedidoRoadnet>;
using ListaPedidosRastreador = ListaRegistros<TPedidoRastreador>;
using ListaClientesRastreador = ListaRegistros<TClienteRastreador>;

// Frees the records of a sending; the list itself is left empty.
template <typename Registro> void LiberaLista(ListaRegistros<Registro>& lista) noexcept {
    lista.clear();
}

} // namespace remessa
