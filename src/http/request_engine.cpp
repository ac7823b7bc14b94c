#include "http/request_engine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "http/cookie_jar.h"
#include "http/cookies.h"
#include "http/request_headers.h"
#include "http/url.h"

namespace velmo {
namespace {

// How long a kept connection may have been idle to be used again: curl's own default, and
// the few seconds that leave a POST no time to meet a connection the server is closing.
constexpr long kConnectionMaxIdleSeconds = 118;
constexpr long kPostConnectionMaxIdleSeconds = 5;

constexpr std::size_t kHeaderBufferSize = 5000;  // the original client's header buffer, terminator included

// curl's global state, set up once before the process's first request, on whichever thread makes it.
bool curlReady() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

// The transport's own cookie store, one for the whole process, for requests
// whose cookies the program does not manage.
class ProcessCookieStore {
public:
    ProcessCookieStore() : share_(curl_share_init()) {
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &ProcessCookieStore::lock);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &ProcessCookieStore::unlock);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    }
    ProcessCookieStore(const ProcessCookieStore&) = delete;
    ProcessCookieStore& operator=(const ProcessCookieStore&) = delete;
    ~ProcessCookieStore() { curl_share_cleanup(share_); }
    CURLSH* handle() const { return share_; }

private:
    static void lock(CURL*, curl_lock_data, curl_lock_access, void* self) {
        static_cast<ProcessCookieStore*>(self)->mutex_.lock();
    }
    static void unlock(CURL*, curl_lock_data, void* self) { static_cast<ProcessCookieStore*>(self)->mutex_.unlock(); }

    CURLSH* share_;
    std::mutex mutex_;
};

ProcessCookieStore& processCookieStore() {
    static ProcessCookieStore store;
    return store;
}

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

void append(Slist& list, const std::string& line) { list.reset(curl_slist_append(list.release(), line.c_str())); }

// curl drops a header given as "Name:" with no value; "Name;" sends it empty.
Slist headerList(const std::string& block) {
    Slist list;
    for (const auto line : splitText(block, "\r\n")) {
        if (line.empty()) continue;
        const std::string_view trimmed = trimSpaces(line);
        if (!trimmed.empty() && trimmed.back() == ':') {
            append(list, std::string(trimmed.substr(0, trimmed.size() - 1)) + ";");
        } else {
            append(list, std::string(line));
        }
    }
    append(list, "Expect:");  // the imitated client never sends Expect: 100-continue
    return list;
}

Slist connectToList() {
    Slist list;
    if (const char* setting = std::getenv("VELMO_CONNECT_TO")) {
        for (const auto entry : splitText(setting, ",")) {
            if (!trimSpaces(entry).empty()) append(list, std::string(trimSpaces(entry)));
        }
    }
    return list;
}

// The certificates connections trust: the system's and those of the bundle
// named by VELMO_CA_FILE. Parsing them for every connection took most of the
// program's CPU, so each store is made once and shared by every connection.
// Stores are kept by the VELMO_CA_FILE value, which the program sets once
// but tests change from one simulated server to the next; each store holds
// the whole system bundle (about 1 MB), so only the most recent few are kept.
class TrustStores {
public:
    // Makes `context` trust the store for `caFile` ("": the system's alone).
    void share(SSL_CTX* context, const std::string& caFile) {
        std::lock_guard lock(mutex_);
        const auto found = std::ranges::find(recent_, caFile, &Entry::caFile);
        if (found != recent_.end()) {
            std::rotate(recent_.begin(), found, found + 1);
        } else {
            recent_.insert(recent_.begin(), Entry{caFile, load(caFile)});
            if (recent_.size() > kKept) recent_.pop_back();
        }
        // The context takes a reference of its own, so a store dropped here lives on while a connection uses it.
        SSL_CTX_set1_cert_store(context, recent_.front().store.get());
    }

private:
    using StorePtr = std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)>;
    struct Entry {
        std::string caFile;
        StorePtr store;
    };
    static constexpr std::size_t kKept = 4;

    static StorePtr load(const std::string& caFile) {
        StorePtr store(X509_STORE_new(), X509_STORE_free);
        // curl sets these flags on each connection's store after our callback has
        // handed it this one; set from the start, its writes never change it.
        X509_STORE_set_flags(store.get(), X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
        X509_STORE_set_default_paths(store.get());
        if (!caFile.empty()) X509_STORE_load_file(store.get(), caFile.c_str());
        return store;
    }

    std::mutex mutex_;
    std::vector<Entry> recent_;  // the most recently used first
};

