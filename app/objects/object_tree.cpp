#include "app/objects/object_tree.hpp"

#include "app/chart_slot.hpp"
#include "app/chart/view/drawing_delete.hpp"
#include "app/chart/mod/drawing_tools.hpp"
#include "app/chart/mod/studies.hpp"
#include "app/chart/ui/pane.hpp"
#include "app/format.hpp"
#include "app/widgets/bar_widgets.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/widgets/scroll_area.hpp"
#include "app/ui/icons.hpp"
#include "base/text.hpp"
#include "core/symbol_text.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

namespace orv::app {

namespace {

constexpr std::string_view kObjectTreeHeading = "OBJECT TREE";
constexpr std::string_view kDataWindowHeading = "DATA WINDOW";
constexpr std::string_view kNothingYet = "Nothing on the chart yet";
constexpr std::string_view kMovePointer = "Move the pointer over the chart.";
constexpr std::string_view kTreeRemoveTip = "Remove";
constexpr std::string_view kTreeSettingsTip = "Settings";
constexpr FontSpec kTreeHeadingFont{FontFamily::Semibold, 11.0f};
constexpr FontSpec kTreeSubheadingFont{FontFamily::Medium, 13.0f};
constexpr FontSpec kTreeRowFont{FontFamily::Proportional, 13.0f};
constexpr FontSpec kTreeStudyTitleFont{FontFamily::Medium, 12.5f};
constexpr float kTreeRow = 26.0f;
constexpr float kTreeButton = 24.0f;

// The panel's surface: rows from the top of its area.
struct TreeLayout {
    PanelEnv& env;
    Rect area;
    float y;
    Rect visible;  // rows scrolled out of it take no clicks

    // A row partly scrolled out is shown but reacts only to a pointer inside the panel.
    bool reacts(Rect r) const {
        return r.max.y > visible.min.y && r.min.y < visible.max.y &&
               (!pointer_known() || visible.contains(pointer_position()));
    }

