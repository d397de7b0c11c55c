#pragma once

#include <QString>

namespace ops {

// What a SOAP answer says: the operation's result text, or (falha) the fault's text.
struct RespostaSoap {
    bool falha = false;
    QString texto;
};

} // namespace ops
