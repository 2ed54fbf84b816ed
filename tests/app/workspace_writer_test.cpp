// The workspace writer: writes happen on its thread while the caller goes
// on, each row's writes keep their order, waiting writes of a row shrink to
// the newest, refusals come back as outcomes, and the App's three large rows
// (drawings, paper accounts, editor drafts) go through it without losing any.
#include "app/active_symbol.hpp"
#include "app/chart/mod/drawing_doc.hpp"
#include "app/drawings_store.hpp"
#include "app/editor/drafts.hpp"
#include "app/frame.hpp"
#include "app/notes/notes_state.hpp"
#include "app/paper/paper_ops.hpp"
#include "app/save_now.hpp"
#include "core/settings.hpp"
#include "core/workspace.hpp"
#include "engine/paper/paper_doc.hpp"
#include "tests/app/app_test_util.hpp"
#include "app/chart_slot.hpp"
#include "app/editor/editor_state.hpp"
#include "app/paper/paper_state.hpp"
#include "app/workspace_writer.hpp"
#include "tests/app/workspace_writer_util.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace orv::app {
namespace {

using testing_util::AppHarness;
using testing_util::WriteGate;

// The writer shares the text with its caller across threads, so it is handed over as a pointer to
// a string that can't be changed.
auto shared_row_text(std::string s) { return std::make_shared<const std::string>(std::move(s)); }

// A writer whose store holds each write at the gate until let_through. The lambda copies the
// shared pointer, so the gate lives as long as the writer may use it. The null is the callback
// that wakes the window, which these tests don't need.
std::unique_ptr<WorkspaceWriter> gated_writer(const std::shared_ptr<WriteGate>& gate) {
    return std::make_unique<WorkspaceWriter>(
        [gate] { return std::make_unique<testing_util::GatedRowStore>(gate, nullptr); }, nullptr);
}

TEST(WorkspaceWriter, WritesOnItsOwnThreadWhileTheCallerGoesOnAndOfWaitingWritesOfARowOnlyTheNewest) {
    auto gate = std::make_shared<WriteGate>();
    auto writer = gated_writer(gate);
    writer->put(store_write_for_tests(), StoredRow::Setting, "a", shared_row_text("a1"));
    // The rest depends on this wait: until the writer has taken a1, a2 could replace it in the
    // queue and a1 would not be stored at all.
    ASSERT_TRUE(gate->wait_arrived(1)) << "the writer took the first write";
    // The first write is held at the gate: the caller hands over more and reads them back.
    writer->put(store_write_for_tests(), StoredRow::Setting, "a", shared_row_text("a2"));
    // The same key in another table is another row, so the a3 below must replace a2 and leave this
    // one alone.
    writer->put(store_write_for_tests(), StoredRow::Drawings, "a", shared_row_text("other table"));
    writer->put(store_write_for_tests(), StoredRow::Setting, "a", shared_row_text("a3"));
    ASSERT_NE(writer->pending(StoredRow::Setting, "a"), nullptr);
    EXPECT_EQ(*writer->pending(StoredRow::Setting, "a"), "a3");
    EXPECT_EQ(*writer->pending(StoredRow::Drawings, "a"), "other table");
    EXPECT_EQ(writer->pending(StoredRow::Setting, "b"), nullptr);
    // With no time to wait, flush reports that writes are still open, and take has no outcome to
    // give yet.
    EXPECT_FALSE(writer->flush(std::chrono::milliseconds(0)));
    EXPECT_TRUE(writer->take().empty());
    gate->let_through();
    ASSERT_TRUE(writer->flush());
    const auto seen = gate->seen();
    // Four writes were handed over and three reach the store. a3 comes after the write to the
    // other table, although the a2 it replaced had been handed over before that one.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].text, "a1");
    EXPECT_EQ(seen[1].text, "other table");
    EXPECT_EQ(seen[2].text, "a3") << "a2 was still waiting when a3 came";
    for (const auto& s : seen) EXPECT_EQ(s.thread, "workspace-writer");
    const std::vector<RowWritten> out = writer->take();
    ASSERT_EQ(out.size(), 3u);
    // By the time a1 was written, a newer text for its row had been handed over, so its outcome
    // doesn't speak for the row's latest state.
    EXPECT_FALSE(out[0].newest);
    EXPECT_TRUE(out[1].newest);
    EXPECT_TRUE(out[2].newest);
    for (const RowWritten& w : out) EXPECT_TRUE(w.result);
    EXPECT_EQ(writer->pending(StoredRow::Setting, "a"), nullptr) << "the newest came back";
}

TEST(WorkspaceWriter, TheWritesOfEachRowReachTheStoreInTheOrderTheyWereHandedOver) {
    auto gate = std::make_shared<WriteGate>();
    // The gate is open from the start, so the writer runs against the caller and some writes may
    // be replaced while they wait. How many is up to timing; the checks below hold for any number.
    gate->let_through();
    auto writer = gated_writer(gate);
    std::map<std::string, std::string> last;
    for (int i = 0; i < 2000; ++i) {
        // i * 7 modulo 5 goes through all five keys in turn: 0, 2, 4, 1, 3.
        const std::string key = "k" + std::to_string((i * 7) % 5);
        last[key] = std::to_string(i);
        writer->put(store_write_for_tests(), StoredRow::Setting, key, shared_row_text(last[key]));
    }
    ASSERT_TRUE(writer->flush());
    std::map<std::string, std::uint64_t> seq;
    std::map<std::string, std::string> stored;
    for (const auto& s : gate->seen()) {
        // A key seen for the first time compares with 0, the map's default value, so sequence
        // numbers have to start above 0.
        EXPECT_GT(s.seq, seq[s.key]) << s.key;
        seq[s.key] = s.seq;
        stored[s.key] = s.text;
    }
    EXPECT_EQ(stored, last);
    std::size_t newest = 0;
    for (const RowWritten& w : writer->take()) newest += w.newest ? 1 : 0;
    // One outcome for each of the five keys is the newest, however many older writes of that key
    // were stored.
    EXPECT_EQ(newest, last.size());
}

// The workspace's own store, on a real database that fails under it.
TEST(WorkspaceWriter, ADatabaseThatFailsUnderTheWriterComesBackAsTheOutcome) {
    struct Case {
        const char* name;
        // Damages the database through the test's own workspace, after the writer has stored one
        // row.
        void (*fault)(core::Workspace& ws);
        const char* words;
    };
    const Case cases[] = {
        {"the table is dropped",
         [](core::Workspace& ws) { ASSERT_TRUE(ws.db(store_write_for_tests()).exec("DROP TABLE drawings")); },
         "no such table"},
        {"the database file is removed",
         [](core::Workspace& ws) {
             // SQLite keeps its write-ahead log and shared memory in files beside the database, so
             // all three are removed.
             for (const char* suffix : {"", "-wal", "-shm"})
                 std::filesystem::remove(ws.dir / (std::string(core::workspace_db_name) + suffix));
         },
         "unable to open"},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        auto ws = core::load_workspace(dir.path());
        ASSERT_TRUE(ws) << ws.error().text();
        // Given a directory, the writer works on the same database that ws has open.
        WorkspaceWriter writer(dir.path(), nullptr);
        // A first write that succeeds shows that the refusal further down comes from the fault and
        // not from the setup.
        writer.put(store_write_for_tests(), StoredRow::Drawings, "X:A", shared_row_text("[]"));
        ASSERT_TRUE(writer.flush()) << c.name;
        auto first = writer.take();
        ASSERT_EQ(first.size(), 1u) << c.name;
        EXPECT_TRUE(first[0].result) << c.name << ": " << first[0].result.error().text();
        c.fault(*ws);
        writer.put(store_write_for_tests(), StoredRow::Drawings, "X:A", shared_row_text("[1]"));
        // flush tells that the writes are finished, not that they succeeded. It returns true for a
        // refused one too, and the failure is found in the outcome.
        ASSERT_TRUE(writer.flush()) << c.name;
        auto second = writer.take();
        ASSERT_EQ(second.size(), 1u) << c.name;
        ASSERT_FALSE(second[0].result) << c.name;
        EXPECT_NE(second[0].result.error().text().find(c.words), std::string::npos)
            << c.name << ": " << second[0].result.error().text();
        EXPECT_TRUE(second[0].newest);
        EXPECT_EQ(*second[0].write.text, "[1]") << "the text comes back for a retry";
    }
}

// The writer wakes the window only for an outcome it shows: a refusal, and
// every outcome while a refusal is outstanding (a success then clears the
// notice). A write that went as the ones before waits for the next frame.
TEST(WorkspaceWriter, OnlyARefusalOrItsEndWakesTheWindow) {
    // One write: whether the store refuses it, its row, and how many times it should wake the
    // window.
    struct Step {
        bool refused;
        const char* key;
        int wakes;
    };
    // The third write is refused and wakes. The fourth succeeds for X:B but wakes too, since X:A
    // is still refused. The fifth stores X:A, which ends the refusal and wakes once more, so the
    // sixth is an ordinary success again and stays quiet.
    const Step steps[] = {
        {false, "X:A", 0}, {false, "X:A", 0}, {true, "X:A", 1}, {false, "X:B", 1}, {false, "X:A", 1}, {false, "X:A", 0},
    };
    // Shared and atomic because the test sets it while the store reads it on the writer's thread.
    auto refuse = std::make_shared<std::atomic<bool>>(false);
    // Declared before the writer so that it is destroyed after it; the writer's callback counts
    // into it by reference.
    std::atomic<int> wakes{0};
    WorkspaceWriter writer([refuse] { return std::make_unique<testing_util::RefusingRowStore>(refuse, nullptr); },
                           [&wakes] { ++wakes; });
    int step = 0;
    for (const Step& s : steps) {
        refuse->store(s.refused);
        const int before = wakes.load();
        writer.put(store_write_for_tests(), StoredRow::Drawings, s.key, shared_row_text("[]"));
        ASSERT_TRUE(writer.flush());
        const auto taken = writer.take();
        ASSERT_EQ(taken.size(), 1u);
        EXPECT_EQ(bool(taken[0].result), !s.refused) << "step " << step;
        EXPECT_EQ(wakes.load() - before, s.wakes) << "step " << step;
        ++step;
    }
}

TEST(WorkspaceWriter, AWriteHandedOverAfterTheCloseIsRefusedAtOnce) {
    auto gate = std::make_shared<WriteGate>();
    gate->let_through();
    auto writer = gated_writer(gate);
    writer->close();
    // With the thread ended there is nobody left to carry out a write, so put has to produce the
    // outcome itself. That is why a flush with no waiting time succeeds below.
    ASSERT_TRUE(writer->wait_ended());
    writer->put(store_write_for_tests(), StoredRow::Setting, "late", shared_row_text("x"));
    ASSERT_TRUE(writer->flush(std::chrono::milliseconds(0)));
    const auto out = writer->take();
    ASSERT_EQ(out.size(), 1u);
    ASSERT_FALSE(out[0].result);
    EXPECT_EQ(out[0].result.error().text(), "the workspace was already closed");
    // The late write didn't reach the store.
    EXPECT_TRUE(gate->seen().empty());
}

// Adds a drawing with a single point straight to the chart's list. Nothing else marks the list as
// changed, so the revision is raised by hand.
void draw_for_writer(Chart& chart, std::uint64_t id) {
    Drawing d;
    d.id = id;
    d.pts = {{1'700'000'000'000, 100.5}};
    chart.drawings.push_back(d);
    ++chart.drawings_revision;
}

// Asks the database itself and not the copy in ws.drawings, so a test can tell what is stored from
// what is just in memory. A failed statement and a missing row both come back as nullopt.
std::optional<std::string> stored_drawings_row(core::Workspace& ws, const std::string& symbol) {
    auto stmt = core::Statement::prepare(ws.db(store_write_for_tests()), "SELECT json FROM drawings WHERE symbol = ?1");
    if (!stmt) return std::nullopt;
    stmt->bind(1, symbol);
    auto row = stmt->step();
    // The first test is for an error of the step, the second for a step that found no row.
    if (!row || !*row) return std::nullopt;
    return stmt->column_text(0);
}

// Runs whole App frames without a window. Finished writes are taken in during a frame, so a test
// that waits for an outcome has to keep calling this.
void run_app_frames(AppHarness& h, int n) {
    for (int i = 0; i < n; ++i) {
        h.frames.begin_frame();
        WindowFrame frame{h.frames.ui(), h.frames.fonts(), 1440, 900};
        run_frame(*h.app, frame, nullptr);
        h.frames.end_frame();
    }
}

TEST(WorkspaceWrites, FramesGoOnWhileTheDrawingsAreWrittenAndTheSymbolShowsItsNewestListMeanwhile) {
    AppHarness h;
    App& app = *h.app;
    auto gate = testing_util::gate_writes(app);
    const std::string symbol = app.active_slot.chart.symbol.id;
    draw_for_writer(app.active_slot.chart, 1);
    drawings_store_write(store_write_for_tests(), app, true);
    // The first write is now held at the gate, so the second one has to wait behind it.
    ASSERT_TRUE(gate->wait_arrived(1));
    draw_for_writer(app.active_slot.chart, 2);
    drawings_store_write(store_write_for_tests(), app, true);
    // Returning from these frames is the check: if a frame waited for the writer it would hang
    // here, because the gate is still shut.
    run_app_frames(h, 3);
    // Away and back while both writes wait: the chart reads the newer one.
    set_chart_symbol(store_write_for_tests(), app, core::Symbol{.id = "NASDAQ:AAPL", .kind = core::AssetClass::Stock});
    // Shows that the chart really let go of its drawings, so that the two found after coming back
    // were read again.
    EXPECT_TRUE(app.active_slot.chart.drawings.empty());
    set_chart_symbol(store_write_for_tests(), app, core::Symbol{.id = symbol, .kind = core::AssetClass::Crypto});
    // Both drawings are there while the workspace has no row for the symbol, so they can have come
    // only from the text still waiting in the writer.
    ASSERT_EQ(app.active_slot.chart.drawings.size(), 2u);
    EXPECT_FALSE(app.workspace.drawings.contains(symbol)) << "nothing is stored yet";
    gate->let_through();
    // The outcome is taken in by a frame, so each try runs one before it asks whether the row is
    // still pending.
    ASSERT_TRUE(test::wait_until([&] {
        run_app_frames(h, 1);
        return !app.workspace_writer->pending(StoredRow::Drawings, symbol);
    }));
    ASSERT_TRUE(app.workspace.drawings.contains(symbol));
    const auto row = stored_drawings_row(app.workspace, symbol);
    ASSERT_TRUE(row);
    // The copy in memory was brought up to date with the same text that went to the database.
    EXPECT_EQ(*row, app.workspace.drawings[symbol]);
    EXPECT_EQ(stored_drawings_from_json(*row)->drawings.size(), 2u);
    // Read back once written, from the stored row.
    set_chart_symbol(store_write_for_tests(), app, core::Symbol{.id = "NASDAQ:AAPL", .kind = core::AssetClass::Stock});
    set_chart_symbol(store_write_for_tests(), app, core::Symbol{.id = symbol, .kind = core::AssetClass::Crypto});
    EXPECT_EQ(app.active_slot.chart.drawings.size(), 2u);
}

// A big picture inline, so that the writes are still under way when the App goes.
std::string big_picture_drawings() {
    std::string text = R"([{"id":1,"tool":"HorizontalLine","pts":[{"t":1700000000000,"p":100.5}],"style":{},"note":")";
    // 2 << 20 is 2,097,152 characters, 2 MiB.
    text.append(2u << 20, 'A');
    return text + "\"}]";
}

