// The symbol search dialog: the query box, the asset-class strip, searching
// on every change of the query, the selection, Enter that waits for the
// answer, and carrying out the choice.
#include "app/dialogs/symbol/symbol_dialog.hpp"

#include "app/dialogs/dialogs_state.hpp"
#include "app/hub_events_state.hpp"
#include "app/widgets/dialog_ui.hpp"
#include "app/watchlists/watchlists_state.hpp"
#include "app/dialogs/symbol/symbol_results.hpp"
#include "app/dialogs/symbol/symbol_rows.hpp"
#include "app/ui/context.hpp"
#include "app/ui/font_atlas.hpp"
#include "app/ui/input.hpp"
#include "app/widgets/list_keys.hpp"
#include "app/widgets/panel_display.hpp"
#include "app/widgets/segmented.hpp"
#include "app/widgets/widget_ui.hpp"
#include "base/text.hpp"
#include "core/catalogues.hpp"
#include "core/symbol_text.hpp"
#include "data/expr.hpp"
#include "data/hub_messages.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace orv::app {

namespace {

// One symbol or formula: the examples read as two, never as a list to type.
constexpr std::string_view kQueryHint = "Symbol or formula, e.g. AAPL or BTCUSDT/ETHUSDT";
// The values 0 to 2 are the SymbolTarget numbers that symbol_search_body casts to and from, and
// the same number indexes kPlacementNotes, so the options, the notes and the enum must keep one
// order.
constexpr SegmentOption kPlacementOptions[] = {{0, "Same % scale"}, {1, "New price scale"}, {2, "New pane"}};
constexpr std::string_view kPlacementNotes[] = {"Percent change, on the chart's scale",
                                                "Over the chart, with its own scale", "In a pane of its own, below"};

// Carries data through ImGui's UserData pointer: a cursor position to set goes in, and the cursor
// in code points comes out, valid only when has_cursor is true.
struct QueryBoxCallback {
    std::optional<std::size_t>* cursor_request;
    std::size_t cursor = 0;
    bool has_cursor = false;
};

std::size_t chars_before(const char* text, int byte) {
    return base::count_code_points(std::string_view(text, std::size_t(std::max(byte, 0))));
}

// The reverse of chars_before, stopping at the end of the text when chars is too large. In "é/B"
// character 2 is byte 3, because "é" takes two bytes in UTF-8.
int byte_of_char(const char* text, int len, std::size_t chars) {
    std::string_view s(text, std::size_t(len));
    std::size_t pos = 0;
    for (std::size_t i = 0; i < chars && pos < s.size(); ++i) base::next_code_point(s, pos);
    return int(pos);
}

int query_box_callback(ImGuiInputTextCallbackData* data) {
    auto* cb = static_cast<QueryBoxCallback*>(data->UserData);
    if (data->EventFlag == ImGuiInputTextFlags_CallbackEdit) {
        // A text of ASCII only is shown in upper case; any other text stays as typed.
        const std::string_view text(data->Buf, std::size_t(data->BufTextLen));
        // One byte of 0x80 or more leaves the whole text alone. The change of case is done in
        // place and keeps the length, so byte positions in the buffer stay valid.
        if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            for (int i = 0; i < data->BufTextLen; ++i)
                if (data->Buf[i] >= 'a' && data->Buf[i] <= 'z') data->Buf[i] = char(data->Buf[i] - 'a' + 'A');
            // ImGui takes over a changed buffer only when this flag is set.
            data->BufDirty = true;
        }
        return 0;
    }
    if (cb->cursor_request->has_value()) {
        const int at = byte_of_char(data->Buf, data->BufTextLen, **cb->cursor_request);
        // ImGui counts in bytes while the request counts code points, hence the conversion. Both
        // selection ends are put at the cursor so that nothing stays selected for the next typed
        // character to replace.
        data->CursorPos = data->SelectionStart = data->SelectionEnd = at;
        cb->cursor = **cb->cursor_request;
        // A request is used once; left in place it would pin the cursor on every later call.
        cb->cursor_request->reset();
    } else {
        cb->cursor = chars_before(data->Buf, data->CursorPos);
    }
    cb->has_cursor = true;
    return 0;
}

