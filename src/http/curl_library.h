// libcurl, and the few OpenSSL calls the request engine makes on curl's TLS
// contexts, loaded at the first request rather than when the program starts.
// Debian's libcurl brings some twenty libraries with it (OpenSSL, GnuTLS for
// LDAP and RTMP, Kerberos, SSH, ...): loading them cost every start about
// 13 ms and a window not yet signed in about 5 MB.
#pragma once

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace velmo {

struct CurlLibrary {
    decltype(&::curl_global_init) globalInit;
    decltype(&::curl_easy_init) easyInit;
    decltype(&::curl_easy_setopt) easySetopt;
    decltype(&::curl_easy_getinfo) easyGetinfo;
    decltype(&::curl_easy_cleanup) easyCleanup;
    decltype(&::curl_multi_init) multiInit;
    decltype(&::curl_multi_setopt) multiSetopt;
    decltype(&::curl_multi_add_handle) multiAddHandle;
    decltype(&::curl_multi_remove_handle) multiRemoveHandle;
    decltype(&::curl_multi_perform) multiPerform;
    decltype(&::curl_multi_poll) multiPoll;
    decltype(&::curl_multi_wakeup) multiWakeup;
    decltype(&::curl_multi_info_read) multiInfoRead;
    decltype(&::curl_multi_cleanup) multiCleanup;
    decltype(&::curl_share_init) shareInit;
    decltype(&::curl_share_setopt) shareSetopt;
    decltype(&::curl_share_cleanup) shareCleanup;
    decltype(&::curl_slist_append) slistAppend;
    decltype(&::curl_slist_free_all) slistFreeAll;
    decltype(&::SSL_CTX_set1_cert_store) sslContextSetCertStore;
    decltype(&::X509_STORE_new) storeNew;
    decltype(&::X509_STORE_free) storeFree;
    decltype(&::X509_STORE_set_flags) storeSetFlags;
    decltype(&::X509_STORE_set_default_paths) storeSetDefaultPaths;
    decltype(&::X509_STORE_load_file) storeLoadFile;
};

// Loads and initialises libcurl at the first call, on any thread; null when it
// cannot be loaded (said once on stderr), and then every request fails.
const CurlLibrary* curlLibrary();

}  // namespace velmo
