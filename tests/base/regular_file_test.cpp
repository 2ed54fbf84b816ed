// Reading a file the user can touch: what is refused, and that nothing waits;
// a file replaced whole.
#include "base/regular_file.hpp"
#include "tests/support/pipe_deadline.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <vector>

namespace orv::base {
namespace {

namespace fs = std::filesystem;
using Kind = FileReadError::Kind;

TEST(RegularFile, OnlyARegularFileWithinTheBoundIsRead) {
    test::TempDir dir;
    // Each stream is a temporary that closes at the end of its statement, so the bytes are in the
    // file before anything reads it.
    std::ofstream(dir / "text") << "hello";
    std::ofstream(dir / "big") << std::string(101, 'x');
    std::ofstream(dir / "exact") << std::string(100, 'x');
    std::ofstream(dir / "empty") << "";
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);  // nobody writes: a blocking read would never end
    fs::create_symlink(dir / "text", dir / "link");
    // A row without text expects a refusal, and only then are kind and why compared; the {} and ""
    // in the rows that read are placeholders.
    struct Case {
        const char* name;
        std::optional<std::string> text;
        Kind kind;
        const char* why;
    };
    // The bound is inclusive: 100 bytes read with a bound of 100 and 101 do not. A link at the
    // name is followed here, unlike in the OwnFile functions tested below.
    const Case cases[] = {
        {"text", "hello", {}, ""},
        {"link", "hello", {}, ""},
        {"exact", std::string(100, 'x'), {}, ""},
        {"empty", "", {}, ""},
        {"missing", std::nullopt, Kind::Missing, "No such file or directory"},
        {"folder", std::nullopt, Kind::NotRegular, "it is a folder"},
        {"pipe", std::nullopt, Kind::NotRegular, "it is not a regular file"},
        {"big", std::nullopt, Kind::TooLarge, "it is larger than 100 bytes"},
    };
    for (const Case& c : cases) {
        // Starts as an error because a default std::expected would hold an empty string, which the
        // "empty" case would take for a successful read.
        std::expected<std::string, FileReadError> read = std::unexpected(FileReadError{});
        ASSERT_TRUE(test::returns_without_writer(dir / c.name, [&] { read = read_regular_file(dir / c.name, 100); }))
            << c.name;
        if (c.text) {
            ASSERT_TRUE(read) << c.name << ": " << read.error().text;
            EXPECT_EQ(*read, *c.text);
            continue;
        }
        ASSERT_FALSE(read) << c.name;
        EXPECT_EQ(read.error().kind, c.kind) << c.name;
        EXPECT_EQ(read.error().text, c.why) << c.name;
    }
}

// /dev/zero has no end, so the refusal must come from what it is and not from reading up to the
// bound: the kind is NotRegular, not TooLarge.
TEST(RegularFile, ADeviceIsNoRegularFile) {
    const auto read = read_regular_file("/dev/zero", 100);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, Kind::NotRegular);
}

// Counts direct entries of whatever kind, links and temporary files included. The tests use it to
// see that a write left nothing beside its file.
std::size_t entries_in(const fs::path& folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
    return n;
}

// Gives "?" when the file cannot be read, so a missing file fails a comparison with a readable
// text instead of throwing.
std::string text_of(const fs::path& p) { return read_regular_file(p, 1 << 20).value_or("?"); }

// The new bytes replace the old whole, binary bytes included; where the file
// cannot be made, the old one stays and nothing is left beside it.
TEST(OwnFile, AReplacedFileIsTheOldOrTheNewWholeAndLeavesNothingBeside) {
    test::TempDir dir;
    const fs::path file = dir / "kept.bin";
    // The length is given because the second byte is zero: a, 0, b, 0xff and a newline make 5
    // bytes.
    const std::string binary("a\0b\xff\n", 5);
    ASSERT_TRUE(write_own_file(dir.path(), file, "first"));
    ASSERT_TRUE(write_own_file(dir.path(), file, binary));
    EXPECT_EQ(read_own_file(dir.path(), file, 100).value_or("?"), binary);
    // An empty text is a content of its own: the file must exist and read as "", which the "?" for
    // a failed read keeps apart.
    ASSERT_TRUE(write_own_file(dir.path(), file, ""));
    EXPECT_EQ(read_own_file(dir.path(), file, 100).value_or("?"), "");

    std::ofstream(dir / "blocker") << "x";
    // The folder on the way is a plain file here, so the write must fail before it makes anything.
    const auto blocked = write_own_file(dir.path(), dir / "blocker" / "kept.bin", "x");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error(), "blocker is not a folder");
    // A folder in the file's place is not replaced by a file.
    fs::create_directory(dir / "folder");
    const auto over = write_own_file(dir.path(), dir / "folder", "x");
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), "it is a folder");
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_EQ(entries_in(dir.path()), 3u);  // kept.bin, the blocker and the folder
}

