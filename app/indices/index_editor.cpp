// The index editor dialog.
#include "app/indices/index_editor.hpp"

#include <algorithm>
#include <optional>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/hub_events_state.hpp"
#include "app/logos/logo_state.hpp"
#include "app/watchlists/watchlists_state.hpp"
#include "data/hub_messages.hpp"
#include "app/widgets/dialog_ui.hpp"
#include "app/indices/custom_index_ops.hpp"
#include "app/indices/index_table.hpp"
#include "app/logos/symbol_logo.hpp"
#include "app/ui/icons.hpp"
#include "app/ui/input.hpp"
#include "app/format.hpp"
#include "app/watchlists/watchlist_rules.hpp"
#include "app/widgets/segmented.hpp"
#include "app/widgets/widget_input.hpp"
#include "base/text.hpp"
#include "core/symbol_text.hpp"

namespace orv::app {

namespace {

using engine::indices::Weighting;

constexpr std::string_view kNameHint = "e.g. Nifty Auto";
constexpr std::string_view kSearchHint = "Search symbols to add";
constexpr std::string_view kNoSymbols = "No symbols yet";
constexpr std::string_view kAddWatchlist = "Add a watchlist";
constexpr std::string_view kRemove = "Remove";
// The most rows ever asked for; the body may grant fewer, and result_rows draws within what it was
// granted.
constexpr std::size_t kShownResults = 6;
// The row height and the spacing are used both to draw the rows and to compute how many fit, so
// both places must go on using these constants.
constexpr float kResultRow = 30.0f;
constexpr float kResultSpacing = 6.0f;  // between two rows
constexpr float kResultsGap = 4.0f;     // above the first

// The numbers are the values of Weighting: index_editor_body casts between the two, so a reordered
// enum has to be matched here.
constexpr SegmentOption kWeightings[] = {{0, "Free float"}, {1, "Full market cap"}, {2, "Equal"}};
constexpr std::pair<std::string_view, std::string_view> kWeightingHelp[] = {
    {"Free float", "Counts only the shares the public can trade, as NSE does."},
    {"Full market cap", "Counts all of a company's shares."},
    {"Equal", "Every stock starts with the same weight."},
};

void caption(DialogEnv& env, std::string_view text) {
    dialog_text(env, {FontFamily::Medium, 12.0f}, env.palette[kWeakText], text);
}

// Starts a search when the trimmed query changed; an empty one empties the results.
void start_search(IndexForm& f, const IndexEditorContext& cx) {
    // Comparing the trimmed text means that a space typed at the end doesn't send the same search
    // again.
    const std::string q(base::trim(f.query));
    if (q == f.last_query) return;
    f.last_query = q;
    // The old position means nothing in a new list, so the highlight returns to the first row.
    f.highlight = 0;
    if (q.empty()) {
        f.results.clear();
        return;
    }
    ++f.searches;
    // The counter belongs to the context and not to the form, so a form opened later doesn't reuse
    // the number of an earlier form's search. It is raised before use, and take_results reads 0 as
    // no search sent yet.
    f.search_serial = ++cx.last_search_serial;
    // Noted before the request goes out, so the hub state already names this search when its
    // answer comes. Without a hub nothing is sent, though the serial still moves on.
    cx.indices.hub_state.search_request_id = f.search_serial;
    if (cx.indices.hub) cx.indices.hub->requests.send(data::req::SearchSymbols{q, f.search_serial});
}

void take_results(IndexForm& f, const IndexEditorContext& cx) {
    auto& r = cx.indices.hub_state.search_results;
    // Only the answer to the latest search is taken. After typing "ta" and then "tata", an answer
    // to the first has an older id and is passed over, and the rows keep their former results
    // until the second arrives.
    if (r && f.search_serial != 0 && r->request_id == f.search_serial) f.results = r->symbols;
}

bool is_member(const IndexForm& f, const core::Symbol& s) {
    // Symbols are the same when their ids are; descriptions and other fields don't matter.
    return std::any_of(f.members.begin(), f.members.end(), [&](const core::Symbol& m) { return m.id == s.id; });
}

// The result rows (at most `room`, in the room of that many); the clicked one.
std::optional<std::size_t> result_rows(DialogEnv& env, LogoState& logos, const IndexForm& f, std::size_t room) {
    // The form is only read while the rows are drawn. The click is given back as a position in
    // f.results, and the caller changes the members afterwards.
    std::optional<std::size_t> picked;
    const std::size_t n = std::min(f.results.size(), room);
    place_widget(env, "index-results", [&](WidgetUi& ui) {
        ui.spacing = kResultSpacing;
        const ThemePalette& p = env.palette;
        Rect all{ui.cursor(), ui.cursor()};
        for (std::size_t i = 0; i < n; ++i) {
            const core::Symbol& s = f.results[i];
            const Rect r = ui.allocate({ui.available_width(), kResultRow});
            all.max = r.max;
            const Response resp = interact_at(ui, r, ui.id("row" + std::to_string(i)), Sense::Click);
            // The keyboard highlight and the pointer share one fill, so two rows can be lit at the
            // same time.
            if (resp.hovered || i == f.highlight) ui.painter().rect_filled(r, index_hover_fill(p), 6.0f);
            pointing_hand_if(resp.hovered);
            paint_symbol_logo(logos, ui.painter(), p.dark, s, r.min.x + 18.0f, r.center().y, 9.0f);
            const FontSpec tf{FontFamily::Medium, 12.5f}, df{FontFamily::Proportional, 12.0f};
            const std::string_view ticker = core::symbol_ticker(s.id);
            ui.painter().text({r.min.x + 34.0f, r.center().y - ui.painter().text_size(tf, ticker).y * 0.5f}, tf,
                              p[kStrongText], ticker);
            // The description starts 110 in from the left, so taking off 230 leaves 120 at the
            // right for the exchange and the mark. In a row 500 wide it gets 270 and ends at 380.
            const std::string desc =
                ellipsize_text(PainterTextMeasure(ui.painter(), df), r.width() - 230.0f, s.description);
            ui.painter().text({r.min.x + 110.0f, r.center().y - ui.painter().text_size(df, desc).y * 0.5f}, df,
                              p[kWeakText], desc);
            const bool member = is_member(f, s);
            const std::string mark = icon::text(member ? icon::kImportDone : icon::kPlus);
            const FontSpec mf{FontFamily::Proportional, 13.0f};
            const Vec2 ms = ui.painter().text_size(mf, mark);
            ui.painter().text({r.max.x - 10.0f - ms.x, r.center().y - ms.y * 0.5f}, mf,
                              member ? p[kAccent] : p[kFaintText], mark);
            const FontSpec ef{FontFamily::Proportional, 11.5f};
            const std::string_view ex = core::symbol_exchange(s.id);
            const Vec2 es = ui.painter().text_size(ef, ex);
            ui.painter().text({r.max.x - 34.0f - es.x, r.center().y - es.y * 0.5f}, ef, p[kFaintText], ex);
            // A click is reported for a row that already carries the member mark too.
            if (resp.clicked) picked = i;
        }
        // The rows' place is kept whole while results come and go, so nothing
        // below them moves under the pointer as a search answers.
        for (std::size_t i = n; i < room; ++i) all.max = ui.allocate({ui.available_width(), kResultRow}).max;
        return all;
    });
    return picked;
}

// The member chips, wrapped into rows; the position whose remove button was clicked.
std::optional<std::size_t> member_chips(DialogEnv& env, LogoState& logos, const IndexForm& f) {
    // Only noted here: the loop is still walking f.members, so the caller erases the member once
    // all chips are drawn.
    std::optional<std::size_t> removed;
    place_widget(env, "index-chips", [&](WidgetUi& ui) {
        const ThemePalette& p = env.palette;
        const FontSpec cf{FontFamily::Medium, 12.0f};
        const Vec2 origin = ui.cursor();
        const float width = ui.available_width();
        float x = origin.x, y = origin.y;
        for (std::size_t i = 0; i < f.members.size(); ++i) {
            const std::string_view ticker = core::symbol_ticker(f.members[i].id);
            // The 58 is 29 for the logo before the ticker and 29 after it, where the remove box
            // takes 20, with 6 before it and 3 behind.
            const float w = ui.painter().text_size(cf, ticker).x + 58.0f;
            // The first test keeps a chip wider than the whole row at the start of its line;
            // without it such a chip would leave an empty line above itself. With a width of 300,
            // a chip of 90 starting at 286 would end at 376, so it moves down a line.
            if (x > origin.x && x + w > origin.x + width) {
                x = origin.x;
                y += 28.0f;
            }
            const Rect chip{{x, y}, {x + w, y + 26.0f}};
            x += w + 6.0f;
            ui.painter().rect_filled(chip, p[kSubtle], 6.0f);
            paint_symbol_logo(logos, ui.painter(), p.dark, f.members[i], chip.min.x + 15.0f, chip.center().y, 8.0f);
            ui.painter().text({chip.min.x + 29.0f, chip.center().y - ui.painter().text_size(cf, ticker).y * 0.5f}, cf,
                              p[kStrongText], ticker);
            hover_text(interact_at(ui, chip, ui.id("chip" + std::to_string(i)), Sense::Hover), f.members[i].id);
            const Vec2 c{chip.max.x - 13.0f, chip.center().y};
            const Rect x_box{{c.x - 10.0f, c.y - 10.0f}, {c.x + 10.0f, c.y + 10.0f}};
            const Response xr = interact_at(ui, x_box, widget_id("index-chip-x", int(i)), Sense::Click);
            pointing_hand_if(xr.hovered);
            hover_text(xr, kRemove);
            if (xr.hovered) ui.painter().rect_filled(x_box, index_hover_fill(p), 4.0f);
            const FontSpec gf{FontFamily::Proportional, 12.0f};
            const std::string glyph = icon::text(icon::kX);
            const Vec2 gs = ui.painter().text_size(gf, glyph);
            ui.painter().text(centred_text_pos(x_box, gs), gf, xr.hovered ? p[kStrongText] : p[kFaintText], glyph);
            if (xr.clicked) removed = i;
        }
        // The last line's y plus one chip height, so the space taken grows with each wrapped line.
        return Rect{origin, {origin.x + width, y + 26.0f}};
    });
    return removed;
}

void weighting_heading(DialogEnv& env) {
    caption(env, "Weighting");
    ImGui::SameLine();
    dialog_text(env, {FontFamily::Proportional, 12.0f}, env.palette[kFaintText], icon::text(icon::kLegendInfo));
    // ImGui wants EndTooltip only after a BeginTooltip that returned true, so both the call and
    // its end stay inside this condition.
    if (ImGui::IsItemHovered() && ImGui::BeginTooltip()) {
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 270.0f);
        for (std::size_t i = 0; i < std::size(kWeightingHelp); ++i) {
            if (i) ImGui::Dummy({1.0f, 8.0f});
            dialog_text(env, {FontFamily::Semibold, 12.5f}, env.palette[kStrongText], kWeightingHelp[i].first);
            dialog_text(env, {FontFamily::Proportional, 12.0f}, env.palette[kWeakText], kWeightingHelp[i].second, true);
        }
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
}

}  // namespace

// A null definition means a new index. The body later tells the two cases apart by whether the
// form has a ticker.
IndexDialogFrame index_editor_dialog(const engine::indices::IndexDef* def) {
    IndexDialogFrame frame;
    frame.existing = def != nullptr;
    frame.form = index_editor_form(def);
    return frame;
}

// Runs once per frame and returns true when the dialog is to close. Keys are handled before the
// search field is drawn, results are taken before a new search starts, and an edit to the members
// shows in the chips drawn after it.
bool index_editor_body(core::StoreWrite can_write, IndexForm& f, const IndexEditorContext& cx, DialogEnv& env) {
    bool close = false;
    dialog_header(env, f.ticker ? kEditIndexTitle : kNewIndexTitle, close);
    dialog_rule(env);
    caption(env, "Name");
    // The name takes the keyboard only in the first frame of a new index. Asking for it in every
    // frame would pull the focus back from the search field.
    const bool focus_name = !f.focused && !f.ticker;
    f.focused = true;
    dialog_text_field("index-name", kNameHint, f.name, -1.0f, focus_name);
    dialog_space(10.0f);

    caption(env, "Symbols");
    // "Add a watchlist" stands at the right of the caption but comes after the
    // search field for Tab, so that Tab from the name goes where the symbols
    // are typed and an Enter there never picks a whole list.
    std::optional<ImVec2> watchlist_at;
    if (!cx.watchlists.lists.empty()) {
        ImGui::SameLine();
        push_right(170.0f);
        watchlist_at = ImGui::GetCursorScreenPos();
        ImGui::Dummy({170.0f, ImGui::GetFrameHeight()});  // its room on the caption's line
    }
    // Six result rows while the window has room for them under the dialog's
    // top, fewer when it has not (the dialog keeps its top as it grows).
    const bool searching = !base::trim(f.query).empty();
    // The rows' part: the space above them and their rows, each item with the toolkit's spacing under it.
    constexpr float kStep = kResultRow + kResultSpacing;
    // The space around the rows, less the spacing that a step counts after the last row. With an
    // item spacing of 6 this is 4 + 12 - 6 = 10, so six rows ask for 10 + 6 x 36 = 226.
    const float above = kResultsGap + 2.0f * ImGui::GetStyle().ItemSpacing.y - kResultSpacing;
    const float rows_h = dialog_part_height(
        env, "index-results", searching ? above + float(kShownResults) * kStep : 0.0f, above + kStep, kStep);
    // Turns the granted height back into whole rows: 226 gives 6, and 120 gives 110 / 36, so 3.
    // The 0.01 keeps a quotient rounded to just under 6 from being cut to 5, and the maximum stops
    // a negative number, as when no search is on, from being cast to an unsigned type.
    const auto room = std::size_t(std::max(0.0f, (rows_h - above) / kStep + 0.01f));
    // Up, Down and Enter move through the results and never reach the field.
    const std::size_t n = std::min(f.results.size(), room);
    // The false turns key repeat off, so one press moves the highlight by one row.
    const bool down = ImGui::IsKeyPressed(ImGuiKey_DownArrow, false), up = ImGui::IsKeyPressed(ImGuiKey_UpArrow, false);
    const bool enter = ImGui::IsKeyPressed(ImGuiKey_Enter, false) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false);
    // Stops at the last row that is shown, not the last result: with three rows the highlight
    // stays at 2. With none it goes to 0, which also avoids the wrap of n - 1.
    if (down) f.highlight = std::min(f.highlight + 1, n > 0 ? n - 1 : 0);
    if (up && f.highlight > 0) --f.highlight;
    const std::string hint = icon::text(icon::kMagnifier) + "  " + std::string(kSearchHint);
    // Must be the id that dialog_text_field gives the search field, taken in the same ImGui id
    // scope, or the test for the active field below never matches.
    const ImGuiID search_id = ImGui::GetID("##index-search");
    bool added = false;
    if (enter && searching && ImGui::GetActiveID() == search_id) {
        // Enter in a search belongs to the search: it adds the highlighted
        // result, or with none does nothing; it never saves the index, and the
        // field keeps the keys for the next symbol.
        for (const ImGuiKey k : {ImGuiKey_Enter, ImGuiKey_KeypadEnter})
            ImGui::SetKeyOwner(k, search_id, ImGuiInputFlags_LockThisFrame);
        take_dialog_enter(env.ui);
        // The highlight can lie past the rows when there are no results or fewer than before;
        // Enter then adds nothing.
        if (f.highlight < n) {
            add_form_member(f, f.results[f.highlight]);
            added = true;
        }
    }
    dialog_text_field("index-search", hint, f.query, -1.0f, false);
    if (added) {
        // Emptied for the next symbol: a field that holds the keys keeps its
        // own text, so it lets them go and takes them again next frame, from
        // the emptied query.
        f.query.clear();
        ImGui::ClearActiveID();
        // The -1 means the widget submitted just before, so no other widget may come between the
        // search field and this call.
        ImGui::SetKeyboardFocusHere(-1);
    }
    if (watchlist_at) {
        // The drop-down is drawn back up on the caption's line, so the present position is saved
        // here and restored afterwards; the rest of the dialog then goes on below the search
        // field.
        const ImVec2 below = ImGui::GetCursorScreenPos();
        ImGui::SetCursorScreenPos(*watchlist_at);
        std::vector<std::string> names;
        for (const auto& w : cx.watchlists.lists) names.push_back(w.name);
        const std::string face = icon::text(icon::kListBullets) + "  " + std::string(kAddWatchlist);
        // The names are listed in the order of the watchlists, so the chosen position also finds
        // the list. Its symbols are added one at a time through add_form_member, like a single
        // pick.
        if (const auto chosen = drop_down(env, "index-watchlist", 170.0f, face, names, std::nullopt))
            for (core::Symbol& s : watchlist_symbols(cx.watchlists.lists[*chosen].items))
                add_form_member(f, std::move(s));
        ImGui::SetCursorScreenPos(below);
    }
    // An answer is taken before start_search can raise the serial; the other way round, one that
    // arrived in the same frame as a keystroke would be passed over. Both follow the key handling,
    // so Enter acts on the results the user saw in the previous frame.
    take_results(f, cx);
    start_search(f, cx);
    if (!base::trim(f.query).empty() && room > 0) {
        dialog_space(kResultsGap);
        // Unlike Enter, a click leaves the query and the rows as they are, so several results can
        // be picked in a row.
        if (const auto picked = result_rows(env, cx.logos, f, room)) add_form_member(f, f.results[*picked]);
    }
    dialog_space(8.0f);
    if (f.members.empty()) {
        dialog_text(env, {FontFamily::Proportional, 12.5f}, env.palette[kFaintText], kNoSymbols);
    } else if (const auto removed = member_chips(env, cx.logos, f)) {
        f.members.erase(f.members.begin() + std::ptrdiff_t(*removed));
    }
    dialog_space(12.0f);
    weighting_heading(env);
    // The control edits a plain number, so the weighting is copied out here and written back after
    // it.
    std::uint8_t w = static_cast<std::uint8_t>(f.weighting);
    place_widget(env, "index-weighting", [&](WidgetUi& ui) {
        const Vec2 start = ui.cursor();
        segmented_control(ui, env.palette, w, kWeightings, "index-weighting");
        return Rect{start, {start.x + 1.0f, ui.cursor().y}};
    });
    // Keeps the number within the three options before the cast, so anything above 2 becomes the
    // last one.
    f.weighting = static_cast<Weighting>(std::min<std::uint8_t>(w, 2));
    // A failed save sets the error further down, after this place has been drawn, so the text
    // shows from the next frame.
    if (!f.error.empty()) {
        dialog_space(6.0f);
        dialog_text(env, {FontFamily::Proportional, 12.5f}, env.palette[kDown], f.error, true);
    }
    dialog_space(16.0f);

