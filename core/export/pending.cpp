#include "core/export/pending.hpp"

#include "base/diag.hpp"

#include <cerrno>
#include <cstring>
#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <sqlite3.h>
#include <unistd.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/json_value.hpp"
#include "base/regular_file.hpp"
#include "core/export/archive.hpp"
#include "core/export/backups.hpp"
#include "core/export/digest.hpp"
#include "core/export/merge.hpp"
#include "core/export/sections.hpp"
#include "core/settings.hpp"

namespace orv::core {

namespace {

namespace fs = std::filesystem;
using base::json::field;
using base::json::Field;
using base::json::Need;
using base::json::Record;

constexpr std::string_view kModeNames[] = {"Merge", "Replace"};

bool no_delivery(const Staged& s) { return !s.delivery; }

constexpr Field<Staged> staged_fields[] = {field<&Staged::items>("items"), field<&Staged::mode>("mode"),
                                           field<&Staged::backup>("backup"),
                                           field<&Staged::delivery>("delivery", Need::Default, &no_delivery)};
constexpr Record<Staged> staged_record{"struct Staged", staged_fields};

// What the next start says when this start stops half-way: the first before
// anything is applied, the second committed together with the database changes.
constexpr std::string_view kStoppedBeforeImport =
    "Orvantis stopped before the import was done, so nothing of it came in. Your workspace is as it was.";
constexpr std::string_view kStoppedBeforeScripts =
    "Orvantis stopped before it wrote the imported scripts. Everything else came in; import the file again to "
    "bring in the scripts.";

fs::path staging(const fs::path& d) { return d / import_folder_name; }

StorageError io_error(int err) { return StorageError::io(err, std::strerror(err)); }

std::string outcome_json(const std::optional<std::string>& error, const std::string& backup) {
    std::string out;
    base::json::Writer w(out);
    w.begin_object();
    w.key("error");
    if (error) w.string(*error);
    else w.null();
    w.key("backup");
    w.string(backup);
    w.end_object();
    return out;
}

// Records the outcome on a connection of its own; a failure leaves it unrecorded.
bool record_outcome(const fs::path& data_folder, const std::string& json) {
    auto db = open_workspace_db(data_folder);
    if (!db) return false;
    auto tx = Transaction::begin(*db);
    if (!tx) return false;
    if (!put_setting_on(*db, setting_key::import_result, json)) return false;
    return bool(tx->commit());
}

// Whether the piece's stem is a device name some systems cannot hold as a file.
bool reserved_device_name(std::string_view piece) {
    std::string stem(piece.substr(0, piece.find('.')));
    for (char& c : stem)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '0' && stem[3] <= '9';
}

// Decodes one UTF-8 character at `i`, or nothing for a broken sequence.
char32_t next_char(std::string_view s, std::size_t& i) {
    const auto c = static_cast<unsigned char>(s[i]);
    int extra = c < 0x80 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    ++i;
    for (int k = 0; k < extra && i < s.size(); ++k, ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    return cp;
}

// Writes one script through its temporary file; false when it cannot be
// saved. The scripts folder is the root: a link planted in it (in place of a
// folder or of the script) never leads a write outside it. Replacing, a link
// at the script's name goes first (the link itself, never what it points at);
// merging, it is refused.
bool write_script(const fs::path& scripts_folder, const ImportedScript& script, bool replace) {
    if (!script_name_savable(script.name)) return false;
    std::vector<std::string> pieces;
    for (std::string_view piece : script_name_pieces(script.name))
        if (piece != ".") pieces.emplace_back(piece);
    if (pieces.empty()) return false;
    fs::path file = scripts_folder;
    for (const std::string& p : pieces) file /= p;
    base::WriteOptions options;
    options.temp_name = fs::path(pieces.back()).replace_extension("import-part").string();
    if (auto there = base::look_at_own_file(scripts_folder, file);
        replace && there && there->kind == base::OwnEntry::Kind::Link && !base::remove_own_file(scripts_folder, file))
        return false;
    return bool(base::write_own_file(scripts_folder, file, script.content, options));
}

StorageError own_file_error(const std::string& why) { return StorageError::message("Couldn't save: " + why); }

// A copy of the archive the user chose, made new in the staging folder.
StorageResult<void> copy_into_own_file(const fs::path& data_folder, const fs::path& from, const fs::path& to) {
    // The chosen file, never waited on: a pipe put in its place since it was read is refused.
    const int in = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (in < 0) return std::unexpected(io_error(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{in};
    struct stat st {};
    if (::fstat(in, &st) != 0) return std::unexpected(io_error(errno));
    if (!S_ISREG(st.st_mode))
        return std::unexpected(StorageError::message("Couldn't read the file: it is not a regular file"));
    auto out = base::OwnFileWrite::begin(data_folder, to);
    if (!out) return std::unexpected(own_file_error(out.error()));
    std::vector<char> buf(1 << 16);
    for (;;) {
        const ssize_t n = ::read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(io_error(errno));
        if (n == 0) break;
        if (auto w = out->write(std::string_view(buf.data(), std::size_t(n))); !w)
            return std::unexpected(own_file_error(w.error()));
    }
    if (auto done = out->commit(); !done) return std::unexpected(own_file_error(done.error()));
    return {};
}

StorageResult<Staged> read_staged(const fs::path& data_folder) {
    auto bytes = base::read_own_file(data_folder, pending_import_path(data_folder), 1 << 20);
    if (!bytes) return std::unexpected(StorageError::message(bytes.error().text));
    base::json::Reader r(*bytes);
    Staged s;
    if (!read_json(r, s) || !r.finish()) return std::unexpected(StorageError::json(r.error().text()));
    return s;
}

// The import itself, from the staged archive to the scripts on disk; the error text is the outcome.
std::optional<std::string> apply_staged(const fs::path& data_folder, const Staged& staged, SectionLoaderCheck loader) {
    auto archive = read_import_archive(pending_archive_path(data_folder));
    if (!archive) return archive.error().text();
    auto db = open_workspace_db(data_folder);
    if (!db) return db.error().text();
    sqlite3_busy_timeout(db->handle(), 10'000);
    auto scripts_folder = scripts_folder_of(*db, data_folder);
    if (!scripts_folder) return scripts_folder.error().text();
    auto tx = Transaction::begin(*db);
    if (!tx) return tx.error().text();

    auto chosen = [&](Section s) {
        return std::find(staged.items.begin(), staged.items.end(), s) != staged.items.end();
    };
    const MergeOptions options{staged.mode == ImportMode::Replace, staged.delivery};
    MergeState state;
    std::vector<std::string> left_out;
    for (Section s : all_sections) {
        auto text = archive->sections.find(s);
        if (!chosen(s) || !archive->manifest.items.contains(std::string(section_name(s))) ||
            text == archive->sections.end())
            continue;
        if (auto failed = merge_import_section(*db, s, text->second, options, state, loader, left_out))
            return failed->text();
    }
    const bool scripts = chosen(Section::Scripts) && archive->manifest.items.contains("scripts");
    if (scripts) {
        if (auto r = hold_imported_python(*db, archive->scripts); !r) return r.error().text();
        // The folder is made before the commit: an import that cannot write its
        // scripts is not applied at all.
        // The scripts folder is one the user named (or the workspace's own): made by its path.
        if (auto made = base::make_named_folder(*scripts_folder); !made)
            return StorageError::io(EIO, made.error()).text();
        if (auto r = put_setting_on(*db, setting_key::import_result,
                                    outcome_json(std::string(kStoppedBeforeScripts), staged.backup));
            !r)
            return r.error().text();
    }
    if (auto r = db->exec("INSERT OR IGNORE INTO settings (key, value) VALUES ('onboarded', '1')"); !r)
        return r.error().text();
    if (auto r = tx->commit(); !r) return r.error().text();
    const std::optional<std::string> records =
        left_out.empty() ? std::nullopt : std::optional<std::string>(left_out_words(left_out));
    if (!scripts) return records;
    auto failed = restore_scripts(*scripts_folder, archive->scripts, staged.mode == ImportMode::Replace);
    if (!failed) return failed.error().text();
    if (failed->empty()) return records;
    return fmt::format(
        "Everything else came in, but this computer can't save these scripts: {}. Rename them on the "
        "other device and export again.{}",
        fmt::join(*failed, ", "), records ? " " + *records : std::string());
}

}  // namespace

std::span<const std::string_view> variant_names(ImportMode) { return kModeNames; }

bool read_json(base::json::Reader& r, Staged& v) { return base::json::read_record(r, v, staged_record); }
std::string write_staged(const Staged& s) {
    std::string out;
    base::json::Writer w(out);
    base::json::write_record(w, s, staged_record);
    return out;
}

fs::path incoming_transfer_path(const fs::path& d) { return staging(d) / "incoming.orvantis"; }
fs::path outgoing_transfer_path(const fs::path& d) { return staging(d) / "outgoing.orvantis"; }
fs::path pending_import_path(const fs::path& d) { return staging(d) / "pending.json"; }
fs::path pending_archive_path(const fs::path& d) { return staging(d) / "pending.orvantis"; }

bool import_is_pending(const fs::path& data_folder) {
    // Anything at the record's name, a link too: the reading of it then says what stands there.
    auto there = base::look_at_own_file(data_folder, pending_import_path(data_folder));
    return there && there->kind != base::OwnEntry::Kind::Missing;
}

namespace {

// Whatever stands at a name in the staging folder goes (a link itself, never what it points at).
void remove_staged(const fs::path& data_folder, const fs::path& file, std::string_view what, bool folder_too = false) {
    if (auto removed = base::remove_own_file(data_folder, file, folder_too); !removed)
        base::write_log_line("IMPORT", fmt::format("couldn't remove {}: {}: {}", what, file.string(), removed.error()));
}

}  // namespace

void remove_transfer_files(const fs::path& data_folder) {
    for (const char* name : {"incoming.orvantis", "incoming.part", "outgoing.orvantis", "outgoing.part"})
        remove_staged(data_folder, staging(data_folder) / name, "a transfer's file");
}

void remove_transfer_file(const fs::path& data_folder, bool incoming) {
    remove_staged(data_folder, incoming ? incoming_transfer_path(data_folder) : outgoing_transfer_path(data_folder),
                  "a transfer's file");
}

void remove_unstaged_import(const fs::path& data_folder) {
    if (import_is_pending(data_folder)) return;
    for (const fs::path& p : {pending_archive_path(data_folder), staging(data_folder) / "pending.part"})
        remove_staged(data_folder, p, "what an import left", true);
    // The folder only when empty; a link in its place goes itself.
    if (!base::remove_own_file(data_folder, staging(data_folder)))
        (void)base::remove_own_empty_folder(data_folder, staging(data_folder));
}

bool script_piece_savable(std::string_view piece) {
    if (piece.empty() || reserved_device_name(piece)) return false;
    if (piece.back() == ' ' || piece.back() == '.') return false;
    for (std::size_t i = 0; i < piece.size();) {
        char32_t c = next_char(piece, i);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
        if (c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' || c == '*') return false;
    }
    return true;
}

bool script_name_savable(std::string_view name) {
    // ".." ends in a dot, so no piece that is savable leads out of the folder.
    for (std::string_view piece : script_name_pieces(name))
        if (piece != "." && !script_piece_savable(piece)) return false;
    return true;
}

StorageResult<void> hold_imported_python(Db& tx, const std::vector<ImportedScript>& scripts) {
    auto stored = get_setting_on(tx, "python_held");
    if (!stored) return std::unexpected(stored.error());
    std::vector<std::string> held;
    if (*stored)
        if (auto list = read_section_record<std::vector<std::string>>(**stored)) held = std::move(*list);
    for (const auto& s : scripts) {
        if (!s.name.ends_with(".py")) continue;
        std::string digest = sha256_hex(s.content);
        if (std::find(held.begin(), held.end(), digest) == held.end()) held.push_back(std::move(digest));
    }
    std::string out;
    base::json::Writer w(out);
    base::json::write_json(w, held);
    return put_setting_on(tx, "python_held", out);
}

StorageResult<std::vector<std::string>> restore_scripts(const fs::path& scripts_folder,
                                                        const std::vector<ImportedScript>& scripts, bool replace) {
    if (auto made = base::make_named_folder(scripts_folder); !made)
        return std::unexpected(StorageError::io(EIO, made.error()));
    if (replace)
        for (const std::string& rel : list_script_files(scripts_folder))
            (void)base::remove_own_file(scripts_folder, scripts_folder / rel);
    std::vector<std::string> failed;
    for (const auto& s : scripts)
        if (!write_script(scripts_folder, s, replace)) failed.push_back(s.name);
    return failed;
}

StorageResult<void> stage_import(const fs::path& data_folder, const fs::path& archive, const StageChoice& choice) {
    if (auto proof = read_import_archive(archive); !proof) return std::unexpected(proof.error());
    auto backup = write_backup(data_folder, "before-import-", local_time_stamp(), import_backups_kept);
    if (!backup) return std::unexpected(backup.error());
    // Made from the workspace folder, never through a link in place of the staging folder.
    if (auto made = base::make_own_folder(data_folder, staging(data_folder)); !made)
        return std::unexpected(StorageError::io(EIO, made.error()));
    std::error_code ec;
    const fs::path target = pending_archive_path(data_folder);
    if (!fs::equivalent(archive, target, ec)) {
        // Whatever stands at the name goes first (a link itself, never what it
        // points at); the copy is then made new, never written through a link.
        if (auto removed = base::remove_own_file(data_folder, target); !removed)
            return std::unexpected(own_file_error(removed.error()));
        if (auto copied = copy_into_own_file(data_folder, archive, target); !copied) return copied;
    }
    Staged staged{choice.items, choice.replace ? ImportMode::Replace : ImportMode::Merge, backup->string(),
                  choice.delivery};
    base::WriteOptions options;
    options.temp_name = "pending.part";
    if (auto written =
            base::write_own_file(data_folder, pending_import_path(data_folder), write_staged(staged), options);
        !written)
        return std::unexpected(own_file_error(written.error()));
    return {};
}

void apply_pending_import(const fs::path& data_folder, SectionLoaderCheck loader) {
    auto staged = read_staged(data_folder);
    if (!staged) {
        remove_staged(data_folder, pending_import_path(data_folder), "an unreadable staged import");
        return;
    }
    // An interim outcome first, so that a start that stops anywhere after
    // this leaves the next start something true to say; then the import is
    // taken and never tried again. The staging folder stays until the
    // outcome is recorded.
    (void)record_outcome(data_folder, outcome_json(std::string(kStoppedBeforeImport), staged->backup));
    remove_staged(data_folder, pending_import_path(data_folder), "the staged import");
    std::optional<std::string> error = apply_staged(data_folder, *staged, loader);
    if (record_outcome(data_folder, outcome_json(error, staged->backup)))
        remove_staged(data_folder, staging(data_folder), "the staging folder", true);
}

}  // namespace orv::core
