#include "tests/support/test_stream.hpp"

#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace orv::test::detail {

Stream::Stream(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}

Stream::~Stream() {
    if (ssl_ != nullptr) SSL_free(ssl_);
    ::close(fd_);
}

std::size_t Stream::read_some(char* buf, std::size_t n) {
    if (ssl_ != nullptr) {
        size_t got = 0;
        return SSL_read_ex(ssl_, buf, n, &got) == 1 ? got : 0;
    }
    for (;;) {
        ssize_t got = ::recv(fd_, buf, n, 0);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return 0;
    }
}

bool Stream::write_all(std::string_view data) {
    while (!data.empty()) {
        if (ssl_ != nullptr) {
            size_t put = 0;
            if (SSL_write_ex(ssl_, data.data(), data.size(), &put) != 1) return false;
            data.remove_prefix(put);
            continue;
        }
        ssize_t put = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

bool Stream::wait_readable(std::chrono::milliseconds timeout) {
    if (!pending.empty()) return true;
    if (ssl_ != nullptr && SSL_pending(ssl_) > 0) return true;
    pollfd p{fd_, POLLIN, 0};
    for (;;) {
        int r = ::poll(&p, 1, static_cast<int>(timeout.count()));
        if (r >= 0) return r > 0;
        if (errno != EINTR) return true;
    }
}

void Stream::shutdown() { ::shutdown(fd_, SHUT_RDWR); }

}  // namespace orv::test::detail
