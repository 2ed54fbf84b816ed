// The order ticket and the account's tables as a user meets them in the whole
// window, at every size the sweep runs: each row's button in reach, the
// ticket's answer in view, a refusal that goes once its cause is mended, and
// the fields in one column.
#include "app/arrangement_text.hpp"
#include "app/bottom_state.hpp"
#include "app/chart_slot.hpp"
#include "app/modal_state.hpp"
#include "app/paper/paper_ops.hpp"
#include "app/paper/paper_state.hpp"
#include "app/shell/bottom_panel.hpp"
#include "app/window_actions.hpp"
#include "engine/paper/orders.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/ui_driver.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

namespace orv::app {
namespace {

using testing_util::AppHarness;

constexpr Vec2 kTicketSizes[] = {{1280.0f, 720.0f}, {1440.0f, 900.0f}, {2560.0f, 1440.0f}};

// The demo window at `size` with the Paper tab open and the chart's bars in.
struct TicketWindow {
    AppHarness h;
    App& app = *h.app;
    test::UiDriver ui{h.frames, [this] { h.frames.app_frame(app); }};

    explicit TicketWindow(Vec2 size) {
        app.modal.reset();
        h.frames.resize(size);
        h.frames.set_frame_seconds(0.25);
        open_bottom_tab(app, BottomTab::Paper);
        EXPECT_TRUE(test::wait_until([&] {
            ui.step();
            return app.active_slot.chart.bars.size() > 100 && ui.find("paper-place");
        })) << "the ticket never showed";
        ui.step(4);
    }
    template <class Done>
    bool step_until(Done&& done) {
        return test::wait_until([&] {
            ui.step();
            return done();
        });
    }
    // Whether the last frame shows `text` whole, inside what its clip lets be seen.
    bool shows_whole(std::string_view text) const {
        return std::ranges::any_of(ui.texts(), [&](const LoggedText& t) {
            return t.text == text && t.rect.min.x >= t.clip.min.x - 0.5f && t.rect.max.x <= t.clip.max.x + 0.5f &&
                   t.rect.min.y >= t.clip.min.y - 0.5f && t.rect.max.y <= t.clip.max.y + 0.5f;
        });
    }
    // Types `text` into the drag value `key` in place of what it holds.
    bool type_into(std::string_view key, std::string_view text) {
        if (!ui.reveal(key) || !ui.click(key)) return false;
        ui.press(ImGuiKey_A, ImGuiMod_Ctrl);
        ui.type(text, 2);
        return true;
    }
};

std::string size_text(Vec2 s) { return std::to_string(int(s.x)) + "x" + std::to_string(int(s.y)); }

// A working order is cancelled from its row and a position closed from its
// row at every size: their buttons stay in the panel however narrow it is.
TEST(PaperTicketWindow, EveryRowsButtonIsInReachAtEverySize) {
    for (const Vec2 size : kTicketSizes) {
        SCOPED_TRACE(size_text(size));
        TicketWindow w(size);
        stage_paper_trades(store_write_for_tests(), paper_context(w.app), w.app.arrangement);
        const engine::Account& a = w.app.paper.active;
        ASSERT_EQ(a.positions.size(), 1u);
        ASSERT_EQ(a.orders.size(), 1u);
        w.ui.step(4);
        ASSERT_TRUE(w.ui.click("Close")) << "no Close button in reach";
        EXPECT_TRUE(w.step_until([&] { return a.positions.empty(); }));
        w.app.paper.section = PaperSection::Orders;
        w.ui.step(4);
        ASSERT_TRUE(w.ui.click("Cancel")) << "no Cancel button in reach";
        EXPECT_TRUE(w.step_until([&] { return a.orders.empty(); }));
    }
}

// The ticket's answer to its order shows whole, and a refused take-profit,
// once typed right, lets the first click on the order button place the order
// and takes the refusal away.
TEST(PaperTicketWindow, TheAnswerShowsAndAMendedRefusalPlacesOnTheFirstClick) {
    // Every size, and a bottom panel tall enough for the whole ticket.
    for (const auto& [size, tall] : {std::pair{kTicketSizes[0], false}, std::pair{kTicketSizes[1], false},
                                     std::pair{kTicketSizes[2], false}, std::pair{kTicketSizes[1], true}}) {
        SCOPED_TRACE(size_text(size) + (tall ? " with the panel maximised" : ""));
        TicketWindow w(size);
        w.app.arrangement.panel_max = tall;
        w.ui.step(4);
        PaperTicket& t = w.app.paper.ticket;
        t.kind = std::uint8_t(engine::KindTag::Limit);
        w.ui.step(2);
        ASSERT_TRUE(w.ui.reveal("check:Take profit") && w.ui.click("check:Take profit"));
        ASSERT_TRUE(t.take_profit_on);
        ASSERT_TRUE(w.type_into("paper-tp-value", "1"));
        ASSERT_TRUE(w.ui.reveal("paper-place") && w.ui.click("paper-place"));
        constexpr std::string_view kRefused = "The take-profit has to be above the entry price.";
        ASSERT_EQ(w.app.paper.status, kRefused);
        w.ui.step(2);
        ASSERT_TRUE(std::ranges::any_of(w.ui.texts(), [&](const LoggedText& x) {
            return x.text.size() > 10 && kRefused.find(x.text) != kRefused.npos;
        }));
        const engine::Account& a = w.app.paper.active;
        const std::size_t before = a.orders.size() + a.fills.size();
        ASSERT_EQ(before, 0u);

        // Typed right, the refusal goes before anything is placed.
        ASSERT_TRUE(w.type_into("paper-tp-value", "9999999"));
        w.ui.press(ImGuiKey_Enter, 0, 3);
        // Its lines, as wrapped into the ticket's column.
        EXPECT_FALSE(std::ranges::any_of(w.ui.texts(), [&](const LoggedText& x) {
            return x.text.size() > 10 && kRefused.find(x.text) != kRefused.npos;
        })) << "the refusal stayed after the take-profit was mended";
        EXPECT_NE(w.app.paper.status, kRefused);
        ASSERT_TRUE(w.ui.click("paper-place", 0, 4));
        EXPECT_GT(a.orders.size() + a.fills.size(), before) << "the first click after the mend placed nothing";
        EXPECT_TRUE(w.shows_whole(w.app.paper.status)) << "\"" << w.app.paper.status << "\" is out of view";
    }
}

// Every value of a position's row, its P&L beside the kept Close button
// above all, is seen whole at every size, beside a sidebar widget too.
TEST(PaperTicketWindow, APositionsValuesAreSeenWholeBesideItsCloseButton) {
    for (const bool sidebar : {false, true})
        for (const Vec2 size : kTicketSizes) {
            SCOPED_TRACE(size_text(size) + (sidebar ? " beside the watchlist" : ""));
            TicketWindow w(size);
            if (sidebar) w.app.arrangement.widget = Widget::Watchlist;
            else w.app.arrangement.widget.reset();
            stage_paper_trades(store_write_for_tests(), paper_context(w.app), w.app.arrangement);
            ASSERT_EQ(w.app.paper.active.positions.size(), 1u);
            w.app.paper.section = PaperSection::Positions;
            w.ui.step(6);
            const auto close = w.ui.find("Close");
            ASSERT_TRUE(close) << "no Close button";
            std::size_t values = 0;
            for (const LoggedText& t : w.ui.texts()) {
                if (std::abs(t.rect.center().y - close->rect.center().y) > 4.0f || t.rect.min.x >= close->rect.min.x)
                    continue;
                ++values;
                EXPECT_TRUE(t.rect.min.x >= t.clip.min.x - 0.5f && t.rect.max.x <= t.clip.max.x + 0.5f)
                    << "\"" << t.text << "\" is cut at " << t.clip.max.x << " (it ends at " << t.rect.max.x << ")";
            }
            EXPECT_GE(values, 6u) << "the row's values are not all in view";
        }
}

// A refused take-profit, and a field that refuses its text, move no control
// of the ticket: the second click a user aims at Take profit or Stop loss
// lands where the first did. The reasons show just above the order button.
TEST(PaperTicketWindow, ARefusalMovesNoFieldOfTheTicket) {
    for (const Vec2 size : kTicketSizes) {
        SCOPED_TRACE(size_text(size));
        TicketWindow w(size);
        PaperTicket& t = w.app.paper.ticket;
        t.kind = std::uint8_t(engine::KindTag::Limit);
        w.ui.step(2);
        ASSERT_TRUE(w.ui.reveal("check:Take profit") && w.ui.click("check:Take profit"));
        ASSERT_TRUE(w.ui.reveal("check:Stop loss") && w.ui.click("check:Stop loss"));
        w.ui.step(2);
        constexpr const char* kControls[] = {"paper-qty",       "paper-price",    "check:Take profit", "paper-tp-value",
                                             "check:Stop loss", "paper-sl-value", "paper-place"};
        auto places = [&] {
            std::vector<Rect> out;
            for (const char* key : kControls) {
                const auto item = w.ui.find(key);
                out.push_back(item ? item->rect : Rect{});
            }
            return out;
        };
        auto same = [&](const std::vector<Rect>& a, const std::vector<Rect>& b, std::string_view when) {
            for (std::size_t i = 0; i < std::size(kControls); ++i)
                EXPECT_TRUE(std::abs(a[i].min.y - b[i].min.y) < 0.5f && std::abs(a[i].min.x - b[i].min.x) < 0.5f)
                    << kControls[i] << " moved " << when << " from y " << a[i].min.y << " to " << b[i].min.y;
        };
        ASSERT_TRUE(w.ui.reveal("paper-place"));
        w.ui.step(2);
        const std::vector<Rect> before = places();
        ASSERT_TRUE(w.type_into("paper-tp-value", "1"));
        w.ui.press(ImGuiKey_Enter, 0, 3);
        ASSERT_TRUE(w.ui.click("paper-place"));
        ASSERT_EQ(w.app.paper.status, "The take-profit has to be above the entry price.");
        w.ui.step(2);
        same(before, places(), "when the order was refused");
        // A field holding text it refuses.
        ASSERT_TRUE(w.type_into("paper-qty", "4.1.5"));
        w.ui.step(2);
        EXPECT_TRUE(w.shows_whole("Enter a number.")) << "the field's refusal says why";
        same(before, places(), "while a field refused its text");
        const auto why = std::ranges::find(w.ui.texts(), std::string("Enter a number."), &LoggedText::text);
        const auto place = w.ui.find("paper-place");
        ASSERT_TRUE(why != w.ui.texts().end() && place);
        EXPECT_LE(why->rect.max.y, place->rect.min.y) << "the reason stands above the order button";
    }
}

// Every field of the ticket starts where the ones above it start, the
// take-profit's and stop-loss's beside their check boxes included.
TEST(PaperTicketWindow, TheFieldsStandInOneColumn) {
    TicketWindow w(kTicketSizes[0]);
    PaperTicket& t = w.app.paper.ticket;
    t.kind = std::uint8_t(engine::KindTag::Limit);
    w.ui.step(2);
    ASSERT_TRUE(w.ui.reveal("check:Take profit") && w.ui.click("check:Take profit"));
    ASSERT_TRUE(w.ui.reveal("check:Stop loss") && w.ui.click("check:Stop loss"));
    w.ui.step(2);
    const auto qty = w.ui.find("paper-qty");
    ASSERT_TRUE(qty);
    for (const char* key : {"paper-price", "paper-tp-value", "paper-sl-value"}) {
        ASSERT_TRUE(w.ui.reveal(key)) << key;
        const auto field = w.ui.find(key);
        ASSERT_TRUE(field) << key;
        EXPECT_NEAR(field->rect.min.x, qty->rect.min.x, 0.5f) << key;
        EXPECT_NEAR(field->rect.max.x, qty->rect.max.x, 0.5f) << key;
    }
    for (const char* key : {"check:Take profit", "check:Stop loss"}) {
        const auto box = w.ui.find(key);
        ASSERT_TRUE(box) << key;
        EXPECT_LE(box->rect.max.x, qty->rect.min.x) << key << " runs under its field";
    }
}

// The order that needs every row (Stop limit, both brackets), chosen and
// ticked with clicks: its one action stays in view at the ticket's foot at
// every size, whole and clickable without scrolling, and the ticket's scroll
// handle lies over neither side button nor the order button.
TEST(PaperTicketWindow, TheOrderButtonStaysInViewWithEveryRowOfTheTicket) {
    std::size_t handles = 0;
    for (const Vec2 size :
         {Vec2{1280.0f, 720.0f}, Vec2{1440.0f, 900.0f}, Vec2{1920.0f, 1080.0f}, Vec2{2560.0f, 1440.0f}}) {
        SCOPED_TRACE(size_text(size));
        TicketWindow w(size);
        ASSERT_TRUE(w.ui.click("paper-type"));
        ASSERT_TRUE(w.ui.click("Stop limit"));
        ASSERT_EQ(w.app.paper.ticket.kind, std::uint8_t(engine::KindTag::StopLimit));
        ASSERT_TRUE(w.ui.reveal("check:Take profit") && w.ui.click("check:Take profit"));
        ASSERT_TRUE(w.ui.reveal("check:Stop loss") && w.ui.click("check:Stop loss"));
        ASSERT_TRUE(w.app.paper.ticket.take_profit_on && w.app.paper.ticket.stop_loss_on);
        // Scrolled to the ticket's top, as a user who looks at its first rows.
        ASSERT_TRUE(w.ui.reveal("paper-buy"));
        w.ui.hover("paper-buy");
        for (int i = 0; i < 10; ++i) {
            w.h.frames.scroll(0.0f, 5.0f);
            w.ui.step();
        }
        w.ui.step(2);
        const auto place = w.ui.find("paper-place");
        ASSERT_TRUE(place) << "no order button";
        EXPECT_TRUE(place->rect.min.y >= place->draw_clip.min.y - 0.5f &&
                    place->rect.max.y <= place->draw_clip.max.y + 0.5f &&
                    place->rect.max.y <= place->window_clip.max.y + 0.5f)
            << "the order button is cut at " << place->draw_clip.max.y << " (it ends at " << place->rect.max.y << ")";
        const auto sell = w.ui.find("paper-sell");
        ASSERT_TRUE(sell);
        for (const LoggedItem& handle : w.ui.find_all("paper-ticket")) {
            ++handles;
            for (const LoggedItem* under : {&*sell, &*place})
                EXPECT_FALSE(handle.rect.min.x < under->rect.max.x && handle.rect.max.x > under->rect.min.x &&
                             handle.rect.min.y < under->rect.max.y && handle.rect.max.y > under->rect.min.y)
                    << "the scroll handle at " << handle.rect.min.x << "," << handle.rect.min.y << " lies over ["
                    << under->key << "] ending at " << under->rect.max.x;
        }
        const engine::Account& a = w.app.paper.active;
        const std::size_t before = a.orders.size();
        ASSERT_TRUE(w.ui.click("paper-place", 0, 4)) << "the order button is out of reach";
        EXPECT_GT(a.orders.size(), before) << w.app.paper.status;
        EXPECT_TRUE(w.shows_whole(w.app.paper.status)) << "\"" << w.app.paper.status << "\" is out of view";
    }
    EXPECT_GT(handles, 0u) << "the ticket scrolled at no size: the handle went unchecked";
}

}  // namespace
}  // namespace orv::app
