// What stands where a lock, record or log file of this program goes, in a
// workspace folder another user can write: every kind of thing planted there
// is refused, and nothing is written through it.
#include "base/diag.hpp"
#include "base/regular_file.hpp"
#include "platform/lock_file.hpp"
#include "platform/window_call.hpp"
#include "tests/support/pipe_deadline.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace orv::platform {
namespace {

namespace fs = std::filesystem;

constexpr const char* kVictimText = "the victim's own text\n";
constexpr uid_t kOtherUser = 54321;

std::string text_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The workspace (shared) and, beside it, a private folder of the victim's
// whose file a planted link points at.
struct Planted {
    test::TempDir dir;
    fs::path workspace = dir / "shared";
    fs::path victim = dir / "private" / "notes.txt";
    fs::path name = workspace / "orvantis-app.lock";
    Planted() {
        fs::create_directories(workspace);
        fs::create_directories(victim.parent_path());
        std::ofstream(victim) << kVictimText;
        ::chmod(victim.c_str(), 0664);
    }
    // The victim's file as it was, its mode too.
    bool victim_untouched() const {
        struct stat st {};
        return ::stat(victim.c_str(), &st) == 0 && (st.st_mode & 07777) == 0664 && text_of(victim) == kVictimText;
    }
};

struct Plant {
    const char* what;
    // Puts the thing at `p.name`; false when this machine can't (then the case is skipped).
    std::function<bool(Planted&)> make;
    // The words the refusal carries.
    const char* says;
};

int g_listener = -1;

const std::vector<Plant>& plants() {
    static const std::vector<Plant> all = {
        {"a link to the victim's file", [](Planted& p) { return ::symlink(p.victim.c_str(), p.name.c_str()) == 0; },
         "it is a link"},
        {"a dangling link into the victim's folder",
         [](Planted& p) { return ::symlink((p.victim.parent_path() / "new.txt").c_str(), p.name.c_str()) == 0; },
         "it is a link"},
        {"a link to a folder",
         [](Planted& p) { return ::symlink(p.victim.parent_path().c_str(), p.name.c_str()) == 0; }, "it is a link"},
        {"a link to a device", [](Planted& p) { return ::symlink("/dev/null", p.name.c_str()) == 0; }, "it is a link"},
        {"a hard link to the victim's file", [](Planted& p) { return ::link(p.victim.c_str(), p.name.c_str()) == 0; },
         "it is a hard link"},
        {"a FIFO no one reads", [](Planted& p) { return ::mkfifo(p.name.c_str(), 0666) == 0; },
         "it is not a regular file"},
        {"a folder", [](Planted& p) { return ::mkdir(p.name.c_str(), 0777) == 0; }, "it is a folder"},
        {"a character device", [](Planted& p) { return ::mknod(p.name.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
         "it is not a regular file"},
        {"a listening socket",
         [](Planted& p) {
             g_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
             sockaddr_un addr{};
             addr.sun_family = AF_UNIX;
             const std::string s = p.name.string();
             if (g_listener < 0 || s.size() >= sizeof addr.sun_path) return false;
             std::memcpy(addr.sun_path, s.data(), s.size());
             return ::bind(g_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                    ::listen(g_listener, 1) == 0;
         },
         "it is not a regular file"},
        {"another user's file",
         [](Planted& p) {
             std::ofstream(p.name) << "theirs\n";
             ::chmod(p.name.c_str(), 0666);
             // Tests run as root stand in another owner by a chown.
             return ::chown(p.name.c_str(), kOtherUser, kOtherUser) == 0;
         },
         "it belongs to another user"},
    };
    return all;
}

// Everything a planted thing should be, after the program met it.
void expect_left_alone(const Planted& p, const Plant& plant, const std::string& after) {
    EXPECT_TRUE(p.victim_untouched()) << plant.what << " (" << after << ")";
    EXPECT_FALSE(fs::exists(p.victim.parent_path() / "new.txt")) << plant.what << " (" << after << ")";
    struct stat st {};
    if (::lstat(p.name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        // Another user's file, or a second name of the victim's.
        const std::string text = text_of(p.name);
        EXPECT_TRUE(text == "theirs\n" || text == kVictimText) << plant.what << " (" << after << "): " << text;
    }
}

template <typename Each>
void for_each_plant(Each each) {
    for (const Plant& plant : plants()) {
        Planted p;
        if (!plant.make(p)) {
            ADD_FAILURE() << "couldn't plant " << plant.what << ": " << std::strerror(errno);
            continue;
        }
        each(p, plant);
        if (g_listener >= 0) ::close(std::exchange(g_listener, -1));
    }
}

TEST(OwnFile, EveryPlantedThingIsRefusedWithItsWords) {
    for_each_plant([](Planted& p, const Plant& plant) {
        auto fd = base::open_own_file(p.workspace, p.name, O_WRONLY | O_CREAT, 0644);
        ASSERT_FALSE(fd) << plant.what;
        EXPECT_NE(fd.error().message().find(plant.says), std::string::npos)
            << plant.what << ": " << fd.error().message();
        expect_left_alone(p, plant, "open_own_file");
    });
}

TEST(OwnFile, TheUsersOwnFileOpensAndAMissingOneIsMade) {
    test::TempDir dir;
    auto made = base::open_own_file(dir.path(), dir / "fresh.lock", O_WRONLY | O_CREAT, 0644);
    ASSERT_TRUE(made) << made.error().message();
    ::close(*made);
    auto again = base::open_own_file(dir.path(), dir / "fresh.lock", O_WRONLY | O_CREAT, 0644);
    ASSERT_TRUE(again);
    EXPECT_EQ(::fcntl(*again, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(*again, F_GETFD) & FD_CLOEXEC, 0);
    ::close(*again);
}

TEST(OwnFile, LocksAndTheWindowRecordAreNeverWrittenThroughAPlantedThing) {
    for_each_plant([](Planted& p, const Plant& plant) {
        auto lock = LockFile::open(p.name);
        if (lock) {
            ADD_FAILURE() << "the lock opened over " << plant.what;
            // What a starting window does with its lock: the record goes into it.
            (void)lock->try_lock();
            (void)record_window_call(lock->fd(), "/run/user/0/orvantis-window-0-0000000000000000");
            (void)lock->set_length(1);
        }
        // The probe a second start and the background process make opens (and creates) the file too.
        EXPECT_FALSE(lock_is_held(p.name)) << plant.what;
        expect_left_alone(p, plant, "lock");
    });
}

TEST(OwnFile, TheLogAndAFileWrittenBesideAnotherAreNotWrittenThroughAPlantedThing) {
    for_each_plant([](Planted& p, const Plant& plant) {
        {
            const test::LogPathScope log(p.name);
            EXPECT_FALSE(base::write_log_line("TEST", "a line for the log")) << plant.what;
        }
        expect_left_alone(p, plant, "log");

        // The name a replaced file is written under first can be guessed:
        // what stands there is left alone, and the file is written under another.
        const fs::path target = p.workspace / "orvantis-app";
        fs::path beside = target;
        beside += ".part";
        fs::rename(p.name, beside);
        const auto written = base::write_own_file(p.workspace, target, "new text");
        EXPECT_TRUE(written) << plant.what << ": " << written.error();
        EXPECT_EQ(text_of(target), "new text") << plant.what;
        EXPECT_TRUE(fs::exists(fs::symlink_status(beside))) << plant.what;
        fs::rename(beside, p.name);
        expect_left_alone(p, plant, "write_own_file beside");
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(p.workspace)) ++entries;
        EXPECT_EQ(entries, 2u) << plant.what << ": nothing but the plant and the file";
        fs::remove(target);

        // At the file's own name: refused in words, nothing written through.
        const auto over = base::write_own_file(p.workspace, p.name, "new text");
        ASSERT_FALSE(over) << plant.what;
        EXPECT_NE(over.error().find(plant.says), std::string::npos) << plant.what << ": " << over.error();
        expect_left_alone(p, plant, "write_own_file over");

        // Read back: refused in words (a pipe never waited on), nothing of the victim's.
        std::expected<std::string, base::FileReadError> read = std::unexpected(base::FileReadError{});
        ASSERT_TRUE(test::returns_without_writer(p.name, [&] {
            read = base::read_own_file(p.workspace, p.name, 1 << 20);
        })) << plant.what;
        ASSERT_FALSE(read) << plant.what << " read as " << *read;
        EXPECT_NE(read.error().text.find(plant.says), std::string::npos) << plant.what << ": " << read.error().text;
    });
}

TEST(OwnFile, ARecordIsWrittenOnlyIntoTheUsersOwnRegularFile) {
    test::TempDir dir;
    const fs::path name = dir / "orvantis-app.lock";
    std::ofstream(name) << "";
    ASSERT_EQ(::chown(name.c_str(), kOtherUser, kOtherUser), 0);
    // A descriptor opened some other way than LockFile::open.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    auto recorded = record_window_call(fd, "/run/user/0/orvantis-window-0-0000000000000000");
    ::close(fd);
    ASSERT_FALSE(recorded);
    EXPECT_NE(recorded.error().find("belongs to another user"), std::string::npos) << recorded.error();
    EXPECT_EQ(fs::file_size(name), 0u);
}

}  // namespace
}  // namespace orv::platform
