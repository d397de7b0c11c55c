/*
 * Runs one blocking HTTP exchange at a time on a kept libcurl handle and turns the outcome into an
 * HttpResponse or an HttpError. The constructor prepares libcurl, the handle and the extra
 * authorities; send then checks the request, sets its options and performs the transfer. While it
 * runs, libcurl calls back into the body and header collectors, which fill one Reception on send's
 * stack, and into the authority callback when a TLS connection is made. The handle keeps raw
 * pointers to those locals and to the request, so its options are cleared before send returns or
 * throws.
 */
#include "net/curlclient.h"

#include <QFile>
#include <algorithm>
#include <curl/curl.h>
#include <mutex>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <stdexcept>
#include <vector>

namespace net {

namespace {

constexpr char userAgent[] = "IntegracaoRoteirizacao";
constexpr char allowedProtocols[] = "http,https";

// If the initialisation throws, call_once leaves the flag unset, so the next client constructed
// tries again.
void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw std::runtime_error("libcurl could not be initialised");
    });
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

struct X509Deleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using Certificate = std::unique_ptr<X509, X509Deleter>;

struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

struct X509InfoListDeleter {
    void operator()(STACK_OF(X509_INFO) * list) const { sk_X509_INFO_pop_free(list, X509_INFO_free); }
};

// The certificate authorities of the client's CA file, read once; an error text when the file
// cannot be used.
struct ExtraAuthorities {
    std::vector<Certificate> certificates;
    QString error;
};

// Does not throw for an unusable file: the error text is kept, and the failure shows up when a TLS
// connection is attempted.
ExtraAuthorities readAuthorities(const QString& path) {
    ExtraAuthorities authorities;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        authorities.error = QStringLiteral("Cannot read the CA file %1: %2").arg(path, file.errorString());
        return authorities;
    }
    const QByteArray pem = file.readAll();
    // The memory BIO reads straight from pem's buffer without copying it, so pem has to outlive
    // it; declaring pem first ensures that.
    const std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    const std::unique_ptr<STACK_OF(X509_INFO), X509InfoListDeleter> entries(
        bio ? PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    for (int i = 0; entries && i < sk_X509_INFO_num(entries.get()); ++i) {
        X509_INFO* entry = sk_X509_INFO_value(entries.get(), i);
        // PEM entries may also be keys or revocation lists, whose x509 is null. The extra
        // reference is needed because the entry list frees its own reference on return.
        if (entry->x509 && X509_up_ref(entry->x509) == 1)
            authorities.certificates.emplace_back(entry->x509);
    }
    // Parsing can leave entries in OpenSSL's per-thread error queue, where a later TLS call on
    // this thread could mistake them for its own failure.
    ERR_clear_error();
    if (authorities.certificates.empty())
        authorities.error = QStringLiteral("The CA file %1 holds no PEM certificate").arg(path);
    return authorities;
}

// Called by libcurl for every new TLS connection, after the system's authorities were loaded.
CURLcode addExtraAuthorities(CURL*, void* sslContext, void* userData) {
    const auto& authorities = *static_cast<const ExtraAuthorities*>(userData);
    // Fails the connection rather than going on without the configured authorities; send
    // recognises this code and reports the stored reason. A plain http request never gets here.
    if (authorities.certificates.empty())
        return CURLE_SSL_CACERT_BADFILE;
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    // The store takes its own reference to a certificate, so the same list serves later
    // connections.
    for (const Certificate& certificate : authorities.certificates)
        if (X509_STORE_add_cert(store, certificate.get()) != 1)
            return CURLE_SSL_CACERT_BADFILE;
    return CURLE_OK;
}

// Where the answer goes while it arrives, with the request's bound on the body and a fixed bound
// on the headers, so that a server cannot make the client keep more than asked for.
struct Reception {
    static constexpr qsizetype maxHeaderBytes = 256 * 1024;

    HttpResponse& response;
    qint64 maxBodyBytes; // 0: no limit
    qsizetype headerBytes = 0;
    bool tooLarge = false;
};

