// libFuzzer target: any bytes as what an SMTP server answers while an alert
// e-mail is sent. The input is split at NUL bytes into the server's replies:
// the first is its greeting, each next one answers the next command line,
// sent exactly as given (line ends, continuation lines, cut lines and all);
// a "220" answer to STARTTLS starts TLS with the test certificates, and the
// server hangs up once its replies are spent or the client goes quiet. The
// send must succeed or fail with its message, within its time limit, and
// never show the password, in the clear or as the sign-in sent it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/base64.hpp"
#include "engine/alerts/alert_email.hpp"
#include "tests/support/test_tls.hpp"

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kUser = "me@example.org";
constexpr std::string_view kPassword = "s3cret-Pa55word";
// A client that sends nothing for this long has given up on a reply.
constexpr int kQuietMs = 50;

struct Server {
    std::vector<std::string_view> replies;
    SSL_CTX* ctx = nullptr;
    SSL* ssl = nullptr;
    int fd = -1;

    bool send(std::string_view text) {
        std::size_t at = 0;
        while (at < text.size()) {
            const int n = ssl ? SSL_write(ssl, text.data() + at, int(text.size() - at))
                              : int(::send(fd, text.data() + at, text.size() - at, MSG_NOSIGNAL));
            if (n <= 0) return false;
            at += std::size_t(n);
        }
        return true;
    }

    // The next command line; false when the client hung up or went quiet.
    bool command(std::string& buffer, std::string& line) {
        for (;;) {
            if (const auto eol = buffer.find("\r\n"); eol != std::string::npos) {
                line = buffer.substr(0, eol);
                buffer.erase(0, eol + 2);
                return true;
            }
            if (!(ssl && SSL_pending(ssl) > 0)) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, kQuietMs) <= 0) return false;
            }
            char chunk[4096];
            const int n = ssl ? SSL_read(ssl, chunk, sizeof chunk) : int(::recv(fd, chunk, sizeof chunk, 0));
            if (n <= 0) return false;
            buffer.append(chunk, std::size_t(n));
        }
    }

    void serve() {
        std::size_t next = 0;
        if (next < replies.size() && !send(replies[next++])) return;
        std::string buffer, line;
        bool in_data = false;
        while (next < replies.size() && command(buffer, line)) {
            if (in_data) {
                if (line != ".") continue;
                in_data = false;
            }
            const std::string_view reply = replies[next++];
            if (!send(reply)) return;
            if (line == "DATA") in_data = reply.starts_with("354");
            if (line == "STARTTLS" && reply.starts_with("220")) {
                ssl = SSL_new(ctx);
                SSL_set_fd(ssl, fd);
                if (SSL_accept(ssl) != 1) return;
                buffer.clear();
            }
        }
    }
};

SSL_CTX* server_context() {
    static SSL_CTX* ctx = [] {
        const auto& certs = orv::test::TestCertificates::shared();
        SSL_CTX* c = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_chain_file(c, certs.cert_file().c_str());
        SSL_CTX_use_PrivateKey_file(c, certs.key_file().c_str(), SSL_FILETYPE_PEM);
        return c;
    }();
    return ctx;
}

}  // namespace

// The program ignores SIGPIPE: a peer that hangs up is a failed write, not an end.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::signal(SIGPIPE, SIG_IGN);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    Server server;
    server.ctx = server_context();
    for (std::size_t at = 0;;) {
        const std::size_t nul = input.find('\0', at);
        server.replies.push_back(input.substr(at, nul == std::string_view::npos ? std::string_view::npos : nul - at));
        if (nul == std::string_view::npos) break;
        at = nul + 1;
    }

    const int l = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (l < 0 || ::bind(l, reinterpret_cast<sockaddr*>(&sa), len) != 0 || ::listen(l, 1) != 0 ||
        ::getsockname(l, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        if (l >= 0) ::close(l);
        return 0;
    }
    std::thread peer([&] {
        server.fd = ::accept(l, nullptr, nullptr);
        if (server.fd < 0) return;
        // A TLS start the client never answers ends with the client.
        timeval limit{1, 0};
        ::setsockopt(server.fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        server.serve();
        if (server.ssl) {
            SSL_shutdown(server.ssl);
            SSL_free(server.ssl);
        }
        ::close(server.fd);
    });

    const orv::engine::EmailSettings settings{"127.0.0.1", ntohs(sa.sin_port), std::string(kUser), "you@example.org"};
    const orv::engine::SmtpOptions options{.timeout = 2s,
                                           .extra_ca_file = orv::test::TestCertificates::shared().ca_file().string()};
    const auto sent = orv::engine::send_alert_email(settings, kPassword, "Orvantis: BTC", "crossed", options);
    ::shutdown(l, SHUT_RDWR);  // a client that never connected leaves the accept waiting
    peer.join();
    ::close(l);
    if (!sent) {
        const std::string plain =
            orv::base::encode_base64(std::string("\0", 1) + std::string(kUser) + '\0' + std::string(kPassword));
        for (const std::string& secret : {std::string(kPassword), orv::base::encode_base64(kPassword), plain})
            if (sent.error().find(secret) != std::string::npos) std::abort();
    }
    return 0;
}
