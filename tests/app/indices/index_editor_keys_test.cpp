// New index from the keyboard alone: the name, Tab to the symbol search, and
// for each symbol its ticker and Enter. Each Enter adds the highlighted
// result and empties the search for the next; Enter over no match does
// nothing, and the keys typed afterwards stay in the dialog.
#include "app/chart_slot.hpp"
#include "app/dialog_forms_state.hpp"
#include "app/indices/custom_indices_state.hpp"
#include "app/modal_state.hpp"
#include "app/steps/steps.hpp"
#include "base/text.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/ui_driver.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

namespace orv::app {
namespace {

using testing_util::AppHarness;

struct NewIndexByKeys {
    AppHarness h;
    App& app = *h.app;
    test::UiDriver ui{h.frames, [this] { h.frames.app_frame(app); }};

    NewIndexByKeys() {
        app.modal.reset();
        EXPECT_TRUE(test::wait_until([&] {
            ui.step();
            return app.active_slot.chart.bars.size() > 100;
        })) << "the chart never got its bars";
        apply_still_scene(store_write_for_tests(), app, "index-edit");
        ui.step(6);
    }
    IndexForm* form() {
        if (!app.modal) return nullptr;
        auto* frame = dialog_state<IndexDialogFrame>(*app.modal);
        return frame ? &frame->form : nullptr;
    }
    // Typed one key at a time, as a hand types.
    void type(std::string_view text) {
        for (const char c : text) ui.type(std::string(1, c), 1);
    }
    // Frames until the search answered the query in the field.
    bool answered() {
        return test::wait_until([&] {
            ui.step();
            const IndexForm* f = form();
            return f && !f->results.empty() && f->last_query == base::trim(f->query);
        });
    }
};

TEST(IndexEditorKeys, ThreeSymbolsEachTypedThenEnterMakeAThreeSymbolIndex) {
    NewIndexByKeys w;
    ASSERT_TRUE(w.form()) << "New index did not open";
    ASSERT_FALSE(w.form()->ticker);
    w.type("Keys");
    w.ui.press(ImGuiKey_Tab, 0, 2);
    ASSERT_EQ(w.form()->name, "Keys");
    const std::string chart_symbol = w.app.active_slot.chart.symbol.id;
    const std::vector<std::string> tickers = {"AAPL", "MSFT", "NVDA"};
    for (std::size_t i = 0; i < tickers.size(); ++i) {
        SCOPED_TRACE(tickers[i]);
        w.type(tickers[i]);
        ASSERT_EQ(w.form()->query, tickers[i]) << "the search does not hold just what was typed";
        ASSERT_TRUE(w.answered()) << "no result for " << tickers[i];
        w.ui.press(ImGuiKey_Enter, 0, 3);
        ASSERT_TRUE(w.form()) << "Enter after a symbol closed the dialog";
        EXPECT_EQ(w.form()->members.size(), i + 1);
        EXPECT_EQ(w.form()->query, "") << "the search kept what was typed";
        w.ui.step(2);
        EXPECT_EQ(w.form()->query, "") << "the field gave its old text back";
    }
    // Enter over a search that matches nothing does nothing.
    w.type("QQQQZZ");
    w.ui.step(30);
    w.ui.press(ImGuiKey_Enter, 0, 3);
    ASSERT_TRUE(w.form()) << "Enter with no match closed the dialog";
    EXPECT_EQ(w.form()->members.size(), tickers.size());
    EXPECT_TRUE(w.app.custom_indices.defs.empty()) << "Enter with no match made the index";
    // What is typed next stays in the dialog: it opens no search over the chart.
    w.type("X");
    w.ui.step(3);
    ASSERT_TRUE(w.form());
    EXPECT_EQ(w.form()->query, "QQQQZZX");
    EXPECT_EQ(w.app.active_slot.chart.symbol.id, chart_symbol);
    // Create makes it with the three.
    ASSERT_TRUE(w.ui.click("Create"));
    EXPECT_FALSE(w.form()) << "Create left the dialog open: " << (w.form() ? w.form()->error : "");
    ASSERT_EQ(w.app.custom_indices.defs.size(), 1u);
    EXPECT_EQ(w.app.custom_indices.defs[0].members.size(), tickers.size());
}

}  // namespace
}  // namespace orv::app
