// The transfer page's firewall permission aid: what each platform shows and
// how a request for the rule runs and reports.
#include "app/transfer/firewall_hint.hpp"
#include "app/transfer/transfer_panels.hpp"
#include "widgets_fixture.hpp"

#include <chrono>
#include <thread>

namespace orv::app {
namespace {

using testing_widgets::dark_palette;

// Holds one FirewallHelp across frames. Drawing passes it to the aid, a click turns its state to
// Waiting, and a later frame takes the job's answer, so a test has to keep drawing for the state
// to move on.
struct FirewallAid : testing_widgets::WidgetFrames {
    FirewallHelp help = default_firewall_help();
    bool draw(WidgetUi& u) {
        network_permission_help(help, u, dark_palette()[kWeakText], dark_palette()[kFaintText]);
        return false;
    }
    // Frames until the job's answer has been taken (or a minute has gone).
    void wait_for_answer() {
        auto body = [&](WidgetUi& u) { return draw(u); };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Returns at once unless a click has already set Waiting, so call it after the click. The
        // loop has to draw as well as sleep, since sleeping alone would leave the answer untaken.
        while (help.state == FirewallHelp::State::Waiting && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            frame(body);
        }
        // A fatal failure here leaves only this helper; the calling test runs on to its own checks
        // of the state.
        ASSERT_NE(help.state, FirewallHelp::State::Waiting) << "the firewall job never answered";
    }
};

TEST_F(FirewallAid, ThisSystemShowsNothingUnlessAPlatformIsForced) {
    auto body = [&](WidgetUi& u) { return draw(u); };
    EXPECT_EQ(help.platform, PermissionPlatform::None);
    frame(body);
    EXPECT_TRUE(painter.shapes().empty());
    EXPECT_EQ(help.state, FirewallHelp::State::Idle);

    help.platform = PermissionPlatform::MacOs;
    frame(body);
    ASSERT_NE(text_shape(kLocalNetworkSettings), nullptr);
    EXPECT_EQ(text_shape(kLocalNetworkSettings)->colour, dark_palette()[kFaintText]);
    EXPECT_EQ(text_shape(kLocalNetworkSettings)->font.size, 12.0f);
}

TEST_F(FirewallAid, TheWindowsLinkAsksOnceAndShowsTheAnswer) {
    struct Case {
        std::expected<void, std::string> answer;
        FirewallHelp::State state;
        std::string_view shown;
    };
    // An empty expected<void> is success, so the first row stands for a granted rule and the
    // second for a refusal with a reason.
    const Case cases[] = {
        {{}, FirewallHelp::State::Allowed, kAllowedThroughFirewall},
        {std::unexpected(std::string("It ended with code 1.")), FirewallHelp::State::Refused, kWindowsRefused},
    };
    for (const Case& c : cases) {
        // A fresh value puts the state back, or the second row would start from the first row's
        // Allowed.
        help = default_firewall_help();
        help.platform = PermissionPlatform::Windows;
        // The job holds its answer back until the test has seen the waiting line.
        auto [go_tx, go_rx] = base::make_channel<bool>();
        // Shared ownership keeps the receiver alive for as long as a copy of the action exists,
        // whatever happens to this loop's own variables.
        auto gate = std::make_shared<base::Receiver<bool>>(std::move(go_rx));
        help.action = [gate, answer = c.answer] {
            std::optional<bool> go;
            (void)gate->recv_for(std::chrono::seconds(60), go);
            // The receive result is ignored: after the go signal, or 60 seconds without one, the
            // job gives the row's answer, so a failed test can't hold it for good.
            return answer;
        };
        auto body = [&](WidgetUi& u) { return draw(u); };
        frame(body);
        const auto* link = text_shape(kAllowThroughFirewall);
        ASSERT_NE(link, nullptr);
        click_at(link->rect.center(), body);
        // The job is still held at the gate, so Waiting can be checked without racing its answer.
        EXPECT_EQ(help.state, FirewallHelp::State::Waiting);
        frame(body);
        EXPECT_NE(text_shape(kWaitingForWindows), nullptr);
        EXPECT_EQ(text_shape(kWaitingForWindows)->colour, dark_palette()[kWeakText]);
        go_tx.send(true);
        wait_for_answer();
        EXPECT_EQ(help.state, c.state);
        frame(body);
        EXPECT_NE(text_shape(c.shown), nullptr) << c.shown;
    }
}

TEST_F(FirewallAid, OnThisSystemTheDefaultRequestIsRefusedWithItsReason) {
    EXPECT_FALSE(allow_firewall_elevated());
    EXPECT_FALSE(allow_firewall_elevated().error().empty());
    // Forcing the platform brings up the link, while the action stays the default one, so the
    // click runs the real request of this system.
    help.platform = PermissionPlatform::Windows;
    auto body = [&](WidgetUi& u) { return draw(u); };
    frame(body);
    click_at(text_shape(kAllowThroughFirewall)->rect.center(), body);
    wait_for_answer();
    EXPECT_EQ(help.state, FirewallHelp::State::Refused);
    frame(body);
    EXPECT_NE(text_shape(kWindowsRefused), nullptr);
}

// Where the panels put the aid: under the code while the other device is
// awaited, and under "not found" on the receiving side for macOS only.
TEST_F(FirewallAid, ThePanelsShowTheAidOfTheirPlatform) {
    struct Case {
        PermissionPlatform platform;
        std::string_view send;     // what the waiting send panel shows, empty for nothing
        std::string_view receive;  // what the receive panel shows under "not found"
    } cases[] = {
        {PermissionPlatform::None, "", ""},
        {PermissionPlatform::Windows, kAllowThroughFirewall, ""},
        {PermissionPlatform::MacOs, kLocalNetworkSettings, kLocalNetworkSettings},
    };
    for (const Case& c : cases) {
        help = default_firewall_help();
        help.platform = c.platform;
        SendSession session;
        session.code = "428913";
        session.state.kind = SendState::Kind::Waiting;
        frame([&](WidgetUi& u) { return send_panel(u, dark_palette(), session, "vm", help).close; });
        // Both labels are looked for in each row, so a wrong extra one fails too. With Windows the
        // first must be there and the second not; an empty expectation equals neither label, so
        // both must be absent.
        for (std::string_view t : {kAllowThroughFirewall, kLocalNetworkSettings})
            EXPECT_EQ(text_shape(t) != nullptr, t == c.send) << int(c.platform) << " send " << t;
        ReceiveState receive;
        receive.code = "428913";
        receive.error = data::transfer::ReceiveFailure{data::transfer::ReceiveError::NotFound, {}};
        frame([&](WidgetUi& u) { return receive_panel(u, dark_palette(), receive, help).close; });
        for (std::string_view t : {kAllowThroughFirewall, kLocalNetworkSettings})
            EXPECT_EQ(text_shape(t) != nullptr, t == c.receive) << int(c.platform) << " receive " << t;
    }
}

}  // namespace
}  // namespace orv::app
