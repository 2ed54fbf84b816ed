/*
 * Runs each half of a transfer on detached threads and turns what they report into the session
 * records the panels read. A send first exports to the outgoing file, then step_send_session
 * starts the network loop on that file; a receive goes straight to its session thread. Threads
 * post events into a channel and wake the window, and the step functions drain the channel without
 * blocking. The records are changed by the caller's thread, while a shared cancel flag carries the
 * stop request the other way. The step functions must therefore be called repeatedly for a session
 * to advance.
 */
#include "app/transfer/transfer_sessions.hpp"

#include "app/window/window.hpp"
#include "base/text.hpp"
#include "base/thread.hpp"
#include "core/export/pending.hpp"

#include <sodium.h>
#include <unistd.h>

namespace orv::app {

namespace {

namespace tr = data::transfer;

constexpr std::string_view kCouldntStart = "Couldn't start the transfer.";
constexpr std::string_view kNotReady = "Couldn't get your data ready.";
constexpr std::string_view kWrongCodeNote = "Someone entered the wrong code.";
constexpr std::string_view kDroppedNote = "The connection dropped. The code still works.";
constexpr std::string_view kYourOtherDevice = "your other device";

// Builds a whole new state, so whatever is not passed, such as the old progress or peer, goes back
// to its default on each change of stage.
SendState send_state(SendState::Kind k, std::string peer = {}, float progress = 0, std::string message = {}) {
    SendState st;
    st.kind = k;
    st.peer = std::move(peer);
    st.progress = progress;
    st.message = std::move(message);
    return st;
}

PeerState peer_state(PeerState::Kind k, std::string name = {}) {
    PeerState p;
    p.kind = k;
    p.name = std::move(name);
    return p;
}

// Raises the flag and drops the receiving end without joining the thread. The thread's arguments
// hold their own share of the flag, so it outlives the record's Loop.
void stop_loop(SendSession& s) {
    if (!s.send_loop) return;
    s.send_loop->cancel->store(true);
    s.send_loop.reset();
}

void delete_outgoing(const std::filesystem::path& data_dir) { core::remove_transfer_file(data_dir, false); }

void start_send_loop(SendSession& s, const std::filesystem::path& data_dir, const std::string& device_name,
                     std::uint16_t port) {
    auto [tx, rx] = base::make_channel<tr::SendEvent>();
    // A structured binding is captured by name: clang 14 (the fuzz build) cannot capture it otherwise.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    tr::SendSessionArgs args;
    // The sender is copied, not moved, because the catch block below still needs it. The wake
    // comes after the send, so the frame it causes can find the event.
    args.post = [tx = tx](tr::SendEvent e) {
        tx.send(std::move(e));
        wake_window();
    };
    args.outgoing = core::outgoing_transfer_path(data_dir);
    args.root = data_dir;
    args.code = s.code;
    args.device_name = device_name;
    args.port = port;
    args.cancel = cancel;
    try {
        base::NamedThread("transfer-send", [args = std::move(args)]() mutable {
            tr::send_session_loop(std::move(args));
        }).detach();
    } catch (const std::exception&) {
        // A thread that could not start is reported through the same channel as any other failure.
        // The next step then applies it with the usual clean-up, and callers need no second error
        // path.
        tr::SendEvent failed;
        failed.kind = tr::SendEvent::Kind::Failed;
        failed.text = std::string(kCouldntStart);
        tx.send(std::move(failed));
    }
    // An earlier loop has to be cancelled before its record is overwritten, since that record
    // holds the flag used to stop it.
    stop_loop(s);
    s.send_loop = SendSession::Loop{std::move(rx), cancel};
}

}  // namespace

std::string make_pairing_code() {
    // sodium_init returns 1 when the library is already set up, so repeated calls are fine and
    // just a negative result is a failure. The code is then empty.
    if (sodium_init() < 0) return {};
    std::uint32_t v;
    do randombytes_buf(&v, sizeof v);
    while (v >= 4'294'000'000u);
    char buf[8];
    std::snprintf(buf, sizeof buf, "%06u", v % 1'000'000u);
    return buf;
}

std::string transfer_device_name(std::string_view host_name) {
    // A name that is not valid UTF-8 is dropped whole and ends up as the fallback. Otherwise
    // "studio.local" gives "studio", and ".local" gives the fallback because nothing precedes the
    // dot.
    if (!base::is_valid_utf8(host_name)) host_name = {};
    host_name = host_name.substr(0, host_name.find('.'));
    std::string name(base::trim(host_name));
    return name.empty() ? std::string("Other device") : name;
}

std::string this_device_name() {
    char host[256] = {};
    // The buffer is zeroed and its last byte is kept out of the call, so the name is terminated
    // even if the system cuts it short without a terminator.
    if (::gethostname(host, sizeof host - 1) != 0) return transfer_device_name({});
    return transfer_device_name(host);
}

SendSession begin_send_session(ExportForSend work, const std::filesystem::path& data_dir, std::string code) {
    SendSession s;
    s.code = code.empty() ? make_pairing_code() : std::move(code);
    auto [tx, rx] = base::make_channel<std::expected<PreparedExport, std::string>>(1);
    s.prepared = std::move(rx);
    try {
        // The closure owns the sender, the work and a ready-made target path, so nothing it uses
        // depends on the caller's references staying alive.
        base::NamedThread("transfer-export", [tx = std::move(tx), work = std::move(work),
                                              target = core::outgoing_transfer_path(data_dir)] {
            tx.send(work(target));
            wake_window();
        }).detach();
    } catch (const std::exception&) {
        // The dropped sender reads as a worker gone without a result.
    }
    return s;
}

// Sent and Failed are final: both stop the loop and delete the outgoing file. Dropped keeps both,
// so the other device can try again with the same code.
void apply_send_event(SendSession& s, tr::SendEvent e, const std::filesystem::path& data_dir) {
    using K = tr::SendEvent::Kind;
    switch (e.kind) {
        case K::Ready:
            s.addresses = std::move(e.addresses);
            s.state = send_state(SendState::Kind::Waiting);
            break;
        case K::WrongCode: s.status = std::string(kWrongCodeNote); break;
        case K::Sending:
            // A note left by an earlier wrong code or dropped connection no longer applies once a
            // device is being served.
            s.status.reset();
            s.state = send_state(SendState::Kind::Sending, std::move(e.text));
            break;
        case K::Progress:
            // Progress that arrives in another stage is ignored, so it can't alter a waiting or
            // finished state.
            if (s.state.kind == SendState::Kind::Sending) s.state.progress = e.progress;
            break;
        case K::Sent: {
            // The peer's name must be taken out before the state is replaced. The general wording
            // stands in when no Sending event came first.
            std::string peer = s.state.kind == SendState::Kind::Sending ? s.state.peer : std::string(kYourOtherDevice);
            s.state = send_state(SendState::Kind::Sent, std::move(peer));
            stop_loop(s);
            delete_outgoing(data_dir);
            break;
        }
        case K::Dropped:
            s.status = std::string(kDroppedNote);
            s.state = send_state(SendState::Kind::Waiting);
            break;
        case K::Failed:
            s.state = send_state(SendState::Kind::Failed, {}, 0.0f, std::move(e.text));
            stop_loop(s);
            delete_outgoing(data_dir);
            break;
    }
}

void step_send_session(SendSession& s, const std::filesystem::path& data_dir, const std::string& device_name,
                       std::uint16_t port) {
    if (s.prepared) {
        // The result is looked for before the disconnect check, because a worker that has
        // delivered its export and exited is no failure.
        if (auto result = s.prepared->try_recv()) {
            // Clearing the receiver makes this a one-time step, so the send loop is started once
            // per export. The result was already moved out of the channel.
            s.prepared.reset();
            if (*result) {
                s.left_out_note = std::move((*result)->left_out_note);
                start_send_loop(s, data_dir, device_name, port);
            } else {
                s.state = send_state(SendState::Kind::Failed, {}, 0.0f, std::move(result->error()));
            }
        } else if (s.prepared->disconnected()) {
            // Reached when the worker went away without a result, for instance because its thread
            // could not be started.
            s.prepared.reset();
            s.state = send_state(SendState::Kind::Failed, {}, 0.0f, std::string(kNotReady));
        }
    }
    // Takes all queued events in one call. The condition is tested again each time because a Sent
    // or Failed event clears send_loop inside apply_send_event.
    while (s.send_loop) {
        auto e = s.send_loop->events.try_recv();
        if (!e) break;
        apply_send_event(s, std::move(*e), data_dir);
    }
}

// Can be called at any stage, with the export pending, the loop running or neither. The code and
// the state in the record stay as they are.
void end_send_session(SendSession& s, const std::filesystem::path& data_dir) {
    stop_loop(s);
    s.prepared.reset();
    delete_outgoing(data_dir);
}

// Does nothing without a session. It leaves peer and error alone, so a caller that wants them
// changed sets them itself.
void stop_receive_session(ReceiveState& r) {
    if (!r.session) return;
    r.session->cancel->store(true);
    r.session.reset();
}

void start_receive_session(ReceiveState& r, const std::filesystem::path& data_dir, const std::string& device_name,
                           std::uint16_t port) {
    // The typed address is trimmed in a copy, leaving the user's text as typed. A blank one counts
    // as no address and leads to discovery.
    std::optional<std::string> address;
    if (r.address) {
        std::string t(base::trim(*r.address));
        if (!t.empty()) address = std::move(t);
    }
    r.error.reset();
    r.peer = peer_state(PeerState::Kind::Looking);
    auto [tx, rx] = base::make_channel<tr::ReceiveEvent>();
    // A structured binding is captured by name: clang 14 (the fuzz build) cannot capture it otherwise.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    tr::ReceiveSessionArgs args;
    args.post = [tx = tx](tr::ReceiveEvent e) {
        tx.send(std::move(e));
        wake_window();
    };
    args.code = r.code;
    args.device_name = device_name;
    args.incoming = core::incoming_transfer_path(data_dir);
    args.root = data_dir;
    if (address) args.target = tr::TypedAddress{*address};
    else args.target = tr::Discover{port};
    args.cancel = cancel;
    try {
        base::NamedThread("transfer-receive", [args = std::move(args)]() mutable {
            tr::receive_session_thread(std::move(args));
        }).detach();
    } catch (const std::exception&) {
        // As when sending, a failed start becomes an ordinary event, so apply_receive_event shows
        // the error and returns the focus to the code.
        tr::ReceiveEvent failed;
        failed.kind = tr::ReceiveEvent::Kind::Failed;
        failed.failure = {tr::ReceiveError::Other, std::string(kCouldntStart)};
        tx.send(std::move(failed));
    }
    // The new session has its own channel, so anything the old thread still posts can't be
    // mistaken for news of this one.
    stop_receive_session(r);
    r.session = ReceiveState::Session{std::move(rx), cancel};
}

std::optional<ReceivedExport> apply_receive_event(ReceiveState& r, tr::ReceiveEvent e) {
    using K = tr::ReceiveEvent::Kind;
    switch (e.kind) {
        case K::Receiving: r.peer = peer_state(PeerState::Kind::Receiving, std::move(e.peer)); break;
        case K::Progress:
            if (r.peer.kind == PeerState::Kind::Receiving) r.peer.progress = e.progress;
            break;
        // The path and name come from the event, so ending the session first doesn't affect them.
        // The caller takes over the received file.
        case K::Received: stop_receive_session(r); return ReceivedExport{std::move(e.path), std::move(e.peer)};
        case K::Failed:
            // Just a wrong code empties the field; after other failures the digits stay for
            // another try. The kind has to be read before the failure is moved into r.error.
            if (e.failure.kind == tr::ReceiveError::WrongCode) r.code.clear();
            r.error = std::move(e.failure);
            r.peer = peer_state(PeerState::Kind::Idle);
            stop_receive_session(r);
            r.focus_code = true;
            break;
    }
    return std::nullopt;
}

std::optional<ReceivedExport> step_receive_session(ReceiveState& r) {
    while (r.session) {
        auto e = r.session->events.try_recv();
        if (!e) break;
        // Returns as soon as a file has arrived. The session is already closed by then, so later
        // calls return nothing until a new one starts.
        if (auto got = apply_receive_event(r, std::move(*e))) return got;
    }
    return std::nullopt;
}

}  // namespace orv::app