TEST(WorkspaceWrites, EveryWriteHandedOverIsOnTheDiskWhenTheAppGoesRightAfter) {
    AppHarness h;
    std::string symbol;
    // Threads detached after this mark are looked for once the App is gone.
    const base::DetachMark before = base::detach_mark();
    {
        App& app = *h.app;
        symbol = app.active_slot.chart.symbol.id;
        auto gate = testing_util::gate_writes(app);
        draw_for_writer(app.active_slot.chart, 1);
        drawings_store_write(store_write_for_tests(), app, true);
        app.workspace_writer->put(store_write_for_tests(), StoredRow::Drawings, "X:BIG",
                                  std::make_shared<const std::string>(big_picture_drawings()));
        app.paper.active.name = "Kept at the end";
        ASSERT_TRUE(paper_store_json(store_write_for_tests(), app));
        EditorDoc doc;
        doc.path = "kept.pine";
        doc.text = "plot(close)\n";
        app.editor.docs.push_back(doc);
        keep_editor_drafts(store_write_for_tests(), app.editor, *app.workspace_writer);
        // From here on at least one write is under way and held, so the App can't have finished
        // its writes before it is destroyed.
        ASSERT_TRUE(gate->wait_arrived(1));
        // Let through while the App is going.
        base::NamedThread opener("test-gate", [gate] {
            // The pause gives the reset below time to start while the gate is shut.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            gate->let_through();
        });
        // Destroying the App waits for its writes, which blocks this thread. The gate must
        // therefore be opened from another one, or the test would stop here for good.
        h.app.reset();
        opener.join();
    }
    EXPECT_EQ(base::running_detached_threads_since(before), std::vector<std::string>{})
        << "the writer ended with the App";
    // A fresh load from the directory: nothing that the App held in memory can make the checks
    // below pass.
    auto ws = core::load_workspace(h.dir.path());
    ASSERT_TRUE(ws) << ws.error().text();
    ASSERT_TRUE(ws->drawings.contains(symbol));
    EXPECT_EQ(stored_drawings_from_json(ws->drawings[symbol])->drawings.size(), 1u);
    // Compares the whole text, so a row cut short would be noticed.
    EXPECT_EQ(ws->drawings["X:BIG"], big_picture_drawings());
    const auto paper = read_setting(*ws, kPaperAccountsKey);
    ASSERT_TRUE(paper);
    EXPECT_NE(paper->find("Kept at the end"), std::string::npos);
    const auto drafts = read_setting(*ws, kEditorDraftsKey);
    ASSERT_TRUE(drafts);
    EXPECT_NE(drafts->find("kept.pine"), std::string::npos);
}

