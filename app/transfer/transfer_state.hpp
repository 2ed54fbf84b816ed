// What the send and receive sides of a device transfer hold between frames.
#pragma once

#include "base/channel.hpp"
#include "data/transfer/sessions.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orv::app {

struct SendState {
    enum class Kind { Preparing, Waiting, Sending, Sent, Failed };
    Kind kind = Kind::Preparing;
    std::string peer;     // Sending, Sent
    float progress = 0;   // Sending
    std::string message;  // Failed
};

// The export made for sending, written: what the page says it left out
// (nothing when it carries every script).
struct PreparedExport {
    std::optional<std::string> left_out_note;
};

struct SendSession {
    struct Loop {
        base::Receiver<data::transfer::SendEvent> events;
        data::transfer::CancelFlag cancel;
    };
    std::optional<Loop> send_loop;
    // The export made for sending, or the failure's text.
    std::optional<base::Receiver<std::expected<PreparedExport, std::string>>> prepared;
    // Which scripts the other device will not get, once the export is written.
    std::optional<std::string> left_out_note;
    std::string code;
    std::vector<data::transfer::Ipv4Endpoint> addresses;
    SendState state;
    std::optional<std::string> status;
    // A still picture keeps the code's "Copied" confirmation on screen.
    bool copied_still = false;
};

struct PeerState {
    enum class Kind { Idle, Looking, Receiving };
    Kind kind = Kind::Idle;
    std::string name;
    float progress = 0;
};

struct ReceiveState {
    struct Session {
        base::Receiver<data::transfer::ReceiveEvent> events;
        data::transfer::CancelFlag cancel;
    };
    std::optional<Session> session;
    std::string code;
    std::optional<std::string> address;
    PeerState peer;
    std::optional<data::transfer::ReceiveFailure> error;
    bool focus_code = true;
};

// Which permission aid the transfer panels draw: none, the Windows firewall
// rule, or the macOS Local Network setting.
enum class PermissionPlatform : std::uint8_t { None = 0, Windows = 1, MacOs = 2 };

// The firewall permission aid: what was asked, and the job's answer to come.
struct FirewallHelp {
    enum class State : std::uint8_t { Idle, Waiting, Allowed, Refused };
    State state = State::Idle;
    std::optional<base::Receiver<std::expected<void, std::string>>> answer;  // while Waiting
    std::function<std::expected<void, std::string>()> action;                // runs on the firewall job's thread
    PermissionPlatform platform = PermissionPlatform::None;
};

}  // namespace orv::app
