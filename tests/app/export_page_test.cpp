/*
 * Checks workspace export and import through the core calls and through the settings page, which
 * is driven by drawing frames and clicking on visible text. The common path fills a workspace,
 * exports it to a file, reads that file into a preview, stages chosen sections as a pending import
 * and applies them to a workspace database. Page tests choose the page, draw it, act, and then
 * keep drawing until background work has left its result on the page. Failures arrive in the
 * page's notice, so waits end on a notice as well as on success, and the asserts that follow tell
 * the two apart.
 */
#include "tests/app/settings_driver.hpp"

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "tests/support/hang.hpp"

#include "data/json.hpp"

#include "app/transfer/export_page.hpp"
#include "app/transfer/import_readers.hpp"
#include "app/screener/screen_setup_doc.hpp"
#include "app/still/still_scene.hpp"
#include "app/watchlists/watchlists_doc.hpp"
#include "app/watchlists/watchlists_state.hpp"
#include "app/steps/steps.hpp"
#include "app/lab/lab_app.hpp"
#include "app/notes/notes_state.hpp"
#include "core/settings.hpp"
#include "app/lab/lab_setup.hpp"
#include "app/screener/screener_app.hpp"
#include "app/screener/screen_state.hpp"
#include "core/export/archive.hpp"
#include "core/export/merge.hpp"
#include "core/export/pending.hpp"
#include "core/export/preview.hpp"
#include "engine/indices/index_def.hpp"
#include "engine/lab/lab_setup.hpp"
#include "tests/core/workspace_export_fixture.hpp"
#include "tests/agent/fake_program.hpp"
#include "tests/support/file_text.hpp"
#include "tests/support/free_port.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/store_write.hpp"

