// The watch for the one-time Python notice: Python files and folders holding
// them are noticed off the interface thread; the notice waits for a free
// window and writes its marker.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "app/scripting/pywatch.hpp"
#include "tests/support/hang.hpp"

namespace orv::app {
namespace {

namespace fs = std::filesystem;

// The watch finds files on its own thread, so a test cannot read the answer straight after writing
// a file; it polls, and false means nothing was seen before the wait gave up.
bool wait_for(const PyWatch& w) {
    return orv::test::wait_until([&] { return w.has_python(); });
}

TEST(PyWatch, PythonFilesAndFoldersOpenTheNoticeOnce) {
    // The process id in the name keeps two runs of the tests at the same time out of each other's
    // folders.
    const fs::path base = fs::temp_directory_path() / ("orv_pywatch_" + std::to_string(::getpid()));
    fs::remove_all(base);
    struct Case {
        const char* what;
        std::function<void(const fs::path& folder, const fs::path& outside)> act;
        bool python;
    };
    const Case cases[] = {
        {"a new strategy.py", [](const fs::path& f, const fs::path&) { std::ofstream(f / "strategy.py") << "x"; },
         true},
        {"Indicator.PY", [](const fs::path& f, const fs::path&) { std::ofstream(f / "Indicator.PY") << "x"; }, true},
        {"a folder of scripts moved in",
         [](const fs::path& f, const fs::path& out) {
             // The pack is filled outside and moved in by a rename, so no write of a.py ever
             // happens inside the watched folder: the watch has to look into a folder that
             // arrives.
             fs::create_directories(out / "pack");
             std::ofstream(out / "pack" / "a.py") << "x";
             fs::rename(out / "pack", f / "pack");
         },
         true},
        {"a Luau script", [](const fs::path& f, const fs::path&) { std::ofstream(f / "a.luau") << "x"; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty tree, as a Python file left by the case before would be
        // seen at once.
        fs::remove_all(base);
        const fs::path folder = base / "scripts", outside = base / "out", marker = base / "cfg" / "python-notice-shown";
        fs::create_directories(folder);
        fs::create_directories(outside);
        auto w = std::make_unique<PyWatch>(folder, marker, nullptr);
        ASSERT_FALSE(w->has_python());
        c.act(folder, outside);
        if (!c.python) {
            // Absence cannot be waited for, so the Luau case gives the watch 300 ms in which it
            // could go wrong.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_FALSE(w->has_python());
            continue;
        }
        ASSERT_TRUE(wait_for(*w));
        // Once the notice has been shown its marker keeps the watch from starting again.
        fs::create_directories(marker.parent_path());
        // The stream creates the file but not its folder. The marker is empty: its presence alone
        // counts.
        std::ofstream(marker) << "";
        EXPECT_FALSE(watch_scripts_folder_at_start(folder, marker, nullptr)) << "the marker keeps it from coming back";
    }
    fs::remove_all(base);
}

TEST(PyWatch, PythonAlreadyThereIsSeenAtOnce) {
    const fs::path base = fs::temp_directory_path() / ("orv_pywatch2_" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base / "a");
    fs::create_directories(base / "b" / "sub");
    std::ofstream(base / "b" / "sub" / "x.py") << "x";
    // Nothing waits here: the answer has to stand as soon as the constructor returns. The script
    // lies one level down in b/sub, so the first look goes into subfolders.
    EXPECT_FALSE(PyWatch(base / "a", base / "marker", nullptr).has_python());
    EXPECT_TRUE(PyWatch(base / "b", base / "marker", nullptr).has_python());
    fs::remove_all(base);
}

}  // namespace
}  // namespace orv::app
