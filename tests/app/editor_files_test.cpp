// The editor's file operations on a temporary scripts folder: free names,
// moves and renames with their collisions, unreadable files, atomic saves,
// outside changes and the two confirmations.
#include "app/editor/documents.hpp"
#include "app/editor/editor_files.hpp"
#include "app/editor/entry_ops.hpp"
#include "app/editor/explorer_tree.hpp"
#include "app/editor/open_in_text_editor.hpp"
#include "app/editor/script_actions.hpp"
#include "app/editor/script_paths.hpp"
#include "app/scripting/chart_scripts.hpp"
#include "app/scripting/python_held.hpp"
#include "tests/app/app_test_util.hpp"
#include "app/chart_slot.hpp"
#include "app/editor/editor_state.hpp"
#include "core/scripts_tree.hpp"
#include "script/compile_env.hpp"
#include "tests/support/file_text.hpp"
#include "tests/support/pipe_deadline.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

namespace orv::app {
namespace {

namespace fs = std::filesystem;
using testing_util::AppHarness;

// Runs the script editor's file functions straight on a real folder, without drawing a frame, and
// checks the files left on disk, the open documents and the status line. The fixture ties these
// together: e refers to the editor state inside h, and dir is the scripts folder of the same app,
// so h has to be declared before both. A test usually writes files, opens them as documents, edits
// a document's text in place and then calls a save, move, rename or delete through a context built
// from the app. Questions to the user are answered by making the same call again, so the order of
// calls is part of what is tested.
struct EditorFiles : ::testing::Test {
    AppHarness h;
    EditorState& e = h.app->editor;
    fs::path dir = editor_scripts_folder(*h.app);
    void SetUp() override { fs::create_directories(dir); }
    // Takes a path relative to the scripts folder, makes its parent folders and replaces an
    // existing file. The stream is a temporary that closes at the end of the statement, so the
    // text is on disk before the next editor call looks at it.
    void write(const std::string& rel, const std::string& text) {
        fs::create_directories((dir / rel).parent_path());
        std::ofstream(dir / rel, std::ios::binary) << text;
    }
    // Paths come in tab order, so comparing with a list checks the order of the tabs as well as
    // which files are open.
    std::vector<std::string> doc_paths() const {
        std::vector<std::string> out;
        for (const auto& d : e.docs) out.push_back(d.path);
        return out;
    }
};

TEST_F(EditorFiles, FreeNamesTakeTheFirstGap) {
    struct Case {
        std::vector<std::string> present;
        std::string sub, expected;
    };
    // The lowest free number wins, not the highest plus one: with Untitled.pine and Untitled
    // 3.pine present the answer is Untitled 2.pine. The bare name counts as the first number. The
    // lib case shows that a name is taken per folder, since Untitled.pine at the top doesn't block
    // lib/Untitled.pine, and that lib need not exist yet.
    const Case cases[] = {
        {{}, "", "Untitled.pine"},
        {{"Untitled.pine", "Untitled 2.pine"}, "", "Untitled 3.pine"},
        {{"Untitled 2.pine"}, "", "Untitled.pine"},
        {{"Untitled.pine", "Untitled 3.pine"}, "", "Untitled 2.pine"},
        {{"Untitled.pine"}, "lib", "lib/Untitled.pine"},
    };
    for (const Case& c : cases) {
        // Files of the previous case would count as taken names, so the folder starts empty for
        // each case.
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const auto& p : c.present) write(p, "x");
        EXPECT_EQ(free_script_name(dir, c.sub, "Untitled", ".pine"), c.expected);
    }
}

TEST_F(EditorFiles, NewScriptsAreNumberedAndStartRenaming) {
    create_new_script(editor_context(*h.app), 1);
    create_new_script(editor_context(*h.app), 1);
    EXPECT_EQ(doc_paths(), (std::vector<std::string>{"Untitled.pine", "Untitled 2.pine"}));
    ASSERT_TRUE(e.rename);
    // The second script takes over the rename: the pair held in the state now names the newest
    // file, not the first one.
    EXPECT_EQ(e.rename->second, "Untitled 2.pine");
    // The exact sizes pin the starter texts, so a change to a template by even one byte has to be
    // matched here. The number passed picks the language: 1 is Pine, 0 Python, 2 Luau, 3
    // JavaScript and 4 TypeScript.
    EXPECT_EQ(test::read_all(dir / "Untitled.pine").size(), 199u);
    create_new_script(editor_context(*h.app), 0);
    EXPECT_EQ(test::read_all(dir / "Untitled.py").size(), 248u);
    create_new_script(editor_context(*h.app), 2);
    create_new_script(editor_context(*h.app), 3);
    create_new_script(editor_context(*h.app), 4);
    EXPECT_EQ(test::read_all(dir / "Untitled.luau").size(), 345u);
    EXPECT_EQ(test::read_all(dir / "Untitled.js").size(), 345u);
    EXPECT_EQ(test::read_all(dir / "Untitled.ts").size(), 399u);
}

TEST_F(EditorFiles, OpeningIsOncePerPathAndOnlyForScripts) {
    write("a.pine", "plot(close)\n");
    open_script_in_editor(editor_context(*h.app), "a.pine");
    // An unsaved edit marks the document, so the later open of a.pine can be told apart: a second
    // load from disk would lose the x, while switching to the open tab keeps it.
    e.docs[0].text += "x";
    open_script_in_editor(editor_context(*h.app), "notes.txt");
    open_script_in_editor(editor_context(*h.app), "a.pine");
    ASSERT_EQ(e.docs.size(), 1u);
    EXPECT_EQ(e.docs[0].text, "plot(close)\nx");
    // A file that doesn't exist is not an unreadable one. It opens as a document that can be saved
    // at once, without a question, and the save creates the file.
    open_script_in_editor(editor_context(*h.app), "missing.pine");
    ASSERT_EQ(e.docs.size(), 2u);
    EXPECT_FALSE(e.docs[1].unreadable);
    EXPECT_TRUE(save_editor_script(editor_context(*h.app)));
    EXPECT_TRUE(fs::exists(dir / "missing.pine"));
}

TEST_F(EditorFiles, SaveIsAtomicAndLeavesNoTemporaryFile) {
    write("a.pine", "old\n");
    open_script_in_editor(editor_context(*h.app), "a.pine");
    e.docs[0].text = "new\n";
    ASSERT_TRUE(save_editor_script(editor_context(*h.app)));
    EXPECT_EQ(test::read_all(dir / "a.pine"), "new\n");
    EXPECT_EQ(e.status_text, "Saved a.pine.");
    // The file itself is the one entry allowed. A temporary file left beside it by the save would
    // make the count 2.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 1u);
    // A save that cannot write leaves the file as it was and the document unsaved.
    fs::remove(dir / "a.pine");
    // A folder with something in it now has the script's name, and a file can't be renamed over a
    // folder. That makes the write fail for any user, where a read-only permission wouldn't stop
    // root.
    fs::create_directories(dir / "a.pine" / "inside");
    e.docs[0].modified.reset();
    e.docs[0].text = "newer\n";
    EXPECT_FALSE(save_editor_script(editor_context(*h.app)));
    EXPECT_TRUE(e.status_text.starts_with("Couldn't save: ")) << e.status_text;
    // The new text must still count as unsaved after the failure, or closing the tab would drop it
    // without asking.
    EXPECT_TRUE(doc_unsaved(e.docs[0]));
    EXPECT_TRUE(fs::is_directory(dir / "a.pine" / "inside"));
}

TEST_F(EditorFiles, AnUnreadableFileIsNeverOverwrittenUnasked) {
    fs::create_directories(dir / "odd.pine");  // exists, but cannot be read as text
    open_script_in_editor(editor_context(*h.app), "odd.pine");
    ASSERT_EQ(e.docs.size(), 1u);
    EXPECT_TRUE(e.docs[0].unreadable);
    EXPECT_TRUE(e.status_text.starts_with("Couldn't read odd.pine")) << e.status_text;
    // The first save is refused with a question, because the editor never had the content it would
    // replace. The folder standing at that name has to survive the refusal.
    EXPECT_FALSE(save_editor_script(editor_context(*h.app)));
    EXPECT_TRUE(e.status_text.find("Save again") != std::string::npos) << e.status_text;
    EXPECT_TRUE(fs::is_directory(dir / "odd.pine"));
}

TEST_F(EditorFiles, APipeOrAnOversizedScriptOpensUnreadableWithoutWaiting) {
    struct Case {
        const char* path;
        bool pipe;
        const char* status;
    };
    const Case cases[] = {
        {"pipe.pine", true, "Couldn't read pipe.pine: it is not a regular file"},
        {"huge.js", false, "Couldn't read huge.js: it is larger than 8388608 bytes"},
    };
    for (const Case& c : cases) {
        if (c.pipe) {
            // Opening a pipe to read normally waits until someone opens it to write. Nobody does
            // here, so an editor that simply opened the path would hang; the call below has to
            // come back by itself.
            ASSERT_EQ(::mkfifo((dir / c.path).c_str(), 0600), 0);
        } else {
            // One byte over the limit: 8388609 bytes against the 8388608 named in the message, so
            // this is the smallest file that must be refused.
            write(c.path, std::string(core::kScriptFileMaxBytes + 1, ' '));
        }
        ASSERT_TRUE(test::returns_without_writer(dir / c.path, [&] {
            open_script_in_editor(editor_context(*h.app), c.path);
        })) << c.path;
        ASSERT_FALSE(e.docs.empty());
        EXPECT_EQ(e.docs.back().path, c.path);
        EXPECT_TRUE(e.docs.back().unreadable) << c.path;
        // Nothing is loaded in part: a cut-off text shown as the script could later be saved over
        // the whole file.
        EXPECT_TRUE(e.docs.back().text.empty()) << c.path;
        EXPECT_EQ(e.status_text, c.status);
    }
}

// Differs from a file that was unreadable from the start: here the editor already holds good text,
// which may be the last copy, so the failed reload must not empty the document. The save still
// asks, since what now stands at that path was not read.
TEST_F(EditorFiles, AFileThatBecomesUnreadableKeepsTheLastText) {
    write("a.pine", "kept\n");
    open_script_in_editor(editor_context(*h.app), "a.pine");
    fs::remove(dir / "a.pine");
    fs::create_directories(dir / "a.pine");
    check_editor_files_on_disk(editor_context(*h.app), 100.0);
    EXPECT_EQ(e.docs[0].text, "kept\n");
    EXPECT_TRUE(e.docs[0].unreadable);
    EXPECT_FALSE(save_editor_script(editor_context(*h.app)));  // asks first
}

TEST_F(EditorFiles, OutsideChangesReloadOrAreReported) {
    write("a.pine", "one\n");
    write("b.pine", "two\n");
    open_script_in_editor(editor_context(*h.app), "a.pine");
    open_script_in_editor(editor_context(*h.app), "b.pine");
    // Only b.pine gets an edit of the user's. That decides the outcome below: the untouched a.pine
    // is reloaded, while b.pine keeps its text and is marked as changed on disk.
    e.docs[1].text = "edited\n";
    // The file times are set by hand, five seconds ahead. Without that, a write soon after the
    // opening could carry the same time stamp as the one the editor saw, and the change would go
    // unnoticed.
    const auto later = fs::file_time_type::clock::now() + std::chrono::seconds(5);
    write("a.pine", "one changed\n");
    write("b.pine", "two changed\n");
    fs::last_write_time(dir / "a.pine", later);
    fs::last_write_time(dir / "b.pine", later);
    check_editor_files_on_disk(editor_context(*h.app), 10.0);
    EXPECT_EQ(e.docs[0].text, "one changed\n");
    // The saved text has to move along with the shown text, otherwise a document that was merely
    // reloaded would look edited.
    EXPECT_EQ(e.docs[0].saved_text, "one changed\n");
    EXPECT_EQ(e.status_text, "Reloaded a.pine: it changed on disk.");
    EXPECT_EQ(e.docs[1].text, "edited\n");
    EXPECT_TRUE(e.docs[1].changed_on_disk);
    // The checks run at most four times a second.
    write("a.pine", "third\n");
    fs::last_write_time(dir / "a.pine", later + std::chrono::seconds(5));
    // The last check ran at 10.0. At 10.1 only 0.1 s have passed, less than the quarter second
    // between checks, so the new text waits; at 10.3 it is 0.3 s and the file is looked at.
    check_editor_files_on_disk(editor_context(*h.app), 10.1);
    EXPECT_EQ(e.docs[0].text, "one changed\n");
    check_editor_files_on_disk(editor_context(*h.app), 10.3);
    EXPECT_EQ(e.docs[0].text, "third\n");
    // Saving over the outside change asks once, then replaces it.
    e.active_doc = 1;
    // The refusal is checked on disk too: after the first save b.pine still has the outside text,
    // and only the second one puts the edited text there.
    EXPECT_FALSE(save_editor_script(editor_context(*h.app)));
    EXPECT_EQ(test::read_all(dir / "b.pine"), "two changed\n");
    EXPECT_TRUE(save_editor_script(editor_context(*h.app)));
    EXPECT_EQ(test::read_all(dir / "b.pine"), "edited\n");
}

TEST_F(EditorFiles, ClosingAndDeletingAskTheirOwnConfirmations) {
    write("a.pine", "a\n");
    write("b.pine", "b\n");
    open_script_in_editor(editor_context(*h.app), "a.pine");
    open_script_in_editor(editor_context(*h.app), "b.pine");
    e.docs[0].text = "changed";
    request_close_editor_tab(e, 0);
    EXPECT_EQ(e.docs.size(), 2u);
    EXPECT_EQ(e.status_text, "a.pine has unsaved changes: close again to discard them.");
    // A delete question in between does not answer the close question.
    e.pending_delete = "a.pine";
    // This is the second close request for the same tab, so it discards the edit. The two
    // questions are kept apart, so the waiting delete of a.pine is still there afterwards.
    request_close_editor_tab(e, 0);
    EXPECT_TRUE(e.docs.size() == 1u && e.docs[0].path == "b.pine");
    EXPECT_EQ(e.pending_delete, "a.pine");
}

TEST_F(EditorFiles, AHeldPythonScriptRunsOnlyOnTheSecondPress) {
    const std::string body = "from orvantis import *\nindicator('P')\n";
    write("p.py", body);
    write("q.py", body + "# q\n");
    // No Python process is started: the test ends at the list of scripts on the chart and needs no
    // script to run.
    h.app->chart_scripts->start_workers = false;
    // Scripts are held by the SHA-256 of their content, not by name. The extra comment line gives
    // q.py a digest of its own, so both files are held and both have to be confirmed.
    h.app->chart_scripts->held.digests = {sha256_hex(body), sha256_hex(body + "# q\n")};
    open_script_in_editor(editor_context(*h.app), "p.py");
    run_script_from_editor(store_write_for_tests(), *h.app);
    EXPECT_EQ(e.status_text,
              "p.py was imported, and Python has full access to this computer. Press Run again if you trust it.");
    EXPECT_TRUE(h.app->active_slot.scripts.empty());
    // Run on another held script in between starts its own question.
    open_script_in_editor(editor_context(*h.app), "q.py");
    // One name is remembered as waiting for trust. Run on q.py replaces p.py there, so the next
    // Run on p.py counts as a first press again and adds nothing; the one after it does.
    run_script_from_editor(store_write_for_tests(), *h.app);
    EXPECT_EQ(e.pending_trust, "q.py");
    open_script_in_editor(editor_context(*h.app), "p.py");
    run_script_from_editor(store_write_for_tests(), *h.app);
    EXPECT_TRUE(h.app->active_slot.scripts.empty());
    run_script_from_editor(store_write_for_tests(), *h.app);
    EXPECT_EQ(e.status_text, "Added p.py to the chart.");
    ASSERT_EQ(h.app->active_slot.scripts.size(), 1u);
    EXPECT_EQ(h.app->active_slot.scripts[0].path, "p.py");
}

TEST_F(EditorFiles, CloseKeepsTheRightTabActive) {
    struct Case {
        std::uint64_t active, close, expected_active;
        std::size_t left;
    };
    // Closing a tab left of the active one shifts the index, 2 to 1, so the same document stays
    // active. Closing the active last tab falls back to the new last one. Closing the active
    // middle tab keeps index 1, which is now the former third document. An index past the end, 5
    // of 3, changes nothing.
    const Case cases[] = {{2, 0, 1, 2}, {2, 2, 1, 2}, {1, 1, 1, 2}, {1, 5, 1, 3}, {0, 0, 0, 2}};
    for (const Case& c : cases) {
        EditorState s;
        s.docs.resize(3);
        s.active_doc = c.active;
        close_editor_tab(s, c.close);
        EXPECT_EQ(s.docs.size(), c.left);
        EXPECT_EQ(s.active_doc, c.expected_active);
    }
}

TEST_F(EditorFiles, MovesRepointOpenDocumentsAndFolders) {
    write("a/x.pine", "x");
    write("a/c/y.pine", "y");
    // The folder ab begins with the same letter as a but isn't inside it. A plain prefix match on
    // the path would wrongly repoint ab/z.pine and the expanded folder ab when a moves.
    write("ab/z.pine", "z");
    fs::create_directories(dir / "b");
    open_script_in_editor(editor_context(*h.app), "a/x.pine");
    open_script_in_editor(editor_context(*h.app), "a/c/y.pine");
    open_script_in_editor(editor_context(*h.app), "ab/z.pine");
    e.expanded_folders = {"a/c", "ab"};
    e.current_folder = "a";
    move_script_entry(editor_context(*h.app), "a", "b");
    EXPECT_EQ(e.status_text, "Moved to b.");
    EXPECT_EQ(doc_paths(), (std::vector<std::string>{"b/a/x.pine", "b/a/c/y.pine", "ab/z.pine"}));
    EXPECT_TRUE(e.expanded_folders.contains("b/a/c"));
    EXPECT_TRUE(e.expanded_folders.contains("ab"));
    EXPECT_EQ(e.current_folder, "b/a");
    // An empty target is the scripts folder itself, which the status line calls scripts.
    move_script_entry(editor_context(*h.app), "b/a/x.pine", "");
    EXPECT_EQ(e.status_text, "Moved to scripts.");
    EXPECT_TRUE(fs::exists(dir / "x.pine"));
    write("b/x.pine", "other");
    move_script_entry(editor_context(*h.app), "x.pine", "b");
    EXPECT_EQ(e.status_text, "b already has a x.pine.");
    // Cleared so that the empty text below proves the move to its own folder said nothing, instead
    // of reporting a collision of the file with itself.
    e.status_text.clear();
    move_script_entry(editor_context(*h.app), "b/x.pine", "b");  // already there: nothing
    EXPECT_EQ(e.status_text, "");
}

TEST_F(EditorFiles, RenamesAddTheExtensionAndRefuseCollisions) {
    struct Case {
        std::string old, typed, expected_path, message;
    };
    // The typed name is trimmed and takes the old extension unless it brings one. The collision is
    // judged after that: taken becomes taken.pine, which exists. A slash or a leading dot is
    // refused without a message, and rsi becomes rsi.pine, its own name, which is no collision.
    // The folder tools can be renamed to a name that ends like a script.
    const Case cases[] = {
        {"rsi.pine", "  fast ", "fast.pine", ""},
        {"rsi.pine", "fast.py", "fast.py", ""},
        {"rsi.pine", "taken", "rsi.pine", "There's already something called taken.pine there."},
        {"rsi.pine", "a/b", "rsi.pine", ""},
        {"rsi.pine", ".hidden", "rsi.pine", ""},
        {"rsi.pine", "rsi", "rsi.pine", ""},
        {"tools", "x.pine", "x.pine", ""},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir);
        write("rsi.pine", "r");
        write("taken.pine", "t");
        fs::create_directories(dir / "tools");
        e.status_text.clear();
        e.rename = std::pair{c.old, c.old};
        commit_script_rename(editor_context(*h.app), c.typed);
        // The rename ends after a refusal too, so the field doesn't stay open on a name that can't
        // be used.
        EXPECT_FALSE(e.rename);
        EXPECT_TRUE(fs::exists(dir / c.expected_path)) << c.typed;
        EXPECT_EQ(e.status_text, c.message) << c.typed;
    }
}