void query_box(SymbolDialog& d, DialogEnv& env) {
    const ImGuiID id = ImGui::GetID("##symbol-query");
    // Focus is asked for whenever the box is not active, so typing goes back to the query after a
    // click elsewhere. The first time, the cursor is requested at the end of a query that was
    // already filled in.
    if (ImGui::GetActiveID() != id) {
        ImGui::SetKeyboardFocusHere();
        if (!d.initialized) {
            d.cursor_request = base::count_code_points(d.query);
            d.initialized = true;
        }
    }
    // ImGui edits a copy with 256 spare bytes, one of them for the terminator. The room is renewed
    // from the current query on each call, so the query has no fixed total length here.
    std::string buffer = d.query;
    buffer.resize(d.query.size() + 256);
    QueryBoxCallback cb{&d.cursor_request};
    ImGui::PushFont(env.fonts.get(FontSpec{FontFamily::Proportional, 15.0f}));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {10.0f, 8.0f});
    ImGui::SetNextItemWidth(-1.0f);
    const std::string hint(kQueryHint);
    ImGui::InputTextWithHint("##symbol-query", hint.c_str(), buffer.data(), buffer.size(),
                             ImGuiInputTextFlags_CallbackEdit | ImGuiInputTextFlags_CallbackAlways, &query_box_callback,
                             &cb);
    ImGui::PopStyleVar();
    ImGui::PopFont();
    // Assigning from c_str() stops at the first NUL, which drops the unused padding.
    d.query = buffer.c_str();
    if (cb.has_cursor) d.cursor = cb.cursor;
    else if (d.cursor_request) {
        // The box had no cursor this frame: the request waits, but the term follows it now.
        d.cursor = *d.cursor_request;
    }
}

// The answers the hub sent for this dialog's newest search, and its quotes.
void take_search_answers(SymbolDialog& d, HubEventsState& h) {
    // Only an answer to the newest search is taken; one for an older query is dropped by the reset
    // below. Serial 0 means that no search has been sent yet.
    if (h.search_results && h.search_results->request_id == d.serial && d.serial != 0) {
        d.results = std::move(h.search_results->symbols);
        // partial_serial says that some answer to this search has come, final_serial that no more
        // is awaited. Comparing either with d.serial tells how far the newest search has got.
        d.partial_serial = d.serial;
        if (h.search_results->final) d.final_serial = d.serial;
    }
    h.search_results.reset();
    // Quotes are merged whichever search they belong to, since they are keyed by symbol id and
    // stay useful for later rows.
    for (auto& [id, q] : h.search_quotes) d.quotes[id] = {q.last, q.prev_close};
    h.search_quotes.clear();
}

// Gathers the ids that result_rank may lift: the recent symbols and those of every watchlist, not
// just the active one. Watchlist items that hold something other than a symbol are skipped.
std::unordered_set<std::string> known_symbol_ids(const SymbolSearchContext& cx) {
    std::unordered_set<std::string> ids;
    for (const core::Symbol& s : recent_symbols_list(cx.dialogs, cx.workspace)) ids.insert(s.id);
    for (const Watchlist& w : cx.watchlists.lists)
        for (const WatchlistItem& item : w.items)
            if (const auto* s = std::get_if<core::Symbol>(&item)) ids.insert(s->id);
    return ids;
}

void send_search(SymbolDialog& d, const SymbolSearchContext& cx, const QueryTerm& t) {
    // The serial goes up before anything is sent, so from here on answers to the previous search
    // no longer match. The shared last_search_serial only ever rises.
    ++d.serial;
    cx.dialogs.last_search_serial = std::max(cx.dialogs.last_search_serial, d.serial);
    cx.hub_state.search_request_id = d.serial;
    if (cx.hub) cx.hub->requests.send(data::req::SearchSymbols{search_text(d.query, t), d.serial});
}

void peek_quotes(SymbolDialog& d, const SymbolSearchContext& cx, const std::vector<ResultRow>& rows, double now) {
    // Waits until the newest search has some answer, and leaves more than 0.25 between two
    // requests. The time is stamped only when something is requested, so calls that find nothing
    // wanted do not delay the next one.
    if (d.partial_serial != d.serial || !(now - d.last_peek > 0.25)) return;
    std::vector<const core::Symbol*> found;
    for (const ResultRow& r : rows)
        if (r.kind == ResultRow::Kind::Found) found.push_back(&r.symbol);
    std::vector<core::Symbol> wanted = quote_peek_candidates(
        found, d.peeked, [&](std::string_view id) { return cx.hub_state.live_quotes.contains(std::string(id)); });
    if (wanted.empty()) return;
    d.last_peek = now;
    // The ids are noted before the list is moved into the request, and are passed back in as
    // d.peeked the next time candidates are picked.
    for (const core::Symbol& s : wanted) d.peeked.insert(s.id);
    if (cx.hub) cx.hub->requests.send(data::req::PeekQuotes{std::move(wanted), d.serial});
}

}  // namespace

