// Trade-list CSV text and export.
#include "engine/trade_csv.hpp"

#include "base/regular_file.hpp"
#include "base/text.hpp"
#include "engine/csv_cell.hpp"
#include "engine/strategy_run.hpp"
#include "engine/trade_text.hpp"

#include <unicode/uchar.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace orv::engine {
namespace {

std::string non_finite_text(double v) {
    if (std::isnan(v)) return "NaN";
    return v < 0 ? "-inf" : "inf";
}

// Signal cells are always enclosed in double quotes, an empty one too.
std::string signal_cell(std::string_view text) {
    std::string guarded = csv_cell_guard(text);
    if (!guarded.empty() && guarded.front() == '"') return guarded;
    return "\"" + guarded + "\"";
}

void append_line(std::string& out, std::size_t n, bool entry, const ClosedTrade& t, double p, double cumulative,
                 std::string_view zone) {
    out += std::to_string(n);
    out += entry ? ",Entry " : ",Exit ";
    out += t.long_ ? "long" : "short";
    out += ',';
    if (entry) out += signal_cell(t.entry_comment.empty() ? t.entry_id : t.entry_comment);
    else out += signal_cell(t.exit_comment.empty() ? t.exit_id : t.exit_comment);
    out += ',';
    out += format_trade_time(entry ? t.entry_time : t.exit_time, zone);
    out += ',';
    out += shortest_round_trip(entry ? t.entry_price : t.exit_price);
    out += ',';
    out += format_qty(t.size);
    out += ',';
    out += csv_two_decimals(t.profit);
    out += ',';
    out += csv_two_decimals(p);
    out += ',';
    out += csv_two_decimals(cumulative);
    out += ',';
    out += csv_two_decimals(t.max_runup);
    out += ',';
    out += csv_two_decimals(t.max_drawdown);
    out += '\n';
}

bool is_name_character(UChar32 c) {
    return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0 || c == '-' || c == ' ';
}

}  // namespace

std::string shortest_round_trip(double value) {
    if (!std::isfinite(value)) return non_finite_text(value);
    // Fixed notation of the smallest subnormal needs about 330 characters.
    char buf[512];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return std::string(buf, res.ptr);
}

std::string csv_two_decimals(double value) {
    if (!std::isfinite(value)) return non_finite_text(value);
    std::string text = std::signbit(value) ? "-" : "";
    text += base::fixed_number(std::abs(value), 2);
    return text;
}

std::string trades_to_csv(std::span<const ClosedTrade> trades, std::string_view zone) {
    std::string out = "Trade #,Type,Signal,Date/Time,Price,Contracts,Profit,Profit %,Cum. Profit,Run-up,Drawdown\n";
    out.reserve(out.size() + trades.size() * 2 * 96);
    double cumulative = 0;
    std::size_t n = 0;
    for (const auto& t : trades) {
        ++n;
        cumulative += t.profit;
        const double basis = t.size * t.entry_price;
        const double p = basis == 0 ? 0.0 : t.profit / basis * 100.0;
        append_line(out, n, true, t, p, cumulative, zone);
        append_line(out, n, false, t, p, cumulative, zone);
    }
    return out;
}

std::string export_name_part(std::string_view run_name) {
    std::string name;
    std::size_t i = 0;
    while (i < run_name.size()) {
        const std::size_t start = i;
        // Malformed bytes come back as U+FFFD, which is replaced like any symbol.
        const char32_t c = base::next_code_point(run_name, i);
        if (is_name_character(UChar32(c))) name.append(run_name.substr(start, i - start));
        else name += '_';
    }
    return name;
}

std::string trade_list_file_name(std::string_view run_name) { return export_name_part(run_name) + " trades.csv"; }

std::string export_trade_list(const StrategyRun& run, std::string_view zone, const std::filesystem::path& workspace) {
    return save_export_file(workspace, trade_list_file_name(run.name), trades_to_csv(run.broker.closed_trades, zone));
}

std::filesystem::path exports_folder(const std::filesystem::path& workspace) { return workspace / "exports"; }

std::string save_export_file(const std::filesystem::path& workspace, std::string_view file_name,
                             std::string_view text) {
    namespace fs = std::filesystem;
    const fs::path target = exports_folder(workspace) / fs::path(std::string(file_name));
    // Written beside the target and renamed over it, so a failed write never
    // leaves a half-written file behind; the "exports" folder and the file
    // are the program's own, never a link.
    base::WriteOptions options;
    options.temp_name = target.filename().string() + ".partial";
    if (auto written = base::write_own_file(workspace, target, text, options); !written)
        return "Couldn't save: " + written.error();
    return "Saved to " + target.string();
}

}  // namespace orv::engine