TEST_F(EditorFiles, CopiesFindFreeNames) {
    write("rsi.pine", "r");
    write("a.lua", "l");
    fs::create_directories(dir / "other");
    // Pasting into the script's own folder meets the original, so the names run rsi copy, then rsi
    // copy 2. In other nothing is in the way and the name stays rsi.pine. The ending .lua isn't
    // split off: a.lua stays whole as the stem and the copy ends in .luau.
    copy_script_entry(editor_context(*h.app), "rsi.pine", "", true);
    copy_script_entry(editor_context(*h.app), "rsi.pine", "", true);
    copy_script_entry(editor_context(*h.app), "rsi.pine", "other", true);
    copy_script_entry(editor_context(*h.app), "a.lua", "", true);
    for (const char* p : {"rsi copy.pine", "rsi copy 2.pine", "other/rsi.pine", "a.lua copy.luau"})
        EXPECT_TRUE(fs::exists(dir / p)) << p;
    EXPECT_EQ(e.status_text, "Pasted a.lua copy.luau.");
    // With false the call duplicates instead of pasting: it takes the next free number, 3, and
    // opens the copy as the active document.
    copy_script_entry(editor_context(*h.app), "rsi.pine", "", false);
    EXPECT_TRUE(fs::exists(dir / "rsi copy 3.pine"));
    EXPECT_EQ(active_editor_doc(e)->path, "rsi copy 3.pine");
}

