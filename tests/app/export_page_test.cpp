#include "tests/app/app_test_util.hpp"

#include <chrono>
#include <thread>

#include "app/export/export_page.hpp"
#include "app/multi/settings_frame.hpp"
#include "app/shell/panel_env.hpp"
#include "core/export/archive.hpp"
#include "core/export/pending.hpp"
#include "tests/core/workspace_export_fixture.hpp"
#include "tests/support/free_port.hpp"
#include "tests/support/hang.hpp"

namespace orv::app {
namespace {

using testing_util::AppHarness;

struct PageDriver {
    AppHarness& h;
    RecordingPainter painter;
    void draw() {
        painter.clear();
        h.frames.frame([&] {
            PanelEnv env{h.frames.ui(), h.frames.fonts(), painter, h.app->theme.theme, 0.0};
            settings_view_frame(*h.app, env, {{0, 0}, {1200, 2000}},
                                [&](std::uint8_t, bool, WidgetUi& ui) { export_import_page(*h.app, env, ui); });
        });
    }
    bool shows(std::string_view text) { return testing_util::text_rect(painter, text).has_value(); }
    void click(std::string_view text) {
        auto r = testing_util::text_rect(painter, text);
        ASSERT_TRUE(r) << text;
        testing_util::click_at(h.frames, r->center(), [&] { draw(); });
    }
};

TEST(ExportImportPage, ThePreviewStagesTheTickedSectionsAndAsksForARestart) {
    AppHarness h;
    App& app = *h.app;
    app.shell.settings_page = kExportImportPage;
    test::TempDir src;
    core::export_test::fill_workspace(src.path());
    const auto file = src / "mine.orvantis";
    ASSERT_TRUE(core::export_workspace(src.path(), core::all_sections, file));

    PageDriver d{h};
    d.draw();
    EXPECT_TRUE(d.shows("API keys and passwords aren't included."));
    d.click("Select none");
    EXPECT_EQ(app.export_page->include, (std::array<bool, 11>{}));
    d.click("Select all");
    EXPECT_TRUE(std::all_of(app.export_page->include.begin(), app.export_page->include.end(), [](bool b) { return b; }));
    d.click("Import");
    EXPECT_TRUE(d.shows("Choose file"));

    auto preview = core::preview_import(file);
    ASSERT_TRUE(preview) << preview.error().text();
    show_import_preview(*app.export_page, file.string(), std::move(*preview));
    d.draw();
    EXPECT_TRUE(d.shows("Watchlists (2)"));
    EXPECT_TRUE(d.shows("Also send this computer's alerts to 42"));
    d.click("Import and restart");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!app.export_page->close_window && !app.export_page->notice && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        d.draw();
    }
    ASSERT_FALSE(app.export_page->notice) << *app.export_page->notice;
    ASSERT_TRUE(app.export_page->close_window) << "the staging never reported";
    EXPECT_TRUE(app.restart);
    EXPECT_TRUE(core::import_is_pending(app.workspace.dir));
    const std::string staged = core::export_test::read_file(core::pending_import_path(app.workspace.dir));
    EXPECT_TRUE(staged.starts_with(R"({"items":["watchlists","layouts","drawings","templates","favorites","alerts",)"
                                   R"("indices","paper","scripts","screener","lab"],"mode":"Merge","backup":")"))
        << staged;
    EXPECT_EQ(staged.find("delivery"), std::string::npos);
}

}  // namespace
}  // namespace orv::app

namespace orv::app {
namespace {

// The receive side of the page: six digits typed into the code boxes start the
// search, and the file that arrives opens as an import preview named after
// the sending device.
TEST(ExportImportPage, AReceivedExportOpensItsPreview) {
    AppHarness h;
    App& app = *h.app;
    app.shell.settings_page = kExportImportPage;
    test::TempDir src;
    core::export_test::fill_workspace(src.path());
    const auto file = src / "outgoing.orvantis";
    ASSERT_TRUE(core::export_workspace(src.path(), core::all_sections, file));

    const std::uint16_t port = test::free_tcp_udp_port();
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    data::transfer::SendSessionArgs args;
    args.post = [](data::transfer::SendEvent) {};
    args.outgoing = file;
    args.code = "907113";
    args.device_name = "Desk";
    args.port = port;
    args.cancel = cancel;
    args.announce_to = std::vector<data::transfer::Ipv4Endpoint>{};
    std::thread sender([args = std::move(args)]() mutable { data::transfer::send_session_loop(std::move(args)); });

    PageDriver d{h};
    d.draw();
    d.click("Import");
    d.click("Receive from another device");
    ASSERT_TRUE(app.export_page->receiving);
    d.draw();
    EXPECT_TRUE(d.shows("Enter the code from your other device"));
    app.export_page->receiving->address = "127.0.0.1:" + std::to_string(port);
    d.draw();
    d.draw();
    h.frames.type("90 71-13");  // pasted with spaces and a dash: only the digits stay
    d.draw();
    const bool arrived = test::wait_until([&] {
        d.draw();
        return app.export_page->preview.has_value() || app.export_page->notice.has_value() ||
               (app.export_page->receiving && app.export_page->receiving->error);
    });
    cancel->store(true);
    sender.join();
    ASSERT_TRUE(arrived);
    ASSERT_FALSE(app.export_page->notice) << *app.export_page->notice;
    ASSERT_FALSE(app.export_page->receiving) << data::transfer::receive_failure_text(*app.export_page->receiving->error);
    d.draw();
    EXPECT_TRUE(d.shows("Import from Desk"));
    EXPECT_TRUE(d.shows("Watchlists (2)"));
}

}  // namespace
}  // namespace orv::app
