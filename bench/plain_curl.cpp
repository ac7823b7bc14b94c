/*
 * Times a number of identical requests made with plain libcurl and returns the mean wall and
 * calling-thread CPU seconds of one. The trust store is parsed once, from the default paths and
 * the file VELMO_CA_FILE names, and each handshake's SSL context is pointed at it through the SSL
 * context callback, so no request pays for parsing. VELMO_CONNECT_TO, split at commas, redirects
 * host names as CURLOPT_CONNECT_TO does. With fresh connections each request gets its own easy
 * handle and reuse is forbidden; with a kept one a single handle serves them all.
 */
#include "bench/plain_curl.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <chrono>
#include <cstdlib>

#include "bench/process_figures.h"
#include "text/text_ops.h"

namespace velmo::bench {
namespace {

CURLcode shareStore(CURL*, void* context, void* store) {
    // The set1 call takes its own reference, so the store outlives each context and is freed once
    // at the end.
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(context), static_cast<X509_STORE*>(store));
    return CURLE_OK;
}

// Reports every byte as taken, so libcurl does not fail the transfer; the body itself is not
// needed.
std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

}  // namespace

RequestCost plainRequests(const PlainRequest& request, int count, PlainConnection connection) {
    X509_STORE* store = X509_STORE_new();
    X509_STORE_set_default_paths(store);
    X509_STORE_load_file(store, std::getenv("VELMO_CA_FILE"));
    curl_slist* connectTo = nullptr;
    for (const auto entry : splitText(std::string_view(std::getenv("VELMO_CONNECT_TO")), ",")) {
        connectTo = curl_slist_append(connectTo, std::string(entry).c_str());
    }
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json;charset=UTF-8");
    headers = curl_slist_append(headers, ("Cookie: " + request.cookies).c_str());
    headers = curl_slist_append(headers, "Expect:");
    // A kept connection is the easy handle's own, as long as the handle lives.
    CURL* kept = connection == PlainConnection::kept ? curl_easy_init() : nullptr;
    const double cpuStart = threadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        CURL* curl = kept != nullptr ? kept : curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connectTo);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        if (!request.body.empty()) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
        curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, kept != nullptr ? 0L : 1L);
        // Clearing CAINFO and CAPATH keeps libcurl from loading its own bundle, leaving only the
        // shared store.
        curl_easy_setopt(curl, CURLOPT_CAINFO, static_cast<char*>(nullptr));
        curl_easy_setopt(curl, CURLOPT_CAPATH, static_cast<char*>(nullptr));
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &shareStore);
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, store);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discard);
        if (curl_easy_perform(curl) != CURLE_OK) std::abort();
        if (kept == nullptr) curl_easy_cleanup(curl);
    }
    curl_easy_cleanup(kept);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    RequestCost cost{wall / count, (threadCpuSeconds() - cpuStart) / count};
    curl_slist_free_all(headers);
    curl_slist_free_all(connectTo);
    X509_STORE_free(store);
    return cost;
}

}  // namespace velmo::bench
