// The device-transfer panels and the per-frame intake of their threads' events.
#include "app/transfer/transfer_panels.hpp"
#include "app/transfer/transfer_pieces.hpp"
#include "app/theme.hpp"
#include "app/transfer/transfer_sessions.hpp"
#include "app/ui/input.hpp"
#include "app/widgets/widget_ui.hpp"
#include "core/export/pending.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/free_port.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace orv::app {
namespace {

namespace tr = data::transfer;

// Progress matters only to Progress events and text to events that carry words such as a device
// name, so a call names just what its kind needs and the defaults stand for the rest.
tr::SendEvent send_event(tr::SendEvent::Kind k, std::string text = {}, float progress = 0) {
    tr::SendEvent e;
    e.kind = k;
    e.text = std::move(text);
    e.progress = progress;
    return e;
}

TEST(TransferCodes, SixDigitsWithLeadingZerosAndDeviceNames) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string code = make_pairing_code();
        // The length check is what catches a lost leading zero: a drawn 42 has to come out as
        // 000042.
        ASSERT_EQ(code.size(), 6u);
        for (char c : code) ASSERT_TRUE(c >= '0' && c <= '9') << code;
        seen.insert(code);
    }
    // Among a million possible codes, 200 even draws hardly ever repeat, so the bound of 150
    // leaves wide room for chance yet fails a constant or a very narrow range.
    EXPECT_GT(seen.size(), 150u);  // drawn, not fixed
    struct Case {
        std::string host;
        std::string name;
    };
    // The name is what stands before the first dot, with the spaces around it trimmed. If that
    // leaves nothing, as for .hidden, or the bytes aren't valid UTF-8, as with 0xff, the general
    // name is used.
    const Case cases[] = {{"lab-pc.example.org", "lab-pc"},
                          {".hidden", "Other device"},
                          {"", "Other device"},
                          {"  desk  ", "desk"},
                          {"bad\xff", "Other device"}};
    for (const auto& c : cases) EXPECT_EQ(transfer_device_name(c.host), c.name) << c.host;
}

TEST(TransferCodes, TypedCodesKeepTheirFirstSixDigits) {
    struct Case {
        std::string typed;
        std::string kept;
        bool changed;
    };
    // The flag tells whether the filter had to alter the text: 042 is short but already clean, so
    // it reports false. The last literal is split in two because a hex escape runs on through
    // following hex digits and would swallow the 12.
    const Case cases[] = {{"12 34-56", "123456", true},
                          {"1234567", "123456", true},
                          {"042", "042", false},
                          {"abc", "", true},
                          {"\xd9\xa3"
                           "12",
                           "12", true}};
    // Each case is taken by copy because the filter edits the string in place and the table is
    // const.
    for (auto c : cases) {
        EXPECT_EQ(filter_code_digits(c.typed), c.changed) << c.kept;
        EXPECT_EQ(c.typed, c.kept);
    }
    // Percentages round to the nearest whole number, so 99.6 already reads 100% before the work is
    // complete, while 42.4 reads 42%.
    EXPECT_EQ(percent_text(0.996f), "100%");
    EXPECT_EQ(percent_text(0.0f), "0%");
    EXPECT_EQ(percent_text(0.424f), "42%");
}

TEST(TransferPieces, DotsFillUpToTheProgress) {
    // Thirteen dots span the progress in twelve steps: at 0.5 the edge falls at 0.5 * 12 = 6, so
    // dots 0 to 6 are full and 7 to 12 are empty.
    for (int i = 0; i <= 12; ++i) EXPECT_NEAR(transfer_dot_weight(i, 0.5f), i <= 6 ? 1.0f : 0.0f, 1e-5) << i;
    RecordingPainter p;
    // A mark with no progress must paint nothing at all, not a shape of zero length.
    paint_check_mark(p, {0, 0}, 10.0f, 0.0f, {});
    EXPECT_TRUE(p.shapes().empty());
    paint_check_mark(p, {0, 0}, 10.0f, 1.0f, {});
    EXPECT_EQ(p.shapes().size(), 1u);
}

