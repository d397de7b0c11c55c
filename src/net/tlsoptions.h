#pragma once

#include <QString>

namespace net {

// How a client verifies the servers it talks to over TLS. The server's certificate and its host
// name are always verified; these options only widen whom it trusts.
struct TlsOptions {
    QString caFile; // PEM file of certificate authorities trusted in addition to the system's
};

} // namespace net