// The exit hands the workspace to the background process only once the writes are on the disk.
TEST(WorkspaceWrites, TheExitReturnsOnlyOnceEveryWriteIsStored) {
    AppHarness h;
    App& app = *h.app;
    auto gate = testing_util::gate_writes(app);
    const std::string symbol = app.active_slot.chart.symbol.id;
    draw_for_writer(app.active_slot.chart, 1);
    drawings_store_write(store_write_for_tests(), app, true);
    ASSERT_TRUE(gate->wait_arrived(1));
    base::NamedThread opener("test-gate", [gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gate->let_through();
    });
    // Blocks until the writes are stored, so as above another thread has to open the gate.
    app.on_exit();
    opener.join();
    // The App still exists at this point. The row must have been stored by on_exit itself and not
    // by the destructor.
    auto ws = core::load_workspace(h.dir.path());
    ASSERT_TRUE(ws) << ws.error().text();
    ASSERT_TRUE(ws->drawings.contains(symbol));
    EXPECT_EQ(app.workspace.drawings[symbol], ws->drawings[symbol]) << "the outcome was taken in";
    // An empty text means that no symbol has unsaved drawings.
    EXPECT_EQ(drawings_left_unsaved(app), "");
}

TEST(WorkspaceWrites, ARefusedWriteComesBackAsItsFeaturesNoticeAndIsTriedAgain) {
    AppHarness h;
    App& app = *h.app;
    auto refuse = testing_util::refusable_writes(app);
    // The times are passed in, so the wait before a retry can be tested without sleeping.
    const auto t0 = std::chrono::steady_clock::now();
    // Counts the notices with a title, so a feature that reports the same failure twice is caught
    // as well as one that stays silent.
    const auto told = [&](std::string_view title) {
        return std::ranges::count_if(app.notes.list, [&](const Notice& n) { return n.title == title; });
    };
    const std::string symbol = app.active_slot.chart.symbol.id;
    draw_for_writer(app.active_slot.chart, 1);
    drawings_store_write(store_write_for_tests(), app, true, t0);
    // Handing over succeeds because the refusal isn't known yet; it arrives later as an outcome.
    ASSERT_TRUE(paper_store_json(store_write_for_tests(), app)) << "nothing has failed yet";
    EditorDoc doc;
    doc.path = "kept.pine";
    doc.text = "plot(close)\n";
    app.editor.docs.push_back(doc);
    keep_editor_drafts(store_write_for_tests(), app.editor, *app.workspace_writer);
    // Waits for the three writes and gives their outcomes to the features, which is when the
    // notices appear.
    ASSERT_TRUE(finish_workspace_writes(app, t0));
    // Each feature tells the user in its own words and keeps what it could not store.
    EXPECT_EQ(told("Couldn't save the drawings"), 1);
    EXPECT_EQ(told("Couldn't save the paper accounts"), 1);
    EXPECT_EQ(told("Couldn't save the unsaved scripts"), 1);
    EXPECT_NE(drawings_left_unsaved(app).find(symbol), std::string::npos);
    EXPECT_EQ(app.paper.status, "Couldn't save the paper account: database: attempt to write a readonly database");
    EXPECT_FALSE(paper_store_json(store_write_for_tests(), app))
        << "the agent hears that the accounts aren't being saved";
    EXPECT_TRUE(app.editor.kept_drafts.empty()) << "the next keep hands the texts over again";
    // Lets anything handed over since then finish while the store still refuses, so what is saved
    // below comes from the retries.
    ASSERT_TRUE(finish_workspace_writes(app, t0));
    // The database takes writes again: the retries store everything.
    refuse->store(false);
    // Six seconds after the failure by the given clock, which is late enough for the drawings and
    // the paper accounts to try again.
    drawings_store_retry(store_write_for_tests(), app, false, t0 + std::chrono::seconds(6));
    paper_store_retry(store_write_for_tests(), paper_context(app), t0 + std::chrono::seconds(6));
    // The drafts have no retry call of their own. The refusal emptied kept_drafts, so an ordinary
    // keep sees the texts as not yet stored and sends them again.
    keep_editor_drafts(store_write_for_tests(), app.editor, *app.workspace_writer);
    ASSERT_TRUE(finish_workspace_writes(app, t0 + std::chrono::seconds(6)));
    EXPECT_EQ(drawings_left_unsaved(app), "");
    EXPECT_TRUE(app.workspace.drawings.contains(symbol));
    EXPECT_TRUE(app.paper.save_error.empty());
    EXPECT_EQ(app.paper.status, "") << "the failure is no longer shown";
    EXPECT_TRUE(paper_store_json(store_write_for_tests(), app));
    EXPECT_NE(read_setting(app.workspace, kEditorDraftsKey).value_or("").find("kept.pine"), std::string::npos);
    EXPECT_NE(read_setting(app.workspace, kPaperAccountsKey), std::nullopt);
}

TEST(WorkspaceWrites, AnExportWaitsForTheWritesHandedOverBeforeIt) {
    AppHarness h;
    App& app = *h.app;
    auto gate = testing_util::gate_writes(app);
    draw_for_writer(app.active_slot.chart, 1);
    // The mark stands for the writes handed over up to this call, and an export waits on it before
    // it reads the database.
    const WrittenMark written = save_workspace_now(store_write_for_tests(), app);
    ASSERT_TRUE(gate->wait_arrived(1));
    // Must be false while the write is held; a mark that was done at once would let an export read
    // the old rows.
    EXPECT_FALSE(written.wait(std::chrono::milliseconds(0)));
    gate->let_through();
    // The deadline is there to end a hanging test and is not a time the write is expected to need.
    ASSERT_TRUE(written.wait(test::kHangDeadline));
    const std::string symbol = app.active_slot.chart.symbol.id;
    EXPECT_TRUE(stored_drawings_row(app.workspace, symbol)) << "what the export reads holds the drawing";
}

}  // namespace
}  // namespace orv::app
