// The watchlist's "+" as a user meets it: the search it opens takes one
// symbol or formula. A list typed with commas adds nothing, and the dialog
// says so in words instead of only "No symbols match."; one symbol typed and
// Enter adds it.
#include "app/dialogs/symbol/symbol_results.hpp"
#include "app/watchlists/watchlists_state.hpp"
#include "tests/app/staged_window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace orv::app {
namespace {

using testing_util::StagedWindow;

std::size_t symbols_in_active_list(const App& app) {
    const WatchlistsState& w = app.watchlists;
    return w.active < w.lists.size() ? w.lists[w.active].items.size() : 0;
}

bool listed(const App& app, std::string_view id) {
    const WatchlistsState& w = app.watchlists;
    if (w.active >= w.lists.size()) return false;
    return std::ranges::any_of(w.lists[w.active].items, [&](const WatchlistItem& item) {
        const auto* s = std::get_if<core::Symbol>(&item);
        return s && s->id == id;
    });
}

TEST(WatchlistAdd, ACommaListAddsNothingAndTheDialogSaysItTakesOneSymbol) {
    StagedWindow w("widget:watchlist", {1280.0f, 720.0f});
    ASSERT_TRUE(test::wait_until([&] {
        w.ui.step();
        return w.ui.find("wl-add").has_value();
    }));
    // The default list holds every popular symbol: AAPL leaves it, to be added by hand.
    WatchlistsState& lists = w.h.app->watchlists;
    ASSERT_LT(lists.active, lists.lists.size());
    std::erase_if(lists.lists[lists.active].items, [](const WatchlistItem& item) {
        const auto* s = std::get_if<core::Symbol>(&item);
        return s && s->id == "NASDAQ:AAPL";
    });
    w.ui.step(2);
    ASSERT_FALSE(listed(*w.h.app, "NASDAQ:AAPL"));
    const std::size_t before = symbols_in_active_list(*w.h.app);
    ASSERT_TRUE(w.click("wl-add"));
    ASSERT_TRUE(test::wait_until([&] {
        w.ui.step();
        return w.ui.find("symbol-query").has_value();
    })) << "the \"+\" opened no search";

    w.ui.type("ETHUSDT, AAPL", 3);
    ASSERT_TRUE(
        w.shows(std::string_view("Type one symbol or formula at a time: a list with commas is searched as one name.")))
        << "a list with commas is met with no word on what the search takes";
    w.ui.press(ImGuiKey_Enter, 0, 6);
    EXPECT_EQ(symbols_in_active_list(*w.h.app), before) << "Enter on a list with commas changed the list";
    EXPECT_TRUE(w.ui.find("symbol-query").has_value()) << "Enter on a list with commas closed the dialog";

    // The text cleared, one symbol and Enter: it is added, and the words are gone.
    for (int i = 0; i < 13; ++i) w.ui.press(ImGuiKey_Backspace);
    w.ui.type("AAPL", 3);
    ASSERT_TRUE(test::wait_until([&] {
        w.ui.step();
        return w.painted("Apple Inc.");
    }));
    EXPECT_FALSE(w.painted(
        std::string_view("Type one symbol or formula at a time: a list with commas is searched as one name.")));
    w.ui.press(ImGuiKey_Enter, 0, 2);
    ASSERT_TRUE(test::wait_until([&] {
        w.ui.step();
        return listed(*w.h.app, "NASDAQ:AAPL");
    })) << "one symbol and Enter did not add it";
    EXPECT_EQ(symbols_in_active_list(*w.h.app), before + 1);
}

}  // namespace
}  // namespace orv::app