TEST(TransferSteps, SendEventsMoveTheSession) {
    test::TempDir dir;
    // An ofstream creates no directories. Without this one the export written further down would
    // never exist, and the check that it was removed would pass for nothing.
    std::filesystem::create_directories(core::outgoing_transfer_path(dir.path()).parent_path());
    SendSession s;
    s.code = "123456";
    apply_send_event(s, send_event(tr::SendEvent::Kind::Ready), dir.path());
    EXPECT_EQ(s.state.kind, SendState::Kind::Waiting);
    apply_send_event(s, send_event(tr::SendEvent::Kind::WrongCode), dir.path());
    EXPECT_EQ(s.status, "Someone entered the wrong code.");
    apply_send_event(s, send_event(tr::SendEvent::Kind::Progress, {}, 0.5f), dir.path());  // not sending: ignored
    EXPECT_EQ(s.state.kind, SendState::Kind::Waiting);
    // The start of a send clears the wrong-code message, so an old complaint doesn't stand beside
    // a running transfer.
    apply_send_event(s, send_event(tr::SendEvent::Kind::Sending, "Laptop"), dir.path());
    EXPECT_FALSE(s.status);
    apply_send_event(s, send_event(tr::SendEvent::Kind::Progress, {}, 0.25f), dir.path());
    EXPECT_EQ(s.state.progress, 0.25f);
    // A drop is not a failure: the session goes back to Waiting under the same code, ready for
    // another attempt.
    apply_send_event(s, send_event(tr::SendEvent::Kind::Dropped), dir.path());
    EXPECT_EQ(s.state.kind, SendState::Kind::Waiting);
    EXPECT_EQ(s.status, "The connection dropped. The code still works.");
    { std::ofstream(core::outgoing_transfer_path(dir.path())) << "export"; }
    // This event names no device and arrives while the session is Waiting, so the peer falls back
    // to a general phrase. It also deletes the export written just above.
    apply_send_event(s, send_event(tr::SendEvent::Kind::Sent), dir.path());
    EXPECT_EQ(s.state.kind, SendState::Kind::Sent);
    EXPECT_EQ(s.state.peer, "your other device");
    EXPECT_FALSE(std::filesystem::exists(core::outgoing_transfer_path(dir.path())));
}

TEST(TransferSteps, ReceiveFailuresResetTheSearchAndAWrongCodeEmptiesIt) {
    struct Case {
        tr::ReceiveError kind;
        bool code_kept;
    };
    for (Case c : {Case{tr::ReceiveError::WrongCode, false}, Case{tr::ReceiveError::Dropped, true},
                   Case{tr::ReceiveError::NotFound, true}}) {
        ReceiveState r;
        r.code = "123456";
        // Set to false so that finding it true afterwards proves the failure itself asked for the
        // focus.
        r.focus_code = false;
        r.peer.kind = PeerState::Kind::Looking;
        tr::ReceiveEvent e;
        e.kind = tr::ReceiveEvent::Kind::Failed;
        e.failure.kind = c.kind;
        EXPECT_FALSE(apply_receive_event(r, e));
        EXPECT_EQ(r.code.empty(), !c.code_kept);
        EXPECT_EQ(r.peer.kind, PeerState::Kind::Idle);
        EXPECT_TRUE(r.focus_code);
        ASSERT_TRUE(r.error);
        // Six digits again start a search only once the message is cleared by an edit.
        r.code = "654321";
        // After Dropped or NotFound the six digits are kept, so without the error holding it back
        // a search would start again in the very next frame.
        EXPECT_FALSE(receive_should_start(r));
        r.error.reset();
        EXPECT_TRUE(receive_should_start(r));
    }
}

