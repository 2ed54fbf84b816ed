// What the export writes, the import takes back whole: at each limit the
// import keeps (entries, their names, all bytes, each section's bytes, rows
// and records, one script and all of them, the names it can save, nesting),
// an export just within it reads back entire, and one just past it is
// refused before anything is written, or leaves out the one script the
// import could not take.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zip.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/json_read.hpp"
#include "core/export/archive.hpp"
#include "core/export/merge.hpp"
#include "core/export/reader.hpp"
#include "core/scripts_tree.hpp"
#include "tests/core/workspace_export_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace orv::core {
namespace {

using namespace export_test;

// Every entry's uncompressed size and the central directory's size as the
// end record gives them.
struct ArchiveSizes {
    std::uint64_t total = 0;
    std::uint64_t directory = 0;
    std::uint64_t entries = 0;
};

ArchiveSizes limit_sizes_of(const fs::path& file) {
    ArchiveSizes out;
    int err = 0;
    zip_t* za = zip_open(file.c_str(), ZIP_RDONLY, &err);
    if (!za) return out;
    out.entries = std::uint64_t(zip_get_num_entries(za, 0));
    for (zip_uint64_t i = 0; i < out.entries; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, i, 0, &st) == 0) out.total += st.size;
    }
    zip_discard(za);
    // The end record closes the file (the export writes no comment); only
    // its 22 bytes are read, the archive may hold a hundred megabytes.
    std::ifstream in(file, std::ios::binary);
    std::string bytes(22, '\0');
    if (in.seekg(-22, std::ios::end) && in.read(bytes.data(), 22) && bytes.starts_with("PK\x05\x06"))
        for (int k = 3; k >= 0; --k) out.directory = (out.directory << 8) | static_cast<unsigned char>(bytes[12 + k]);
    return out;
}

std::string limit_padding(std::size_t n, char c = 'a') { return std::string(n, c); }

// Nested arrays `depth` deep.
std::string limit_nesting(int depth) {
    return std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']');
}

std::string limit_script_name(int i) {
    std::string n = std::to_string(i);
    return "s" + std::string(6 - n.size(), '0') + n + ".pine";
}

struct LimitCase {
    const char* what;
    std::vector<Section> sections;
    // Fills the workspace; it may export on its own to measure.
    using Make = std::function<void(const fs::path& ws, Db& db)>;
    Make make;
    std::string refusal;                  // empty: exported, and read back whole
    std::set<std::string> left_out = {};  // the scripts the export leaves out
    // What the archive must come to exactly (0: not checked).
    std::uint64_t total = 0;
    std::uint64_t directory = 0;
    // The case's `make` changes the workspace the case before it left, so a
    // limit and one past it share the thousands of files that fill it.
    bool from_previous = false;
};

