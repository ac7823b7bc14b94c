/*
 * Loads libcurl at run time with dlopen and fills a CurlLibrary table of function pointers,
 * including OpenSSL functions looked up through the same handle. curlLibrary builds the table once
 * in a function-local static, so concurrent first calls wait for a single load and every later
 * call returns the same pointer or null. A missing library, any missing symbol or a failed
 * curl_global_init leaves no table at all.
 */
#include "http/curl_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <optional>
#include <type_traits>

namespace velmo {
namespace {

// The OpenSSL build of libcurl: the engine hands its TLS contexts to OpenSSL.
constexpr const char* kLibcurl = "libcurl.so.4";

std::optional<CurlLibrary> load() {
    // Found through libcurl's own dependencies too, so OpenSSL's names come from the copy curl uses.
    void* library = dlopen(kLibcurl, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "velmo: cannot load %s: %s\n", kLibcurl, dlerror());
        return std::nullopt;
    }
    CurlLibrary l{};
    bool complete = true;
    // Each lookup casts dlsym's result to the exact pointer type of its field; `complete` turns
    // false at the first missing name, but the remaining names are still looked up.
    const auto take = [&](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
        complete = complete && function != nullptr;
    };
    take(l.globalInit, "curl_global_init");
    take(l.easyInit, "curl_easy_init");
    take(l.easySetopt, "curl_easy_setopt");
    take(l.easyGetinfo, "curl_easy_getinfo");
    take(l.easyCleanup, "curl_easy_cleanup");
    take(l.multiInit, "curl_multi_init");
    take(l.multiSetopt, "curl_multi_setopt");
    take(l.multiAddHandle, "curl_multi_add_handle");
    take(l.multiRemoveHandle, "curl_multi_remove_handle");
    take(l.multiPerform, "curl_multi_perform");
    take(l.multiPoll, "curl_multi_poll");
    take(l.multiWakeup, "curl_multi_wakeup");
    take(l.multiInfoRead, "curl_multi_info_read");
    take(l.multiCleanup, "curl_multi_cleanup");
    take(l.shareInit, "curl_share_init");
    take(l.shareSetopt, "curl_share_setopt");
    take(l.shareCleanup, "curl_share_cleanup");
    take(l.slistAppend, "curl_slist_append");
    take(l.slistFreeAll, "curl_slist_free_all");
    take(l.sslContextSetCertStore, "SSL_CTX_set1_cert_store");
    take(l.storeNew, "X509_STORE_new");
    take(l.storeFree, "X509_STORE_free");
    take(l.storeSetFlags, "X509_STORE_set_flags");
    take(l.storeSetDefaultPaths, "X509_STORE_set_default_paths");
    take(l.storeLoadFile, "X509_STORE_load_file");
    // curl_global_init is called only when every symbol was found, and only once because load runs
    // once; its failure is reported the same way as a missing symbol.
    if (!complete || l.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        std::fprintf(stderr, "velmo: %s is not one Velmo can use\n", kLibcurl);
        return std::nullopt;
    }
    return l;
}

}  // namespace

const CurlLibrary* curlLibrary() {
    static const std::optional<CurlLibrary> loaded = load();
    return loaded ? &*loaded : nullptr;
}

}  // namespace velmo
