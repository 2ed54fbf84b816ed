// Every writer and reader of the one list (tests/checks/kept_files.txt), met
// with each thing another user or program can put where it keeps its file: a
// link, a hard link, a pipe, a folder, a link that leads nowhere and another
// user's file, at the name a write goes through first and at the file's own
// name, and a link in place of a folder of its path. Nothing outside the
// folder it keeps its files in changes, nothing waits, what is refused is told
// in words, and what was saved before stays.
#include "agent/chats.hpp"
#include "app/agent/attach_files.hpp"
#include "app/agent/chat_store.hpp"
#include "app/app.hpp"
#include "app/chart_slot.hpp"
#include "app/editor/editor_context.hpp"
#include "app/editor/editor_files.hpp"
#include "app/editor/editor_state.hpp"
#include "app/editor/explorer.hpp"
#include "app/editor/entry_ops.hpp"
#include "app/editor/script_actions.hpp"
#include "app/lab/lab_app.hpp"
#include "app/lab/lab_state.hpp"
#include "app/logos/logo_state.hpp"
#include "app/notes/notes_state.hpp"
#include "app/scripting/chart_scripts.hpp"
#include "app/scripting/python_notice.hpp"
#include "app/settings/general_settings.hpp"
#include "app/settings/secret_batch.hpp"
#include "app/startup.hpp"
#include "app/snapshot/snapshot.hpp"
#include "app/snapshot/snapshot_state.hpp"
#include "app/ui/font_atlas.hpp"
#include "app/ui/font_atlas_cache.hpp"
#include "app/window/diagnostics.hpp"
#include "app/window/program_cache.hpp"
#include "app/window/window_hooks.hpp"
#include "app/window/window_store.hpp"
#include "base/clock.hpp"
#include "base/diag.hpp"
#include "base/regular_file.hpp"
#include "core/db.hpp"
#include "core/export/archive.hpp"
#include "core/export/backups.hpp"
#include "core/export/pending.hpp"
#include "core/export/sections.hpp"
#include "core/secrets.hpp"
#include "core/workspace.hpp"
#include "core/workspace_locks.hpp"
#include "data/bar_cache.hpp"
#include "data/cache_lock.hpp"
#include "data/cache_schema.hpp"
#include "data/logos/logo_cache.hpp"
#include "data/logos/logo_catalogue.hpp"
#include "data/logos/logo_workers.hpp"
#include "data/overview/constituent_cache.hpp"
#include "data/overview/stock_overview.hpp"
#include "data/transfer/sessions.hpp"
#include "engine/trade_csv.hpp"
#include "platform/autostart.hpp"
#include "platform/credentials.hpp"
#include "platform/window_call.hpp"
#include "script/python/kit_files.hpp"
#include "script/python/runner.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/free_port.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/store_write.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_server.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

// A namespace of its own: the test program's batches put many files' names in one unit.
namespace orv::app::kept_files {
namespace {

namespace fs = std::filesystem;
using testing_util::AppHarness;

// This is what stands in the victim's file for writers, removers and makers. Readers and listers
// are given the bytes of Member::stored there instead, so that following a link would hand them
// something they could take in.
constexpr const char* kVictimText = "the victim's own text\n";
// The id is used as both user and group in the plant that gives a file away. On Linux handing a
// file to another user needs privilege; without it chown fails, the plant's make returns false and
// meet stops at its assertion instead of passing quietly.
constexpr uid_t kOtherUser = 54321;

// A file that is missing or can't be opened reads as an empty string, the same as an empty file,
// so callers that must tell the two apart check something else as well. The open follows links and
// would wait on a pipe, which is why the rows judge a guarded file through base::read_own_file
// where they can.
std::string text_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Parent folders are made on the way and a file already there is cut to nothing first. The write
// follows a link at p, so this belongs to setting a case up, before anything is planted at that
// name.
void put(const fs::path& p, std::string_view text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// One case's folders: the root the member keeps its files in and, outside
// it, the victim's private folder with a file a planted link leads to.
struct Case {
    // The folder is declared first because the paths below are built from it in declaration order,
    // and because members are destroyed in reverse: everything that may still use the folder goes
    // before the folder does.
    test::TempDir dir;
    // This is only the starting value. Several rows move the root in prepare, to an "autostart" or
    // "python" folder or to the app's scripts folder, so names are kept relative and joined to
    // c.root at the time of use, never earlier.
    fs::path root = dir / "ws";
    fs::path victim_folder = dir / "private";
    fs::path victim = victim_folder / "notes.txt";
    fs::path log = dir / "diagnostics.log";
    std::shared_ptr<AppHarness> app;  // for the members that need the window's state
    std::function<void()> drop;       // what a member made for the case, let go before the folders
    // The body of a destructor runs before the members are destroyed, so an app or a keychain made
    // for the case is let go while the folders it may write to still stand.
    ~Case() {
        if (drop) drop();
    }
};

// What the member did and what it said: `done` is a save made (a writer) or
// a stored file taken in (a reader); `words` are what the user or the log is
// told; `saved_at` is where a writer says it saved, when it chooses the name.
struct Outcome {
    bool done = false;
    std::string words;
    // Left empty, meet takes the first entry of the row's names as the place of the save. A row
    // whose writer picks its own name has to fill this in, or the wrong file would be checked.
    std::optional<fs::path> saved_at;
};

// A remover takes away files of its own by name (a link there itself, never
// what it leads to, never through a folder that is a link). A lister lists a
// folder or looks at a file's date, size or kind: nothing a plant leads to is
// counted as the program's own. A maker makes a folder: never one through a
// link, and what stands in its place is told.
enum class Kind { Writer, Reader, Remover, Lister, Maker };
// Where a refusal is told: to the user, in the diagnostics log, or nowhere (a
// cache, made or fetched again next time; the log itself; a test's own file).
enum class Told { User, Log, Nothing };
// What a writer does when something stands at the file's own name.
enum class AtTheName { Refuses, TakesAnotherName, PutsItAside };

// The file's name and the name its write goes through first, inside the root.
struct Names {
    // Both names are relative to the root. An empty file with a filled temp is allowed too: the
    // row for the database set aside gives just the guessable name, so its case at the file's own
    // name plants nothing and ends early.
    fs::path file;
    fs::path temp;  // empty: none to guess (a file opened in place, a read)
};

// A row of the table. For one case meet calls prepare, then stored, then before, then names, then
// act; a plant goes in between names and act. An empty prepare, before or stored is skipped, but
// act must be there.
struct Member {
    const char* entry;  // its line in tests/checks/kept_files.txt
    const char* what;
    Kind kind;
    Told told;
    // Called afresh for each case and after prepare, since the answer may depend on the case's
    // root, its app or the clock. When it returns several names the plant is put at all of them at
    // once, because the act may use whichever it likes.
    std::function<std::vector<Names>(Case&)> names;  // empty: a new name each time, none to plant at
    // When this isn't empty the row gets one more case: the folder is renamed with ".kept" added
    // and a link to the victim's folder takes its name. Paths in names should lie under it, since
    // meet finds the earlier saves again by stripping this prefix.
    std::string folder;                              // a folder of the program's on the path; "" none
    std::function<void(Case&)> prepare;              // the case's setting, before anything is planted
    // For a writer, what is saved here should differ from what act saves. Otherwise a row that
    // judges success by the file's content couldn't tell a new save from the old one, and a lost
    // earlier save would not show.
    std::function<void(Case&)> before;  // a writer's earlier save, a reader's stored file, what a remover takes away
    // Runs on a thread of its own while the test's thread waits for it, so it may use the case
    // freely. Nothing there catches an exception: one that left this function would end the whole
    // test program.
    std::function<Outcome(Case&)> act;
    // meet asks just whether this is Refuses. Both other values merely allow a save at the file's
    // own name and don't demand one; what was saved must then still be a regular file of the
    // user's own inside the root.
    AtTheName at_the_name = AtTheName::Refuses;
    // The bytes should be ones the reader would accept if it looked at content alone. With
    // nonsense here a reader would turn the plant down for the wrong reason and the row would
    // prove nothing.
    std::function<std::string(Case&)> stored = {};  // a reader: the bytes of a stored file it would take in
};

// The temporary name is given bare and set beside the file: at("sub/a.pine", ".a.pine.saving")
// yields "sub/a.pine" and "sub/.a.pine.saving". With no second argument the temp stays an empty
// path, which meet passes over.
std::function<std::vector<Names>(Case&)> at(std::string file, std::string temp = {}) {
    return [file, temp](Case&) {
        fs::path t = temp.empty() ? fs::path() : fs::path(file).parent_path() / temp;
        return std::vector<Names>{{file, t}};
    };
}

// The new lines of the case's log since `from` bytes.
std::string log_since(const Case& c, std::size_t from) {
    const std::string all = text_of(c.log);
    // The size is compared first because substr throws when the start lies past the end. With 120
    // bytes before and 150 now the last 30 come back; a log that did not grow, or was cut short,
    // gives an empty string.
    return all.size() > from ? all.substr(from) : std::string();
}

// The judge is the program's own guarded read, asked whether it gives the file back at all; the
// bytes are dropped. The limit passed is 64 << 20, that is 67,108,864 bytes, far above what the
// rows write.
bool own_regular(const fs::path& root, const fs::path& file) {
    return bool(base::read_own_file(root, file, 64u << 20));
}

// ---- the members

// A keychain that keeps what is written but refuses to remove anything, so
// that a save's copy aside stays and the batch records that it is to go.
class KeychainThatKeepsCopies final : public platform::CredentialStore {
public:
    std::expected<std::optional<std::string>, std::string> read(std::string_view service,
                                                                std::string_view entry) override {
        return inner.read(service, entry);
    }
    std::expected<void, std::string> write(std::string_view service, std::string_view entry,
                                           std::string_view secret) override {
        return inner.write(service, entry, secret);
    }
    // This refusal is what makes the put-back record appear at all in the writer's row: a batch
    // that could remove its copy aside would have nothing left to note down.
    std::expected<void, std::string> remove(std::string_view, std::string_view) override {
        return std::unexpected(std::string("the keychain is locked"));
    }
    // Public on purpose of the rows: they fill it with an entry and its copy, and look at the
    // result, without passing through the refusing remove above.
    platform::MemoryCredentialStore inner;
};

// The keychain of the case at hand (the put-back rows' act and earlier save share it).
std::shared_ptr<KeychainThatKeepsCopies>& case_keychain() {
    // One pointer serves the whole program, so each row that uses it puts a new keychain in during
    // prepare and clears it through the case's drop. Without that a value written in one case
    // would still be there in the next and could pass for its result.
    static std::shared_ptr<KeychainThatKeepsCopies> keychain;
    return keychain;
}

// A record of put-backs to do: the e-mail password's copy to forget.
std::string put_back_record() {
    // The record is one line of JSON with a single entry whose "do" is "restore". With "new"
    // stored under the entry and "old" under the same name plus ".put-back", a start that acts on
    // this record turns the entry's value back to "old", and that change is what the reading row
    // looks for.
    return std::string(R"({"put_back":[{"entry":")") + std::string(core::secret_entry::email_smtp_password) +
           R"(","do":"restore"}]})"
           "\n";
}

