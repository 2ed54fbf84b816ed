#include "tests/support/fake_smtp.hpp"

#include "tests/support/test_tls.hpp"

#include <openssl/ssl.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace orv::test {

struct FakeSmtp::Impl {
    std::string greeting;
    Script script;
    int listen_fd = -1;
    std::uint16_t port = 0;
    std::atomic<bool> stop{false};
    mutable std::mutex m;
    std::vector<std::string> commands;
    std::thread thread;
    Tls tls = Tls::None;
    SSL_CTX* ctx = nullptr;
    SSL* ssl = nullptr;  // the connection's, once TLS is up

    bool start_tls(int fd) {
        ssl = SSL_new(ctx);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) return true;
        SSL_free(ssl);
        ssl = nullptr;
        return false;
    }

    ssize_t read_some(int fd, char* buf, std::size_t n) {
        if (ssl) return SSL_read(ssl, buf, int(n));
        return ::recv(fd, buf, n, 0);
    }

    void send_all(int fd, const std::string& text) {
        std::size_t at = 0;
        while (at < text.size()) {
            const ssize_t n = ssl ? SSL_write(ssl, text.data() + at, int(text.size() - at))
                                  : ::send(fd, text.data() + at, text.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return;
            at += std::size_t(n);
        }
    }

    void serve(int fd) {
        if (tls == Tls::Implicit && !start_tls(fd)) return;
        if (!greeting.empty()) send_all(fd, greeting + "\r\n");
        std::string buffer;
        bool in_data = false;
        while (!stop) {
            pollfd p{fd, POLLIN, 0};
            if (!(ssl && SSL_pending(ssl) > 0) && ::poll(&p, 1, 50) <= 0) continue;
            char chunk[4096];
            const ssize_t n = read_some(fd, chunk, sizeof chunk);
            if (n <= 0) return;
            buffer.append(chunk, std::size_t(n));
            for (std::size_t eol; (eol = buffer.find("\r\n")) != std::string::npos;) {
                std::string line = buffer.substr(0, eol);
                buffer.erase(0, eol + 2);
                if (in_data) {
                    if (line != ".") continue;
                    in_data = false;
                    line = "<end of data>";
                }
                {
                    std::lock_guard lock(m);
                    commands.push_back(line);
                }
                if (line == "DATA") in_data = true;
                const std::string reply = script(line);
                if (reply.empty()) continue;
                send_all(fd, reply + "\r\n");
                if (line == "DATA" && !reply.starts_with("354")) in_data = false;
                if (line == "STARTTLS" && reply.starts_with("220") && tls == Tls::StartTls && !start_tls(fd)) return;
                if (line == "QUIT") return;
            }
        }
    }

    void run() {
        while (!stop) {
            pollfd p{listen_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int fd = ::accept(listen_fd, nullptr, nullptr);
            if (fd < 0) continue;
            serve(fd);
            if (ssl) {
                SSL_shutdown(ssl);
                SSL_free(ssl);
                ssl = nullptr;
            }
            ::close(fd);
        }
    }
};

FakeSmtp::FakeSmtp(std::string greeting, Script script) : FakeSmtp(std::move(greeting), std::move(script), Tls::None) {}

FakeSmtp::FakeSmtp(std::string greeting, Script script, Tls tls) : impl_(std::make_unique<Impl>()) {
    impl_->tls = tls;
    if (tls != Tls::None) {
        const TestCertificates& certs = TestCertificates::shared();
        impl_->ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_chain_file(impl_->ctx, certs.cert_file().c_str());
        SSL_CTX_use_PrivateKey_file(impl_->ctx, certs.key_file().c_str(), SSL_FILETYPE_PEM);
    }
    impl_->greeting = std::move(greeting);
    impl_->script = std::move(script);
    impl_->listen_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(impl_->listen_fd, reinterpret_cast<sockaddr*>(&a), len) == 0 && ::listen(impl_->listen_fd, 8) == 0 &&
        ::getsockname(impl_->listen_fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        impl_->port = ntohs(a.sin_port);
    impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

FakeSmtp::~FakeSmtp() {
    impl_->stop = true;
    if (impl_->thread.joinable()) impl_->thread.join();
    ::close(impl_->listen_fd);
    if (impl_->ctx) SSL_CTX_free(impl_->ctx);
}

std::uint16_t FakeSmtp::port() const { return impl_->port; }

std::vector<std::string> FakeSmtp::commands() const {
    std::lock_guard lock(impl_->m);
    return impl_->commands;
}

}  // namespace orv::test