// Works in a fixed order: answers, keys, query box, a new search if needed, rows, selection,
// drawing, then Enter and clicks. Row indexes are therefore used only against the rows built in
// the same call. Putting a symbol into a formula returns false and keeps the dialog open.
bool symbol_search_body(core::StoreWrite can_write, SymbolDialog& d, const SymbolSearchContext& cx, DialogEnv& env,
                        SymbolSearchOut& result) {
    take_search_answers(d, cx.hub_state);
    const ListKeys keys = take_list_keys("##symbol-keys");
    if (keys.tab || keys.shift_tab) {
        d.filter = cycle_asset_filter(d.filter, keys.tab ? 1 : -1);
        d.selected = 0;
    }

    query_box(d, env);
    dialog_space(6.0f);
    const float rows_top = ImGui::GetCursorPosY();
    // Only targets 0 to 2 are placements on the chart; for other targets the strip and its note
    // are left out and placement_rows_h comes out as 0.
    if (static_cast<std::uint8_t>(d.target) <= 2) {
        std::uint8_t placement = static_cast<std::uint8_t>(d.target);
        place_widget(env, "symbol-placement", [&](WidgetUi& w) {
            segmented_control(w, env.palette, placement, kPlacementOptions, "symbol-placement");
            return Rect{w.cursor(), w.cursor()};
        });
        d.target = static_cast<SymbolTarget>(placement);
        dialog_text(env, {FontFamily::Proportional, 12.0f}, env.palette[kFaintText], kPlacementNotes[placement]);
        dialog_space(4.0f);
    }
    d.placement_rows_h = ImGui::GetCursorPosY() - rows_top;
    // The strip edits a copy, so a click that really changes the class can be told apart and only
    // then sends the selection back to the first row.
    std::uint8_t filter = d.filter;
    SegmentOption filters[std::size(kAssetFilters)];
    for (std::size_t i = 0; i < std::size(kAssetFilters); ++i)
        filters[i] = {kAssetFilters[i].value, kAssetFilters[i].label};
    place_widget(env, "symbol-filter", [&](WidgetUi& w) {
        segmented_control(w, env.palette, filter, filters, "symbol-filter");
        return Rect{w.cursor(), w.cursor()};
    });
    if (filter != d.filter) {
        d.filter = filter;
        d.selected = 0;
    }
    dialog_space(6.0f);

    const QueryTerm term = query_term(d.query, d.cursor);
    const std::string key = search_key(d.query, term);
    // The key holds the query and the term at the cursor, so moving the cursor in "AAPL/MSFT" from
    // one name to the other searches again with the text unchanged. The asset class is not part of
    // it, as filtering happens on the answers already held.
    if (!d.last_key || *d.last_key != key) {
        d.last_key = key;
        d.enter_pending = false;
        send_search(d, cx, term);
        // Row 0 of a formula is normally the formula itself, so an unfinished term starts on row
        // 1, the first symbol to insert. An empty term, or one with a colon, starts on row 0.
        d.selected = term.formula && !term.term.empty() && term.term.find(':') == std::string::npos ? 1 : 0;
        d.navigated = false;
        // Covers expressions that query_term does not split into terms. The resolved symbol is
        // shown at once and the search marked final, so Enter need not wait for the hub.
        if (!term.formula && !term.plain_slash && data::is_symbol_expression(d.query)) {
            const std::vector<core::Symbol> known = core::popular_symbols();
            if (auto resolved = data::resolve_symbol_expression(d.query, known)) {
                d.results = {std::move(*resolved)};
                d.final_serial = d.serial;
            }
        }
    }

    std::optional<core::Symbol> formula_symbol;
    if (term.formula) {
        const std::vector<core::Symbol> known = core::popular_symbols();
        formula_symbol = data::resolve_symbol_expression(d.query, known);
    }
    const std::vector<core::Symbol>& recent = recent_symbols_list(cx.dialogs, cx.workspace);
    // Known ids are collected only for a query with text, because a blank one is not ranked.
    const std::vector<ResultRow> rows =
        build_result_rows(d, term, formula_symbol, recent,
                          base::trim(d.query).empty() ? std::unordered_set<std::string>{} : known_symbol_ids(cx));
    const std::size_t n = rows.size();

    // Selection.
    bool waiting = false;
    const bool term_open = !term.term.empty() && term.term.find(':') == std::string::npos;
    // When the final answer holds a ticker equal to the term, the term is complete and the
    // selection moves to the formula row. With "AAPL/MSFT" and MSFT found, Enter then opens the
    // formula instead of inserting MSFT. Once the user has moved with the arrows, this no longer
    // happens.
    if (term.formula && !d.navigated && d.final_serial == d.serial && n > 0 &&
        rows[0].kind == ResultRow::Kind::Formula) {
        const bool complete = std::any_of(d.results.begin(), d.results.end(), [&](const core::Symbol& s) {
            return core::symbol_ticker(s.id) == term.term;
        });
        if (complete) d.selected = 0;
    }
    // While the answer is awaited, the selection may point past the end: row 1 is kept even if
    // only the formula row exists yet. Otherwise it is held within the rows.
    if (term.formula && !d.navigated && d.final_serial != d.serial && term_open) waiting = true;
    else if (d.selected >= n) d.selected = n == 0 ? 0 : n - 1;
    // An arrow key ends the wait, so the row the user moved to counts from now on.
    if (keys.up) {
        d.selected = d.selected == 0 ? 0 : d.selected - 1;
        d.navigated = true;
        waiting = false;
    }
    if (keys.down) {
        if (d.selected + 1 < n) ++d.selected;
        d.navigated = true;
        waiting = false;
    }

    const SymbolRowsOut out =
        symbol_search_results(env, {cx.logos, cx.watchlists, cx.hub_state}, rows, d.selected, d.quotes,
                              d.target != SymbolTarget::AddToWatchlist, search_text(d.query, term),
                              keys.up || keys.down, d.query.find(',') != std::string::npos);

    // Enter, waiting and choosing.
    const double now = env.ui.now();
    const bool formula_selected = !waiting && d.selected < n && rows[d.selected].kind == ResultRow::Kind::Formula;
    // A selected formula row needs no answer. Other rows need the final answer, or a partial one
    // once a full second has passed since Enter: pressed at 10.0 with a partial answer at 10.3,
    // the choice is made at 11.0.
    const bool ready = formula_selected || d.final_serial == d.serial ||
                       (d.enter_pending && d.partial_serial == d.serial && now - d.enter_time >= 1.0);
    std::optional<std::size_t> chosen;
    if (keys.enter) {
        if (!base::trim(d.query).empty() && !ready) {
            // Only the first press starts the clock; pressing Enter again does not lengthen the
            // wait. A blank query never waits and picks from the rows as they are.
            if (!d.enter_pending) d.enter_time = now;
            d.enter_pending = true;
        } else if (d.selected < n) {
            chosen = d.selected;
        }
    } else if (ready && d.enter_pending && d.selected < n) {
        chosen = d.selected;
    }
    // Without input there may be no next frame, so one is asked for to notice when the second has
    // passed.
    if (!ready && d.enter_pending) env.ui.request_repaint_after(0.1);
    // Cleared after the choice above, which still needs it. If the final answer brought no rows,
    // the waiting Enter ends here and cannot open something later.
    if (d.final_serial == d.serial) d.enter_pending = false;
    // A click in this frame wins over Enter.
    if (out.chosen) chosen = out.chosen;

    peek_quotes(d, cx, rows, now);

    std::optional<std::size_t> star = out.star;
    if (keys.shift_enter && d.selected < n) star = d.selected;
    if (star && *star < n) {
        const ResultRow& r = rows[*star];
        if (r.kind == ResultRow::Kind::Found && !r.insert && d.target != SymbolTarget::AddToWatchlist)
            result.toggle_star = r.symbol;
    }

    if (!chosen || *chosen >= n) return false;
    const ResultRow& row = rows[*chosen];
    if (row.kind == ResultRow::Kind::Found && row.insert) {
        // The full id replaces just the term, with the rest kept around it. In "AAPL/MS", choosing
        // an id "X:MSFT" gives "AAPL/X:MSFT" with the cursor at 5 + 6 = 11. The colon then marks
        // the term as complete, so the next call selects row 0 and Enter opens the formula.
        d.query = term.prefix + row.symbol.id + term.suffix;
        d.cursor_request = base::count_code_points(term.prefix) + base::count_code_points(row.symbol.id);
        // The box takes the new text when it is focused again next frame.
        ImGui::ClearActiveID();
        return false;
    }
    remember_recent_symbol(can_write, cx.dialogs, cx.workspace, row.symbol);
    result.chosen = SymbolChoice{row.symbol, d.target};
    return true;
}

}  // namespace orv::app
