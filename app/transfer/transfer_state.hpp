// What the send and receive sides of a device transfer hold between frames.
#pragma once

#include "base/channel.hpp"
#include "data/transfer/sessions.hpp"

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

struct SendSession {
    struct Loop {
        base::Receiver<data::transfer::SendEvent> events;
        data::transfer::CancelFlag cancel;
    };
    std::optional<Loop> send_loop;
    // The export made for sending: nothing when done, else the failure.
    std::optional<base::Receiver<std::optional<std::string>>> prepared;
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

}  // namespace orv::app
