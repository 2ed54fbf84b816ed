#include "platform/bounded_child.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/mount.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <string>
#include <string_view>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orv::platform {

namespace {

#if defined(__x86_64__)
constexpr std::uint32_t kNativeArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kNativeArch = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t kNativeArch = 0;  // no filter is known here: one_process can't be had
#endif

static_assert(std::endian::native == std::endian::little, "the clone flags are read as the low half of argument 0");

constexpr sock_filter statement(std::uint16_t code, std::uint32_t k) { return sock_filter{code, 0, 0, k}; }
constexpr sock_filter jump(std::uint16_t code, std::uint32_t k, std::uint8_t yes, std::uint8_t no) {
    return sock_filter{code, yes, no, k};
}

constexpr std::uint32_t kRefuse = SECCOMP_RET_ERRNO | EPERM;

// How a child whose files are bounded (`ChildBounds::disk`) is filtered besides.
enum class DiskRule : std::uint8_t {
    None,        // no such bound
    Namespaced,  // a read-only view of its own with a bounded scratch folder: it may change no mount
    NoWrites,    // no view of its own could be made: it may open nothing for writing either
};

// The system calls that would give a child a file system of its own, or change its view.
constexpr long kMountCalls[] = {
    __NR_unshare, __NR_setns,   __NR_mount,      __NR_umount2,   __NR_pivot_root,    __NR_chroot,
    __NR_fsopen,  __NR_fsmount, __NR_move_mount, __NR_open_tree, __NR_mount_setattr, __NR_fsconfig,
};

// Refuses every opening of a file that could write to it: argument `arg` holds the flags.
void refuse_writable_open(std::vector<sock_filter>& f, long nr, unsigned arg) {
    // O_TMPFILE without the O_DIRECTORY in it, which a folder opened to be read carries too.
    constexpr std::uint32_t kWriting = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND | (O_TMPFILE & ~O_DIRECTORY);
    f.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(nr), 0, 4));
    f.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args) + arg * sizeof(std::uint64_t)));
    f.push_back(jump(BPF_JMP | BPF_JSET | BPF_K, kWriting, 0, 1));
    f.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EROFS));
    f.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
}

// The system calls a one-process child may not make, nor may it lift its
// limits; clone is let through only for a thread, and clone3 (whose flags a filter can't read) answers
// ENOSYS, on which the C library falls back to clone.
std::vector<sock_filter> one_process_filter(DiskRule disk) {
    std::vector<sock_filter> f;
    f.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    f.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, kNativeArch, 1, 0));
    f.push_back(statement(BPF_RET | BPF_K, kRefuse));  // another calling convention (i386 on x86-64)
    f.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
#if defined(__x86_64__)
    f.push_back(jump(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 0, 1));  // the x32 numbers
    f.push_back(statement(BPF_RET | BPF_K, kRefuse));
#endif
    // A new process is refused as not permitted, memory beyond the maps as
    // memory not had, reaching into another process as access denied.
    const std::pair<long, std::uint32_t> refused[] = {
#ifdef __NR_fork
        {__NR_fork, EPERM},
#endif
#ifdef __NR_vfork
        {__NR_vfork, EPERM},
#endif
#ifdef __NR_memfd_secret
        {__NR_memfd_secret, ENOMEM},
#endif
#ifdef __NR_setrlimit
        {__NR_setrlimit, EPERM},
#endif
        {__NR_memfd_create, ENOMEM}, {__NR_shmget, ENOMEM}, {__NR_ptrace, EACCES}, {__NR_process_vm_writev, EACCES},
    };
    for (const auto& [nr, error] : refused) {
        f.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(nr), 0, 1));
        f.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | error));
    }
    if (disk != DiskRule::None) {
        // Refused as access denied: not permitted is what a new process is told.
        for (const long nr : kMountCalls) {
            f.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(nr), 0, 1));
            f.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES));
        }
    }
    if (disk == DiskRule::NoWrites) {
        // Every way to make, grow or name a file is refused as on a read-only
        // system; openat2, whose flags a filter can't read, answers ENOSYS.
        const long read_only[] = {
#ifdef __NR_creat
            __NR_creat,
#endif
#ifdef __NR_mkdir
            __NR_mkdir,
#endif
#ifdef __NR_link
            __NR_link,
#endif
#ifdef __NR_symlink
            __NR_symlink,
#endif
#ifdef __NR_rename
            __NR_rename,
#endif
#ifdef __NR_mknod
            __NR_mknod,
#endif
            __NR_mkdirat,  __NR_linkat,   __NR_symlinkat,         __NR_renameat2,
            __NR_mknodat,  __NR_truncate, __NR_name_to_handle_at, __NR_open_by_handle_at,
#ifdef __NR_renameat
            __NR_renameat,
#endif
        };
        for (const long nr : read_only) {
            f.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(nr), 0, 1));
            f.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EROFS));
        }
        f.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(__NR_openat2), 0, 1));
        f.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS));
