// Built-ins that follow the calendar and the clock: TWAP, average day range,
// 24-hour volume, trading-session backgrounds, moon phases and fractals.
#include <array>
#include <cmath>

#include "core/markets.hpp"
#include "core/sessions.hpp"
#include "series/builtins/common.hpp"
#include "series/builtins/pivot_run.hpp"
#include "series/builtins/wave2.hpp"
#include "series/civil_date.hpp"

namespace orv::series {

using namespace rows;

namespace {

// Turns bars into averages, sums, marks and background colours, one step call at a time. Most of
// the studies carry state from bar to bar, such as a running sum, a queue or the next moon event,
// so bars have to arrive oldest first. The intraday test splits bars of seconds, minutes or hours
// from longer ones, which changes how the day range is gathered and whether session colours are
// drawn at all. Factories build the studies from the inputs, and add_wave2_calendar_rows ties them
// to rows whose plots follow the order of the values written.
bool intraday(TimeUnit u) { return u == TimeUnit::Second || u == TimeUnit::Minute || u == TimeUnit::Hour; }

// The mean of the source over the bars since the session began, each bar weighing the same
// whatever its volume.
class TwapStudy final : public ValueStudy<TwapStudy> {
public:
    explicit TwapStudy(Source s) : source_(s) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        // The index test starts the sum at the very first bar even when that bar is not flagged as
        // a new session.
        if (ctx.new_session || ctx.index == 0) {
            sum_ = 0.0;
            count_ = 0.0;
        }
        sum_ += source_value(source_, ctx.bar);
        count_ += 1.0;
        out.values[0] = sum_ / count_;
    }

private:
    double sum_ = 0.0;
    double count_ = 0.0;
    Source source_;
};

// Averages the high-low range of the last L days. On intraday bars a day is what lies between two
// new_session flags.
class AdrStudy final : public ValueStudy<AdrStudy> {
public:
    explicit AdrStudy(std::size_t L) : sma_(sma_new(L)) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const Bar& b = ctx.bar;
        // A bar of a day or longer is its own range, so it enters the average directly and the
        // value moves on every bar.
        if (!intraday(ctx.tf_unit)) {
            out.values[0] = sma_update(sma_, b.high - b.low);
            return;
        }
        if (ctx.new_session || ctx.index == 0) {
            // The finished day enters the average only when the next one opens, before its
            // extremes are overwritten. With L = 2 and day ranges 10 and 14, the first bar of the
            // third day gives 12, and that value holds all day; the day in progress never counts.
            if (open_) last_ = sma_update(sma_, day_high_ - day_low_);
            open_ = true;
            day_high_ = b.high;
            day_low_ = b.low;
        } else if (open_) {
            // Widens the open day's extremes; last_ stays untouched until the next session.
            day_high_ = nan_max(day_high_, b.high);
            day_low_ = nan_min(day_low_, b.low);
        }
        out.values[0] = last_;
    }

private:
    bool open_ = false;
    double day_high_ = kNaN;
    double day_low_ = kNaN;
    SmaState sma_;
    double last_ = kNaN;
};

// Sums volume over the 24 hours ending at the bar's time, using a queue of time and volume whose
// live part starts at head_. The sum always covers just that live part.
class Volume24hStudy final : public ValueStudy<Volume24hStudy> {
public:
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const std::int64_t t = ctx.bar.time;
        const double v = ctx.bar.volume;
        // A missing or infinite volume is skipped: it would otherwise stay in
        // the running sum for good.
        if (std::isfinite(v)) {
            queue_.push_back({t, v});
            sum_ += v;
        }
        // The window excludes its far edge: a bar exactly 86,400,000 ms old drops out, so gapless
        // hourly bars keep 24 entries. Scanning from the front relies on times that never go
        // backwards.
        while (head_ < queue_.size() && queue_[head_].first <= t - 86'400'000) {
            sum_ -= queue_[head_].second;
            ++head_;
        }
        // Dropped entries are erased in bulk, and only once they outnumber the live ones, so fewer
        // entries are moved than removed and the cost per bar stays small.
        if (head_ > 256 && head_ * 2 > queue_.size()) {
            queue_.erase(queue_.begin(), queue_.begin() + std::ptrdiff_t(head_));
            head_ = 0;
        }
        // The queue is empty only when this bar's volume was skipped and the older ones have
        // expired. Resetting to zero then clears the rounding residue of the additions and
        // subtractions.
        if (head_ == queue_.size()) sum_ = 0.0;
        out.values[0] = sum_;
    }

