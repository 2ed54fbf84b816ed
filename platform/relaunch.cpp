#include "platform/relaunch.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace orv::platform {

std::expected<int, std::error_code> spawn_inheriting(const std::string& program, const std::vector<std::string>& args,
                                                     const std::vector<std::string_view>& drop_env) {
    std::vector<std::string> argv_store{program};
    argv_store.insert(argv_store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_store) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        std::string_view key = entry.substr(0, entry.find('='));
        bool dropped = false;
        for (auto d : drop_env) dropped = dropped || key == d;
        if (!dropped) envp.push_back(*e);
    }
    envp.push_back(nullptr);

    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data());
    if (rc != 0) return std::unexpected(std::error_code(rc, std::generic_category()));
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }).detach();
    return static_cast<int>(pid);
}

}  // namespace orv::platform
