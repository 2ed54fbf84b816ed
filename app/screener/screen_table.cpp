/*
 * Turns the rows of a run into what the results table shows: headers, filtered and sorted row
 * pointers, column widths and cell texts. Filters, sorting and formatting fetch a number through
 * one lookup that gives NaN for a missing value, so a missing column and a column that holds NaN
 * behave alike. Nothing here changes a row or keeps state between calls.
 */
#include "app/screener/screen_table.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/format.hpp"
#include "app/widgets/sort_orders.hpp"
#include "core/tick.hpp"
#include "series/builtins/catalog.hpp"

namespace orv::app {
namespace {

// Indexed by the number of a ScreenField, so the order must follow the enum. An added field
// without its label here would read as an empty header.
constexpr std::string_view kScreenLabels[kScreenFieldCount] = {
    "Price",      "Change %", "Perf 1W %",   "Perf 1M %",    "Perf 6M %", "Perf 1Y %", "Volume",
    "Rel volume", "RSI (14)", "vs SMA 50 %", "vs SMA 200 %", "ATR %",     "Script"};
constexpr double kSymbolColumn = 130;

double value_of(const ScreenRow& row, ScreenField f) {
    auto it = row.values.find(f);
    return it == row.values.end() ? std::numeric_limits<double>::quiet_NaN() : it->second;
}

}  // namespace

std::string_view screen_field_label(ScreenField f) { return kScreenLabels[static_cast<std::size_t>(f)]; }

std::string screen_column_label(const ScreenSetup& setup, ScreenField f) {
    if (f != ScreenField::Script) return std::string(screen_field_label(f));
    if (const auto* b = std::get_if<ScreenScriptBuiltin>(&setup.script)) {
        const auto* e = series::find_builtin(b->id);
        if (!e) return b->id;
        // A study with several plots names the one shown, as its plot chooser does.
        if (e->plots.size() >= 2 && b->plot < e->plots.size()) return e->short_name + " " + e->plots[b->plot].title;
        return e->short_name;
    }
    if (const auto* p = std::get_if<ScreenScriptPine>(&setup.script)) {
        std::string_view name = p->file;
        // Cuts the path and then the ending: "trend/fast.pine" becomes "fast". The size test keeps
        // a file named just ".pine" from ending up with an empty header.
        if (const auto slash = name.find_last_of("/\\"); slash != std::string_view::npos) name.remove_prefix(slash + 1);
        if (name.ends_with(".pine") && name.size() > 5) name.remove_suffix(5);
        return std::string(name);
    }
    return std::string(screen_field_label(f));
}

bool row_passes_filters(const ScreenRow& row, std::span<const Filter> filters) {
    // A row without values fails even when there are no filters to test.
    if (row.values.empty()) return false;
    for (const Filter& f : filters) {
        const double v = value_of(row, f.field);
        if (!std::isfinite(v)) return false;
        // Both comparisons are strict, so a value equal to the level fails Above as well as Below.
        // The negated form also fails the row when the level itself is NaN.
        if (f.op == ScreenOp::Above ? !(v > f.value) : !(v < f.value)) return false;
    }
    return true;
}

bool cmp_screener_rows(const ScreenRow& a, const ScreenRow& b, ScreenField column, bool reverse) {
    return cmp_column_numbers(value_of(a, column), value_of(b, column), reverse);
}

bool cmp_screener_change(const ScreenRow& a, const ScreenRow& b) {
    const double x = value_of(a, ScreenField::Change), y = value_of(b, ScreenField::Change);
    if (std::isnan(x) || std::isnan(y)) return !std::isnan(x) && std::isnan(y);
    return x > y;
}

std::vector<const ScreenRow*> listed_screen_rows(std::span<const ScreenRow> rows, std::span<const Filter> filters,
                                                 ScreenSort sort) {
    std::vector<const ScreenRow*> out;
    out.reserve(rows.size());
    // Filters only judge rows that are done and have no error. Waiting and failed rows stay
    // listed, so the user can still see them.
    for (const ScreenRow& r : rows)
        if (filters.empty() || !r.done || r.error || row_passes_filters(r, filters)) out.push_back(&r);
    std::stable_sort(out.begin(), out.end(), [&](const ScreenRow* a, const ScreenRow* b) {
        return cmp_screener_rows(*a, *b, sort.column, sort.descending);
    });
    return out;
}

std::vector<ScreenField> shown_screen_columns(const ScreenSetup& setup) {
    std::vector<ScreenField> cols;
    for (std::size_t i = 0; i < 12; ++i) cols.push_back(static_cast<ScreenField>(i));
    if (has_script_column(setup)) cols.push_back(ScreenField::Script);
    return cols;
}

// With 12 columns and 1,110 px, the room is 980 and an even share is about 82, below 96. Ten whole
// columns fit, so each gets 98. With 1,450 px the share is 110 and is used as it is. Room for less
// than one column gives 96.
double screen_column_width(double available, std::size_t columns) {
    if (columns == 0) return 96;
    const double room = available - kSymbolColumn;
    const double shared = std::clamp(room / double(columns), 96.0, 130.0);
    const double whole = std::floor(room / 96.0);
    if (room / double(columns) >= 96.0 || !(whole >= 1.0)) return shared;
    return room / whole;
}

ScreenCell format_screen_value(const ScreenRow& row, ScreenField column) {
    const double v = value_of(row, column);
    if (!std::isfinite(v)) return {"\u2014", ScreenTone::Strong};
    switch (column) {
        case ScreenField::Last: return {format_grouped(v, core::screen_price_decimals(row.symbol.tick_size))};
        case ScreenField::Volume: return {format_large_number(v, number_style_group(row.symbol))};
        case ScreenField::RelVolume:
        case ScreenField::Rsi:
        case ScreenField::Script: return {fmt::format("{:.2f}", v)};
        // ATR keeps the default tone, since it measures a size and not a direction. The percent
        // columns below are coloured by sign, with zero counted as up.
        case ScreenField::Atr: return {format_signed_percent(v)};
        default: return {format_signed_percent(v), v >= 0 ? ScreenTone::Up : ScreenTone::Down};
    }
}

}  // namespace orv::app
