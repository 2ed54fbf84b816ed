// Export and import of a large workspace, and reading an archive of the
// largest entry count an import takes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>
#include <zip.h>

#include "core/db.hpp"
#include "core/export/archive.hpp"
#include "core/export/pending.hpp"
#include "core/export/reader.hpp"
#include "core/export/sections.hpp"

namespace {

namespace fs = std::filesystem;
using namespace orv::core;

fs::path scratch_folder() {
    std::string tmpl = (fs::temp_directory_path() / "orv-bench-XXXXXX").string();
    return fs::path(::mkdtemp(tmpl.data()));
}

struct Scratch {
    fs::path path = scratch_folder();
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// 1,000 drawings over 200 symbols, 100 layouts, 200 scripts, 200 alerts and 10,000 alert-log rows.
bool fill_large(const fs::path& ws) {
    auto db = open_workspace_db(ws);
    if (!db) return false;
    std::string drawing = "[";
    for (int i = 0; i < 5; ++i)
        drawing += fmt::format("{}{{\"tool\":\"TrendLine\",\"points\":[[1700000000000,{}.5],[1700003600000,{}.25]]}}",
                               i ? "," : "", 100 + i, 101 + i);
    drawing += "]";
    const std::string layout(4000, 'l');
    bool ok = bool(db->exec("BEGIN"));
    {
        auto st = Statement::prepare(*db, "INSERT INTO drawings (symbol, json) VALUES (?1, ?2)");
        for (int i = 0; ok && st && i < 200; ++i) {
            st->reset();
            ok = bool(st->bind(1, fmt::format("NASDAQ:S{}", i)).bind(2, drawing).run());
        }
    }
    {
        auto st = Statement::prepare(*db, "INSERT INTO layouts (id, name, json, updated) VALUES (?1, ?2, ?3, ?4)");
        for (int i = 0; ok && st && i < 100; ++i) {
            st->reset();
            ok = bool(st->bind(1, std::int64_t(i + 1))
                          .bind(2, fmt::format("Layout {}", i))
                          .bind(3, layout)
                          .bind(4, std::int64_t(i))
                          .run());
        }
    }
    ok = ok && db->exec(
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                   "INSERT INTO alerts (json) SELECT '{\"name\":\"a' || i || '\",\"symbol\":\"NASDAQ:S1\"}' FROM n;"
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
                   "INSERT INTO alert_log (alert_id, time, json) SELECT i % 200 + 1, i, '{\"price\":1.5}' FROM n;"
                   "COMMIT");
    const std::string script(2000, 's');
    for (int i = 0; i < 200; ++i) {
        fs::create_directories(ws / "scripts");
        std::ofstream(ws / "scripts" / fmt::format("s{}.{}", i, i % 2 ? "py" : "pine")) << script;
    }
    return ok;
}

void BM_ExportLargeWorkspace(benchmark::State& state) {
    Scratch dir;
    if (!fill_large(dir.path / "ws")) return state.SkipWithError("couldn't fill the workspace");
    for (auto _ : state) {
        auto m = export_workspace(dir.path / "ws", all_sections, dir.path / "out.orvantis");
        if (!m || m->items.at("drawings") != 1000 || m->items.at("scripts") != 200)
            return state.SkipWithError("the export did not write the workspace");
    }
}
BENCHMARK(BM_ExportLargeWorkspace)->Unit(benchmark::kMillisecond);

void BM_ImportLargeWorkspace(benchmark::State& state) {
    Scratch dir;
    if (!fill_large(dir.path / "ws") || !export_workspace(dir.path / "ws", all_sections, dir.path / "in.orvantis"))
        return state.SkipWithError("couldn't make the archive");
    std::vector<Section> every(all_sections.begin(), all_sections.end());
    const fs::path target = dir.path / "target";
    for (auto _ : state) {
        state.PauseTiming();
        if (!stage_import(target, dir.path / "in.orvantis", StageChoice{every, true}))
            return state.SkipWithError("staging failed");
        state.ResumeTiming();
        apply_pending_import(target, nullptr);
        state.PauseTiming();
        auto db = open_workspace_db(target);
        auto result = db ? get_setting_on(*db, "import_result") : std::unexpected(db.error());
        if (!result || !*result || !(*result)->starts_with("{\"error\":null"))
            return state.SkipWithError("the import failed");
        std::error_code ec;
        fs::remove_all(target / "backups", ec);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ImportLargeWorkspace)->Unit(benchmark::kMillisecond);

// As many entries as an import takes, all but the manifest scripts of one byte.
void BM_ReadImportArchiveLargest(benchmark::State& state) {
    Scratch dir;
    const fs::path file = dir.path / "many.orvantis";
    const std::uint64_t scripts = ArchiveLimits{}.entries - 1;
    int err = 0;
    zip_t* za = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    const std::string manifest =
        fmt::format(R"({{"format":1,"app":"0.3.4","created":1,"items":{{"scripts":{}}}}})", scripts);
    for (std::uint64_t i = 0; za && i < scripts; ++i)
        zip_file_add(za, fmt::format("scripts/s{}.py", i).c_str(), zip_source_buffer(za, "x", 1, 0), 0);
    if (za) zip_file_add(za, "manifest.json", zip_source_buffer(za, manifest.data(), manifest.size(), 0), 0);
    if (!za || zip_close(za) != 0) return state.SkipWithError("couldn't write the archive");
    for (auto _ : state) {
        auto a = read_import_archive(file);
        if (!a || a->scripts.size() != scripts) return state.SkipWithError("the archive was not read whole");
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(BM_ReadImportArchiveLargest)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
