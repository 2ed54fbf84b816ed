// The window arrangement's structured text.
#include "app/arrangement_text.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "app/window/window_store.hpp"
#include "base/diag.hpp"
#include "base/json_read.hpp"
#include "base/struct_text.hpp"
#include "base/json_write.hpp"
#include "base/unreadable.hpp"

namespace orv::app {
namespace {

constexpr std::string_view widget_names[] = {"Watchlist", "Alerts", "ObjectTree",    "Hotlists", "Dom",
                                             "Calendar",  "News",   "Notifications", "Claude"};
constexpr std::string_view bottom_tab_names[] = {"Screener", "Seasonality", "Indices", "Editor",
                                                 "Report",   "Lab",         "Paper",   "AlertLog"};

void write_f32(std::string& out, float v) {
    if (std::isnan(v)) out += std::signbit(v) ? "-NaN" : "NaN";
    else out += base::json::display_float32(v);  // "inf" and "-inf" for infinities
}

template <class E>
void write_name(std::string& out, E e) {
    out += base::json::enum_name(e);
}

template <class E>
void write_option(std::string& out, const std::optional<E>& v) {
    if (!v) {
        out += "None";
        return;
    }
    out += "Some(";
    write_name(out, *v);
    out += ')';
}

void write_bool(std::string& out, bool v) { out += v ? "true" : "false"; }

bool read_pairs(base::StructTextReader& r, std::vector<std::pair<ToolGroup, DrawTool>>& out) {
    out.clear();
    if (!r.expect('[') || !r.enter()) return false;
    bool ok = r.items_until(']', [&] {
        std::pair<ToolGroup, DrawTool> p;
        if (!r.expect('(') || !r.enter() || !r.read_enum(p.first) || !r.expect(',') || !r.read_enum(p.second))
            return false;
        r.eat(',');
        if (!r.expect(')')) return false;
        r.leave();
        out.push_back(p);
        return true;
    });
    if (!ok) return false;
    r.leave();
    return true;
}

// The fields in the order they are written.
constexpr std::string_view field_names[] = {"widget",      "widget_w", "tab",          "panel_h",       "tool",
                                            "group_tools", "magnet",   "stay_drawing", "lock_drawings", "hide_drawings",
                                            "panel_max",   "toolbar",  "overview"};

// A size in points; one no window can have (negative, infinite, not a
// number, beyond the float range) leaves the field at its default.
bool read_size(base::StructTextReader& r, std::string_view key, float& field, std::vector<std::string>* fallbacks) {
    float v = 0;
    if (!r.read_f32(v)) return false;
    if (std::isfinite(v) && v >= 0) field = v;
    else if (fallbacks) fallbacks->push_back(fmt::format("{} {} is out of range; {} is used", key, v, field));
    return true;
}

bool read_field(base::StructTextReader& r, std::size_t index, Arrangement& a, std::vector<std::string>* fallbacks) {
    switch (index) {
        case 0: return r.read_option(a.widget);
        case 1: return read_size(r, "widget_w", a.widget_w, fallbacks);
        case 2: return r.read_option(a.tab);
        case 3: return read_size(r, "panel_h", a.panel_h, fallbacks);
        case 4: return r.read_enum(a.tool);
        case 5: return read_pairs(r, a.group_tools);
        case 6: return r.read_bool(a.magnet);
        case 7: return r.read_bool(a.stay_drawing);
        case 8: return r.read_bool(a.lock_drawings);
        case 9: return r.read_bool(a.hide_drawings);
        case 10: return r.read_bool(a.panel_max);
        case 11: return r.read_bool(a.toolbar);
        default: return r.read_bool(a.overview);
    }
}

void write_field(std::string& out, std::size_t index, const Arrangement& a) {
    switch (index) {
        case 0: return write_option(out, a.widget);
        case 1: return write_f32(out, a.widget_w);
        case 2: return write_option(out, a.tab);
        case 3: return write_f32(out, a.panel_h);
        case 4: return write_name(out, a.tool);
        case 5:
            out += '[';
            for (std::size_t i = 0; i < a.group_tools.size(); ++i) {
                if (i) out += ',';
                out += '(';
                write_name(out, a.group_tools[i].first);
                out += ',';
                write_name(out, a.group_tools[i].second);
                out += ')';
            }
            out += ']';
            return;
        case 6: return write_bool(out, a.magnet);
        case 7: return write_bool(out, a.stay_drawing);
        case 8: return write_bool(out, a.lock_drawings);
        case 9: return write_bool(out, a.hide_drawings);
        case 10: return write_bool(out, a.panel_max);
        case 11: return write_bool(out, a.toolbar);
        default: return write_bool(out, a.overview);
    }
}

}  // namespace

std::span<const std::string_view> variant_names(Widget) { return widget_names; }
std::span<const std::string_view> variant_names(BottomTab) { return bottom_tab_names; }

std::string arrangement_to_text(const Arrangement& a) {
    std::string out;
    for (std::size_t i = 0; i < std::size(field_names); ++i) {
        out += i ? ',' : '(';
        out += field_names[i];
        out += ':';
        write_field(out, i, a);
    }
    out += ')';
    return out;
}

base::Result<Arrangement> read_arrangement(std::string_view text, std::vector<std::string>* fallbacks) {
    base::StructTextReader r(text);
    Arrangement a;
    auto failed = [&] { return base::fail(r.error()); };
    if (r.peek() != '(') {
        std::string_view name;
        if (!r.ident(name)) return failed();
        if (name != "Arrangement") {
            r.fail("expected `Arrangement`");
            return failed();
        }
    }
    if (!r.expect('(') || !r.enter()) return failed();
    std::uint32_t seen = 0;
    bool ok = r.items_until(')', [&] {
        std::string_view key;
        if (!r.ident(key) || !r.expect(':')) return false;
        std::size_t i = 0;
        while (i < std::size(field_names) && field_names[i] != key) ++i;
        if (i == std::size(field_names)) return r.skip_value();
        if (seen >> i & 1) return r.fail(fmt::format("duplicate field `{}`", key));
        seen |= 1u << i;
        return read_field(r, i, a, fallbacks);
    });
    if (!ok) return failed();
    if (!r.at_end()) {
        r.fail("trailing characters");
        return failed();
    }
    return a;
}

Arrangement load_arrangement(WindowStore& store) {
    const auto stored = store.get(kArrangementKey);
    std::vector<std::string> fallbacks;
    auto loaded = base::load_or(
        stored ? std::optional<std::string_view>(*stored) : std::nullopt,
        [&](std::string_view text) { return read_arrangement(text, &fallbacks); }, Arrangement{});
    for (const auto& f : fallbacks) base::write_log_line(kWindowLogTag, fmt::format("{}: {}", kArrangementKey, f));
    if (loaded.unreadable) {
        // Kept before anything is saved: the exit save writes the defaults under the key.
        const auto aside = base::set_aside_key(kArrangementKey);
        if (store.get(aside) != loaded.unreadable->text) store.set(aside, loaded.unreadable->text);
        base::log_unreadable(kWindowLogTag, kArrangementKey, *loaded.unreadable);
    }
    return std::move(loaded.value);
}

}  // namespace orv::app
