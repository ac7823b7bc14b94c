/*
 * Makes a throwaway certificate chain with OpenSSL at run time: a self-signed P-256 authority,
 * then a server certificate it signs for the given DNS names plus 127.0.0.1. Both are valid from a
 * day ago to thirty days ahead. The authority can be handed out as PEM or written to a file for a
 * client to trust, and the server certificate and key go into an SSL_CTX. Any OpenSSL failure
 * throws runtime_error.
 */
#include "sim/test_certificates.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <stdexcept>

namespace velmo {
namespace {

constexpr long secondsPerDay = 24L * 60 * 60;

// Only the oldest queued OpenSSL error goes into the message; the rest are cleared so they cannot
// show up in a later, unrelated failure.
[[noreturn]] void fail(const std::string& what) {
    std::string message = "test certificates: " + what;
    if (const unsigned long code = ERR_get_error(); code != 0) {
        char detail[256];
        ERR_error_string_n(code, detail, sizeof detail);
        message += ": ";
        message += detail;
    }
    ERR_clear_error();
    throw std::runtime_error(message);
}

// For OpenSSL calls that return 1 on success; zero or any negative result counts as failure.
void check(int result, const char* what) {
    if (result != 1) fail(what);
}

EvpPkeyPtr makeKey() {
    // Every call makes a fresh key, so the authority and the server never share one.
    EvpPkeyPtr key(EVP_EC_gen("P-256"));
    if (!key) fail("key generation");
    return key;
}

void setName(X509_NAME* name, const char* commonName) {
    // A length of -1 makes OpenSSL take the string up to its terminator; each entry is appended to
    // the end of the name.
    check(X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Velmo"), -1, -1, 0),
          "subject organisation");
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1,
                                     -1, 0),
          "subject common name");
}

// A random positive 64-bit serial: a client that caches certificates by
// issuer and serial never confuses two runs.
void setRandomSerial(X509* certificate) {
    std::unique_ptr<BIGNUM, OpenSslFree<BN_free>> serial(BN_new());
    if (!serial || BN_rand(serial.get(), 64, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1) fail("serial number");
    if (!BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate))) fail("serial number");
}

void addExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    // The context links subject and issuer so that values such as "hash" and "keyid:always" can be
    // worked out from their keys; with no config database, only inline values work.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, OpenSslFree<X509_EXTENSION_free>> extension(
        X509V3_EXT_nconf_nid(nullptr, &context, nid, value.c_str()));
    if (!extension) fail("extension " + value);
    check(X509_add_ext(certificate, extension.get(), -1), "adding an extension");
}

// Everything but the extensions and the signature.
X509Ptr startCertificate(EVP_PKEY* subjectKey, const char* commonName, X509* issuer) {
    X509Ptr certificate(X509_new());
    if (!certificate) fail("allocation");
    check(X509_set_version(certificate.get(), X509_VERSION_3), "version");
    setRandomSerial(certificate.get());
    // Both times are offsets from now, so a client whose clock runs up to a day behind still
    // accepts the certificate.
    if (!X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -secondsPerDay) ||
        !X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 30 * secondsPerDay)) {
        fail("validity period");
    }
    setName(X509_get_subject_name(certificate.get()), commonName);
    // With no issuer the certificate is self-signed, taking its issuer name from its own subject;
    // that is why setName must run first.
    check(X509_set_issuer_name(certificate.get(), X509_get_subject_name(issuer ? issuer : certificate.get())),
          "issuer name");
    check(X509_set_pubkey(certificate.get(), subjectKey), "public key");
    return certificate;
}

void sign(X509* certificate, EVP_PKEY* issuerKey) {
    // X509_sign returns the signature's size, not 1, so check() cannot be used here.
    if (X509_sign(certificate, issuerKey, EVP_sha256()) <= 0) fail("signing");
}

std::string subjectAltName(const std::vector<std::string>& dnsNames) {
    std::string value;
    for (const auto& name : dnsNames) value += "DNS:" + name + ",";
    return value + "IP:127.0.0.1";
}

std::string toPem(X509* certificate) {
    std::unique_ptr<BIO, OpenSslFree<BIO_free>> bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), certificate) != 1) fail("PEM encoding");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // The pointer refers to the BIO's own memory, so the bytes are copied into the string before
    // the BIO is freed.
    return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

std::vector<std::string> defaultSimHostNames() {
    return {"qq.com",          "*.qq.com",          "*.wx.qq.com",  "*.wx2.qq.com", "*.wx8.qq.com",
            "*.weixin.qq.com", "wechat.com",        "*.wechat.com", "*.web.wechat.com",
            "*.velmo.test",    "localhost"};
}

TestCertificates TestCertificates::make(const std::vector<std::string>& dnsNames) {
    // A server certificate must name at least one host.
    if (dnsNames.empty()) throw std::invalid_argument("test certificates: no host names");
    TestCertificates made;
    made.dnsNames_ = dnsNames;

    made.caKey_ = makeKey();
    made.caCertificate_ = startCertificate(made.caKey_.get(), "Velmo Test Authority", nullptr);
    X509* ca = made.caCertificate_.get();
    // pathlen:0 lets the authority sign only end-entity certificates like the server's; its
    // subject key identifier is what the server's authority key identifier refers to.
    addExtension(ca, ca, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    addExtension(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(ca, ca, NID_subject_key_identifier, "hash");
    // Signing comes after every extension because the signature covers them; an extension added
    // later would leave the signature invalid.
    sign(ca, made.caKey_.get());

    made.serverKey_ = makeKey();
    made.serverCertificate_ = startCertificate(made.serverKey_.get(), "Velmo Simulated Service", ca);
    X509* server = made.serverCertificate_.get();
    addExtension(server, ca, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(server, ca, NID_key_usage, "critical,digitalSignature");
    addExtension(server, ca, NID_ext_key_usage, "serverAuth");
    addExtension(server, ca, NID_subject_key_identifier, "hash");
    addExtension(server, ca, NID_authority_key_identifier, "keyid:always");
    addExtension(server, ca, NID_subject_alt_name, subjectAltName(dnsNames));
    sign(server, made.caKey_.get());
    return made;
}

std::string TestCertificates::caPem() const { return toPem(caCertificate_.get()); }

std::string TestCertificates::serverCertificatePem() const { return toPem(serverCertificate_.get()); }

void TestCertificates::writeCaFile(const std::filesystem::path& path) const {
    const std::string pem = caPem();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(pem.data(), static_cast<std::streamsize>(pem.size()));
    out.close();
    // The stream is checked after close, so a failure to open, write or flush all raise the same
    // error.
    if (!out) throw std::runtime_error("test certificates: cannot write " + path.string());
}

void TestCertificates::installInto(SSL_CTX* context) const {
    // The certificate goes in before the key, so that SSL_CTX_check_private_key can test that the
    // two belong together.
    check(SSL_CTX_use_certificate(context, serverCertificate_.get()), "installing the server certificate");
    check(SSL_CTX_use_PrivateKey(context, serverKey_.get()), "installing the server key");
    check(SSL_CTX_check_private_key(context), "matching the server key");
}

}  // namespace velmo
