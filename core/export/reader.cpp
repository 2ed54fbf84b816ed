#include "core/export/reader.hpp"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <fmt/format.h>

#include "base/text.hpp"
#include "core/export/sections.hpp"
#include "core/scripts_tree.hpp"

namespace orv::core {

namespace {

constexpr std::string_view kNotAnExport = "That isn't an Orvantis export file.";
constexpr std::string_view kDamaged = "That file is damaged. Export it again.";
constexpr std::string_view kTooBig = "That file is too big to import.";
constexpr std::string_view kNewer = "This file was made by a newer version of Orvantis. Update Orvantis to import it.";

StorageError message(std::string_view text) { return StorageError::message(std::string(text)); }

struct ZipCloser {
    void operator()(zip_t* za) const { zip_discard(za); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;
struct EntryCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using EntryPtr = std::unique_ptr<zip_file_t, EntryCloser>;

// Opens only a regular file: a named pipe or a device put in its place would
// otherwise block the read or never end it.
std::expected<int, std::string> open_regular(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        return std::unexpected(std::string(std::strerror(err)));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::unexpected(std::string(S_ISDIR(st.st_mode) ? "It is a folder." : "It is not a regular file."));
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

std::uint64_t le_bytes(const unsigned char* p, int n) {
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

bool read_at(int fd, unsigned char* out, std::size_t n, off_t at) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd, out + done, n - done, at + off_t(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += std::size_t(got);
    }
    return true;
}

// A central directory record and an honest name: more per entry is no export.
constexpr std::uint64_t kDirectoryBytesPerEntry = 1024;

// Whether the entry count and the directory size the end record declares are
// within `limits`, read before libzip reads the directory: a directory of
// millions of entries would cost its memory before any count was checked.
// A file with no end record is left for libzip to refuse.
bool directory_within(int fd, const ArchiveLimits& limits) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return true;
    constexpr std::size_t kEnd = 22, kLocator = 20, kEnd64 = 56;
    const std::size_t tail = std::size_t(std::min<off_t>(st.st_size, off_t(65535 + kEnd + kLocator)));
    std::vector<unsigned char> buf(tail);
    if (tail < kEnd || !read_at(fd, buf.data(), tail, st.st_size - off_t(tail))) return true;
    std::size_t at = tail - kEnd + 1;
    do {
        --at;
        if (std::memcmp(buf.data() + at, "PK\x05\x06", 4) == 0) break;
    } while (at > 0);
    if (std::memcmp(buf.data() + at, "PK\x05\x06", 4) != 0) return true;
    std::uint64_t entries = le_bytes(buf.data() + at + 10, 2);
    std::uint64_t size = le_bytes(buf.data() + at + 12, 4);
    if (entries == 0xFFFF || size == 0xFFFFFFFF || le_bytes(buf.data() + at + 16, 4) == 0xFFFFFFFF) {
        if (at < kLocator || std::memcmp(buf.data() + at - kLocator, "PK\x06\x07", 4) != 0) return true;
        unsigned char end64[kEnd64];
        const std::uint64_t where = le_bytes(buf.data() + at - kLocator + 8, 8);
        if (where > std::uint64_t(st.st_size) - kEnd64 || !read_at(fd, end64, kEnd64, off_t(where)) ||
            std::memcmp(end64, "PK\x06\x06", 4) != 0)
            return true;
        entries = le_bytes(end64 + 32, 8);
        size = le_bytes(end64 + 40, 8);
    }
    return entries <= limits.entries && size <= limits.entries * kDirectoryBytesPerEntry;
}

// The archive's directory, or nothing when the file is no ZIP archive.
ZipPtr open_zip(int fd) {
    int err = 0;
    zip_t* za = zip_fdopen(fd, 0, &err);
    if (!za) ::close(fd);
    return ZipPtr(za);
}

enum class ReadStatus { Ok, Failed, OverLimit };

// Reads at most `limit` + 1 bytes, so an entry that claims little and inflates
// to much stops as soon as it passes the limit. Without `out` the bytes are
// only counted (their checksum is still checked at the end).
ReadStatus read_entry(zip_file_t* f, std::uint64_t limit, std::string* out) {
    if (out) {
        out->clear();
        // Grown by doubling, a string would hold up to twice what it reads.
        out->reserve(static_cast<std::size_t>(limit));
    }
    char buf[65536];
    std::uint64_t got = 0;
    for (;;) {
        const std::uint64_t room = limit + 1 - got;
        const zip_uint64_t want = room < sizeof buf ? room : sizeof buf;
        zip_int64_t n = zip_fread(f, buf, want);
        if (n < 0) return ReadStatus::Failed;
        if (n == 0) return ReadStatus::Ok;
        if (out) out->append(buf, static_cast<std::size_t>(n));
        got += static_cast<std::uint64_t>(n);
        if (got > limit) return ReadStatus::OverLimit;
    }
}

// What an import does with an entry, from its name alone.
struct EntryUse {
    enum Kind : std::uint8_t { Folder, Script, Document, Other } kind = Other;
    Section section = Section::Watchlists;
    std::string script;  // the name below the scripts folder, when accepted
};

EntryUse entry_use(const std::string& name) {
    if (name.ends_with('/') || name.ends_with('\\')) return {EntryUse::Folder, {}, {}};
    if (name.starts_with("scripts/")) {
        if (auto checked = checked_script_entry_name(std::string_view(name).substr(8)))
            return {EntryUse::Script, {}, std::move(*checked)};
        return {};
    }
    if (name.size() >= 10 && name.starts_with("data/") && name.ends_with(".json"))
        if (auto s = section_from_name(std::string_view(name).substr(5, name.size() - 10)))
            return {EntryUse::Document, *s, {}};
    return {};
}

bool is_entry_link_or_device(zip_t* za, zip_uint64_t i) {
    zip_uint8_t os = 0;
    zip_uint32_t attr = 0;
    if (zip_file_get_external_attributes(za, i, 0, &os, &attr) != 0) return false;
    if (os != ZIP_OPSYS_UNIX) return false;
    const std::uint32_t type = (attr >> 16) & 0170000;
    return type != 0 && type != 0100000 && type != 0040000;
}

// The stem of a piece before its first ".", for the device-name rule.
bool starts_with_dot_piece(std::string_view piece) { return !piece.empty() && piece.front() == '.'; }

// A central directory record without its name: what a ZIP writer puts
// beside each name when no sizes need the 64-bit extension.
constexpr std::uint64_t kDirectoryRecordBytes = 46;

}  // namespace

EntryBudget::EntryBudget(const ArchiveLimits& limits) : limits_(limits) {}

std::optional<EntryRefusal> EntryBudget::add(std::string_view name, std::uint64_t bytes) {
    using Kind = EntryRefusal::Kind;
    if (++entries_ > limits_.entries) return EntryRefusal{Kind::Entries, {}, {}};
    names_ += kDirectoryRecordBytes + name.size();
    if (names_ > limits_.entries * kDirectoryBytesPerEntry) return EntryRefusal{Kind::Names, {}, {}};
    // Each entry against its own bound first, so the message names what is too big.
    const EntryUse use = entry_use(std::string(name));
    if (use.kind == EntryUse::Document && bytes > limits_.section_bytes[static_cast<std::size_t>(use.section)])
        return EntryRefusal{Kind::Section, use.section, {}};
    if (use.kind == EntryUse::Script) {
        if (bytes > limits_.script_bytes) return EntryRefusal{Kind::Script, {}, use.script};
        if (bytes > limits_.scripts_bytes - scripts_) return EntryRefusal{Kind::Scripts, {}, {}};
        scripts_ += bytes;
    }
    if (bytes > limits_.bytes - bytes_) return EntryRefusal{Kind::Bytes, {}, {}};
    bytes_ += bytes;
    return std::nullopt;
}

StorageError import_refusal(const EntryRefusal& refusal) {
    using Kind = EntryRefusal::Kind;
    switch (refusal.kind) {
        case Kind::Section:
            return StorageError::message(fmt::format("The {} in that file are too big to import.",
                                                     base::to_lower(section_label(refusal.section))));
        case Kind::Script:
            return StorageError::message("The script " + refusal.script + " in that file is too big to import.");
        case Kind::Scripts: return import_refusal(EntryRefusal{Kind::Section, Section::Scripts, {}});
        case Kind::Entries:
        case Kind::Names:
        case Kind::Bytes: break;
    }
    return message(kTooBig);
}

std::array<std::uint64_t, 11> section_byte_limits() {
    std::array<std::uint64_t, 11> out{};
    for (Section s : all_sections) out[static_cast<std::size_t>(s)] = section_max_bytes(s);
    return out;
}

std::vector<std::string_view> script_name_pieces(std::string_view name) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        if (end > start) out.push_back(name.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string normalised_entry_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::string_view piece : script_name_pieces(name)) {
        if (piece == ".") continue;
        if (!out.empty()) out += '/';
        out += piece;
    }
    return out;
}

std::optional<std::string> checked_script_entry_name(std::string_view name) {
    if (name.empty()) return std::nullopt;
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z')))
        return std::nullopt;
    if (name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos) return std::nullopt;
    if (!is_script_file(name)) return std::nullopt;
    if (name.front() == '/') return std::nullopt;
    bool first = true;
    for (std::string_view piece : script_name_pieces(name)) {
        if (piece == "." && !first) continue;
        first = false;
        if (piece == ".." || starts_with_dot_piece(piece)) return std::nullopt;
    }
    return std::string(name);
}

StorageResult<Manifest> open_export_archive(const std::filesystem::path& path, const ArchiveLimits& limits) {
    auto fd = open_regular(path);
    if (!fd) return std::unexpected(StorageError::message("Couldn't open that file: " + fd.error()));
    if (!directory_within(*fd, limits)) {
        ::close(*fd);
        return std::unexpected(message(kTooBig));
    }
    ZipPtr za = open_zip(*fd);
    if (!za) return std::unexpected(message(kNotAnExport));
    zip_int64_t idx = zip_name_locate(za.get(), "manifest.json", ZIP_FL_ENC_RAW);
    if (idx < 0) return std::unexpected(message(kNotAnExport));
    EntryPtr f(zip_fopen_index(za.get(), static_cast<zip_uint64_t>(idx), 0));
    if (!f) return std::unexpected(message(kNotAnExport));
    std::string text;
    // A manifest cut off at the limit is simply not valid JSON.
    if (read_entry(f.get(), limits.manifest_bytes - 1, &text) == ReadStatus::Failed)
        return std::unexpected(message(kNotAnExport));
    if (text.size() > limits.manifest_bytes) text.resize(limits.manifest_bytes);
    if (!base::is_valid_utf8(text)) return std::unexpected(message(kNotAnExport));
    base::json::Reader r(text);
    Manifest m;
    if (!read_json(r, m) || !r.finish()) return std::unexpected(message(kNotAnExport));
    if (m.format >= 2) return std::unexpected(message(kNewer));
    return m;
}

StorageResult<ImportArchive> read_import_archive(const std::filesystem::path& path, const ArchiveLimits& limits) {
    auto manifest = open_export_archive(path, limits);
    if (!manifest) return std::unexpected(manifest.error());
    auto fd = open_regular(path);
    if (!fd) return std::unexpected(StorageError::io(0, fd.error()));
    ZipPtr za = open_zip(*fd);
    if (!za) return std::unexpected(message(kDamaged));
    const zip_int64_t count = zip_get_num_entries(za.get(), 0);
    if (count < 0) return std::unexpected(message(kDamaged));
    if (static_cast<std::uint64_t>(count) > limits.entries) return std::unexpected(message(kTooBig));

    // The sizes the directory declares are refused before anything inflates:
    // all entries together first, then each section and the scripts against
    // what their loaders take. Each entry is then held to its declared size
    // while its bytes stream, so a directory that lies is caught there.
    std::vector<std::uint64_t> declared(static_cast<std::size_t>(count), 0);
    std::vector<std::string> names(static_cast<std::size_t>(count));
    std::vector<EntryUse> uses;
    uses.reserve(names.size());
    EntryBudget budget(limits);
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za.get(), i, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_NAME) ||
            !st.name)
            return std::unexpected(message(kDamaged));
        declared[i] = st.size;
        names[i] = st.name;  // UTF-8, or CP437 turned into UTF-8
        uses.emplace_back(entry_use(names[i]));
        if (auto refused = budget.add(names[i], st.size)) return std::unexpected(import_refusal(*refused));
    }

    ImportArchive out;
    out.manifest = std::move(*manifest);
    // Two entries of one name could show one thing in the preview and write
    // another; "x/./a.pine" and "x//a.pine" name the same file as "x/a.pine".
    std::set<std::string> seen;
    std::string content;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        EntryUse& use = uses[i];
        if (use.kind == EntryUse::Folder) continue;
        if (!seen.insert(normalised_entry_name(names[i])).second || is_entry_link_or_device(za.get(), i))
            return std::unexpected(message(kDamaged));
        EntryPtr f(zip_fopen_index(za.get(), i, 0));
        if (!f) return std::unexpected(message(kDamaged));
        // More bytes than the entry declares: the directory lied about it.
        // What the import takes is kept, the rest only read through.
        const bool kept = use.kind != EntryUse::Other;
        if (read_entry(f.get(), declared[i], kept ? &content : nullptr) != ReadStatus::Ok)
            return std::unexpected(message(kDamaged));
        if (use.kind == EntryUse::Script) {
            out.scripts.push_back(ImportedScript{std::move(use.script), std::move(content)});
        } else if (use.kind == EntryUse::Document) {
            if (!base::is_valid_utf8(content)) return std::unexpected(message(kDamaged));
            out.sections[use.section] = std::move(content);
        }
        content = std::string();
    }
    return out;
}

}  // namespace orv::core
