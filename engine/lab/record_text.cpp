#include "engine/lab/record_text.hpp"

#include <cmath>

#include <fmt/format.h>

#include "base/json_write.hpp"
#include "data/providers/request.hpp"

namespace orv::engine {

std::string csv_number(double v) {
    if (!std::isfinite(v)) return {};
    std::string s = base::json::display_float(v);
    if (s.ends_with(".0")) s.resize(s.size() - 2);
    return s;
}

std::string metrics_csv_cells(const TrialMetrics& m) {
    return fmt::format("{},{},{},{},{},{},{},{},{},{},{}", csv_number(m.net_profit), csv_number(m.net_profit_pct),
                       m.total_trades, csv_number(m.percent_profitable), csv_number(m.profit_factor),
                       csv_number(m.max_drawdown), csv_number(m.max_drawdown_pct), csv_number(m.sharpe),
                       csv_number(m.sortino), csv_number(m.cagr), csv_number(m.avg_trade));
}

std::string time_text(std::int64_t ms) {
    std::string s = data::format_rfc3339_utc(ms);
    if (s.empty()) return s;
    const std::int64_t frac = ((ms % 1000) + 1000) % 1000;
    if (frac != 0) {
        std::string digits = fmt::format("{:03}", frac);
        while (digits.back() == '0') digits.pop_back();
        s.insert(s.size() - 1, "." + digits);
    }
    return s;
}

}  // namespace orv::engine
