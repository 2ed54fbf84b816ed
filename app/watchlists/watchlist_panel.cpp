/*
 * Draws the watchlist panel frame by frame and turns clicks, drags and typing into a list of
 * requested changes. watchlist_panel works from top to bottom (header, lists search, chips, column
 * titles, rows), and the parts hand the next free y down to one another. The drawing reads the
 * lists in place, so edits wait in the returned actions until apply_watchlist_panel_actions makes
 * and stores them. What has to last between frames, such as rename drafts, scroll offsets, the
 * dragged row and the sort mark, lives in UiMemory under keys built by mem. Both steps need the
 * same UiMemory, because a committed section name is still read from it when the action is
 * applied.
 */
#include "app/watchlists/watchlist_panel.hpp"

#include "app/chart_slot.hpp"
#include "app/hub_events_state.hpp"
#include "app/open_requests.hpp"
#include "app/format.hpp"
#include "app/logos/symbol_logo.hpp"
#include "app/motion.hpp"
#include "app/widgets/bar_widgets.hpp"
#include "app/widgets/menu_popup.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/chart/mod/chart_lookups.hpp"
#include "app/ui/icons.hpp"
#include "app/ui/font_atlas.hpp"
#include "app/watchlists/watchlist_actions.hpp"
#include "app/widgets/sort_orders.hpp"
#include "app/watchlists/watchlist_ops.hpp"
#include "app/watchlists/watchlist_quotes.hpp"
#include "app/connection_text.hpp"
#include "app/widgets/labels.hpp"
#include "app/widgets/inline_field.hpp"
#include "app/widgets/search_field.hpp"
#include "app/widgets/widget_ui.hpp"
#include "base/clock.hpp"
#include "base/text.hpp"
#include "core/markets.hpp"
#include "core/sessions.hpp"
#include "core/symbol_text.hpp"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace orv::app {

// Named, so that a unity batch never mixes these helpers with another file's.
namespace watchlist_panel_parts {
namespace {

constexpr std::string_view kAddSymbolTip = "Add symbol";
constexpr std::string_view kSearchListsTip = "Search lists";
constexpr std::string_view kSearchListsHint = "Search lists";
constexpr std::string_view kListMenuTip = "List menu (double-click to rename)";
constexpr std::string_view kRenameEntry = "Rename";
constexpr std::string_view kAddSectionEntry = "Add section";
constexpr std::string_view kNewListEntry = "New list";
constexpr std::string_view kDeleteListEntry = "Delete list";
// Deleting a list loses its rows: the entry asks once before it acts.
constexpr std::string_view kDeleteListConfirm = "Click again to delete";
constexpr std::string_view kNewSectionName = "New section";
constexpr std::string_view kNoListsMatch = "No lists match";
constexpr std::string_view kEmptyList = "An empty list";
constexpr std::string_view kRemoveTip = "Remove from watchlist";
constexpr std::string_view kSortTip = "Sort";
constexpr std::string_view kSymbolTitle = "Symbol";
constexpr std::string_view kLastTitle = "Last";
constexpr std::string_view kChangeTitle = "Chg%";
// The room the price and change columns keep whatever their rows show now.
constexpr std::string_view kPriceRoom = "00,000.00";
constexpr std::string_view kChangeRoom = "+00.00%";
// The trailing space belongs to the text: symbol_row puts a short duration straight after it.
constexpr std::string_view kNoNewPrice = "No new price for ";
constexpr std::string_view kRemoveSectionEntry = "Remove section";
constexpr std::string_view kOpenChartEntry = "Open chart";
constexpr std::string_view kMoveToTopEntry = "Move to top";
constexpr std::string_view kMoveToSectionEntry = "Move to section";
constexpr std::string_view kNoSectionEntry = "No section";
constexpr std::string_view kRemoveEntry = "Remove from watchlist";

constexpr FontSpec kNameFont{FontFamily::Semibold, 14.0f};
constexpr FontSpec kTitleFont{FontFamily::Medium, 11.5f};
constexpr FontSpec kTickerFont{FontFamily::Medium, 13.0f};
constexpr FontSpec kNumberFont{FontFamily::Proportional, 13.0f};
constexpr FontSpec kSectionFont{FontFamily::Semibold, 11.5f};
// Sections and symbols share this one height. rows_in_view divides the scroll by it to find the
// first row, so a row of another height would break that mapping.
constexpr float kRowHeight = 30.0f;
constexpr float kHoverSeconds = 0.12f;
// Five minutes, the same span row_stale_age looks back when it asks whether the market was already
// open; change the two together.
constexpr auto kStaleAfter = std::chrono::seconds(300);

// Interface memory of the panel, by key.
WidgetId mem(std::string_view key) { return widget_id(std::string("watchlist-") + std::string(key)); }

// The inner fade sets the strength for the theme and the outer one the eased hover amount `t`, so
// callers paint it in each frame instead of branching on the hover.
Rgba hover_fill(const ThemePalette& p, float t) { return fade(fade(p[kStrongText], p.dark ? 0.075f : 0.06f), t); }

Rgba current_row_fill(const ThemePalette& p) {
    if (p.dark) return mix(mix(p[kBackground], rgb(0x000000), 0.3f), p[kAccent], 0.19f);
    return mix(p[kAccent], rgb(0xFFFFFF), 0.87f);
}

// Takes the middle of the text's left edge, while the painter wants its top left corner: a text 14
// high centred on y 100 starts at y 93.
void text_at(Painter& painter, Vec2 left_centre, FontSpec font, Rgba colour, std::string_view text) {
    const Vec2 s = painter.text_size(font, text);
    painter.text({left_centre.x, left_centre.y - s.y * 0.5f}, font, colour, text);
}
// As text_at, but from the right edge, so that numbers of different lengths end on one line: a
// text 30 wide ending at x 200 starts at x 170.
void text_right_at(Painter& painter, Vec2 right_centre, FontSpec font, Rgba colour, std::string_view text) {
    const Vec2 s = painter.text_size(font, text);
    painter.text({right_centre.x - s.x, right_centre.y - s.y * 0.5f}, font, colour, text);
}
void text_centred(Painter& painter, Vec2 centre, FontSpec font, Rgba colour, std::string_view text) {
    const Vec2 s = painter.text_size(font, text);
    painter.text({centre.x - s.x * 0.5f, centre.y - s.y * 0.5f}, font, colour, text);
}

// Section headers are not counted: two sections and one symbol give "1 symbol", and sections alone
// give "0 symbols".
std::string symbol_count_text(std::span<const WatchlistItem> items) {
    const auto n =
        std::ranges::count_if(items, [](const WatchlistItem& i) { return std::holds_alternative<core::Symbol>(i); });
    return n == 1 ? std::string("1 symbol") : std::to_string(n) + " symbols";
}

using HeaderRequests = WatchlistHeaderRequests;

}  // namespace
}  // namespace watchlist_panel_parts

