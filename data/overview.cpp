/*
 * Moves an overview row to a new price without fetching its period figures again.
 */
#include "data/overview.hpp"

#include <cmath>

namespace orv::data {

void rebase_quote_row(OverviewQuote& row, const QuoteUpdate& update, bool keep_size) {
    if (!(std::isfinite(update.last) && update.last > 0.0) || !(row.last > 0.0)) return;
    const double r = update.last / row.last;
    // A 10% change with the price up 2% becomes (1.10 * 1.02 - 1) * 100 = 12.2%.
    for (double& p : row.periods)
        if (std::isfinite(p)) p = ((p / 100.0 + 1.0) * r - 1.0) * 100.0;
    if (!keep_size && std::isfinite(row.size)) row.size *= r;
    if (std::isfinite(update.day_change)) row.day_change = update.day_change;
    row.last = update.last;
    row.further = update.further;
}

}  // namespace orv::data
