// Engine records as the lab's CSV export writes them: a trial's eleven
// statistics as cells, and an instant as RFC 3339 text.
#pragma once

#include <cstdint>
#include <string>

#include "engine/lab/optimizer.hpp"

namespace orv::engine {

// The shortest digits that read back, never an exponent, no ".0" on whole
// values; empty for a non-finite number.
std::string csv_number(double v);

// "Net profit,Net profit %,Total trades,Percent profitable,Profit factor,Max
// drawdown,Max drawdown %,Sharpe,Sortino,CAGR %,Avg trade" in that order;
// shortest digits, never an exponent, a non-finite number as an empty cell.
std::string metrics_csv_cells(const TrialMetrics& metrics);

// 1970-01-01T00:00:01.5Z; empty outside the years -9999 … 9999.
std::string time_text(std::int64_t ms);

}  // namespace orv::engine