// Only sets flags in `req` and closes the menu; header_requests turns the flags into actions once
// the header is drawn. Deleting takes two clicks, and the state between them is kept in interface
// memory.
void watchlist_list_menu(const WatchlistsContext& lists, MenuBody& m, WatchlistHeaderRequests& req) {
    using namespace watchlist_panel_parts;
    WidgetEnv& w = m.env;
    // A single list cannot be deleted, so the entry is left out here; the count is tested again
    // when the request is handed on and when it is applied.
    const bool several = lists.watchlists.lists.size() > 1;
    if (menu_item(w, m.row(kMenuRowHeight), widget_id("wl-menu-rename"), icon::text(icon::kPencilSimple), kRenameEntry,
                  {}, false)
            .clicked) {
        req.rename = true;
        m.close = true;
    }
    if (menu_item(w, m.row(kMenuRowHeight), widget_id("wl-menu-section"), icon::text(icon::kRowsPlusBottom),
                  kAddSectionEntry, {}, false)
            .clicked) {
        req.add_section = true;
        m.close = true;
    }
    if (menu_item(w, m.row(kMenuRowHeight), widget_id("wl-menu-new"), icon::text(icon::kPlus), kNewListEntry, {}, false)
            .clicked) {
        // Made after the drawing; its name field then opens as for Rename.
        req.new_list = true;
        m.close = true;
    }
    if (!several) return;
    paint_menu_separator(w.painter, w.palette, m.row(9.0f));
    // The entry being there is what counts as armed; its value is not looked at.
    const WidgetId armed_id = mem("delete-armed");
    const bool armed = w.ui.memory().find<bool>(armed_id) != nullptr;
    // The entry takes its colours from the palette it is given, so a copy with the strong and weak
    // text replaced tints it and leaves the rest of the menu as it was.
    ThemePalette down = w.palette;
    down.colours[kStrongText] = w.palette[kDown];
    down.colours[kWeakText] = w.palette[kDown];
    WidgetEnv dw{w.ui, w.painter, down, true};
    if (menu_item(dw, m.row(kMenuRowHeight), widget_id("wl-menu-delete"), icon::text(icon::kTrash),
                  armed ? kDeleteListConfirm : kDeleteListEntry, {}, false)
            .clicked) {
        // The first click only arms and leaves the menu open, so that the changed label can be
        // read; the second one asks for the removal.
        if (armed) {
            req.remove = true;
            // Forgotten with the request, so the entry starts unarmed for the next list.
            w.ui.memory().forget<bool>(armed_id);
            m.close = true;
        } else {
            w.ui.memory().put(armed_id, true);
        }
    } else if (armed) {
        w.ui.memory().put(armed_id, true);  // stays armed while the menu shows
    }
}

