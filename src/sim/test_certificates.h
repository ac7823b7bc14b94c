// A throw-away certificate authority and a server certificate signed by it,
// made at run time so no key material lives in the repository. The client
// trusts the authority through a CA file; the server presents the leaf.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "sim/openssl_ptr.h"

namespace velmo {

// The host names the simulated service answers for: the web service's hosts
// (wildcards cover login., file., webpush. and the like), the engine test
// host and localhost.
std::vector<std::string> defaultSimHostNames();

class TestCertificates {
public:
    // EC P-256 keys; both certificates are valid from a day ago for 30 days.
    // The server certificate names every entry of `dnsNames` ("*." wildcards
    // allowed) and the address 127.0.0.1. Throws std::runtime_error.
    static TestCertificates make(const std::vector<std::string>& dnsNames = defaultSimHostNames());

    const std::vector<std::string>& dnsNames() const { return dnsNames_; }
    std::string caPem() const;
    std::string serverCertificatePem() const;
    // Writes caPem() to `path`, replacing the file. Throws std::runtime_error.
    void writeCaFile(const std::filesystem::path& path) const;
    // Makes `context` present the server certificate and key. Throws std::runtime_error.
    void installInto(SSL_CTX* context) const;

private:
    TestCertificates() = default;

    std::vector<std::string> dnsNames_;
    EvpPkeyPtr caKey_;
    X509Ptr caCertificate_;
    EvpPkeyPtr serverKey_;
    X509Ptr serverCertificate_;
};

}  // namespace velmo
