// The per-symbol drawings store: writes by revision, the settling wait while
// a drawing is selected, other charts of the symbol, failures and a restart.
#include "app/active_symbol.hpp"
#include "app/app.hpp"
#include "app/chart_slot.hpp"
#include "app/layouts/current_layout_state.hpp"
#include "app/drawings_store.hpp"
#include "app/main/main.hpp"
#include "app/notes/notes_state.hpp"
#include "app/save_now.hpp"
#include "base/diag.hpp"
#include "app/chart/mod/drawing_doc.hpp"
#include "core/settings.hpp"
#include "core/workspace.hpp"
#include "data/bar_cache.hpp"
#include "tests/support/app_end.hpp"
#include "tests/support/failing_writes.hpp"
#include "tests/support/headless_frame.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <limits>

namespace orv::app {
namespace {

using Clock = std::chrono::steady_clock;

// Runs the app on a real workspace in a temporary directory. The store's calls take the present
// time as an argument, so tests pass `t0` plus some seconds and never sleep through a waiting
// time.
struct DrawingsStore : ::testing::Test {
    // Declared first so that it is destroyed last: the log, the workspace and the app below all
    // use files in it.
    test::TempDir dir;
    ::orv::test::LogPathScope log_here{dir / "log"};
    ::orv::test::AppEndScope app_end;
    test::HeadlessFrame frames{{800, 600}};
    // The app is created on this workspace, so it has to outlive the app. TearDown drops the app
    // first, and the order of the members would do the same.
    std::optional<core::Workspace> slot;
    std::unique_ptr<App> app;
    Clock::time_point t0 = Clock::now();