namespace watchlist_panel_parts {
namespace {

// The header row: the list's name (a menu button, or its rename field) on the
// left, "Search lists" and "Add symbol" on the right.
void header_row(const WatchlistPanelContext& cx, PanelEnv& env, Rect row, HeaderRequests& req, WatchlistPanelOut& out) {
    WidgetEnv w = env.widgets();
    UiMemory& memory = env.ui.memory();
    // The buttons take their room first and the name gets what rest() leaves, so a long name is
    // shortened rather than drawn under them.
    RowCursor rc(row, true, 2.0f);
    if (icon_button(w, rc.take(28.0f, 28.0f), widget_id("wl-add"), icon::text(icon::kPlus), kAddSymbolTip, false)
            .clicked) {
        // The symbol search is not opened from here: the request is queued for whoever serves
        // open_requests, and the caller learns from the flag that a dialog should close.
        out.close_dialog = true;
        cx.open_requests.push_back(OpenRequest::of(OpenKind::AddToWatchlistSearch));
    }
    if (cx.store.watchlists.lists.size() > 1) {
        // The search is open exactly while its string is in memory, even before anything is typed,
        // so opening puts a string and closing forgets it.
        const bool open = memory.find<std::string>(mem("search")) != nullptr;
        if (icon_button(w, rc.take(28.0f, 28.0f), widget_id("wl-search"), icon::text(icon::kMagnifier), kSearchListsTip,
                        open)
                .clicked) {
            if (open) memory.forget<std::string>(mem("search"));
            else memory.put(mem("search"), std::string());
            // Meant for one frame: lists_search forgets it as soon as it has read it, so the field
            // is not given the focus again in later frames.
            memory.put(mem("search-focus"), true);
        }
    }
    Rect rest = rc.rest();
    // Needs at least one list and an index in range; watchlist_panel sees to both before it calls
    // this.
    Watchlist& list = cx.store.watchlists.lists[cx.store.watchlists.active];
    // The field edits the kept draft in place through this pointer, so the list's own name stays
    // as it is until the commit. The pointer must not be used once the entry is forgotten.
    if (std::string* rename = memory.find<std::string>(mem("rename"))) {
        const Rect box{{rest.min.x, row.center().y - 13.0f}, {rest.max.x - 8.0f, row.center().y + 13.0f}};
        switch (inline_text_field(env.ui, env.fonts, box, "watchlist-wl-rename", *rename, kNameFont)) {
            case FieldEnd::Editing: break;
            case FieldEnd::Cancelled: memory.forget<std::string>(mem("rename")); break;
            case FieldEnd::Committed: {
                // A view into the draft: the action has to take its own string from it before the
                // forget below ends the draft.
                const std::string_view name = base::trim(*rename);
                // A blank or unchanged name asks for nothing, which saves a needless store; the
                // field closes all the same.
                if (!name.empty() && name != list.name)
                    out.actions.push_back(watch_panel_action::RenameList{std::string(name)});
                memory.forget<std::string>(mem("rename"));
                break;
            }
        }
        // While the field is open there is no name button, so a pending request for the menu waits
        // until the button is back.
        return;
    }
    const WidgetId button = widget_id("wl-name");
    const float text_w = env.painter.text_size(kNameFont, list.name).x;
    // The name's width plus 40 for padding and caret, but no more than the room left. A name 100
    // wide gives a button of 140 and 104 for the text; with only 120 left, the text gets 84 and is
    // shortened.
    const Rect b{{rest.min.x, row.min.y}, {rest.min.x + std::min(text_w + 40.0f, rest.width()), row.max.y}};
    const Response r = interact(b, button, Sense::Click);
    const bool menu_shown = menu_open(env.ui, button);
    const float h =
        animate_value(env.ui, derived_id(button, "hover"), r.hovered || menu_shown ? 1.0f : 0.0f, kHoverSeconds);
    env.painter.rect_filled(b, hover_fill(env.palette, h), 8.0f);
    const std::string shown =
        ellipsize_to_width(PainterTextMeasure(env.painter, kNameFont), b.width() - 36.0f, list.name);
    text_at(env.painter, {b.min.x + 8.0f, b.center().y}, kNameFont, env.palette[kStrongText], shown);
    // The caret does not rotate: it swaps from down to up when the eased value passes one half.
    const float turn = animate_value(env.ui, derived_id(button, "chevron"), menu_shown ? 1.0f : 0.0f, 0.22f);
    text_centred(env.painter, {b.max.x - 14.0f, b.center().y}, {FontFamily::Proportional, 11.5f},
                 env.palette[kWeakText], icon::text(turn > 0.5f ? icon::kCaretUp : icon::kCaretDown));
    if (r.hovered) set_cursor(Cursor::PointingHand);
    hover_text(r, kListMenuTip);
    // Tested before the single click: the first click of the pair has already toggled the menu,
    // which must not stay open beside the rename field.
    if (r.double_clicked) {
        req.rename = true;
        close_menu(env.ui, button);
    } else if (r.clicked) {
        toggle_menu(env.ui, button, b);
    }
    // Reset before the menu opens, so that one request opens it once and it can then be closed.
    if (cx.menu_request == "watchlist") {
        cx.menu_request.reset();
        open_menu(env.ui, button, b);
    }
    // A closed menu disarms its delete entry; otherwise a click made long ago would let the next
    // opening delete with a single one.
    if (!menu_open(env.ui, button)) memory.forget<bool>(mem("delete-armed"));
    menu_popup(env.ui, env.fonts, env.palette, button, 210.0f, false,
               [&](MenuBody& m) { watchlist_list_menu(cx.store, m, req); });
}

// The header's requests: a rename opens its field at once (interface memory
// only); the rest are changes of the lists, handed back.
void header_requests(const WatchlistPanelContext& cx, UiMemory& memory, const HeaderRequests& req,
                     std::vector<WatchlistPanelAction>& actions) {
    const WatchlistsState& w = cx.store.watchlists;
    // The draft starts from the current name. header_row has already run in this frame, so its
    // field shows from the next one.
    if (req.rename) memory.put(mem("rename"), w.lists[w.active].name);
    if (req.add_section) actions.push_back(watch_panel_action::AddSection{});
    if (req.new_list) actions.push_back(watch_panel_action::NewList{});
    if (req.remove && w.lists.size() > 1) actions.push_back(watch_panel_action::RemoveList{});
}

// Lists search: true when its results took the rest of the panel.
bool lists_search(const WatchlistPanelContext& cx, PanelEnv& env, Rect area, float& y,
                  std::vector<WatchlistPanelAction>& actions) {
    UiMemory& memory = env.ui.memory();
    std::string* found = memory.find<std::string>(mem("search"));
    if (!found) return false;
    // Works on a copy, since at the end the kept string is either forgotten or replaced as a
    // whole.
    std::string query = *found;
    WidgetUi ui(env.ui, env.painter, {{area.min.x, y}, area.max}, widget_id("wl-search-ui"));
    bool focus = false;
    if (memory.find<bool>(mem("search-focus"))) {
        memory.forget<bool>(mem("search-focus"));
        focus = true;
    }
    const SearchFieldOut out =
        search_field(ui, env.palette[kAccent], env.palette[kFaintText], query, kSearchListsHint, area.width(), focus);
    y = out.rect.max.y;
    // Trimmed and lower-cased, as the names are lower-cased below: " Tech " becomes "tech" and
    // finds "US Tech". A blank needle matches every name, so the code below tests for it before it
    // shows or picks anything.
    const std::string needle = base::to_lower(base::trim(query));
    std::vector<std::size_t> matches;
    for (std::size_t i = 0; i < cx.store.watchlists.lists.size(); ++i)
        if (base::to_lower(cx.store.watchlists.lists[i].name).find(needle) != std::string::npos) matches.push_back(i);
    const bool escape = ImGui::IsKeyPressed(ImGuiKey_Escape, false);
    const bool enter = ImGui::IsKeyPressed(ImGuiKey_Enter, false) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false);
    std::optional<std::size_t> picked;
    // Escape and Enter act on the search only when the field reports no focus in this frame;
    // Escape closes it and Enter takes the first match.
    bool closed = !out.focused && escape;
    if (!out.focused && enter && !needle.empty() && !matches.empty()) picked = matches.front();
    // With a blank query only the field is drawn, and the caller goes on with the chips and rows
    // below it, from the `y` set above.
    const bool results = !needle.empty();
    if (results) {
        y += 6.0f;
        const Rect view{{area.min.x, y}, area.max};
        ClipScope clip_view(env.painter, view);
        WidgetEnv w = env.widgets();
        float ry = y;
        if (matches.empty()) {
            ry += 12.0f;
            text_centred(env.painter, {view.center().x, ry + 8.0f}, kNumberFont, env.palette[kFaintText],
                         kNoListsMatch);
        }
        for (std::size_t i : matches) {
            const Rect r{{view.min.x, ry}, {view.max.x, ry + kMenuRowHeight}};
            ry += kMenuRowHeight + 2.0f;
            const Watchlist& l = cx.store.watchlists.lists[i];
            if (menu_item(w, r, widget_id("wl-search-row", int(i)), {}, l.name, symbol_count_text(l.items),
                          i == cx.store.watchlists.active)
                    .clicked)
                picked = i;
        }
        clip_view.end();
    }
    // A pick also closes the search. The result rows still fill the panel in this frame; the
    // picked list shows once the action has been applied.
    if (picked) {
        actions.push_back(watch_panel_action::PickList{*picked});
        closed = true;
    }
    // Moving the query away is fine here, because `results` was worked out earlier and the needle
    // is a string of its own.
    if (closed) memory.forget<std::string>(mem("search"));
    else memory.put(mem("search"), std::move(query));
    return results;
}

constexpr FontSpec kChipFont{FontFamily::Medium, 12.5f};

// Text plus 10 on either side, at most 180: a text 60 wide gives a chip of 80, while one 300 wide
// gives 180, of which list_chip leaves 160 for the shortened name.
float list_chip_width(Painter& painter, std::string_view text, bool glyph = false) {
    const FontSpec font = glyph ? FontSpec{FontFamily::Proportional, 12.5f} : kChipFont;
    return std::min(painter.text_size(font, text).x + 20.0f, 180.0f);
}

// One list's pill in the switcher: idle, hovered and selected looks eased.
Response list_chip(PanelEnv& env, Rect chip, WidgetId id, std::string_view text, bool selected, bool glyph = false) {
    const ThemePalette& p = env.palette;
    const Response r = interact(chip, id, Sense::Click);
    const float h = animate_value(env.ui, derived_id(id, "hover"), r.hovered ? 1.0f : 0.0f, kHoverSeconds);
    const float sel = animate_value(env.ui, derived_id(id, "selected"), selected ? 1.0f : 0.0f, kHoverSeconds);
    // The hover fill gives way as the selection comes in, so the two do not add up: fully hovered
    // and a quarter selected, it has three quarters of its strength.
    env.painter.rect_filled(
        chip, fade(fade(p[kStrongText], p.dark ? 0.075f : 0.06f), std::clamp((1.0f - sel) * h, 0.0f, 1.0f)), 7.0f);
    if (sel > 0.0f) {
        env.painter.rect_filled(chip, fade(p[kSubtle], std::min(sel, 1.0f)), 7.0f);
        const Rgba outline = fade(mix(p[kBorder], p[kStrongText], p.dark ? 0.06f : 0.03f), std::min(sel, 1.0f));
        // Drawn half a unit inside the chip, so that the stroke of width 1 does not reach past its
        // edge and get cut by the strip's clip.
        env.painter.rect_stroke({{chip.min.x + 0.5f, chip.min.y + 0.5f}, {chip.max.x - 0.5f, chip.max.y - 0.5f}},
                                outline, 7.0f, 1.0f);
    }
    // Blended in two steps, faint to weak with the hover and then to strong with the selection, so
    // a selected chip ends in the same colour with or without the pointer on it.
    const Rgba colour = mix(mix(p[kFaintText], p[kWeakText], std::clamp(h, 0.0f, 1.0f)), p[kStrongText], sel);
    if (glyph) {
        // An icon glyph lives in the proportional family, not in "medium".
        text_centred(env.painter, chip.center(), {FontFamily::Proportional, 12.5f}, colour, text);
    } else {
        const std::string shown =
            ellipsize_to_width(PainterTextMeasure(env.painter, kChipFont), chip.width() - 20.0f, text);
        text_centred(env.painter, chip.center(), kChipFont, colour, shown);
    }
    if (r.hovered) set_cursor(Cursor::PointingHand);
    return r;
}

// One chip per list, then "+" for a new one; the strip scrolls sideways.
void list_chips(const WatchlistPanelContext& cx, PanelEnv& env, Rect area, float& y,
                std::vector<WatchlistPanelAction>& actions) {
    WatchlistsState& w = cx.store.watchlists;
    // With a single list there is nothing to switch to: `y` stays where it was and the rows move
    // up. A new list is then made from the header's menu.
    if (w.lists.size() < 2) return;
    UiMemory& memory = env.ui.memory();
    // The active index at the last drawing. The strip is moved only when it differs, so the user's
    // own scrolling is not undone in every frame.
    const std::size_t* seen = memory.find<std::size_t>(mem("switcher-seen"));
    const bool bring_into_view = !seen || *seen != w.active;
    const Rect strip{{area.min.x, y}, {area.max.x, y + 28.0f}};
    y = strip.max.y;
    float scroll = 0.0f;
    if (const float* kept = memory.find<float>(mem("chips-scroll"))) scroll = *kept;
    // Both wheel axes are added up, so an ordinary vertical wheel moves this sideways strip too.
    if (pointer_known() && strip.contains(pointer_position())) scroll -= scroll_delta().y + scroll_delta().x;
    ClipScope clip_strip(env.painter, strip);
    // Only the lower bound can be kept here, as the width of the chips is not known before the
    // loop ends; the upper bound is applied when the scroll is stored.
    float x = strip.min.x - std::max(scroll, 0.0f);
    std::optional<std::size_t> picked;
    bool add = false;
    float content = 0.0f;
    // Runs one step past the last list for the "+" chip. On that step w.lists[i] must not be read,
    // which is why the uses below test `plus` first.
    for (std::size_t i = 0; i <= w.lists.size(); ++i) {
        const bool plus = i == w.lists.size();
        const std::string label = plus ? icon::text(icon::kPlus) : w.lists[i].name;
        const Vec2 size{list_chip_width(env.painter, label, plus), 26.0f};
        const Rect chip{{x, strip.center().y - size.y * 0.5f}, {x + size.x, strip.center().y + size.y * 0.5f}};
        if (!plus && i == w.active && bring_into_view) {
            // Centre the active chip in the strip.
            const float chip_left = x + std::max(scroll, 0.0f) - strip.min.x;
            // For a strip 300 wide and a chip 80 wide that starts at 400 in the content, the
            // scroll becomes 400 + 40 - 150 = 290. The chips of this frame are already placed by
            // the old value, so the move shows in the next one.
            scroll = chip_left + size.x * 0.5f - strip.width() * 0.5f;
        }
        const Response r = list_chip(env, chip, widget_id("wl-chip", int(i)), label, !plus && i == w.active, plus);
        // Counted only under the pointer: a long list costs nothing per frame otherwise.
        if (r.hovered)
            hover_text(r, plus ? std::string(kNewListEntry)
                               : w.lists[i].name + " \u00B7 " + symbol_count_text(w.lists[i].items));
        if (r.clicked) {
            if (plus) add = true;
            else picked = i;
        }
        x += size.x + 4.0f;
        content = x + std::max(scroll, 0.0f) - strip.min.x;
    }
    clip_strip.end();
    // The inner max keeps the upper bound at 0 when the chips are narrower than the strip;
    // std::clamp must not get an upper bound below its lower one.
    memory.put(mem("chips-scroll"), std::clamp(scroll, 0.0f, std::max(0.0f, content - strip.width())));
    memory.put(mem("switcher-seen"), w.active);
    // Only asked for here: the active index stays as it is for the rows drawn below in this same
    // frame.
    if (picked) actions.push_back(watch_panel_action::PickList{*picked});
    if (add) actions.push_back(watch_panel_action::NewList{});
}

// Column edges shared by the titles and the rows.
struct Columns {
    // Right edge of the change texts; the sort header above them ends at the same x.
    float change_right = 0.0f;
    float price_right = 0.0f;
    // Where the ticker has to stop so that it does not run into the widest price.
    float ticker_limit = 0.0f;
};

// A clickable column title; true when clicked.
// The column the shown list was last sorted by, kept while its order stays so.
struct WatchSortMark {
    // The id of the sorted list, not its index, so the mark stays with its list when others are
    // added or removed.
    std::int64_t list = 0;
    // 0 for the symbol, 1 for the last price, 2 for the change, the same numbers the titles send
    // with their sort action.
    int column = 0;
    bool descending = false;
    // A copy of the items as the sort left them, for same_order to compare with the list after
    // later edits.
    std::vector<WatchlistItem> order;
    // The lists' revision the order was last compared at, and whether it still held.
    std::uint64_t checked = 0;
    // The outcome of that comparison, kept so that frames without a change skip it; when false, no
    // title shows an arrow.
    bool holds = true;
};

// A sorting header over its own column only (`width` from `x` inwards), so
// that neighbouring headers never share a point under the pointer.
bool header_cell(PanelEnv& env, Rect row, float x, float width, bool right_aligned, std::string_view title,
                 std::string_view id) {
    const float cy = row.center().y;
    // For a right-aligned title `x` is the right edge: x 300 and width 80 cover 220 to 300. For
    // the other kind the area starts 4 before the text and is still `width` wide.
    const Rect hit = right_aligned ? Rect{{x - width, cy - 11.0f}, {x, cy + 11.0f}}
                                   : Rect{{x - 4.0f, cy - 11.0f}, {x - 4.0f + width, cy + 11.0f}};
    const Response r = interact(hit, widget_id(id), Sense::Click);
    const Rgba colour = r.hovered ? env.palette[kWeakText] : env.palette[kFaintText];
    if (right_aligned) text_right_at(env.painter, {x, cy}, kTitleFont, colour, title);
    else text_at(env.painter, {x, cy}, kTitleFont, colour, title);
    hover_text(r, kSortTip);
    return r.clicked;
}

// The rows of the list that the view shows, found without formatting any:
// each shown item's index and top, with the texts of its prices once made.
struct ShownRow {
    // Position in the list's items, not among the shown rows; the two differ as soon as a section
    // above is folded.
    std::size_t index = 0;
    // In screen coordinates; for a first row that is partly scrolled out it lies above the view.
    float top = 0.0f;
    // Left empty by rows_in_view and filled by watchlist_panel while it measures the columns.
    // rows() reads it for symbol rows without a test, so the measuring has to come first.
    std::optional<WatchRowTexts> texts;  // symbols only
};
struct RowsInView {
    std::vector<ShownRow> rows;
    std::optional<ShownRow> below;  // the first shown row under the view: a drop target
};

// The rows the list shows (sections, and symbols outside folded sections),
// as item indices: laid out again only when the list changes, so that a
// frame walks the rows in view only.
struct ShownLayout {
    std::int64_t list = 0;
    std::uint64_t revision = 0;
    // Only compared with the items' present address, never read through.
    const WatchlistItem* data = nullptr;
    std::size_t size = 0;
    std::vector<std::size_t> shown;
};

// Returns the item indices to show, from the kept layout while list, revision, buffer and size are
// all unchanged. The result refers to the entry in interface memory, so it should not be held
// across the next layout.
const std::vector<std::size_t>& shown_items(UiMemory& memory, const WatchlistsState& w,
                                            const std::vector<WatchlistItem>& items) {
    const std::int64_t list = w.lists[w.active].id;
    ShownLayout* kept = memory.find<ShownLayout>(mem("layout"));
    if (kept && kept->list == list && kept->revision == w.revision && kept->data == items.data() &&
        kept->size == items.size())
        return kept->shown;
    ShownLayout layout{.list = list, .revision = w.revision, .data = items.data(), .size = items.size(), .shown = {}};
    layout.shown.reserve(items.size());
    bool collapsed = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // A section is always shown and decides for the symbols after it, up to the next section.
        // With A, a folded section, B, C, an open section and D, the result is 0, 1, 4, 5. Symbols
        // before the first section are always shown.
        if (const auto* section = std::get_if<WatchlistSection>(&items[i])) collapsed = section->collapsed;
        else if (collapsed) continue;
        layout.shown.push_back(i);
    }
    return memory.put(mem("layout"), std::move(layout)).shown;
}

