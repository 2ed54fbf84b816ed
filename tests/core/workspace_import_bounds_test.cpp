/*
 * Writes zip archives that sit at, just past or far past a workspace's limits and checks how the
 * import answers. Text builders make section JSON of exact item counts, make_bounds_zip packs it
 * with a manifest, and preview_import reads the file back. The answer takes one of three forms:
 * the whole file is refused with an error, one section is listed in `problems`, or the section is
 * counted. Another test takes one archive over its bound through staging and applying, and the
 * last calls the drawing counter directly.
 */
#include <gtest/gtest.h>

#include <zip.h>

#include <algorithm>
#include <charconv>
#include <string_view>

#include <fmt/format.h>

#include "core/export/pending.hpp"
#include "core/export/preview.hpp"
#include "core/export/section_shape.hpp"
#include "tests/core/workspace_export_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace orv::core {
namespace {

using namespace export_test;

// The entries and, when they hold none, the manifest `manifest` (if any) last.
void make_bounds_zip(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& given,
                     std::string_view manifest = {}) {
    int err = 0;
    zip_t* za = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(za, nullptr);
    // Views of the entries: some run to a hundred megabytes.
    std::vector<std::pair<std::string_view, std::string_view>> entries(given.begin(), given.end());
    // One case brings a manifest.json of its own. Adding a second entry of that name would fail,
    // since zip_file_add is not given ZIP_FL_OVERWRITE.
    if (!manifest.empty() &&
        std::none_of(given.begin(), given.end(), [](const auto& e) { return e.first == "manifest.json"; }))
        entries.emplace_back("manifest.json", manifest);
    for (const auto& [name, data] : entries) {
        // The final 0 leaves the bytes with the caller. libzip reads them only in zip_close, so
        // `given` and `manifest` must stay alive until then.
        zip_source_t* src = zip_source_buffer(za, data.data(), data.size(), 0);
        const zip_int64_t at = zip_file_add(za, std::string(name).c_str(), src, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(at, 0) << name;
        // Deflated as an export's entries are, at the quickest level: the
        // entries run to a hundred megabytes of one byte.
        ASSERT_EQ(zip_set_file_compression(za, zip_uint64_t(at), ZIP_CM_DEFLATE, 1), 0) << name;
    }
    ASSERT_EQ(zip_close(za), 0);
}

// Joins n copies of `item` by doubling what is already there. With n = 5, `held` goes 1, 2, 3, 5:
// each round copies held - 1 units, or the fewer still needed.
std::string repeated(std::string_view item, std::uint64_t n, std::string_view between = ",") {
    // Without this return, n - 1 below would wrap round to a huge unsigned number.
    if (n == 0) return {};
    // Doubled rather than appended an item at a time: n runs to millions.
    const std::size_t unit = between.size() + item.size();
    std::string out(item);
    out.reserve(item.size() + (n - 1) * unit);
    std::uint64_t held = 1;
    // One unit of separator and item must stand before the loop. With `held` at 1, held - 1 is 0
    // and the loop would never move on.
    if (n > 1) {
        out.append(between).append(item);
        held = 2;
    }
    while (held < n) {
        // The items after the first, each with what goes before it, once more.
        const std::uint64_t more = std::min(held - 1, n - held);
        // The copy starts after the first item, where a separator begins, so the pieces join as
        // `,x,x`. As `more` is at most held - 1, the source range stays inside the text already
        // written.
        out.append(out, item.size(), more * unit);
        held += more;
    }
    return out;
}

// Puts each index into a fmt pattern, so literal braces in the pattern must be doubled. The index
// keeps object keys apart: s0, s1, s2, where `repeated` would write one key over and over.
std::string numbered(std::string_view pattern, std::uint64_t n) {
    std::string out;
    for (std::uint64_t i = 0; i < n; ++i) {
        if (i) out += ',';
        out += fmt::format(fmt::runtime(pattern), i);
    }
    return out;
}

// Rows with symbols S0, S1 and so on, each with the same list of `per_row` drawings. With per_row
// 0 the list is [], so there are rows but no drawings.
std::string drawing_rows(std::uint64_t rows, std::uint64_t per_row) {
    // The drawings are JSON text inside a JSON string, hence the backslash before each inner
    // quote.
    const std::string json = "[" + repeated(R"({\"k\":0})", per_row) + "]";
    // Appended piece by piece into one buffer: a row holds millions of
    // drawings, or a text millions of rows.
    std::string out = "[";
    // Forty bytes a row cover the 24 of fixed text, the comma and a symbol number of up to 15
    // digits; the 2 is for the outer brackets.
    out.reserve(rows * (json.size() + 40) + 2);
    char number[24];
    for (std::uint64_t i = 0; i < rows; ++i) {
        if (i) out += ',';
        out.append(R"({"symbol":"S)");
        // A 64-bit number has at most 20 digits, so the buffer holds it and the error code can go
        // unread. to_chars writes no terminating zero, so the end pointer is passed.
        out.append(number, std::to_chars(number, number + sizeof number, i).ptr);
        out.append(R"(","json":")");
        out.append(json);
        out.append(R"("})");
    }
    out += ']';
    return out;
}

// Claims one item for each section whatever the archive holds, so an expected count of 20,000 can
// come only from counting the section's own entry.
constexpr std::string_view kManifest =
    R"({"format":1,"app":"0.3.4","created":1,"items":{"drawings":1,"watchlists":1,"layouts":1,"templates":1,"favorites":1,"alerts":1,"indices":1,"paper":1,"scripts":1,"screener":1,"lab":1}})";

// Every section of an archive, held to what a workspace holds: the preview
// names the section that holds more and counts the others, the whole file is
// refused when it is too big, and nothing builds a tree of a row to count it.
TEST(ImportBounds, EverySectionIsHeldToWhatAWorkspaceHolds) {
    // One archive and the answer expected for it. If `refused` is set, the fields after it are not
    // read; if `problem` is set, `count` is not read.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> entries;  // besides the manifest
        std::string refused;                                       // the whole file's message, or empty
        Section section = Section::Drawings;
        std::string problem;      // the section's problem, or empty
        std::uint64_t count = 0;  // the section's items when it has no problem
    };
    const std::string over_rows = "Couldn't read the {} in that file: it holds more than {}";
    // Pairs at and past a bound pin it down: 20,000 drawings in one symbol pass and 20,001 do not,
    // and the same goes for symbols. Templates and defaults share a bound, so 10,000 and 10,001
    // fail together. The byte cases go one past 2 MiB for favorites and 64 MiB for drawings.
    // 3,000,000 drawings of ten bytes come to about 30 MB, under that limit, so it is the item
    // bound that answers. The six big sections add up to 130 MiB, as do the two notes entries.
    const std::vector<Case> cases = {
        {"one symbol with as many drawings as one may hold",
         {{"data/drawings.json", drawing_rows(1, 20'000)}},
         "",
         Section::Drawings,
         "",
         20'000},
        {"one symbol with one drawing too many",
         {{"data/drawings.json", drawing_rows(1, 20'001)}},
         "",
         Section::Drawings,
         "Couldn't read the drawings in that file: one symbol holds more than 20,000 drawings"},
        {"one row of millions of tiny drawings",
         {{"data/drawings.json", drawing_rows(1, 3'000'000)}},
         "",
         Section::Drawings,
         "Couldn't read the drawings in that file: one symbol holds more than 20,000 drawings"},
        {"a later row over the bound",
         {{"data/drawings.json", R"([{"symbol":"A","json":"[]"},)" + drawing_rows(1, 20'001).substr(1)}},
         "",
         Section::Drawings,
         "Couldn't read the drawings in that file: one symbol holds more than 20,000 drawings"},
        {"a row whose drawings do not read counts as one",
         {{"data/drawings.json", R"([{"symbol":"A","json":"[1,"}])"}},
         "",
         Section::Drawings,
         "",
         1},
        {"a row nested far deeper than a drawing counts as one",
         {{"data/drawings.json",
           R"([{"symbol":"A","json":")" + std::string(200'000, '[') + std::string(200'000, ']') + "\"}]"}},
         "",
         Section::Drawings,
         "",
         1},
        {"as many symbols as may have drawings",
         {{"data/drawings.json", drawing_rows(20'000, 0)}},
         "",
         Section::Drawings,
         "",
         0},
        {"many small rows",
         {{"data/drawings.json", drawing_rows(20'001, 0)}},
         "",
         Section::Drawings,
         fmt::format(fmt::runtime(over_rows), "drawings", "20,000 symbols with drawings")},
        {"millions of small rows",
         {{"data/drawings.json", drawing_rows(1'500'000, 0)}},
         "",
         Section::Drawings,
         fmt::format(fmt::runtime(over_rows), "drawings", "20,000 symbols with drawings")},
        {"too many watchlists",
         {{"data/watchlists.json",
           R"({"active":null,"rows":[)" + numbered(R"({{"id":{},"name":"W","json":"[]"}})", 2'001) + "]}"}},
         "",
         Section::Watchlists,
         fmt::format(fmt::runtime(over_rows), "watchlists", "2,000 watchlists")},
        {"too many layouts",
         {{"data/layouts.json",
           R"({"rows":[)" + repeated(R"({"id":1,"name":"L","json":"{}"})", 2'001) + R"(],"active":null})"}},
         "",
         Section::Layouts,
         fmt::format(fmt::runtime(over_rows), "layouts", "2,000 layouts")},
        {"templates and defaults together over the bound",
         {{"data/templates.json", R"({"templates":[)" +
                                      repeated(R"({"kind":"k","name":"n","json":"{}","is_default":false})", 10'000) +
                                      R"(],"defaults":[)" + repeated(R"({"study":"s","json":"{}"})", 10'001) + "]}"}},
         "",
         Section::Templates,
         fmt::format(fmt::runtime(over_rows), "templates", "20,000 templates and defaults")},
        {"too many favorites",
         {{"data/favorites.json", "[" + repeated(R"({"kind":"tf","key":"1D","pos":0})", 20'001) + "]"}},
         "",
         Section::Favorites,
         fmt::format(fmt::runtime(over_rows), "favorites", "20,000 favorites")},
        {"too many alerts",
         {{"data/alerts.json", R"({"settings":{},"rows":[)" + repeated(R"("{}")", 20'001) + "]}"}},
         "",
         Section::Alerts,
         fmt::format(fmt::runtime(over_rows), "alerts", "20,000 alerts")},
        {"alerts at the bound",
         {{"data/alerts.json", R"({"settings":{},"rows":[)" + repeated(R"("{}")", 20'000) + "]}"}},
         "",
         Section::Alerts,
         "",
         20'000},
        {"too many custom indices",
         {{"data/indices.json", "[" + repeated(R"({"ticker":"X"})", 2'001) + "]"}},
         "",
         Section::Indices,
         fmt::format(fmt::runtime(over_rows), "custom indices", "2,000 custom indices")},
        {"too many paper accounts",
         {{"data/paper.json", R"({"active":0,"accounts":[)" + repeated("{}", 1'001) + "]}"}},
         "",
         Section::Paper,
         fmt::format(fmt::runtime(over_rows), "paper accounts", "1,000 paper accounts")},
        {"too many strategy properties",
         {{"data/scripts.json", R"({"props":{)" + numbered(R"("s{}":"")", 20'001) + "}}"}},
         "",
         Section::Scripts,
         fmt::format(fmt::runtime(over_rows), "scripts", "20,000 scripts with strategy properties")},
        {"a screener setup nested beyond the reader's depth is one setup, stored as it is and never parsed",
         {{"data/screener.json", std::string(100'000, '[') + std::string(100'000, ']')}},
         "",
         Section::Screener,
         "",
         1},
        {"a section over its bytes is refused from the directory",
         {{"data/favorites.json", std::string((2 << 20) + 1, ' ')}},
         "The favorites in that file are too big to import.",
         Section::Drawings,
         "",
         0},
        {"a zip bomb of one section: 64 MiB of one byte, a few dozen KB in the file",
         {{"data/drawings.json", std::string((64 << 20) + 1, '[')}},
         "The drawings in that file are too big to import.",
         Section::Drawings,
         "",
         0},
        {"every section within its bound, together over the archive's",
         {{"data/drawings.json", std::string(60 << 20, ' ')},
          {"data/layouts.json", std::string(30 << 20, ' ')},
          {"data/alerts.json", std::string(16 << 20, ' ')},
          {"data/watchlists.json", std::string(8 << 20, ' ')},
          {"data/templates.json", std::string(8 << 20, ' ')},
          {"data/paper.json", std::string(8 << 20, ' ')}},
         "That file is too big to import.",
         Section::Drawings,
         "",
         0},
        {"entries of other names count toward the archive too",
         {{"notes/a.bin", std::string(100 << 20, 'x')}, {"notes/b.bin", std::string(30 << 20, 'x')}},
         "That file is too big to import.",
         Section::Drawings,
         "",
         0},
        {"more entries than an export writes",
         [] {
             // This is past 20,000 entries even before the manifest is added. The names differ
             // because the archive takes each name once.
             std::vector<std::pair<std::string, std::string>> many;
             for (int i = 0; i < 20'001; ++i) many.emplace_back(fmt::format("notes/{}", i), "");
             return many;
         }(),
         "That file is too big to import.", Section::Drawings, "", 0},
        {"a manifest larger than a manifest may be",
         {{"manifest.json", R"({"format":1,"app":")" + std::string(2 << 20, 'x') + R"(","created":1,"items":{}})"}},
         "That isn't an Orvantis export file.",
         Section::Drawings,
         "",
         0},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        const fs::path file = dir / "x.orvantis";
        make_bounds_zip(file, c.entries, kManifest);
        auto p = preview_import(file, nullptr);
        if (!c.refused.empty()) {
            ASSERT_FALSE(p) << c.what;
            EXPECT_EQ(p.error().text(), c.refused) << c.what;
            continue;
        }
        ASSERT_TRUE(p) << c.what << ": " << p.error().text();
        const auto problem = p->problems.find(c.section);
        // A section without a problem is missing from the map. Reading that as an empty text lets
        // one comparison also catch a problem nobody expected.
        EXPECT_EQ(problem == p->problems.end() ? std::string() : problem->second, c.problem) << c.what;
        if (!c.problem.empty()) continue;
        const auto count =
            std::find_if(p->counts.begin(), p->counts.end(), [&](const auto& e) { return e.first == c.section; });
        // A missing count is taken as 0, so rows without drawings pass whether the section is
        // listed with 0 or left out.
        EXPECT_EQ(count == p->counts.end() ? 0 : count->second, c.count) << c.what;
    }
}

// The import applied at the next start refuses the same sections, names them,
// and leaves the workspace as it was.
TEST(ImportBounds, ThePendingImportRefusesWhatThePreviewRefuses) {
    test::TempDir dir;
    const fs::path ws = dir / "ws";
    fs::create_directories(ws);
    { ASSERT_TRUE(open_workspace_db(ws)); }
    const fs::path file = dir / "x.orvantis";
    make_bounds_zip(file, {{"data/drawings.json", drawing_rows(1, 20'001)}, {"manifest.json", std::string(kManifest)}});
    // Staging succeeds although the section is over its bound: the refusal comes in the apply and
    // is reported through the setting read below.
    ASSERT_TRUE(stage_import(ws, file, StageChoice{{Section::Drawings}, false, false}));
    apply_pending_import(ws, nullptr);
    auto db = open_workspace_db(ws);
    ASSERT_TRUE(db);
    auto result = get_setting_on(*db, "import_result");
    ASSERT_TRUE(result && *result);
    EXPECT_NE((*result)->find("Couldn't read the drawings in that file: one symbol holds more than 20,000 drawings"),
              std::string::npos)
        << **result;
    auto stmt = Statement::prepare(*db, "SELECT COUNT(*) FROM drawings");
    ASSERT_TRUE(stmt && stmt->step().value_or(false));
    // -1 stands for a column that can't be read, so a failed read does not pass for an empty
    // table.
    EXPECT_EQ(stmt->int_at(0).value_or(-1), 0);
}

// Counting stops at limit + 1, so five items with limit 2 give 3, enough to tell a passed bound
// from a met one. Text that is no complete list gives 1. Only the outermost list's items count, so
// [[[[]]],[]] gives 2.
TEST(ImportBounds, CountDrawings) {
    struct Case {
        const char* what;
        std::string json;
        std::uint64_t limit;
        std::uint64_t expected;
    } cases[] = {
        {"an empty list", "[]", 10, 0},
        {"a list", R"([{"a":1},{"b":[1,2]}])", 10, 2},
        {"no list counts as one", R"({"a":1})", 10, 1},
        {"a list that does not read counts as one", "[1,2", 10, 1},
        {"text after the list counts as one", "[1] x", 10, 1},
        {"past the limit stops one past it", "[1,2,3,4,5]", 2, 3},
        {"nested lists are one drawing each", "[[[[]]],[]]", 10, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(count_drawings(c.json, c.limit), c.expected) << c.what;
}

}  // namespace
}  // namespace orv::core
