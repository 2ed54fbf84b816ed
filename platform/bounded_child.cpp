#include "platform/bounded_child.hpp"

#include "base/diag.hpp"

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
#include <linux/seccomp.h>
#include <sched.h>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

// The system calls that would give a child a file system of its own, or change
// its view: refused to a child whose files are bounded, so it can't take away
// the cover over a RAM-backed folder to reach what lies beneath.
constexpr long kMountCalls[] = {
    __NR_unshare, __NR_setns,   __NR_mount,      __NR_umount2,   __NR_pivot_root,    __NR_chroot,
    __NR_fsopen,  __NR_fsmount, __NR_move_mount, __NR_open_tree, __NR_mount_setattr, __NR_fsconfig,
};

// The system calls a one-process child may not make, nor may it lift its
// limits; clone is let through only for a thread, and clone3 (whose flags a filter can't read) answers
// ENOSYS, on which the C library falls back to clone.
std::vector<sock_filter> one_process_filter(bool refuse_mounts) {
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
    if (refuse_mounts) {
        // Refused as access denied: not permitted is what a new process is told.
        for (const long nr : kMountCalls) {
            f.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(nr), 0, 1));
            f.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES));
        }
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

// A note, not a failure, the child sends before it goes on: it could make no
// namespace, so its RAM-backed folders are bounded per file only.
constexpr int kNoNamespace = -1;

// What the child needs to bound its RAM-backed folders, made before the fork,
// where making it needs memory.
struct DiskPlan {
    std::string uid_map;  // the user's own ids, the same inside as outside
    std::string gid_map;
    std::string scratch_options;  // the size-limited tmpfs
    // Every other RAM-backed folder it could write to, and the folder of the
    // scratch tmpfs (then mounted on /dev/shm) that covers it.
    std::vector<std::string> covered, covers;
    std::string shm_cover;  // the folder of it that becomes /dev/shm itself
};

bool write_text(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return ok;
}

// A mount point as /proc/self/mountinfo writes it: space, tab, newline and
// backslash as three octal digits after a backslash.
std::string unescape_mount_point(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto digit = [&](std::size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '7'; };
        if (text[i] == '\\' && digit(i + 1) && digit(i + 2) && digit(i + 3)) {
            out += char((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            i += 3;
            continue;
        }
        out += text[i];
    }
    return out;
}

bool within(std::string_view path, std::string_view folder) {
    if (folder == "/") return true;
    return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

// The RAM-backed (tmpfs, ramfs) mount points this process may write to, but
// /dev/shm and the kernel's own folders, outermost first: one inside another
// goes under the other's cover.
std::vector<std::string> ram_backed_folders() {
    std::vector<std::string> points;
    const int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return points;
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0) {
            if (errno == EINTR) continue;
            break;
        }
        text.append(buffer, std::size_t(got));
    }
    ::close(fd);
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t eol = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, eol);
        rest.remove_prefix(std::min(eol + 1, rest.size()));
        // id parent major:minor root mount-point options [optional fields] - type source super-options
        std::vector<std::string_view> fields;
        for (std::size_t at = 0; at < line.size();) {
            const std::size_t space = std::min(line.find(' ', at), line.size());
            fields.push_back(line.substr(at, space - at));
            at = space + 1;
        }
        std::size_t dash = 6;
        while (dash < fields.size() && fields[dash] != "-") ++dash;
        if (fields.size() < 6 || dash + 1 >= fields.size()) continue;
        if (fields[dash + 1] != "tmpfs" && fields[dash + 1] != "ramfs") continue;
        const std::string_view options = fields[5];
        if (options == "ro" || options.starts_with("ro,")) continue;
        std::string point = unescape_mount_point(fields[4]);
        if (point == "/dev/shm" || within(point, "/proc") || within(point, "/sys") || within(point, "/dev")) continue;
        if (::access(point.c_str(), W_OK) != 0) continue;
        points.push_back(std::move(point));
    }
    std::ranges::sort(points);
    points.erase(std::unique(points.begin(), points.end()), points.end());
    std::vector<std::string> outermost;
    for (auto& p : points)
        if (outermost.empty() || !within(p, outermost.back())) outermost.push_back(std::move(p));
    return outermost;
}

