// libFuzzer target: any bytes as a workspace archive someone hands over for
// import. The first byte's low bit picks how the rest becomes the file:
//  - 0: the bytes are the file itself (the ZIP directory, its entries'
//    headers and compressed data, the manifest: all the fuzzer's);
//  - 1: the bytes are a list of entries, each a one-byte name length, the
//    name, a two-byte content length and the content, stored in a well-formed
//    archive (so what the sections hold reaches their readers), compressed
//    when bit 1 of the first byte is set.
// The file then goes through the import preview with the window's section
// loaders, as the import page reads it, and every section the preview finds
// readable is merged into a workspace inside a transaction that is rolled
// back (bit 2: replacing what is there). Everything must end in a result or
// one of the import's messages; nothing may crash, hang or take memory past
// the reader's limits.
#include <unistd.h>
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/transfer/import_readers.hpp"
#include "base/url.hpp"
#include "core/db.hpp"
#include "core/export/merge.hpp"
#include "core/export/preview.hpp"
#include "core/export/reader.hpp"

namespace {

namespace fs = std::filesystem;

// This process's folder in memory, removed when the process ends.
struct WorkFolder {
    fs::path path;
    WorkFolder() {
        std::error_code ec;
        const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        path = base / ("orv-archive-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(path / "workspace", ec);
    }
    ~WorkFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

const fs::path& work_folder() {
    static const WorkFolder folder;
    return folder.path;
}

// A well-formed archive of the entries the bytes list, or nothing.
std::optional<std::string> composed_archive(std::span<const std::uint8_t> in, bool compress) {
    const fs::path file = work_folder() / "composed.zip";
    std::error_code ec;
    fs::remove(file, ec);
    int err = 0;
    zip_t* za = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) return std::nullopt;
    std::size_t at = 0;
    while (at < in.size()) {
        const std::size_t name_len = std::min<std::size_t>(in[at], in.size() - at - 1);
        ++at;
        const std::string name(reinterpret_cast<const char*>(in.data() + at), name_len);
        at += name_len;
        std::size_t len = 0;
        if (at + 2 <= in.size()) len = (std::size_t(in[at]) << 8) | in[at + 1];
        at = std::min(at + 2, in.size());
        len = std::min(len, in.size() - at);
        // libzip copies the content when the archive is written.
        zip_source_t* src = zip_source_buffer(za, in.data() + at, len, 0);
        at += len;
        if (!src) break;
        const zip_int64_t idx = zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (idx < 0) {
            zip_source_free(src);
            continue;
        }
        zip_set_file_compression(za, zip_uint64_t(idx), compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }
    if (zip_close(za) != 0) {
        zip_discard(za);
        return std::nullopt;
    }
    return file.string();
}

std::optional<std::string> raw_archive(std::span<const std::uint8_t> in) {
    const fs::path file = work_folder() / "raw.orvantis";
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(in.data()), std::streamsize(in.size()));
    if (!out) return std::nullopt;
    return file.string();
}

orv::core::Db* workspace() {
    static auto db = orv::core::open_workspace_db(work_folder() / "workspace");
    return db ? &*db : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace core = orv::core;
    if (size == 0) return 0;
    const auto rest = std::span(data + 1, size - 1);
    const auto file = (data[0] & 1) ? composed_archive(rest, data[0] & 2) : raw_archive(rest);
    if (!file) return 0;

    (void)core::open_export_archive(*file);
    auto preview = core::preview_import(*file, &orv::app::import_loader_problem);
    if (!preview) return 0;
    (void)core::manifest_section_counts(preview->manifest);
    for (const auto& host : preview->webhook_hosts) (void)orv::base::url_host_port(host);

    auto archive = core::read_import_archive(*file);
    core::Db* db = workspace();
    if (!archive || !db) return 0;
    auto tx = core::Transaction::begin(*db);
    if (!tx) return 0;
    const core::MergeOptions options{bool(data[0] & 4), true};
    for (const auto& [section, text] : archive->sections) {
        if (preview->problems.contains(section)) continue;
        (void)core::merge_sections(*db, section, text, options);
    }
    return 0;  // the transaction rolls back: the workspace stays as it was
}
