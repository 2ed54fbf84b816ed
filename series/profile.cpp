/*
 * Derives chart statistics from bars in array order: flags for bars that open a new day, volume
 * spread over price rows, and seasonal changes per year and per month. The functions keep no state
 * between calls and, apart from new_day_flags, which is refresh_day_flags run from the first bar,
 * do not depend on each other. Day flags and seasonal curves place bars on the calendar of a given
 * zone, while the monthly table takes its days straight from the bar times.
 */
#include "series/profile.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/markets.hpp"
#include "series/civil_date.hpp"

namespace orv::series {

void refresh_day_flags(std::vector<std::uint8_t>& flags, std::span<const Bar> bars, std::size_t from, TimeUnit unit,
                       const date::time_zone* zone) {
    // A start past the flags would pad the gap with zeros, and one past the bars would read beyond
    // them, so the smallest of the three wins.
    from = std::min({from, flags.size(), bars.size()});
    flags.resize(from);
    flags.reserve(bars.size());
    if (!core::is_intraday(unit)) {
        flags.resize(bars.size(), 1);
        return;
    }
    ZoneOffsets offsets(zone);
    // Day numbers differ exactly where the civil dates do; a bar without a
    // date opens a day after a dated bar and continues one after another
    // undated bar.
    std::optional<std::int64_t> prev;
    // Seeding from the last kept bar lets the first recomputed one be compared with its real
    // neighbour instead of being flagged merely because the scan starts there.
    if (from > 0) prev = local_day_in(offsets, bars[from - 1].time);
    for (std::size_t i = from; i < bars.size(); ++i) {
        const std::optional<std::int64_t> day = local_day_in(offsets, bars[i].time);
        // The index test is needed because an undated first bar would equal the empty prev and go
        // unflagged.
        flags.push_back(i == 0 || day != prev ? 1 : 0);
        prev = day;
    }
}

std::vector<std::uint8_t> new_day_flags(const Bar* bars, std::size_t count, TimeUnit unit, std::string_view zone) {
    std::vector<std::uint8_t> flags;
    refresh_day_flags(flags, std::span<const Bar>(bars, count), 0, unit, core::find_zone(zone));
    return flags;
}

std::optional<VolumeProfile> volume_profile_rows(const Bar* bars, std::size_t count, std::size_t rows,
                                                 double value_area) {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    bool have_low = false, have_high = false;
    for (std::size_t i = 0; i < count; ++i) {
        if (std::isfinite(bars[i].low)) {
            low = std::min(low, bars[i].low);
            have_low = true;
        }
        if (std::isfinite(bars[i].high)) {
            high = std::max(high, bars[i].high);
            have_high = true;
        }
    }
    if (!have_low || !have_high) return std::nullopt;
    rows = std::clamp<std::size_t>(rows, 1, 1000);
    VolumeProfile p;
    p.low = low;
    p.up.assign(rows, 0.0);
    p.down.assign(rows, 0.0);
    // A flat range still gets a positive height, so row_of never divides by zero: a low and high
    // of 50 over 10 rows give 0.00005 / 10 = 0.000005.
    p.row_height = high > low ? (high - low) / double(rows) : (std::max(std::fabs(low), 1.0) * 0.000001) / double(rows);
    const auto row_of = [&](double price) {
        const double r = std::floor((price - low) / p.row_height);
        // Written as a negation so that NaN also lands in row 0. The highest price computes to one
        // row too many and is held in the last: from 100 to 110 in 5 rows, 110 gives 5 and becomes
        // row 4.
        if (!(r >= 0.0)) return std::size_t(0);
        if (r >= double(rows - 1)) return rows - 1;
        return std::size_t(r);
    };
    for (std::size_t i = 0; i < count; ++i) {
        const Bar& b = bars[i];
        if (!(b.volume > 0.0) || !std::isfinite(b.low) || !std::isfinite(b.high)) continue;
        std::vector<double>& side = b.open <= b.close ? p.up : p.down;
        const std::size_t first = row_of(b.low);
        const std::size_t last = row_of(b.high);
        if (b.high == b.low || first == last) {
            side[first] += b.volume;
            continue;
        }
        const double span = b.high - b.low;
        for (std::size_t k = first; k <= last; ++k) {
            const double bottom = low + double(k) * p.row_height;
            const double top = low + double(k + 1) * p.row_height;
            double overlap = std::min(b.high, top) - std::max(b.low, bottom);
            if (overlap < 0.0) overlap = 0.0;
            // Volume is shared by overlap with the bar's range. With rows of height 2 from 100, a
            // bar from 101 to 105 with volume 80 puts 20, 40 and 20 into rows 0 to 2.
            side[k] += b.volume * overlap / span;
        }
    }
    const auto total = [&](std::size_t k) { return p.up[k] + p.down[k]; };
    double all = 0.0;
    for (std::size_t k = 0; k < rows; ++k) {
        all += total(k);
        // On equal totals the higher row wins.
        if (total(k) >= total(p.poc)) p.poc = k;
    }
    p.va_low = p.va_high = p.poc;
    const double target = std::clamp(value_area, 0.0, 1.0) * all;
    double sum = total(p.poc);
    // The area grows by the larger neighbour, upward on a tie, and a missing neighbour counts as
    // -1 so a real row beats it. Totals 10, 30, 50, 20, 10 with a share of 0.7 need 84: row 2
    // gives 50, row 1 makes 80, row 3 makes 100, so rows 1 to 3 remain.
    while (sum < target) {
        const double below = p.va_low == 0 ? -1.0 : total(p.va_low - 1);
        const double above = p.va_high + 1 >= rows ? -1.0 : total(p.va_high + 1);
        // Rounding can leave the sum just under the target with every row taken; stopping here
        // keeps the bounds inside the rows.
        if (p.va_low == 0 && p.va_high + 1 >= rows) break;
        if (below <= above) {
            ++p.va_high;
            sum += above;
        } else {
            --p.va_low;
            sum += below;
        }
    }
    return p;
}

std::vector<SeasonalCurve> seasonality_curves(const Bar* bars, std::size_t count, std::string_view zone,
                                              std::size_t years) {
    std::vector<SeasonalCurve> curves;
    ZoneOffsets offsets(core::find_zone(zone));
    double base = 0.0;
    std::optional<CivilDate> last_day;
    for (std::size_t i = 0; i < count; ++i) {
        const std::optional<CivilDate> d = civil_date_in(offsets, bars[i].time);
        if (!d) continue;
        if (curves.empty() || curves.back().year != d->year) {
            curves.push_back(SeasonalCurve{{}, std::int16_t(d->year)});
            // A year is measured from the close of the bar before it, so the gap into the new year
            // counts; only the very first bar falls back on its own open.
            base = i == 0 ? bars[i].open : bars[i - 1].close;
            last_day.reset();
        }
        const std::int64_t day_number = days_from_civil(d->year, d->month, d->day);
        const std::int64_t jan1 = days_from_civil(d->year, 1, 1);
        const double days_in_year = is_leap_year(d->year) ? 366.0 : 365.0;
        // Dividing by one less than the year's length puts 1 January at 0 and 31 December at
        // exactly 1, in leap years too.
        const double x = double(day_number - jan1) / (days_in_year - 1.0);
        const double y = base == 0.0 ? 0.0 : (bars[i].close / base - 1.0) * 100.0;
        auto& points = curves.back().points;
        // Bars of the same day share one point, which ends up holding the last close.
        if (last_day && *last_day == *d && !points.empty()) {
            points.back() = {x, y};
        } else {
            points.push_back({x, y});
        }
        last_day = d;
    }
    const std::size_t keep = std::max<std::size_t>(years, 1);
    // The newest years are kept, and a request for 0 still keeps one.
    if (curves.size() > keep) curves.erase(curves.begin(), curves.end() - std::ptrdiff_t(keep));
    return curves;
}

std::vector<SeasonalityRow> seasonality_rows(const Bar* bars, std::size_t count) {
    struct Month {
        std::int32_t year;
        std::uint32_t month;
        double open;
        double close;
    };
    std::vector<Month> months;
    for (std::size_t i = 0; i < count; ++i) {
        if (!has_civil_date(bars[i].time)) continue;
        const CivilDate d = civil_from_days(floor_days(bars[i].time));
        if (months.empty() || months.back().year != d.year || months.back().month != d.month) {
            months.push_back(Month{d.year, d.month, bars[i].open, bars[i].close});
        } else {
            months.back().close = bars[i].close;
        }
    }
    std::vector<SeasonalityRow> out;
    if (months.empty()) return out;
    double reference = months.front().open;
    double year_base = 0.0;
    for (const Month& m : months) {
        if (out.empty() || out.back().year != m.year) {
            SeasonalityRow r;
            std::fill(std::begin(r.months), std::end(r.months), std::numeric_limits<double>::quiet_NaN());
            r.total = std::numeric_limits<double>::quiet_NaN();
            r.year = std::int16_t(m.year);
            out.push_back(r);
            // Taken before reference moves on to this month's close, so the total runs from the
            // previous listed year's last close. With a first open of 100 and closes of 110 and
            // 99, the months show +10 and -10 and the total -1.
            year_base = reference;
        }
        SeasonalityRow& r = out.back();
        if (reference != 0.0) r.months[m.month - 1] = (m.close / reference - 1.0) * 100.0;
        if (year_base != 0.0) r.total = (m.close / year_base - 1.0) * 100.0;
        reference = m.close;
    }
    std::reverse(out.begin(), out.end());
    return out;
}

}  // namespace orv::series
