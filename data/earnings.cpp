/*
 * Merges earnings rows that lie close together in date, then computes surprises the feeds left
 * out.
 */
#include "data/earnings.hpp"

#include <algorithm>
#include <cmath>

namespace orv::data {

std::vector<EarningsRow> finish_earnings_rows(std::vector<EarningsRow> rows) {
    // Five days in milliseconds plus one, so a gap of exactly 432,000,000 still merges.
    constexpr std::int64_t kMergeBelow = 432'000'001;
    std::stable_sort(rows.begin(), rows.end(),
                     [](const EarningsRow& a, const EarningsRow& b) { return a.date < b.date; });
    std::vector<EarningsRow> out;
    out.reserve(rows.size());
    for (const auto& n : rows) {
        if (out.empty() || n.date - out.back().date >= kMergeBelow) {
            out.push_back(n);
            continue;
        }
        auto& k = out.back();
        // The row that brings the actual also moves the date from which later gaps are measured.
        if (n.actual && !k.actual) {
            k.actual = n.actual;
            k.date = n.date;
        }
        if (!k.estimate) k.estimate = n.estimate;
        if (!k.surprise) k.surprise = n.surprise;
    }
    // Actual -0.5 against estimate -1.0 gives +50, because fabs keeps a smaller loss positive.
    for (auto& r : out)
        if (r.actual && r.estimate && !r.surprise && *r.estimate != 0.0)
            r.surprise = (*r.actual - *r.estimate) / std::fabs(*r.estimate) * 100.0;
    return out;
}

}  // namespace orv::data
