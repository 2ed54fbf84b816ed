// The two halves of a device transfer, each run on its own thread: the
// sending session offers the export file to the first device that pairs
// with the right code; the receiving session finds it, pairs and fetches the
// file. Both report through a callback and end at the cancel flag.
#pragma once

#include "data/transfer/discovery.hpp"
#include "data/transfer/frames.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orv::data::transfer {

inline constexpr std::uint64_t kLargestExport = 2'147'483'648ull;

// The file header sent after pairing.
struct Meta {
    std::string name;
    std::uint64_t size = 0;
    std::string sha256;
};
std::string write_transfer_meta(const Meta& m);
std::optional<Meta> read_transfer_meta(std::string_view json);

struct SendEvent {
    enum class Kind { Ready, WrongCode, Sending, Progress, Sent, Dropped, Failed };
    Kind kind = Kind::Ready;
    std::vector<Ipv4Endpoint> addresses;  // Ready
    std::string text;                     // Sending: peer name; Failed: message
    float progress = 0;                   // Progress
};

struct SendSessionArgs {
    std::function<void(SendEvent)> post;
    std::filesystem::path outgoing;
    std::filesystem::path root;  // the folder `outgoing` is kept inside (the workspace); empty: its own folder
    std::string code;
    std::string device_name;
    std::uint16_t port = kTransferPort;
    CancelFlag cancel;
    std::chrono::milliseconds code_life{900'000};
    // Each connection's pairing (the code exchange and the device's name): a
    // device that pairs needs a few round trips; one that takes longer is
    // counted with the wrong codes.
    std::chrono::milliseconds pairing_limit{5'000};
    // Where the HELLO goes; the adapters' broadcast addresses when absent.
    std::optional<std::vector<Ipv4Endpoint>> announce_to;
};
void send_session_loop(SendSessionArgs args);

enum class ReceiveError { NotFound, WrongCode, OtherVersion, Dropped, Other };
struct ReceiveFailure {
    ReceiveError kind = ReceiveError::Other;
    std::string text;  // Other only
};
// What the receive panel shows for a failure.
std::string receive_failure_text(const ReceiveFailure& f);

struct ReceiveEvent {
    enum class Kind { Receiving, Progress, Received, Failed };
    Kind kind = Kind::Receiving;
    std::string peer;            // Receiving, Received
    float progress = 0;          // Progress
    std::filesystem::path path;  // Received
    ReceiveFailure failure;      // Failed
};

struct Discover {
    std::uint16_t port = kTransferPort;
};
struct TypedAddress {
    std::string text;
};
using ReceiveTarget = std::variant<Discover, TypedAddress>;

struct ReceiveSessionArgs {
    std::function<void(ReceiveEvent)> post;
    std::string code;
    std::string device_name;
    std::filesystem::path incoming;
    std::filesystem::path root;  // the folder `incoming` is kept inside (the workspace); empty: its own folder
    ReceiveTarget target;
    CancelFlag cancel;
    // Where FIND probes go; loopback, broadcast and the adapters' broadcast
    // addresses when absent.
    std::optional<std::vector<Ipv4Endpoint>> probe_to;
};
void receive_session_thread(ReceiveSessionArgs args);

// The typed address with the default port added when it names none.
std::string address_with_port(std::string_view typed);

}  // namespace orv::data::transfer
