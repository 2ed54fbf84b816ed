// Runs `orvantis --demo` in a fresh temporary workspace for a number of frames
// and keeps the screenshot of its last frame (the test-only controls
// ORVANTIS_EXIT_AFTER_FRAMES and ORVANTIS_SCREENSHOT).
#pragma once

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace orv::tools {

struct DemoRun {
    std::filesystem::path dir;   // the temporary folder, removed by the caller
    std::filesystem::path shot;  // the screenshot's path
    bool exited_cleanly = false;
};

// None when the folder or the process could not be made.
inline std::optional<DemoRun> run_demo(const std::string& program, int frames, const char* folder_template) {
    std::string tmpl = folder_template;
    if (!::mkdtemp(tmpl.data())) return std::nullopt;
    DemoRun run;
    run.dir = tmpl;
    run.shot = run.dir / "shot.png";
    ::setenv("ORVANTIS_HEADLESS", "", 1);
    ::setenv("ORVANTIS_DATA_DIR", (run.dir / "data").c_str(), 1);
    ::setenv("ORVANTIS_EXIT_AFTER_FRAMES", std::to_string(frames).c_str(), 1);
    ::setenv("ORVANTIS_SCREENSHOT", run.shot.c_str(), 1);
    ::unsetenv("ORVANTIS_RENDERER");
    std::string exe = program;
    std::vector<char*> args{exe.data(), const_cast<char*>("--demo"), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, args.data(), environ) != 0) return std::nullopt;
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exited_cleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// What a check found wrong, each told on stderr under the check's name.
class Failures {
public:
    explicit Failures(std::string name) : name_(std::move(name)) {}
    void operator()(const std::string& what) {
        std::fprintf(stderr, "%s: %s\n", name_.c_str(), what.c_str());
        ++count_;
    }
    bool none() const { return count_ == 0; }

private:
    std::string name_;
    int count_ = 0;
};

}  // namespace orv::tools