// Applies the wheel to the kept scroll, clamps it to the list and keeps it;
// then keeps the shown rows in view. Only those are formatted and painted.
RowsInView rows_in_view(UiMemory& memory, const WatchlistsState& w, const std::vector<WatchlistItem>& items,
                        Rect view) {
    const std::vector<std::size_t>& shown = shown_items(memory, w, items);
    float scroll = 0.0f;
    if (const float* kept = memory.find<float>(mem("rows-scroll"))) scroll = *kept;
    if (pointer_known() && view.contains(pointer_position())) scroll -= scroll_delta().y;
    const float content = float(shown.size()) * kRowHeight;
    // Also brings the scroll back after the list became shorter or the panel taller. Twenty rows
    // make 600, so a view of 250 scrolls to 350 at most; with fewer rows than fit, the limit is 0.
    scroll = std::clamp(scroll, 0.0f, std::max(0.0f, content - view.height()));
    memory.put(mem("rows-scroll"), scroll);
    RowsInView out;
    // Starts at the row that crosses the top edge, so the cost does not grow with the scroll: at
    // scroll 100 that is row 3, whose top lies 10 above the view.
    for (std::size_t k = std::size_t(scroll / kRowHeight); k < shown.size(); ++k) {
        const float y = view.min.y - scroll + float(k) * kRowHeight;
        if (y + kRowHeight < view.min.y) continue;
        if (y > view.max.y) {
            // Kept although it is not painted: rows() needs to know what follows the last visible
            // row to place a drop there.
            out.below = ShownRow{.index = shown[k], .top = y, .texts = std::nullopt};
            break;
        }
        out.rows.push_back(ShownRow{.index = shown[k], .top = y, .texts = std::nullopt});
    }
    return out;
}

