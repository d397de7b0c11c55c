#pragma once

#include "net/http.h"
#include "net/tlsoptions.h"

#include <memory>

namespace net {

// The HTTP transport over libcurl. One client keeps one connection handle, reused from request to
// request (kept-alive connections to the same server are reused), so a client serves one thread
// at a time. Every request's time-out bounds the whole exchange, connection and redirects
// included; at most maxRedirects redirects are followed, over http and https only, and
// credentials are not passed on to another host, port or scheme. The answer is kept only up to
// the request's maxBodyBytes (its headers up to 256 KB): past that the transfer is dropped.
class CurlClient final : public HttpTransport {
public:
    static constexpr long maxRedirects = 10;

    explicit CurlClient(TlsOptions options = {});
    ~CurlClient() override;
    CurlClient(const CurlClient&) = delete;
    CurlClient& operator=(const CurlClient&) = delete;

    // Throws HttpError when no answer came, std::invalid_argument for a request that cannot be
    // sent as given (a header holding a line break, both basic credentials and a bearer token).
    HttpResponse send(const HttpRequest& request) override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace net
