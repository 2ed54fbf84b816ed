#include "core/export/archive.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>
#include <zip.h>

#include <fmt/format.h>

#include "base/diag.hpp"
#include "base/json_value.hpp"
#include "base/regular_file.hpp"
#include "base/text.hpp"
#include "core/scripts_tree.hpp"
#include "core/export/file_digest.hpp"
#include "core/export/merge.hpp"
#include "core/export/pending.hpp"
#include "core/export/reader.hpp"
#include "core/export/section_shape.hpp"
#include "core/export/sections.hpp"

namespace orv::core {

namespace {

using base::json::field;
using base::json::Field;
using base::json::Need;
using base::json::Record;

constexpr Field<Manifest> manifest_fields[] = {field<&Manifest::format>("format"), field<&Manifest::app>("app"),
                                               field<&Manifest::created>("created"), field<&Manifest::items>("items"),
                                               field<&Manifest::python>("python", Need::Default)};
constexpr Record<Manifest> manifest_record{"struct Manifest", manifest_fields};

constexpr std::uint16_t kDosDate1980 = 0x0021;  // 1980-01-01, the earliest a ZIP entry can carry

StorageError zip_failure(zip_t* za) {
    return StorageError::message(std::string("Couldn't write the file: ") + zip_strerror(za));
}

// Adds one entry: deflate level 6, a fixed time and a plain file's mode, so
// two exports of the same workspace differ only in the manifest's time. The
// bytes are not copied: they must stay until the archive is closed.
StorageResult<void> add_entry(zip_t* za, const std::string& name, std::string_view data) {
    zip_source_t* src = zip_source_buffer(za, data.data(), data.size(), 0);
    if (!src) return std::unexpected(zip_failure(za));
    zip_int64_t idx = zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (idx < 0) {
        zip_source_free(src);
        return std::unexpected(zip_failure(za));
    }
    const auto i = static_cast<zip_uint64_t>(idx);
    if (zip_set_file_compression(za, i, ZIP_CM_DEFLATE, 6) != 0 ||
        zip_file_set_dostime(za, i, 0, kDosDate1980, 0) != 0 ||
        zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, std::uint32_t(0100644) << 16) != 0)
        return std::unexpected(zip_failure(za));
    return {};
}

// One entry of the archive to come, with its bytes.
struct PlannedEntry {
    std::string name;
    std::string data;
};

// The whole archive of `planned`, made in memory (its size is bounded by the
// import's budget, checked before).
StorageResult<std::string> archive_bytes(const std::vector<PlannedEntry>& planned) {
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &ze);
    zip_t* za = buffer ? zip_open_from_source(buffer, ZIP_TRUNCATE, &ze) : nullptr;
    if (!za) {
        StorageError e = StorageError::message(std::string("Couldn't write the file: ") + zip_error_strerror(&ze));
        zip_error_fini(&ze);
        if (buffer) zip_source_free(buffer);
        return std::unexpected(e);
    }
    zip_error_fini(&ze);
    zip_source_keep(buffer);  // read after the archive is closed
    struct Freed {
        zip_source_t* s;
        ~Freed() { zip_source_free(s); }
    } freed{buffer};
    for (const PlannedEntry& e : planned)
        if (auto r = add_entry(za, e.name, e.data); !r) {
            zip_discard(za);
            return std::unexpected(r.error());
        }
    if (zip_close(za) != 0) {
        StorageError e = zip_failure(za);
        zip_discard(za);
        return std::unexpected(e);
    }
    const auto source_failure = [&] {
        return StorageError::message(std::string("Couldn't write the file: ") +
                                     zip_error_strerror(zip_source_error(buffer)));
    };
    if (zip_source_open(buffer) != 0) return std::unexpected(source_failure());
    std::string out;
    char chunk[1 << 16];
    for (;;) {
        const zip_int64_t n = zip_source_read(buffer, chunk, sizeof chunk);
        if (n < 0) {
            zip_source_close(buffer);
            return std::unexpected(source_failure());
        }
        if (n == 0) break;
        out.append(chunk, static_cast<std::size_t>(n));
    }
    zip_source_close(buffer);
    return out;
}

std::string section_words(Section s) { return base::to_lower(section_label(s)); }