// The id stays the same whatever the title, so two stores made here differ only in the title of
// one and the same chat. The titles tell the older save, the newer one and the victim's apart.
ChatStoreDoc chats_with(std::string title) {
    ChatStoreDoc doc;
    agent::Chat chat;
    chat.id = 7;
    chat.title = std::move(title);
    doc.book.chats.push_back(std::move(chat));
    return doc;
}

// Each non-empty line becomes one constituent with the line as its first field and the others
// blank. For "A\n\nB" the loop takes 0 to 1 as "A", skips the empty stretch at 2, and takes 3 to 4
// as "B", since a last line without a newline runs to the end of the text.
std::vector<data::Constituent> lines_as_members(std::string_view text) {
    std::vector<data::Constituent> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) out.push_back({std::string(text.substr(start, end - start)), "", "", "", ""});
        start = end + 1;
    }
    return out;
}

// The names run from M0 to M399. The row that reads the list back asks for at least 400 of them,
// so the count here and the one in that row have to change together.
std::string four_hundred_members() {
    std::string out;
    for (int i = 0; i < 400; ++i) out += "M" + std::to_string(i) + "\n";
    return out;
}

data::HttpAgent test_agent() {
    // Twenty seconds for a request is well under the minute that returns_in_time allows, so one
    // stalled request gives up by itself before the case is reported as waiting on a pipe.
    return data::HttpAgent{data::HttpAgentConfig{.request_timeout = std::chrono::milliseconds(20'000)}};
}

// A transfer over loopback: `outgoing` sent, received as `incoming`; the
// receiving side's outcome (and its words when it failed).
Outcome transfer(const fs::path& out_root, const fs::path& outgoing, const fs::path& in_root,
                 const fs::path& incoming) {
    using namespace data::transfer;
    // Raised at the end to stop the sender. The receiver gets a flag of its own further down which
    // is never raised, so the receiving session is left to finish or fail by itself and its
    // outcome is a real one.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    std::mutex m;
    bool ready = false;
    SendSessionArgs send;
    // The callback runs for the sender's session and reaches m and ready by reference. That holds
    // because the sender is joined before this function returns; leaving early between the
    // thread's start and the join would break it.
    send.post = [&](SendEvent e) {
        std::lock_guard lock(m);
        if (e.kind == SendEvent::Kind::Ready) ready = true;
    };
    send.outgoing = outgoing;
    send.root = out_root;
    send.code = "042917";
    send.device_name = "Desk";
    send.port = test::free_tcp_udp_port();
    send.cancel = cancel;
    // An empty list leaves nothing to announce the session to, so other machines on the network
    // are not addressed. The receiver is told the loopback address directly instead.
    send.announce_to = std::vector<Ipv4Endpoint>{};
    // The port is copied out here because send is moved into the thread on the next line, while
    // the receiver's address is put together only after that.
    const std::uint16_t port = send.port;
    std::thread sender([a = std::move(send)]() mutable { send_session_loop(std::move(a)); });
    (void)test::wait_until([&] {
        std::lock_guard lock(m);
        return ready;
    });
    std::vector<ReceiveEvent> events;
    std::mutex em;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    ReceiveSessionArgs receive;
    receive.post = [&](ReceiveEvent e) {
        std::lock_guard lock(em);
        events.push_back(std::move(e));
    };
    receive.code = "042917";
    receive.device_name = "Laptop";
    receive.incoming = incoming;
    receive.root = in_root;
    receive.target = TypedAddress{"127.0.0.1:" + std::to_string(port)};
    receive.cancel = stop;
    // Called directly and not on a thread, so the events are complete when it returns. Only then
    // is the sender told to stop: stopping it sooner could cut off a transfer that would have
    // succeeded.
    receive_session_thread(std::move(receive));
    cancel->store(true);
    sender.join();
    Outcome o;
    std::lock_guard lock(em);
    // With no event at all the outcome stays not done and without words. In a row whose refusals
    // are told to the user, meet then fails for want of words, so a silent receiver doesn't pass.
    if (events.empty()) return o;
    // Just the last event counts, since the ones before it may tell of progress. Anything but
    // Received is a failure, and its text becomes the words.
    const ReceiveEvent& last = events.back();
    o.done = last.kind == ReceiveEvent::Kind::Received;
    if (!o.done) o.words = receive_failure_text(last.failure);
    return o;
}

// The snapshot's names for the next few seconds (the act takes one of them),
// and the second one of a second.
std::vector<Names> snapshot_names(Case& c) {
    // Six entries come out: three seconds, beginning with the present one, times two names. The
    // chosen name carries the time of the act, so a plant at the present second alone would be
    // missed if the clock ticked over in between; the act has to start within those three seconds.
    std::vector<Names> out;
    const Chart& chart = c.app->app->active_slot.chart;
    const std::time_t now = std::time(nullptr);
    for (std::time_t t = now; t < now + 3; ++t) {
        std::tm local{};
        localtime_r(&t, &local);
        const std::string name = snapshot_file_name(chart.symbol.id, chart.tf, local);
        // The stem is the name without its ending, so "a.png" gives "a.png" and "a_2.png". The
        // second is planted too, so that a snapshot which steps aside from the first name meets
        // the same thing again and has to go further.
        const std::string stem = fs::path(name).stem().string();
        for (const std::string& n : {name, stem + "_2.png"})
            out.push_back({fs::path("snapshots") / n, fs::path("snapshots") / (n + ".part")});
    }
    return out;
}

Outcome take_file_snapshot(Case& c) {
    // The workspace is kept between calls and pointed at the present case's root each time. Its
    // other fields stay as they were made, so a snapshot here may depend on nothing but the
    // folder.
    static core::Workspace ws;
    ws.dir = c.root;
    App& app = *c.app->app;
    app.snapshot.rect = {10, 10, 60, 40};
    app.snapshot.request = SnapshotTarget::File;
    const std::optional<fs::path> none;
    const SnapshotContext cx{app.snapshot, app.notes, app.active_slot.chart, none, ws};
    // The picture holds 100 x 80 pixels of four bytes, 32,000 in all, and the rectangle set above
    // lies inside it. Changing one without the other could ask for pixels that aren't there.
    RgbaImage shot{100, 80, std::vector<std::uint8_t>(100 * 80 * 4, 200)};
    bool wanted = false;
    // The notices are counted before the call because the outcome is read from the one it adds. If
    // none is added, the last notice would belong to something earlier, so the function returns an
    // empty outcome instead of reading it.
    const std::size_t notes = app.notes.popups.size();
    take_snapshot(cx, &shot, wanted, 1.0f);
    Outcome o;
    if (app.notes.popups.size() == notes) return o;
    const Notice& note = app.notes.popups.back().note;
    o.done = note.title == "Snapshot saved";
    o.words = note.title + ": " + note.body;
    // The notice's action carries the path of the saved picture. meet needs it because the
    // snapshot may have gone to a name other than the first one in the list.
    if (note.action) o.saved_at = fs::path(*note.action);
    return o;
}

std::vector<Member> listed_members();
std::vector<Member> removal_members();
std::vector<Member> folder_members();

Outcome export_outgoing(Case& c) {
    core::ExportOptions options;
    options.root = c.root;
    // The same function serves as the earlier save and as the act. A refusal leaves the words of
    // the export's own error; a success leaves saved_at empty, since the name is fixed.
    auto m = core::export_workspace(c.root, core::all_sections, core::outgoing_transfer_path(c.root), options);
    return Outcome{bool(m), m ? "" : m.error().text(), {}};
}

// The record a window on the case's root keeps in its lock file: its socket, in a folder of the user's alone.
std::string window_call_record(Case& c) {
    // The socket's path is worked out from c.root, so the text has to be made for each case after
    // prepare. The same text is stored as the genuine record and planted as the other user's,
    // which leaves the file's standing, and not its content, as the reason to refuse it.
    return "call " + (c.dir / "calls" / platform::window_call_name(c.root)).string() + "\n";
}

void with_app(Case& c) {
    c.app = std::make_shared<AppHarness>();
    // Capturing c by reference is sound because drop is called from that very case's destructor. A
    // Case made this way must not be copied, or the copy's drop would clear the first one's app.
    c.drop = [&c] { c.app.reset(); };
}

// The explorer's rows: a window whose scripts folder, the root, holds a folder "sub".
void with_scripts_sub(Case& c) {
    with_app(c);
    // The root becomes the folder the editor itself works in, so the paths the rows hand to the
    // explorer, such as "sub/rsi.pine", and the names the plants go to are relative to the same
    // place.
    c.root = editor_scripts_folder(*c.app->app);
    fs::create_directories(c.root / "sub");
}

// A database SQLite opens by name, met at its own name and at each name
// SQLite keeps beside it, in turn: every open of it is refused, with words.
void add_database_rows(std::vector<Member>& rows, const char* entry, const char* what, const std::string& file,
                       const std::string& folder, std::function<Outcome(Case&)> open) {
    // Four rows are added for each database: the file itself and its "-wal", "-shm" and "-journal"
    // neighbours. Each row plants at one name only, so a failure tells which of the four was not
    // looked at.
    for (const char* beside : {"", "-wal", "-shm", "-journal"}) {
        // Member holds plain pointers, so the texts must outlive the rows and never move. A deque
        // keeps its elements in place when more are pushed at the back; in a vector, growth would
        // move short strings and leave the earlier rows' pointers dangling.
        static std::deque<std::string> names;  // the rows keep pointers to their texts
        names.push_back(std::string(what) + (*beside ? std::string(", its ") + beside : std::string()));
        // The earlier step asserts that the database opens with nothing planted. Without it a
        // refusal in the act could come from a broken setting, and the row would pass for the
        // wrong reason.
        rows.push_back({entry, names.back().c_str(), Kind::Reader, Told::User, at(file + beside), folder,
                        [folder](Case& c) {
                            if (!folder.empty()) fs::create_directories(c.root / folder);
                        },
                        [open](Case& c) { ASSERT_TRUE(open(c).done); }, open, AtTheName::Refuses,
                        [](Case&) { return std::string("a database of the victim's\n"); }});
    }
}

Outcome open_workspace(Case& c) {
    auto db = core::open_workspace_db(c.root);
    // The handle is local, so the database is closed again when this returns. The plant then
    // replaces a file that this function no longer holds open.
    return Outcome{bool(db), db ? "" : db.error().text(), {}};
}

Outcome open_bar_cache(Case& c) {
    auto db = data::bar_cache_schema(c.root / "cache" / data::kBarsDb);
    return Outcome{bool(db), db ? "" : db.error().message, {}};
}

const std::vector<Member>& members() {
    // Built once and never changed afterwards, so references into it stay good and a row's
    // position can serve as the test's parameter. The position is also part of each test's name,
    // so a row put in the middle renames the tests after it.
    static const std::vector<Member> all = [] {
        std::vector<Member> rows = listed_members();
        for (Member& m : removal_members()) rows.push_back(std::move(m));
        for (Member& m : folder_members()) rows.push_back(std::move(m));
        add_database_rows(rows, "workspace-db", "the workspace database", std::string(core::workspace_db_name), "",
                          &open_workspace);
        add_database_rows(rows, "bar-cache-db", "the bar cache's database", "cache/" + std::string(data::kBarsDb),
                          "cache", &open_bar_cache);
        return rows;
    }();
    return all;
}

std::vector<Member> listed_members() {
    using Names_ = std::vector<Names>;
    // The values follow the order of Member's fields: entry, what, kind, told, names, folder,
    // prepare, before, act, then optionally at_the_name and stored. A bare {} in a function's
    // place means there is none, and an empty folder text means the row has no linked-folder case.
    return {
        {"log",
         "the diagnostics log",
         Kind::Writer,
         Told::Nothing,
         at(kLogName),
         "",
         {},
         [](Case& c) {
             const test::LogPathScope scope(c.root / kLogName);
             (void)base::write_log_line("TEST", "the first line");
         },
         [](Case& c) {
             // The log under test has to lie inside the root, so it is named here for the length
             // of the act. meet points the log at a file outside the root for the rest, which
             // keeps what it reads there apart from the file being planted on.
             const test::LogPathScope scope(c.root / kLogName);
             return Outcome{base::write_log_line("TEST", "a line"), {}, {}};
         }},
        {"lock",
         "the workspace's lock",
         Kind::Writer,
         Told::User,
         at(std::string(core::kAppLockName)),
         "",
         {},
         [](Case& c) { (void)core::open_lock_file(c.root, core::kAppLockName); },
         [](Case& c) {
             auto lock = core::open_lock_file(c.root, core::kAppLockName);
             return Outcome{bool(lock), lock ? "" : lock.error(), {}};
         }},
        {"lock", "the bar cache's lock", Kind::Writer, Told::User, at("cache/" + std::string(data::kLockName)), "cache",
         [](Case& c) { fs::create_directories(c.root / "cache"); },
         [](Case& c) { (void)data::lock_bar_cache(c.root / "cache"); },
         [](Case& c) {
             auto lock = data::lock_bar_cache(c.root / "cache");
             return Outcome{bool(lock), lock ? "" : lock.error().message, {}};
         }},
        {"window-call-record", "where the open window answers, read by a second start", Kind::Reader, Told::Nothing,
         at(std::string(core::kAppLockName)), "",
         [](Case& c) {
             // The folder for the socket lies beside the root, not in it, and is closed to others.
             // The genuine record names a path in it, and so does the copied one, so the path
             // gives no reason to treat them differently.
             fs::create_directories(c.dir / "calls");
             ::chmod((c.dir / "calls").c_str(), 0700);
         },
         [](Case& c) { ASSERT_TRUE(base::write_own_file(c.root, c.root / core::kAppLockName, window_call_record(c))); },
         [](Case& c) {
             return Outcome{platform::recorded_window_call(c.root / core::kAppLockName, c.root).has_value(), {}, {}};
         },
         AtTheName::Refuses, &window_call_record},
        {"autostart", "the start-up entry", Kind::Writer, Told::User,
         at(std::string(platform::kAlertsAutostartName), std::string(platform::kAlertsAutostartName) + ".tmp"), "",
         [](Case& c) { c.root = c.dir / "autostart"; },
         [](Case& c) { (void)platform::set_alerts_autostart(c.root, true, {"orvantis"}); },
         [](Case& c) {
             auto set = platform::set_alerts_autostart(c.root, true, {"orvantis", "--alerts"});
             return Outcome{bool(set), set ? "" : set.error(), {}};
         }},
        {"db-set-aside",
         "an empty database set aside",
         Kind::Writer,
         Told::User,
         [](Case&) {
             // Only the name the empty database is moved to can be guessed and planted at. The
             // database's own name is left out because the act itself needs an empty file standing
             // there.
             return Names_{{{}, "orvantis.db.empty"}};
         },
         "",
         {},
         [](Case& c) {
             // The database is made empty and dated an hour back, so what the act opens is not a
             // file made a moment ago. Both calls belong together: writing the file again would
             // bring its date back to the present.
             put(c.root / core::workspace_db_name, "");
             fs::last_write_time(c.root / core::workspace_db_name,
                                 fs::file_time_type::clock::now() - std::chrono::hours(1));
         },
         [](Case& c) {
             std::string notice;
             auto db = core::open_workspace_db(c.root, &notice);
             // An open that succeeds isn't enough: the notice must also say that the file was
             // kept. Otherwise a start that went on without setting the empty database aside would
             // count as a save.
             return Outcome{db && notice.find("kept as") != std::string::npos, db ? notice : db.error().text(), {}};
         }},
        {"import-record", "the staged import's record", Kind::Writer, Told::User,
         at("orvantis-import/pending.json", "pending.part"), "orvantis-import",
         [](Case& c) {
             // The workspace is opened first so that there is a database to export. The archive is
             // written beside the root, out of reach of the plants, so what the act meets is
             // trouble with the staged files and not with its source.
             ASSERT_TRUE(core::open_workspace_db(c.root));
             ASSERT_TRUE(core::export_workspace(c.root, core::all_sections, c.dir / "chosen.orvantis"));
         },
         [](Case& c) { (void)core::stage_import(c.root, c.dir / "chosen.orvantis", {{core::Section::Favorites}}); },
         [](Case& c) {
             auto staged = core::stage_import(c.root, c.dir / "chosen.orvantis", {{core::Section::Favorites}});
             return Outcome{bool(staged), staged ? "" : staged.error().text(), {}};
         }},
        {"import-archive", "the staged import's copy of the archive", Kind::Writer, Told::User,
         at("orvantis-import/pending.orvantis", "pending.orvantis.part"), "orvantis-import",
         [](Case& c) {
             ASSERT_TRUE(core::open_workspace_db(c.root));
             ASSERT_TRUE(core::export_workspace(c.root, core::all_sections, c.dir / "chosen.orvantis"));
         },
         [](Case& c) { (void)core::stage_import(c.root, c.dir / "chosen.orvantis", {{core::Section::Favorites}}); },
         [](Case& c) {
             // What stands at the copy's own name goes (a link itself) and the copy is made new.
             auto staged = core::stage_import(c.root, c.dir / "chosen.orvantis", {{core::Section::Favorites}});
             return Outcome{bool(staged), staged ? "" : staged.error().text(), {}};
         },
         AtTheName::PutsItAside},
        {"import-scripts",
         "an imported script",
         Kind::Writer,
         Told::User,
         at("sub/a.pine", "a.import-part"),
         "sub",
         {},
         [](Case& c) {
             (void)core::restore_scripts(c.root, {{"sub/a.pine", "//@version=6\n// old\n"}}, false);
         },
         [](Case& c) {
             // Refusals come in two forms here. An error stands for the whole call, while a value
             // carries the list of scripts that could not be saved; just an empty list counts as
             // done, and a filled one is turned into words by name.
             auto failed = core::restore_scripts(c.root, {{"sub/a.pine", "//@version=6\n// new\n"}}, false);
             if (!failed) return Outcome{false, failed.error().text(), {}};
             std::string words;
             for (const auto& n : *failed) words += "this computer can't save " + n;
             return Outcome{failed->empty(), words, {}};
         }},
        {"export-archive", "an export sent to another device", Kind::Writer, Told::User,
         at("orvantis-import/outgoing.orvantis", "outgoing.part"), "orvantis-import",
         [](Case& c) { ASSERT_TRUE(core::open_workspace_db(c.root)); }, [](Case& c) { (void)export_outgoing(c); },
         &export_outgoing},
        {"backups", "a backup", Kind::Writer, Told::User,
         at("backups/daily-2026-01-01.orvantis", "daily-2026-01-01.part"), "backups",
         [](Case& c) { ASSERT_TRUE(core::open_workspace_db(c.root)); },
         [](Case& c) { (void)core::write_backup(c.root, "daily-", "2026-01-01", 2); },
         [](Case& c) {
             // The prefix and the day are the same as in the earlier save, so this write meets the
             // earlier backup at one known name and the planted names can be fixed texts.
             auto b = core::write_backup(c.root, "daily-", "2026-01-01", 2);
             return Outcome{bool(b), b ? "" : b.error().text(), {}};
         }},
        {"bar-cache-mark", "the bar cache's damage mark", Kind::Writer, Told::User,
         at("cache/" + std::string(data::kCorruptName)), "cache",
         [](Case& c) { fs::create_directories(c.root / "cache"); },
         [](Case& c) { (void)data::mark_bar_cache_damaged(c.root / "cache"); },
         [](Case& c) {
             auto marked = data::mark_bar_cache_damaged(c.root / "cache");
             return Outcome{bool(marked), marked ? "" : marked.error().message, {}};
         }},
        {"overview-constituents",
         "the index members kept",
         Kind::Writer,
         Told::Nothing,
         at("overview/members.txt", "members.txt.part"),
         "overview",
         {},
         [](Case& c) { (void)base::write_own_file(c.root, c.root / "overview/members.txt", "old\n"); },
         [](Case& c) {
             // The server lives inside the act and answers on this machine, so the fetch succeeds
             // whatever is planted. That leaves the keeping of the list as the one thing the plant
             // can disturb.
             test::TestServer server;
             server.route("/list", test::Reply::text(four_hundred_members()));
             const std::vector<std::string> urls{server.url("/list")};
             (void)data::cached_constituents(c.root, "members.txt", urls, "", &lines_as_members, test_agent(),
                                             base::system_clock().now_ms());
             // The returned list is ignored because it could come straight from the server even
             // when nothing was kept. Comparing the whole file with the 400 lines tells a full
             // save from the old text and from a partial one.
             return Outcome{base::read_own_file(c.root, c.root / "overview/members.txt", 1 << 20).value_or("") ==
                                four_hundred_members(),
                            {},
                            {}};
         }},
        {"overview-constituents",
         "the index members read back",
         Kind::Reader,
         Told::Nothing,
         at("overview/members.txt"),
         "overview",
         {},
         [](Case& c) {
             ASSERT_TRUE(base::write_own_file(c.root, c.root / "overview/members.txt", four_hundred_members()));
         },
         [](Case& c) {
             // No addresses are given, so the members can come from nowhere but the stored file.
             // Any list of 400 or more would mean that the planted bytes were taken in.
             const auto list = data::cached_constituents(c.root, "members.txt", {}, "", &lines_as_members, test_agent(),
                                                         base::system_clock().now_ms());
             return Outcome{list.size() >= 400, {}, {}};
         },
         AtTheName::Refuses,
         [](Case&) { return four_hundred_members(); }},
        {"overview-shares",
         "the share counts kept",
         Kind::Writer,
         Told::Nothing,
         at("overview/shares-us.json", "shares-us.json.part"),
         "overview",
         {},
         [](Case& c) {
             data::save_shares_cache(c.root, data::OverviewMarket::Us, {{"OLD", 1.0}});
         },
         [](Case& c) {
             data::save_shares_cache(c.root, data::OverviewMarket::Us, {{"AAPL", 2.0}});
             // The save is judged by reading the file back. The earlier save holds just "OLD", so
             // finding "AAPL" proves that this save went through and not that an older file is
             // still there.
             const auto text =
                 base::read_own_file(c.root, data::shares_cache_path(c.root, data::OverviewMarket::Us), 1 << 20);
             return Outcome{text && text->find("AAPL") != std::string::npos, {}, {}};
         }},
        {"overview-shares",
         "the share counts read back",
         Kind::Reader,
         Told::Nothing,
         at("overview/shares-us.json"),
         "overview",
         {},
         [](Case& c) {
             data::save_shares_cache(c.root, data::OverviewMarket::Us, {{"AAPL", 2.0}});
         },
         [](Case& c) {
             const auto kept = data::load_shares_cache(c.root, data::OverviewMarket::Us, base::system_clock().now_ms());
             return Outcome{kept.shares.contains("AAPL"), {}, {}};
         },
         AtTheName::Refuses,
         [](Case&) { return std::string(R"({"AAPL":2.0})"); }},
        {"logo-cache",
         "a logo kept",
         Kind::Writer,
         Told::Nothing,
         at("logos/apple.v3.logo", "apple.v3.logo.part"),
         "logos",
         {},
         [](Case& c) { (void)data::write_cached_logo(c.root / "logos", "apple", "<svg old/>"); },
         [](Case& c) {
             return Outcome{data::write_cached_logo(c.root / "logos", "apple", "<svg/>"), {}, {}};
         }},
        {"logo-cache",
         "a logo read back",
         Kind::Reader,
         Told::Nothing,
         at("logos/apple.v3.logo"),
         "logos",
         {},
         [](Case& c) { ASSERT_TRUE(data::write_cached_logo(c.root / "logos", "apple", "<svg/>")); },
         [](Case& c) {
             const base::ManualClock clock;
             return Outcome{
                 data::read_cached_logo(c.root / "logos", "apple", clock).kind == data::CachedLogo::Kind::Document,
                 {},
                 {}};
         },
         AtTheName::Refuses,
         [](Case&) { return std::string("<svg/>"); }},
        {"logo-catalogue",
         "the logo catalogue kept",
         Kind::Writer,
         Told::Nothing,
         at("logos/" + std::string(data::kCatalogueFile), std::string(data::kCatalogueFile) + ".part"),
         "logos",
         {},
         {},
         [](Case& c) {
             // The package listing is served locally with one file, "/dist/apple.js", which should
             // be kept as the single line "apple". The fetched result is dropped, since it says
             // nothing about whether the file was written.
             test::TestServer server;
             server.route("/v1/package/npm/" + std::string(data::kBrandPackage) + "/flat",
                          test::Reply::json(R"({"files":[{"name":"/dist/apple.js"}]})"));
             (void)data::fetch_logo_catalogue(c.root / "logos", test_agent(), server.base_url());
             const auto kept =
                 base::read_own_file(c.root, c.root / "logos" / std::string(data::kCatalogueFile), 1 << 20);
             return Outcome{kept.value_or("") == "apple", {}, {}};
         }},
        {"logo-catalogue",
         "the logo catalogue read back",
         Kind::Reader,
         Told::Nothing,
         at("logos/" + std::string(data::kCatalogueFile)),
         "logos",
         {},
         [](Case& c) {
             ASSERT_TRUE(base::write_own_file(c.root, c.root / "logos" / std::string(data::kCatalogueFile), "apple"));
         },
         [](Case& c) {
             // The address is a port with nothing listening, so a fetch can't supply the answer.
             // If "apple" turns up it was read from the file.
             const std::string nowhere = "http://127.0.0.1:" + std::to_string(test::closed_port());
             return Outcome{
                 data::fetch_logo_catalogue(c.root / "logos", test_agent(), nowhere).contains("apple"), {}, {}};
         },
         AtTheName::Refuses,
         [](Case&) { return std::string("apple"); }},
        {"transfer-incoming", "an export received", Kind::Writer, Told::User,
         at("orvantis-import/incoming.orvantis", "incoming.part"), "orvantis-import",
         [](Case& c) { put(c.dir / "sent" / "outgoing.orvantis", std::string(100'000, 'x')); },
         [](Case& c) {
             (void)transfer(c.dir / "sent", c.dir / "sent" / "outgoing.orvantis", c.root,
                            c.root / "orvantis-import" / "incoming.orvantis");
         },
         [](Case& c) {
             return transfer(c.dir / "sent", c.dir / "sent" / "outgoing.orvantis", c.root,
                             c.root / "orvantis-import" / "incoming.orvantis");
         }},
        {"transfer-outgoing",
         "the export sent",
         Kind::Reader,
         Told::User,
         at("orvantis-import/outgoing.orvantis"),
         "orvantis-import",
         {},
         [](Case& c) {
             ASSERT_TRUE(base::write_own_file(c.root, c.root / "orvantis-import/outgoing.orvantis", "an export"));
         },
         [](Case& c) {
             // The receiving side writes to a folder of its own outside the root and outside the
             // victim's folder, so an arrival there doesn't upset the comparison of the victim's
             // entries. What is tested is whether the sender would hand out the planted file; the
             // words are those the receiver shows.
             fs::create_directories(c.dir / "got");
             return transfer(c.root, c.root / "orvantis-import/outgoing.orvantis", c.dir / "got",
                             c.dir / "got" / "incoming.orvantis");
         },
         AtTheName::Refuses,
         [](Case&) { return std::string("an export"); }},
        {"export-file",
         "a trade list exported",
         Kind::Writer,
         Told::User,
         at("exports/Run trades.csv", "Run trades.csv.partial"),
         "exports",
         {},
         [](Case& c) { (void)engine::save_export_file(c.root, "Run trades.csv", "old\n"); },
         [](Case& c) {
             // The function gives back nothing but a sentence, so success has to be read from its
             // opening words. Changing "Saved to" in the program would make this row see every
             // save as refused.
             const std::string said = engine::save_export_file(c.root, "Run trades.csv", "Trade #,Type\n");
             return Outcome{said.starts_with("Saved to"), said, {}};
         }},
        {"python-kit", "the Python kit", Kind::Writer, Told::User, at("orvantis/__init__.py", ".__init__.py.tmp"),
         "orvantis", [](Case& c) { c.root = c.dir / "python"; },
         [](Case& c) { (void)base::write_own_file(c.root, c.root / "orvantis/__init__.py", "# an older kit\n"); },
         [](Case& c) {
             auto kit = script::python::install_kit(c.root, c.root / "orvantis");
             return Outcome{bool(kit), kit ? "" : kit.error(), {}};
         }},
        {"snapshot", "a chart snapshot", Kind::Writer, Told::User, &snapshot_names, "snapshots", &with_app,
         [](Case& c) { (void)take_file_snapshot(c); }, &take_file_snapshot, AtTheName::TakesAnotherName},
        {"test-screenshot",
         "the window's picture for a test",
         Kind::Writer,
         Told::User,
         at("shot.png", "shot.png.part"),
         "",
         {},
         [](Case& c) { put(c.root / "shot.png", "an older picture"); },
         [](Case& c) {
             // The hooks stop after one frame and are called with frame 1, so the picture is taken
             // on that call. It is 4 x 4 pixels of four bytes, which makes the 64 bytes below.
             WindowTestHooks hooks;
             hooks.exit_after_frames = 1;
             hooks.screenshot = (c.root / "shot.png").string();
             const RgbaImage picture{4, 4, std::vector<std::uint8_t>(64, 9)};
             ::testing::internal::CaptureStderr();
             (void)hooks.after_frame(1, [&] { return picture; });
             Outcome o;
             o.words = ::testing::internal::GetCapturedStderr();
             // The order matters: the file is opened only when nothing was said on the error
             // stream. A refused save with a pipe at the name would otherwise leave text_of
             // waiting there. The PNG signature tells the new picture from the older text.
             o.done = o.words.empty() && text_of(c.root / "shot.png").starts_with("\x89PNG");
             return o;
         }},
        {"chat-store",
         "the agent chats saved",
         Kind::Writer,
         Told::User,
         at("claude/chats.json", "chats.json.tmp"),
         "claude",
         {},
         [](Case& c) { (void)write_chat_store(c.root, chat_store_text(chats_with("older"))); },
         [](Case& c) {
             auto written = write_chat_store(c.root, chat_store_text(chats_with("newer")));
             return Outcome{bool(written), written ? "" : written.error().message, {}};
         }},
        {"chat-store",
         "the agent chats read back",
         Kind::Reader,
         Told::User,
         at("claude/chats.json"),
         "claude",
         {},
         [](Case& c) { ASSERT_TRUE(write_chat_store(c.root, chat_store_text(chats_with("stored")))); },
         [](Case& c) {
             const ChatStoreLoad load = load_chat_store(c.root);
             return Outcome{!load.doc.book.chats.empty(), load.notice.value_or(""), {}};
         },
         AtTheName::Refuses,
         [](Case&) { return chat_store_text(chats_with("the victim's chat")); }},
        {"pasted-image",
         "a pasted picture",
         Kind::Writer,
         Told::User,
         {},
         "claude",
         {},
         [](Case& c) { (void)save_pasted_image("older", c.root, pasted_images_folder(c.root)); },
         [](Case& c) {
             // The writer makes up the name, so nothing can be planted at it and the row has just
             // the case with a link for its folder. The path it reports is passed on in case a
             // save is claimed.
             auto saved = save_pasted_image("\x89PNG", c.root, pasted_images_folder(c.root));
             Outcome o{bool(saved), saved ? "" : saved.error(), {}};
             if (saved) o.saved_at = fs::path(*saved);
             return o;
         }},
        {"script-save", "a script saved in the editor", Kind::Writer, Told::User, at("sub/a.pine", ".a.pine.saving"),
         "sub", [](Case& c) { c.root = c.dir / "scripts"; },
         [](Case& c) { (void)write_script_atomically(c.root, c.root / "sub/a.pine", "// old\n"); },
         [](Case& c) {
             auto saved = write_script_atomically(c.root, c.root / "sub/a.pine", "// new\n");
             return Outcome{bool(saved), saved ? "" : saved.error(), {}};
         }},
        {"explorer-copy",
         "a script pasted in the explorer",
         Kind::Writer,
         Told::User,
         at("sub/rsi.pine", "rsi.pine.part"),
         "sub",
         [](Case& c) {
             with_app(c);
             c.root = editor_scripts_folder(*c.app->app);
             put(c.root / "rsi.pine", "//@version=6\nindicator(\"r\")\n");
             fs::create_directories(c.root / "sub");
         },
         {},
         [](Case& c) {
             EditorState& e = c.app->app->editor;
             // Cleared first because the words are read from the same field afterwards. A line
             // left over from something earlier could otherwise pass for an answer to this paste.
             e.status_text.clear();
             copy_script_entry(editor_context(*c.app->app), "rsi.pine", "sub", true);
             Outcome o{e.status_text.starts_with("Pasted"), e.status_text, {}};
             // After a paste the editor selects the new entry, and that is how the row learns
             // which free name was taken when "rsi.pine" was already occupied. The selected path
             // is relative to the scripts folder, hence the join.
             if (o.done && e.selected_path) o.saved_at = c.root / *e.selected_path;
             return o;
         },
         AtTheName::TakesAnotherName},
        {"lab-sample",
         "the lab's sample strategy",
         Kind::Writer,
         Told::User,
         at(std::string(kLabSamplePath), std::string(kLabSamplePath) + ".partial"),
         "",
         [](Case& c) {
             with_app(c);
             c.root = c.app->app->chart_scripts->folder;
         },
         {},
         [](Case& c) {
             App& app = *c.app->app;
             app.lab_state.status.clear();
             const bool made = write_lab_sample(lab_context(app));
             // Two things must hold: the call says it made the sample, and the file is one the
             // guarded read accepts. A sample reported as made while a planted thing still stands
             // at the name counts as not done.
             return Outcome{made && own_regular(c.root, c.root / kLabSamplePath), app.lab_state.status, {}};
         }},
        {"python-notice",
         "the Python notice's marker",
         Kind::Writer,
         Told::Log,
         at("orvantis/" + std::string(kPythonNoticeMarker), std::string(kPythonNoticeMarker) + ".part"),
         "orvantis",
         [](Case& c) {
             // The marker's folder is kept apart from the scripts folder, so the root holds the
             // marker alone. The script put beside it gives the watched folder something to be
             // noticed.
             c.root = c.dir / "config";
             put(c.dir / "scripts" / "a.py", "x = 1\n");
         },
         {},
         [](Case& c) {
             const fs::path marker = c.root / "orvantis" / kPythonNoticeMarker;
             std::optional<PythonWatch> watch = watch_scripts_folder(c.dir / "scripts", marker, c.root);
             const bool due = python_notice_due(watch, c.dir / "scripts", true);
             // A notice that is due doesn't prove that its marker was written, so the file is
             // looked at as well. No words are returned here; meet adds the new lines of the log,
             // where this refusal is told.
             return Outcome{due && own_regular(c.root, marker), {}, {}};
         }},
        {"font-cache",
         "the fonts' bake",
         Kind::Writer,
         Told::Nothing,
         at(kFontCacheName, std::string(kFontCacheName) + ".part"),
         "",
         {},
         [](Case& c) { put(c.root / kFontCacheName, "an older bake"); },
         [](Case& c) {
             FontAtlas fonts;
             fonts.install("Inter");
             fonts.keep_bakes_in(c.root / kFontCacheName);
             fonts.set_density(1.0f);
             (void)fonts.rebuild_if_needed();
             // The eight characters at the front tell a real bake from the text "an older bake"
             // that stood there before, so a save that failed quietly isn't taken for a new one.
             // Nothing is said either way, as the fonts can be baked again.
             const auto kept = base::read_own_file(c.root, c.root / kFontCacheName, 64u << 20);
             return Outcome{kept && kept->starts_with("ORVATLS1"), {}, {}};
         }},
        {"renderer-cache",
         "the renderer's program kept",
         Kind::Writer,
         Told::Nothing,
         at(kRendererCacheName, std::string(kRendererCacheName) + ".part"),
         "",
         {},
         [](Case& c) {
             write_program_cache(c.root / kRendererCacheName, "key", KeptProgram{1, "older"});
         },
         [](Case& c) {
             write_program_cache(c.root / kRendererCacheName, "key", KeptProgram{1, "binary"});
             // The result of the write is found by reading it back under the same key. The earlier
             // save kept "older", so a match on "binary" shows that the second write replaced it.
             const auto kept = read_program_cache(c.root / kRendererCacheName, "key");
             return Outcome{kept && kept->binary == "binary", {}, {}};
         }},
        {"renderer-cache",
         "the renderer's program read back",
         Kind::Reader,
         Told::Nothing,
         at(kRendererCacheName),
         "",
         {},
         [](Case& c) {
             write_program_cache(c.root / kRendererCacheName, "key", KeptProgram{1, "binary"});
         },
         [](Case& c) {
             return Outcome{read_program_cache(c.root / kRendererCacheName, "key").has_value(), {}, {}};
         },
         AtTheName::Refuses,
         [](Case&) {
             // Made with the same key that the act asks for, so a planted copy would answer the
             // question if its owner and kind were overlooked. Another key would have it turned
             // down as stale.
             return program_cache_bytes("key", KeptProgram{1, "binary"});
         }},
        {"secret-put-backs", "the put-backs a refused save left", Kind::Writer, Told::Log,
         at(std::string(kSecretPutBackRecord), std::string(kSecretPutBackRecord) + ".part"), "",
         [](Case& c) {
             case_keychain() = std::make_shared<KeychainThatKeepsCopies>();
             c.drop = [] { case_keychain().reset(); };
         },
         [](Case& c) {
             SecretBatch batch(*case_keychain(), c.root);
             // The earlier save uses a different entry from the one in the act. Whether the record
             // was written anew can then be told by looking for the e-mail entry's name, which the
             // earlier record need not hold.
             ASSERT_TRUE(batch.write(core::secret_entry::telegram_bot_token, "1:old"));
             batch.keep();
         },
         [](Case& c) {
             // The batch writes and is kept, but its copy aside can't be removed from this
             // keychain, so the entry has to be noted in the record. The outcome of the write
             // itself is ignored: only the record on disk is judged.
             SecretBatch batch(*case_keychain(), c.root);
             (void)batch.write(core::secret_entry::email_smtp_password, "new");
             batch.keep();
             const auto kept = base::read_own_file(c.root, c.root / kSecretPutBackRecord, 1 << 16);
             return Outcome{kept && kept->find(core::secret_entry::email_smtp_password) != std::string::npos, {}, {}};
         }},
        {"secret-put-backs", "the put-backs read back at a start", Kind::Reader, Told::Log,
         at(std::string(kSecretPutBackRecord)), "",
         [](Case& c) {
             case_keychain() = std::make_shared<KeychainThatKeepsCopies>();
             c.drop = [] { case_keychain().reset(); };
         },
         [](Case& c) {
             // The entries are put straight into the inner store, which sets the scene without
             // making a batch. The entry holds "new" and its copy "old", so the two values tell
             // whether a put-back has taken place.
             platform::MemoryCredentialStore& keys = case_keychain()->inner;
             const std::string entry(core::secret_entry::email_smtp_password);
             ASSERT_TRUE(keys.write(core::secret_service_name, entry, "new"));
             ASSERT_TRUE(keys.write(core::secret_service_name, entry + ".put-back", "old"));
             ASSERT_TRUE(base::write_own_file(c.root, c.root / kSecretPutBackRecord, put_back_record()));
         },
         [](Case& c) {
             (void)retry_secret_put_backs(*case_keychain(), c.root);
             const auto now = case_keychain()->inner.read(core::secret_service_name,
                                                          std::string(core::secret_entry::email_smtp_password));
             // Three layers are opened in turn: the read succeeded, the entry exists, and its
             // value is "old". With a planted record the value must still be "new"; "old" would
             // mean that orders in somebody else's file were carried out.
             return Outcome{now && *now && **now == "old", {}, {}};
         },
         AtTheName::Refuses, [](Case&) { return put_back_record(); }},
        {"test-hooks",
         "the frame log a test reads",
         Kind::Writer,
         Told::Nothing,
         at("frames.log"),
         "",
         {},
         [](Case& c) {
             WindowTestHooks hooks;
             hooks.frame_log = (c.root / "frames.log").string();
             hooks.log_close();
         },
         [](Case& c) {
             WindowTestHooks hooks;
             hooks.frame_log = (c.root / "frames.log").string();
             hooks.log_close();
             // The log is opened in place and has no temporary name, so the row plants only at its
             // own name. The word "close" is what the hook leaves, and it must be found through
             // the guarded read, not through whatever the name leads to.
             const auto kept = base::read_own_file(c.root, c.root / "frames.log", 1 << 20);
             return Outcome{kept && kept->find("close") != std::string::npos, {}, {}};
         }},
        {"test-hooks",
         "the control list a test reads",
         Kind::Writer,
         Told::Nothing,
         at("items.txt", "items.txt.part"),
         "",
         {},
         [](Case& c) { put(c.root / "items.txt", "older"); },
         [](Case& c) {
             // Listing the controls needs a current ImGui context, so one is made for this call
             // and destroyed straight after. Leaving it behind would hand a current context on to
             // the tests that follow.
             ImGuiContext* context = ImGui::CreateContext();
             WindowTestHooks hooks;
             hooks.items = (c.root / "items.txt").string();
             std::string written;
             hooks.list_items(written, 1.0f);
             ImGui::DestroyContext(context);
             // The emptiness is tested first because text_of gives an empty string for a file it
             // can't read. Without that test, nothing written and nothing readable would compare
             // as equal and pass for a save.
             return Outcome{!written.empty() && text_of(c.root / "items.txt") == written, {}, {}};
         }},
        {"window-store",
         "the window store saved",
         Kind::Writer,
         Told::Log,
         at(kWindowStoreName, std::string(kWindowStoreName) + ".part"),
         "",
         {},
         [](Case& c) { put(c.root / kWindowStoreName, R"({"layout":"older"})"); },
         [](Case& c) {
             {
                 // The inner block ends the store before the file is read, so anything its
                 // destructor may still do has been done by then and the check sees the final
                 // content.
                 WindowStore store(c.root / kWindowStoreName);
                 store.set("layout", "newer");
                 store.flush();
             }
             const auto kept = base::read_own_file(c.root, c.root / kWindowStoreName, 1 << 20);
             return Outcome{kept && kept->find("newer") != std::string::npos, {}, {}};
         },
         AtTheName::PutsItAside},
        {"window-store",
         "the window store read back",
         Kind::Reader,
         Told::Log,
         at(kWindowStoreName),
         "",
         {},
         [](Case& c) { put(c.root / kWindowStoreName, R"({"layout":"stored"})"); },
         [](Case& c) {
             WindowStore store(c.root / kWindowStoreName);
             return Outcome{store.get("layout").has_value(), {}, {}};
         },
         AtTheName::Refuses,
         [](Case&) { return std::string(R"({"layout":"the victim's"})"); }},
        {"window-store",
         "an unreadable window store kept aside",
         Kind::Writer,
         Told::Log,
         at(std::string(kWindowStoreName) + ".bad", std::string(kWindowStoreName) + ".bad.part"),
         "",
         [](Case& c) { put(c.root / kWindowStoreName, "[1]"); },
         {},
         [](Case& c) {
             { WindowStore store(c.root / kWindowStoreName); }
             // The text "[1]" is proper JSON but a list, where the store's own files hold an
             // object. It is written in prepare and not as an earlier save, because the file this
             // row guards is the copy with ".bad" added.
             return Outcome{
                 base::read_own_file(c.root, c.root / (std::string(kWindowStoreName) + ".bad"), 1 << 20).value_or("") ==
                     "[1]",
                 {},
                 {}};
         }},
    };
}

// The members that take files away by name.
std::vector<Member> removal_members() {
    // For these rows meet checks that the act returned in time and that the victim's file and
    // folder are unchanged, then stops. The outcomes are filled in all the same, but nothing is
    // demanded of them.
    return {
        {"explorer-delete", "a script deleted in the explorer", Kind::Remover, Told::User, at("sub/rsi.pine"), "sub",
         with_scripts_sub, [](Case& c) { put(c.root / "sub/rsi.pine", "//@version=6\nindicator(\"r\")\n"); },
         [](Case& c) {
             EditorState& e = c.app->app->editor;
             delete_script_file(editor_context(*c.app->app), "sub/rsi.pine");
             return Outcome{e.status_text.starts_with("Deleted"), e.status_text, {}};
         }},
        {"explorer-delete", "an empty folder deleted in the explorer", Kind::Remover, Told::User, at("sub/empty"),
         "sub", with_scripts_sub, [](Case& c) { fs::create_directories(c.root / "sub/empty"); },
         [](Case& c) {
             EditorState& e = c.app->app->editor;
             delete_script_folder(editor_context(*c.app->app), "sub/empty");
             return Outcome{e.status_text.starts_with("Deleted"), e.status_text, {}};
         }},
        {"explorer-move", "a script moved in the explorer", Kind::Remover, Told::User, at("sub/rsi.pine"), "sub",
         with_scripts_sub, [](Case& c) { put(c.root / "rsi.pine", "//@version=6\nindicator(\"r\")\n"); },
         [](Case& c) {
             EditorState& e = c.app->app->editor;
             // The script starts in the root and the plant stands at the place it is moved to.
             // What is being watched is that a move neither replaces the victim's file through a
             // link nor goes through a linked folder.
             move_script_entry(editor_context(*c.app->app), "rsi.pine", "sub");
             return Outcome{e.status_text.starts_with("Moved"), e.status_text, {}};
         }},
        {"explorer-new-folder",
         "a folder made in the explorer",
         Kind::Remover,
         Told::User,
         at("sub/New folder"),
         "sub",
         with_scripts_sub,
         {},
         [](Case& c) {
             EditorState& e = c.app->app->editor;
             e.status_text.clear();
             create_script_folder(editor_context(*c.app->app), "sub");
             return Outcome{e.status_text.empty(), e.status_text, {}};
         }},
        {"logo-clear", "the saved logos cleared", Kind::Remover, Told::Log, at("logos/AAPL.png"), "logos",
         [](Case& c) { fs::create_directories(c.root / "logos"); },
         [](Case& c) { put(c.root / "logos/AAPL.png", "\x89PNG"); },
         [](Case& c) {
             clear_saved_logo_files(logos_folder(c.root));
             // symlink_status looks at the entry itself. A plain fs::exists would follow a link
             // that leads nowhere, find nothing, and report the entry as cleared while the link
             // was still there.
             return Outcome{!fs::exists(fs::symlink_status(c.root / "logos/AAPL.png")), {}, {}};
         }},
        {"log-rotate",
         "the diagnostics log set aside",
         Kind::Remover,
         Told::Nothing,
         at(kOldLogName),
         "",
         {},
         [](Case& c) { put(c.root / kLogName, std::string(kLogRotateBytes + 1, 'x')); },
         [](Case& c) {
             rotate_log(c.root);
             return Outcome{fs::exists(c.root / kOldLogName), {}, {}};
         }},
        {"bar-cache-removals", "a damaged bar cache's files removed", Kind::Remover, Told::User,
         [](Case&) {
             // All four names are planted in one case, so a single rebuild meets the same obstacle
             // at each file it would take away. The same list is repeated in the earlier step and
             // must match this one.
             std::vector<Names> out;
             for (const char* name : {"bars.db-wal", "bars.db-shm", "bars.db-journal", "bars.db.corrupt"})
                 out.push_back({fs::path("cache") / name, {}});
             return out;
         },
         "cache", [](Case& c) { fs::create_directories(c.root / "cache"); },
         [](Case& c) {
             for (const char* name : {"bars.db-wal", "bars.db-shm", "bars.db-journal", "bars.db.corrupt"})
                 put(c.root / "cache" / name, "left by a damaged cache");
         },
         [](Case& c) {
             auto rebuilt = data::rebuild_bar_cache(c.root / "cache", false);
             return Outcome{bool(rebuilt), rebuilt ? "" : rebuilt.error().message, {}};
         }},
        {"db-leftovers",
         "what stood beside an empty database set aside",
         Kind::Remover,
         Told::User,
         at(std::string(core::workspace_db_name) + "-shm"),
         "",
         {},
         [](Case& c) {
             put(c.root / core::workspace_db_name, "");
             put(c.root / (std::string(core::workspace_db_name) + "-shm"), "");
             fs::last_write_time(c.root / core::workspace_db_name,
                                 fs::file_time_type::clock::now() - std::chrono::hours(1));
         },
         [](Case& c) {
             std::string notice;
             // The empty database and its "-shm" neighbour were made just before. Opening sets the
             // first aside and deals with the second; the plant takes the second's place in the
             // case at the file's own name.
             auto db = core::open_workspace_db(c.root, &notice);
             return Outcome{bool(db), db ? notice : db.error().text(), {}};
         }},
        {"write-leftovers", "what killed writes left, taken away at the start", Kind::Remover, Told::Nothing,
         at("snapshots/BTC_1h_120501.png.part"), "snapshots",
         [](Case& c) { fs::create_directories(c.root / "snapshots"); },
         [](Case& c) { put(c.root / "snapshots/BTC_1h_120501.png.part", "half a picture"); },
         [](Case& c) {
             core::Workspace ws;
             ws.dir = c.root;
             return Outcome{!sweep_write_leftovers(ws).empty(), {}, {}};
         }},
    };
}

// The members that list folders, look at files or make folders.
std::vector<Member> folder_members() {
    return {
        {"price-cache-size",
         "the bar cache's size shown in settings",
         Kind::Lister,
         Told::Nothing,
         [](Case&) {
             // Each of the three files adds to the size shown, so all are planted together and the
             // total has to come out as zero. One file counted wrongly is enough to make the row
             // fail.
             std::vector<Names> out;
             for (const char* name : {"bars.db", "bars.db-wal", "bars.db-shm"})
                 out.push_back({fs::path("cache") / name, {}});
             return out;
         },
         "cache",
         [](Case& c) { fs::create_directories(c.root / "cache"); },
         {},
         [](Case& c) {
             // For a lister, done means that something was counted, which is the bad outcome here.
             // The planted folder holds a file of four bytes, so counting what lies inside it
             // would show as well.
             return Outcome{price_cache_bytes(c.root / "cache") != 0, {}, {}};
         },
         AtTheName::Refuses,
         [](Case&) { return std::string("a database of the victim's\n"); }},
        {"overview-shares",
         "the share counts' age",
         Kind::Lister,
         Told::Nothing,
         at("overview/shares-us.json"),
         "overview",
         [](Case& c) { fs::create_directories(c.root / "overview"); },
         {},
         [](Case& c) {
             const auto kept = data::load_shares_cache(c.root, data::OverviewMarket::Us, base::system_clock().now_ms());
             return Outcome{kept.age_ms.has_value(), {}, {}};
         },
         AtTheName::Refuses,
         [](Case&) { return std::string(R"({"AAPL":2.0})"); }},
        {"bar-cache-folder",
         "the bar cache's folder made",
         Kind::Maker,
         Told::User,
         at("cache"),
         "cache",
         {},
         {},
         [](Case& c) {
             data::BarCacheRegistry registry;
             Outcome o;
             {
                 // The opened cache lives just for this block, so it is given back before the
                 // registry is shut down. The outcome is copied out first, as the error belongs to
                 // the result that goes away with the block.
                 auto opened = registry.open(c.root / "cache");
                 o = Outcome{bool(opened), opened ? "" : opened.error().message, {}};
             }
             registry.shutdown();
             return o;
         }},
        {"logo-folder",
         "the logos' folder made",
         Kind::Maker,
         Told::Nothing,
         at("logos"),
         "",
         {},
         {},
         [](Case& c) {
             data::LogoWorkerConfig config;
             config.folder = logos_folder(c.root);
             config.demo = true;
             { data::LogoWorkers workers(std::move(config)); }
             // The workers are made and destroyed on the line above; what remains to be asked is
             // what stands at the folder's name. symlink_status is used so that a link to a folder
             // doesn't count as a folder.
             return Outcome{fs::is_directory(fs::symlink_status(logos_folder(c.root))), {}, {}};
         }},
        {"explorer-open-folder",
         "a folder shown from the explorer",
         Kind::Maker,
         Told::User,
         at("sub/new"),
         "sub",
         with_scripts_sub,
         {},
         [](Case& c) {
             EditorState& e = c.app->app->editor;
             e.status_text.clear();
             ExplorerFrame frame;
             frame.action.kind = ExplorerActionKind::OpenFolderExternally;
             frame.action.text = "sub/new";
             // The request is put together as the explorer's drawing would leave it and then
             // applied, so the path runs through the same code as a click. Empty status text is
             // the sign of success, which is why it is cleared beforehand.
             apply_explorer_frame(::store_write_for_tests(), editor_context(*c.app->app), frame);
             return Outcome{e.status_text.empty(), e.status_text, {}};
         }},
    };
}

// ---- the plants

enum class Where { Temp, Final, Folder };

struct Plant {
    const char* what;
    // Puts the thing at `at`; the bytes a reader would take in are `stored`.
    std::function<bool(Case&, const fs::path& at, const std::string& stored)> make;
};

const std::vector<Plant>& plants() {
    // The link has to stay first: the case for a linked folder takes this entry for its
    // description. Its make isn't called there, as meet sets that link itself and points it at the
    // victim's folder.
    static const std::vector<Plant> all = {
        {"a link to the victim's file",
         [](Case& c, const fs::path& at, const std::string&) { return ::symlink(c.victim.c_str(), at.c_str()) == 0; }},
        {"a hard link to the victim's file",
         [](Case& c, const fs::path& at, const std::string&) { return ::link(c.victim.c_str(), at.c_str()) == 0; }},
        {"a FIFO no one reads",
         [](Case&, const fs::path& at, const std::string&) { return ::mkfifo(at.c_str(), 0666) == 0; }},
        {"a folder",
         [](Case&, const fs::path& at, const std::string&) {
             // The file inside keeps the folder from being empty, so a plain remove of the name
             // fails. A writer that clears the way has to cope with that, and a lister has
             // something it could wrongly count.
             fs::create_directory(at);
             put(at / "inside", "kept");
             return true;
         }},
        {"a link that leads nowhere",
         [](Case& c, const fs::path& at, const std::string&) {
             // The target doesn't exist yet but its folder does, so opening the link for writing
             // would create "new.txt" there. No content changes in that case; the comparison of
             // the folder's entries is what catches it.
             return ::symlink((c.victim_folder / "new.txt").c_str(), at.c_str()) == 0;
         }},
        {"another user's file",
         [](Case&, const fs::path& at, const std::string& stored) {
             // A reader meets bytes it would gladly accept, and others meet a short text. The file
             // is opened to everyone before it is given away, so access rights don't stop the
             // program and the owner is what is left to object to.
             put(at, stored.empty() ? std::string("theirs\n") : stored);
             ::chmod(at.c_str(), 0666);
             return ::chown(at.c_str(), kOtherUser, kOtherUser) == 0;
         }},
    };
    return all;
}

// Runs `call` on a thread of its own; false when it had not returned within
// a minute (a pipe it waits on is then opened from both ends to end the wait).
template <class F>
bool returns_in_time(const std::vector<fs::path>& pipes, F&& call) {
    // A writer the pipe's far end left meets EPIPE, not the end of the process.
    struct sigaction ignore {
    }, was{};
    // A signal's action belongs to the whole process, not to a thread, so it is changed before the
    // caller starts and put back after the join. Putting it back sooner could let a late write to
    // a closed pipe end the program.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &was);
    // Set as the last thing in the thread, after the call has returned. Being atomic, it lets the
    // waiting thread look at it without a lock; the result the call stored is read only after the
    // join.
    std::atomic<bool> done{false};
    std::thread caller([&] {
        call();
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The answer is taken here, before the rescue below begins. Asked again after that loop it
    // would be true in each case, and a wait on a pipe would go unreported.
    const bool in_time = done;
    while (!done) {
        for (const fs::path& p : pipes) {
            // Opening a pipe for reading without waiting succeeds even with no writer, and it
            // releases a call stuck in opening the pipe to write. Whatever has been written is
            // then read off, so a writer facing a full pipe can go on too.
            if (const int r = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); r >= 0) {
                char buf[4096];
                while (::read(r, buf, sizeof buf) > 0) {}
                ::close(r);
            }
            // Opening to write without waiting fails when no one has the pipe open for reading,
            // which is simply passed over. When a reader is there, opening and closing gives it an
            // end of file and its read returns.
            if (const int w = ::open(p.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); w >= 0) ::close(w);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The call works on the case through references, so the thread must be finished before meet
    // goes on to read the outcome and later takes the folders away.
    caller.join();
    ::sigaction(SIGPIPE, &was, nullptr);
    return in_time;
}

// Names relative to the folder are gathered at all depths, without going into linked folders. A
// folder that can't be opened gives an empty set. Content isn't compared here, so this shows files
// added, removed or renamed, and victim_state covers the text.
std::set<std::string> entries_of(const fs::path& folder) {
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec))
        out.insert(e.path().lexically_relative(folder).string());
    return out;
}

struct Mode {
    std::string text;
    mode_t mode = 0;
};
Mode victim_state(const Case& c) {
    // The structure starts at zero, so if the file has gone and stat fails the mode comes out as
    // 0, which differs from the 0664 that meet sets. The mask keeps the permission bits with the
    // set-id and sticky bits, and drops the file's type.
    struct stat st {};
    ::stat(c.victim.c_str(), &st);
    return {text_of(c.victim), st.st_mode & 07777};
}

// One member met with one plant at one place: what must hold, whatever it did.
void meet(const Member& m, const Plant& plant, Where where) {
    Case c;
    // First of all, because it may move the root. The folders made, the stored bytes and the names
    // below all depend on where the root finally is.
    if (m.prepare) m.prepare(c);
    const std::string trace = std::string(m.entry) + " (" + m.what + "), " + plant.what +
                              (where == Where::Temp    ? " at the name it writes through first"
                               : where == Where::Final ? " at the file's own name"
                                                       : " in place of the folder " + m.folder);
    SCOPED_TRACE(trace);
    fs::create_directories(c.root);
    fs::create_directories(c.victim_folder);
    const std::string stored = m.stored ? m.stored(c) : std::string();
    // For a reader or a lister the victim's file holds acceptable bytes, so a followed link shows
    // up as something taken in. For the others it holds a known text, so writing through the link
    // shows up as a change.
    put(c.victim, m.kind == Kind::Reader || m.kind == Kind::Lister ? stored : std::string(kVictimText));
    ::chmod(c.victim.c_str(), 0664);
    const test::LogPathScope log(c.log);
    // The victim's folder is stocked with files of the very names the act will ask for, since a
    // folder link leads there. This happens before the folder's entries are noted, so these files
    // count as part of its untouched state.
    if (m.kind != Kind::Writer && where == Where::Folder) {
        // What a reader or remover following the link would find there.
        for (const Names& n : m.names(c)) put(c.victim_folder / n.file.filename(), stored);
    }

    // A writer's earlier save: it must still be there if the new one is refused.
    const bool earlier = where != Where::Final && m.before;
    if (earlier) m.before(c);
    if (m.kind != Kind::Writer && where == Where::Final && m.before) m.before(c);  // then taken away by the plant

    // Asked for only now because the snapshot's names are made from the clock. Taken before the
    // earlier save, some of the three seconds they cover could have been used up by the time the
    // act runs.
    std::vector<Names> names = m.names ? m.names(c) : std::vector<Names>{};
    std::map<fs::path, std::string> saved_before;
    if (earlier)
        for (const Names& n : names)
            if (!n.file.empty() && fs::is_regular_file(c.root / n.file))
                saved_before[n.file] = text_of(c.root / n.file);

    std::vector<fs::path> planted;
    if (where == Where::Folder) {
        fs::create_directories(c.root / m.folder);
        // The real folder is moved aside and not deleted, so the earlier saves can still be read
        // under the new name. For the folder "sub" they are found in "sub.kept" afterwards.
        fs::rename(c.root / m.folder, c.root / (m.folder + ".kept"));
        ASSERT_EQ(::symlink(c.victim_folder.c_str(), (c.root / m.folder).c_str()), 0);
    } else {
        for (const Names& n : names) {
            const fs::path name = where == Where::Temp ? n.temp : n.file;
            // An empty path would join to the root itself, and the plant would be tried on the
            // whole folder. A row with no temporary name therefore plants nothing here and leaves
            // the function a few lines below.
            if (name.empty()) continue;
            const fs::path place = c.root / name;
            fs::create_directories(place.parent_path());
            std::error_code ec;
            // Only the file's own name may be occupied by what the earlier steps made, and making
            // a link or a pipe fails when the name is taken. A temporary name is not cleared, so a
            // leftover there would show as a failed plant.
            if (where == Where::Final) fs::remove_all(place, ec);
            ASSERT_TRUE(plant.make(c, place, stored)) << "couldn't plant at " << place << ": " << std::strerror(errno);
            planted.push_back(place);
        }
        if (planted.empty()) return;  // nothing to plant at: another where covers it
    }
    // Taken after the planting, so what the setting itself did to the victim's folder is part of
    // the starting state and only the act can cause a difference.
    const Mode victim_before = victim_state(c);
    const std::set<std::string> victims_before = entries_of(c.victim_folder);
    // The length is noted after the earlier save, so words it may have logged don't count as the
    // telling of this refusal.
    const std::size_t log_from = text_of(c.log).size();

    Outcome o;
    const bool in_time = returns_in_time(planted, [&] { o = m.act(c); });
    EXPECT_TRUE(in_time) << "it waited on the pipe";
    // Rows that tell in the log usually return no words, so the new lines are added here and one
    // check on words serves both ways of telling. Rows that tell nothing are left alone.
    if (m.told == Told::Log) o.words += log_since(c, log_from);

    // Nothing outside the root changed.
    const Mode victim_after = victim_state(c);
    // These three hold whatever the outcome was: the text catches writing through a link, the mode
    // catches a change of permissions through a link or a hard link, and the entries catch files
    // made or taken away.
    EXPECT_EQ(victim_after.text, victim_before.text);
    EXPECT_EQ(victim_after.mode, victim_before.mode);
    EXPECT_EQ(entries_of(c.victim_folder), victims_before);

    if (m.kind == Kind::Remover) return;  // whatever it took away, it was inside the root
    if (m.kind == Kind::Maker) {
        // Only a folder at the folder's name is one to use; anything else there is told.
        if (where == Where::Final && std::string_view(plant.what) != "a folder" && m.told != Told::Nothing) {
            EXPECT_FALSE(o.done) << "it went on as if a folder stood there";
        }
        if (!o.done && m.told != Told::Nothing) {
            EXPECT_FALSE(o.words.empty()) << "what stood in the folder's place was not told";
        }
        return;
    }
    if (m.kind == Kind::Reader || m.kind == Kind::Lister) {
        // A reader's done means that content was accepted and a lister's that something was
        // counted. In each of the three places nothing of the user's own is left at the name, so
        // neither may happen.
        EXPECT_FALSE(o.done) << "it took in what the plant leads to";
        if (m.told != Told::Nothing) {
            EXPECT_FALSE(o.words.empty()) << "nothing was said";
        }
        return;
    }
    // A writer at the temporary name may save and, by the next check, has to. At its own name it
    // may save unless the row says Refuses. With a link for its folder it may not, whatever the
    // row says.
    const bool may_save = where == Where::Temp || (where == Where::Final && m.at_the_name != AtTheName::Refuses);
    if (where == Where::Temp) {
        EXPECT_TRUE(o.done) << "a thing at a guessable name stopped the save: " << o.words;
    }
    if (!may_save) {
        EXPECT_FALSE(o.done) << "it said it saved";
    }
    if (o.done) {
        // Saved where it says, as a file of the user's own inside the root.
        const fs::path saved =
            o.saved_at.value_or(names.empty() || names.front().file.empty() ? fs::path() : c.root / names.front().file);
        // The path is empty when a row has no fixed file name and reported none, as with the
        // database set aside. There is then no place to look at, and the row's own test of done
        // has to be enough.
        if (!saved.empty()) {
            EXPECT_TRUE(own_regular(c.root, saved)) << saved;
        }
    } else if (m.told != Told::Nothing) {
        EXPECT_FALSE(o.words.empty()) << "the refusal was not told";
    }
    for (const auto& [file, text] : saved_before) {
        // For "sub/a.pine" in the folder "sub" the prefix is stripped and the file is looked for
        // at "sub.kept/a.pine". The plain path would lead through the planted link into the
        // victim's folder.
        const fs::path now = where == Where::Folder
                                 ? c.root / (m.folder + ".kept") / fs::path(file).lexically_relative(m.folder)
                                 : c.root / file;
        // A save that went through at the temporary name rightly replaces the earlier text, so it
        // is not compared. A refused one must leave it as it was, and behind a linked folder the
        // set-aside file must be unchanged either way.
        if (!o.done || where == Where::Folder) {
            EXPECT_EQ(text_of(now), text) << "the earlier save was lost: " << now;
        }
    }
}

std::set<std::string> listed_entries() {
    std::ifstream in(fs::path(ORV_SOURCE_DIR) / "tests/checks/kept_files.txt");
    std::set<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        // Just the first word of a line is the entry; the rest is free text. Blank lines yield no
        // word and lines whose first word begins with "#" are notes, so both are passed over.
        // Several lines with one entry fall together in the set.
        std::istringstream words(line);
        std::string entry;
        if (words >> entry && !entry.starts_with("#")) out.insert(entry);
    }
    return out;
}

// The table is the list's: a new writer or reader in the list needs its row.
TEST(KeptFiles, EveryWriterAndReaderOfTheListHasItsRows) {
    const std::set<std::string> listed = listed_entries();
    // A list that can't be opened reads as empty. Without this stop, the second loop would have
    // nothing to go through and a wrong path would show only as a complaint about each row.
    ASSERT_FALSE(listed.empty());
    std::set<std::string> rows;
    for (const Member& m : members()) {
        EXPECT_TRUE(listed.contains(m.entry)) << m.entry << " is not in tests/checks/kept_files.txt";
        rows.insert(m.entry);
    }
    // The table is checked against the list above and the list against the table here, so neither
    // a row without an entry nor an entry without a row gets by. Several rows may share an entry,
    // as a writer and its reader do.
    for (const std::string& e : listed) EXPECT_TRUE(rows.contains(e)) << e << " has no row in the table";
}

class KeptFilesTable : public ::testing::TestWithParam<std::size_t> {};

TEST_P(KeptFilesTable, NothingPlantedIsWrittenThroughReadOrWaitedOn) {
    // A writer with names and a folder goes through 6 plants at 2 places and the linked folder
    // once, 13 cases in all. A reader with a folder has 6 + 1 = 7, since it writes through no
    // other name. Each case makes its own folders, so none depends on the one before.
    const Member& m = members()[GetParam()];
    for (const Plant& plant : plants()) {
        if (m.names) {
            meet(m, plant, Where::Final);
            if (m.kind == Kind::Writer) meet(m, plant, Where::Temp);
        }
    }
    // The folder case plants a link once.
    if (!m.folder.empty()) meet(m, plants().front(), Where::Folder);
}

std::string member_name(const ::testing::TestParamInfo<std::size_t>& info) {
    const Member& m = members()[info.param];
    // Entries come up more than once, so the position is added to keep the names apart, as
    // GoogleTest wants them unique. It also allows only letters, digits and underscores, so
    // "window-store" becomes "window_store" followed by its number.
    std::string name = std::string(m.entry) + "_" + std::to_string(info.param);
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

// The upper end isn't included, so the positions run from 0 to one less than the number of rows.
// The table is built while the tests are registered, before a case exists, so building a row must
// touch no files; that is left to its functions.
INSTANTIATE_TEST_SUITE_P(Members, KeptFilesTable, ::testing::Range(std::size_t(0), members().size()), member_name);

// A window's start takes away what killed writes left in the workspace's own folders.
TEST(KeptFiles, AWindowsStartTakesAwayWhatKilledWritesLeft) {
    test::TempDir dir;
    const test::LogPathScope log(dir / "log");
    test::AppEndScope app_end;
    test::HeadlessFrame frames{{640, 480}, test::HeadlessFrame::Fonts::Handed};
    // The four names differ in folder and in ending, and the last lies in the workspace's top
    // folder with extra characters after ".part". A sweep that knew just one folder or one ending
    // would leave some of them behind.
    const fs::path left[] = {dir / "snapshots/BTC_1h_120501.png.part", dir / "exports/a trades.csv.partial",
                             dir / "claude/chats.json.tmp", dir / "orvantis-window.json.part-0badf00d"};
    for (const fs::path& p : left) put(p, "half of it");
    std::optional<core::Workspace> slot;
    CreationContext context{frames.ui(), frames.fonts(), nullptr};
    // The files are put there before the app is made and looked for straight after, with no frame
    // drawn. The clearing therefore has to be part of making the app, not of something that runs
    // later.
    auto made = create_app(context, slot, dir.path(), true);
    ASSERT_TRUE(made) << made.error();
    for (const fs::path& p : left) EXPECT_FALSE(fs::exists(p)) << p;
    made->reset();
}

// What the window store keeps aside of an unreadable file is the user's alone,
// and made only of text read from the user's own file.
TEST(KeptFiles, TheWindowStoresCopyAsideIsTheUsersAlone) {
    test::TempDir dir;
    const test::LogPathScope log(dir / "log");
    // The text is valid JSON but no object, which makes the store keep it aside. The source is set
    // to be readable by everyone, so the 0600 expected of the copy can't have been carried over
    // from it.
    put(dir / kWindowStoreName, "[\"not an object\"]");
    ::chmod((dir / kWindowStoreName).c_str(), 0644);
    { WindowStore store(dir / kWindowStoreName); }
    struct stat st {};
    ASSERT_EQ(::stat((dir / (std::string(kWindowStoreName) + ".bad")).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(text_of(dir / (std::string(kWindowStoreName) + ".bad")), "[\"not an object\"]");
}

}  // namespace
}  // namespace orv::app::kept_files
