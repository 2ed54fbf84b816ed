// The results table's rules: which rows are listed, in what order, and how a
// value reads. Computed anew every frame from the rows of the latest run.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/screener/screen_state.hpp"

namespace orv::app {

std::string_view screen_field_label(ScreenField f);

// A column's header: the script column is named after its study (and its plot when it has several) or file.
std::string screen_column_label(const ScreenSetup& setup, ScreenField f);

bool row_passes_filters(const ScreenRow& row, std::span<const Filter> filters);
// Whether `a` goes before `b`: non-finite and missing values rank below every
// finite one, which ascend; `reverse` is the exact opposite order.
bool cmp_screener_rows(const ScreenRow& a, const ScreenRow& b, ScreenField column, bool reverse);
// The order of the answer given to the agent: largest change first. A row
// without a change (missing or NaN) goes after every row that has one, in its
// own order: compared as equal to every row it would break the ordering a
// sort needs and could drop the largest change out of the top rows.
bool cmp_screener_change(const ScreenRow& a, const ScreenRow& b);
// The rows listed, filtered and stably sorted, as pointers into `rows`.
std::vector<const ScreenRow*> listed_screen_rows(std::span<const ScreenRow> rows, std::span<const Filter> filters,
                                                 ScreenSort sort);

// The value columns shown, in order: 0 to 11, and the script column when the setup has one.
std::vector<ScreenField> shown_screen_columns(const ScreenSetup& setup);
// Each value column's width for `available` px of panel: the room after the
// symbol column shared out, held between 96 and 130. When the columns do not
// all fit, as many as do are widened to fill the room exactly, so the view
// ends on a column's edge and no title is cut there.
double screen_column_width(double available, std::size_t columns);

enum class ScreenTone : std::uint8_t { Strong, Up, Down };
struct ScreenCell {
    std::string text;
    ScreenTone tone = ScreenTone::Strong;
};
ScreenCell format_screen_value(const ScreenRow& row, ScreenField column);

}  // namespace orv::app