// What the import would refuse of one section's document, said as the export's
// refusal; the document's size comes first, before anything parses it.
std::optional<StorageError> document_refusal(Section s, const std::string& document, SectionLoaderCheck loader) {
    if (document.size() > section_max_bytes(s))
        return StorageError::message("The " + section_words(s) + " are too big to export.");
    if (!base::is_valid_utf8(document))
        return StorageError::message("The " + section_words(s) +
                                     " can't be exported: they hold text that isn't valid UTF-8.");
    if (auto over = section_shape(s, document).over)
        return StorageError::message("The " + section_words(s) + " are too big to export: " + *over + ".");
    if (auto problem = section_problem_within_shape(s, document, loader))
        return StorageError::message("The " + section_words(s) + " can't be exported: " + *problem + ".");
    return std::nullopt;
}

// The export's words for what the import's budget refuses.
StorageError export_refusal(const EntryRefusal& refusal, const ArchiveLimits& limits) {
    using Kind = EntryRefusal::Kind;
    switch (refusal.kind) {
        case Kind::Section:
            return StorageError::message("The " + section_words(refusal.section) + " are too big to export.");
        case Kind::Script: return StorageError::message("The script " + refusal.script + " is too big to export.");
        case Kind::Scripts: return StorageError::message("The scripts folder is too big to export.");
        case Kind::Entries:
            return StorageError::message(
                fmt::format("The workspace is too big to export: an archive holds at most {} files.",
                            base::group_thousands(std::to_string(limits.entries))));
        case Kind::Names:
            return StorageError::message(
                "The workspace is too big to export: the names of its scripts are too long together.");
        case Kind::Bytes: break;
    }
    return StorageError::message("The workspace is too big to export.");
}

}  // namespace

bool read_json(base::json::Reader& r, Manifest& v) { return base::json::read_record(r, v, manifest_record); }

std::string write_manifest(const Manifest& m) {
    std::string out;
    base::json::Writer w(out);
    base::json::write_record(w, m, manifest_record);
    return out;
}

std::filesystem::path export_archive_path(const std::filesystem::path& chosen) {
    // The ending counts only as written, in lower case: "report.ORVANTIS"
    // becomes "report.ORVANTIS.orvantis". A name that is only ".orvantis" has
    // no extension, and a path without a file name gets one too.
    if (chosen.has_filename() && chosen.extension() == kArchiveExtension) return chosen;
    std::filesystem::path out = chosen;
    out += kArchiveExtension;
    return out;
}

std::filesystem::path partial_path_of(const std::filesystem::path& destination) {
    std::filesystem::path p = destination;
    p.replace_extension("part");
    return p;
}

