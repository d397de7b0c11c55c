#pragma once

#include "webservices/ravexrotasitem.h"
#include "webservices/ravexrotasrota.h"

#include <QByteArray>
#include <stdexcept>
#include <vector>

// The answers of the route retrieval read into records: pure functions of the answer's bytes (and
// of the workstation's decimal separator, for numbers the service sends as text). A field that is
// missing, of the wrong kind or out of range refuses the whole answer before anything is written.
namespace webservices {

// Why an answer was refused, in words for the memo.
class RespostaRotasInvalida : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The routes of an obterRotas answer: its "data" array, each element an object with "id" (a Ravex
// id, text or whole number), the object "veiculo" with the text "Placa" (at most 20 characters)
// and "distanciaAjustadaemMetros" (a number, or a text in the workstation's format, from 0 to
// 10^12), turned into kilometres.
std::vector<RotaRavex> leRotasRavex(const QByteArray& resposta);

// The orders of an obterItensRota answer: its "data" array, each element an object with the object
// "pedido" whose "numero" is a whole number above 0 (or such a text in the workstation's format),
// and "ordemCarregamento" a whole number from 0 or null; a null or missing position repeats the
// previous element's (0 for the first).
std::vector<ItemRotaRavex> leItensRotaRavex(const QByteArray& resposta);

} // namespace webservices