// The status line tells what happened to a delete or a duplicate: a file that
// could not be removed is never reported as deleted.
TEST_F(EditorFiles, DeletesAndDuplicatesReportFailures) {
    write("rsi.pine", "r");
    open_script_in_editor(editor_context(*h.app), "rsi.pine");
    ASSERT_EQ(doc_paths(), std::vector<std::string>{"rsi.pine"});
    // The reason is taken from the system library, so the expected text matches whatever wording
    // it uses for a missing file.
    const std::string gone = std::make_error_code(std::errc::no_such_file_or_directory).message();
    struct Case {
        const char* name;
        void (*run)(App&);
        std::string status;
    };
    // The order matters: the first case removes the file, and the next two fail because it is
    // gone. The document was open before, so the empty list after the first delete shows that its
    // tab was closed, and after the last one that a failed duplicate opens nothing.
    const Case cases[] = {
        {"delete", [](App& app) { delete_script_file(editor_context(app), "rsi.pine"); }, "Deleted rsi.pine."},
        {"delete again", [](App& app) { delete_script_file(editor_context(app), "rsi.pine"); },
         "Couldn't delete it: " + gone},
        {"duplicate", [](App& app) { copy_script_entry(editor_context(app), "rsi.pine", "", false); },
         "Couldn't duplicate it: " + gone},
    };
    for (const Case& c : cases) {
        e.status_text.clear();
        c.run(*h.app);
        EXPECT_EQ(e.status_text, c.status) << c.name;
        EXPECT_TRUE(doc_paths().empty()) << c.name;
    }
}