StorageResult<Db> open_workspace_in(const std::filesystem::path& data_folder) {
    {
        auto full = open_workspace_db(data_folder);
        if (!full) return std::unexpected(full.error());
    }
    auto db = open_kept_workspace(data_folder, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    if (!db) return db;
    sqlite3_busy_timeout(db->handle(), kWorkspaceBusyTimeoutMs);
    return db;
}

std::string without_webhooks(const std::string& alerts_document) {
    auto alerts = read_section_record<Alerts>(alerts_document);
    if (!alerts) return alerts_document;
    for (std::string& row : alerts->rows) {
        auto v = base::json::parse_value(row);
        if (!v || !v->is_object()) continue;
        const base::json::Value* hook = v->find("webhook");
        if (!hook || !hook->is_string() || hook->as_string().empty()) continue;
        v->set("webhook", "");
        row = base::json::to_compact(*v);
    }
    return write_section_record(*alerts);
}

StorageResult<Manifest> export_workspace(const std::filesystem::path& data_folder, std::span<const Section> sections,
                                         const std::filesystem::path& destination, const ExportOptions& options) {
    if (options.left_out) options.left_out->clear();
    auto db = open_workspace_in(data_folder);
    if (!db) return std::unexpected(db.error());
    // One read transaction: every section comes from the same state of the database.
    auto tx = Transaction::begin(*db);
    if (!tx) return std::unexpected(tx.error());

    Manifest manifest;
    manifest.app = std::string(export_app_version);
    manifest.created =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // Everything the archive will hold, in its order, read before the file is made.
    std::vector<PlannedEntry> planned;
    for (Section s : sections) {
        auto data = read_export_section(*db, data_folder, s);
        if (!data) return std::unexpected(data.error());
        manifest.items[std::string(section_name(s))] = data->count;
        if (s == Section::Alerts && !options.webhooks) data->document = without_webhooks(data->document);
        // An archive the import would refuse is no backup.
        if (auto refused = document_refusal(s, data->document, options.loader)) return std::unexpected(*refused);
        planned.push_back({"data/" + std::string(section_name(s)) + ".json", std::move(data->document)});
        if (s != Section::Scripts) continue;
        auto folder = scripts_folder_of(*db, data_folder);
        if (!folder) return std::unexpected(folder.error());
        std::vector<LeftOutScript> left_out;
        std::uint64_t carried = 0;
        const std::vector<std::string> files = list_script_files(*folder, &left_out);
        for (const std::string& rel : files) {
            // A name the import would pass over or could not write is one it never takes back.
            if (!checked_script_entry_name(rel) || !script_name_savable(rel)) {
                left_out.push_back({rel, "a name an import can't save"});
                continue;
            }
            // A file larger than a script can be is one the program never reads: the import would refuse it.
            auto bytes = base::read_regular_file(*folder / rel, kScriptFileMaxBytes);
            if (!bytes && bytes.error().kind == base::FileReadError::Kind::TooLarge) {
                left_out.push_back({rel, "larger than " + std::to_string(kScriptFileMaxBytes >> 20) + " MB"});
                continue;
            }
            if (!bytes)
                return std::unexpected(
                    StorageError::message("Couldn't read the script " + rel + ": " + bytes.error().text));
            if (rel.size() >= 3 && rel.ends_with(".py")) ++manifest.python;
            planned.push_back({"scripts/" + rel, std::move(*bytes)});
            ++carried;
        }
        manifest.items[std::string(section_name(s))] = carried;
        std::sort(left_out.begin(), left_out.end(),
                  [](const LeftOutScript& a, const LeftOutScript& b) { return a.name < b.name; });
        for (const LeftOutScript& l : left_out)
            base::note_action("export: left out the script " + l.name + ": " + l.why);
        if (options.left_out) *options.left_out = std::move(left_out);
    }
    planned.push_back({"manifest.json", write_manifest(manifest)});
    // The import's own budget, entry by entry: what it would refuse is never written.
    const ArchiveLimits limits;
    EntryBudget budget(limits);
    for (const PlannedEntry& e : planned)
        if (auto refused = budget.add(e.name, e.data.size())) return std::unexpected(export_refusal(*refused, limits));

    auto bytes = archive_bytes(planned);
    if (!bytes) return std::unexpected(bytes.error());
    // Written as every kept file is: a temporary file made new in a folder
    // held from the root, synced and renamed over the name.
    const std::filesystem::path root = options.root.empty() ? destination.parent_path() : options.root;
    base::WriteOptions write;
    write.temp_name = partial_path_of(destination).filename().string();
    write.make_root = true;
    auto w = base::OwnFileWrite::begin(root.empty() ? std::filesystem::path(".") : root, destination, write);
    if (!w) return std::unexpected(StorageError::message("Couldn't write the file: " + w.error()));
    if (auto written = w->write(*bytes); !written)
        return std::unexpected(StorageError::message("Couldn't write the file: " + written.error()));
    // Kept with the file now, while the bytes are in memory: a transfer sends
    // its digest before its bytes and would otherwise read the whole file for
    // it first. Without the digest the transfer hashes the file itself.
    (void)remember_written_digest(w->fd(), *bytes);
    if (auto committed = w->commit(); !committed)
        return std::unexpected(StorageError::message("Couldn't write the file: " + committed.error()));
    return manifest;
}

std::vector<std::pair<Section, std::uint64_t>> manifest_section_counts(const Manifest& m) {
    std::vector<std::pair<Section, std::uint64_t>> out;
    for (Section s : all_sections)
        if (auto it = m.items.find(std::string(section_name(s))); it != m.items.end() && it->second > 0)
            out.emplace_back(s, it->second);
    return out;
}

StorageResult<std::vector<std::pair<Section, std::uint64_t>>> workspace_section_counts(
    const std::filesystem::path& data_folder) {
    auto db = open_workspace_in(data_folder);
    if (!db) return std::unexpected(std::move(db.error()));
    std::vector<std::pair<Section, std::uint64_t>> out;
    for (Section s : all_sections) {
        auto data = read_export_section(*db, data_folder, s);
        if (!data) return std::unexpected(std::move(data.error()));
        out.emplace_back(s, data->count);
    }
    return out;
}

}  // namespace orv::core
