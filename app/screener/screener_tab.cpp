/*
 * Draws the screener tab afresh in each call and returns the symbol whose row was clicked. The
 * setup is loaded first, then the control bar, the filter strip and the results table are laid out
 * downwards, with the strip's height deciding where the table begins. Controls write straight into
 * the shared setup, and a later poll saves what changed. A run or a symbol to open is only noted
 * while drawing and acted on at the end. The table reads its rows through two caches in the UI
 * memory, one for filtering and sorting and one for the order held under the pointer.
 */
#include "app/screener/screener_tab.hpp"
#include "core/symbol_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/watchlists/watchlists_state.hpp"
#include "app/lab/lab_presets.hpp"
#include "app/motion.hpp"
#include "app/screener/screen_table.hpp"
#include "app/screener/screener_app.hpp"
#include "app/screener/screen_state.hpp"
#include "app/scripting/chart_scripts.hpp"
#include "core/scripts_tree.hpp"
#include "app/widgets/drop_down.hpp"
#include "app/widgets/menu_popup.hpp"
#include "app/ui/icons.hpp"
#include "app/widgets/buttons.hpp"
#include "app/widgets/colour_rules.hpp"
#include "app/widgets/drag_field.hpp"
#include "app/widgets/held_order.hpp"
#include "app/widgets/number_text.hpp"
#include "app/widgets/scroll_area.hpp"
#include "app/widgets/sort_orders.hpp"
#include "app/widgets/widget_ui.hpp"
#include "base/text.hpp"
#include "series/builtins/catalog.hpp"