// Every folder below the root is the user's own and no link; the root itself
// is taken as the user set it, a link included; missing folders are made.
TEST(OwnFile, EveryFolderBelowTheRootIsTheUsersOwnAndNoLink) {
    test::TempDir dir;
    const fs::path elsewhere = dir / "elsewhere", root = dir / "workspace";
    fs::create_directories(elsewhere);
    fs::create_directory_symlink(elsewhere, root);  // the user's own choice: followed
    // Neither "made" nor "deeper" exists yet; the write makes both. The check after it reads
    // through the real folder, to show that the link standing as root was followed.
    ASSERT_TRUE(write_own_file(root, root / "made" / "deeper" / "file.txt", "text"));
    EXPECT_EQ(text_of(elsewhere / "made" / "deeper" / "file.txt"), "text");
    EXPECT_EQ(read_own_file(root, root / "made" / "deeper" / "file.txt", 100).value_or("?"), "text");

    const fs::path victim = dir / "private";
    fs::create_directories(victim);
    std::ofstream(victim / "file.txt") << "mine";
    // Placed in "elsewhere", which is the root seen through its link, so this link lies below the
    // root and is not covered by the freedom the root has.
    fs::create_directory_symlink(victim, elsewhere / "linked");
    fs::create_directories(elsewhere / "theirs");
    // Giving a folder to another user needs the right to change owners, so without it the test
    // stops here.
    ASSERT_EQ(::chown((elsewhere / "theirs").c_str(), 54321, 54321), 0);
    struct Case {
        fs::path file;
        const char* says;
    };
    // A path is judged after its ".." parts are resolved: made/../linked is the linked folder, and
    // ../private lies outside the root. The root itself is no file inside the root. For theirs/sub
    // the refusal names the first folder that is not the user's, and sub is not made.
    const Case cases[] = {
        {root / "linked" / "file.txt", "the folder linked is a link, not a folder of its own"},
        {root / "made" / ".." / "linked" / "file.txt", "the folder linked is a link, not a folder of its own"},
        {root / "theirs" / "file.txt", "the folder theirs belongs to another user"},
        {root / "theirs" / "sub" / "file.txt", "the folder theirs belongs to another user"},
        {dir / "private" / "file.txt", "it is not inside the folder it belongs in"},
        {root / ".." / "private" / "file.txt", "it is not inside the folder it belongs in"},
        {root, "it is not inside the folder it belongs in"},
    };
    // Reading, writing, moving, removing and opening must all refuse the same paths, since one
    // that let a path through would be enough to reach the private file.
    for (const Case& c : cases) {
        const auto written = write_own_file(root, c.file, "new");
        ASSERT_FALSE(written) << c.file;
        EXPECT_EQ(written.error(), c.says) << c.file;
        const auto read = read_own_file(root, c.file, 100);
        ASSERT_FALSE(read) << c.file;
        EXPECT_EQ(read.error().kind, Kind::Refused) << c.file;
        EXPECT_EQ(read.error().text, c.says) << c.file;
        EXPECT_FALSE(move_own_file(root, c.file, "aside")) << c.file;
        EXPECT_FALSE(remove_own_file(root, c.file)) << c.file;
        // O_CREAT is given so that an open that got past the folder check would leave a file
        // behind, which the counts below would show.
        auto opened = open_own_file(root, c.file, O_WRONLY | O_CREAT);
        EXPECT_FALSE(opened) << c.file;
    }
    // The refusals alone do not prove that nothing was touched, so the content and the number of
    // entries are checked too.
    EXPECT_EQ(text_of(victim / "file.txt"), "mine");
    EXPECT_EQ(entries_in(victim), 1u);
    EXPECT_EQ(entries_in(elsewhere / "theirs"), 0u);
}