// Returning a count other than the one received makes libcurl abort. The bound is tested before
// appending: with a limit of 1000 and 900 bytes held, a chunk of 100 is taken, while one of 200 is
// refused and the body stays at 900. Exceptions are caught because they must not cross libcurl's C
// frames.
size_t collectBody(char* data, size_t size, size_t count, void* userData) noexcept {
    auto& reception = *static_cast<Reception*>(userData);
    const qint64 bytes = qint64(size * count);
    if (reception.maxBodyBytes > 0 && reception.response.body.size() + bytes > reception.maxBodyBytes) {
        reception.tooLarge = true;
        return 0; // libcurl ends the transfer with a write error
    }
    try {
        reception.response.body.append(data, qsizetype(bytes));
        return size * count;
    } catch (...) {
        return 0;
    }
}

// Keeps the headers of the last response only: each status line (a redirect's, an interim 1xx)
// starts the list over.
size_t collectHeader(char* data, size_t size, size_t count, void* userData) noexcept {
    auto& reception = *static_cast<Reception*>(userData);
    // The count runs over the whole exchange and is not reset by a new status line: three
    // responses with 100 KB of headers each make 307200 bytes, over the bound of 262144.
    reception.headerBytes += qsizetype(size * count);
    if (reception.headerBytes > Reception::maxHeaderBytes) {
        reception.tooLarge = true;
        return 0;
    }
    try {
        auto& headers = reception.response.headers;
        const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
        if (line.startsWith("HTTP/"))
            headers.clear();
        else if (const qsizetype colon = line.indexOf(':'); colon > 0)
            headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        return size * count;
    } catch (...) {
        return 0;
    }
}

// NUL counts as well, because the header lines are handed to libcurl as C strings and would be cut
// off there.
bool hasLineBreak(const QByteArray& text) {
    return text.contains('\r') || text.contains('\n') || text.contains('\0');
}

void checkSendable(const HttpRequest& request) {
    // A colon inside a name would move the split: name "X:Y" with value "z" would go out as header
    // "X" with value "Y: z".
    for (const auto& [name, value] : request.headers)
        if (name.isEmpty() || hasLineBreak(name) || hasLineBreak(value) || name.contains(':'))
            throw std::invalid_argument("HTTP header not sendable: " + name.toStdString());
    if (hasLineBreak(request.contentType))
        throw std::invalid_argument("HTTP content type not sendable");
    if (request.basic && !request.bearerToken.isEmpty())
        throw std::invalid_argument("An HTTP request takes basic credentials or a bearer token, not both");
}

bool hasHeader(const Headers& headers, const QByteArray& name) {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& header) {
        return header.first.compare(name, Qt::CaseInsensitive) == 0;
    });
}

// The request's header lines with its content type, and without libcurl's own defaults where they
// would change what the caller sends ("Name:" drops a default, "Name;" sends an empty value).
HeaderList headerLines(const HttpRequest& request) {
    QList<QByteArray> lines;
    for (const auto& [name, value] : request.headers)
        lines << (value.isEmpty() ? name + ';' : name + ": " + value);
    // A Content-Type among the caller's headers wins over the contentType field. Without one, the
    // bare "Content-Type:" keeps libcurl from adding its form type to a request sent through the
    // POST options.
    if (!hasHeader(request.headers, "Content-Type"))
        lines << (request.body.isEmpty() || request.contentType.isEmpty()
                      ? QByteArray("Content-Type:")
                      : "Content-Type: " + request.contentType);
    lines << "Expect:"; // no 100-continue round trip before a big body
    HeaderList list;
    for (const QByteArray& line : std::as_const(lines)) {
        // On failure the append returns null and leaves the old list intact, still owned by the
        // handle, so throwing leaks nothing.
        curl_slist* extended = curl_slist_append(list.get(), line.constData());
        if (!extended)
            throw std::bad_alloc();
        (void)list.release();
        // The append normally returns the same head it was given. Ownership is released first,
        // since reset would otherwise free the very list it is about to hold.
        list.reset(extended);
    }
    return list;
}

