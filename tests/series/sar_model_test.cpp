// The parabolic SAR held to a plain model of its rule over generated bars:
// the acceleration moves the SAR, a bar crossing it reverses the trend, and
// only then is it kept out of the previous two bars' range.
#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "series/ta.hpp"
#include "tests/series/series_support.hpp"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Hlc {
    double high, low, close;
};

// min and max that pass over a NaN operand.
double least(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : (b < a ? b : a); }
double most(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : (a < b ? b : a); }

// Every bar's SAR, read from the whole history by index.
std::vector<double> sar_model(const std::vector<Hlc>& bars, double start, double increment, double maximum) {
    std::vector<double> out;
    double sar = kNaN, extreme = kNaN, accel = kNaN;
    bool rising = false;
    for (std::size_t k = 0; k < bars.size(); ++k) {
        const Hlc& b = bars[k];
        auto back = [&](std::size_t n, double Hlc::*field) { return k >= n ? bars[k - n].*field : kNaN; };
        if (k == 1) {
            rising = b.close > back(1, &Hlc::close);
            accel = start;
            if (rising) {
                extreme = b.high;
                sar = (b.high - back(1, &Hlc::low)) * start + back(1, &Hlc::low);
                if (b.low < sar) {
                    rising = false;
                    sar = b.high;
                    extreme = b.low;
                }
            } else {
                extreme = b.low;
                sar = (b.low - back(1, &Hlc::high)) * start + back(1, &Hlc::high);
                if (b.high > sar) {
                    rising = true;
                    sar = b.low;
                    extreme = b.high;
                }
            }
        } else {
            sar = (extreme - sar) * accel + sar;
            if (rising && b.low < sar) {
                rising = false;
                sar = most(b.high, extreme);
                extreme = b.low;
                accel = start;
            } else if (!rising && b.high > sar) {
                rising = true;
                sar = least(b.low, extreme);
                extreme = b.high;
                accel = start;
            } else if (rising ? b.high > extreme : b.low < extreme) {
                extreme = rising ? b.high : b.low;
                accel = least(accel + increment, maximum);
            }
        }
        for (std::size_t n = 1; n <= (k >= 2 ? 2u : 1u); ++n)
            sar = rising ? least(sar, back(n, &Hlc::low)) : most(sar, back(n, &Hlc::high));
        out.push_back(sar);
    }
    return out;
}

// Bars on a grid of quarter points, so that bars meet the SAR and each
// other's highs and lows exactly, now and then a bar with a missing price.
rc::Gen<std::vector<Hlc>> bars_gen() {
    return rc::gen::mapcat(rc::gen::inRange<std::size_t>(0, 120), [](std::size_t n) {
        return rc::gen::map(rc::gen::container<std::vector<std::vector<int>>>(
                                n, rc::gen::container<std::vector<int>>(4, rc::gen::inRange(-8, 9))),
                            [](const std::vector<std::vector<int>>& steps) {
                                std::vector<Hlc> bars;
                                double mid = 100.0;
                                for (const auto& s : steps) {
                                    mid += s[0] * 0.25;
                                    Hlc b{mid + std::abs(s[1]) * 0.25, mid - std::abs(s[2]) * 0.25, mid + s[3] * 0.05};
                                    if (s[3] == 8) b.high = kNaN;
                                    if (s[3] == -8) b.close = kNaN;
                                    bars.push_back(b);
                                }
                                return bars;
                            });
    });
}

RC_GTEST_PROP(SarModel, EveryBarIsTheModelsSar, ()) {
    const auto bars = *bars_gen();
    const double start = *rc::gen::element(0.02, 0.05, 0.1, 0.25);
    const double increment = *rc::gen::element(0.0, 0.02, 0.05);
    const double maximum = *rc::gen::element(0.2, 0.1, 0.5);
    const std::vector<double> want = sar_model(bars, start, increment, maximum);
    orv::series::SarState s = orv::series::sar_new(start, increment, maximum);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const double got = orv::series::sar_update(s, bars[i].high, bars[i].low, bars[i].close);
        RC_ASSERT(orv::test::same_value(got, want[i]));
    }
}

}  // namespace