#ifdef __NR_open
        refuse_writable_open(f, __NR_open, 1);
#endif
        refuse_writable_open(f, __NR_openat, 2);
    }
    // prlimit64 may read limits but not set them (a privileged child could
    // lift its hard limits): the new limit, argument 2, must be null.
    f.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(__NR_prlimit64), 0, 5));
    f.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args) + 2 * sizeof(std::uint64_t)));
    f.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 2));
    f.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args) + 2 * sizeof(std::uint64_t) + 4));
    f.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0));
    f.push_back(statement(BPF_RET | BPF_K, kRefuse));
    f.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    f.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(__NR_clone3), 0, 1));
    f.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS));
    f.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(__NR_clone), 0, 3));
    f.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args)));
    f.push_back(jump(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 1, 0));
    f.push_back(statement(BPF_RET | BPF_K, kRefuse));
    f.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    return f;
}

// `program` itself when it names a path, else the first executable of that
// name on PATH; found before the fork, where looking needs memory.
std::string resolve(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    const char* env = std::getenv("PATH");
    const std::string_view path = env && *env ? env : "/usr/local/bin:/usr/bin:/bin";
    std::size_t pos = 0;
    while (pos <= path.size()) {
        const auto end = std::min(path.find(':', pos), path.size());
        std::string candidate(path.substr(pos, end - pos));
        candidate = (candidate.empty() ? std::string(".") : candidate) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        pos = end + 1;
    }
    return {};
}

// What the child tells the parent when it could not become the program.
struct ChildFailure {
    int step;
    int error;
};
constexpr const char* kSteps[] = {"couldn't arrange its descriptors", "couldn't bound its memory",
                                  "couldn't bound its processes", "couldn't start it", "couldn't bound its files"};

[[noreturn]] void fail_in_child(int report, int step) {
    const ChildFailure failure{step, errno};
    [[maybe_unused]] const auto written = ::write(report, &failure, sizeof failure);
    ::_exit(127);
}

// What the child needs to give itself a bounded scratch folder, written
// before the fork, where writing needs memory.
struct DiskPlan {
    std::string uid_map;  // the user's own ids, the same inside as outside
    std::string gid_map;
    std::string scratch_options;  // the size-limited tmpfs
};

bool write_text(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return ok;
}

// In the child: a user and mount namespace of its own where everything is
// read-only but /dev/shm, a tmpfs of the planned size that ends with the
// child. False, with nothing changed, where the system lets no user make the
// namespaces; a failure after that ends the child.
bool enter_scratch_world(const DiskPlan& plan, int report) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    // Ending with the thread that started it holds in the new namespace too.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail_in_child(report, 4);
    if (!write_text("/proc/self/setgroups", "deny") || !write_text("/proc/self/uid_map", plan.uid_map) ||
        !write_text("/proc/self/gid_map", plan.gid_map))
        fail_in_child(report, 4);
    mount_attr read_only{};
    read_only.attr_set = MOUNT_ATTR_RDONLY;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::syscall(SYS_mount_setattr, AT_FDCWD, "/", AT_RECURSIVE, &read_only, sizeof read_only) != 0 ||
        ::mount("orvantis-scratch", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, plan.scratch_options.c_str()) != 0)
        fail_in_child(report, 4);
    return true;
}

bool set_limit(int resource, std::uint64_t bytes) {
    rlimit now{};
    if (::getrlimit(resource, &now) != 0) return false;
    // Only ever lowered: a hard limit already below stays.
    const rlim_t value = now.rlim_max == RLIM_INFINITY ? rlim_t(bytes) : std::min(rlim_t(bytes), now.rlim_max);
    const rlimit limit{value, value};
    return ::setrlimit(resource, &limit) == 0;
}