// A folder swapped for a link after the write began is never followed: the
// file lands in the folder that was held.
TEST(OwnFile, AFolderSwappedForALinkMeanwhileIsNotFollowed) {
    test::TempDir dir;
    const fs::path root = dir / "ws", victim = dir / "private";
    fs::create_directories(root / "sub");
    fs::create_directories(victim);
    // From here on the write holds the folder itself and not its path. The rename and the new link
    // below change what the path leads to, but not what is held.
    auto w = OwnFileWrite::begin(root, root / "sub" / "file.txt");
    ASSERT_TRUE(w) << w.error();
    fs::rename(root / "sub", root / "held");
    fs::create_directory_symlink(victim, root / "sub");
    ASSERT_TRUE(w->write("text"));
    // The commit puts the file into the folder now named "held"; going by the path again would
    // have put it into "private".
    ASSERT_TRUE(w->commit());
    EXPECT_EQ(entries_in(victim), 0u);
    EXPECT_EQ(text_of(root / "held" / "file.txt"), "text");
}

TEST(OwnFile, AWriteDroppedOrRefusedLeavesNothingAndKeepsWhatWasThere) {
    test::TempDir dir;
    const fs::path file = dir / "kept.txt";
    ASSERT_TRUE(write_own_file(dir.path(), file, "old"));
    {
        // The block ends without a commit, so the destructor has to drop the temporary file. The
        // old text and the single entry below show that it did.
        auto w = OwnFileWrite::begin(dir.path(), file);
        ASSERT_TRUE(w);
        ASSERT_TRUE(w->write("half"));
    }
    EXPECT_EQ(text_of(file), "old");
    EXPECT_EQ(entries_in(dir.path()), 1u);

    WriteOptions keep;
    // With replace off, a name already in use is an error and the file there keeps its bytes. The
    // same options write normally when the name is free, as fresh.txt shows.
    keep.replace = false;
    const auto refused = write_own_file(dir.path(), file, "new", keep);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "File exists");
    EXPECT_EQ(text_of(file), "old");
    EXPECT_TRUE(write_own_file(dir.path(), dir / "fresh.txt", "new", keep));
    EXPECT_EQ(entries_in(dir.path()), 2u);
}

TEST(OwnFile, ModesAreTheOnesAskedForOrTheReplacedFilesOwn) {
    test::TempDir dir;
    // The mask belongs to the whole process, so the old one is kept and put back at the end. A
    // fixed mask makes the modes independent of the environment.
    const ::mode_t was = ::umask(022);
    WriteOptions aside;
    aside.mode = 0600;
    ASSERT_TRUE(write_own_file(dir.path(), dir / "aside.bad", "text", aside));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "aside.bad").c_str(), &st), 0);
    // 07777 drops the file type from st_mode and leaves the permission and special bits.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    ASSERT_TRUE(write_own_file(dir.path(), dir / "script.pine", "one"));
    // 0751 is a mode that a new file would not get by itself, so finding it after the second write
    // shows that it was carried over from the replaced file.
    ASSERT_EQ(::chmod((dir / "script.pine").c_str(), 0751), 0);
    WriteOptions keep;
    keep.keep_mode = true;
    ASSERT_TRUE(write_own_file(dir.path(), dir / "script.pine", "two", keep));
    ASSERT_EQ(::stat((dir / "script.pine").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u);
    EXPECT_EQ(text_of(dir / "script.pine"), "two");
    ::umask(was);
}

TEST(OwnFile, ASetAsideNeverGoesOverANameAndMovesALinkAsALink) {
    test::TempDir dir;
    std::ofstream(dir / "victim") << "mine";
    // The store is a link to the victim, so moving or removing it must act on the link and leave
    // the victim's text alone.
    fs::create_symlink(dir / "victim", dir / "store.json");
    std::ofstream(dir / "store.json.bad") << "older";
    const auto over = move_own_file(dir.path(), dir / "store.json", "store.json.bad");
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), "File exists");
    EXPECT_EQ(text_of(dir / "store.json.bad"), "older");
    // With a free name the move succeeds, and what arrives is still a link, not a copy of what it
    // points to.
    ASSERT_TRUE(move_own_file(dir.path(), dir / "store.json", "store.json.bad-2"));
    EXPECT_TRUE(fs::is_symlink(dir / "store.json.bad-2"));
    // symlink_status looks at the name itself. exists() on the path would follow a link and could
    // call a dangling one gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "store.json")));
    ASSERT_TRUE(remove_own_file(dir.path(), dir / "store.json.bad-2"));
    ASSERT_TRUE(remove_own_file(dir.path(), dir / "store.json.bad-2"));  // already gone
    EXPECT_EQ(text_of(dir / "victim"), "mine");
}

