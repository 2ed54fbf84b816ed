#include "tests/app/settings_driver.hpp"

#include <chrono>
#include <thread>

#include "tests/support/hang.hpp"

#include "app/export/export_page.hpp"
#include "app/steps/still_scene.hpp"
#include "core/export/archive.hpp"
#include "core/export/pending.hpp"
#include "tests/core/workspace_export_fixture.hpp"
#include "tests/support/free_port.hpp"
#include "tests/support/hang.hpp"

namespace orv::app {
namespace {

using testing_util::AppHarness;

using PageDriver = testing_util::SettingsDriver;

// An export of a filled workspace, written into `dir`.
std::filesystem::path exported_file(const test::TempDir& dir, std::string_view name) {
    core::export_test::fill_workspace(dir.path());
    const auto file = dir / name;
    EXPECT_TRUE(core::export_workspace(dir.path(), core::all_sections, file));
    return file;
}

TEST(ExportImportPage, ThePreviewStagesTheTickedSectionsAndAsksForARestart) {
    AppHarness h;
    App& app = *h.app;
    ASSERT_TRUE(app.app_lock);  // this window holds the workspace
    app.shell.settings_page = kExportImportPage;
    test::TempDir src;
    const auto file = exported_file(src, "mine.orvantis");

    PageDriver d(h, 2000.0f);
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

// A still picture's "transfer:import-now" stages the file once its preview is
// read; "transfer:review" only shows the preview.
TEST(ExportImportPage, AStillsImportNowStagesTheFileOnceItsPreviewIsReady) {
    for (const std::string_view step : {"review", "import-now"}) {
        AppHarness h;
        App& app = *h.app;
        test::TempDir src;
        const auto file = exported_file(src, "still.orvantis");
        apply_still_scene(app, ("transfer:" + std::string(step) + ":" + file.string()).c_str());
        ASSERT_EQ(app.shell.settings_page, kExportImportPage);
        PageDriver d(h, 2000.0f);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        auto settled = [&] {
            const ExportImportPage& p = *app.export_page;
            return p.notice || p.close_window || (p.preview && !p.reading && !p.staging && step == "review");
        };
        while (!settled() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            d.draw();
        }
        ASSERT_FALSE(app.export_page->notice) << *app.export_page->notice;
        ASSERT_TRUE(settled()) << step << ": the page never settled";
        EXPECT_EQ(app.export_page->close_window, step == "import-now") << step;
        EXPECT_EQ(core::import_is_pending(app.workspace.dir), step == "import-now") << step;
        EXPECT_TRUE(app.export_page->preview) << step;
    }
}

TEST(ExportImportPage, CountsShowInFolderAndTheOtherWindowCheck) {
    AppHarness h;
    App& app = *h.app;
    app.shell.settings_page = kExportImportPage;
    test::TempDir src;
    const auto file = exported_file(src, "mine.orvantis");

    PageDriver d(h, 2000.0f);
    d.draw();
    ASSERT_TRUE(test::wait_until([&] {
        d.draw();
        return !app.export_page->counting;
    })) << "the counts never came";
    EXPECT_TRUE(d.shows("Watchlists"));
    app.export_page->saved_to = file.string();
    d.draw();
    EXPECT_TRUE(d.shows("Show in folder"));

    // This window does not hold the workspace: another one does.
    app.app_lock.reset();
    d.click("Import");
    auto preview = core::preview_import(file);
    ASSERT_TRUE(preview) << preview.error().text();
    show_import_preview(*app.export_page, file.string(), std::move(*preview));
    d.draw();
    EXPECT_TRUE(d.shows(kOtherWindow));
    d.click("Import and restart");
    EXPECT_FALSE(app.export_page->staging);
}

TEST(ExportImportPage, ADroppedFileOpensItsPreview) {
    AppHarness h;
    App& app = *h.app;
    app.shell.settings_page = kExportImportPage;
    test::TempDir src;
    const auto file = exported_file(src, "dropped.orvantis");
    PageDriver d(h, 2000.0f);
    d.draw();
    app.dropped_files = {file.string(), (src / "second.orvantis").string()};
    d.draw();
    app.dropped_files.clear();
    ASSERT_TRUE(test::wait_until([&] {
        d.draw();
        return app.export_page->preview.has_value() || app.export_page->notice.has_value();
    })) << "the preview never came";
    ASSERT_TRUE(app.export_page->preview) << *app.export_page->notice;
    EXPECT_EQ(app.export_page->import_path, file.string());
    EXPECT_TRUE(d.shows("Import from dropped.orvantis"));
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
