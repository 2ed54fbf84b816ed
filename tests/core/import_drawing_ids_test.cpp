// An import never leaves a line alert on a drawing it was not made for: the
// drawings and alerts sections of one import, in one transaction, case by case.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/db.hpp"
#include "core/export/merge.hpp"
#include "tests/support/temp_dir.hpp"

namespace orv::core {
namespace {

// Joins the first column of the rows with " | ", so two alerts compare as one string. A statement
// that fails to prepare or to step ends the loop, and the short or empty text then fails the
// comparison at the caller.
std::string rows_of(Db& db, const char* sql) {
    auto stmt = Statement::prepare(db, sql);
    std::string out;
    while (stmt && stmt->step().value_or(false)) {
        if (!out.empty()) out += " | ";
        out += stmt->column_text(0);
    }
    return out;
}

// A line alert of symbol X following drawing `id`, at level `p`.
std::string line_alert(int id, int p, const char* name = "") {
    // The level goes in as both p1 and p2, so the line is flat and one number tells two alerts
    // apart. Doubled braces are literal ones to fmt; the four single pairs take name, p, p and id
    // in that order.
    return fmt::format(
        R"({{"name":"{}","symbol":"X","tf":"1h","condition":{{"Line":{{"op":"Crossing","t1":0,"p1":{},"t2":1,"p2":{},"extend":true,"drawing":{}}}}}}})",
        name, p, p, id);
}

// Makes a JSON string of a text: [{"id":1}] becomes "[{\"id\":1}]". Quotes and backslashes are the
// only characters escaped, which is enough while the cases hold no control characters.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Each case stores a workspace, merges the file's sections through one MergeState and compares the
// stored texts byte for byte. Key order therefore counts in the expected lists, though not in
// whether two drawings are the same.
TEST(ImportDrawingIds, NoAlertFollowsADrawingItWasNotMadeFor) {
    struct Case {
        const char* what;
        const char* drawings;                  // stored list of symbol X, or empty for none
        std::vector<std::string> stored;       // stored alerts
        std::optional<std::string> file;       // the file's list of X (no drawings section when absent)
        std::vector<std::string> file_alerts;  // the file's alerts (no alerts section when empty)
        bool replace;
        const char* want_drawings;
        // Joined as rows_of joins them, in id order: the stored alerts first, then the file's.
        std::string want_alerts;
    };
    // In the first case the stored alert holds on to id 1, and the file brings another drawing 1
    // beside its own 3. The file's drawing moves to 4, past both, the imported alert is rewritten
    // from 1 to 4, and the stored drawing goes to the end of the list. In the sixth case the alert
    // at level 50 names a drawing the file lacks; ids 1, 4 and 7 are in use, so it gets 8, which
    // no drawing has.
    const Case cases[] = {
        {"another drawing under the id a stored alert names moves, and its alert with it",
         R"([{"id":1,"p":10}])",
         {line_alert(1, 10)},
         R"([{"id":1,"p":20},{"id":3,"p":30}])",
         {line_alert(1, 20, "in")},
         false,
         R"([{"id":4,"p":20},{"id":3,"p":30},{"id":1,"p":10}])",
         line_alert(1, 10) + " | " + line_alert(4, 20, "in")},
        {"the same drawing keeps its id and its bytes",
         R"([{"id":1,"p":10}])",
         {line_alert(1, 10)},
         R"([{"p":10,"id":1}])",
         {line_alert(1, 10, "in")},
         false,
         R"([{"p":10,"id":1}])",
         line_alert(1, 10) + " | " + line_alert(1, 10, "in")},
        {"a drawing no alert names is replaced, as the file's list replaces the symbol's",
         R"([{"id":1,"p":10},{"id":2,"p":11}])",
         {line_alert(1, 10)},
         R"([{"id":2,"p":20}])",
         {},
         false,
         R"([{"id":2,"p":20},{"id":1,"p":10}])",
         line_alert(1, 10)},
        {"a replace leaves the stored alert's drawing gone, not another in its place",
         R"([{"id":1,"p":10}])",
         {line_alert(1, 10)},
         R"([{"id":1,"p":20}])",
         {},
         true,
         R"([{"id":2,"p":20}])",
         line_alert(1, 10)},
        {"a drawing in array form moves in place",
         R"([{"id":1,"p":10}])",
         {line_alert(1, 10)},
         R"([[1,"HorizontalLine"]])",
         {},
         false,
         R"([[2,"HorizontalLine"],{"id":1,"p":10}])",
         line_alert(1, 10)},
        {"an imported alert whose drawing the file does not hold takes no drawing here",
         R"([{"id":1,"p":10}])",
         {line_alert(1, 10)},
         R"([{"id":4,"p":40}])",
         {line_alert(1, 50, "in"), line_alert(7, 70, "in")},
         false,
         R"([{"id":4,"p":40},{"id":1,"p":10}])",
         line_alert(1, 10) + " | " + line_alert(8, 50, "in") + " | " + line_alert(7, 70, "in")},
        {"alerts without drawings: another's drawing id is not taken, the same alert is",
         R"([{"id":1,"p":10}])",
         {line_alert(1, 10, "same")},
         std::nullopt,
         {line_alert(1, 10, "same"), line_alert(1, 60, "in")},
         false,
         R"([{"id":1,"p":10}])",
         line_alert(1, 10, "same") + " | " + line_alert(2, 60, "in")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        auto db = open_workspace_db(dir.path());
        ASSERT_TRUE(db);
        if (*c.drawings) {
            auto put = Statement::prepare(*db, "INSERT INTO drawings (symbol, json) VALUES ('X', ?1)");
            put->bind(1, std::string_view(c.drawings));
            ASSERT_TRUE(put->run());
        }
        // Ids start at 1 in the order of the case, so ORDER BY id below gives the stored alerts
        // back in that order.
        for (std::size_t i = 0; i < c.stored.size(); ++i) {
            auto put = Statement::prepare(*db, "INSERT INTO alerts (id, json) VALUES (?1, ?2)");
            put->bind(1, std::int64_t(i) + 1);
            put->bind(2, std::string_view(c.stored[i]));
            ASSERT_TRUE(put->run());
        }
        {
            auto tx = Transaction::begin(*db);
            // One state goes through both merges, because the alerts must learn which drawings
            // moved: the file's alert still says 1 where its drawing has become 4.
            MergeState state;
            const MergeOptions options{c.replace, false};
            if (c.file) {
                // The file keeps the list as text inside JSON, a string under "json", so the list
                // has to be quoted before it goes in.
                const std::string section = R"([{"symbol":"X","json":)" + quoted(*c.file) + "}]";
                auto r = merge_sections(*db, Section::Drawings, section, options, state);
                ASSERT_TRUE(r) << r.error().text();
            }
            // The alerts come after the drawings, since their drawing ids can be settled only once
            // the drawings have theirs.
            if (!c.file_alerts.empty()) {
                std::string section = R"({"rows":[)";
                for (std::size_t i = 0; i < c.file_alerts.size(); ++i)
                    section += (i ? "," : "") + quoted(c.file_alerts[i]);
                section += R"(],"settings":{}})";
                auto r = merge_sections(*db, Section::Alerts, section, options, state);
                ASSERT_TRUE(r) << r.error().text();
            }
            ASSERT_TRUE(tx->commit());
        }
        EXPECT_EQ(rows_of(*db, "SELECT json FROM drawings WHERE symbol = 'X'"), c.want_drawings);
        EXPECT_EQ(rows_of(*db, "SELECT json FROM alerts ORDER BY id"), c.want_alerts);
    }
}

}  // namespace
}  // namespace orv::core