// A write killed with SIGKILL between making its temporary file and renaming
// it: the child's temporary file is left for the next write of that file to
// take away.
void killed_while_writing(const fs::path& root, const fs::path& file, const WriteOptions& options = {}) {
    // A separate process is needed because SIGKILL cannot be caught: no destructor runs, so the
    // temporary file stays as it would after a real kill.
    const pid_t child = ::fork();
    // A failed ASSERT leaves only this helper, not the test that called it; the callers check the
    // leftover or its removal themselves.
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto w = OwnFileWrite::begin(root, file, options);
        // Written but not committed. If begin failed, the child is killed all the same, and it is
        // then the caller's look at the folder that notices.
        if (w) (void)w->write("half of it");
        ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    // Waits until the child is gone, so that its write is surely over when the caller goes on.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Tells the kill apart from a normal end through _exit.
    ASSERT_TRUE(WIFSIGNALED(status));
}

TEST(OwnFile, TheNextWriteTakesAwayWhatAKilledWriteLeftAndNothingElse) {
    test::TempDir dir;
    const fs::path file = dir / "store.json";
    std::ofstream(dir / "victim") << "mine";
    ASSERT_TRUE(write_own_file(dir.path(), file, "old"));
    killed_while_writing(dir.path(), file);
    // The temporary file takes the target's name with ".part" added, and the bytes written before
    // the kill are in it.
    ASSERT_EQ(text_of(dir / "store.json.part"), "half of it");

    // What is not a leftover of this file's writes stays: another pattern,
    // a link, another user's file, a second name of a file, a pipe, a folder.
    std::ofstream(dir / "store.json.partial") << "x";
    // Has the length of a suffix but no hexadecimal digits. The names below do match the pattern,
    // so those must be kept for what they are and not for how they are called.
    std::ofstream(dir / "store.json.part-zzzzzzzz") << "x";
    fs::create_symlink(dir / "victim", dir / "store.json.part-0badf00d");
    std::ofstream(dir / "store.json.part-00000001") << "theirs";
    ASSERT_EQ(::chown((dir / "store.json.part-00000001").c_str(), 54321, 54321), 0);
    // A second hard link to the victim: both names share one file, so this is not a leftover that
    // belongs to the write alone.
    ASSERT_EQ(::link((dir / "victim").c_str(), (dir / "store.json.part-00000002").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "store.json.part-00000003").c_str(), 0600), 0);
    fs::create_directory(dir / "store.json.part-00000004");
    // Counted with the leftover still there. The next write replaces store.json under the same
    // name and takes the leftover away, hence before - 1 below.
    const std::size_t before = entries_in(dir.path());

    ASSERT_TRUE(write_own_file(dir.path(), file, "new"));
    EXPECT_EQ(text_of(file), "new");
    // Checked by the name itself, so that a dangling link left there would count as present.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "store.json.part")));
    EXPECT_EQ(entries_in(dir.path()), before - 1);
    for (const char* kept :
         {"store.json.partial", "store.json.part-zzzzzzzz", "store.json.part-0badf00d", "store.json.part-00000001",
          "store.json.part-00000002", "store.json.part-00000003", "store.json.part-00000004"})
        EXPECT_TRUE(fs::exists(fs::symlink_status(dir / kept))) << kept;
    EXPECT_EQ(text_of(dir / "victim"), "mine");
}

TEST(OwnFile, AWriteStillGoingOnIsNoLeftover) {
    test::TempDir dir;
    const fs::path file = dir / "store.json";
    // This write stays open while others come and go, and already holds the name store.json.part.
    auto live = OwnFileWrite::begin(dir.path(), file);
    ASSERT_TRUE(live);
    ASSERT_TRUE(live->write("the live one"));
    // The first name is the live write's: the killed one leaves another.
    killed_while_writing(dir.path(), file);
    // Two temporary files, the live one and the killed one; store.json itself has not been made
    // yet.
    ASSERT_EQ(entries_in(dir.path()), 2u);

    ASSERT_TRUE(write_own_file(dir.path(), file, "new"));
    EXPECT_EQ(text_of(file), "new");
    EXPECT_EQ(entries_in(dir.path()), 2u);  // the file and the live write's
    EXPECT_TRUE(fs::exists(dir / "store.json.part"));
    // The live write can still finish after another write has replaced the file, and the later
    // commit wins: "the live one" takes the place of "new".
    ASSERT_TRUE(live->commit());
    EXPECT_EQ(text_of(file), "the live one");
    EXPECT_EQ(entries_in(dir.path()), 1u);
}

