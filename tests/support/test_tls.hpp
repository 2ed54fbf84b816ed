// A throw-away certificate authority for HTTPS and WSS tests.
//
// Made at run time with OpenSSL: a CA key and self-signed certificate, and a
// server certificate for 127.0.0.1, ::1 and localhost signed by it. The files
// live in a temporary folder that goes away with the object; clients trust
// `ca_file()`.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/temp_dir.hpp"

namespace orv::test {

class TestCertificates {
public:
    TestCertificates();
    ~TestCertificates();
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    // The CA certificate (PEM): the root a client must trust.
    const std::filesystem::path& ca_file() const { return ca_file_; }
    // The server's certificate chain and key (PEM).
    const std::filesystem::path& cert_file() const { return cert_file_; }
    const std::filesystem::path& key_file() const { return key_file_; }
    const std::string& ca_pem() const { return ca_pem_; }

    // One set for the whole test process, made on first use.
    static const TestCertificates& shared();

private:
    TempDir dir_;
    std::filesystem::path ca_file_, cert_file_, key_file_;
    std::string ca_pem_;
};

}  // namespace orv::test
