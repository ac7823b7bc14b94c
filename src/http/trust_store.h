// The certificates a connection trusts: the system's, and those of an extra
// bundle. Parsing them for every connection took most of the program's CPU, so
// a store reads them once, for its first connection, and every later
// connection shares what it read.
#pragma once

#include <mutex>
#include <string>

#include <openssl/types.h>

namespace velmo {

class TrustStore {
public:
    // `caFile`: a PEM bundle whose authorities are trusted besides the system's; "": none.
    explicit TrustStore(std::string caFile);
    TrustStore(const TrustStore&) = delete;
    TrustStore& operator=(const TrustStore&) = delete;
    ~TrustStore();

    const std::string& caFile() const { return caFile_; }
    // Makes a connection's TLS context trust these certificates. Any thread.
    void shareWith(SSL_CTX* context) const;

private:
    std::string caFile_;
    mutable std::once_flag read_;
    mutable X509_STORE* store_ = nullptr;
};

}  // namespace velmo