// What the export left out is said while the other device is awaited, while
// the file goes and once it went; a failed send sent nothing, so it is not.
TEST(TransferPanels, TheSendPanelSaysWhichScriptsTheExportLeftOut) {
    const std::string note = "This script isn't in the export: linked.pine (a link).";
    const struct {
        SendState::Kind kind;
        bool shown;
    } cases[] = {{SendState::Kind::Preparing, true},
                 {SendState::Kind::Waiting, true},
                 {SendState::Kind::Sending, true},
                 {SendState::Kind::Sent, true},
                 {SendState::Kind::Failed, false}};
    test::HeadlessFrame frames;
    RecordingPainter painter;
    const ThemePalette palette = theme_by_name("Orvantis Dark");
    FirewallHelp help;
    for (const auto& c : cases) {
        // The run without a note shows that the line comes from the session and isn't fixed text
        // of the panel.
        for (bool with_note : {true, false}) {
            SendSession s;
            s.code = "428913";
            s.state.kind = c.kind;
            s.state.peer = "Laptop";
            s.state.message = "The code expired. Start again.";
            if (with_note) s.left_out_note = note;
            // Shapes left from the case before would let its note be found in this one.
            painter.clear();
            frames.frame([&] {
                WidgetUi ui(frames.ui(), painter, {{0, 0}, {600, 700}}, widget_id("send-test"));
                send_panel(ui, palette, s, "Desk", help);
            });
            const RecordingPainter::Shape* line = nullptr;
            // The match is on the whole string, so the note has to be painted as one piece of
            // text.
            for (const auto& shape : painter.shapes())
                if (shape.kind == RecordingPainter::Kind::Text && shape.text == note) line = &shape;
            EXPECT_EQ(line != nullptr, c.shown && with_note) << int(c.kind) << " " << with_note;
            if (line) {
                EXPECT_EQ(line->colour, palette[kWarning]) << int(c.kind);
            }
        }
    }
}

// Steps a send started with a made-up export until it has made its code.
void wait_for_send_code(SendSession& session, const std::filesystem::path& dir, std::uint16_t port) {
    // A failed ASSERT leaves only this helper, not the test that called it, so callers check the
    // session's state themselves.
    ASSERT_TRUE(test::wait_until([&] {
        step_send_session(session, dir, "Desk", port);
        // Failed ends the wait too, which is why callers then assert Waiting and print the
        // session's message.
        return session.state.kind != SendState::Kind::Preparing;
    }));
}

// Both panels' threads end to end: a send started with a made-up export is
// found by a receive on this machine and its file arrives.
TEST(TransferSteps, ASendAndAReceiveOnOneMachineMoveTheExport) {
    test::TempDir sender_dir;
    test::TempDir receiver_dir;
    // A port of its own, so a real transfer elsewhere on the machine is never met.
    const std::uint16_t port = test::free_tcp_udp_port();
    auto session = begin_send_session(
        [](const std::filesystem::path& target) -> std::expected<PreparedExport, std::string> {
            std::filesystem::create_directories(target.parent_path());
            std::ofstream(target) << "an export";
            return PreparedExport{};
        },
        sender_dir.path());
    wait_for_send_code(session, sender_dir.path(), port);
    ASSERT_EQ(session.state.kind, SendState::Kind::Waiting) << session.state.message;
    ReceiveState r;
    r.code = session.code;
    r.address = "127.0.0.1:" + std::to_string(port);
    start_receive_session(r, receiver_dir.path(), "Laptop", port);
    std::optional<ReceivedExport> got;
    ASSERT_TRUE(test::wait_until([&] {
        // The sender's session moves on only when stepped, so both ends are driven from the same
        // loop until each is done.
        step_send_session(session, sender_dir.path(), "Desk", port);
        // Once the export is taken the receiver is not stepped again, so a later empty result
        // can't overwrite it.
        if (!got) got = step_receive_session(r);
        // The two ends finish on their own threads in no fixed order, so having the file doesn't
        // mean the sender already shows Sent.
        return got && session.state.kind == SendState::Kind::Sent;
    }));
    // Each end shows the name the other was given: Desk from the sender's steps, Laptop from the
    // start of the receive.
    EXPECT_EQ(got->peer, "Desk");
    EXPECT_EQ(session.state.peer, "Laptop");
    std::ifstream in(got->path);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "an export");
    EXPECT_FALSE(std::filesystem::exists(core::outgoing_transfer_path(sender_dir.path())));
}