TrustStores& trustStores() {
    static TrustStores stores;
    return stores;
}

// `caFile` is the request's VELMO_CA_FILE value.
CURLcode shareTrustStore(CURL*, void* sslContext, void* caFile) {
    trustStores().share(static_cast<SSL_CTX*>(sslContext), *static_cast<const std::string*>(caFile));
    return CURLE_OK;
}

using Clock = std::chrono::steady_clock;

struct Transfer {
    CURL* easy;
    std::size_t maxBytes;
    std::size_t spareCapacity;
    Clock::time_point lastReceived = Clock::now();
    Bytes body;
    std::string headers;
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* userData) {
    auto& transfer = *static_cast<Transfer*>(userData);
    const std::size_t length = size * count;
    if (transfer.body.empty()) {
        // Room for the announced length at once: growing by doubling would hold up to twice the reply.
        curl_off_t announced = -1;
        curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (announced > static_cast<curl_off_t>(transfer.maxBytes)) return 0;
        if (announced > 0) transfer.body.reserve(static_cast<std::size_t>(announced) + transfer.spareCapacity);
    }
    if (transfer.body.size() + length > transfer.maxBytes) return 0;  // ends the transfer as failed
    transfer.body.append(data, length);
    transfer.lastReceived = Clock::now();
    return length;
}

// Keeps only the last reply's block: each status line starts it afresh.
std::size_t onHeaderLine(char* data, std::size_t size, std::size_t count, void* userData) {
    auto& transfer = *static_cast<Transfer*>(userData);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) transfer.headers.clear();
    if (line != "\r\n" && line != "\n") transfer.headers.append(line);
    transfer.lastReceived = Clock::now();
    return size * count;
}

std::mutex limitsMutex;
RequestLimits currentLimits;
std::atomic<std::uint64_t> connectionsOpenedSoFar{0};

// Counts a connection when its socket is made, not when the transfer that made
// it ends: a long poll's connection was opened when the poll began, 25 s before.
int countConnection(void*, curl_socket_t, curlsocktype purpose) {
    if (purpose == CURLSOCKTYPE_IPCXN) ++connectionsOpenedSoFar;
    return CURL_SOCKOPT_OK;
}

RequestFailureKind failureKindOf(CURLcode result) {
    switch (result) {
        case CURLE_OK: return RequestFailureKind::none;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT: return RequestFailureKind::cannotConnect;
        case CURLE_OPERATION_TIMEDOUT: return RequestFailureKind::timedOut;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS: return RequestFailureKind::badCertificate;
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR: return RequestFailureKind::connectionLost;
        default: return RequestFailureKind::other;
    }
}

// Connections kept open between requests, one cache per thread: a worker's
// requests go to the same few hosts one after another, so each finds its
// connection open and skips the connect and the TLS handshake. A cache is a curl
// multi handle that runs one transfer at a time; a request made while another
// waits on the same thread (the GUI thread's events run meanwhile) takes a
// second one. A connection is trusted under the store it was verified with, so
// a cache is kept for one VELMO_CA_FILE value only.
class ThreadConnections {
public:
    ThreadConnections() = default;
    ThreadConnections(const ThreadConnections&) = delete;
    ThreadConnections& operator=(const ThreadConnections&) = delete;
    ~ThreadConnections() {
        for (const Cache& cache : idle_) curl_multi_cleanup(cache.multi);
    }

    struct Cache {
        CURLM* multi = nullptr;
        std::string caFile;
    };

