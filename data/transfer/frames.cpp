/*
 * Moves length-prefixed frames over one TCP socket, in waits short enough to notice a cancel or a
 * stalled peer. transfer_conn sets the socket options the read loop depends on; reads then end in
 * read_exact_into and writes in send_all. Both measure the time since bytes last moved against
 * idle_limit, while the overall deadline is checked by reads alone. An error can leave a frame
 * half passed, so the connection cannot carry another frame in that direction afterwards.
 */
#include "data/transfer/frames.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace orv::data::transfer {

namespace {

constexpr std::size_t kMaxIo = 0x7fffffff;

// read_exact_into reports these as Closed and other lasting errors as Failed, which lets callers
// tell an ended connection from a broken limit.
bool is_closed_errno(int e) {
    return e == ESHUTDOWN || e == ECONNRESET || e == ECONNABORTED || e == EPIPE || e == ENOTCONN;
}

}  // namespace

TransferConn::TransferConn(int fd, CancelFlag cancel) : fd_(fd), cancel_(std::move(cancel)) {}

// The source is left with -1, so its destructor closes nothing; the time limits travel with the
// socket they belong to.
TransferConn::TransferConn(TransferConn&& o) noexcept
    : deadline(o.deadline), idle_limit(o.idle_limit), fd_(std::exchange(o.fd_, -1)), cancel_(std::move(o.cancel_)) {}

TransferConn& TransferConn::operator=(TransferConn&& o) noexcept {
    // The socket held so far is closed before the new one is taken, so assigning an empty
    // TransferConn ends a connection early. Without the self check, a self-move would close the
    // very socket it keeps.
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(o.fd_, -1);
        cancel_ = std::move(o.cancel_);
        deadline = o.deadline;
        idle_limit = o.idle_limit;
    }
    return *this;
}

TransferConn::~TransferConn() {
    if (fd_ >= 0) ::close(fd_);
}

void TransferConn::enter_data_phase() {
    // Without a deadline a transfer may last as long as it needs, provided bytes keep arriving
    // within the idle limit.
    deadline.reset();
    idle_limit = std::chrono::seconds(30);
}

// Shutting down rather than closing keeps the descriptor's number taken, so a recv on another
// thread cannot end up on an unrelated file that was given the same number.
void TransferConn::stop_reading() { (void)::shutdown(fd_, SHUT_RD); }

std::expected<TransferConn, std::string> transfer_conn(int fd, CancelFlag cancel) {
    // The error number is passed by value, so the close cannot overwrite it before it becomes
    // text.
    auto fail = [&](int e) -> std::expected<TransferConn, std::string> {
        ::close(fd);
        return std::unexpected(std::string(std::strerror(e)));
    };
    int flags = ::fcntl(fd, F_GETFL);
    // The receive timeout bounds blocking calls only. On a socket left non-blocking, as a
    // connecting one starts out, the read loop would spin on EAGAIN.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) return fail(errno);
    int one = 1;
    if (::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) < 0) return fail(errno);
    timeval rcv{0, 200'000};
    timeval snd{30, 0};
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &rcv, sizeof rcv) < 0) return fail(errno);
    if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &snd, sizeof snd) < 0) return fail(errno);
    // From here `c` owns the descriptor; calling fail after this would close it twice.
    TransferConn c(fd, std::move(cancel));
    c.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    c.idle_limit = std::chrono::seconds(10);
    return c;
}

namespace {

std::expected<void, ConnError> read_exact_into(TransferConn& c, std::uint8_t* out, std::size_t n) {
    std::size_t got = 0;
    auto last_progress = std::chrono::steady_clock::now();
    while (got < n) {
        if (c.cancelled()) return std::unexpected(ConnError::Cancelled);
        auto now = std::chrono::steady_clock::now();
        // Looked at between recv calls, which wait at most 200 ms each, so a silent peer overruns
        // the deadline by about that much.
        if (c.deadline && now > *c.deadline) return std::unexpected(ConnError::Failed);
        ssize_t k = ::recv(c.fd(), out + got, std::min(n - got, kMaxIo), 0);
        // At least one byte is asked for each time, so 0 can only mean the peer ended the stream,
        // even when part of the frame has arrived.
        if (k == 0) return std::unexpected(ConnError::Closed);
        if (k < 0) {
            int e = errno;
            // The 200 ms receive timeout shows up as EAGAIN, so this is the ordinary waiting path.
            // Every byte that arrives restarts the idle clock, so a peer that trickles bytes is
            // stopped by the deadline alone.
            if (e == EAGAIN || e == EWOULDBLOCK || e == EINTR) {
                if (std::chrono::steady_clock::now() - last_progress > c.idle_limit)
                    return std::unexpected(ConnError::Failed);
                continue;
            }
            return std::unexpected(is_closed_errno(e) ? ConnError::Closed : ConnError::Failed);
        }
        got += static_cast<std::size_t>(k);
        last_progress = std::chrono::steady_clock::now();
    }
    return {};
}

}  // namespace