// The receive panel as the user types into it, against a real send on this
// machine: a wrong code is said once and emptied, and the right one then
// brings the file.
TEST(TransferSteps, AWrongCodeIsSaidOnceAndTheRightOneThenBringsTheFile) {
    test::TempDir sender_dir;
    test::TempDir receiver_dir;
    // A port of its own, so a real transfer elsewhere on the machine is never met.
    const std::uint16_t port = test::free_tcp_udp_port();
    auto session = begin_send_session(
        [](const std::filesystem::path& target) -> std::expected<PreparedExport, std::string> {
            std::filesystem::create_directories(target.parent_path());
            std::ofstream(target) << "an export";
            return PreparedExport{};
        },
        sender_dir.path());
    wait_for_send_code(session, sender_dir.path(), port);
    ASSERT_EQ(session.state.kind, SendState::Kind::Waiting) << session.state.message;

    test::HeadlessFrame frames;
    RecordingPainter painter;
    const ThemePalette palette = theme_by_name("Orvantis Dark");
    FirewallHelp help;
    ReceiveState r;
    r.address = "127.0.0.1:" + std::to_string(port);
    // Counts the searches begun, which shows whether a failed one restarts by itself.
    int starts = 0;
    std::optional<ReceivedExport> got;
    // One frame of the page while the receive panel shows.
    auto frame = [&] {
        painter.clear();
        step_send_session(session, sender_dir.path(), "Desk", port);
        frames.frame([&] {
            if (!got) got = step_receive_session(r);
            // With the file in hand the panel is no longer drawn, so no further search can start.
            if (got) return;
            WidgetUi ui(frames.ui(), painter, {{0, 0}, {600, 700}}, widget_id("receive-test"));
            const ReceivePanelActions act = receive_panel(ui, palette, r, help);
            // Asked after the panel has run, so digits typed in this frame, and the error an edit
            // clears, already count.
            if (act.try_again || receive_should_start(r)) {
                ++starts;
                start_receive_session(r, receiver_dir.path(), "Laptop", port);
            }
        });
    };
    // The code field needs a few frames to appear and take the keyboard before characters are sent
    // to it.
    for (int i = 0; i < 3; ++i) frame();
    std::string wrong = session.code;
    // Changing only the last digit keeps six digits and always gives a different code: 428913
    // becomes 428914, and 428919 becomes 428910.
    wrong[5] = wrong[5] == '9' ? '0' : char(wrong[5] + 1);
    frames.type(wrong);
    frame();
    ASSERT_TRUE(test::wait_until([&] {
        frame();
        return r.error.has_value();
    }));
    EXPECT_EQ(r.error->kind, tr::ReceiveError::WrongCode);
    // The sender hears of the wrong code on its own thread, whenever that runs.
    ASSERT_TRUE(test::wait_until([&] {
        frame();
        return session.status.has_value();
    }));
    // Well after the failure: no search starts again by itself, the field stays empty.
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(r.code.empty()) << r.code;
    EXPECT_TRUE(r.error) << "the message stays until the user types";
    // The painter is cleared at the start of each frame, so this finds the message in the latest
    // one.
    EXPECT_TRUE(testing_util::text_rect(painter, tr::receive_failure_text(*r.error)));
    // A wrong code doesn't end the send, so the same session can still accept the right one below.
    EXPECT_EQ(session.state.kind, SendState::Kind::Waiting);
    EXPECT_EQ(session.status, "Someone entered the wrong code.");

    // No click comes first: the failure gave the focus back to the emptied field. Typing clears
    // the error, and the sixth digit then lets the second search start.
    frames.type(session.code);
    ASSERT_TRUE(test::wait_until([&] {
        frame();
        return got && session.state.kind == SendState::Kind::Sent;
    }));
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(got->peer, "Desk");
}

}  // namespace
}  // namespace orv::app