    void SetUp() override { open(); }
    void TearDown() override { app.reset(); }
    void open() {
        // Reads whatever the directory holds, so calling open() again after dropping the app is a
        // restart: only what reached the disk comes back.
        auto ws = core::load_workspace(dir.path());
        ASSERT_TRUE(ws) << ws.error().text();
        slot = std::move(*ws);
        CreationContext context{frames.ui(), frames.fonts(), nullptr};
        auto made = create_app(context, slot, dir.path(), true);
        ASSERT_TRUE(made) << (made ? "" : made.error());
        // Ownership passes from the pointer create_app returned to `app`, which holds it as the
        // concrete type so the tests can reach its state.
        app.reset(static_cast<App*>(made->release()));
    }
    Chart& chart() { return app->active_slot.chart; }
    // Follows the order an edit needs: the undo snapshot before the list changes, or it would hold
    // the new list, and the revision after it. The store compares revisions, so a change without a
    // new one would not be written.
    void draw(std::uint64_t id) {
        Drawing d;
        d.id = id;
        d.pts = {{1'700'000'000'000, 100.5}};
        push_drawings_undo(chart());
        chart().drawings.push_back(d);
        ++chart().drawings_revision;
    }
    std::string symbol() { return chart().symbol.id; }
    // The writer's outcomes taken in as the frame takes them, at `now`.
    void written(Clock::time_point now) { ASSERT_TRUE(finish_workspace_writes(*app, now)); }
};

TEST_F(DrawingsStore, AChangedListIsWrittenOnceAndAnEmptiedListDeletesTheRow) {
    draw(1);
    drawings_store_write(store_write_for_tests(), *app, false, t0);
    // The write is only handed over by the call above. The workspace's table shows the row once
    // the outcome has been taken in, so each check of it comes after this.
    written(t0);
    ASSERT_TRUE(app->workspace.drawings.contains(symbol()));
    // A search that starts and ends at position 0, so it tests how the row begins.
    EXPECT_EQ(app->workspace.drawings[symbol()].rfind(R"([{"id":1,"tool":"TrendLine")", 0), 0u);
    app->workspace.drawings[symbol()] = "marker";  // an unchanged revision writes nothing
    drawings_store_write(store_write_for_tests(), *app, false, t0);
    written(t0);
    EXPECT_EQ(app->workspace.drawings[symbol()], "marker");
    push_drawings_undo(chart());
    chart().drawings.clear();
    ++chart().drawings_revision;
    drawings_store_write(store_write_for_tests(), *app, false, t0);
    written(t0);
    // An emptied list removes the row and doesn't leave an empty array behind.
    EXPECT_FALSE(app->workspace.drawings.contains(symbol()));
}

TEST_F(DrawingsStore, WhileADrawingIsSelectedAFrameWriteWaitsTwoSecondsAfterTheLayoutSave) {
    struct Case {
        const char* name;
        bool selected;
        double saved_ago;  // seconds before now; negative: in the future
        bool forced;
        bool written;
    };
    // The wait applies only to an unforced write with a drawing selected. Its end is inclusive:
    // 1.9 s after the save is too early and exactly 2 s is enough. A save time one second ahead
    // gives an elapsed time of -1 s, which is under two, so the write waits.
    const Case cases[] = {
        {"nothing selected", false, 0.5, false, true},
        {"selected, saved 1.9 s ago", true, 1.9, false, false},
        {"selected, saved 2 s ago", true, 2.0, false, true},
        {"selected, save time in the future", true, -1.0, false, false},
        {"selected, forced", true, 0.1, true, true},
    };
    std::uint64_t id = 0;
    for (const Case& c : cases) {
        // Each case needs a new revision of its own, or the store would have nothing to write and
        // the waiting rows would pass for the wrong reason.
        draw(++id);
        app->active_slot.ui.selected_drawing = c.selected ? std::optional<std::uint64_t>(1) : std::nullopt;
        app->layout.last_autosave_at =
            t0 - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(c.saved_ago));
        // Takes away the row an earlier case left, so its presence afterwards tells of this case's
        // write alone.
        app->workspace.drawings.erase(symbol());
        drawings_store_write(store_write_for_tests(), *app, c.forced, t0);
        written(t0);
        EXPECT_EQ(app->workspace.drawings.contains(symbol()), c.written) << c.name;
        // A write put off leaves the saved revision behind the chart's, and that difference is
        // what makes a later call write the list after all.
        EXPECT_EQ(app->active_slot.drawings_saved_revision == chart().drawings_revision, c.written) << c.name;
    }
}

TEST_F(DrawingsStore, OtherChartsOfTheSymbolGetTheListAndLoseTheirUndo) {
    app->chart_slots.resize(3);
    ChartSlot same;
    same.chart = new_chart(0, chart().symbol, 1, core::TimeUnit::Hour);
    // A single entry of history, there to be lost. The old steps would lead back to lists that no
    // longer belong with the one the chart receives.
    same.chart.undo.push_back({});
    ChartSlot other;
    other.chart = new_chart(0, core::Symbol{.id = "binance:btcusdt"}, 1, core::TimeUnit::Hour);
    app->chart_slots[1] = std::move(same);
    app->chart_slots[2] = std::move(other);
    draw(1);
    // There is no written() after this: the other charts get the list within the call itself,
    // before the writer has reported back.
    drawings_store_write(store_write_for_tests(), *app, false, t0);
    ASSERT_EQ(app->chart_slots[1]->chart.drawings.size(), 1u);
    EXPECT_TRUE(app->chart_slots[1]->chart.undo.empty());
    // The receiving chart counts as saved at its new revision, so it doesn't write the same list a
    // second time.
    EXPECT_EQ(app->chart_slots[1]->drawings_saved_revision, app->chart_slots[1]->chart.drawings_revision);
    EXPECT_TRUE(app->chart_slots[2]->chart.drawings.empty());  // ids differing in case are other symbols
    // A chart whose list is already equal keeps its undo history.
    app->chart_slots[1]->chart.undo.push_back({});
    // A new revision over an unchanged list. The store goes through its write again, and only the
    // comparison of the lists keeps the other chart from having its history cleared.
    ++chart().drawings_revision;
    drawings_store_write(store_write_for_tests(), *app, false, t0);
    EXPECT_EQ(app->chart_slots[1]->chart.undo.size(), 1u);
}

TEST_F(DrawingsStore, ARefusedWriteIsNotedOnceRetriedAndReportedAtExitWhenItNeverGoesThrough) {
    // With the table gone, each write of a drawings row fails in the database itself with "no such
    // table", a text the log, the notice and the exit report can then be searched for.
    ASSERT_TRUE(app->workspace.db(store_write_for_tests()).exec("DROP TABLE drawings"));
    draw(1);
    drawings_store_write(store_write_for_tests(), *app, true, t0);
    written(t0);
    // The workspace's table stays as it was when a write is refused, so it never claims a row the
    // database doesn't have.
    EXPECT_FALSE(app->workspace.drawings.contains(symbol()));
    std::ifstream in(dir / "log");
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("couldn't save drawings: "), std::string::npos) << log;
    EXPECT_NE(log.find("no such table"), std::string::npos) << log;
    // The user is told once, not at every retry of a run of failures.
    draw(2);
    // Two more failures follow the first: this newer list at once, and its retry six seconds on.
    // They belong to the same run, so the count of notices stays at one.
    drawings_store_write(store_write_for_tests(), *app, true, t0);
    written(t0);
    drawings_store_retry(store_write_for_tests(), *app, false, t0 + std::chrono::seconds(6));
    written(t0 + std::chrono::seconds(6));
    const auto told = [&] {
        return std::ranges::count_if(app->notes.list,
                                     [](const Notice& n) { return n.title == "Couldn't save the drawings"; });
    };
    EXPECT_EQ(told(), 1);
    EXPECT_NE(app->notes.list.front().body.find("no such table"), std::string::npos);
    // Still refused at exit: the user learns which symbol's drawings were not written.
    const std::string lost = drawings_left_unsaved(*app);
    EXPECT_NE(lost.find(symbol()), std::string::npos) << lost;
    EXPECT_NE(lost.find("no such table"), std::string::npos) << lost;
    // Once the database takes writes again, the waiting list is written without another edit.
    ASSERT_TRUE(app->workspace.db(store_write_for_tests())
                    .exec("CREATE TABLE drawings (symbol TEXT PRIMARY KEY, json TEXT NOT NULL)"));
    // The table is back, so this write could succeed. That it isn't tried shows that the retry
    // time decides: the last failure was at 6 s, and the call at 12 s is late enough.
    drawings_store_retry(store_write_for_tests(), *app, false, t0 + std::chrono::seconds(1));
    written(t0 + std::chrono::seconds(1));
    EXPECT_FALSE(app->workspace.drawings.contains(symbol()));  // not before its retry time
    drawings_store_retry(store_write_for_tests(), *app, false, t0 + std::chrono::seconds(12));
    written(t0 + std::chrono::seconds(12));
    ASSERT_TRUE(app->workspace.drawings.contains(symbol()));
    // Both drawings are in the row although the first was refused on its own before the second was
    // made: what waits is the symbol's latest list.
    EXPECT_EQ(stored_drawings_from_json(app->workspace.drawings[symbol()])->drawings.size(), 2u);
    EXPECT_EQ(drawings_left_unsaved(*app), "");
}