// Holds references only for the length of one drawing. watchlist_panel fills it by position, so a
// member added or moved before `view` has to be matched there.
struct RowsContext {
    const WatchlistPanelContext& cx;
    PanelEnv& env;
    const std::vector<WatchlistItem>& items;
    RowsInView& shown;
    Columns cols;
    // Item index of the dragged row, read before the rows are drawn; a drag that starts in this
    // frame takes effect in the next.
    std::optional<std::size_t> drag;
    std::vector<WatchlistAction> actions;
    // Item index and area of each row from top to bottom; the search for the drop place relies on
    // that order.
    std::vector<std::pair<std::size_t, Rect>> targets;
    std::chrono::steady_clock::time_point now;
    // Wall clock time for the market sessions, while `now` is the steady clock that the ages of
    // quotes are measured with.
    std::int64_t now_ms = 0;
    Rect view{};                       // the rows' visible part
    std::vector<std::size_t> menus{};  // rows whose menu is open, drawn after the rows' clip
};

// Gathers what is known about the symbol's last update and leaves the decision to stale_price_age.
std::optional<std::chrono::steady_clock::duration> row_stale_age(const WatchlistPanelContext& cx, const core::Symbol& s,
                                                                 std::chrono::steady_clock::time_point now,
                                                                 std::int64_t now_ms) {
    const HubEventsState& h = cx.hub_state;
    StaleInputs in;
    in.demo = cx.demo_mode;
    in.quoted = h.live_quotes.contains(s.id);
    // Leaves before the chart and session lookups, since the answer is already none for a symbol
    // without a quote and in demo mode.
    if (!in.quoted || in.demo) return std::nullopt;
    if (auto it = h.quote_times.find(s.id); it != h.quote_times.end())
        in.quote_age = now > it->second ? now - it->second : std::chrono::steady_clock::duration::zero();
    std::vector<std::optional<std::chrono::steady_clock::duration>> charts;
    // A chart on the same symbol may have had a newer update than the quote, so the main chart and
    // each chart slot that is filled add their ages.
    charts.push_back(chart_update_age(s.id, h.quote_watch_set, cx.chart, now));
    for (const auto& slot : cx.chart_slots)
        if (slot) charts.push_back(chart_update_age(s.id, h.quote_watch_set, slot->chart, now));
    in.chart_ages = charts;
    const core::Market market = core::market_of_symbol(s);
    // Crypto counts as open both now and five minutes ago, without asking for a session.
    const bool crypto = market == core::Market::Crypto;
    in.market_open_now = crypto || core::market_session_state(market, now_ms).kind == core::SessionState::Kind::Open;
    in.market_open_five_minutes_ago =
        crypto || core::market_session_state(market, now_ms - 300'000).kind == core::SessionState::Kind::Open;
    return stale_price_age(in);
}

// A menu entry in the down colour, icon and label alike.
bool removing_item(WidgetEnv& w, Rect r, WidgetId id, std::string_view label) {
    ThemePalette down = w.palette;
    down.colours[kStrongText] = w.palette[kDown];
    down.colours[kWeakText] = w.palette[kDown];
    WidgetEnv dw{w.ui, w.painter, down, w.enabled};
    return menu_item(dw, r, id, icon::text(icon::kTrash), label, {}, false).clicked;
}

// Draws a section header, or its name field while it is being renamed. A click folds, a double
// click renames, a drag moves and a right click opens the menu; changes to the list go into
// c.actions.
void section_row(RowsContext& c, std::size_t index, const WatchlistSection& section, Rect row) {
    PanelEnv& env = c.env;
    UiMemory& memory = env.ui.memory();
    const WidgetId id = widget_id("wl-section", int(index));
    // The draft is kept with the item index it belongs to, so only that one header turns into a
    // field.
    auto* renaming = memory.find<std::pair<std::size_t, std::string>>(mem("section-rename"));
    if (renaming && renaming->first == index) {
        const Rect box{{row.min.x + 2.0f, row.min.y + 2.0f}, {row.max.x - 2.0f, row.max.y - 2.0f}};
        switch (
            inline_text_field(env.ui, env.fonts, box, "watchlist-wl-section-rename", renaming->second, kSectionFont)) {
            case FieldEnd::Editing: break;
            case FieldEnd::Cancelled: memory.forget<std::pair<std::size_t, std::string>>(mem("section-rename")); break;
            // Only the index goes into the action. The text stays in memory on purpose:
            // apply_watchlist_panel_actions reads it from there and forgets it afterwards, so
            // forgetting it here would lose the new name.
            case FieldEnd::Committed: c.actions.push_back(watch_action::RenameSection{index}); break;
        }
        return;
    }
    const Response r = interact(row, id, Sense::ClickAndDrag);
    const float t = animate_value(env.ui, derived_id(id, "hover"), r.hovered ? 1.0f : 0.0f, kHoverSeconds);
    env.painter.rect_filled(row, hover_fill(env.palette, t), 6.0f);
    text_centred(env.painter, {row.min.x + 10.0f, row.center().y}, {FontFamily::Proportional, 11.0f},
                 env.palette[kFaintText], icon::text(section.collapsed ? icon::kCaretRight : icon::kCaretDown));
    text_at(env.painter, {row.min.x + 22.0f, row.center().y}, kSectionFont, env.palette[kWeakText],
            base::to_upper(section.title));
    if (r.clicked) c.actions.push_back(watch_action::ToggleSection{index});
    if (r.double_clicked) memory.put(mem("section-rename"), std::pair<std::size_t, std::string>(index, section.title));
    // The index is kept in memory because the drag lasts over many frames; rows() forgets it when
    // the drag ends.
    if (r.drag_started) memory.put(mem("drag"), index);
    if (r.hovered) set_cursor(Cursor::PointingHand);
    const WidgetId menu = watchlist_row_menu_id(index);
    const Vec2 at{row.min.x + 60.0f, row.center().y};
    if (take_staged_menu(env.ui, "watchlist-section")) open_menu(env.ui, menu, {at, at});
    // An area without size, so the menu opens at the pointer and not along the edge of the whole
    // row.
    if (r.secondary_clicked) open_menu(env.ui, menu, {pointer_position(), pointer_position()});
    else if (r.clicked) close_menu(env.ui, menu);
    // Only noted here. rows() draws the popup once its clip has ended, as it would otherwise be
    // cut off at the edge of the list.
    if (menu_open(env.ui, menu)) c.menus.push_back(index);
}

// Draws one symbol with logo, ticker, price and change. While the pointer is on the row, a remove
// button takes the place of the change text.
void symbol_row(RowsContext& c, std::size_t index, const core::Symbol& s, const WatchRowTexts& texts, Rect row) {
    PanelEnv& env = c.env;
    const ThemePalette& p = env.palette;
    // Set only for a price that counts as stale; it greys the price and adds the age to the
    // tooltip.
    const auto stale = row_stale_age(c.cx, s, c.now, c.now_ms);
    const bool current = s.id == c.cx.chart.symbol.id;
    const WidgetId id = widget_id("wl-row", int(index));
    // The remove button sits on the row: it is registered first so that it,
    // not the row, takes a press over it.
    const bool hovered =
        !c.drag && pointer_known() && row.contains(pointer_position()) && c.view.contains(pointer_position());
    const Rect x_r{{row.max.x - 22.0f, row.center().y - 10.0f}, {row.max.x - 2.0f, row.center().y + 10.0f}};
    // Empty when the row is not hovered, which below also decides whether the change text or the
    // button is drawn.
    std::optional<Response> xr;
    if (hovered) xr = interact(x_r, derived_id(id, "remove"), Sense::Click);
    const Response r = interact(row, id, Sense::ClickAndDrag);
    // Eased from the plain pointer test and not from the row's response, so the row stays lit
    // while the pointer is over its remove button.
    const float t = animate_value(env.ui, derived_id(id, "hover"), hovered ? 1.0f : 0.0f, kHoverSeconds);
    env.painter.rect_filled(row, hover_fill(p, t), 6.0f);
    if (current) env.painter.rect_filled(row, current_row_fill(p), 6.0f);
    if (c.drag && *c.drag == index) {
        env.painter.rect_stroke({{row.min.x + 0.5f, row.min.y + 0.5f}, {row.max.x - 0.5f, row.max.y - 0.5f}},
                                fade(p[kAccent], 0.6f), 6.0f, 1.0f);
    }
    // Read by watchlist_panel in a later frame to line the column titles up with the right edge
    // the rows really had.
    env.ui.memory().put(mem("row-right"), row.max.x);
    paint_symbol_logo(c.cx.logos, env.painter, p.dark, s, row.min.x + 15.0f, row.center().y, 9.0f);
    // The ticker starts 30 inside the row: with the limit at 150 and the row starting at 10, it
    // has 110 before it is shortened.
    const std::string ticker = ellipsize_to_width(PainterTextMeasure(env.painter, kTickerFont),
                                                  c.cols.ticker_limit - row.min.x - 30.0f, core::symbol_ticker(s.id));
    text_at(env.painter, {row.min.x + 30.0f, row.center().y}, kTickerFont, current ? p[kAccent] : p[kStrongText],
            ticker);
    text_right_at(env.painter, {c.cols.price_right, row.center().y}, kNumberFont,
                  stale ? p[kFaintText] : p[kStrongText], texts.price);
    if (xr) {
        text_centred(env.painter, x_r.center(), {FontFamily::Proportional, 12.0f},
                     xr->hovered ? p[kDown] : p[kFaintText], icon::text(icon::kX));
        hover_text(*xr, kRemoveTip);
        if (xr->hovered) set_cursor(Cursor::PointingHand);
        // Returns before the click, drag and menu handling below, so that removing a row cannot
        // also open its chart.
        if (xr->clicked) {
            c.actions.push_back(watch_action::Remove{index});
            return;
        }
    } else {
        text_right_at(env.painter, {c.cols.change_right, row.center().y}, kNumberFont, texts.colour, texts.change);
    }
    if (r.drag_started) env.ui.memory().put(mem("drag"), index);
    // One tooltip at a time, the age of a stale price before the lack of a connection.
    if (stale) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(*stale).count();
        hover_text(r, s.description + "\n" + std::string(kNoNewPrice) + format_duration_short(std::uint64_t(seconds)));
    } else if (texts.offline) {
        hover_text(r, s.description + "\n" + std::string(kNoConnectionText));
    } else {
        hover_text(r, s.description);
    }
    if (r.hovered) set_cursor(Cursor::PointingHand);
    // The symbol the chart already shows is not opened again.
    if (r.clicked && !current) c.actions.push_back(watch_action::OpenChart{s});
    const WidgetId menu = watchlist_row_menu_id(index);
    // A still opens the menu of a row that is not the chart's, where its right-click would.
    const Vec2 at{row.min.x + 60.0f, row.center().y};
    if (!current && take_staged_menu(env.ui, "watchlist-row")) open_menu(env.ui, menu, {at, at});
    if (r.secondary_clicked) open_menu(env.ui, menu, {pointer_position(), pointer_position()});
    else if (r.clicked) close_menu(env.ui, menu);
    // Drawn later by rows(), outside the clip, as for sections.
    if (menu_open(env.ui, menu)) c.menus.push_back(index);
}