// A file whose writes were killed and that is never written again (a
// snapshot named by its second) keeps no leftover past the next start.
TEST(OwnFile, AStartTakesAwayWhatKilledWritesLeftAndNothingElse) {
    test::TempDir dir;
    const fs::path shots = dir / "snapshots";
    fs::create_directories(shots);
    std::ofstream(dir / "victim") << "mine";
    killed_while_writing(dir.path(), shots / "BTC_1h_120501.png");
    WriteOptions own;
    // The temporary name can be chosen by the caller, so the sweep has to know this form as well
    // as the plain ".part".
    own.temp_name = ".a.pine.saving";
    killed_while_writing(dir.path(), shots / "a.pine", own);
    // A second attempt's name: the first one taken by a pipe.
    own.temp_name = "t.csv.partial";
    // The pipe occupies the chosen name, so the killed write falls back to the same name with "-"
    // and a suffix. The pipe is no leftover and must stay.
    ASSERT_EQ(::mkfifo((shots / "t.csv.partial").c_str(), 0600), 0);
    killed_while_writing(dir.path(), shots / "t.csv", own);
    // This leftover lies in the parent folder, which the first sweep must leave alone; the second
    // sweep below takes it.
    killed_while_writing(dir.path(), dir / "orvantis-window.json");
    auto live = OwnFileWrite::begin(dir.path(), shots / "live.png");
    ASSERT_TRUE(live);
    ASSERT_TRUE(live->write("the live one"));

    // What is no killed write's leftover stays: other names, a link, another
    // user's file, a second name of a file, a pipe, a folder.
    for (const char* name : {"BTC_1h_120000.png", "notes.txt", ".part", "x.part-zzzzzzzz", "x.part-0123"})
        std::ofstream(shots / name) << "kept";
    // From here on the names look like leftovers, so it is the kind, the owner or the number of
    // names of the file that must save them.
    fs::create_symlink(dir / "victim", shots / "linked.png.part");
    std::ofstream(shots / "theirs.png.part") << "theirs";
    ASSERT_EQ(::chown((shots / "theirs.png.part").c_str(), 54321, 54321), 0);
    ASSERT_EQ(::link((dir / "victim").c_str(), (shots / "second.png.part").c_str()), 0);
    ASSERT_EQ(::mkfifo((shots / "pipe.png.part").c_str(), 0600), 0);
    fs::create_directory(shots / "folder.png.part");
    // A folder that is a link is not swept through.
    fs::create_directories(dir / "elsewhere");
    // A real-looking leftover behind a link: a sweep of "exports" that followed the link would
    // take it.
    std::ofstream(dir / "elsewhere" / "theirs.csv.partial") << "theirs";
    fs::create_symlink(dir / "elsewhere", dir / "exports");
    // What was there before, less what the sweep says it took, must equal what is there
    // afterwards. That also catches a file removed but not reported, or reported but not removed.
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(shots)) left.insert(e.path().filename().string());

    std::vector<std::string> taken = remove_write_leftovers(dir.path(), shots);
    // A folder is listed in no set order. Sorted by bytes, the dot comes before B and B before t,
    // which fixes the three places checked below.
    std::sort(taken.begin(), taken.end());
    const std::vector<std::string> killed = {".a.pine.saving", "BTC_1h_120501.png.part"};
    // Stops the test if the count is wrong, since the lines after it index the vector.
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0], killed[0]);
    EXPECT_EQ(taken[1], killed[1]);
    // The suffix of the second attempt is not known to the test, so only the part before it is
    // compared.
    EXPECT_TRUE(taken[2].starts_with("t.csv.partial-")) << taken[2];
    for (const std::string& name : taken) left.erase(name);
    std::set<std::string> now;
    for (const auto& e : fs::directory_iterator(shots)) now.insert(e.path().filename().string());
    EXPECT_EQ(now, left);
    EXPECT_TRUE(fs::exists(shots / "live.png.part"));
    // Sweeps one folder and does not go down: the live write's file in "snapshots" is neither
    // taken nor listed.
    EXPECT_EQ(remove_write_leftovers(dir.path(), dir.path()), std::vector<std::string>{"orvantis-window.json.part"});
    EXPECT_TRUE(remove_write_leftovers(dir.path(), dir / "exports").empty());
    EXPECT_TRUE(fs::exists(dir / "elsewhere" / "theirs.csv.partial"));
    EXPECT_EQ(text_of(dir / "victim"), "mine");
    // The sweep left the live write's temporary file in place, so its commit still works.
    ASSERT_TRUE(live->commit());
    EXPECT_EQ(text_of(shots / "live.png"), "the live one");
}

TEST(OwnFile, AWriteGoesThroughANameAStartKnows) {
    test::TempDir dir;
    WriteOptions odd;
    // An ending that is none of those swept above (.part, .partial, .saving). A start finds
    // leftovers by name, so a write through this name could leave one behind for good; it is
    // refused before anything is made.
    odd.temp_name = "store.json.new";
    const auto refused = write_own_file(dir.path(), dir / "store.json", "x", odd);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "the name store.json.new is no name a write goes through first");
    EXPECT_EQ(entries_in(dir.path()), 0u);
}