    Rect row(float height) {
        const Rect r{{area.min.x, y}, {area.max.x, y + height}};
        y += height;
        return r;
    }
    void text(Rect r, FontSpec font, Rgba colour, std::string_view s, std::string_view hover = {}) {
        const std::string fitted = ellipsize_text(PainterTextMeasure(env.painter, font), r.width(), s);
        const Vec2 size = env.painter.text_size(font, fitted);
        env.painter.text({r.min.x, r.center().y - size.y * 0.5f}, font, colour, fitted);
        if (!hover.empty() && fitted != s && reacts(r)) {
            const Response resp = interact(r, widget_id(hover), Sense::Hover);
            hover_text(resp, hover);
        }
    }
};

// A glyph button of a row, placed from the right edge leftwards.
bool tree_row_button(TreeLayout& t, float& right, Rect row, std::string_view name, std::uint64_t id, char32_t glyph,
                     std::string_view tip) {
    const Rect r{{right - kTreeButton, row.center().y - kTreeButton * 0.5f},
                 {right, row.center().y + kTreeButton * 0.5f}};
    right -= kTreeButton + 2.0f;
    WidgetEnv w = t.env.widgets();
    return icon_button(w, r, widget_id(name, int(id)), icon::text(glyph), tip, false).clicked && t.reacts(r);
}

void tree_study_rows(ChartSlot& slot, TreeLayout& t, ObjectTreeRequests& req, std::vector<PaneAction>& out) {
    Chart& chart = slot.chart;
    const ThemePalette& p = t.env.palette;
    for (StudyEntry& s : chart.studies) {
        const Rect row = t.row(kTreeRow);
        float right = row.max.x;
        if (tree_row_button(t, right, row, "ot-study-remove", s.id, icon::kX, kTreeRemoveTip)) req.remove_study = s.id;
        if (tree_row_button(t, right, row, "ot-study-settings", s.id, icon::kGear, kTreeSettingsTip))
            req.study_settings = s.id;
        if (tree_row_button(t, right, row, "ot-study-eye", s.id, s.visible ? icon::kEye : icon::kEyeSlash, {}))
            s.visible = !s.visible;
        const std::string title = study_title(s, true);
        t.text({row.min, {right - 4.0f, row.max.y}}, kTreeRowFont, p[kStrongText],
               icon::text(icon::kFunction) + "  " + title, title);
    }
    if (req.remove_study) remove_study(chart, *req.remove_study);
    if (req.study_settings) out.push_back({PaneActionKind::OpenStudySettings, *req.study_settings});
}

void tree_drawing_rows(ChartSlot& slot, TreeLayout& t, ObjectTreeRequests& req) {
    Chart& chart = slot.chart;
    ChartUiState& state = slot.ui;
    const ThemePalette& p = t.env.palette;
    for (Drawing& d : chart.drawings) {
        const Rect row = t.row(kTreeRow);
        float right = row.max.x;
        if (tree_row_button(t, right, row, "ot-drawing-remove", d.id, icon::kX, kTreeRemoveTip))
            req.remove_drawing = d.id;
        if (tree_row_button(t, right, row, "ot-drawing-lock", d.id,
                            d.locked ? icon::kLockSimple : icon::kLockSimpleOpen, {})) {
            d.locked = !d.locked;
            req.drawings_changed = true;
        }
        if (tree_row_button(t, right, row, "ot-drawing-eye", d.id, d.hidden ? icon::kEyeSlash : icon::kEye, {})) {
            d.hidden = !d.hidden;
            req.drawings_changed = true;
        }
        const Rect label{row.min, {right - 4.0f, row.max.y}};
        const bool selected = state.selected_drawing == d.id;
        t.text(label, kTreeRowFont, selected ? p[kAccent] : p[kStrongText],
               icon::text(drawing_tool_icon(d.tool)) + "  " + std::string(drawing_tool_label(d.tool)));
        const Response click = interact(label, widget_id("ot-drawing", int(d.id)), Sense::Click);
        if (click.hovered) set_cursor(Cursor::PointingHand);
        if (click.clicked && t.reacts(label)) req.select_drawing = d.id;
    }
    if (req.drawings_changed) ++chart.drawings_revision;
    if (req.select_drawing) state.selected_drawing = req.select_drawing;
    if (req.remove_drawing)
        (void)delete_drawings(chart, state, std::span<const std::uint64_t>(&*req.remove_drawing, 1));
}

// One line of the data window: the gap before a study, its title, or a value with its name.
struct DataRow {
    enum class Kind : std::uint8_t { Gap, Title, Value };
    Kind kind;
    std::string name;
    std::string value;
};

// The data window's pitches: its own, and the tight one a bar's values take
// when at its own they would run past the panel's foot.
struct DataPitch {
    float gap, title, value;
    float of(DataRow::Kind k) const {
        return k == DataRow::Kind::Gap ? gap : k == DataRow::Kind::Title ? title : value;
    }
};
constexpr DataPitch kDataPitch{4.0f, 20.0f, 22.0f};
constexpr DataPitch kDataPitchTight{2.0f, 17.0f, 17.0f};
constexpr float kDataColumnLeast = 120.0f;
constexpr float kDataColumnGap = 12.0f;
constexpr float kHeadingRow = 20.0f;
constexpr float kFootRoom = 8.0f;

// Where a row of the data window goes: its column and its top below the window's first row.
struct DataPlace {
    std::size_t column = 0;
    float y = 0.0f;
};

// The rows flowed down `columns` columns `room` high, a title kept with the
// row under it and no gap at a column's top; none when they don't fit.
std::optional<std::vector<DataPlace>> flow_data_rows(std::span<const DataRow> rows, const DataPitch& pitch,
                                                     std::size_t columns, float room) {
    std::vector<DataPlace> out;
    out.reserve(rows.size());
    std::size_t column = 0;
    float y = 0.0f;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        float h = pitch.of(rows[i].kind);
        if (rows[i].kind == DataRow::Kind::Gap && y == 0.0f) h = 0.0f;
        const float keep =
            rows[i].kind == DataRow::Kind::Title && i + 1 < rows.size() ? pitch.of(rows[i + 1].kind) : 0.0f;
        if (y > 0.0f && y + h + keep > room) {
            ++column;
            y = 0.0f;
            if (rows[i].kind == DataRow::Kind::Gap) h = 0.0f;
        }
        if (column >= columns || h + keep > room) return std::nullopt;
        out.push_back({column, y});
        y += h;
    }
    return out;
}

void tree_value_row(TreeLayout& t, Rect row, std::string_view name, const std::string& value) {
    const ThemePalette& p = t.env.palette;
    const Vec2 size = t.env.painter.text_size(kTreeRowFont, value);
    t.env.painter.text({row.max.x - size.x, row.center().y - size.y * 0.5f}, kTreeRowFont, p[kStrongText], value);
    t.text({row.min, {row.max.x - size.x - 8.0f, row.max.y}}, kTreeRowFont, p[kWeakText], name, name);
}

std::string tree_price_text(double v, int decimals) {
    return std::isfinite(v) ? base::fixed_number(v, decimals) : std::string(kMissing);
}

std::vector<DataRow> data_window_rows(const Chart& chart, std::size_t i) {
    std::vector<DataRow> rows;
    auto value = [&](std::string_view name, std::string text) {
        rows.push_back({DataRow::Kind::Value, std::string(name), std::move(text)});
    };
    const int decimals = chart_price_decimals(chart);
    const MarketGroup market = number_style_group(chart.symbol);
    const Bar& bar = chart.bars[i];
    value("Date", format_bar_time(bar.time, chart.tf.unit, chart.display_zone));
    value("Open", tree_price_text(bar.open, decimals));
    value("High", tree_price_text(bar.high, decimals));
    value("Low", tree_price_text(bar.low, decimals));
    value("Close", tree_price_text(bar.close, decimals));
    if (i > 0) value("Change", data_window_change(bar.close, chart.bars[i - 1].close, decimals));
    value("Volume", std::isfinite(bar.volume) ? format_large_number(bar.volume, market) : std::string(kMissing));
    for (const StudyEntry& s : chart.studies) {
        rows.push_back({DataRow::Kind::Gap, {}, {}});
        rows.push_back({DataRow::Kind::Title, study_title(s, true), {}});
        const series::BuiltinEntry* entry = s.instance.entry;
        if (!entry) continue;
        for (std::size_t k = 0; k < entry->plots.size(); ++k) {
            const std::int64_t shift = series::plot_offset(entry->plots, k, s.instance.inputs);
            const std::int64_t at = std::int64_t(i) - shift;
            double v = std::nan("");
            const auto& values = s.instance.outputs.values;
            if (at >= 0 && at < std::int64_t(chart.bars.size()) && k < values.size() &&
                std::size_t(at) < values[k].size())
                v = values[k][std::size_t(at)];
            std::string text(kMissing);
            if (std::isfinite(v)) {
                switch (entry->value_format) {
                    case series::ValueFormat::Price: text = base::fixed_number(v, decimals); break;
                    case series::ValueFormat::Fixed: text = base::fixed_number(v, entry->decimals); break;
                    case series::ValueFormat::Compact: text = format_large_number(v, market); break;
                }
            }
            value(entry->plots[k].title, std::move(text));
        }
    }
    return rows;
}

// The studies' rows (from `first` on) in `columns` columns as even as they
// go: the least column height, found by halving, at which they fit in `room`.
std::optional<std::vector<DataPlace>> even_columns(std::span<const DataRow> rows, const DataPitch& pitch,
                                                   std::size_t columns, float room) {
    if (!flow_data_rows(rows, pitch, columns, room)) return std::nullopt;
    float fits = room, short_of = 0.0f;
    while (fits - short_of > 0.5f) {
        const float mid = (fits + short_of) * 0.5f;
        (flow_data_rows(rows, pitch, columns, mid) ? fits : short_of) = mid;
    }
    return flow_data_rows(rows, pitch, columns, fits);
}

// The values of the bar under the pointer show only while the pointer is
// over the chart, where nothing can scroll this panel: so when they would
// run past its foot at their own pitch, with the object tree scrolled away,
// they take the tight pitch, the bar's own rows across the panel and the
// studies' in as many even columns side by side as need be.
void tree_data_window(const ChartSlot& slot, TreeLayout& t) {
    const Chart& chart = slot.chart;
    const std::optional<std::size_t> hovered = slot.ui.hovered_bar;
    if (!hovered || *hovered >= chart.bars.size()) {
        t.text(t.row(22.0f), kTreeRowFont, t.env.palette[kFaintText], kMovePointer);
        return;
    }
    const std::vector<DataRow> rows = data_window_rows(chart, *hovered);
    const float room = t.visible.height() - kHeadingRow - kFootRoom;
    const float width = t.area.width();
    const std::size_t most =
        std::max<std::size_t>(1, std::size_t((width + kDataColumnGap) / (kDataColumnLeast + kDataColumnGap)));
    // The bar's own rows come before the first study's gap.
    const std::size_t bar_rows = std::size_t(
        std::ranges::find(rows, DataRow::Kind::Gap, [](const DataRow& r) { return r.kind; }) - rows.begin());
    const std::span<const DataRow> studies = std::span(rows).subspan(bar_rows);
    DataPitch pitch = kDataPitch;
    std::size_t columns = 1;
    float studies_top = float(bar_rows) * pitch.value + pitch.gap;
    std::optional<std::vector<DataPlace>> places = flow_data_rows(studies, pitch, 1, room - studies_top);
    for (std::size_t k = 1; !places && k <= most; ++k) {
        pitch = kDataPitchTight;
        columns = k;
        studies_top = float(bar_rows) * pitch.value + pitch.gap;
        places = even_columns(studies, pitch, k, room - studies_top);
    }
    if (!places) {
        columns = 1;
        places = flow_data_rows(studies, pitch, 1, std::numeric_limits<float>::infinity());
    }
    const float top = t.y;
    for (std::size_t i = 0; i < bar_rows; ++i)
        tree_value_row(t,
                       {{t.area.min.x, top + float(i) * pitch.value}, {t.area.max.x, top + float(i + 1) * pitch.value}},
                       rows[i].name, rows[i].value);
    const float column_w = (width - float(columns - 1) * kDataColumnGap) / float(columns);
    float bottom = top + studies_top;
    for (std::size_t i = 0; i < studies.size(); ++i) {
        const DataRow& row = studies[i];
        const DataPlace& at = (*places)[i];
        const float x = t.area.min.x + float(at.column) * (column_w + kDataColumnGap);
        const float y = top + studies_top + at.y;
        const float h = row.kind == DataRow::Kind::Gap && at.y == 0.0f ? 0.0f : pitch.of(row.kind);
        const Rect r{{x, y}, {x + column_w, y + h}};
        bottom = std::max(bottom, r.max.y);
        if (row.kind == DataRow::Kind::Title)
            t.text(r, kTreeStudyTitleFont, t.env.palette[kStrongText], row.name, row.name);
        else if (row.kind == DataRow::Kind::Value) tree_value_row(t, r, row.name, row.value);
    }
    t.y = bottom;
}

}  // namespace