// Clears the handle's options when a request ends, so that it keeps no pointer into the request
// while it waits for the next one (its open connections stay).
class OptionsReset {
public:
    explicit OptionsReset(CURL* easy)
        : easy_(easy) {}
    ~OptionsReset() { curl_easy_reset(easy_); }
    OptionsReset(const OptionsReset&) = delete;
    OptionsReset& operator=(const OptionsReset&) = delete;

private:
    CURL* easy_;
};

// Sets a request's options on the handle, keeping the first failure (libcurl copies the texts).
class Options {
public:
    explicit Options(CURL* easy)
        : easy_(easy) {}

    // The value goes through a C variadic call, so its type must be exactly what the option
    // expects: long, curl_off_t or a pointer. That is why callers write 1L or cast. After a
    // failure the later calls do nothing, so result() tells the first cause.
    template <typename Value> Options& set(CURLoption option, Value value) {
        if (result_ == CURLE_OK)
            result_ = curl_easy_setopt(easy_, option, value);
        return *this;
    }
    CURLcode result() const { return result_; }

private:
    CURL* easy_;
    CURLcode result_ = CURLE_OK;
};

// The authorities are passed by address and read during the transfer, so they have to outlive it;
// the client's State holds them. They add to the system's authorities and leave peer and host name
// checks on.
void setVerification(Options& options, const TlsOptions& tls, ExtraAuthorities& extraAuthorities) {
    options.set(CURLOPT_SSL_VERIFYPEER, 1L).set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!tls.caFile.isEmpty())
        options.set(CURLOPT_SSL_CTX_FUNCTION, &addExtraAuthorities)
            .set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(&extraAuthorities));
}

// The temporary UTF-8 texts live until the end of the full statement, long enough for libcurl to
// copy them.
void setAuthentication(Options& options, const HttpRequest& request) {
    if (request.basic)
        options.set(CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC))
            .set(CURLOPT_USERNAME, request.basic->user.toUtf8().constData())
            .set(CURLOPT_PASSWORD, request.basic->password.toUtf8().constData());
    else if (!request.bearerToken.isEmpty())
        options.set(CURLOPT_HTTPAUTH, long(CURLAUTH_BEARER))
            .set(CURLOPT_XOAUTH2_BEARER, request.bearerToken.toUtf8().constData());
}

// A GET carries a body when it has one; a POST and a PUT always send theirs, even empty. The body
// is not copied: the request outlives the transfer.
void setMethodAndBody(Options& options, const HttpRequest& request) {
    if (request.method == HttpRequest::Method::Get && request.body.isEmpty()) {
        options.set(CURLOPT_HTTPGET, 1L);
        return;
    }
    // The explicit size lets a body contain NUL bytes or be empty; without it libcurl would
    // measure the text up to the first NUL.
    options.set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()))
        .set(CURLOPT_POSTFIELDS, request.body.constData());
    // Setting the post fields makes the request a POST, so for a PUT, or a GET with a body, just
    // the verb is replaced.
    if (request.method != HttpRequest::Method::Post)
        options.set(CURLOPT_CUSTOMREQUEST, request.method == HttpRequest::Method::Put ? "PUT" : "GET");
}

// The buffer stays empty when an option was refused before the transfer began, hence the fallback
// to libcurl's general text.
QString failureText(CURLcode result, const char* errorText) {
    return errorText[0] ? QString::fromUtf8(errorText).trimmed()
                        : QString::fromUtf8(curl_easy_strerror(result));
}

// The flag is tested first because a collector that stops the transfer surfaces as a plain write
// error, which would otherwise count as Failed. The file size code covers an announced length over
// the limit.
HttpError::Kind failureKind(CURLcode result, bool tooLarge) {
    if (tooLarge || result == CURLE_FILESIZE_EXCEEDED)
        return HttpError::Kind::TooLarge;
    switch (result) {
    case CURLE_OPERATION_TIMEDOUT:
        return HttpError::Kind::TimedOut;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return HttpError::Kind::NotConnected;
    default:
        return HttpError::Kind::Failed;
    }
}

} // namespace