TEST_F(EditorFiles, FoldersAreDeletedOnlyWhenEmpty) {
    fs::create_directories(dir / "f/inner");
    e.current_folder = "f/inner";
    // An empty subfolder is enough to make f not empty.
    delete_script_folder(editor_context(*h.app), "f");
    EXPECT_EQ(e.status_text, "f isn't empty: move or delete what's in it first.");
    delete_script_folder(editor_context(*h.app), "f/inner");
    EXPECT_EQ(e.status_text, "Deleted the folder f/inner.");
    // The current folder was the deleted one, so it falls back to the parent; otherwise the next
    // new script would go to a folder that is gone.
    EXPECT_EQ(e.current_folder, "f");
    create_script_folder(editor_context(*h.app), "f");
    EXPECT_TRUE(fs::is_directory(dir / "f/New folder"));
    create_script_folder(editor_context(*h.app), "f");
    EXPECT_TRUE(fs::is_directory(dir / "f/New folder 2"));
    // The parent is expanded so that the new folder's row can be seen.
    EXPECT_TRUE(e.expanded_folders.contains("f"));
}

// A folder of the scripts folder swapped for a link to a folder elsewhere
// after the explorer looked at it: a move or a rename is never made through
// it (the swap is made while the explorer asks what uses the script, after
// its look and before the move).
TEST_F(EditorFiles, AMoveOrRenameNeverGoesThroughAFolderSwappedForALink) {
    test::TempDir outside;
    std::ofstream(outside / "x.pine") << "mine";
    struct Case {
        const char* name;
        void (*run)(const EditorContext&);
        const char* status;
    };
    const Case cases[] = {
        {"move", [](const EditorContext& cx) { move_script_entry(cx, "sub/x.pine", ""); },
         "Couldn't move it: the folder sub is a link, not a folder of its own"},
        {"rename",
         [](const EditorContext& cx) {
             cx.editor.rename = std::pair{std::string("sub/x.pine"), std::string("sub/x.pine")};
             commit_script_rename(cx, "y");
         },
         "Couldn't rename it: the folder sub is a link, not a folder of its own"},
    };
    for (const Case& c : cases) {
        // Removing the tree removes the link left by the previous case but doesn't follow it, so
        // the outside file is still there for the next case.
        fs::remove_all(dir);
        write("sub/x.pine", "x");
        EditorContext cx = editor_context(*h.app);
        // Replacing this callback puts the swap at one exact point in the operation, so no thread
        // or luck is needed.
        cx.script_uses = [&](std::string_view) {
            // The real folder is kept under another name and the link takes its place. The path
            // sub/x.pine therefore still leads to a file, the outside one, and a move that trusted
            // the path would succeed with it.
            fs::rename(dir / "sub", dir / "sub.kept");
            fs::create_directory_symlink(outside.path(), dir / "sub");
            return std::vector<std::string>{};
        };
        e.status_text.clear();
        c.run(cx);
        EXPECT_EQ(e.status_text, c.status) << c.name;
        // The checks cover both ways to go wrong: the outside file taken into the scripts folder
        // by the move, or renamed to y.pine where it lies.
        EXPECT_EQ(test::read_all(outside / "x.pine"), "mine") << c.name;
        EXPECT_FALSE(fs::exists(dir / "x.pine")) << c.name;
        EXPECT_FALSE(fs::exists(outside / "y.pine")) << c.name;
    }
}