std::string data_window_change(double close, double previous, int decimals) {
    const double change = close - previous;
    const double percent = (close / previous - 1.0) * 100.0;
    std::string out = std::isfinite(change) ? base::fixed_number(change, decimals) : std::string(kMissing);
    out += " (";
    if (std::isfinite(percent)) {
        if (percent > 0.0) out += "+";
        out += base::fixed_number(percent, 2) + "%";
    } else {
        out += kMissing;
    }
    return out + ")";
}

namespace {

// The content's height and where the data window begins in it, as the last
// frame laid them out.
struct TreeExtent {
    float content = 0.0f;
    float data_top = 0.0f;
};

// The offset the panel is shown at. The values of a bar show only while the
// pointer is over the chart, where the wheel cannot scroll this panel: so
// while they show, the panel brings the data window into view itself, as
// little as it must, and the user's own offset comes back when they go.
float shown_offset(const ScrollView& scroll, const TreeExtent& last, bool values) {
    if (!values || scroll.max_offset <= 0.0f) return scroll.offset;
    const float lowest = scroll.max_offset;  // the last row at the panel's foot
    const float highest = std::min(last.data_top, scroll.max_offset);
    return lowest <= highest ? std::clamp(scroll.offset, lowest, highest) : highest;
}

}  // namespace