// In the child: a user and mount namespace of its own where /dev/shm is a
// tmpfs of the planned size that ends with the child, and every other
// RAM-backed folder it could write to is a folder of that same tmpfs, so all
// it keeps in memory as files shares the one bound. The rest of the file
// system stays as it is. False, with nothing changed, where the system lets no
// user make the namespaces; a failure after that ends the child.
bool enter_scratch_world(const DiskPlan& plan, int report) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    // Ending with the thread that started it holds in the new namespace too.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail_in_child(report, 4);
    if (!write_text("/proc/self/setgroups", "deny") || !write_text("/proc/self/uid_map", plan.uid_map) ||
        !write_text("/proc/self/gid_map", plan.gid_map))
        fail_in_child(report, 4);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("orvantis-scratch", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, plan.scratch_options.c_str()) != 0)
        fail_in_child(report, 4);
    for (std::size_t i = 0; i < plan.covered.size(); ++i)
        if (::mkdir(plan.covers[i].c_str(), 0700) != 0 ||
            ::mount(plan.covers[i].c_str(), plan.covered[i].c_str(), nullptr, MS_BIND, nullptr) != 0)
            fail_in_child(report, 4);
    // /dev/shm itself becomes a folder of its own, beside the covers, not above them.
    if (::mkdir(plan.shm_cover.c_str(), 0700) != 0 ||
        ::mount(plan.shm_cover.c_str(), "/dev/shm", nullptr, MS_BIND, nullptr) != 0)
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
                               const sock_fprog* filter, const DiskPlan& disk) {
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
    // Without a namespace of its own, each file it writes is still bounded (below).
    if (b.disk && !enter_scratch_world(disk, report)) {
        const ChildFailure note{kNoNamespace, 0};
        [[maybe_unused]] const auto written = ::write(report, &note, sizeof note);
    }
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
    std::vector<sock_filter> filter_code;
    sock_fprog filter{};
    if (command.bounds.one_process) {
        filter_code = one_process_filter(command.bounds.disk != 0);
        filter = sock_fprog{static_cast<unsigned short>(filter_code.size()), filter_code.data()};
    }
    DiskPlan disk;
    if (command.bounds.disk) {
        disk.uid_map = std::to_string(::geteuid()) + " " + std::to_string(::geteuid()) + " 1\n";
        disk.gid_map = std::to_string(::getegid()) + " " + std::to_string(::getegid()) + " 1\n";
        // Every name takes room too (a file, a link, a folder): one for each 16 KiB of room, and at least 64.
        const std::uint64_t names = std::max<std::uint64_t>(64, command.bounds.disk / 16384);
        disk.scratch_options =
            "size=" + std::to_string(command.bounds.disk) + ",nr_inodes=" + std::to_string(names) + ",mode=0700";
        disk.covered = ram_backed_folders();
        for (std::size_t i = 0; i < disk.covered.size(); ++i) disk.covers.push_back("/dev/shm/" + std::to_string(i));
        disk.shm_cover = "/dev/shm/shm";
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
                     command.bounds.one_process ? &filter : nullptr, disk);
    const int fork_error = errno;
    ::close(devnull);
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        return std::unexpected(std::string(std::strerror(fork_error)));
    }
    // The report pipe closes unread when exec succeeded; a note may come first.
    ChildFailure failure{};
    ssize_t got;
    bool no_namespace = false;
    do {
        do got = ::read(report[0], &failure, sizeof failure);
        while (got < 0 && errno == EINTR);
        if (got == ssize_t(sizeof failure) && failure.step == kNoNamespace) {
            no_namespace = true;
            got = -1;
            continue;
        }
        break;
    } while (true);
    if (no_namespace) {
        static std::once_flag told;
        std::call_once(told, [] {
            base::write_log_line("WARN",
                                 "this system lets no user make a mount namespace: what a script keeps in "
                                 "RAM-backed folders (/dev/shm, a tmpfs /tmp) is bounded per file only");
        });
    }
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