namespace orv::app {
namespace {

// The interval menu is built in this order, and the picked index is used directly to look up the
// entry here.
constexpr std::string_view kIntervals[] = {"15m", "1h", "4h", "1D", "1W"};
constexpr std::string_view kNoScript = "No script";
constexpr std::string_view kRunLabel = "Run";
constexpr std::string_view kRunTooltip = "Fetch and measure every symbol";
constexpr std::string_view kAddFilter = "Add filter";
constexpr std::string_view kRemoveFilter = "Remove filter";
constexpr std::string_view kPlotTooltip = "Which plot to show (0 is the first)";
constexpr std::string_view kPlotFallback = "Plot";
constexpr std::string_view kSymbolHeader = "Symbol";
constexpr std::string_view kNoneMatch = "No symbol matches the filters.";
constexpr std::string_view kNoneListed = "No symbols in this universe.";
constexpr std::string_view kNotRunYet = "Press Run to measure every symbol of the universe.";
constexpr float kRowH = 24.0f;
constexpr float kSymbolW = 130.0f;
constexpr float kRowsHandleRoom = 10.0f;  // the strip the rows' scroll handle takes
constexpr FontSpec kHeaderFont{FontFamily::Medium, 12.0f};
constexpr FontSpec kTickerFont{FontFamily::Medium, 12.5f};
constexpr FontSpec kCellFont{FontFamily::Proportional, 12.5f};
constexpr FontSpec kNoteFont{FontFamily::Proportional, 12.0f};
constexpr FontSpec kEmptyNoteFont{FontFamily::Proportional, 15.0f};
constexpr FontSpec kEmptyGlyphFont{FontFamily::Proportional, 34.0f};

// One entry of a drop-down's list: a choice, or a separator line.
struct DropEntry {
    std::string label;
    bool selected = false;
    bool separator = false;
};

// A drop-down whose closed text is given; the index of the entry picked, if any.
std::optional<std::size_t> drop_down(PanelEnv& env, Rect box, WidgetId id, std::string_view closed,
                                     const std::vector<DropEntry>& entries, float max_height = 320.0f) {
    const Response r = interact(box, id, Sense::Click);
    if (r.hovered) set_cursor(Cursor::PointingHand);
    const float h = animate_value(env.ui, id ^ 0x5c5cu, r.hovered ? 1.0f : 0.0f, kHoverSeconds);
    // The click is handled before the box is painted and the popup is run, so both already see the
    // menu's new state in this frame.
    if (r.clicked) toggle_menu(env.ui, id, box);
    paint_drop_down_box(env.painter, env.palette, box, closed, h, menu_open(env.ui, id));
    std::optional<std::size_t> picked;
    // The popup is at least 160 wide, so the menu of a 60-wide box such as the interval's still
    // has room for its labels.
    menu_popup(env.ui, env.fonts, env.palette, id, std::max(box.width(), 160.0f), false, [&](MenuBody& m) {
        menu_scroll_region(m, derived_id(id, "list"), max_height, [&](MenuBody& list) {
            // The returned index counts separators as well, though a separator itself can't be
            // picked. A caller has to subtract the ones that stand before its entry.
            for (std::size_t i = 0; i < entries.size(); ++i) {
                if (entries[i].separator) {
                    paint_menu_separator(list.env.painter, list.env.palette, list.row(9.0f));
                    continue;
                }
                const Rect row = list.row(kMenuRowHeight);
                if (menu_item(list.env, row, derived_id(id, fmt::format("{}", i)), {}, entries[i].label, {},
                              entries[i].selected)
                        .clicked) {
                    picked = i;
                    list.close = true;
                }
            }
        });
    });
    return picked;
}

// A number changed by dragging sideways, or typed after one click.
bool drag_number(PanelEnv& env, Rect box, std::string_view key, double& value, double step, std::string_view text,
                 std::string_view tooltip = {}) {
    return drag_number_field(env.ui, env.fonts, env.painter, env.palette, box, key, value, DragRule{step},
                             DragFieldLook{text, kCellFont, tooltip});
}

// A built-in id the catalogue doesn't know is shown as the id itself, so a stored setup still says
// what it names.
std::string script_label(const ScreenScript& script) {
    const std::string glyph = icon::text(icon::kFunction);
    if (const auto* b = std::get_if<ScreenScriptBuiltin>(&script)) {
        const auto* e = series::find_builtin(b->id);
        return button_text(glyph, e ? e->short_name : b->id);
    }
    if (const auto* p = std::get_if<ScreenScriptPine>(&script)) return button_text(glyph, p->file);
    return button_text(glyph, kNoScript);
}

// What was clicked during drawing. It is carried out only once the whole tab is drawn.
struct TabActions {
    bool run = false;
    std::optional<core::Symbol> open;
};

void run_bar(const ScreenerContext& cx, PanelEnv& env, Rect row, TabActions& out) {
    // A reference, so a pick below changes the live setup at once, and the filter strip and the
    // table drawn later in the same frame already see it.
    ScreenSetup& setup = cx.screener.setup;
    WidgetUi ui(env.ui, env.painter, row, widget_id("screener-bar"));
    ui.begin_row(28.0f);
    // Universe: the presets, a separator, the watchlists.
    {
        const auto presets = lab_symbol_presets();
        std::vector<DropEntry> entries;
        const auto* preset = std::get_if<PresetUniverse>(&setup.universe);
        const auto* list = std::get_if<WatchlistUniverse>(&setup.universe);
        for (const auto& p : presets) entries.push_back({p.name, preset && preset->name == p.name});
        // An empty label with the third member set makes a separator. It takes an index of its own
        // in the list.
        entries.push_back({{}, false, true});
        for (const auto& w : cx.watchlists.lists)
            entries.push_back({button_text(icon::text(icon::kListBullets), w.name), list && list->id == w.id});
        const Rect box = ui.allocate({170.0f, 28.0f});
        // A menu staged under this name is opened against this box before drop_down runs, so that
        // the popup finds it open in the same frame.
        if (take_staged_menu(env.ui, "screener-universe")) open_menu(env.ui, ui.id("universe"), box);
        if (auto i = drop_down(env, box, ui.id("universe"), preset_display_name(setup, cx.watchlists), entries)) {
            // With 3 presets, indices 0 to 2 are presets, 3 is the separator, and index 4 gives 4
            // - 3 - 1 = 0, the first watchlist. The preset is stored by name and the watchlist by
            // id.
            if (*i < presets.size()) setup.universe = PresetUniverse{presets[*i].name};
            else setup.universe = WatchlistUniverse{cx.watchlists.lists[*i - presets.size() - 1].id};
        }
    }
    {
        std::vector<DropEntry> entries;
        // A stored interval that isn't in the list is still shown as the closed text, with no
        // entry marked.
        for (auto tf : kIntervals) entries.push_back({std::string(tf), setup.tf == tf});
        if (auto i = drop_down(env, ui.allocate({60.0f, 28.0f}), ui.id("interval"), setup.tf, entries))
            setup.tf = std::string(kIntervals[*i]);
    }
    {
        std::vector<DropEntry> entries{{std::string(kNoScript), !has_script_column(setup)}};
        std::vector<std::string> pine_files;
        const WidgetId script_id = ui.id("script");
        // The folder is listed once each time the menu opens, not in every frame it shows.
        const WidgetId listed_id = ui.id("script-files");
        // The files are needed only while the menu is open. When it is closed the list stays
        // empty, and the closed text comes from the setup alone.
        if (cx.chart_scripts && menu_open(env.ui, script_id)) {
            if (const auto* listed = env.ui.memory().find<std::vector<std::string>>(listed_id)) {
                pine_files = *listed;
            } else {
                // Other files in the folder are passed over; only names ending in .pine are
                // offered.
                for (auto& f : core::walk_scripts_folder(cx.chart_scripts->folder).files)
                    if (f.ends_with(".pine")) pine_files.push_back(std::move(f));
                env.ui.memory().put(listed_id, pine_files);
            }
        } else {
            // Forgetting the list while the menu is closed makes the next opening read the folder
            // again, so files added or removed since then show up.
            env.ui.memory().forget<std::vector<std::string>>(listed_id);
        }
        const auto* pine = std::get_if<ScreenScriptPine>(&setup.script);
        const auto* builtin = std::get_if<ScreenScriptBuiltin>(&setup.script);
        if (!pine_files.empty()) {
            entries.push_back({{}, false, true});
            for (const auto& f : pine_files) entries.push_back({f, pine && pine->file == f});
        }
        entries.push_back({{}, false, true});
        std::vector<const series::BuiltinEntry*> builtins;
        // An entry without plots has no value to put in a column, so it is left out.
        for (const auto& e : series::builtin_catalog())
            if (!e.plots.empty()) {
                builtins.push_back(&e);
                entries.push_back({e.name, builtin && builtin->id == e.id});
            }
        if (auto i =
                drop_down(env, ui.allocate({180.0f, 28.0f}), script_id, script_label(setup.script), entries, 360.0f)) {
            const std::size_t pine_first = pine_files.empty() ? 1 : 2;
            const std::size_t builtin_first = pine_first + pine_files.size() + (pine_files.empty() ? 0 : 1);
            if (*i == 0) setup.script = ScreenScriptNone{};
            else if (*i >= builtin_first) setup.script = ScreenScriptBuiltin{builtins[*i - builtin_first]->id, 0};
            else setup.script = ScreenScriptPine{pine_files[*i - pine_first], 0};
        }
    }
    // The plot chooser.
    if (auto* b = std::get_if<ScreenScriptBuiltin>(&setup.script)) {
        // The chooser appears only when there is a choice to make: an unknown id or a script with
        // a single plot gets none.
        const auto* e = series::find_builtin(b->id);
        if (e && e->plots.size() >= 2) {
            std::vector<DropEntry> entries;
            for (std::size_t i = 0; i < e->plots.size(); ++i) entries.push_back({e->plots[i].title, i == b->plot});
            // A stored plot number may lie past the end of the script's plots. The bounds check
            // keeps it from being used as an index; the box then shows the fallback text and no
            // entry is marked.
            const std::string closed = b->plot < e->plots.size() ? e->plots[b->plot].title : std::string(kPlotFallback);
            if (auto i = drop_down(env, ui.allocate({110.0f, 28.0f}), ui.id("plot"), closed, entries)) b->plot = *i;
        }
    } else if (auto* p = std::get_if<ScreenScriptPine>(&setup.script)) {
        // A script file's plots aren't looked up here, so the plot is chosen by number and not by
        // title. The value is rounded and held to 0 to 63 before it becomes unsigned: -1.3 rounds
        // to -1 and is stored as 0, and 70 is stored as 63.
        double v = double(p->plot);
        if (drag_number(env, ui.allocate({70.0f, 24.0f}), "screener-pine-plot", v, 0.1, fmt::format("plot {}", p->plot),
                        kPlotTooltip))
            p->plot = std::uint64_t(std::clamp(std::round(v), 0.0, 63.0));
    }
    // A field that refuses its text holds the run back.
    const bool may_run = !number_refused(env.ui);
    const Response run =
        action_button(ui, env.palette, "run", ActionKind::Primary, may_run, icon::text(icon::kReplayPlay), kRunLabel);
    hover_text(run, kRunTooltip);
    // The click only sets a flag. The run starts after the table is drawn, with the setup as the
    // filter strip left it.
    if (run.clicked && may_run) out.run = true;
    const Vec2 s = env.painter.text_size(kNoteFont, cx.screener.status);
    env.painter.text({ui.cursor().x + 6.0f, row.min.y + (28.0f - s.y) * 0.5f}, kNoteFont, env.palette[kFaintText],
                     cx.screener.status);
    ui.end_row();
}

// Indexed by the value of ScreenOp, and the picked index is cast back to it, so the names must
// stay in the order of the enum.
constexpr std::string_view kScreenOpNames[] = {"above", "below"};

// Returns the strip's height.
float filter_strip(ScreenerState& screener, PanelEnv& env, Rect area) {
    // The live filters of the setup. An edit here already counts for the table drawn after the
    // strip.
    auto& filters = screener.setup.filters;
    std::optional<std::size_t> remove;
    float x = area.min.x, y = area.min.y;
    // Field, comparison, value and remove button, with three gaps of 6 between them and 6 of
    // padding at both ends: 278 + 18 + 12 = 308. The steps of cx below must add up to the same
    // width.
    const float chip_w = 110 + 64 + 80 + 24 + 3 * 6 + 12, chip_h = 28;
    // A line whose value field refuses its text leaves room for the field's
    // line under it before the next line or the table.
    float below = 0.0f;
    // Goes one past the last filter: that extra pass places the add button, which wraps like a
    // chip, and leaves the loop.
    for (std::size_t i = 0; i <= filters.size(); ++i) {
        const bool add = i == filters.size();
        const float w = add ? 120.0f : chip_w;
        // In an area 700 wide, two chips take the line up to 622 and the next item starts at 628;
        // the add button would end at 748, so it moves to a new line. The second test keeps an
        // item that is wider than the area on the line it starts, which would otherwise leave an
        // empty line above it.
        if (x + w > area.max.x && x > area.min.x) {
            x = area.min.x;
            y += chip_h + 6 + below;
            below = 0.0f;
        }
        if (add) {
            WidgetUi ui(env.ui, env.painter, Rect{{x, y}, {x + w, y + chip_h}}, widget_id("flt-add"));
            if (action_button(ui, env.palette, "add-filter", ActionKind::Secondary, true, icon::text(icon::kFilterAdd),
                              kAddFilter)
                    .clicked)
                filters.push_back(Filter{ScreenField::Change, ScreenOp::Above, 0});
            break;
        }
        // The reference holds for the whole pass because the list isn't resized until the filters
        // are drawn.
        Filter& f = filters[i];
        const Rect chip{{x, y}, {x + w, y + chip_h}};
        env.painter.rect_filled(chip, env.palette[kFloating], 6.0f);
        float cx = x + 6;
        std::vector<DropEntry> fields;
        // The entries follow the enum's values from 0 up, with no separators, so the picked index
        // is itself the field.
        for (std::size_t k = 0; k < kScreenFieldCount; ++k)
            fields.push_back({std::string(screen_field_label(ScreenField(k))), ScreenField(k) == f.field});
        // The ids are made from the filter's position. After a removal, the filters behind it take
        // over the ids of the places they move into.
        if (auto k = drop_down(env, Rect{{cx, y + 2}, {cx + 110, y + chip_h - 2}}, widget_id("flt-field", int(i)),
                               screen_field_label(f.field), fields))
            f.field = ScreenField(*k);
        cx += 116;
        std::vector<DropEntry> ops{{std::string(kScreenOpNames[0]), f.op == ScreenOp::Above},
                                   {std::string(kScreenOpNames[1]), f.op == ScreenOp::Below}};
        if (auto k = drop_down(env, Rect{{cx, y + 2}, {cx + 64, y + chip_h - 2}}, widget_id("flt-op", int(i)),
                               kScreenOpNames[std::size_t(f.op)], ops))
            f.op = ScreenOp(*k);
        cx += 70;
        // The field edits a copy, so a result that isn't finite leaves the filter's value as it
        // was.
        double v = f.value;
        const std::string value_key = fmt::format("screener-flt-value-{}", i);
        if (drag_number(env, Rect{{cx, y + 3}, {cx + 80, y + chip_h - 3}}, value_key, v, 0.1,
                        drag_edit_text(f.value)) &&
            std::isfinite(v))
            f.value = v;
        // Set and not added up, because the fields of one line share the room beneath it: two
        // refusing fields need no more than one.
        if (drag_field_refusing(env.ui, value_key)) below = kDragRefusedRoom;
        cx += 86;
        WidgetEnv w_env = env.widgets();
        if (icon_button(w_env, Rect{{cx, y + 2}, {cx + 24, y + chip_h - 2}}, widget_id("flt-remove", int(i)),
                        icon::text(icon::kX), kRemoveFilter, false)
                .clicked)
            remove = i;
        x += w + 6;
    }
    // Removed only after the loop, since erasing inside it would shift the filters still to be
    // drawn under their indices.
    if (remove) filters.erase(filters.begin() + std::ptrdiff_t(*remove));
    // One line gives 28 and two give 28 + 6 + 28 = 62, plus the room under the last line if a
    // field there refuses its text.
    return y + chip_h + below - area.min.y;
}

// The listed rows, filtered and sorted again only when the rows, the filters
// or the order change: a frame formats and paints the rows in view only.
struct ListedRows {
    std::uint64_t revision = 0;
    // The address and size of the source rows are part of the key, because the pointers in rows
    // lead into that storage and must not be used once it has been replaced.
    const ScreenRow* data = nullptr;
    std::size_t size = 0;
    std::vector<Filter> filters;
    ScreenSort sort;
    // Pointers into the screener's own rows, not copies. They hold only as long as that storage
    // stays where it is.
    std::vector<const ScreenRow*> rows;
    std::uint64_t version = 0;  // one for each listing made this run
};

// The count of listings made, kept for the whole run so that no two have one version.
struct ListedVersions {
    std::uint64_t made = 0;
};

// Returns the kept listing when everything it was made from is unchanged; otherwise filters and
// sorts again and stores the result under a new version. The reference leads into the UI memory.
const ListedRows& listed_rows(UiMemory& memory, const ScreenerState& s) {
    const WidgetId id = widget_id("screener-listed");
    const ListedRows* kept = memory.find<ListedRows>(id);
    // All five parts have to match. Filters and sort are compared by value, so an edit made
    // earlier in this frame is noticed without anyone reporting it.
    if (kept && kept->revision == s.rows_revision && kept->data == s.rows.data() && kept->size == s.rows.size() &&
        kept->filters == s.setup.filters && kept->sort == s.sort)
        return *kept;
    const WidgetId versions_id = widget_id("screener-listed-versions");
    const ListedVersions* versions = memory.find<ListedVersions>(versions_id);
    // Counting starts at 1, so the 0 of a default ShownRows matches no listing.
    const std::uint64_t version = (versions ? versions->made : 0) + 1;
    // The counter is stored apart from the listing. If the listing is dropped and made anew, it
    // still gets a higher version, and shown rows made from the old one aren't taken for current.
    memory.put_kept(versions_id, ListedVersions{version});
    return memory.put(id, ListedRows{.revision = s.rows_revision,
                                     .data = s.rows.data(),
                                     .size = s.rows.size(),
                                     .filters = s.setup.filters,
                                     .sort = s.sort,
                                     .rows = listed_screen_rows(s.rows, s.setup.filters, s.sort),
                                     .version = version});
}

// The listed rows in the order shown: held while the pointer is over the
// table, and worked out again only when the listing or the pointer's being
// over the table changes, so that a frame costs the rows in view alone.
struct ShownRows {
    std::uint64_t version = 0;
    std::vector<const ScreenRow*> rows;
};

// Builds on listed_rows and adds the held order. The rows themselves come from the current listing
// whenever it changes, so only their order is held and no pointer from an earlier listing is kept.
const std::vector<const ScreenRow*>& shown_rows(UiContext& ui, const ScreenerState& s, Rect area) {
    const ListedRows& listed = listed_rows(ui.memory(), s);
    const WidgetId order_id = widget_id("screener-order");
    const WidgetId shown_id = widget_id("screener-shown");
    // Packs column and direction into one number, with the direction in the lowest bit: column 3
    // gives 7 when descending and 6 when ascending. Any change of sort thus gives a different
    // token.
    const std::uint64_t sort_token = (std::uint64_t(s.sort.column) << 1) | std::uint64_t(s.sort.descending);
    const ShownRows* shown = ui.memory().find<ShownRows>(shown_id);
    // The version is tested first. The stored rows are returned only if they come from this
    // listing and the held order has nothing to change.
    if (shown && shown->version == listed.version &&
        row_order_unchanged(ui, order_id, area, sort_token, listed.version))
        return shown->rows;
    // A copy, because the order is changed in place and the kept listing has to stay as it was
    // sorted.
    std::vector<const ScreenRow*> rows = listed.rows;
    // Rows are matched by symbol id and not by address, as the addresses may differ after a new
    // listing while the symbols are the same.
    keep_row_order(
        ui, order_id, area, sort_token, rows, [](const ScreenRow* r) { return r->symbol.id; }, listed.version);
    return ui.memory().put(shown_id, ShownRows{listed.version, std::move(rows)}).rows;
}

void results_table(ScreenerState& s, PanelEnv& env, Rect area, TabActions& out) {
    const auto columns = shown_screen_columns(s.setup);
    // The columns keep clear of the rows' scroll handle at the right edge.
    const float w = float(screen_column_width(area.width() - kRowsHandleRoom, columns.size()));
    // Uses the same parts as the width worked out above. Six columns of 90 give 130 + 540 + 10 =
    // 680, and the table scrolls sideways if the area is narrower.
    const float line_w = kSymbolW + w * float(columns.size()) + kRowsHandleRoom;
    const std::vector<const ScreenRow*>& rows = shown_rows(env.ui, s, area);
    // Counts the header as a row; the vertical scroll takes it off again, because the header stays
    // in place. Ten rows give 264 here and 240 there.
    const float content_h = kRowH * float(rows.size() + 1);
    // The sideways scroll comes first, since whether it can move decides how much height the body
    // has left.
    ScrollView hs = scroll_area(env.ui, widget_id("screener-h"), area, line_w, ScrollAxis::Horizontal);
    // Rows stop above the sideways scroll handle when there is one.
    const float handle_room = hs.max_offset > 0.0f ? 10.0f : 0.0f;
    const Rect body{{area.min.x, area.min.y + kRowH}, {area.max.x, area.max.y - handle_room}};
    ScrollView vs = scroll_area(env.ui, widget_id("screener-v"), body, content_h - kRowH, ScrollAxis::Vertical);
    // The origin of everything that scrolls sideways. The Symbol texts are placed from area.min.x
    // instead and so stay put.
    const float x0 = area.min.x - hs.offset;
    // The Symbol column stays in place; the others scroll sideways beneath its edge.
    const float frozen = area.min.x + kSymbolW;
    Painter& p = env.painter;
    const ThemePalette& pal = env.palette;
    ClipScope clip_area(p, area);
    // Header.
    {
        const Vec2 ts = p.text_size(kHeaderFont, kSymbolHeader);
        p.text({area.min.x + 6, area.min.y + (kRowH - ts.y) * 0.5f}, kHeaderFont, pal[kFaintText], kSymbolHeader);
        // Cuts off the headers that slide under the Symbol column. The Symbol header is drawn
        // before this clip, which would hide it.
        p.push_clip({{frozen, area.min.y}, area.max});
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const Rect cell{{x0 + kSymbolW + w * float(i), area.min.y},
                            {x0 + kSymbolW + w * float(i + 1), area.min.y + kRowH}};
            // Scrolled by 100 with columns of 90, the first cell runs from 30 to 120 and is wholly
            // hidden behind the 130 of the Symbol column, so it is neither drawn nor clickable.
            if (cell.max.x <= frozen) continue;
            const bool sorted = s.sort.column == columns[i];
            const std::string label = sorted_header_text(screen_column_label(s.setup, columns[i]),
                                                         sorted ? std::optional(s.sort.descending) : std::nullopt);
            // Only the uncovered part takes clicks. In the same example the second cell runs from
            // 120 to 210 and reacts from 130 on.
            const Rect open{{std::max(cell.min.x, frozen), cell.min.y}, cell.max};
            const Response r = interact(open, widget_id("screener-head", int(i)), Sense::Click);
            if (r.hovered) set_cursor(Cursor::PointingHand);
            if (r.clicked) {
                // A second click on the sorted column turns the order round, and a new column
                // starts descending. The rows were fetched before the header, so the new order
                // shows in the next frame.
                if (sorted) s.sort.descending = !s.sort.descending;
                else s.sort = {columns[i], true};
            }
            const Vec2 ls = p.text_size(kHeaderFont, label);
            p.text({cell.max.x - 6 - ls.x, cell.min.y + (kRowH - ls.y) * 0.5f}, kHeaderFont,
                   pal[sorted ? kAccent : kFaintText], label);
        }
        p.pop_clip();
    }
    ClipScope clip_body(p, body);
    // An empty table says why, so it doesn't read as broken or still loading.
    // It is placed for the room the table has: in a tall one (a maximised
    // panel on a large screen) in its middle, larger, under the Run button's
    // glyph before the first run; in a short one on its first row.
    if (rows.empty()) {
        // The order of the tests matters: before the first run the table is empty whatever the
        // universe or the filters are. After it, no rows at all means an empty universe, and rows
        // that exist but aren't listed were filtered out.
        const std::string_view note = s.run == 0 ? kNotRunYet : s.rows.empty() ? kNoneListed : kNoneMatch;
        const std::string glyph = s.run == 0 ? icon::text(icon::kReplayPlay) : std::string();
        const bool roomy = body.height() >= 200.0f;
        const FontSpec font = roomy ? kEmptyNoteFont : kNoteFont;
        const Vec2 ns = p.text_size(font, note);
        // Stays zero without a glyph, which also drops the gap of 8 below it and leaves the note
        // centred by itself.
        const Vec2 gs = roomy && !glyph.empty() ? p.text_size(kEmptyGlyphFont, glyph) : Vec2{};
        if (!roomy) {
            p.text({area.min.x + 6, body.min.y + (kRowH - ns.y) * 0.5f}, font, pal[kFaintText], note);
        } else {
            // With a glyph 40 high and a note 18 high the block is 66. In a body 400 high it
            // starts at 167, and the note, set against the block's lower end, at 215.
            const float block = gs.y + (gs.y > 0.0f ? 8.0f : 0.0f) + ns.y;
            const float top = std::max(body.min.y + 6.0f, body.center().y - block * 0.5f);
            const float mid = (area.min.x + area.max.x) * 0.5f;
            if (gs.y > 0.0f) p.text({mid - gs.x * 0.5f, top}, kEmptyGlyphFont, pal[kFaintText], glyph);
            p.text({std::max(area.min.x + 6.0f, mid - ns.x * 0.5f), top + block - ns.y}, font, pal[kWeakText], note);
        }
    }
    const float tint = pal.dark ? 0.075f : 0.06f;
    // Begins at the first row in view: an offset of 60 gives 60 / 24 = 2, and that row starts at
    // -12, partly cut off. A negative offset is raised to 0 first, as it couldn't be converted to
    // an index.
    for (std::size_t k = std::size_t(std::max(vs.offset, 0.0f) / kRowH); k < rows.size(); ++k) {
        const ScreenRow& row = *rows[k];
        const Rect line{{x0, body.min.y - vs.offset + kRowH * float(k)},
                        {x0 + line_w, body.min.y - vs.offset + kRowH * float(k + 1)}};
        // The rows run downwards, so the first one below the body ends the loop and the rest cost
        // nothing.
        if (line.min.y > body.max.y) break;
        if (line.max.y < body.min.y) continue;
        const Response r = interact(line, widget_id("screener-row", int(k)), Sense::Click);
        if (r.hovered) p.rect_filled(line, fade(pal[kStrongText], tint), 4.0f);
        const std::string_view id = row.symbol.id;
        const std::string ticker(core::symbol_ticker(id));
        const Vec2 ts = p.text_size(kTickerFont, ticker);
        // Drawn before the clip at the Symbol column's edge is set, and at a fixed x, so it stays
        // visible however far the row is scrolled sideways.
        p.text({area.min.x + 6, line.min.y + (kRowH - ts.y) * 0.5f}, kTickerFont, pal[kStrongText], ticker);
        p.push_clip({{frozen, body.min.y}, body.max});
        // An error takes precedence over values, and a row with neither an error nor a result
        // shows an ellipsis while it waits.
        if (row.error) {
            // A row has room for one line, so the message is cut at the first line break, along
            // with the carriage return of a Windows line ending. Text without a break is kept
            // whole, and the full message appears on hover.
            std::string first = row.error->substr(0, row.error->find('\n'));
            if (!first.empty() && first.back() == '\r') first.pop_back();
            const Vec2 es = p.text_size(kNoteFont, first);
            p.text({line.min.x + kSymbolW, line.min.y + (kRowH - es.y) * 0.5f}, kNoteFont, pal[kFaintText], first);
            hover_text(r, *row.error);
        } else if (row.done) {
            for (std::size_t i = 0; i < columns.size(); ++i) {
                const ScreenCell cell = format_screen_value(row, columns[i]);
                const Rgba colour = cell.tone == ScreenTone::Up     ? pal[kUp]
                                    : cell.tone == ScreenTone::Down ? pal[kDown]
                                                                    : pal[kStrongText];
                const Vec2 cs = p.text_size(kCellFont, cell.text);
                p.text({line.min.x + kSymbolW + w * float(i + 1) - 6 - cs.x, line.min.y + (kRowH - cs.y) * 0.5f},
                       kCellFont, colour, cell.text);
            }
        } else {
            const Vec2 ls = p.text_size(kNoteFont, "\u2026");
            p.text({line.min.x + kSymbolW, line.min.y + (kRowH - ls.y) * 0.5f}, kNoteFont, pal[kFaintText], "\u2026");
        }
        p.pop_clip();
        // The symbol is copied out, so the result doesn't depend on the row still existing when
        // the caller uses it.
        if (r.clicked) out.open = row.symbol;
    }
    // Both clips end before the scroll handles are painted, because the sideways handle lies in
    // the strip kept free below the body. They are closed in the reverse of the order they were
    // opened.
    clip_body.end();
    clip_area.end();
    scroll_handle_drag(env.ui, vs);
    paint_scroll_handle(p, pal, vs);
    scroll_handle_drag(env.ui, hs);
    paint_scroll_handle(p, pal, hs);
}

}  // namespace

// Returns the symbol of a row clicked in this frame, or nothing. Opening it is left to the caller.
std::optional<core::Symbol> screener_tab(core::StoreWrite can_write, const ScreenerContext& cx, PanelEnv& env,
                                         Rect region) {
    poll_screener(can_write, cx);  // the setup is loaded before the controls show it
    TabActions actions;
    run_bar(cx, env, Rect{region.min, {region.max.x, region.min.y + 28.0f}}, actions);
    const float top = region.min.y + 28.0f + 4.0f;
    const float strip = filter_strip(cx.screener, env, Rect{{region.min.x, top}, region.max});
    const Rect table{{region.min.x, top + strip + 6.0f}, region.max};
    // With no room for more than the header row the table is left out altogether, while the
    // controls above keep working.
    if (table.height() > kRowH) results_table(cx.screener, env, table, actions);
    // Comes after the table, which draws through pointers into the screener's rows; a run started
    // earlier could change those rows under it.
    if (actions.run) screener_start_run(can_write, cx);
    return std::move(actions.open);
}

}  // namespace orv::app