private:
    std::vector<std::pair<std::int64_t, double>> queue_;
    std::size_t head_ = 0;
    double sum_ = 0.0;
};

// Hours are minutes after local midnight, start included and end excluded: 540 to 900 covers 09:00
// up to but not including 15:00.
struct TradingSession {
    ZoneOffsets zone;
    std::uint32_t start;
    std::uint32_t end;
    Rgba color;
};

class SessionsStudy final : public StudyBase<SessionsStudy, slots::kBgColor> {
public:
    explicit SessionsStudy(std::vector<TradingSession> sessions) : sessions_(std::move(sessions)) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        if (!intraday(ctx.tf_unit)) return;
        const std::int64_t ms = ctx.bar.time;
        // Rounds down for times before 1970 too: -1 ms becomes second -1, where plain division
        // would give 0.
        const std::int64_t secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        for (auto& s : sessions_) {
            std::int64_t offset;
            // Without an offset for this moment the local time is unknown, so this session is
            // passed over.
            if (!s.zone.offset_into(secs, offset)) continue;
            const std::int64_t local = secs + offset;
            // Floor division again, which keeps the minute within 0 to 1439: local second -1 is
            // day -1, minute 1439.
            const std::int64_t days = local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
            const std::int64_t minute = (local - days * 86400) / 60;
            // The weekday is the zone's own, Monday to Friday. A later match overwrites an earlier
            // one, so list order settles overlaps.
            if (weekday_monday0(days) <= 4 && minute >= s.start && minute < s.end) out.bg_color = s.color;
        }
    }

private:
    std::vector<TradingSession> sessions_;
};

// Marks the bar in which a new or full moon falls. The next event is cached, so the series is
// evaluated again only after an event is used or passed.
class MoonStudy final : public ValueStudy<MoonStudy> {
public:
    void step(const BarCtx& ctx, StepOutputs& out) override {
        const std::int64_t t = ctx.bar.time;
        const std::int64_t d = std::int64_t(ctx.tf_count) * core::unit_ms(ctx.tf_unit);
        // Searches at the first bar (kind 2 means none cached) and when a gap between bars has
        // jumped over the cached event. After this line kind_ is 0 or 1, a valid value index.
        if (kind_ == 2 || event_ < t) std::tie(event_, kind_) = moon_phase_event(t);
        if (event_ < t + d) {
            out.values[kind_] = 1.0;
            // The search includes its start time, so it resumes 1 ms later to avoid finding the
            // same event again.
            std::tie(event_, kind_) = moon_phase_event(event_ + 1);
        }
    }

private:
    std::int64_t event_ = 0;
    std::uint8_t kind_ = 2;
};

// Compares the middle of the newest 2n + 1 bars with the n on either side, so a fractal is known
// only n bars after it happened.
class FractalsStudy final : public ValueStudy<FractalsStudy> {
public:
    explicit FractalsStudy(std::size_t n) : highs_(2 * n + 1), lows_(2 * n + 1), n_(n) {}
    void step(const BarCtx& ctx, StepOutputs& out) override {
        highs_.push(ctx.bar.high);
        lows_.push(ctx.bar.low);
        if (highs_.pushes < 2 * n_ + 1) return;
        // The middle bar's high above every other high (a missing one never
        // below it), and its low below every other low.
        const double* highs = highs_.oldest_first();
        const double* lows = lows_.oldest_first();
        const double h = highs[n_];
        const double l = lows[n_];
        bool up = true;
        bool down = true;
        for (std::size_t k = 0; k < n_; ++k) {
            // Pairs run from the outside in: for n = 2, bars 0 and 4, then 1 and 3, against bar 2.
            // The comparisons are strict, so an equal high or low rules the fractal out.
            up &= (h > highs[k]) & (h > highs[2 * n_ - k]);
            down &= (l < lows[k]) & (l < lows[2 * n_ - k]);
        }
        out.values[0] = down ? 1.0 : kNaN;
        out.values[1] = up ? 1.0 : kNaN;
    }

private:
    NewestRun highs_, lows_;
    std::size_t n_;
};

}  // namespace

