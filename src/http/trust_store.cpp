#include "http/trust_store.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace velmo {

TrustStore::TrustStore(std::string caFile) : caFile_(std::move(caFile)) {}

TrustStore::~TrustStore() { X509_STORE_free(store_); }

void TrustStore::shareWith(SSL_CTX* context) const {
    std::call_once(read_, [this] {
        store_ = X509_STORE_new();
        // curl sets these flags on each connection's store after our callback has
        // handed it this one; set from the start, its writes never change it.
        X509_STORE_set_flags(store_, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
        X509_STORE_set_default_paths(store_);
        if (!caFile_.empty()) X509_STORE_load_file(store_, caFile_.c_str());
    });
    // The context takes a reference of its own, so the store lives on while a connection uses it.
    SSL_CTX_set1_cert_store(context, store_);
}

}  // namespace velmo
