// A child program that runs code the user wrote, started with its bounds
// already in place: no instruction of it runs unbounded.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace orv::platform {

struct ChildBounds {
    // Its whole address space: heap, anonymous and shared maps (of memfds and
    // files too), thread stacks. 0: unbounded.
    std::uint64_t address_space = 0;
    // The largest file it may write or extend (past it a write fails with
    // EFBIG). 0: unbounded.
    std::uint64_t file_size = 0;
    // How many descriptors it may hold open. 0: as inherited.
    std::uint64_t open_files = 0;
    // All it may keep in RAM-backed folders, together: /dev/shm is a tmpfs of
    // this size (and of a bounded number of names) private to it and gone with
    // it, and every other tmpfs or ramfs folder it could write to (a tmpfs
    // /tmp, /run/user/...) is a folder of that same tmpfs; many files, links,
    // renames and files deleted while open all count. The rest of the file
    // system stays writable as it is. It may make no namespace or mount of its
    // own. Where the system lets no user make a mount namespace, its
    // RAM-backed folders are bounded per file only (`file_size`), and the log
    // says so once. With `one_process` only; 0: no such bound.
    std::uint64_t disk = 0;
    // Every limit above is soft and hard alike, so the child can't lift it.
    // One process: starting another one (fork, vfork, a clone that is not a
    // thread, posix_spawn) fails with EPERM, and so do memory that outlives
    // its maps (memfd_create, System V shared memory) and reaching into other
    // processes (ptrace, process_vm_writev). Threads still start. Because
    // the child can never have children, ending it ends all it started.
    bool one_process = false;
};

struct BoundedCommand {
    std::string program;  // a path; searched on PATH when it has no slash
    std::vector<std::string> args;
    std::vector<std::string> env;  // its whole environment, "NAME=value"
    // Descriptors of this process and the numbers they get in the child.
    // Standard streams not named here read and write /dev/null; every other
    // descriptor is closed in the child.
    std::vector<std::pair<int, int>> fds;
    ChildBounds bounds;
};

// Starts `command` and gives its process id. The child is killed (SIGKILL)
// when the thread that started it ends, and so when this process ends in any
// way, so keep it on the thread that waits for it.
std::expected<pid_t, std::string> start_bounded(const BoundedCommand& command);

}  // namespace orv::platform