TEST_F(DrawingsStore, AListWaitingForItsRetryIsWhatTheSymbolShowsAfterASwitch) {
    // No row can be written or found for the symbol, so after the switch away and back the drawing
    // can only come from the list still waiting to be saved.
    ASSERT_TRUE(app->workspace.db(store_write_for_tests()).exec("DROP TABLE drawings"));
    const std::string first = symbol();
    draw(1);
    set_chart_symbol(store_write_for_tests(), *app, core::Symbol{.id = "NASDAQ:AAPL", .kind = core::AssetClass::Stock});
    // Coming back loads the symbol's list anew, as the chart showed another symbol in between.
    set_chart_symbol(store_write_for_tests(), *app, core::Symbol{.id = first, .kind = core::AssetClass::Crypto});
    ASSERT_EQ(chart().drawings.size(), 1u);
    EXPECT_EQ(chart().drawings[0].id, 1u);
}

// Ten stored records, one of a tool this version doesn't know.
std::string ten_records_one_unknown() {
    // Ids run from 1 to 10 and only the fourth record names a tool that doesn't exist. The rest of
    // it is well formed, so its tool is the sole reason it can't be read.
    std::string text = "[";
    for (int i = 1; i <= 10; ++i) {
        if (i > 1) text += ',';
        const char* tool = i == 4 ? "NoSuchTool" : "HorizontalLine";
        text += R"({"id":)" + std::to_string(i) + R"(,"tool":")" + tool +
                R"(","pts":[{"t":1700000000000,"p":100.5}],"style":{}})";
    }
    return text + "]";
}