// Moved between folders of the root, never over anything, never through a link on the way.
TEST(OwnFile, AMoveToAnotherFolderNeverGoesOverANameNorThroughALink) {
    test::TempDir dir;
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    fs::create_directories(dir / "elsewhere");
    std::ofstream(dir / "a" / "x.pine") << "x";
    std::ofstream(dir / "b" / "taken.pine") << "older";
    const auto over = move_own_file_to(dir.path(), dir / "a" / "x.pine", dir / "b" / "taken.pine");
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), "File exists");
    EXPECT_EQ(text_of(dir / "b" / "taken.pine"), "older");
    // The same source as in the refused move above, so this also shows that the refusal left it
    // where it was.
    ASSERT_TRUE(move_own_file_to(dir.path(), dir / "a" / "x.pine", dir / "b" / "x.pine"));
    EXPECT_EQ(text_of(dir / "b" / "x.pine"), "x");
    // From here on "b" is found under "a", and the later paths in this test depend on that.
    ASSERT_TRUE(move_own_file_to(dir.path(), dir / "b", dir / "a" / "b"));  // a folder with what is in it
    EXPECT_EQ(text_of(dir / "a" / "b" / "x.pine"), "x");
    fs::create_symlink(dir / "elsewhere", dir / "c");
    // The link is the destination's folder here; the move of theirs.pine further down has it on
    // the source's side. Both must be refused, or a file would enter or leave "elsewhere".
    const auto into_link = move_own_file_to(dir.path(), dir / "a" / "b" / "x.pine", dir / "c" / "x.pine");
    ASSERT_FALSE(into_link);
    EXPECT_EQ(into_link.error(), "the folder c is a link, not a folder of its own");
    std::ofstream(dir / "elsewhere" / "theirs.pine") << "theirs";
    EXPECT_FALSE(move_own_file_to(dir.path(), dir / "c" / "theirs.pine", dir / "a" / "theirs.pine"));
    EXPECT_EQ(text_of(dir / "elsewhere" / "theirs.pine"), "theirs");
    EXPECT_FALSE(fs::exists(dir / "elsewhere" / "x.pine"));
}

TEST(OwnFile, AFolderIsMadeNeverThroughALink) {
    test::TempDir dir;
    fs::create_directories(dir / "elsewhere");
    ASSERT_TRUE(make_own_folder(dir / "ws", dir / "ws" / "a" / "b"));  // the root too
    EXPECT_TRUE(fs::is_directory(dir / "ws" / "a" / "b"));
    ASSERT_TRUE(make_own_folder(dir / "ws", dir / "ws" / "a" / "b"));  // already there
    fs::create_directory_symlink(dir / "elsewhere", dir / "ws" / "a" / "c");
    const auto through = make_own_folder(dir / "ws", dir / "ws" / "a" / "c" / "d");
    ASSERT_FALSE(through);
    // The folder is named by its path from the root, a/c, and not by its last part alone.
    EXPECT_EQ(through.error(), "the folder a/c is a link, not a folder of its own");
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
}

TEST(OwnFile, OnlyAnEmptyFolderOfItsOwnIsRemovedAsAFolder) {
    test::TempDir dir;
    fs::create_directories(dir / "empty");
    fs::create_directories(dir / "full");
    std::ofstream(dir / "full" / "kept") << "kept";
    // "inner" is empty, so a removal that went through the link would succeed; only the check of
    // the folders on the way prevents it.
    fs::create_directories(dir / "elsewhere" / "inner");
    fs::create_symlink(dir / "elsewhere", dir / "link");
    std::ofstream(dir / "file") << "file";
    struct Case {
        const char* name;
        const char* refused;  // nullptr: removed
    };
    // The wording tells where the link stands: at the name itself it is "a link, not a file of its
    // own", and on the way the message names the folder.
    const Case cases[] = {
        {"empty", nullptr},
        {"full", "it is not empty"},
        {"file", "it is not a folder"},
        {"link", "it is a link, not a file of its own"},
        {"link/inner", "the folder link is a link, not a folder of its own"},
    };
    for (const Case& c : cases) {
        const auto removed = remove_own_empty_folder(dir.path(), dir / c.name);
        if (!c.refused) {
            EXPECT_TRUE(removed) << c.name << ": " << removed.error();
            // Looks at the name itself, so that a link left in the folder's place would be
            // noticed.
            EXPECT_FALSE(fs::exists(fs::symlink_status(dir / c.name))) << c.name;
            continue;
        }
        ASSERT_FALSE(removed) << c.name;
        EXPECT_EQ(removed.error(), c.refused) << c.name;
    }
    EXPECT_TRUE(fs::is_directory(dir / "elsewhere" / "inner"));
    EXPECT_EQ(text_of(dir / "full" / "kept"), "kept");
}