TEST(ExportLimits, EveryArchiveTheExportWritesTheImportTakesBackWhole) {
    const ArchiveLimits limits;
    const std::uint64_t directory_limit = limits.entries * 1024;
    const auto scripts = [](const fs::path& ws) { return ws / "scripts"; };

    // Entries: the scripts document and the manifest besides the scripts.
    const auto many_scripts = [&](int count) {
        return [&, count](const fs::path& ws, Db&) {
            fs::create_directories(scripts(ws));
            for (int i = 0; i < count; ++i) std::ofstream(scripts(ws) / limit_script_name(i)) << "x";
        };
    };
    const auto one_script_more = [&](int count) {
        return [&, count](const fs::path& ws, Db&) { std::ofstream(scripts(ws) / limit_script_name(count)) << "x"; };
    };
    // Names: scripts seven folders down whose central directory records (46
    // bytes and the name each) fill it to its limit.
    std::string folders;
    for (int k = 0; k < 7; ++k) folders += limit_padding(250, char('a' + k)) + "/";
    const auto long_names = [&] {
        return [&](const fs::path& ws, Db&) {
            fs::create_directories(scripts(ws) / folders);
            const auto record = [](std::size_t name) { return 46 + name; };
            const std::uint64_t fixed =
                record(std::string("data/scripts.json").size()) + record(std::string("manifest.json").size());
            const std::uint64_t each =
                record(std::string("scripts/").size() + folders.size() + limit_script_name(0).size());
            const std::uint64_t count = (directory_limit - fixed) / each;
            std::uint64_t slack = directory_limit - fixed - count * each;
            for (std::uint64_t i = 0; i < count; ++i) {
                const std::uint64_t extra = std::min<std::uint64_t>(slack, 200);
                slack -= extra;
                std::string name = limit_script_name(int(i));
                name.insert(7, limit_padding(extra, 'x'));
                std::ofstream(scripts(ws) / (folders + name)) << "x";
            }
        };
    };
    // One of those names a byte longer (each is at most 212 bytes).
    const auto one_name_longer = [&](const fs::path& ws, Db&) {
        const fs::path first = fs::directory_iterator(scripts(ws) / folders)->path();
        std::string name = first.filename().string();
        name.insert(7, "x");
        fs::rename(first, first.parent_path() / name);
    };
    // All bytes: eight scripts of the largest size (the scripts' limit
    // together) and one symbol's drawings that fill the rest.
    const auto all_bytes = [&] {
        return [&](const fs::path& ws, Db& db) {
            fs::create_directories(scripts(ws));
            for (int i = 0; i < 8; ++i)
                std::ofstream(scripts(ws) / limit_script_name(i)) << limit_padding(kScriptFileMaxBytes, ' ');
            const auto drawings = [&](std::uint64_t n) {
                exec_or_fail(db, "INSERT OR REPLACE INTO drawings VALUES ('A', '[\"" + limit_padding(n) + "\"]')");
            };
            drawings(1000);
            test::TempDir scratch;
            const Section both[] = {Section::Drawings, Section::Scripts};
            ASSERT_TRUE(export_workspace(ws, both, scratch / "m.orvantis"));
            const std::uint64_t measured = limit_sizes_of(scratch / "m.orvantis").total;
            drawings(1000 + (limits.bytes - measured));
        };
    };
    const auto one_drawing_byte_more = [](const fs::path&, Db& db) {
        exec_or_fail(db, "UPDATE drawings SET json = '[\"a' || substr(json, 3) WHERE symbol = 'A'");
    };
    const auto setting = [](std::string key, std::string value) {
        return [key, value](const fs::path&, Db& db) {
            exec_or_fail(db, "INSERT OR REPLACE INTO settings VALUES ('" + key + "', '" + value + "')");
        };
    };
    const auto lab_of_size = [&](std::uint64_t n) {
        const std::string head = "{\"pad\":\"", tail = "\"}";
        return setting("lab", head + limit_padding(n - head.size() - tail.size()) + tail);
    };
    const auto favorites = [](std::uint64_t n) {
        return [n](const fs::path&, Db& db) {
            exec_or_fail(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                                 std::to_string(n) + ") INSERT INTO favorites SELECT 'tf', 'k' || i, i FROM n");
        };
    };
    const auto drawings_of_one_symbol = [](std::uint64_t n) {
        return [n](const fs::path&, Db& db) {
            std::string list = "[";
            for (std::uint64_t i = 0; i < n; ++i) list += i ? ",{}" : "{}";
            exec_or_fail(db, "INSERT INTO drawings VALUES ('NASDAQ:AAPL', '" + list + "]')");
        };
    };
    const auto script_files = [&](std::map<std::string, std::size_t> files) {
        return [&, files](const fs::path& ws, Db&) {
            for (const auto& [name, size] : files) write_file(scripts(ws) / name, limit_padding(size, ' '));
        };
    };
    const Section only_scripts[] = {Section::Scripts};
    const std::vector<Section> scripts_only(std::begin(only_scripts), std::end(only_scripts));
    const std::string at_nesting = "[" + limit_nesting(base::json::max_nesting - 1) + "]";
    const std::string past_nesting = "[" + limit_nesting(base::json::max_nesting) + "]";

    // A case refused on the workspace the case before it left, changed by `make`.
    const auto past_previous = [](const char* what, std::vector<Section> sections, LimitCase::Make make,
                                  std::string refusal) {
        LimitCase c{what, std::move(sections), std::move(make), std::move(refusal)};
        c.from_previous = true;
        return c;
    };
    const LimitCase cases[] = {
        {"entries at the limit", scripts_only, many_scripts(int(limits.entries) - 2), ""},
        past_previous("one entry past the limit", scripts_only, one_script_more(int(limits.entries) - 2),
                      "The workspace is too big to export: an archive holds at most 20,000 files."),
        {"names that fill the directory", scripts_only, long_names(), "", {}, 0, directory_limit},
        past_previous("names one byte past the directory", scripts_only, one_name_longer,
                      "The workspace is too big to export: the names of its scripts are too long together."),
        {"all bytes at the limit", {Section::Drawings, Section::Scripts}, all_bytes(), "", {}, limits.bytes},
        past_previous("all bytes one past the limit", {Section::Drawings, Section::Scripts}, one_drawing_byte_more,
                      "The workspace is too big to export."),
        // The scripts at their limit together, as above, and one byte more.
        past_previous(
            "the scripts together one byte past their limit", scripts_only,
            [&](const fs::path& ws, Db&) { write_file(scripts(ws) / "one.pine", " "); },
            "The scripts folder is too big to export."),
        {"a section at its bytes", {Section::Lab}, lab_of_size(section_max_bytes(Section::Lab)), ""},
        {"a section one byte past its bytes",
         {Section::Lab},
         lab_of_size(section_max_bytes(Section::Lab) + 1),
         "The strategy lab settings are too big to export."},
        {"rows at the limit", {Section::Favorites}, favorites(section_max_rows(Section::Favorites)), ""},
        {"one row past the limit",
         {Section::Favorites},
         favorites(section_max_rows(Section::Favorites) + 1),
         "The favorites are too big to export: it holds more than 20,000 favorites."},
        {"one symbol's drawings at the limit",
         {Section::Drawings},
         drawings_of_one_symbol(max_drawings_per_symbol),
         ""},
        {"one symbol's drawings one past the limit",
         {Section::Drawings},
         drawings_of_one_symbol(max_drawings_per_symbol + 1),
         "The drawings are too big to export: one symbol holds more than 20,000 drawings."},
        {"a script at the largest size", scripts_only, script_files({{"at.pine", kScriptFileMaxBytes}}), ""},
        {"a script one byte larger",
         scripts_only,
         script_files({{"big.pine", kScriptFileMaxBytes + 1}, {"small.pine", 10}}),
         "",
         {"big.pine"}},
        {"names an import can't save",
         scripts_only,
         script_files({{"ok.pine", 1},
                       {"a:b.pine", 1},
                       {"q?.pine", 1},
                       {"back\\slash.pine", 1},
                       {"CON.pine", 1},
                       {"lpt1.js", 1},
                       {"tab\t.pine", 1},
                       {"x:/in.pine", 1},
                       {"dir./in.pine", 1},
                       {"dir /in.pine", 1},
                       {limit_padding(250, 'n') + ".pine", 1},
                       {"\xc3\xa9t\xc3\xa9.pine", 1}}),
         "",
         {"a:b.pine", "q?.pine", "back\\slash.pine", "CON.pine", "lpt1.js", "tab\t.pine", "x:/in.pine", "dir./in.pine",
          "dir /in.pine"}},
        {"nesting at the limit", {Section::Indices}, setting("custom_indices", at_nesting), ""},
        {"nesting one past the limit",
         {Section::Indices},
         setting("custom_indices", past_nesting),
         "The custom indices can't be exported: recursion limit exceeded at line 1 column 128."},
        {"a setup nested at the limit", {Section::Screener}, setting("screener", at_nesting), ""},
        // A setup is exported as it is stored and imported so; its own reader refuses it in words.
        {"a setup nested one past the limit", {Section::Screener}, setting("screener", past_nesting), ""},
        {"a record that doesn't read",
         {Section::Indices},
         setting("custom_indices", "[{broken"),
         "The custom indices can't be exported: key must be a string at line 1 column 3."},
        {"text that isn't UTF-8",
         {Section::Watchlists},
         [](const fs::path&, Db& db) {
             exec_or_fail(db, "INSERT INTO watchlists (id, pos, name, json) VALUES (1, 0, CAST(X'FF' AS TEXT), '{}')");
         },
         "The watchlists can't be exported: they hold text that isn't valid UTF-8."},
    };
    // One case's failed assertion ends that case alone.
    const auto run = [&](const LimitCase& c, const test::TempDir& dir, std::size_t index) {
        SCOPED_TRACE(c.what);
        const fs::path ws = dir / "ws";
        {
            auto db = open_workspace_db(ws);
            ASSERT_TRUE(db) << db.error().text();
            c.make(ws, *db);
        }
        const fs::path dest = dir / (std::to_string(index) + ".orvantis");
        std::vector<LeftOutScript> left_out;
        auto m = export_workspace(ws, c.sections, dest, ExportOptions{true, &left_out});
        if (!c.refusal.empty()) {
            ASSERT_FALSE(m);
            EXPECT_EQ(m.error().text(), c.refusal);
            EXPECT_FALSE(fs::exists(dest));
            EXPECT_FALSE(fs::exists(partial_path_of(dest)));
            return;
        }
        ASSERT_TRUE(m) << m.error().text();
        std::set<std::string> left;
        for (const LeftOutScript& l : left_out) left.insert(l.name);
        EXPECT_EQ(left, c.left_out);
        auto read = read_import_archive(dest);
        ASSERT_TRUE(read) << read.error().text();
        for (const auto& [section, text] : read->sections) {
            const auto problem = section_problem_error(section, text, nullptr);
            EXPECT_FALSE(problem) << section_name(section) << ": " << problem->text();
        }
        EXPECT_EQ(read->sections.size(), c.sections.size());
        // Every script the walk lists and the export did not leave out came back, byte for byte.
        std::set<std::string> came;
        for (const ImportedScript& s : read->scripts) {
            came.insert(s.name);
            struct stat st {};
            ASSERT_EQ(::stat((scripts(ws) / s.name).c_str(), &st), 0) << s.name;
            EXPECT_EQ(std::uint64_t(st.st_size), s.content.size()) << s.name;
        }
        std::set<std::string> walked;
        for (const std::string& f : walk_scripts_folder(scripts(ws)).files)
            if (!c.left_out.contains(f)) walked.insert(f);
        EXPECT_EQ(came, walked);
        if (m->items.contains("scripts")) {
            EXPECT_EQ(m->items.at("scripts"), came.size());
        }
        // The directory the import measures is the one the export counted.
        const ArchiveSizes sizes = limit_sizes_of(dest);
        EXPECT_LE(sizes.entries, limits.entries);
        EXPECT_LE(sizes.directory, directory_limit);
        EXPECT_LE(sizes.total, limits.bytes);
        if (c.total) {
            EXPECT_EQ(sizes.total, c.total);
        }
        if (c.directory) {
            EXPECT_EQ(sizes.directory, c.directory);
        }
    };
    std::unique_ptr<test::TempDir> dir;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        if (!cases[i].from_previous || !dir) dir = std::make_unique<test::TempDir>();
        run(cases[i], *dir, i);
    }
}

}  // namespace
}  // namespace orv::core