// Draws the rows in view, then the drop line of a drag, then the open menus. The rows only collect
// actions, so the items and the references into them stay valid to the end.
void rows(RowsContext& c, Rect view) {
    PanelEnv& env = c.env;
    c.view = view;
    UiMemory& memory = env.ui.memory();
    ClipScope clip_view(env.painter, view);
    for (const ShownRow& shown : c.shown.rows) {
        const Rect row{{view.min.x, shown.top}, {view.max.x, shown.top + kRowHeight}};
        c.targets.emplace_back(shown.index, row);
        const WatchlistItem& item = c.items[shown.index];
        if (const auto* section = std::get_if<WatchlistSection>(&item)) section_row(c, shown.index, *section, row);
        else symbol_row(c, shown.index, std::get<core::Symbol>(item), *shown.texts, row);
    }
    // Not drawn, only a place to drop. Without it a drop on the lower half of the last visible row
    // would go to the end of the whole list instead of before the next shown item.
    if (const auto& below = c.shown.below)
        c.targets.emplace_back(below->index, Rect{{view.min.x, below->top}, {view.max.x, below->top + kRowHeight}});
    // Dragging: the drop line, and the move when a button is let go.
    if (c.drag) {
        // With no known pointer there is no drop place, so the drag ends without a move.
        if (!pointer_known()) {
            memory.forget<std::size_t>(mem("drag"));
        } else {
            const float py = pointer_position().y;
            // The item index to insert before; the size of the list stands for its end.
            std::size_t drop = c.items.size();
            std::optional<float> line_y;
            for (const auto& [index, r] : c.targets) {
                // The first row whose middle is below the pointer is the one to drop before. With
                // rows at 100, 130 and 160, a pointer at 150 has passed the middles 115 and 145,
                // so the line is drawn at 160, above the third.
                if ((r.min.y + r.max.y) * 0.5f > py) {
                    drop = index;
                    line_y = r.min.y;
                    break;
                }
            }
            // Past every middle the drop goes to the end, and the line is drawn under the last
            // target.
            if (!line_y && !c.targets.empty()) line_y = c.targets.back().second.max.y;
            if (line_y)
                env.painter.line({view.min.x + 4.0f, *line_y}, {view.max.x - 4.0f, *line_y}, env.palette[kAccent],
                                 2.0f);
            // While either button is still down the drag goes on. On release the move is asked for
            // and the drag forgotten together, so it is asked for only once.
            if (!ImGui::IsMouseDown(ImGuiMouseButton_Left) && !ImGui::IsMouseDown(ImGuiMouseButton_Right)) {
                c.actions.push_back(watch_action::Reorder{*c.drag, drop});
                memory.forget<std::size_t>(mem("drag"));
            }
        }
    }
    clip_view.end();
    // After the clip, so that a menu can reach beyond the rows. The noted indices still fit,
    // because nothing has changed the list since.
    for (std::size_t index : c.menus) {
        const WatchlistItem& item = c.items[index];
        if (const auto* section = std::get_if<WatchlistSection>(&item))
            menu_popup(env.ui, env.fonts, env.palette, watchlist_row_menu_id(index), 200.0f, false,
                       [&](MenuBody& m) { watchlist_section_menu(m, c.actions, index, *section); });
        else
            menu_popup(env.ui, env.fonts, env.palette, watchlist_row_menu_id(index), 220.0f, false, [&](MenuBody& m) {
                watchlist_row_menu(m, c.actions, c.items, index, std::get<core::Symbol>(item));
            });
    }
}

}  // namespace
}  // namespace watchlist_panel_parts

// Gives the age of a price that should have moved by now, or none. The demo and symbols without a
// quote never have one.
std::optional<std::chrono::steady_clock::duration> stale_price_age(const StaleInputs& in) {
    using namespace watchlist_panel_parts;
    if (in.demo || !in.quoted) return std::nullopt;
    std::optional<std::chrono::steady_clock::duration> age = in.quote_age;
    // The youngest update counts: with a quote ten minutes old, a chart updated one minute ago
    // makes the price fresh, while one updated seven minutes ago makes it seven minutes old.
    for (const auto& a : in.chart_ages)
        if (a && (!age || *a < *age)) age = a;
    // Without any known update there is no age to show, so the price is not called stale.
    if (!age || *age < kStaleAfter) return std::nullopt;
    // The market must have been open for the whole wait. Two minutes after the opening, an old
    // price is just the last one of the session before.
    if (!in.market_open_now || !in.market_open_five_minutes_ago) return std::nullopt;
    return age;
}