TEST_F(DrawingsStore, AnUnreadableRecordIsKeptWithTheReadableOnesAndTheUserIsToldOnce) {
    const std::string stored = ten_records_one_unknown();
    // Put straight into the workspace's table, where drawings_store_read looks for the symbol's
    // row.
    app->workspace.drawings[symbol()] = stored;
    drawings_store_read(*app);
    ASSERT_EQ(chart().drawings.size(), 9u) << app->notes.list.size();
    // Forcing lifts the wait for a selection but not the check of the revision. Loading alone
    // therefore doesn't rewrite a row, even one that was read only in part.
    drawings_store_write(store_write_for_tests(), *app, true, t0);  // nothing changed: the row stays byte for byte
    EXPECT_EQ(app->workspace.drawings[symbol()], stored);
    // A second read of the same row meets the same unknown record, and the count below shows that
    // it brings no second notice.
    drawings_store_read(*app);
    const auto told = [&] {
        return std::ranges::count_if(app->notes.list,
                                     [](const Notice& n) { return n.title == "Some drawings couldn't be read"; });
    };
    EXPECT_EQ(told(), 1);
    // The next drawing is stored with the nine and the unknown record, unchanged.
    draw(11);
    drawings_store_write(store_write_for_tests(), *app, true, t0);
    written(t0);
    const std::string& row = app->workspace.drawings[symbol()];
    // The record is found with its text exactly as stored, so whatever could be understood by
    // something that knows the tool is still all there.
    EXPECT_NE(row.find(R"({"id":4,"tool":"NoSuchTool","pts":[{"t":1700000000000,"p":100.5}],"style":{}})"),
              std::string::npos)
        << row;
    auto again = stored_drawings_from_json(row);
    ASSERT_TRUE(again);
    // Nine read before plus the one just drawn; the unknown record is counted apart, in `kept`.
    EXPECT_EQ(again->drawings.size(), 10u);
    EXPECT_EQ(again->kept.size(), 1u);
    // Removing every readable drawing still keeps the row with the unknown one.
    push_drawings_undo(chart());
    // A list emptied this way would normally delete the row. The kept record prevents that here,
    // as deleting it would lose a drawing the user was never shown.
    chart().drawings.clear();
    ++chart().drawings_revision;
    drawings_store_write(store_write_for_tests(), *app, true, t0);
    written(t0);
    EXPECT_EQ(app->workspace.drawings[symbol()],
              R"([{"id":4,"tool":"NoSuchTool","pts":[{"t":1700000000000,"p":100.5}],"style":{}}])");
}

// A stored row (as an import or another version wrote it) whose ids repeat,
// are 0 or sit at the largest id loads with ids each drawing has alone, and
// the next drawing made takes a free one.
TEST_F(DrawingsStore, StoredIdsThatRepeatOrSitAtTheLargestLoadUniqueAndTheNextIsFree) {
    const std::string top = std::to_string(std::numeric_limits<std::uint64_t>::max());
    const std::string below = std::to_string(std::numeric_limits<std::uint64_t>::max() - 1);
    // The first holder of an id keeps it, and a repeat or a 0 gets the next free one. Three
    // records with 7 load as 7, 8 and 9, and the next is 10. After the largest id the search
    // starts again from 1, so the largest stored twice loads as itself and 1, and the next is 2.
    const struct {
        const char* what;
        std::vector<std::string> ids;  // as stored
        std::vector<std::uint64_t> loaded;
        std::uint64_t next;
    } cases[] = {
        {"one below the largest",
         {below},
         {std::numeric_limits<std::uint64_t>::max() - 1},
         std::numeric_limits<std::uint64_t>::max()},
        {"the largest twice", {top, top}, {std::numeric_limits<std::uint64_t>::max(), 1}, 2},
        {"a repeated id", {"7", "7", "7"}, {7, 8, 9}, 10},
        {"id 0 and the largest", {"0", top}, {1, std::numeric_limits<std::uint64_t>::max()}, 2},
    };
    for (const auto& c : cases) {
        std::string text = "[";
        for (const std::string& id : c.ids)
            text += (text.size() > 1 ? "," : "") + std::string(R"({"id":)") + id +
                    R"(,"tool":"HorizontalLine","pts":[{"t":1700000000000,"p":100.5}],"style":{}})";
        app->workspace.drawings[symbol()] = text + "]";
        // Forgets the ids handed out for the case before, which would otherwise push this one's
        // new ids higher.
        chart().last_drawing_id = 0;
        drawings_store_read(*app);
        std::vector<std::uint64_t> loaded;
        for (const Drawing& d : chart().drawings) loaded.push_back(d.id);
        EXPECT_EQ(loaded, c.loaded) << c.what;
        // Asked after loading, so the answer has to take account of the ids given out while
        // reading as well as those stored.
        EXPECT_EQ(new_drawing_id(chart()), c.next) << c.what;
    }
}