// A listing holds the folder from the root: a link, a pipe or a file in the
// folder's place (or on its way) is refused in words and nothing it leads to
// is listed; each entry is told as it stands, a link as a link.
TEST(OwnFolder, AListingNeverGoesThroughALinkNorWaitsOnAPipe) {
    test::TempDir dir;
    const fs::path root = dir / "ws", elsewhere = dir / "elsewhere";
    fs::create_directories(root / "kept" / "inner");
    fs::create_directories(elsewhere / "deeper");
    std::ofstream(elsewhere / "private.txt") << "theirs";
    std::ofstream(root / "kept" / "a.txt") << "12345";
    fs::create_symlink(elsewhere / "private.txt", root / "kept" / "link");
    // The target does not exist. The entry still has to be listed as a link, which a listing that
    // followed links could not do.
    fs::create_symlink(dir / "nowhere", root / "kept" / "dangling");
    ASSERT_EQ(::mkfifo((root / "kept" / "pipe").c_str(), 0600), 0);
    fs::create_directory_symlink(elsewhere, root / "linked");
    fs::create_symlink(dir / "nowhere", root / "dangling");
    ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
    std::ofstream(root / "file") << "x";

    auto listed = list_own_folder(root, root / "kept");
    ASSERT_TRUE(listed) << listed.error().text;
    // Gathered into a map because the listing promises no order. Comparing whole maps also fails
    // on an extra entry, such as "." or "..".
    std::map<std::string, OwnEntry::Kind> kinds;
    for (const OwnEntry& e : *listed) kinds[e.name] = e.kind;
    const std::map<std::string, OwnEntry::Kind> expected = {{"inner", OwnEntry::Kind::Folder},
                                                            {"a.txt", OwnEntry::Kind::File},
                                                            {"link", OwnEntry::Kind::Link},
                                                            {"dangling", OwnEntry::Kind::Link},
                                                            {"pipe", OwnEntry::Kind::Other}};
    EXPECT_EQ(kinds, expected);
    // Size, time and ownership are checked on a plain file with the known length of 5 bytes.
    const auto a = std::ranges::find(*listed, std::string("a.txt"), &OwnEntry::name);
    ASSERT_NE(a, listed->end());
    EXPECT_EQ(a->size, 5u);
    EXPECT_EQ(a->written, fs::last_write_time(root / "kept" / "a.txt"));
    EXPECT_TRUE(a->own);

    struct Case {
        const char* folder;
        Kind kind;
        const char* why;
    };
    // A file or pipe in the folder's place is NotRegular, a link there or on the way is Refused,
    // and a name that is not there is Missing. An empty why means that the text is not compared.
    const Case cases[] = {
        {"linked", Kind::Refused, "it is a link, not a file of its own"},
        {"linked/deeper", Kind::Refused, "the folder linked is a link, not a folder of its own"},
        {"dangling", Kind::Refused, "it is a link, not a file of its own"},
        {"fifo", Kind::NotRegular, "it is not a folder"},
        {"file", Kind::NotRegular, "it is not a folder"},
        {"missing", Kind::Missing, ""},
    };
    for (const Case& c : cases) {
        // Starts as a success with an empty list, so a call that did not set it fails at the
        // ASSERT_FALSE below.
        std::expected<std::vector<OwnEntry>, FileReadError> got;
        // Run for all the folders under the pipe helper: opening the pipe as if it were a folder
        // must not wait for a writer.
        EXPECT_TRUE(test::returns_without_writer(root / "fifo", [&] { got = list_own_folder(root, root / c.folder); }))
            << c.folder;
        ASSERT_FALSE(got) << c.folder << " was listed";
        EXPECT_EQ(got.error().kind, c.kind) << c.folder << ": " << got.error().text;
        if (*c.why) {
            EXPECT_EQ(got.error().text, c.why) << c.folder;
        }
    }
    // The root itself is the user's as set, a link they made included.
    fs::create_directory_symlink(root, dir / "ws-link");
    auto through_root = list_own_folder(dir / "ws-link", dir / "ws-link");
    ASSERT_TRUE(through_root);
    EXPECT_EQ(through_root->size(), 5u);  // kept, linked, dangling, fifo and file
}