namespace orv::app {
namespace {

using testing_util::AppHarness;

using PageDriver = testing_util::SettingsDriver;

// Makes an SQL string literal by wrapping the text in single quotes and doubling each single quote
// inside it: it's becomes 'it''s'. JSON can then be put into the statements below whatever
// apostrophes it holds, and an empty text becomes '' and not a missing value.
std::string quoted_sql(std::string_view text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// The filled workspace with the documents the program's loaders read written
// by the program itself, then the lab and screener setups given.
void fill_loadable_workspace(const std::filesystem::path& folder, std::string_view lab, std::string_view screener) {
    // The rows have to exist before the statements below run: an UPDATE that matches no row
    // succeeds without a word, and the setups given would then never reach the workspace.
    core::export_test::fill_workspace(folder);
    auto db = core::open_workspace_db(folder);
    // A failed ASSERT returns from this helper only. The calling test goes on, with the failure
    // already recorded.
    ASSERT_TRUE(db);
    core::Symbol apple;
    apple.id = "NASDAQ:AAPL";
    const std::string list = watchlist_items_to_json({WatchlistItem{apple}});
    engine::indices::IndexDef index;
    index.ticker = "IDX";
    // The watchlists UPDATE has no WHERE, so each list of the filled workspace gets the same
    // one-symbol text, while the settings are changed by key. The number of lists stays what the
    // fixture made it.
    core::export_test::exec_or_fail(
        *db, "UPDATE watchlists SET json = " + quoted_sql(list) + ";" + "UPDATE settings SET value = " +
                 quoted_sql(engine::indices::index_defs_to_json({&index, 1})) + " WHERE key = 'custom_indices';" +
                 "UPDATE settings SET value = " + quoted_sql(lab) + " WHERE key = 'lab';" +
                 "UPDATE settings SET value = " + quoted_sql(screener) + " WHERE key = 'screener';");
}

// An export of a filled workspace, written into `dir`.
std::filesystem::path exported_file(const test::TempDir& dir, std::string_view name) {
    // The workspace and the exported file share one directory, so `dir` must outlive the use of
    // the returned path. Default lab and screener setups are written by their own serializers,
    // which keeps unreadable settings out of the ordinary tests.
    fill_loadable_workspace(dir.path(), engine::lab_setup_json(engine::LabSetup{}), screen_setup_text(ScreenSetup{}));
    const auto file = dir / name;
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns a path. On failure the path still comes back and the caller's own preview check
    // fails next.
    EXPECT_TRUE(core::export_workspace(dir.path(), core::all_sections, file));
    return file;
}

// A lab and a screener setup this computer will not read (JSON their loaders
// refuse, text that is not JSON, an empty text) travel as they are stored:
// the preview says so and leaves them unticked, and an import that names them
// brings them in as they arrived with every other section; the window's
// readers then say so in words, keep the text aside and lose nothing else.
TEST(ImportPreview, SetupsThisComputerCannotReadComeInAsTheyAreAndAreSaidSo) {
    struct Case {
        const char* what;
        std::string lab, screener;
    };
    // The last two cases swap the texts, so both the lab and the screener are tried with an empty
    // text and with one that is not JSON. In the first case both texts are well-formed but
    // refused: the screener's names the key tf twice.
    const Case cases[] = {
        {"JSON their loaders refuse", R"({"mode":"Sideways"})", R"({"tf":"1D","tf":"1W"})"},
        {"text that is not JSON, and an empty one", "not json", ""},
        {"an empty text, and text that is not JSON", "", "not json"},
    };
    auto setting = [](const std::filesystem::path& ws, std::string_view key) {
        auto db = core::open_workspace_db(ws);
        if (!db) return std::string("<no db>");
        auto v = core::get_setting_on(*db, key);
        return v && *v ? **v : std::string("<none>");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases mean something only while both loaders refuse these texts. If a loader came to
        // accept one, the test would stop here and not fail later on a missing warning.
        ASSERT_FALSE(engine::read_lab_setup_text(c.lab));
        ASSERT_FALSE(read_screen_setup(c.screener));
        // Fresh directories for each case, so no setting or pending import of one case is found by
        // the next.
        test::TempDir src, target;
        fill_loadable_workspace(src.path(), c.lab, c.screener);
        const auto file = src / "bad.orvantis";
        const auto exported = core::export_workspace(src.path(), core::all_sections, file);
        ASSERT_TRUE(exported) << exported.error().text();

        auto preview = core::preview_import(file, &import_loader_problem);
        ASSERT_TRUE(preview) << preview.error().text();
        // An unreadable setup has to be a warning and not a problem: the section stays importable,
        // it just isn't ticked for the user.
        EXPECT_TRUE(preview->problems.empty());
        ASSERT_TRUE(preview->warnings.contains(core::Section::Lab));
        ASSERT_TRUE(preview->warnings.contains(core::Section::Screener));
        // Only the fixed ends of the sentence are compared, here the start and for the screener
        // the end. The reason between the brackets differs from case to case.
        EXPECT_TRUE(preview->warnings.at(core::Section::Lab)
                        .starts_with("This computer can't read the strategy lab settings in that file ("))
            << preview->warnings.at(core::Section::Lab);
        EXPECT_TRUE(preview->warnings.at(core::Section::Screener)
                        .ends_with("). Imported, they are kept aside and the defaults are used."));
        // True when the preview counts exactly one item for the section. An unreadable setup is
        // still counted, since its text is in the file.
        const auto counted = [&](core::Section s) {
            return std::ranges::find(preview->counts, std::pair{s, std::uint64_t{1}}) != preview->counts.end();
        };
        EXPECT_TRUE(counted(core::Section::Lab));
        EXPECT_TRUE(counted(core::Section::Screener));
        ExportImportPage page;
        // The page takes the preview over by move, so everything read from `preview` itself has to
        // come before this call. From here on the ticks on the page are what is checked.
        show_import_preview(page, file.string(), std::move(*preview));
        EXPECT_FALSE(page.ticked[static_cast<std::size_t>(core::Section::Lab)]);
        EXPECT_FALSE(page.ticked[static_cast<std::size_t>(core::Section::Screener)]);
        EXPECT_TRUE(page.ticked[static_cast<std::size_t>(core::Section::Watchlists)]);

        // Named all the same, they come in as they arrived, and so does the rest.
        const std::filesystem::path ws = target / "ws";
        // Makes the target workspace's database before anything is staged for it. The handle is
        // only tested and not kept, so this statement leaves no connection behind.
        ASSERT_TRUE(core::open_workspace_db(ws));
        // Names the sections directly, as if the user had ticked the two that the preview left
        // unticked.
        ASSERT_TRUE(core::stage_import(
            ws, file, core::StageChoice{{core::Section::Watchlists, core::Section::Screener, core::Section::Lab}}));
        // Staging only records the import; this call carries it out and leaves its outcome as JSON
        // in the import_result setting.
        core::apply_pending_import(ws, &import_loader_problem);
        // With exceptions turned off, text that is not JSON gives a discarded value. The is_object
        // check then fails and prints the text, where a throw would end the test without showing
        // it.
        const auto outcome = nlohmann::json::parse(setting(ws, "import_result"), nullptr, false);
        ASSERT_TRUE(outcome.is_object()) << setting(ws, "import_result");
        EXPECT_TRUE(outcome["error"].is_null()) << setting(ws, "import_result");
        EXPECT_EQ(setting(ws, "lab"), c.lab.empty() ? "" : c.lab);
        EXPECT_EQ(setting(ws, "screener"), c.screener);
        EXPECT_NE(setting(ws, "watchlist_id"), "<none>");

        // The window's readers say so, keep the text aside, and the imported lists are there.
        const ::orv::test::AppEndScope app_end;
        test::HeadlessFrame frames{{800, 600}};
        // Declared before `app`, as the frames are, so it is destroyed after it. The application
        // is created over this slot and has to be gone before the slot is.
        std::optional<core::Workspace> slot;
        CreationContext context{frames.ui(), frames.fonts(), nullptr};
        auto made = create_app(context, slot, ws, true);
        ASSERT_TRUE(made);
        // release() gives up ownership of the created object, and the new pointer takes it over as
        // an App. From here on `app` alone deletes it.
        std::unique_ptr<App> app(static_cast<App*>(made->release()));
        // Taken before the two reads, so that the count below covers just the notes they add: one
        // for the lab and one for the screener.
        const std::size_t notes = app->notes.list.size();
        read_lab_setup(store_write_for_tests(), lab_context(*app));
        poll_screener(store_write_for_tests(), screener_context(*app));
        ASSERT_EQ(app->notes.list.size(), notes + 2);
        std::string said;
        for (const auto& n : app->notes.list) said += n.title + ": " + n.body + "\n";
        EXPECT_NE(said.find("The saved lab setup couldn't be read ("), std::string::npos) << said;
        EXPECT_NE(said.find("Your screener setup couldn't be read"), std::string::npos) << said;
        // The expected value is an optional that holds the text. For an empty text that is a
        // present "", which differs from no setting at all, so even an empty setup must be kept
        // aside.
        EXPECT_EQ(core::get_setting(app->workspace, engine::kLabSettingAside).value(),
                  std::optional<std::string>(c.lab));
        EXPECT_EQ(core::get_setting(app->workspace, "screener.bad").value(), std::optional<std::string>(c.screener));
        EXPECT_EQ(app->lab, lab_setup_default());
        EXPECT_EQ(app->screener.setup, screen_setup_default());
        ASSERT_FALSE(app->watchlists.lists.empty());
        // A watchlist item is a variant, so get_if passes over items that are not symbols. Finding
        // the one symbol written by the fixture shows that the lists came through beside the two
        // refused setups.
        EXPECT_TRUE(std::ranges::any_of(app->watchlists.lists, [](const Watchlist& l) {
            return std::ranges::any_of(l.items, [](const WatchlistItem& i) {
                const auto* symbol = std::get_if<core::Symbol>(&i);
                return symbol && symbol->id == "NASDAQ:AAPL";
            });
        }));
    }
}

// The fault this guards: one watchlist or custom index this computer's
// loaders can't read refused the whole import. That record alone is left
// out, the preview and the outcome name it, and the rest comes in.
TEST(ImportPreview, AnUnreadableWatchlistOrIndexIsLeftOutAloneAndNamed) {
    test::TempDir src, target;
    fill_loadable_workspace(src.path(), engine::lab_setup_json(engine::LabSetup{}), screen_setup_text(ScreenSetup{}));
    {
        // The block ends the connection's life before the export opens the same workspace.
        auto db = core::open_workspace_db(src.path());
        ASSERT_TRUE(db);
        // '$[#]' is SQLite's path for the place after the last array element. The stored array of
        // one index becomes that index followed by the number 5, which is no index definition;
        // hence "the custom index number 2" below, counted from one.
        core::export_test::exec_or_fail(
            *db, R"(INSERT INTO watchlists (id, pos, name, json) VALUES (50, 9, 'Odd', '[{"nonsense":1}]');)"
                 "UPDATE settings SET value = json_insert(value, '$[#]', 5) WHERE key = 'custom_indices';");
    }
    const auto file = src / "odd.orvantis";
    ASSERT_TRUE(core::export_workspace(src.path(), core::all_sections, file));

    auto preview = core::preview_import(file, &import_loader_problem);
    ASSERT_TRUE(preview) << preview.error().text();
    for (const core::Section s : {core::Section::Watchlists, core::Section::Indices}) {
        // The streamed text is evaluated only when the check fails, that is when the section has
        // an entry. On success `at` is not reached, and so cannot throw for the missing key.
        EXPECT_FALSE(preview->problems.contains(s)) << preview->problems.at(s);
        ASSERT_TRUE(preview->warnings.contains(s));
    }
    EXPECT_NE(preview->warnings.at(core::Section::Watchlists).find("the watchlist \"Odd\""), std::string::npos)
        << preview->warnings.at(core::Section::Watchlists);
    EXPECT_NE(preview->warnings.at(core::Section::Indices).find("the custom index number 2"), std::string::npos)
        << preview->warnings.at(core::Section::Indices);

    const std::filesystem::path ws = target / "ws";
    ASSERT_TRUE(core::open_workspace_db(ws));
    ASSERT_TRUE(core::stage_import(ws, file, core::StageChoice{{core::Section::Watchlists, core::Section::Indices}}));
    core::apply_pending_import(ws, &import_loader_problem);
    auto db = core::open_workspace_db(ws);
    ASSERT_TRUE(db);
    const auto outcome =
        nlohmann::json::parse(core::get_setting_on(*db, "import_result")->value_or(""), nullptr, false);
    // The same error field that is null after a full import holds a sentence here, though the
    // import did go through. A text in it therefore doesn't mean that nothing came in, which is
    // why its opening words are checked next.
    ASSERT_TRUE(outcome.is_object() && outcome["error"].is_string());
    const std::string said = outcome["error"];
    EXPECT_TRUE(said.starts_with("Everything else came in")) << said;
    EXPECT_NE(said.find("the watchlist \"Odd\""), std::string::npos) << said;
    EXPECT_NE(said.find("the custom index number 2"), std::string::npos) << said;
    // Gives the first column of the first row. A statement that doesn't prepare, or that has no
    // row, fails the EXPECT and the test goes on to the comparison.
    const auto text = [&](const std::string& sql) {
        auto stmt = core::Statement::prepare(*db, sql);
        EXPECT_TRUE(stmt && stmt->step().value_or(false));
        return stmt ? stmt->column_text(0) : std::string();
    };
    EXPECT_EQ(text("SELECT count(*) FROM watchlists WHERE name = 'Odd'"), "0");
    // Joins the JSON of all lists into one text, so the check doesn't depend on which row holds
    // the readable list or on the order of rows.
    EXPECT_NE(text("SELECT group_concat(json) FROM watchlists").find("NASDAQ:AAPL"), std::string::npos);
    // The readable index has to survive although it shared one stored array with the bad element:
    // the array is filtered and not dropped whole.
    EXPECT_NE(core::get_setting_on(*db, "custom_indices")->value_or("").find("IDX"), std::string::npos);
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
    // A value-initialised array is all false, so this is "none of the eleven sections". A new
    // section changes the array's size and must be added here and to the staged list below.
    EXPECT_EQ(app.export_page->include, (std::array<bool, 11>{}));
    d.click("Select all");
    EXPECT_TRUE(
        std::all_of(app.export_page->include.begin(), app.export_page->include.end(), [](bool b) { return b; }));
    d.click("Import");
    EXPECT_TRUE(d.shows("Choose file"));

    // The preview is read here and handed to the page, which leaves out the file chooser and the
    // wait for a background read. What follows tests the page from the shown preview on.
    auto preview = core::preview_import(file, &import_loader_problem);
    ASSERT_TRUE(preview) << preview.error().text();
    show_import_preview(*app.export_page, file.string(), std::move(*preview));
    d.draw();
    EXPECT_TRUE(d.shows("Watchlists (2)"));
    EXPECT_TRUE(d.shows("Also send this computer's alerts to 42"));
    d.click("Import and restart");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The staging ends in one of two ways, close_window on success or a notice on failure. Drawing
    // in the loop lets the page take up the result, and the deadline turns a staging that never
    // reports into a failure and not a hang.
    while (!app.export_page->close_window && !app.export_page->notice && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        d.draw();
    }
    // The notice is checked first, so a failed staging shows its own message and not the vaguer
    // "never reported".
    ASSERT_FALSE(app.export_page->notice) << *app.export_page->notice;
    ASSERT_TRUE(app.export_page->close_window) << "the staging never reported";
    EXPECT_TRUE(app.restart);
    EXPECT_TRUE(core::import_is_pending(app.workspace.dir));
    // Compares the raw text, so the order of the keys and of the sections counts too. The
    // comparison stops after the opening quote of the backup value, whose content is left open.
    const std::string staged = core::export_test::read_file(core::pending_import_path(app.workspace.dir));
    EXPECT_TRUE(staged.starts_with(R"({"items":["watchlists","layouts","drawings","templates","favorites","alerts",)"
                                   R"("indices","paper","scripts","screener","lab"],"mode":"Merge","backup":")"))
        << staged;
    // The offer to send alerts on was shown but not clicked, so the staged text must not mention
    // delivery.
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
        // The scene text reads "transfer:review:" or "transfer:import-now:" followed by the file's
        // path. The string is a temporary, so its c_str() is good only until this call returns.
        apply_still_scene(store_write_for_tests(), app,
                          ("transfer:" + std::string(step) + ":" + file.string()).c_str());
        ASSERT_EQ(app.shell.settings_page, kExportImportPage);
        PageDriver d(h, 2000.0f);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // For "review" a preview with no reading or staging under way is the end. For "import-now"
        // a preview is only a step on the way, so the wait goes on until the window is to close or
        // a notice appears.
        auto settled = [&] {
            const ExportImportPage& p = *app.export_page;
            return p.notice || p.close_window || (p.preview && !p.reading && !p.staging && step == "review");
        };
        while (!settled() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            d.draw();
        }
        ASSERT_FALSE(app.export_page->notice) << *app.export_page->notice;
        // Asked again because the loop also ends at the deadline, without the page having settled.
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
    // The counts are worked out away from the frame, so each try draws once and then looks whether
    // the page is still counting.
    ASSERT_TRUE(test::wait_until([&] {
        d.draw();
        return !app.export_page->counting;
    })) << "the counts never came";
    EXPECT_TRUE(d.shows("Watchlists"));
    // Set by hand, so the button can be checked without running an export.
    app.export_page->saved_to = file.string();
    d.draw();
    EXPECT_TRUE(d.shows("Show in folder"));

    // This window does not hold the workspace: another one does.
    app.app_lock.reset();
    d.click("Import");
    auto preview = core::preview_import(file, &import_loader_problem);
    ASSERT_TRUE(preview) << preview.error().text();
    show_import_preview(*app.export_page, file.string(), std::move(*preview));
    d.draw();
    EXPECT_TRUE(d.shows(kOtherWindow));
    d.click("Import and restart");
    // Checked right after the click: with the lock gone, the button must not start a staging at
    // all.
    EXPECT_FALSE(app.export_page->staging);
}

// The counts beside the sections are those of what is on screen: a new
// workspace's watchlist and its open layout count before anything was saved.
TEST(ExportImportPage, TheCountsHoldWhatIsOnScreen) {
    AppHarness h;
    App& app = *h.app;
    // Without a list on screen the first count below would have nothing to show, so this is
    // checked before the page is opened.
    ASSERT_FALSE(app.watchlists.lists.empty());
    app.shell.settings_page = kExportImportPage;
    PageDriver d(h, 2000.0f);
    d.draw();
    ASSERT_TRUE(test::wait_until([&] {
        d.draw();
        return !app.export_page->counting;
    })) << "the counts never came";
    const auto& counts = app.export_page->counts;
    // Lower bounds and not exact numbers: the point is that unsaved content counts at all, not how
    // many lists or layouts a new workspace starts with.
    EXPECT_GE(counts[std::size_t(core::Section::Watchlists)], 1u) << "the watchlist on screen is not counted";
    EXPECT_GE(counts[std::size_t(core::Section::Layouts)], 1u) << "the open layout is not counted";
}

// The desktop's file chooser as the page finds it on the search path: it
// prints the path it is given; ORVANTIS_HEADLESS is cleared meanwhile.
struct FakeChooser {
    // Has to stay the first member: members are built in order of declaration and the search path
    // below uses this directory. They are destroyed in reverse, so the environment scopes end
    // before the directory goes.
    test::TempDir bin;
    // The fake's directory comes first, so it is found ahead of a real zenity. getenv gives null
    // when PATH is unset, and a std::string must not be built from null, hence the empty text.
    test::EnvScope search_path{"PATH", bin.path().string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "")};
    test::EnvScope shown{"ORVANTIS_HEADLESS", std::nullopt};
    // The script adds its arguments as one line to the file "runs" and prints `prints` with a
    // newline as its answer. Each start adds a line, and the path need not exist for the program
    // to print it.
    explicit FakeChooser(const std::filesystem::path& prints) {
        agent::test_support::write_fake_program(
            bin.path(), "zenity",
            "echo \"$*\" >> '" + (bin / "runs").string() + "'\nprintf '%s\\n' '" + prints.string() + "'");
    }
    std::string runs() { return test::read_all(bin / "runs"); }
};

// The import side's two source cards: "Choose file" opens the desktop's
// chooser and previews what it gives, "Cancel" on the preview brings the cards
// back and deletes a received file, "Receive" takes the page over.
TEST(ExportImportPage, TheSourceCardsChooseAFileOrReceiveOne) {
    AppHarness h;
    App& app = *h.app;
    app.shell.settings_page = kExportImportPage;
    test::TempDir src;
    const auto file = exported_file(src, "mine.orvantis");
    PageDriver d(h, 2000.0f);
    d.draw();
    d.click("Import");
    for (const char* text : {"From a file", "From another device", "Choose file", "Receive"})
        EXPECT_TRUE(d.shows(text)) << text;
    {
        // The block keeps the fake in place until the preview or a notice has come, and takes it
        // off the search path before the rest of the test.
        FakeChooser chooser(file);
        d.click("Choose file");
        ASSERT_TRUE(test::wait_until([&] {
            d.draw();
            return app.export_page->preview.has_value() || app.export_page->notice.has_value();
        })) << "the preview never came";
        ASSERT_TRUE(app.export_page->preview) << *app.export_page->notice;
        EXPECT_TRUE(chooser.runs().starts_with("--file-selection --title=Import")) << chooser.runs();
    }
    d.draw();
    EXPECT_TRUE(d.shows("Import from mine.orvantis"));
    EXPECT_FALSE(d.shows("From a file"));  // the preview takes the side's place
    const auto incoming = core::incoming_transfer_path(app.workspace.dir);
    // Puts a file where a received export would lie. Only its existence matters, so the text
    // needn't be an export; the preview on screen came from another file, and Cancel must delete
    // this one all the same.
    core::export_test::write_file(incoming, "received");
    d.click("Cancel");
    d.draw();
    EXPECT_FALSE(app.export_page->preview);
    EXPECT_FALSE(std::filesystem::exists(incoming));
    EXPECT_TRUE(d.shows("From a file"));

    // Unattended, the chooser is never started.
    {
        const test::EnvScope unattended("ORVANTIS_HEADLESS", "1");
        // The real environment is back by now, so the variable alone has to keep a chooser from
        // starting.
        d.click("Choose file");
        EXPECT_FALSE(app.export_page->choosing_import);
    }

    d.click("Receive");
    ASSERT_TRUE(app.export_page->receiving);
    d.draw();
    EXPECT_TRUE(d.shows("Enter the code from your other device"));
}

TEST(ExportImportPage, TheSourceCardsStandSideBySideFromAWidthOf460) {
    // The two widths stand on either side of the switch. At 459 the cards are stacked, the second
    // starting at 20 + 158 + 12 = 190. At 460 each is (460 - 12) / 2 = 224 wide, the second
    // running from 10 + 224 + 12 = 246 to 470.
    for (const float width : {459.0f, 460.0f}) {
        const auto [file, device] = source_card_rects({10.0f, 20.0f}, width);
        EXPECT_EQ(file.min.x, 10.0f);
        EXPECT_EQ(file.min.y, 20.0f);
        EXPECT_EQ(file.height(), 158.0f);
        EXPECT_EQ(device.height(), 158.0f);
        if (width < 460.0f) {
            EXPECT_EQ(file.width(), width);
            EXPECT_EQ(device.min.x, 10.0f);
            EXPECT_EQ(device.min.y, file.max.y + 12.0f);
        } else {
            EXPECT_EQ(file.width(), (width - 12.0f) / 2.0f);
            EXPECT_EQ(device.min.y, 20.0f);
            EXPECT_EQ(device.min.x, file.max.x + 12.0f);
            EXPECT_EQ(device.max.x, 10.0f + width);
        }
    }
}

// Clicks the last text `text` drawn: the export button, not the tab of that name.
void click_last(PageDriver& d, AppHarness& h, std::string_view text) {
    std::optional<Rect> last;
    // Later matches overwrite earlier ones, so the last one drawn remains. The shapes come from
    // frames already drawn, so draw the page before calling this.
    for (const auto& shape : d.painter.shapes())
        if (shape.kind == RecordingPainter::Kind::Text && shape.text == text) last = shape.rect;
    ASSERT_TRUE(last) << text;
    testing_util::click_at(h.frames, last->center(), [&] { d.draw(); });
}

// A link or a pipe in the scripts folder, and a file larger than a script can
// be, are left out of an export; the page says which, under where it went.
TEST(ExportImportPage, AnExportSaysOnThePageWhichScriptsItLeftOut) {
    AppHarness h;
    App& app = *h.app;
    app.shell.settings_page = kExportImportPage;
    const std::filesystem::path scripts = app.workspace.dir / "scripts";
    core::export_test::write_file(scripts / "kept.pine", "//@version=6\nindicator(\"k\")\n");
    // Lies outside the scripts folder, so it is not a script of its own; it is there only for the
    // link to point at.
    core::export_test::write_file(app.workspace.dir / "elsewhere.pine", "secret");
    std::filesystem::create_symlink(app.workspace.dir / "elsewhere.pine", scripts / "linked.pine");
    const auto target = h.dir / "out" / "mine.orvantis";
    std::filesystem::create_directories(target.parent_path());
    PageDriver d(h, 2000.0f);
    d.draw();
    // Lives to the end of the test, because both exports ask the chooser for a target and get the
    // same path.
    FakeChooser chooser(target);
    auto exported = [&] {
        return test::wait_until([&] {
            d.draw();
            return app.export_page->saved_to.has_value() || app.export_page->notice.has_value();
        });
    };
    click_last(d, h, "Export");
    ASSERT_TRUE(exported()) << "the export never ended";
    ASSERT_TRUE(app.export_page->saved_to) << *app.export_page->notice;
    EXPECT_TRUE(std::filesystem::exists(target));
    d.draw();
    const std::string warning = "This script isn't in the export: linked.pine (a link).";
    EXPECT_TRUE(d.shows(warning)) << "no word of the link";
    // A new export forgets what the last one left out, and says it again when it ends.
    click_last(d, h, "Export");
    // Checked before the wait, so it is the click that must empty the list, not the end of the
    // second export.
    EXPECT_TRUE(app.export_page->left_out.empty());
    EXPECT_FALSE(d.shows(warning));
    ASSERT_TRUE(exported()) << "the second export never ended";
    d.draw();
    EXPECT_TRUE(d.shows(warning));
}

// A send offers the same export: while the other device is awaited its panel
// names what the other device will not get, by the same rule for many names,
// between the waiting line and Cancel. Cancelled, the page says nothing of it.
TEST(ExportImportPage, ASendSaysOnItsPanelWhichScriptsTheOtherDeviceWillNotGet) {
    AppHarness h;
    App& app = *h.app;
    app.shell.settings_page = kExportImportPage;
    const std::filesystem::path scripts = app.workspace.dir / "scripts";
    core::export_test::write_file(scripts / "kept.pine", "//@version=6\nindicator(\"k\")\n");
    core::export_test::write_file(app.workspace.dir / "elsewhere.pine", "secret");
    for (const char* name : {"a.pine", "b.pine", "c.pine"})
        std::filesystem::create_symlink(app.workspace.dir / "elsewhere.pine", scripts / name);
    // Opening a pipe for plain reading blocks until someone opens it for writing, and nobody does
    // here. If the export read it like an ordinary file, the send would not get ready.
    ASSERT_EQ(::mkfifo((scripts / "d.pine").c_str(), 0600), 0);
    PageDriver d(h, 2000.0f);
    d.draw();
    ASSERT_TRUE(app.export_page);
    // A port of its own, so a real transfer elsewhere on the machine is never met.
    app.export_page->port = test::free_tcp_udp_port();
    d.click("Send to another device");
    ASSERT_TRUE(app.export_page->sending) << "the send did not start";
    // Ends on ready, on failure or when the send is gone. The two asserts after it tell these
    // apart, and the second prints the failure's message.
    ASSERT_TRUE(test::wait_until([&] {
        d.draw();
        return !app.export_page->sending || app.export_page->sending->state.kind == SendState::Kind::Waiting ||
               app.export_page->sending->state.kind == SendState::Kind::Failed;
    })) << "the send never got ready";
    ASSERT_TRUE(app.export_page->sending);
    ASSERT_EQ(app.export_page->sending->state.kind, SendState::Kind::Waiting)
        << app.export_page->sending->state.message;
    d.draw();
    // Four entries are left out, three links and the pipe. Three are named and the fourth is
    // counted: 4 - 3 = 1 more.
    const std::string warning =
        "These scripts aren't in the export: a.pine (a link), b.pine (a link), c.pine (a link) and 1 more.";
    const auto line = testing_util::text_rect(d.painter, warning);
    ASSERT_TRUE(line) << "no word of what the other device will not get";
    const auto waiting = testing_util::text_rect(d.painter, "Waiting for the other device");
    const auto cancel = testing_util::text_rect(d.painter, "Cancel");
    ASSERT_TRUE(waiting && cancel);
    // y grows downwards, so a larger min.y means below: the warning starts under the waiting line
    // and ends above Cancel, without touching either.
    EXPECT_GT(line->min.y, waiting->max.y);
    EXPECT_LT(line->max.y, cancel->min.y);
    d.click("Cancel");
    EXPECT_FALSE(app.export_page->sending);
    d.draw();
    EXPECT_TRUE(d.shows("Send to another device"));
    EXPECT_FALSE(d.shows(warning));
}

TEST(ExportImportPage, TheLeftOutWarningNamesAFewAndCountsTheRest) {
    using L = core::LeftOutScript;
    // Covers the edges of the wording: nothing left out gives no text at all, one script takes the
    // singular, two are both named, and of five the first three are named and 5 - 3 = 2 counted.
    // Names come in the order given.
    const struct {
        std::vector<L> left_out;
        std::optional<std::string> text;
    } cases[] = {
        {{}, std::nullopt},
        {{{"a.py", "a link"}}, "This script isn't in the export: a.py (a link)."},
        {{{"a.py", "a link"}, {"b.pine", "not a regular file"}},
         "These scripts aren't in the export: a.py (a link), b.pine (not a regular file)."},
        {{{"a", "x"}, {"b", "x"}, {"c", "x"}, {"d", "x"}, {"e", "x"}},
         "These scripts aren't in the export: a (x), b (x), c (x) and 2 more."},
    };
    for (const auto& c : cases) EXPECT_EQ(left_out_warning(c.left_out), c.text);
}

TEST(ExportImportPage, ADroppedFileOpensItsPreview) {
    AppHarness h;
    App& app = *h.app;
    app.shell.settings_page = kExportImportPage;
    test::TempDir src;
    const auto file = exported_file(src, "dropped.orvantis");
    PageDriver d(h, 2000.0f);
    d.draw();
    // Two files are dropped at once and only the first is to be opened. The second path is never
    // written, so taking it would end in a notice or a different import path.
    app.dropped_files = {file.string(), (src / "second.orvantis").string()};
    d.draw();
    // The drop belongs to the one frame just drawn. Left in place, it would be seen again by each
    // draw of the wait below.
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
    const auto file = exported_file(src, "outgoing.orvantis");

    const std::uint16_t port = test::free_tcp_udp_port();
    // Shared with the sender's thread, which is told through it to stop. The shared pointer keeps
    // the flag alive for as long as either side holds it.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // The receiver looks for the sender once: it is asked only once the sender listens.
    using SendKind = data::transfer::SendEvent::Kind;
    auto listening = std::make_shared<std::atomic<int>>(0);  // 1 listening, -1 failed
    data::transfer::SendSessionArgs args;
    // Holds its own reference to `listening`, which is atomic because the sender's loop runs on
    // another thread. A failure is noted only while the value is still 0, so one that follows
    // Ready doesn't take the 1 back.
    args.post = [listening](data::transfer::SendEvent e) {
        if (e.kind == SendKind::Ready) listening->store(1);
        if (e.kind == SendKind::Failed && listening->load() == 0) listening->store(-1);
    };
    args.outgoing = file;
    args.code = "907113";
    args.device_name = "Desk";
    args.port = port;
    args.cancel = cancel;
    // No one is announced to; the receiver is given the sender's address by hand further down,
    // which keeps the transfer on this machine.
    args.announce_to = std::vector<data::transfer::Ipv4Endpoint>{};
    // The arguments are moved into the thread's lambda and from there into the loop. The lambda is
    // mutable because a captured value can't be moved from otherwise.
    std::thread sender([args = std::move(args)]() mutable { data::transfer::send_session_loop(std::move(args)); });
    // False both when the wait runs out, with the value still 0, and when the sender failed, with
    // -1.
    const bool ready = test::wait_until([&] { return listening->load() != 0; }) && listening->load() == 1;
    // The thread has to be joined before the ASSERT below may return: destroying a joinable
    // std::thread ends the whole program, and the other tests with it.
    if (!ready) {
        cancel->store(true);
        sender.join();
    }
    ASSERT_TRUE(ready) << "the sender never listened on " << port;

    PageDriver d{h};
    d.draw();
    d.click("Import");
    d.click("Receive");
    ASSERT_TRUE(app.export_page->receiving);
    d.draw();
    EXPECT_TRUE(d.shows("Enter the code from your other device"));
    // Set before the code is typed, since the sixth digit starts the search and the address must
    // be known by then.
    app.export_page->receiving->address = "127.0.0.1:" + std::to_string(port);
    d.draw();
    d.draw();
    h.frames.type("90 71-13");  // pasted with spaces and a dash: only the digits stay
    d.draw();
    // Three ends are possible: a preview, a notice, or an error on the receiving panel. The last
    // keeps a refused transfer from being waited on until the time runs out.
    const bool arrived = test::wait_until([&] {
        d.draw();
        return app.export_page->preview.has_value() || app.export_page->notice.has_value() ||
               (app.export_page->receiving && app.export_page->receiving->error);
    });
    // As above, the sender is stopped and joined before the first ASSERT that could leave the
    // test.
    cancel->store(true);
    sender.join();
    ASSERT_TRUE(arrived);
    ASSERT_FALSE(app.export_page->notice) << *app.export_page->notice;
    ASSERT_FALSE(app.export_page->receiving)
        << data::transfer::receive_failure_text(*app.export_page->receiving->error);
    d.draw();
    // The title bears the device name given to the sender, not outgoing.orvantis. The count of two
    // below is the same as in the preview read straight from such a file, so the lists came across
    // whole.
    EXPECT_TRUE(d.shows("Import from Desk"));
    EXPECT_TRUE(d.shows("Watchlists (2)"));
}

}  // namespace
}  // namespace orv::app