// The same for a delete, with the folder swapped back and forth while the
// explorer deletes in it again and again: nothing outside goes.
TEST_F(EditorFiles, ADeleteNeverGoesThroughAFolderSwappedForALink) {
    test::TempDir outside;
    std::ofstream(outside / "x.pine") << "mine";
    fs::create_directories(dir / "sub");
    fs::create_directory_symlink(outside.path(), dir / "other");
    // The real folder, held open, refilled whatever name it has at the moment.
    const int real = ::open((dir / "sub").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Checked before the thread starts, so a failure here can leave the test without a running
    // thread behind it.
    ASSERT_GE(real, 0);
    std::atomic<bool> stop{false};
    // The exchange swaps the two names in one step. So sub is at any moment either the real folder
    // or the link and never missing, and the delete can meet the change between any two of its own
    // steps.
    std::thread swapper([&] {
        while (!stop)
            (void)::renameat2(AT_FDCWD, (dir / "sub").c_str(), AT_FDCWD, (dir / "other").c_str(), RENAME_EXCHANGE);
    });
    // Many rounds give the swap a chance to fall at a bad moment. The loop stops early once the
    // outside file is gone, since the test has then failed.
    for (int i = 0; i < 5000 && fs::exists(outside / "x.pine"); ++i) {
        // Opened relative to the held folder and not by path, so the file to delete is made in the
        // real folder even while that is named other.
        const int f = ::openat(real, "x.pine", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (f >= 0) ::close(f);
        delete_script_file(editor_context(*h.app), "sub/x.pine");
    }
    // Must be set before the join, or the thread would loop for ever and the test would hang.
    stop = true;
    swapper.join();
    ::close(real);
    EXPECT_EQ(test::read_all(outside / "x.pine"), "mine");
}

TEST(EditorTree, RowsAreFoldersFirstThenFiles) {
    const std::vector<std::string> files{"a/b/x.pine", "a/y.py", "ab/x.py", "z.js"};
    const std::vector<std::string> folders{"a", "a/b", "ab", "c"};
    std::vector<ExplorerRow> rows;
    explorer_tree_rows("", 0, files, folders, {"a"}, rows);
    // With a expanded and a/b not, a/b gets a row one level deeper but its x.pine gets none. The
    // folder ab stands beside a, not in it, and the empty folder c is listed with a count of 0.
    const std::vector<ExplorerRow> expected{{"a", 0, true, 2, true},        {"a/b", 1, true, 1, false},
                                            {"a/y.py", 1, false, 0, false}, {"ab", 0, true, 1, false},
                                            {"c", 0, true, 0, false},       {"z.js", 0, false, 0, false}};
    EXPECT_EQ(rows, expected);
    rows.clear();
    explorer_tree_rows("", 0, files, folders, {"a/b"}, rows);
    EXPECT_EQ(rows.size(), 4u);  // a collapsed hides a/b's rows
    // The filter looks through all files, whatever is expanded: a/b/x.pine and ab/x.py match.
    EXPECT_EQ(filtered_script_rows(files, "x.").size(), 2u);
}

}  // namespace
}  // namespace orv::app

namespace orv::app {
namespace {

TEST(EditorOpenElsewhere, TheTextHandlerIsTakenFromTheMimeList) {
    struct Case {
        std::string_view list;
        std::optional<std::string> entry;
    };
    // The first name of a list separated by semicolons is taken. An added association serves when
    // the defaults don't name text/plain, and an entry for another type doesn't count. A name that
    // climbs out with ../ gives no entry, since a desktop entry is expected to be a plain file
    // name.
    const Case cases[] = {
        {"[Default Applications]\ntext/plain=org.gnome.TextEditor.desktop;gedit.desktop;\n",
         "org.gnome.TextEditor.desktop"},
        {"[Added Associations]\ntext/plain=kate.desktop\n[Default Applications]\ntext/x-python=python.desktop\n",
         "kate.desktop"},
        {"[Default Applications]\ntext/x-python=idle.desktop\n", std::nullopt},
        {"[Default Applications]\ntext/plain=../evil.desktop\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(mime_default_entry(c.list, "text/plain"), c.entry) << c.list;
}

}  // namespace
}  // namespace orv::app