// A look at one file holds the folders on its way: one that is a link
// refuses; a link at the name is a link, unless asked to be looked through.
TEST(OwnFolder, ALookAtAFileHoldsItsFoldersAndTellsALinkAsALink) {
    test::TempDir dir;
    const fs::path root = dir / "ws", elsewhere = dir / "elsewhere";
    fs::create_directories(root / "sub");
    fs::create_directories(elsewhere);
    // The two files differ in length, 14 bytes against 3, so the size alone tells which of them
    // was looked at.
    std::ofstream(elsewhere / "theirs.pine") << "theirs, longer";
    std::ofstream(root / "sub" / "own.pine") << "own";
    fs::create_symlink(elsewhere / "theirs.pine", root / "sub" / "mine.pine");
    fs::create_directory_symlink(elsewhere, root / "linked");
    ASSERT_EQ(::mkfifo((root / "sub" / "pipe").c_str(), 0600), 0);

    const auto own = look_at_own_file(root, root / "sub" / "own.pine");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->kind, OwnEntry::Kind::File);
    EXPECT_EQ(own->size, 3u);
    EXPECT_EQ(own->written, fs::last_write_time(root / "sub" / "own.pine"));
    // By default a link is told as a link, and what it points to is not looked at.
    EXPECT_EQ(look_at_own_file(root, root / "sub" / "mine.pine")->kind, OwnEntry::Kind::Link);
    // When asked to follow, the link at the name is looked through even though its target lies
    // outside the root, and the kind and size are the target's.
    const auto followed = look_at_own_file(root, root / "sub" / "mine.pine", LinkAtName::Followed);
    ASSERT_TRUE(followed);
    EXPECT_EQ(followed->kind, OwnEntry::Kind::File);
    EXPECT_EQ(followed->size, 14u);
    EXPECT_EQ(look_at_own_file(root, root / "sub" / "pipe")->kind, OwnEntry::Kind::Other);
    EXPECT_EQ(look_at_own_file(root, root / "sub" / "none")->kind, OwnEntry::Kind::Missing);
    // A missing folder on the way gives Missing as a value, just like a missing file, and not an
    // error.
    EXPECT_EQ(look_at_own_file(root, root / "no" / "none")->kind, OwnEntry::Kind::Missing);
    // Following applies to the last name alone: with either choice a linked folder on the way is
    // refused.
    for (const auto link : {LinkAtName::Kept, LinkAtName::Followed}) {
        const auto through = look_at_own_file(root, root / "linked" / "theirs.pine", link);
        ASSERT_FALSE(through);
        EXPECT_EQ(through.error().kind, Kind::Refused);
        EXPECT_EQ(through.error().text, "the folder linked is a link, not a folder of its own");
    }
    EXPECT_FALSE(look_at_own_file(root, dir / "elsewhere" / "theirs.pine")) << "outside the root";
}

// A root the user named is made by its path; one inside the workspace is
// made from it, never through a link below it.
TEST(OwnFolder, ANamedRootIsMadeAndOneInsideTheWorkspaceIsHeldFromIt) {
    test::TempDir dir;
    fs::create_directories(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", dir / "chosen-link");
    ASSERT_TRUE(make_named_folder(dir / "chosen-link" / "snaps"));  // the user's own link is theirs to follow
    EXPECT_TRUE(fs::is_directory(dir / "elsewhere" / "snaps"));
    std::ofstream(dir / "a-file") << "x";
    // The name exists but is no folder, so the call must not report success just because something
    // is there.
    EXPECT_FALSE(make_named_folder(dir / "a-file")) << "a file is no folder";
    fs::create_directories(dir / "ws");
    fs::create_directory_symlink(dir / "elsewhere", dir / "ws" / "scripts");
    // With the workspace as second argument the folder is made from there down, so the link
    // "scripts" is refused, although a similar link was followed above for a root named by its
    // path.
    const auto held = make_named_folder(dir / "ws" / "scripts" / "sub", dir / "ws");
    ASSERT_FALSE(held);
    EXPECT_EQ(held.error(), "the folder scripts is a link, not a folder of its own");
    // The refusal has to come before anything is made behind the link.
    EXPECT_FALSE(fs::exists(dir / "elsewhere" / "sub"));
    ASSERT_TRUE(make_named_folder(dir / "ws" / "snapshots", dir / "ws"));
    EXPECT_TRUE(fs::is_directory(dir / "ws" / "snapshots"));
}

}  // namespace
}  // namespace orv::base
