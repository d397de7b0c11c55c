#pragma once

#include <QString>
#include <QStringList>

// The customers statement that the remittance files and the initial load of customers share, with
// the expressions the other remittance statements take from it. Aliases: P an order
// (VORTA_VEN.PEDIDO), C a customer (VORTA_FIN.CLIENTE), LE a delivery location
// (VORTA_FIN.LOCAL_ENTREGA, outer), TC the customer's registration type.
namespace ops {

// Route planners read no "Ç", "Ã" nor "Õ" in names and streets.
QString semCedilhaETil(const QString& expressao);

// Oracle sorts missing values last; both engines do so with this key first.
QString nulosPorUltimo(const QString& expressao);

// The customer of an order P: the one it is shipped to when filled.
QString clienteDoPedido();

// Where the customers come from and how their columns differ between the statements.
struct OrigemClientes {
    // The FROM clause giving C and LE (and whatever the conditions name).
    QString fonte;
    // Conditions of the rows, before the exclusion of the addresses abroad (state "EX").
    QStringList condicoes;
    // LATITUDE and LONGITUDE are the customer's when it has both, else the location's.
    bool coordenadasDoCliente = false;
    // CEP keeps at most its first 10 digits.
    bool cepCortado = false;
};

// The customers statement over ORIGEM: CODIGO_CLIENTE, RAZAO_SOCIAL, ENDERECO, MUNICIPIO, BAIRRO,
// ESTADO, CEP, CANAL, SITUACAO, LATITUDE, LONGITUDE, HORA_INICIAL, HORA_FINAL, CNPJ; one row per
// distinct customer and delivery address, by name. The address is the location LE when there is
// one, else the customer's own.
QString sqlClientesDe(const OrigemClientes& origem);

} // namespace ops