// Reading writes nothing: the row is held until the frame's apply phase keeps
// it aside, and no drawing drawn before that replaces it.
TEST_F(DrawingsStore, ARowThatIsNoListIsSetAsideBeforeTheNextDrawingReplacesIt) {
    // Broken off inside the first record, so there is no list here from which single records could
    // be saved, unlike the row with one unknown tool.
    const std::string damaged = R"([{"id":1,"tool":"HorizontalLine","pts":[)";
    app->workspace.drawings[symbol()] = damaged;
    drawings_store_read(*app);
    EXPECT_TRUE(chart().drawings.empty());
    const std::string key = "drawings_" + symbol() + ".bad";
    // Nothing has been put aside yet: the read only marks the row as held.
    EXPECT_EQ(core::get_setting(app->workspace, key).value_or(std::nullopt), std::nullopt);
    draw(4);
    // Even a forced write leaves a held row alone. Were the drawing written now, the damaged text
    // would be gone before a copy of it existed.
    drawings_store_write(store_write_for_tests(), *app, true, t0);
    written(t0);
    EXPECT_EQ(app->workspace.drawings[symbol()], damaged);
    // Copies the row's text unchanged into the settings under the key above and tells the user
    // that key. From here on the row may be replaced.
    keep_held_drawings_aside(store_write_for_tests(), *app);
    EXPECT_EQ(core::get_setting(app->workspace, key).value_or(std::nullopt), std::optional<std::string>(damaged));
    ASSERT_EQ(app->notes.list.size(), 1u);
    EXPECT_NE(app->notes.list.front().body.find(key), std::string::npos) << app->notes.list.front().body;
    draw(5);
    // Both ways to a write are taken, the new list's and the waiting one's. Drawing 4, made while
    // the row was held, comes first in the result, so holding the row cost no drawing.
    drawings_store_write(store_write_for_tests(), *app, true, t0);
    drawings_store_retry(store_write_for_tests(), *app, true, t0);
    written(t0);
    EXPECT_EQ(app->workspace.drawings[symbol()].rfind(R"([{"id":4,)", 0), 0u);
    EXPECT_NE(app->workspace.drawings[symbol()].find(R"({"id":5,)"), std::string::npos);
}

TEST_F(DrawingsStore, DrawingsSurviveARestart) {
    draw(1);
    draw(7);
    const std::string first = symbol();
    // The first symbol's two drawings haven't been passed to the store by the test, so leaving the
    // symbol has to see to their saving.
    set_chart_symbol(store_write_for_tests(), *app, core::Symbol{.id = "NASDAQ:AAPL", .kind = core::AssetClass::Stock});
    draw(2);
    // The last drawing is saved by nothing before this. The exit has to come ahead of dropping the
    // app, while there is still an app to write from.
    app->on_exit();
    app.reset();
    open();
    ASSERT_TRUE(app->workspace.drawings.contains(first));
    ASSERT_TRUE(app->workspace.drawings.contains("NASDAQ:AAPL"));
    set_chart_symbol(store_write_for_tests(), *app, core::Symbol{.id = first, .kind = core::AssetClass::Crypto});
    ASSERT_EQ(chart().drawings.size(), 2u);
    EXPECT_EQ(chart().drawings[1].id, 7u);
    EXPECT_DOUBLE_EQ(chart().drawings[1].pts[0].p, 100.5);
    // The undo history isn't stored, so a loaded list starts without one.
    EXPECT_TRUE(chart().undo.empty());
}

