// A loopback SMTP server for tests, without TLS: it greets, answers each
// command line from a script, and records what it was told (after STARTTLS,
// or from the start with implicit TLS, over TLS). A greeting of nothing keeps
// it silent (a peer that never answers).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orv::test {

class FakeSmtp {
public:
    // The reply to one command line (without CRLF); empty: say nothing and wait.
    using Script = std::function<std::string(const std::string& command)>;

    FakeSmtp(std::string greeting, Script script);
    // With TLS from the test certificates: right after connecting (`implicit`),
    // or after a "220" answer to STARTTLS.
    enum class Tls { None, StartTls, Implicit };
    FakeSmtp(std::string greeting, Script script, Tls tls);
    ~FakeSmtp();
    FakeSmtp(const FakeSmtp&) = delete;
    FakeSmtp& operator=(const FakeSmtp&) = delete;

    std::uint16_t port() const;
    std::vector<std::string> commands() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace orv::test