// Walks candidate moons forward in half lunations, whole k for new and half k for full, and
// returns the first not before t.
std::pair<std::int64_t, std::uint8_t> moon_phase_event(std::int64_t t) {
    constexpr double kRad = 0.017453292519943295;
    // Estimates k from the days since the start of 2000, rounds down to a half and steps back one
    // lunation, so that the walk begins before t and cannot miss an event. For t = 0 the estimate
    // is about -371.04, giving -371.5 and then -372.5.
    double k = std::floor(2.0 * (double(t) / 86'400'000.0 - 10'957.0) / 29.530588861) / 2.0 - 1.0;
    for (int guard = 0; guard < 1000; ++guard, k += 0.5) {
        // Taking the floor keeps the fraction positive for negative k: -372.5 gives 0.5, a full
        // moon.
        const double frac = k - std::floor(k);
        const bool full = std::fabs(frac - 0.5) <= 0.01;
        const double T = k / 1236.85;
        const double T2 = T * T;
        const double M = (2.5534 + 29.1053567 * k - 0.0000014 * T2) * kRad;
        const double Mp = (201.5643 + 385.81693528 * k + 0.0107582 * T2) * kRad;
        const double F = (160.7108 + 390.67050284 * k - 0.0016118 * T2) * kRad;
        const double Om = (124.7746 - 1.56375588 * k + 0.0020672 * T2) * kRad;
        const double E = 1.0 - 0.002516 * T - 0.0000074 * T2;
        // The mean phase as a Julian day; the sine terms below shift it, in days, to the true
        // phase.
        const double jde =
            2451550.09766 + 29.530588861 * k + 0.00015437 * T2 - 0.00000015 * T2 * T + 0.00000000073 * T2 * T2;
        double c;
        if (full) {
            c = -0.40614 * std::sin(Mp) + 0.17302 * E * std::sin(M) + 0.01614 * std::sin(2.0 * Mp) +
                0.01043 * std::sin(2.0 * F) + 0.00734 * E * std::sin(Mp - M) - 0.00515 * E * std::sin(Mp + M) +
                0.00209 * E * E * std::sin(2.0 * M) - 0.00111 * std::sin(Mp - 2.0 * F) -
                0.00057 * std::sin(Mp + 2.0 * F) + 0.00056 * E * std::sin(2.0 * Mp + M) - 0.00042 * std::sin(3.0 * Mp) -
                0.00017 * std::sin(Om);
        } else {
            c = -0.40720 * std::sin(Mp) + 0.17241 * E * std::sin(M) + 0.01608 * std::sin(2.0 * Mp) +
                0.01039 * std::sin(2.0 * F) + 0.00739 * E * std::sin(Mp - M) - 0.00514 * E * std::sin(Mp + M) +
                0.00208 * E * E * std::sin(2.0 * M) - 0.00111 * std::sin(Mp - 2.0 * F) -
                0.00057 * std::sin(Mp + 2.0 * F) + 0.00056 * E * std::sin(2.0 * Mp + M) - 0.00042 * std::sin(3.0 * Mp) -
                0.00017 * std::sin(Om);
        }
        // 2440587.5 is the Julian day of 1970-01-01 00:00, so the difference in days becomes
        // milliseconds since then.
        const std::int64_t event = truncate_to_int((jde + c - 2440587.5) * 86'400'000.0);
        if (event >= t) return {event, std::uint8_t(full ? 1 : 0)};
    }
    // Fallback once 1000 half lunations, about 40 years, hold no event; kind 0 keeps the result
    // usable as an index.
    return {t, 0};
}

std::unique_ptr<Study> twap_factory(const Inputs& in) { return std::make_unique<TwapStudy>(read::source(in)); }
std::unique_ptr<Study> adr_factory(const Inputs& in) { return std::make_unique<AdrStudy>(read::length(in, "length")); }
std::unique_ptr<Study> volume_24h_factory(const Inputs&) { return std::make_unique<Volume24hStudy>(); }

// New York comes last, so its colour wins over London's in any hours they share.
std::unique_ptr<Study> sessions_factory(const Inputs&) {
    std::vector<TradingSession> s;
    s.push_back(TradingSession{ZoneOffsets(core::find_zone("Asia/Tokyo")), 540, 900, rgba(0xF2364514)});
    s.push_back(TradingSession{ZoneOffsets(core::find_zone("Europe/London")), 480, 990, rgba(0x2962FF14)});
    s.push_back(TradingSession{ZoneOffsets(core::find_zone("America/New_York")),
                               std::uint32_t(core::kUsRegularOpen.minutes()),
                               std::uint32_t(core::kUsRegularClose.minutes()), rgba(0x08998114)});
    return std::make_unique<SessionsStudy>(std::move(s));
}

std::unique_ptr<Study> moon_factory(const Inputs&) { return std::make_unique<MoonStudy>(); }
std::unique_ptr<Study> fractals_factory(const Inputs& in) {
    return std::make_unique<FractalsStudy>(read::length(in, "n"));
}

void add_wave2_calendar_rows(std::vector<BuiltinEntry>& list) {
    const Rgba blue = rgb(0x2962FF);

    BuiltinEntry twap = row("twap", "Time Weighted Average Price", "TWAP", &twap_factory, 0, 0, 0, kTrend);
    twap.inputs = {source_input("source", "Source", "ohlc4")};
    twap.plots = {plot("TWAP", blue)};
    list.push_back(std::move(twap));

    BuiltinEntry adr = row("adr", "Average Day Range", "ADR", &adr_factory, 1, 2, 1, kVolatility);
    adr.inputs = {int_input("length", "Length", 14)};
    adr.plots = {plot("ADR", blue)};
    list.push_back(std::move(adr));

    BuiltinEntry v24 = row("volume_24h", "24-hour Volume", "24h Vol", &volume_24h_factory, 2, 0, 1, kVolume);
    v24.plots = {plot("24h Volume", blue).style(PlotStyle::Columns)};
    list.push_back(std::move(v24));

    // This row has no plots because the study sets only the background colour.
    list.push_back(row("sessions", "Trading Sessions", "Sessions", &sessions_factory, 0, 0, 0, kTrend));

    BuiltinEntry moon = row("moon", "Moon Phases", "Moon", &moon_factory, 0, 0, 0, kTrend);
    // New before full, matching the kind that MoonStudy uses as its value index.
    moon.plots = {plot("New Moon", rgb(0x363A45)).shape("", 9.0f, ShapeKind::Circle, ShapeLocation::BelowBar),
                  plot("Full Moon", rgb(0xFFEB3B)).shape("", 9.0f, ShapeKind::Circle, ShapeLocation::AboveBar)};
    list.push_back(std::move(moon));

    BuiltinEntry fr = row("fractals", "Williams Fractals", "Fractals", &fractals_factory, 0, 0, 0, kTrend);
    fr.inputs = {int_input("n", "Periods", 2, 2, 100)};
    // The offset of minus n moves the mark from the confirming bar back to the middle bar it
    // describes.
    fr.plots = {plot("Down", rgb(0xF23645))
                    .shape("", 8.0f, ShapeKind::TriangleDown, ShapeLocation::BelowBar)
                    .offset_by("n", -1, 0),
                plot("Up", rgb(0x22AB94))
                    .shape("", 8.0f, ShapeKind::TriangleUp, ShapeLocation::AboveBar)
                    .offset_by("n", -1, 0)};
    list.push_back(std::move(fr));
}

}  // namespace orv::series