// The writer's own connection refuses each of its writes in turn, as a full
// disk would: every refusal is told, the list is tried again, and nothing
// drawn is lost, neither once the write goes through nor after a restart.
TEST_F(DrawingsStore, EachRefusedWriteOfTheWriterIsToldRetriedAndLosesNoDrawing) {
    // Counting from the next write, the writer's connection refuses its n-th
    // (`plant` = n); each write is one row, and the one after it goes through.
    auto plant = std::make_shared<std::atomic<int>>(0);
    // These three are shared between the test and the function the writer runs, hence shared
    // pointers and atomics: the function holds its own share and may run on another thread than
    // the checks.
    auto writes = std::make_shared<std::atomic<int>>(0);
    auto planted = std::make_shared<std::atomic<bool>>(true);
    app->workspace_writer = std::make_unique<WorkspaceWriter>(
        [dir = app->workspace.dir, plant, writes, planted] {
            // `refused` and `since` live in the function and last from one call to the next, which
            // is why it is mutable. It runs once for each write, ahead of it.
            return workspace_row_store(dir, [plant, writes, planted, refused = 0, since = 0](core::Db& db) mutable {
                // Takes the plan and clears it in one step, so a number set by the test is used
                // for one run of failures only.
                if (const int n = plant->exchange(0)) {
                    if (!::orv::test::fail_nth_write(db, n)) planted->store(false);
                    refused = n;
                    since = 0;
                }
                // With n = 2, the first two calls bring `since` to 1 and 2, and the second write
                // is refused. The third call makes it 3, which is past 2, so the failures stop
                // before that write.
                if (refused && ++since > refused) {
                    ::orv::test::stop_failing_writes(db);
                    refused = 0;
                }
                ++*writes;
            });
        },
        nullptr);
    Clock::time_point now = t0;
    // Three drawings, each written as it is made and retried when its retry time has come.
    const auto draw_three = [&](std::uint64_t first_id) {
        for (std::uint64_t id = first_id; id < first_id + 3; ++id) {
            draw(id);
            drawings_store_write(store_write_for_tests(), *app, true, now);
            written(now);
            // Six seconds bring a refused write to its retry time. When nothing was refused, the
            // retry has nothing to do and adds no write.
            now += std::chrono::seconds(6);
            drawings_store_retry(store_write_for_tests(), *app, false, now);
            written(now);
        }
    };
    const auto told = [&] {
        return std::ranges::count_if(app->notes.list,
                                     [](const Notice& n) { return n.title == "Couldn't save the drawings"; });
    };
    const std::string symbols[] = {"NASDAQ:AAPL", "NASDAQ:MSFT", "NASDAQ:TSLA", "NASDAQ:AMZN"};
    set_chart_symbol(store_write_for_tests(), *app, core::Symbol{.id = symbols[0], .kind = core::AssetClass::Stock});
    draw_three(1);
    // The run without failures tells how many writes there are to refuse, here one for each
    // drawing. The loop below then refuses each in turn. Requiring 3 also keeps `symbols[n]`
    // inside its four entries.
    const int made = writes->load();
    ASSERT_EQ(made, 3);
    ASSERT_EQ(told(), 0);
    for (int n = 1; n <= made; ++n) {
        SCOPED_TRACE("write " + std::to_string(n));
        // A fresh symbol for each round, so its row and its drawings begin empty and the count of
        // three at the end is this round's own.
        set_chart_symbol(store_write_for_tests(), *app,
                         core::Symbol{.id = symbols[n], .kind = core::AssetClass::Stock});
        // Clears the notices of earlier rounds, so that the count of one belongs to this refusal.
        app->notes.list.clear();
        plant->store(n);
        draw_three(1);
        EXPECT_EQ(told(), 1);
        EXPECT_NE(app->notes.list.front().body.find(::orv::test::kPlantedWriteFailure), std::string::npos);
        EXPECT_EQ(drawings_left_unsaved(*app), "");
        ASSERT_TRUE(app->workspace.drawings.contains(symbols[n]));
        EXPECT_EQ(stored_drawings_from_json(app->workspace.drawings[symbols[n]])->drawings.size(), 3u);
    }
    EXPECT_TRUE(planted->load()) << "the writer's connection took no planted failure";
    app->on_exit();
    app.reset();
    open();
    // Goes over all four symbols, the one without failures included, reading them from the disk
    // through the new app. The ids 1, 2 and 3 in order show that nothing was dropped, doubled or
    // renumbered on the way.
    for (const std::string& symbol : symbols) {
        SCOPED_TRACE(symbol);
        set_chart_symbol(store_write_for_tests(), *app, core::Symbol{.id = symbol, .kind = core::AssetClass::Stock});
        ASSERT_EQ(chart().drawings.size(), 3u);
        for (std::uint64_t i = 0; i < 3; ++i) EXPECT_EQ(chart().drawings[i].id, i + 1);
    }
}

}  // namespace
}  // namespace orv::app
