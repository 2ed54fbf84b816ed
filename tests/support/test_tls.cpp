#include "tests/support/test_tls.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <stdexcept>

namespace orv::test {
namespace {

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificates: ") + what);
}

Key new_key() {
    Key k(EVP_EC_gen("P-256"));
    check(k != nullptr, "EC key generation failed");
    return k;
}

void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "bad extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

Cert new_cert(EVP_PKEY* key, const char* common_name, long serial, X509* issuer, EVP_PKEY* issuer_key) {
    Cert c(X509_new());
    check(c != nullptr, "X509_new failed");
    X509_set_version(c.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c.get()), serial);
    // Backdated an hour so that a slightly skewed clock does not matter.
    X509_gmtime_adj(X509_getm_notBefore(c.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c.get()), 7L * 24 * 3600);
    X509_set_pubkey(c.get(), key);
    X509_NAME* name = X509_get_subject_name(c.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Orvantis tests"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1,
                               0);
    X509* signer = issuer ? issuer : c.get();
    X509_set_issuer_name(c.get(), X509_get_subject_name(signer));
    if (issuer == nullptr) {
        add_ext(c.get(), c.get(), NID_basic_constraints, "critical,CA:TRUE");
        add_ext(c.get(), c.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
        add_ext(c.get(), c.get(), NID_subject_key_identifier, "hash");
    } else {
        add_ext(c.get(), issuer, NID_basic_constraints, "critical,CA:FALSE");
        add_ext(c.get(), issuer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        add_ext(c.get(), issuer, NID_ext_key_usage, "serverAuth");
        add_ext(c.get(), issuer, NID_subject_key_identifier, "hash");
        add_ext(c.get(), issuer, NID_authority_key_identifier, "keyid:always");
        add_ext(c.get(), issuer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1");
    }
    check(X509_sign(c.get(), issuer_key ? issuer_key : key, EVP_sha256()) > 0, "signing failed");
    return c;
}

std::string cert_pem(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    std::string out(data, static_cast<size_t>(n));
    BIO_free(bio);
    return out;
}

std::string key_pem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    std::string out(data, static_cast<size_t>(n));
    BIO_free(bio);
    return out;
}

void write_file(const std::filesystem::path& p, const std::string& text) {
    std::ofstream f(p, std::ios::binary);
    f << text;
    check(f.good(), "cannot write a certificate file");
}

}  // namespace

TestCertificates::TestCertificates() {
    Key ca_key = new_key();
    Cert ca = new_cert(ca_key.get(), "Orvantis Test CA", 1, nullptr, nullptr);
    Key server_key = new_key();
    Cert server = new_cert(server_key.get(), "localhost", 2, ca.get(), ca_key.get());

    ca_pem_ = cert_pem(ca.get());
    ca_file_ = dir_ / "ca.pem";
    cert_file_ = dir_ / "server.pem";
    key_file_ = dir_ / "server.key";
    write_file(ca_file_, ca_pem_);
    write_file(cert_file_, cert_pem(server.get()) + ca_pem_);
    write_file(key_file_, key_pem(server_key.get()));
}

TestCertificates::~TestCertificates() = default;

const TestCertificates& TestCertificates::shared() {
    static const TestCertificates certs;
    return certs;
}

}  // namespace orv::test
