#include "http/curl_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <optional>

namespace velmo {
namespace {

// The OpenSSL build of libcurl: the engine hands its TLS contexts to OpenSSL.
constexpr const char* kLibcurl = "libcurl.so.4";

template <class Function>
bool resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

std::optional<CurlLibrary> load() {
    // Found through libcurl's own dependencies too, so OpenSSL's names come from the copy curl uses.
    void* library = dlopen(kLibcurl, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "velmo: cannot load %s: %s\n", kLibcurl, dlerror());
        return std::nullopt;
    }
    CurlLibrary l{};
    const bool complete =
        resolve(library, "curl_global_init", l.globalInit) && resolve(library, "curl_easy_init", l.easyInit) &&
        resolve(library, "curl_easy_setopt", l.easySetopt) && resolve(library, "curl_easy_getinfo", l.easyGetinfo) &&
        resolve(library, "curl_easy_cleanup", l.easyCleanup) && resolve(library, "curl_multi_init", l.multiInit) &&
        resolve(library, "curl_multi_setopt", l.multiSetopt) &&
        resolve(library, "curl_multi_add_handle", l.multiAddHandle) &&
        resolve(library, "curl_multi_remove_handle", l.multiRemoveHandle) &&
        resolve(library, "curl_multi_perform", l.multiPerform) && resolve(library, "curl_multi_poll", l.multiPoll) &&
        resolve(library, "curl_multi_wakeup", l.multiWakeup) &&
        resolve(library, "curl_multi_info_read", l.multiInfoRead) &&
        resolve(library, "curl_multi_cleanup", l.multiCleanup) && resolve(library, "curl_share_init", l.shareInit) &&
        resolve(library, "curl_share_setopt", l.shareSetopt) && resolve(library, "curl_share_cleanup", l.shareCleanup) &&
        resolve(library, "curl_slist_append", l.slistAppend) &&
        resolve(library, "curl_slist_free_all", l.slistFreeAll) &&
        resolve(library, "SSL_CTX_set1_cert_store", l.sslContextSetCertStore) &&
        resolve(library, "X509_STORE_new", l.storeNew) && resolve(library, "X509_STORE_free", l.storeFree) &&
        resolve(library, "X509_STORE_set_flags", l.storeSetFlags) &&
        resolve(library, "X509_STORE_set_default_paths", l.storeSetDefaultPaths) &&
        resolve(library, "X509_STORE_load_file", l.storeLoadFile);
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