    Cache take(const std::string& caFile) {
        // Caches of another trust setting are done with: the program sets it once, tests change it.
        std::erase_if(idle_, [&](const Cache& cache) {
            if (cache.caFile == caFile) return false;
            curl_multi_cleanup(cache.multi);
            return true;
        });
        if (idle_.empty()) return {newMulti(), caFile};
        Cache cache = std::move(idle_.back());
        idle_.pop_back();
        return cache;
    }
    void keep(Cache cache) { idle_.push_back(std::move(cache)); }

private:
    static CURLM* newMulti() {
        CURLM* multi = curl_multi_init();
        // A worker talks to a few hosts at most: login, web, push, update.
        curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 8L);
        return multi;
    }

    std::vector<Cache> idle_;
};

thread_local ThreadConnections threadConnections;

// Runs the transfer alone on `multi`, the thread's cache, so that a stop can
// wake the wait at once, and so that the limits can be kept to the millisecond.
// A transfer abandoned after a stop gives no failure kind: nothing went wrong with the host.
std::optional<RequestFailureKind> perform(Transfer& transfer, CURLM* multi, const std::stop_token& stop,
                                          Clock::time_point deadline, Clock::duration silence,
                                          Clock::duration finishAfterStop) {
    curl_multi_add_handle(multi, transfer.easy);
    std::optional<RequestFailureKind> failure = RequestFailureKind::none;
    {
        std::stop_callback wake(stop, [multi] { curl_multi_wakeup(multi); });
        std::optional<Clock::time_point> abandonAt;
        int running = 1;
        while (true) {
            if (!abandonAt && stop.stop_requested()) abandonAt = Clock::now() + finishAfterStop;
            if (curl_multi_perform(multi, &running) != CURLM_OK) {
                failure = RequestFailureKind::other;
                break;
            }
            if (running == 0) {
                int queued = 0;
                const CURLMsg* message = curl_multi_info_read(multi, &queued);
                failure = message != nullptr && message->msg == CURLMSG_DONE ? failureKindOf(message->data.result)
                                                                           : RequestFailureKind::other;
                break;
            }
            const auto now = Clock::now();
            if (abandonAt && now >= *abandonAt) {
                failure = std::nullopt;
                break;
            }
            const auto limit = std::min({deadline, transfer.lastReceived + silence, abandonAt.value_or(deadline)});
            if (now >= limit) {
                failure = RequestFailureKind::timedOut;
                break;
            }
            // A stop wakes the wait, and curl keeps its own timers: a long poll held for 25 s costs one wake-up.
            const auto untilLimit = std::chrono::ceil<std::chrono::milliseconds>(limit - now);
            curl_multi_poll(multi, nullptr, 0, static_cast<int>(untilLimit.count()), nullptr);
        }
    }
    curl_multi_remove_handle(multi, transfer.easy);
    return failure;
}

// Gives the cache back for the thread's next request, unless the transfer
// failed or was abandoned: then its connections close with it, so no reply
// cut short can leave a connection that a later request would read the rest of.
void finishWith(ThreadConnections::Cache cache, bool clean) {
    if (clean) {
        threadConnections.keep(std::move(cache));
    } else {
        curl_multi_cleanup(cache.multi);
    }
}

}  // namespace

void setRequestLimits(const RequestLimits& limits) {
    std::lock_guard lock(limitsMutex);
    currentLimits = limits;
}

RequestLimits requestLimits() {
    std::lock_guard lock(limitsMutex);
    return currentLimits;
}

std::uint64_t connectionsOpened() { return connectionsOpenedSoFar.load(); }

HttpMethod httpMethodFromNumber(int method) {
    return method == 1 ? HttpMethod::post : method == 2 ? HttpMethod::head : HttpMethod::get;
}