// Built from the item index and used for sections and symbols alike; opening, testing and drawing
// a menu must all take the id from here to mean the same popup.
WidgetId watchlist_row_menu_id(std::size_t index) { return widget_id("wl-row-menu", int(index)); }

void watchlist_section_menu(MenuBody& m, std::vector<WatchlistAction>& actions, std::size_t index,
                            const WatchlistSection& section) {
    using namespace watchlist_panel_parts;
    WidgetEnv& w = m.env;
    if (menu_item(w, m.row(kMenuRowHeight), widget_id("wl-sm-rename"), icon::text(icon::kPencilSimple), kRenameEntry,
                  {}, false)
            .clicked) {
        // Renaming touches interface memory only: the draft starts from the present title, and
        // section_row shows the field for that index when the rows are next drawn.
        w.ui.memory().put(mem("section-rename"), std::pair<std::size_t, std::string>(index, section.title));
        m.close = true;
    }
    if (removing_item(w, m.row(kMenuRowHeight), widget_id("wl-sm-remove"), kRemoveSectionEntry)) {
        actions.push_back(watch_action::RemoveSection{index});
        m.close = true;
    }
}

// "Move to section" unfolds its sections inside the menu, so one click picks.
void watchlist_row_menu(MenuBody& m, std::vector<WatchlistAction>& actions, std::span<const WatchlistItem> items,
                        std::size_t index, const core::Symbol& s) {
    using namespace watchlist_panel_parts;
    WidgetEnv& w = m.env;
    if (menu_item(w, m.row(kMenuRowHeight), widget_id("wl-rm-open"), icon::text(icon::kChartLine), kOpenChartEntry, {},
                  false)
            .clicked) {
        actions.push_back(watch_action::OpenChart{s});
        m.close = true;
    }
    if (menu_item(w, m.row(kMenuRowHeight), widget_id("wl-rm-top"), icon::text(icon::kArrowLineUp), kMoveToTopEntry, {},
                  false)
            .clicked) {
        actions.push_back(watch_action::MoveToTop{index});
        m.close = true;
    }
    // The titles are views into `items`, good for this call only; the index beside each is what
    // the action needs.
    std::vector<std::pair<std::size_t, std::string_view>> sections;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (const auto* h = std::get_if<WatchlistSection>(&items[i])) sections.emplace_back(i, h->title);
    if (!sections.empty()) {
        // Holds the item index of the row whose sections are unfolded, so the menu of another row
        // starts folded.
        const WidgetId unfold = mem("move-unfolded");
        const bool open = w.ui.memory().find<std::size_t>(unfold) && *w.ui.memory().find<std::size_t>(unfold) == index;
        if (menu_item(w, m.row(kMenuRowHeight), widget_id("wl-rm-move"), icon::text(icon::kRowsPlusBottom),
                      kMoveToSectionEntry, icon::text(open ? icon::kCaretDown : icon::kCaretRight), open)
                .clicked) {
            if (open) w.ui.memory().forget<std::size_t>(unfold);
            else w.ui.memory().put(unfold, index);
        } else if (open) {
            // Renewed in each frame the menu shows it, as with the armed delete entry.
            w.ui.memory().put(unfold, index);
        }
        // Uses the state read before the click, so folding and unfolding show in the next frame.
        if (open) {
            auto entry = [&](std::string_view label, std::optional<std::size_t> section, int k) {
                Rect r = m.row(kMenuRowHeight);
                r.min.x += 24.0f;
                if (menu_item(w, r, widget_id("wl-rm-section", k), {}, label, {}, false).clicked) {
                    // No section index means that the symbol leaves its section; `index` is the
                    // row to move.
                    actions.push_back(watch_action::MoveToSection{section, index});
                    w.ui.memory().forget<std::size_t>(unfold);
                    m.close = true;
                }
            };
            // The entry ids count the sections from 0, so -1 is free for "No section".
            for (std::size_t k = 0; k < sections.size(); ++k) entry(sections[k].second, sections[k].first, int(k));
            entry(kNoSectionEntry, std::nullopt, -1);
        }
    }
    if (removing_item(w, m.row(kMenuRowHeight), widget_id("wl-rm-remove"), kRemoveEntry)) {
        actions.push_back(watch_action::Remove{index});
        m.close = true;
    }
}

// Draws one frame and returns what was asked for. Names, order and members of the lists are left
// alone; only the active index, when out of range, and the note of the rows in view are written
// here.
WatchlistPanelOut watchlist_panel(const WatchlistPanelContext& cx, PanelEnv& env, Rect area) {
    using namespace watchlist_panel_parts;
    WatchlistsState& w = cx.store.watchlists;
    WatchlistPanelOut out;
    // The code below takes the active list by reference, so without any list nothing is drawn.
    if (w.lists.empty()) return out;
    if (w.active >= w.lists.size()) w.active = 0;
    UiMemory& memory = env.ui.memory();
    const Rect inner{{area.min.x + 8.0f, area.min.y + 4.0f}, {area.max.x - 8.0f, area.max.y}};
    ClipScope clip_area(env.painter, area);

    HeaderRequests req;
    header_row(cx, env, {{inner.min.x, inner.min.y}, {inner.max.x, inner.min.y + kRowHeight}}, req, out);
    header_requests(cx, memory, req, out.actions);
    float y = inner.min.y + kRowHeight + 2.0f;
    // The results have taken the rest of the panel, so chips and rows are left out and the note of
    // the rows in view keeps its last value.
    if (lists_search(cx, env, inner, y, out.actions)) {
        return out;
    }
    list_chips(cx, env, inner, y, out.actions);
    y += 6.0f;

    Watchlist& list = w.lists[w.active];
    // Read in place: the rows only ask for changes, which are made after them.
    const std::vector<WatchlistItem>& items = list.items;
    // A price turns stale through time alone, without any event, so a frame is asked for at least
    // every 30 seconds. The demo shows no ages and needs none.
    if (!cx.demo_mode && !cx.hub_state.live_quotes.empty()) env.ui.request_repaint_after(30.0);

    const Rect title_row{{inner.min.x, y}, {inner.max.x, y + 24.0f}};
    y = title_row.max.y;
    const Rect view{{inner.min.x, y}, inner.max};
    RowsInView shown = rows_in_view(memory, w, items, view);
    // The rows in view lead the quote watch's focus.
    w.rows_shown = WatchRowsShown{list.id, w.revision, shown.rows.empty() ? 0 : shown.rows.front().index,
                                  shown.rows.empty() ? 0 : shown.rows.back().index - shown.rows.front().index + 1};
    // Column widths from the price and change texts of the rows in view, so
    // that a long list costs no more per frame than a short one.
    const ThemePalette& p = env.palette;
    // The widths start from the titles, so a column is never narrower than its own heading.
    float change_w = env.painter.text_size(kNumberFont, kChangeTitle).x;
    float price_w = env.painter.text_size(kNumberFont, kLastTitle).x;
    for (ShownRow& row : shown.rows) {
        const auto* s = std::get_if<core::Symbol>(&items[row.index]);
        if (!s) continue;
        // Made once here and used again when the row is painted, so measuring and drawing agree
        // within the frame.
        row.texts = watchlist_row_texts(cx.hub_state.live_quotes, p, *s, cx.hub_state.no_connection);
        change_w = std::max(change_w, env.painter.text_size(kNumberFont, row.texts->change).x);
        price_w = std::max(price_w, env.painter.text_size(kNumberFont, row.texts->price).x);
    }
    // The columns, and so their headers, keep the room of the usual prices and
    // changes and the widest they showed for this list: a price that ticks to
    // a longer text moves neither the headers nor the other rows' numbers.
    change_w = steady_width(env.ui, derived_id(mem("change-w"), std::to_string(list.id)),
                            std::max(change_w, env.painter.text_size(kNumberFont, kChangeRoom).x));
    price_w = steady_width(env.ui, derived_id(mem("price-w"), std::to_string(list.id)),
                           std::max(price_w, env.painter.text_size(kNumberFont, kPriceRoom).x));
    // The rows' right edge from an earlier frame is used only if it lies inside the present title
    // row; after the panel became narrower, the old value no longer fits and the row's own edge is
    // taken.
    float right = title_row.max.x;
    if (const float* kept = memory.find<float>(mem("row-right")); kept && *kept > title_row.min.x && *kept <= right)
        right = *kept;
    // Laid out from right to left. With the right edge at 300, changes 50 wide and prices 70 wide,
    // the changes end at 296, the prices at 226 and the ticker stops at 144.
    Columns cols;
    cols.change_right = right - 4.0f;
    cols.price_right = cols.change_right - change_w - 20.0f;
    cols.ticker_limit = cols.price_right - price_w - 12.0f;
    WatchSortMark* mark = memory.find<WatchSortMark>(mem("sorted"));
    // The order is compared again only after the lists changed.
    if (mark && mark->list == list.id && mark->checked != w.revision) {
        mark->holds = same_order(mark->order, items);
        mark->checked = w.revision;
    }
    // Belongs to one list: another list shows no arrow, and switching back brings it up again if
    // the order still holds.
    const bool marked = mark && mark->list == list.id && mark->holds;
    auto title = [&](std::string_view label, int column) {
        return sorted_header_text(label,
                                  marked && mark->column == column ? std::optional(mark->descending) : std::nullopt);
    };
    std::optional<int> sort_key;
    // The area of the title starts 4 before its text and is as wide as from the text to the ticker
    // limit, so it ends 4 short of the next column's.
    const float symbol_x = title_row.min.x + 4.0f;
    if (header_cell(env, title_row, symbol_x, std::max(0.0f, cols.ticker_limit - symbol_x), false,
                    title(kSymbolTitle, 0), "h-sym"))
        sort_key = 0;
    // Reaches from the ticker limit to the right edge of the prices, where the area of the change
    // title begins, so the two meet without overlapping.
    if (header_cell(env, title_row, cols.price_right, cols.price_right - cols.ticker_limit, true, title(kLastTitle, 1),
                    "h-last"))
        sort_key = 1;
    if (header_cell(env, title_row, cols.change_right, cols.change_right - cols.price_right, true,
                    title(kChangeTitle, 2), "h-chg"))
        sort_key = 2;
    if (sort_key) {
        out.actions.push_back(watch_panel_action::Sort{*sort_key});
        return out;  // the rows draw the new order next frame
    }
    if (items.empty()) {
        WidgetUi ui(env.ui, env.painter, {{inner.min.x, y}, inner.max}, widget_id("wl-empty"));
        empty_state(ui, p, icon::text(icon::kListDashes), kEmptyList);
    }

    // Both clocks are read once, so all rows of the frame are judged at the same moment.
    RowsContext c{
        cx, env, items, shown, cols, {}, {}, {}, std::chrono::steady_clock::now(), base::system_clock().now_ms()};
    if (const std::size_t* d = memory.find<std::size_t>(mem("drag"))) c.drag = *d;
    rows(c, view);

    // Rows and menus only asked; the list changes after the drawing.
    for (WatchlistAction& a : c.actions) {
        // Opening a chart changes no list, so it goes to the caller separately and causes no
        // store.
        if (const auto* open = std::get_if<watch_action::OpenChart>(&a)) out.opened.push_back(open->symbol);
        else out.actions.push_back(std::move(a));
    }
    clip_area.end();
    return out;
}