std::vector<PaneAction> object_tree_panel(ChartSlot& slot, PanelEnv& env, Rect area) {
    const Chart& chart = slot.chart;
    const ThemePalette& p = env.palette;
    const WidgetId extent_id = widget_id("ot-extent");
    const TreeExtent* kept = env.ui.memory().find<TreeExtent>(extent_id);
    const TreeExtent last = kept ? *kept : TreeExtent{area.height(), 0.0f};
    // The panel scrolls with the wheel, and shows its handle, when its rows don't fit.
    ScrollView scroll = scroll_area(env.ui, widget_id("ot-scroll"), area, last.content, ScrollAxis::Vertical);
    const bool values = slot.ui.hovered_bar && *slot.ui.hovered_bar < chart.bars.size();
    scroll.offset = shown_offset(scroll, last, values);
    scroll.handle = scroll_handle_rect(area, last.content, scroll.offset, ScrollAxis::Vertical);
    ClipScope clip_area(env.painter, area);
    TreeLayout t{env,
                 {{area.min.x + 10.0f, area.min.y}, {area.max.x - std::max(10.0f, kScrollHandleRoom), area.max.y}},
                 area.min.y + 8.0f - scroll.offset,
                 area};
    t.text(t.row(20.0f), kTreeHeadingFont, p[kFaintText], kObjectTreeHeading);
    const std::string sub =
        std::string(core::symbol_ticker(chart.symbol.id)) + " \u00B7 " + core::format_timeframe(chart.tf);
    t.text(t.row(22.0f), kTreeSubheadingFont, p[kStrongText], sub);
    if (chart.studies.empty() && chart.drawings.empty()) {
        const Rect icon_row = t.row(44.0f);
        const std::string glyph = icon::text(icon::kStack);
        const FontSpec big{FontFamily::Proportional, 34.0f};
        const Vec2 s = env.painter.text_size(big, glyph);
        env.painter.text({icon_row.center().x - s.x * 0.5f, icon_row.min.y + 4.0f}, big, p[kFaintText], glyph);
        const Rect msg = t.row(24.0f);
        const Vec2 ms = env.painter.text_size({FontFamily::Semibold, 14.0f}, kNothingYet);
        env.painter.text({msg.center().x - ms.x * 0.5f, msg.min.y}, {FontFamily::Semibold, 14.0f}, p[kStrongText],
                         kNothingYet);
    }
    ObjectTreeRequests req;
    std::vector<PaneAction> out;
    tree_study_rows(slot, t, req, out);
    tree_drawing_rows(slot, t, req);
    t.row(12.0f);
    const float data_top = t.y + scroll.offset - area.min.y;
    t.text(t.row(kHeadingRow), kTreeHeadingFont, p[kFaintText], kDataWindowHeading);
    tree_data_window(slot, t);
    env.ui.memory().put(extent_id, TreeExtent{t.y + scroll.offset - area.min.y + kFootRoom, data_top});
    clip_area.end();
    scroll_handle_drag(env.ui, scroll);
    paint_scroll_handle(env.painter, p, scroll);
    return out;
}

}  // namespace orv::app