struct CurlClient::State {
    TlsOptions options;
    EasyHandle easy;
    ExtraAuthorities extraAuthorities;
};

// Global initialisation has to come before the handle is created, and the CA file is read before
// options is moved from. The file is not read again, so a changed one takes effect with a new
// client.
CurlClient::CurlClient(TlsOptions options)
    : state_(std::make_unique<State>()) {
    initialiseCurlOnce();
    state_->easy.reset(curl_easy_init());
    if (!state_->easy)
        throw std::runtime_error("libcurl could not create a connection handle");
    if (!options.caFile.isEmpty())
        state_->extraAuthorities = readAuthorities(options.caFile);
    state_->options = std::move(options);
}

// Defined here, where State is a complete type, as the unique_ptr needs to delete it.
CurlClient::~CurlClient() = default;

HttpResponse CurlClient::send(const HttpRequest& request) {
    checkSendable(request);
    CURL* easy = state_->easy.get();
    HttpResponse response;
    // A negative limit becomes 0, meaning no limit.
    Reception reception{response, std::max<qint64>(request.maxBodyBytes, 0)};
    char errorText[CURL_ERROR_SIZE] = {};
    const HeaderList headers = headerLines(request);
    // Declared after the response, error buffer and header list, so it is destroyed before them
    // and the handle never points at dead locals, even when an exception leaves this method.
    const OptionsReset resetWhenDone(easy);

    Options options(easy);
    options.set(CURLOPT_URL, request.url.toUtf8().constData())
        .set(CURLOPT_PROTOCOLS_STR, allowedProtocols)
        .set(CURLOPT_REDIR_PROTOCOLS_STR, allowedProtocols)
        .set(CURLOPT_NOSIGNAL, 1L)
        .set(CURLOPT_ERRORBUFFER, errorText)
        .set(CURLOPT_USERAGENT, userAgent)
        .set(CURLOPT_TIMEOUT_MS, long(std::max(request.readTimeoutMs, 0)))
        .set(CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L)
        .set(CURLOPT_MAXREDIRS, maxRedirects)
        .set(CURLOPT_UNRESTRICTED_AUTH, 0L) // credentials stay with the host they were given for
        .set(CURLOPT_HTTPHEADER, headers.get())
        .set(CURLOPT_MAXFILESIZE_LARGE, curl_off_t(reception.maxBodyBytes)) // an announced length
        .set(CURLOPT_WRITEFUNCTION, &collectBody)
        .set(CURLOPT_WRITEDATA, static_cast<void*>(&reception))
        .set(CURLOPT_HEADERFUNCTION, &collectHeader)
        .set(CURLOPT_HEADERDATA, static_cast<void*>(&reception));
    setVerification(options, state_->options, state_->extraAuthorities);
    setAuthentication(options, request);
    setMethodAndBody(options, request);

    // A refused option skips the transfer and is reported through the same error path.
    CURLcode result = options.result();
    if (result == CURLE_OK)
        result = curl_easy_perform(easy);
    if (result != CURLE_OK) {
        const HttpError::Kind kind = failureKind(result, reception.tooLarge);
        QString message = failureText(result, errorText);
        if (kind == HttpError::Kind::TooLarge)
            message = reception.headerBytes > Reception::maxHeaderBytes
                          ? QStringLiteral("answer headers longer than %1 bytes").arg(Reception::maxHeaderBytes)
                          : QStringLiteral("answer longer than %1 bytes").arg(reception.maxBodyBytes);
        else if (result == CURLE_SSL_CACERT_BADFILE && !state_->extraAuthorities.error.isEmpty())
            message = state_->extraAuthorities.error;
        // The message is masked here because HttpError redacts just the address, not the text it
        // is given.
        throw HttpError(withoutSecrets(message, request), request.url, kind);
    }
    long status = 0;
    // After redirects this is the status of the last response, matching the headers kept. A 404 or
    // 500 is returned like any other answer, not thrown.
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    response.status = int(status);
    return response;
}

} // namespace net
