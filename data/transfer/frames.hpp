// The byte layer of a device transfer: one TCP connection with its time
// limits and cancel flag, and length-prefixed frames over it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orv::data::transfer {

using Bytes = std::vector<std::uint8_t>;
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

enum class ConnError { Cancelled, Closed, Failed };

// Owns the socket; closing it when dropped.
class TransferConn {
public:
    TransferConn() = default;
    TransferConn(int fd, CancelFlag cancel);
    TransferConn(TransferConn&& o) noexcept;
    TransferConn& operator=(TransferConn&& o) noexcept;
    TransferConn(const TransferConn&) = delete;
    TransferConn& operator=(const TransferConn&) = delete;
    ~TransferConn();

    int fd() const { return fd_; }
    bool cancelled() const { return cancel_ && cancel_->load(std::memory_order_relaxed); }

    // The handshake runs under a 20 s deadline and a 10 s idle limit; the
    // data phase under no deadline and a 30 s idle limit.
    void enter_data_phase();
    // Ends reading from any thread: a read under way or to come sees the
    // connection closed, while writes still go out.
    void stop_reading();

    std::optional<std::chrono::steady_clock::time_point> deadline;
    std::chrono::milliseconds idle_limit{10'000};

private:
    int fd_ = -1;
    CancelFlag cancel_;
};

// Prepares an accepted or connected socket: blocking, no-delay, a 200 ms
// receive timeout (so reads look at the flag and limits) and a 30 s send
// timeout. On failure the socket is closed and the system's error returned.
std::expected<TransferConn, std::string> transfer_conn(int fd, CancelFlag cancel);

std::expected<Bytes, ConnError> read_exact_until(TransferConn& c, std::size_t n);
// Refuses a length above `max` before reading or allocating the payload.
std::expected<Bytes, ConnError> read_frame(TransferConn& c, std::size_t max);
// The same into `out`, whose storage is reused when it has room.
std::expected<void, ConnError> read_frame_into(TransferConn& c, std::size_t max, Bytes& out);
// Sends one frame, ending at the cancel flag or when the peer takes nothing for the idle limit.
std::expected<void, ConnError> write_frame(TransferConn& c, std::span<const std::uint8_t> payload);
// Writes the length prefix of a frame of `length` bytes at `out` (4 bytes).
void put_frame_length(std::uint8_t* out, std::uint32_t length);
// Sends bytes that already hold whole frames, each after its length prefix, as write_frame ends.
std::expected<void, ConnError> write_framed(TransferConn& c, std::span<const std::uint8_t> frames);

}  // namespace orv::data::transfer