// Everything between fork and exec: system calls only, no memory taken.
[[noreturn]] void become_child(const BoundedCommand& command, const char* path, char* const* argv, char* const* envp,
                               const std::vector<int>& from, pid_t parent, int devnull, int report,
                               const sock_fprog* filter, const DiskPlan& disk, const sock_fprog* no_writes) {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Ends with the thread that started it; a parent gone before this took
    // effect is seen in the parent id.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);

    // Every source moves above every target first, so no move overwrites a
    // source still to be moved.
    int high = 3;
    for (const auto& [_, to] : command.fds) high = std::max(high, to + 1);
    int moved[64];
    const std::size_t n = std::min<std::size_t>(command.fds.size(), 64);
    for (std::size_t i = 0; i < n; ++i)
        if ((moved[i] = ::fcntl(from[i], F_DUPFD_CLOEXEC, high)) < 0) fail_in_child(report, 0);
    const int null_fd = ::fcntl(devnull, F_DUPFD_CLOEXEC, high);
    const int report_fd = ::fcntl(report, F_DUPFD_CLOEXEC, high);
    if (null_fd < 0 || report_fd < 0) fail_in_child(report, 0);
    report = report_fd;
    bool taken[64] = {};
    for (std::size_t i = 0; i < n; ++i) {
        const int to = command.fds[i].second;
        if (::dup2(moved[i], to) < 0) fail_in_child(report, 0);
        if (to < 64) taken[to] = true;
    }
    for (int fd = 0; fd < high; ++fd) {
        if (fd < 64 && taken[fd]) continue;
        if (fd <= 2) {
            if (::dup2(null_fd, fd) < 0) fail_in_child(report, 0);
        } else {
            ::close(fd);
        }
    }
    // Nothing else this process holds reaches the program; the report pipe
    // closes on exec.
    for (int fd = high; fd < report; ++fd) ::close(fd);
    if (::syscall(SYS_close_range, unsigned(report + 1), ~0u, 0u) != 0) {
        rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files);
        const rlim_t last = std::min<rlim_t>(files.rlim_cur, 1u << 16);
        for (rlim_t fd = rlim_t(report) + 1; fd < last; ++fd) ::close(int(fd));
    }

    const ChildBounds& b = command.bounds;
    // Without a view of its own, the child may write no file at all.
    if (b.disk && !enter_scratch_world(disk, report)) filter = no_writes;
    if (b.address_space && !set_limit(RLIMIT_AS, b.address_space)) fail_in_child(report, 1);
    if (b.file_size && !set_limit(RLIMIT_FSIZE, b.file_size)) fail_in_child(report, 1);
    if (b.open_files && !set_limit(RLIMIT_NOFILE, b.open_files)) fail_in_child(report, 1);
    if (filter) {
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) fail_in_child(report, 2);
        if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, filter) != 0) fail_in_child(report, 2);
    }
    ::execve(path, argv, envp);
    fail_in_child(report, 3);
}

}  // namespace

std::expected<pid_t, std::string> start_bounded(const BoundedCommand& command) {
    if (command.fds.size() > 64) return std::unexpected(std::string("too many descriptors"));
    for (const auto& [from, to] : command.fds)
        if (from < 0 || to < 0 || to >= 64) return std::unexpected(std::string("a descriptor out of range"));
    if (command.bounds.one_process && kNativeArch == 0)
        return std::unexpected(std::string("couldn't bound its processes on this system"));
    const std::string path = resolve(command.program);
    if (path.empty()) return std::unexpected(std::string(std::strerror(ENOENT)));

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(command.program.c_str()));
    for (const auto& a : command.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : command.env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    std::vector<int> from;
    for (const auto& [f, _] : command.fds) from.push_back(f);
    if (command.bounds.disk && !command.bounds.one_process)
        return std::unexpected(std::string("couldn't bound its files without bounding its processes"));
    std::vector<sock_filter> filter_code, no_writes_code;
    sock_fprog filter{}, no_writes{};
    if (command.bounds.one_process) {
        filter_code = one_process_filter(command.bounds.disk ? DiskRule::Namespaced : DiskRule::None);
        filter = sock_fprog{static_cast<unsigned short>(filter_code.size()), filter_code.data()};
        no_writes_code = one_process_filter(DiskRule::NoWrites);
        no_writes = sock_fprog{static_cast<unsigned short>(no_writes_code.size()), no_writes_code.data()};
    }
    DiskPlan disk;
    if (command.bounds.disk) {
        disk.uid_map = std::to_string(::geteuid()) + " " + std::to_string(::geteuid()) + " 1\n";
        disk.gid_map = std::to_string(::getegid()) + " " + std::to_string(::getegid()) + " 1\n";
        // Every name takes room too (a file, a link, a folder): one for each 16 KiB of room, and at least 64.
        const std::uint64_t names = std::max<std::uint64_t>(64, command.bounds.disk / 16384);
        disk.scratch_options =
            "size=" + std::to_string(command.bounds.disk) + ",nr_inodes=" + std::to_string(names) + ",mode=0700";
    }

    const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devnull < 0) return std::unexpected(std::string(std::strerror(errno)));
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        const int e = errno;
        ::close(devnull);
        return std::unexpected(std::string(std::strerror(e)));
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0)
        become_child(command, path.c_str(), argv.data(), envp.data(), from, parent, devnull, report[1],
                     command.bounds.one_process ? &filter : nullptr, disk, &no_writes);
    const int fork_error = errno;
    ::close(devnull);
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        return std::unexpected(std::string(std::strerror(fork_error)));
    }
    // The report pipe closes unread when exec succeeded.
    ChildFailure failure{};
    ssize_t got;
    do got = ::read(report[0], &failure, sizeof failure);
    while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == ssize_t(sizeof failure)) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        const int step = std::clamp(failure.step, 0, int(std::size(kSteps)) - 1);
        if (step == 3) return std::unexpected(std::string(std::strerror(failure.error)));
        return std::unexpected(std::string(kSteps[step]) + ": " + std::strerror(failure.error));
    }
    return pid;
}

}  // namespace orv::platform