// Makes the requested changes in order, after the drawing has let go of its references into the
// lists. Most edits only set `changed` and share one store at the end; a sort and a new list are
// stored on the spot.
void apply_watchlist_panel_actions(core::StoreWrite can_write, const WatchlistPanelContext& cx, UiMemory& memory,
                                   std::span<const WatchlistPanelAction> actions) {
    using namespace watchlist_panel_parts;
    WatchlistsState& w = cx.store.watchlists;
    bool changed = false;
    for (const WatchlistPanelAction& action : actions) {
        if (w.lists.empty()) return;
        // Tested for each action, since an earlier one in the same run may have removed a list or
        // changed the active one.
        if (w.active >= w.lists.size()) w.active = 0;
        // Taken anew for each action: adding or removing a list moves the others in the vector, so
        // this reference must not be used after either.
        Watchlist& list = w.lists[w.active];
        if (const auto* rename = std::get_if<watch_panel_action::RenameList>(&action)) {
            list.name = rename->name;
            changed = true;
        } else if (std::holds_alternative<watch_panel_action::AddSection>(action)) {
            // Goes to the end of the list, unfolded, and its name field opens at once under the
            // index it has just got.
            list.items.emplace_back(WatchlistSection{std::string(kNewSectionName), false});
            memory.put(mem("section-rename"),
                       std::pair<std::size_t, std::string>(list.items.size() - 1, kNewSectionName));
            changed = true;
        } else if (std::holds_alternative<watch_panel_action::RemoveList>(action)) {
            // Keeps at least one list, whatever was asked for; the remaining actions still run.
            if (w.lists.size() < 2) continue;
            w.lists.erase(w.lists.begin() + std::ptrdiff_t(w.active));
            // Shows the list before the removed one: removing index 2 shows index 1. Removing
            // index 0 keeps 0, which is now the list that followed.
            w.active = w.active > 0 ? w.active - 1 : 0;
            // The draft belonged to the removed list; left open, it would be committed to the list
            // shown next.
            memory.forget<std::string>(mem("rename"));
            changed = true;
        } else if (std::holds_alternative<watch_panel_action::NewList>(action)) {
            new_watchlist(can_write, cx.store);  // which stores it
            // Opens the name field on the generated name. The list is read from the vector again,
            // as `list` above may no longer be valid after the addition.
            memory.put(mem("rename"), w.lists.back().name);
        } else if (const auto* pick = std::get_if<watch_panel_action::PickList>(&action)) {
            // The index dates from the drawing, and an earlier action may have shortened the lists
            // since.
            if (pick->index >= w.lists.size()) continue;
            w.active = pick->index;
            memory.forget<std::string>(mem("rename"));
            changed = true;
        } else if (const auto* sort = std::get_if<watch_panel_action::Sort>(&action)) {
            const auto& quotes = cx.hub_state.live_quotes;
            // True when the column's usual direction was turned round. For column 0, false means
            // ascending; for columns 1 and 2, false means descending, which is what the comparison
            // for the mark works out.
            const bool reversed =
                sort_watchlist_items(list.items, sort->column, [&](std::string_view id) -> std::optional<QuotePair> {
                    const auto it = quotes.find(std::string(id));
                    // A symbol without a quote has no values to compare; where it goes is up to
                    // the sort.
                    if (it == quotes.end()) return std::nullopt;
                    return QuotePair{it->second.last, it->second.prev_close};
                });
            // Stored before the mark is made, so that the mark holds the revision as it stands
            // after the store.
            store_watchlists(can_write, cx.store);
            // Tickers sort A to Z first, prices and changes high to low first.
            memory.put(mem("sorted"), WatchSortMark{.list = list.id,
                                                    .column = sort->column,
                                                    .descending = (sort->column == 0) == reversed,
                                                    .order = list.items,
                                                    .checked = w.revision,
                                                    .holds = true});
        } else if (const auto* edit = std::get_if<WatchlistAction>(&action)) {
            // Copied before the edit, as the draft is forgotten below. It is looked up for every
            // edit, but only a section rename ends the draft, so folding another section leaves an
            // open name field alone.
            std::string rename_text;
            if (auto* r = memory.find<std::pair<std::size_t, std::string>>(mem("section-rename")))
                rename_text = r->second;
            // With |= the edit runs even when something has already changed; a short-circuiting ||
            // would skip it.
            changed |= apply_watchlist_action(list.items, *edit, rename_text);
            if (std::holds_alternative<watch_action::RenameSection>(*edit))
                memory.forget<std::pair<std::size_t, std::string>>(mem("section-rename"));
        }
    }
    // One store for the whole run, and none when the edits changed nothing.
    if (changed) store_watchlists(can_write, cx.store);
}

}  // namespace orv::app