HttpReply HttpRequestEngine(const HttpRequest& request, std::stop_token stop) {
    if (stop.stop_requested()) return {};
    if (!curlReady()) return {.failure = {RequestFailureKind::other, urlHost(request.url)}};
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
    if (!easy) return {.failure = {RequestFailureKind::other, urlHost(request.url)}};
    CURL* curl = easy.get();

    const bool secure = startsWithNoCase(request.url, "https://");
    const std::string target = std::string(secure ? "https://" : "http://") + urlHost(request.url) + ":" +
                               std::to_string(urlPort(request.url)) + urlPath(request.url);
    curl_easy_setopt(curl, CURLOPT_URL, target.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // The page's URL, secrets included, goes along as Referer: never in clear.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.noRedirect ? 0L : 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");  // direct, whatever proxy the environment names
    // No bundle of curl's own: it would read it for every connection, into the shared store.
    curl_easy_setopt(curl, CURLOPT_CAINFO, static_cast<char*>(nullptr));
    curl_easy_setopt(curl, CURLOPT_CAPATH, static_cast<char*>(nullptr));
    const char* caSetting = std::getenv("VELMO_CA_FILE");
    const std::string caFile = caSetting != nullptr ? caSetting : "";
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &shareTrustStore);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &caFile);

    const std::string agent = userAgentFor(request.extraHeaders);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());

    const std::string cookieText = request.cookies != nullptr ? request.cookies->text() : std::string();
    const Slist headers = headerList(buildHeaderBlock(request.extraHeaders, request.url, cookieText));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    const Slist connectTo = connectToList();
    curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connectTo.get());
    curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, &countConnection);

    // Over plain HTTP the store stays out of it: its session cookies would go out in clear.
    if (request.cookies == nullptr && secure) {
        curl_easy_setopt(curl, CURLOPT_SHARE, processCookieStore().handle());
        curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    }

    const Bytes& body = request.bodyBytes.empty() ? request.bodyText : request.bodyBytes;
    switch (request.method) {
        case HttpMethod::get:
            curl_easy_setopt(curl, CURLOPT_MAXAGE_CONN, kConnectionMaxIdleSeconds);
            curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
            break;
        case HttpMethod::post:
            // On a kept connection the server is closing just then, curl sends the request again on a new
            // one, and a text could reach a friend twice; a POST takes only a connection used moments ago.
            curl_easy_setopt(curl, CURLOPT_MAXAGE_CONN, kPostConnectionMaxIdleSeconds);
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
            break;
        case HttpMethod::head:
            curl_easy_setopt(curl, CURLOPT_MAXAGE_CONN, kConnectionMaxIdleSeconds);
            curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
            break;
    }

    const RequestLimits limits = requestLimits();
    Transfer transfer{.easy = curl, .maxBytes = limits.maxReplyBytes, .spareCapacity = request.spareCapacity};
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &onHeaderLine);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);

    const auto total = request.timeLimit > std::chrono::milliseconds::zero() ? request.timeLimit : limits.total;
    const auto silence = request.longPoll ? limits.longPollSilence : limits.silence;
    ThreadConnections::Cache connections = threadConnections.take(caFile);
    const std::optional<RequestFailureKind> failure =
        perform(transfer, connections.multi, stop, Clock::now() + total, silence, request.finishAfterStop);
    finishWith(std::move(connections), failure == RequestFailureKind::none);
    // Without time to finish, a stop drops even a reply that came in whole as it came.
    if (!failure || (stop.stop_requested() && request.finishAfterStop == std::chrono::milliseconds::zero())) return {};

    HttpReply reply;
    if (*failure == RequestFailureKind::none) {
        // Only a reply of unannounced length may lack the room; it is copied once.
        transfer.body.reserve(transfer.body.size() + request.spareCapacity);
        reply.body = std::move(transfer.body);
        if (transfer.headers.size() < kHeaderBufferSize) reply.rawHeaders = std::move(transfer.headers);
    }
    reply.receivedCookies = collectSetCookies(reply.rawHeaders);
    if (request.cookies != nullptr) reply.receivedCookies = request.cookies->merge(reply.receivedCookies);
    if (*failure != RequestFailureKind::none) reply.failure = {*failure, urlHost(request.url)};
    return reply;
}

}  // namespace velmo
