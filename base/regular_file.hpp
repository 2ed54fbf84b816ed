// Files on disk, two kinds. A file the user names (one picked in a dialog, a
// font of the system) is read as it stands. A file this program keeps in the
// workspace or a folder of the user's (its stores, caches, exports, markers,
// locks, its log, the copies it sets aside) is read, written, opened and set
// aside only here: never through a link, never a pipe, device, folder,
// another user's file or a second name of another file in its place, and
// never waiting on a pipe.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <sys/types.h>

namespace orv::base {

struct FileReadError {
    enum class Kind { Missing, NotRegular, TooLarge, Refused, Failed } kind = Kind::Failed;
    // "it is a folder", "it is not a regular file", "it is larger than <n> bytes",
    // "it is a link, not a file of its own", "the folder claude is a link, not a
    // folder of its own", the system's text
    std::string text;
};

// A file the user names: the whole file, when it is a regular file (or a link
// to one) of at most `max_bytes` bytes.
std::expected<std::string, FileReadError> read_regular_file(const std::filesystem::path& file, std::size_t max_bytes);

// A kept file is named by a root and a path inside it. The root is a folder
// as the user set it (the workspace folder, the scripts folder, the desktop's
// start-up folder), trusted as it stands, a link the user made included.
// Every folder between the root and the file must be the user's own and no
// link: the folders are opened one below the other from the root, none
// through a link, and held while the file is used, so a folder swapped for a
// link meanwhile is never followed. `file` is the whole path (`root / ...`);
// one outside the root is refused. A missing root is no folder to keep a
// file in (it is made only when asked).

// The whole kept file, of at most `max_bytes` bytes: a regular file of the
// user's own with no other name.
std::expected<std::string, FileReadError> read_own_file(const std::filesystem::path& root,
                                                        const std::filesystem::path& file, std::size_t max_bytes);

// How the name a write goes through first ends: "<name>.part" unless the
// writer names its own, which must end in one of these. A killed write's
// leftover is known by them at the next start.
inline constexpr std::string_view kWriteTemporaryEndings[] = {".part", ".partial", ".tmp", ".saving", ".import-part"};

struct WriteOptions {
    mode_t mode = 0644;      // a copy set aside is 0600
    std::string temp_name;   // the temporary file's name beside the target; empty: "<name>.part"
    bool keep_mode = false;  // a replaced file keeps its permission bits
    bool replace = true;     // false: a file already at the name stays, and the write is refused
    bool sync = true;        // the bytes and the new name reach the disk before the write returns
    bool make_root = false;  // a missing root is made too (a folder the user named, made on first use)
};

// The same way of writing, for a file written piece by piece: a temporary
// file made new beside the target (exclusively and never through a link; when
// its name is taken, by anything, another name is used and what stands there
// is left alone), written through `fd()`, synced and renamed over the target
// by `commit()`. Refused, with nothing left beside it, when what stands at the
// target's name is not a regular file of the user's own with no other name; a
// reader sees the old file or the new one, never half of one. Missing folders
// inside the root are made. Dropped uncommitted, the temporary file goes; one
// a killed write left behind is taken away by the next write of that file
// (only a regular file of the user's own at a name of its pattern, and never
// one a live write still holds).
class OwnFileWrite {
public:
    static std::expected<OwnFileWrite, std::string> begin(const std::filesystem::path& root,
                                                          const std::filesystem::path& file,
                                                          const WriteOptions& options = {});
    OwnFileWrite(OwnFileWrite&& other) noexcept;
    OwnFileWrite& operator=(OwnFileWrite&& other) noexcept;
    OwnFileWrite(const OwnFileWrite&) = delete;
    OwnFileWrite& operator=(const OwnFileWrite&) = delete;
    ~OwnFileWrite();

    int fd() const { return file_; }
    // All of `bytes`, after what was written before.
    std::expected<void, std::string> write(std::string_view bytes);
    std::expected<void, std::string> commit();

private:
    OwnFileWrite() = default;
    void discard();

