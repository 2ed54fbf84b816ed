// The Strategy Lab's controls stay where the pointer left them when a state
// brings something into the tab: an input's range row when it is ticked,
// the shown run's title when the chart's strategy run comes in.
#include "app/lab/lab_app.hpp"
#include "app/lab/lab_tab.hpp"
#include "app/lab/lab_state.hpp"
#include "app/lab/lab_setup.hpp"
#include "app/ui/icons.hpp"
#include "app/widgets/buttons.hpp"
#include "app/widgets/number_text.hpp"
#include "app/widgets/scroll_area.hpp"
#include "engine/lab/param_rows.hpp"
#include "tests/app/staged_window.hpp"

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

namespace orv::app {
namespace {

constexpr Vec2 kLabSteadySizes[] = {{1280.0f, 720.0f}, {1440.0f, 900.0f}, {1920.0f, 1080.0f}};

std::string rect_text(const Rect& r) {
    return fmt::format("{:.1f},{:.1f} {:.1f},{:.1f}", r.min.x, r.min.y, r.max.x, r.max.y);
}

bool same_rect(const Rect& a, const Rect& b) {
    return std::abs(a.min.x - b.min.x) < 0.5f && std::abs(a.min.y - b.min.y) < 0.5f &&
           std::abs(a.max.x - b.max.x) < 0.5f && std::abs(a.max.y - b.max.y) < 0.5f;
}

// The Lab tab with the SMA cross sample on the demo chart, as a user gets
// there: the tab staged open, then the sample added from its empty state.
struct LabWithSample {
    testing_util::StagedWindow w;
    explicit LabWithSample(Vec2 size) : w("tab:lab", size) {}
    bool ready() { return w.click(kLabAddSample) && w.shows("INPUTS TO VARY"); }
    std::vector<engine::ParamRow>* rows() {
        App& app = *w.h.app;
        const auto strategy = lab_strategy_source(lab_context(app));
        if (!strategy) return nullptr;
        return &engine::lab_param_rows(app.lab, *strategy->entry);
    }
    // The rectangle the box of the input `id` takes, when the frame drew one.
    std::optional<Rect> box(const std::string& id) const {
        const auto item = w.ui.find("check:" + id);
        return item ? std::optional<Rect>(item->rect) : std::nullopt;
    }
    // The Run button of the tab's header row.
    std::optional<Rect> run() const {
        for (const LoggedItem& i : w.ui.items())
            if (i.label == "Run" && i.key == "run") return i.rect;
        return std::nullopt;
    }
};

// Ticking an input brings its range row in under it; the boxes and rows
// under it were given that room before, so none of them moves, and a second
// click aimed at the next box still lands on it.
TEST(LabSteady, TickingAnInputMovesNoBoxUnderIt) {
    for (const Vec2 size : kLabSteadySizes) {
        SCOPED_TRACE(fmt::format("{:.0f}x{:.0f}", size.x, size.y));
        LabWithSample lab(size);
        ASSERT_TRUE(lab.ready());
        auto* rows = lab.rows();
        ASSERT_TRUE(rows && rows->size() >= 2u);
        ASSERT_FALSE((*rows)[0].on || (*rows)[1].on) << "the sample starts with its inputs off";
        const std::string fast = (*rows)[0].id, slow = (*rows)[1].id;
        const auto fast_box = lab.box(fast), slow_box = lab.box(slow);
        const LoggedText* maximize = lab.w.text("Maximize");
        ASSERT_TRUE(fast_box && slow_box && maximize);
        const Rect maximize_at = maximize->rect;
        lab.w.ui.click_at(fast_box->center(), 0, 4);
        rows = lab.rows();
        ASSERT_TRUE(rows);
        ASSERT_TRUE((*rows)[0].on) << "the click did not tick the first input";
        ASSERT_TRUE(lab.w.painted("from")) << "the ticked input shows no range";
        const auto slow_after = lab.box(slow);
        ASSERT_TRUE(slow_after);
        EXPECT_TRUE(same_rect(*slow_box, *slow_after))
            << "the second box moved from " << rect_text(*slow_box) << " to " << rect_text(*slow_after);
        ASSERT_TRUE(lab.w.text("Maximize"));
        EXPECT_TRUE(same_rect(maximize_at, lab.w.text("Maximize")->rect)) << "the Maximize row moved";
        // The second click, aimed where the box was, ticks it.
        for (int i = 0; i < 30; ++i) lab.w.ui.step();  // no double click
        lab.w.ui.click_at(slow_box->center(), 0, 4);
        rows = lab.rows();
        ASSERT_TRUE(rows);
        EXPECT_TRUE((*rows)[1].on) << "the click aimed at the second box missed it";
        ASSERT_TRUE(lab.w.text("Maximize"));
        EXPECT_TRUE(same_rect(maximize_at, lab.w.text("Maximize")->rect)) << "the Maximize row moved";
    }
}

// Text a range field refuses is said where it takes no room: the boxes and
// rows under it stay put while the line shows and once Escape gives the text
// up, and the line covers neither the input's title nor its range.
TEST(LabSteady, ARefusedRangeValueMovesNoRowUnderIt) {
    for (const Vec2 size : kLabSteadySizes) {
        SCOPED_TRACE(fmt::format("{:.0f}x{:.0f}", size.x, size.y));
        LabWithSample lab(size);
        ASSERT_TRUE(lab.ready());
        auto* rows = lab.rows();
        ASSERT_TRUE(rows && rows->size() >= 2u);
        const std::string fast = (*rows)[0].id, slow = (*rows)[1].id;
        const auto fast_box = lab.box(fast);
        ASSERT_TRUE(fast_box);
        lab.w.ui.click_at(fast_box->center(), 0, 4);
        for (int i = 0; i < 30; ++i) lab.w.ui.step();  // no double click
        ASSERT_TRUE(lab.rows() && (*lab.rows())[0].on);
        const auto slow_box = lab.box(slow);
        const LoggedText* from = lab.w.text("from");
        const LoggedText* maximize = lab.w.text("Maximize");
        ASSERT_TRUE(slow_box && from && maximize);
        const Rect maximize_at = maximize->rect;
        // The "from" field stands 4 points right of its label, 56 wide.
        lab.w.ui.click_at({from->rect.max.x + 4.0f + 28.0f, from->rect.center().y}, 0, 4);
        lab.w.ui.type("x", 2);
        const auto refusing = [&] { return lab.w.painted(kEnterWholeNumber) || lab.w.painted(kEnterNumber); };
        ASSERT_TRUE(refusing()) << "the field took the text";
        const auto stays = [&](const char* when) {
            const auto slow_now = lab.box(slow);
            ASSERT_TRUE(slow_now);
            EXPECT_TRUE(same_rect(*slow_box, *slow_now))
                << when << ": the second box moved from " << rect_text(*slow_box) << " to " << rect_text(*slow_now);
            ASSERT_TRUE(lab.w.text("Maximize"));
            EXPECT_TRUE(same_rect(maximize_at, lab.w.text("Maximize")->rect)) << when << ": the Maximize row moved";
        };
        stays("refused");
        const LoggedText* why =
            lab.w.text(kEnterWholeNumber) ? lab.w.text(kEnterWholeNumber) : lab.w.text(kEnterNumber);
        const LoggedText* title = lab.w.text((*lab.rows())[0].title);
        ASSERT_TRUE(why && title);
        EXPECT_LE(why->rect.max.y, slow_box->min.y) << "the line lies on the next input";
        EXPECT_LE(why->rect.max.y, lab.w.text("from")->rect.min.y + 1.0f) << "the line lies on the range";
        EXPECT_GE(why->rect.min.x, title->rect.max.x) << "the line lies on the input's title";
        EXPECT_LE(why->rect.max.x, why->clip.max.x) << "the form's edge cuts the line";
        // Where the form scrolls, its handle along the right edge leaves the line whole.
        for (const LoggedScroll& scroll : lab.w.ui.scrolls()) {
            if (!scroll.vertical || !scroll.view.contains(why->rect.center())) continue;
            const Rect handle =
                scroll_handle_rect(scroll.view, scroll.view.height() * 2.0f, 0.0f, ScrollAxis::Vertical);
            EXPECT_LE(why->rect.max.x, handle.min.x) << "the line runs under the form's scroll handle";
        }
        lab.w.ui.press(ImGuiKey_Escape, 0, 3);
        EXPECT_FALSE(refusing());
        stays("given up");
    }
}

// "Runs" is asked only of a random or a Bayesian search; the rows under it
// keep their places whichever search is picked from the drop-down.
TEST(LabSteady, PickingASearchMovesNoRowUnderIt) {
    for (const Vec2 size : kLabSteadySizes) {
        SCOPED_TRACE(fmt::format("{:.0f}x{:.0f}", size.x, size.y));
        LabWithSample lab(size);
        ASSERT_TRUE(lab.ready());
        App& app = *lab.w.h.app;
        ASSERT_EQ(app.lab.method, SearchMethod::Grid);
        const LoggedText* fewest = lab.w.text("Fewest trades");
        ASSERT_TRUE(fewest);
        const Rect fewest_at = fewest->rect;
        ASSERT_FALSE(lab.w.painted("Runs"));
        const struct {
            const char* pick;
            SearchMethod method;
            bool runs;
        } picks[] = {{"Random", SearchMethod::Random, true},
                     {"Bayesian", SearchMethod::Bayesian, true},
                     {"Every combination", SearchMethod::Grid, false}};
        for (const auto& p : picks) {
            SCOPED_TRACE(p.pick);
            for (int i = 0; i < 30; ++i) lab.w.ui.step();  // no double click
            // The closed box reads the current search; its list offers them all.
            const char* current = app.lab.method == SearchMethod::Grid     ? "Every combination"
                                  : app.lab.method == SearchMethod::Random ? "Random"
                                                                           : "Bayesian";
            ASSERT_TRUE(lab.w.click_text(current));
            ASSERT_TRUE(lab.w.shows("Bayesian") && lab.w.shows("Random"));
            // The list's chip, not the closed box: the last text that reads it.
            const LoggedText* chip = nullptr;
            for (const LoggedText& t : lab.w.ui.texts())
                if (t.text == p.pick) chip = &t;
            ASSERT_TRUE(chip);
            lab.w.ui.click_at(chip->rect.center(), 0, 4);
            EXPECT_EQ(app.lab.method, p.method);
            EXPECT_EQ(lab.w.painted("Runs"), p.runs);
            ASSERT_TRUE(lab.w.text("Fewest trades"));
            EXPECT_TRUE(same_rect(fewest_at, lab.w.text("Fewest trades")->rect))
                << "Fewest trades moved from " << rect_text(fewest_at) << " to "
                << rect_text(lab.w.text("Fewest trades")->rect);
        }
    }
}

// Run stands at the right end of the header row: the title of the shown
// strategy run, which comes in once the chart's strategy has run (after a
// start or an import's restart, some frames after the tab is drawn), takes
// room only on its left.
TEST(LabSteady, RunStaysPutWhenTheStrategyRunsTitleComesIn) {
    for (const Vec2 size : kLabSteadySizes) {
        SCOPED_TRACE(fmt::format("{:.0f}x{:.0f}", size.x, size.y));
        LabWithSample lab(size);
        ASSERT_TRUE(lab.ready());
        App& app = *lab.w.h.app;
        auto& runs = app.active_slot.strategy_state.runs;
        // The tester runs before the panels in a frame: a frame that ends with
        // the run in drew the header with it.
        std::string title;
        ASSERT_TRUE(test::wait_until([&] {
            lab.w.ui.step();
            if (runs.empty()) return false;
            title = runs.front().name;
            return lab.w.painted(title);
        })) << "the sample never ran, or the header never named its run";
        const auto with_title = lab.run();
        ASSERT_TRUE(with_title);
        // The same tab without the run. The chart's feed keeps sending its
        // last bar on the hub's thread and the tester then builds the runs
        // again, whenever that lands: the runs are taken out before every
        // frame until one frame draws the tab without them.
        const auto kept = runs;
        ASSERT_TRUE(test::wait_until([&] {
            runs.clear();
            lab.w.ui.step();
            return runs.empty() && !lab.w.painted(title) && lab.run();
        })) << "no frame drew the tab without the run "
            << title;
        const auto without_title = lab.run();
        ASSERT_TRUE(without_title);
        EXPECT_TRUE(same_rect(*with_title, *without_title))
            << "Run moved from " << rect_text(*without_title) << " to " << rect_text(*with_title);
        runs = kept;
    }
}

}  // namespace
}  // namespace orv::app
