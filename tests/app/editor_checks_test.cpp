// What the editor says after a save or a run follows what the chart made of
// the script: a save of a script that is not on the chart is checked by the
// chart's own compile, and a run's "Added"/"Updated" gives way to the failure
// when the script fails or never got on the chart.
#include "tests/app/editor_tab_fixture.hpp"

#include "app/app.hpp"
#include "app/chart_slot.hpp"
#include "app/editor/documents.hpp"
#include "app/editor/editor_context.hpp"
#include "app/editor/editor_widgets.hpp"
#include "app/editor/script_actions.hpp"
#include "app/ui/icons.hpp"
#include "tests/support/hang.hpp"

#include <fmt/format.h>

namespace orv::app {
namespace {

using testing_util::chart_scripts_settle;
using testing_util::text_rect;
using testing_util::texts;

constexpr std::string_view kIdle = "No problems found. Ctrl Enter saves the script and puts it on the chart.";

struct EditorChecks : testing_util::EditorTabFixture {
    // The chart has its bars, as the window's has once they came in: a
    // script's run on them is what may fail.
    void SetUp() override {
        EditorTabFixture::SetUp();
        std::vector<Bar> bars(300);
        for (std::size_t i = 0; i < bars.size(); ++i) {
            const double c = 100.0 + double(i % 13);
            bars[i] = {std::int64_t(i) * 3'600'000, c, c + 1, c - 1, c, 10};
        }
        h.app->active_slot.chart.bars = std::move(bars);
    }
    void open(const std::string& path) {
        open_script_in_editor(editor_context(*h.app), path);
        frames(2);
    }
    const ChartScript* record(std::string_view path) const {
        for (const ChartScript& s : h.app->active_slot.scripts)
            if (s.path == path) return &s;
        return nullptr;
    }
    // Frames (with the chart's script step) until the run's message settled.
    bool run_settles() {
        return test::wait_until([&] {
            (void)chart_scripts_settle(*h.app);
            draw();
            return !e.run_told.has_value();
        });
    }
    bool shows_starting_with(std::string_view prefix) {
        for (const std::string& t : texts(painter))
            if (t.starts_with(prefix)) return true;
        return false;
    }
};

// A save of a script that is not on the chart checks it as the chart would
// compile it: the PROBLEMS tab and the status bar's count show the error the
// chart then reports, and a script that compiles still reads "No problems found.".
TEST_F(EditorChecks, ASaveOffTheChartIsCheckedByTheChartsCompile) {
    struct Case {
        std::string path;
        std::string text;
        bool fails;
    };
    const Case cases[] = {
        {"atr.pine", "//@version=6\nindicator(\"A\")\nlen = input.int(14)\nplot(ta.atr(lenn))\n", true},
        {"fine.pine", "//@version=6\nindicator(\"F\")\nlen = input.int(14)\nplot(ta.atr(len))\n", false},
        {"broken.js", "indicator(\"B\", { overlay: true });\nfunction onBar(bar) {\n  plot(bar.close;\n}\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        write(c.path, c.text);
        open(c.path);
        ASSERT_EQ(e.docs.at(e.active_doc).path, c.path);
        ASSERT_FALSE(record(c.path));
        e.docs[e.active_doc].text += "\n";
        key(ImGuiKey_S, ImGuiMod_Ctrl);
        ASSERT_EQ(e.status_text, fmt::format("Saved {}.", c.path));
        ASSERT_TRUE(test::wait_until([&] {
            draw();
            return !e.docs[e.active_doc].checking;
        })) << "the check never ended";
        e.panel_open = true;
        e.panel_tab = 0;
        frames(2);
        const std::string count = fmt::format("{}  {}", glyph_text(0xE4F8), c.fails ? 1 : 0);
        EXPECT_TRUE(text_rect(painter, count)) << "the status bar counts " << count;
        if (!c.fails) {
            EXPECT_TRUE(text_rect(painter, kIdle));
            continue;
        }
        EXPECT_FALSE(text_rect(painter, kIdle)) << "an error read as no problem";
        const std::optional<std::string> checked = e.docs[e.active_doc].check_error;
        ASSERT_TRUE(checked);
        // The same words as the chart's, once the script is on it.
        key(ImGuiKey_Enter, ImGuiMod_Ctrl);
        ASSERT_TRUE(chart_scripts_settle(*h.app));
        const ChartScript* rec = record(c.path);
        ASSERT_TRUE(rec);
        ASSERT_TRUE(rec->error);
        EXPECT_EQ(*rec->error, *checked);
    }
}

// A file changed by another program is checked again: the last check's
// error does not outlive the text it was about.
TEST_F(EditorChecks, AnOutsideChangeIsCheckedAgain) {
    write("outside.pine", "//@version=6\nindicator(\"A\")\nlen = input.int(14)\nplot(ta.atr(lenn))\n");
    open("outside.pine");
    e.docs[e.active_doc].text += "\n";
    key(ImGuiKey_S, ImGuiMod_Ctrl);
    auto checked = [&] {
        return test::wait_until([&] {
            draw();
            return !e.docs[e.active_doc].checking;
        });
    };
    ASSERT_TRUE(checked());
    ASSERT_TRUE(e.docs[e.active_doc].check_error);
    write("outside.pine", "//@version=6\nindicator(\"A\")\nlen = input.int(14)\nplot(ta.atr(len))\n");
    ASSERT_TRUE(test::wait_until([&] {
        e.disk_checked_at = -1e9;
        draw();
        return e.docs[e.active_doc].text.find("atr(len)") != std::string::npos;
    })) << "the outside change was never taken in";
    ASSERT_TRUE(checked());
    EXPECT_FALSE(e.docs[e.active_doc].check_error) << *e.docs[e.active_doc].check_error;
    e.panel_open = true;
    e.panel_tab = 0;
    frames(2);
    EXPECT_TRUE(text_rect(painter, kIdle));
}

// The status line after a run says what happened on the chart.
TEST_F(EditorChecks, ARunsMessageFollowsWhatTheChartMadeOfTheScript) {
    const std::string good = "//@version=6\nindicator(\"G\")\nplot(close)\n";
    const std::string undeclared = "//@version=6\nindicator(\"U\")\nplot(nonexistent_thing)\n";
    const std::string stops =
        "//@version=6\nindicator(\"S\")\nif bar_index == 0\n    runtime.error(\"the feed ran "
        "dry\")\nplot(close)\n";
    struct Case {
        std::string path;
        std::optional<std::string> first;  // run once with this text before
        std::string text;
        std::optional<std::string> fails;  // words the message must carry
    };
    const Case cases[] = {
        {"good.pine", std::nullopt, good, std::nullopt},
        {"undeclared.pine", std::nullopt, undeclared, "nonexistent_thing"},
        {"stops.pine", std::nullopt, stops, "the feed ran dry"},
        {"cross.pine", good, undeclared, "nonexistent_thing"},
        {"mended.pine", undeclared, good, std::nullopt},
    };
    const std::string failed_glyph = glyph_text(0xE156) + "  Failed on the chart";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        write(c.path, c.first.value_or(c.text));
        open(c.path);
        if (c.first) {
            key(ImGuiKey_Enter, ImGuiMod_Ctrl);
            ASSERT_TRUE(run_settles());
            e.docs[e.active_doc].text = c.text;
        }
        key(ImGuiKey_Enter, ImGuiMod_Ctrl);
        const std::string said =
            c.first ? fmt::format("Updated {} on the chart.", c.path) : fmt::format("Added {} to the chart.", c.path);
        ASSERT_TRUE(run_settles());
        frames(2);
        if (!c.fails) {
            EXPECT_EQ(e.status_text, said);
            EXPECT_TRUE(text_rect(painter, said));
            EXPECT_FALSE(text_rect(painter, failed_glyph));
            // Once the study is taken off the chart the line no longer says it is there.
            const ChartScript* on = record(c.path);
            ASSERT_TRUE(on && on->study_id);
            remove_study(h.app->active_slot.chart, *on->study_id);
            (void)chart_scripts_settle(*h.app);
            frames(2);
            EXPECT_FALSE(record(c.path));
            EXPECT_FALSE(text_rect(painter, said)) << "the line still says the study is on the chart";
            continue;
        }
        EXPECT_TRUE(text_rect(painter, failed_glyph));
        EXPECT_FALSE(text_rect(painter, said)) << "the message reads as a success beside the failure";
        const std::string prefix = fmt::format(fmt::runtime(kRunFailedOnChart), c.path, "");
        EXPECT_TRUE(shows_starting_with(prefix)) << e.status_text;
        EXPECT_NE(e.status_text.find(*c.fails), std::string::npos) << e.status_text;
    }
}

}  // namespace
}  // namespace orv::app