    if (f.ticker) {
        // Deleting takes two clicks: the first only sets confirm_delete, which changes the label
        // in the next frame, and the second deletes.
        const std::string label = f.confirm_delete ? "Delete for good" : "Delete";
        if (dialog_button(env, ActionKind::Danger, true, icon::text(icon::kTrash) + "  " + label)) {
            if (f.confirm_delete) {
                delete_custom_index(can_write, cx.indices, *f.ticker);
                // Returns at once, since f.ticker now names a deleted index and the Save button
                // below must not act on it.
                return true;
            }
            f.confirm_delete = true;
        }
        same_line();
    }
    // Measures both buttons and the gap of 8 between them, so the labels here must match those
    // drawn below for the pair to end at the right edge.
    push_right(dialog_button_width(env, "Cancel") + 8.0f + dialog_button_width(env, f.ticker ? "Save" : "Create"));
    if (dialog_button(env, ActionKind::Secondary, true, "Cancel")) return true;
    same_line();
    const bool complete = index_form_complete(f);
    // The completeness test is repeated next to the click, so an incomplete form isn't saved even
    // if the disabled button were to report one.
    if (dialog_button(env, ActionKind::Primary, complete, f.ticker ? "Save" : "Create") && complete) {
        // The ticker decides the kind of write: without one the form makes a new index, with one
        // it changes that index. On failure the dialog stays open and shows the message.
        auto saved = upsert_custom_index(can_write, cx.indices, f.ticker, f.name, f.members, f.weighting);
        if (saved) return true;
        f.error = saved.error().message;
    }
    // The header's close request is honoured only here, after the whole frame has been drawn.
    return close;
}

}  // namespace orv::app