    int folder_ = -1;
    int file_ = -1;
    std::string name_;
    std::string temp_;
    bool replace_ = true;
    bool sync_ = true;
};

// `bytes` as the whole of the kept `file`, by an `OwnFileWrite`. The error is
// the words to show after "Couldn't save ...: ".
std::expected<void, std::string> write_own_file(const std::filesystem::path& root, const std::filesystem::path& file,
                                                std::string_view bytes, const WriteOptions& options = {});

// Sets a kept file aside: renames whatever stands at `file` (a link itself,
// never what it points at) to `new_name` in the same folder, never over
// anything of that name.
std::expected<void, std::string> move_own_file(const std::filesystem::path& root, const std::filesystem::path& file,
                                               std::string_view new_name);

// Moves whatever stands at the kept `file` (a file, a folder, a link itself)
// to `to`, in the same folder or another inside the same root (which must be
// there already), never over anything at `to`.
std::expected<void, std::string> move_own_file_to(const std::filesystem::path& root, const std::filesystem::path& file,
                                                  const std::filesystem::path& to);

// Removes whatever stands at the kept `file` (a link itself, never what it
// points at); a file already gone is no failure. A folder there is refused,
// or with `folder_too` removed with all inside it, no link in it followed.
std::expected<void, std::string> remove_own_file(const std::filesystem::path& root, const std::filesystem::path& file,
                                                 bool folder_too = false);

// Makes the kept `folder` and the folders missing above it, the root
// included, none below the root through a link; one already there is no
// failure.
std::expected<void, std::string> make_own_folder(const std::filesystem::path& root,
                                                 const std::filesystem::path& folder);

// Removes the kept `folder` when it is an empty folder; anything else there
// (a folder with something in it, a file, a link) is refused with words.
std::expected<void, std::string> remove_own_empty_folder(const std::filesystem::path& root,
                                                         const std::filesystem::path& folder);

// What killed writes left in `folder` (the root or a folder of the program's
// own inside it, held from the root; not the folders inside it), taken away
// at a start: only names a write goes through first (a name, one of
// kWriteTemporaryEndings, perhaps "-" and eight hex digits), only regular
// files of the user's own with no other name, never one a live write still
// holds. The names taken away; a folder that is not there, or is a link, has
// none.
std::vector<std::string> remove_write_leftovers(const std::filesystem::path& root, const std::filesystem::path& folder);

// One entry of a kept folder as it stands: a link is a link (never what it
// points at), and its date, size and mode are the link's own.
struct OwnEntry {
    enum class Kind { Missing, File, Folder, Link, Other } kind = Kind::Missing;
    std::string name;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type written{};  // the last change of its contents
    mode_t mode = 0;                            // the permission bits
    bool own = false;                           // the user's own, with no other name
    std::uint64_t device = 0, inode = 0;        // which file it is: the same pair, the same file
};

// The entries of the kept `folder` (the root itself, or a folder inside it
// held from the root, none through a link; "." and ".." left out), in no
// particular order. The folder is opened without following a link at it and
// without waiting (a pipe in its place is refused); a folder that is not
// there is Missing, a link, a file or a pipe at its name NotRegular or
// Refused with words. At most `max_entries` are read: a folder with more is
// TooLarge.
std::expected<std::vector<OwnEntry>, FileReadError> list_own_folder(const std::filesystem::path& root,
                                                                    const std::filesystem::path& folder,
                                                                    std::size_t max_entries = 100'000);

// Whether a link at the last part of a path is looked through. Followed only
// for a script in the scripts folder: a link the user made there to a script
// of theirs is their script, read by design (core/scripts_tree.hpp).
enum class LinkAtName { Kept, Followed };

// What stands at the kept `file` (or folder) now, looked at from its folder
// held from the root, a link at its name not followed unless asked: kind
// Missing when nothing is there (or a followed link leads nowhere). An error
// only when a folder on the way cannot be held (a link, another user's, not a
// folder) or the system fails.
std::expected<OwnEntry, FileReadError> look_at_own_file(const std::filesystem::path& root,
                                                        const std::filesystem::path& file,
                                                        LinkAtName link = LinkAtName::Kept);

// A folder the user named (a workspace folder, a snapshots or scripts folder
// chosen in settings, a folder given on the command line), made by its path
// with the folders missing above it, a link in it the user made followed:
// the one place such a root is made. One that lies inside `held` (the
// workspace, when the folder may be its default one there) is made as
// make_own_folder makes it, none below `held` through a link.
std::expected<void, std::string> make_named_folder(const std::filesystem::path& folder,
                                                   const std::filesystem::path& held = {});

// For a library that opens a kept file by name itself (SQLite): what stands
// on the path now, looked at as the reader looks, nothing opened. Every
// folder from the root must be the user's own and no link, and the file
// missing or a regular file of the user's own with no other name. The error
// says what stood there.
std::expected<void, std::string> check_own_file(const std::filesystem::path& root, const std::filesystem::path& file);

// Opens a kept file in place (a lock, a record, the log, a mark): never
// through a link, never a pipe, device or folder, a file another user owns or
// one with another name. `flags` are open(2)'s access and creation flags
// (with O_CREAT, missing folders inside the root are made); the descriptor is
// closed on exec. The error's message says what stood there ("it is a link",
// "it belongs to another user", "a folder on its path is a link", ...).
std::expected<int, std::error_code> open_own_file(const std::filesystem::path& root, const std::filesystem::path& file,
                                                  int flags, mode_t mode = 0644);

}  // namespace orv::base
