/*
 * Draws the search rows in immediate mode and reports clicks by row index, leaving every change to
 * the caller. Each visible row is laid out from its right edge inwards: star, kind and exchange,
 * change, price, and then the title and description in what remains. Live quotes come before the
 * quotes passed in, and the highlighted parts come from highlight_ranges. The indexes returned are
 * valid only for the rows passed to that call.
 */
#include "app/dialogs/symbol/symbol_results.hpp"

#include "app/hub_events_state.hpp"
#include "app/widgets/dialog_ui.hpp"
#include "app/dialogs/symbol/symbol_choice.hpp"
#include "app/watchlists/watchlist_rules.hpp"
#include "app/watchlists/watchlists_state.hpp"
#include "app/format.hpp"
#include "app/motion.hpp"
#include "app/ui/context.hpp"
#include "app/logos/symbol_logo.hpp"
#include "app/ui/imgui_painter.hpp"
#include "app/ui/input.hpp"
#include "app/widgets/sliders.hpp"
#include "core/symbol_text.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <cmath>

namespace orv::app {

namespace {

constexpr std::string_view kInsertGlyph = "\xEE\x81\x84";  // U+E044
constexpr std::string_view kAddToWatchlistTip = "Add to watchlist (Shift+Enter)";
constexpr std::string_view kRemoveFromWatchlistTip = "Remove from watchlist (Shift+Enter)";

constexpr FontSpec kTitleFont{FontFamily::Semibold, 13.5f};
constexpr FontSpec kSubtitleFont{FontFamily::Proportional, 13.0f};
constexpr FontSpec kSmallFont{FontFamily::Proportional, 12.0f};
constexpr FontSpec kPriceFont{FontFamily::Proportional, 12.5f};

// The text with its highlighted ranges in the accent; left edge at x, centred on cy.
void highlighted_text(Painter& painter, FontSpec font, float x, float cy, std::string_view text, Rgba normal,
                      Rgba accent, std::string_view search, bool highlight) {
    // The height is measured on a fixed sample, so the vertical position does not depend on which
    // letters the text holds.
    const float h = painter.text_size(font, "Ag").y;
    const float y = cy - h * 0.5f;
    if (!highlight) {
        painter.text({x, y}, font, normal, text);
        return;
    }
    std::size_t at = 0;
    // Relies on highlight_ranges giving sorted ranges that do not overlap: `at` is the end of what
    // is drawn so far, and x moves on by the width of each part. For "SPY TRUST" and "trust" the
    // range is 4 to 9, so "SPY " is drawn in the normal colour and "TRUST" in the accent.
    for (const auto& [b, e] : highlight_ranges(text, search)) {
        if (b > at) {
            const std::string_view part = text.substr(at, b - at);
            painter.text({x, y}, font, normal, part);
            x += painter.text_size(font, part).x;
        }
        const std::string_view part = text.substr(b, std::min(e, text.size()) - b);
        painter.text({x, y}, font, accent, part);
        x += painter.text_size(font, part).x;
        at = std::min(e, text.size());
    }
    if (at < text.size()) painter.text({x, y}, font, normal, text.substr(at));
}

}  // namespace

// From 101.25 against 100 the change is 1.25 percent. A previous close of 0 gives no finite
// result, and the rows below call this only with positive prices.
std::string change_text(double last, double prev_close) {
    const double pct = (last / prev_close - 1.0) * 100.0;
    return format_signed_percent(pct == 0.0 ? 0.0 : pct);
}

SymbolRowsOut symbol_search_results(DialogEnv& env, const SymbolResultsContext& cx, const std::vector<ResultRow>& rows,
                                    std::size_t selected,
                                    const std::unordered_map<std::string, std::pair<double, double>>& quotes,
                                    bool star_allowed, std::string_view highlight, bool moved, bool comma_list) {
    SymbolRowsOut out;
    const ThemePalette& p = env.palette;
    // ImGui needs EndChild after every BeginChild, so the early return for an empty list calls it
    // as well.
    ImGui::BeginChild("##symbol-rows", {0.0f, 380.0f});
    if (rows.empty()) {
        dialog_space(12.0f);
        dialog_text(env, {FontFamily::Proportional, 13.0f}, p[kFaintText], kNoSymbolsMatch);
        if (comma_list) {
            dialog_space(4.0f);
            dialog_text(env, {FontFamily::Proportional, 13.0f}, p[kFaintText], kOneSymbolAtATime);
        }
        ImGui::EndChild();
        return out;
    }
    ImGuiPainter painter(ImGui::GetWindowDrawList(), env.fonts);
    const float width = ImGui::GetContentRegionAvail().x;
    const WatchlistsState& lists = cx.watchlists;
    // The active index may lie past the end, as when there are no watchlists. This test guards the
    // lookup of the active list further down.
    const bool has_watchlist = lists.active < lists.lists.size();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ResultRow& row = rows[i];
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const Rect r{{at.x, at.y}, {at.x + width, at.y + 36.0f}};
        // Space is reserved for every row, even those skipped below, so the scroll area keeps its
        // full length and later rows their places.
        ImGui::Dummy({width, 36.0f});
        const bool sel = i == selected;
        // Scrolls only after an arrow key, so the wheel can move the selected row out of view. The
        // shift is the smallest that shows the whole row: in a window 380 high, a row with its top
        // at 396 sets the scroll to 396 + 36 - 380 = 52.
        if (moved && sel) {
            const float top = ImGui::GetCursorPosY() - 36.0f;
            if (top < ImGui::GetScrollY()) ImGui::SetScrollY(top);
            else if (top + 36.0f > ImGui::GetScrollY() + ImGui::GetWindowHeight())
                ImGui::SetScrollY(top + 36.0f - ImGui::GetWindowHeight());
        }
        // Rows out of view take no input and are not painted. The scrolling above must come first,
        // since the selected row may be one of them.
        if (!ImGui::IsItemVisible()) continue;
        const bool found = row.kind == ResultRow::Kind::Found;
        // No star on a formula, on a symbol to be inserted into one, when the caller forbids it,
        // or without an active watchlist.
        const bool star_shown = found && !row.insert && star_allowed && has_watchlist;
        const Rect star{{r.max.x - 20.0f - 13.0f, r.center().y - 13.0f},
                        {r.max.x - 20.0f + 13.0f, r.center().y + 13.0f}};
        const Response star_r =
            star_shown ? interact(star, widget_id("symbol-star", int(i)), Sense::Click) : Response{};
        const Response row_r = interact(r, widget_id("symbol-row", int(i)), Sense::Click);
        if (row_r.hovered) set_cursor(Cursor::PointingHand);
        // The selected row is tinted fully at once; only hovering fades in and out.
        const float t = sel ? 1.0f : animate_value(env.ui, row_r.id, row_r.hovered ? 1.0f : 0.0f, kHoverSeconds);
        painter.rect_filled(r, fade(fade(p[kStrongText], p.dark ? 0.075f : 0.06f), t), 8.0f);
        paint_symbol_logo(cx.logos, painter, p.dark, row.symbol, r.min.x + 21.0f, r.center().y, 10.0f);

        // The star's box begins 33 from the row's right edge, so 35 keeps the text clear of it.
        // Rows without a star use that space.
        const float right = r.max.x - (star_shown ? 35.0f : 10.0f);
        if (star_shown) {
            if (watchlist_has_symbol(lists.lists[lists.active].items, row.symbol.id)) {
                star_shape(painter, star.center().x, star.center().y, p[kWarning]);
                hover_text(star_r, kRemoveFromWatchlistTip);
            } else {
                hover_text(star_r, kAddToWatchlistTip);
                // A symbol not yet on the watchlist shows its star only on the selected or hovered
                // row; one already on it shows the star all the time.
                if (sel || row_r.hovered) {
                    const FontSpec gf{FontFamily::Proportional, 14.0f};
                    const Vec2 gs = painter.text_size(gf, kStarGlyph);
                    painter.text(centred_text_pos(star, gs), gf, star_r.hovered ? p[kStrongText] : p[kFaintText],
                                 kStarGlyph);
                }
            }
        }
        std::string right_text;
        if (!found) right_text = "formula";
        else if (row.insert && sel) right_text = std::string(kInsertGlyph) + "  insert";
        else
            right_text =
                fmt::format("{}  \u00b7  {}", symbol_kind_label(row.symbol), core::symbol_exchange(row.symbol.id));
        // The change text ends 138 to the left of the same edge, so a limit of 124 leaves a gap of
        // 14 between them.
        right_text = ellipsize_to_width(PainterTextMeasure(painter, kSmallFont), 124.0f, right_text);
        const Vec2 rs = painter.text_size(kSmallFont, right_text);
        painter.text({right - rs.x, r.center().y - rs.y * 0.5f}, kSmallFont, p[kFaintText], right_text);
        // The right limit for the description. It moves further left when a price is drawn.
        float e = right - rs.x - 14.0f;

        if (found) {
            auto q = cx.hub_state.live_quotes.find(row.symbol.id);
            std::optional<std::pair<double, double>> quote;
            if (q != cx.hub_state.live_quotes.end()) quote = std::pair{q->second.last, q->second.prev_close};
            else if (auto dq = quotes.find(row.symbol.id); dq != quotes.end()) quote = dq->second;
            // Without a finite, positive last price the row shows no quote at all. Without a
            // positive previous close it shows the price alone, which also avoids dividing by
            // zero.
            if (quote && std::isfinite(quote->first) && quote->first > 0.0) {
                if (quote->second > 0.0) {
                    const double pct = (quote->first / quote->second - 1.0) * 100.0;
                    const std::string ct = change_text(quote->first, quote->second);
                    const Rgba cc = sign_colour(p, pct, kFaintText);
                    const Vec2 cs = painter.text_size(kPriceFont, ct);
                    painter.text({right - 138.0f - cs.x, r.center().y - cs.y * 0.5f}, kPriceFont, cc, ct);
                }
                const std::string pt = format_search_price(quote->first, row.symbol.tick_size);
                const Vec2 ps = painter.text_size(kPriceFont, pt);
                painter.text({right - 202.0f - ps.x, r.center().y - ps.y * 0.5f}, kPriceFont, p[kStrongText], pt);
                e = right - 202.0f - ps.x - 16.0f;
            }
        }

        const float left = r.min.x;
        // One branch makes a new string, so the result of the choice is a temporary; binding it to
        // a const reference keeps it alive to the end of this pass of the loop.
        const std::string& title_text =
            found ? std::string(core::symbol_ticker(row.symbol.id)) : row.symbol.description;
        // For a found symbol the description starts at a fixed 170, and the title, starting at 40,
        // may be 122 wide, which leaves 8 between them.
        float g = left + 170.0f;
        // A formula can be long, so its second text follows the measured title instead, but starts
        // no later than 60 before the right limit and so keeps some room.
        if (!found) g = std::min(left + 40.0f + painter.text_size(kTitleFont, title_text).x + 16.0f, e - 60.0f);
        const std::string title =
            ellipsize_to_width(PainterTextMeasure(painter, kTitleFont), g - left - 48.0f, title_text);
        highlighted_text(painter, kTitleFont, left + 40.0f, r.center().y, title, p[kStrongText], p[kAccent], highlight,
                         found);
        const std::string sub_text = found ? row.symbol.description : std::string("Open this formula");
        const std::string sub = ellipsize_to_width(PainterTextMeasure(painter, kSubtitleFont), e - g, sub_text);
        highlighted_text(painter, kSubtitleFont, g, r.center().y, sub, p[kWeakText], p[kAccent], highlight, found);

        // The star lies inside the row's rectangle. Testing it first means that a click on the
        // star is never also taken as choosing the row.
        if (star_r.clicked) out.star = i;
        else if (row_r.clicked) out.chosen = i;
    }
    ImGui::EndChild();
    return out;
}

}  // namespace orv::app