std::expected<Bytes, ConnError> read_exact_until(TransferConn& c, std::size_t n) {
    Bytes out(n);
    if (auto r = read_exact_into(c, out.data(), n); !r) return std::unexpected(r.error());
    return out;
}

std::expected<void, ConnError> read_frame_into(TransferConn& c, std::size_t max, Bytes& out) {
    std::uint8_t head[4];
    if (auto r = read_exact_into(c, head, sizeof head); !r) return r;
    // High byte first: 00 04 00 10 is 262,160, a chunk of 262,144 bytes plus its 16-byte tag. The
    // bytes are widened before shifting, since a large first byte would not fit a signed int.
    std::uint32_t len = (std::uint32_t{head[0]} << 24) | (std::uint32_t{head[1]} << 16) |
                        (std::uint32_t{head[2]} << 8) | std::uint32_t{head[3]};
    // The payload stays unread in the stream, so the next four bytes would not be a length prefix
    // and the connection cannot go on.
    if (len > max) return std::unexpected(ConnError::Failed);
    out.resize(len);
    return read_exact_into(c, out.data(), len);
}

std::expected<Bytes, ConnError> read_frame(TransferConn& c, std::size_t max) {
    Bytes out;
    if (auto r = read_frame_into(c, max, out); !r) return std::unexpected(r.error());
    return out;
}

void put_frame_length(std::uint8_t* out, std::uint32_t length) {
    out[0] = static_cast<std::uint8_t>(length >> 24);
    out[1] = static_cast<std::uint8_t>(length >> 16);
    out[2] = static_cast<std::uint8_t>(length >> 8);
    out[3] = static_cast<std::uint8_t>(length);
}

namespace {

// Sends `head` then `body` whole. While a peer that stopped reading holds
// them back, the wait looks at the cancel flag and the idle limit every 200 ms.
std::expected<void, ConnError> send_all(TransferConn& c, std::span<const std::uint8_t> head,
                                        std::span<const std::uint8_t> body) {
    const std::size_t total = head.size() + body.size();
    std::size_t sent = 0;
    auto last_progress = std::chrono::steady_clock::now();
    while (sent < total) {
        if (c.cancelled()) return std::unexpected(ConnError::Cancelled);
        // Both pieces leave in one call: with no-delay on, a length prefix
        // sent alone would go out as its own packet.
        iovec parts[2];
        int n = 0;
        if (sent < head.size()) parts[n++] = {const_cast<std::uint8_t*>(head.data()) + sent, head.size() - sent};
        // `sent` counts head and body as one run. With a 4-byte head, sent = 10 continues the body
        // at byte 6, while sent = 2 sends the last two head bytes and the body from its start.
        const std::size_t from = sent < head.size() ? 0 : sent - head.size();
        if (from < body.size())
            parts[n++] = {const_cast<std::uint8_t*>(body.data()) + from, std::min(body.size() - from, kMaxIo)};
        msghdr msg{};
        msg.msg_iov = parts;
        msg.msg_iovlen = static_cast<std::size_t>(n);
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE,
        // which by default ends the process. MSG_DONTWAIT keeps this call from blocking, so the
        // waiting happens in the short poll below.
        ssize_t k = ::sendmsg(c.fd(), &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (k > 0) {
            sent += static_cast<std::size_t>(k);
            last_progress = std::chrono::steady_clock::now();
            continue;
        }
        if (k < 0 && errno == EINTR) continue;
        if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (std::chrono::steady_clock::now() - last_progress > c.idle_limit)
                return std::unexpected(ConnError::Failed);
            pollfd p{c.fd(), POLLOUT, 0};
            (void)::poll(&p, 1, 200);
            continue;
        }
        return std::unexpected(ConnError::Closed);
    }
    return {};
}

}  // namespace

std::expected<void, ConnError> write_framed(TransferConn& c, std::span<const std::uint8_t> frames) {
    return send_all(c, {}, frames);
}

std::expected<void, ConnError> write_frame(TransferConn& c, std::span<const std::uint8_t> payload) {
    // The four-byte prefix holds at most 4,294,967,295; a longer payload is refused before any
    // byte goes out.
    if (payload.size() > 0xffffffffu) return std::unexpected(ConnError::Closed);
    std::uint8_t head[4];
    put_frame_length(head, static_cast<std::uint32_t>(payload.size()));
    return send_all(c, head, payload);
}

}  // namespace orv::data::transfer
