// The moving-average family: the thirteen single averages, the moving-average
// channel and the two crosses, whose averages the other families share.
#pragma once

#include <memory>
#include <string_view>
#include <variant>
#include <vector>

#include "series/study.hpp"
#include "series/ta.hpp"
#include "series/ta_ahead.hpp"

namespace orv::series {

// Row of a simple moving average (length, source and plot-shift inputs, one "MA" plot).
BuiltinEntry builtin_entry(std::string id, std::string name, std::string short_name, std::int64_t default_length,
                           Rgba color, StudyFactory factory);
// Row of a two-average cross; `exponential` picks the exponential factory.
BuiltinEntry cross_entry(std::string id, std::string name, std::string short_name, std::int64_t default_long,
                         bool exponential);
// The three dashed band levels and their fill between upper and lower.
std::pair<std::vector<LevelSpec>, std::vector<FillSpec>> band_levels(double upper, double middle, double lower,
                                                                     Rgba fill_color);

// ---------------------------------------------------------------------------
// Averaging methods of the moving-average rows

struct DemaState {
    EmaState e1, e2;
};
struct TemaState {
    EmaState e1, e2, e3;
};
struct McginleyState {
    EmaState ema;
    double md = kNaN;
    double k = 1.0;
};
struct KamaState {
    RollingWindow values;  // the newest n + 1 finite values
    std::size_t n = 1;
    double fast = 0.0;
    double slow = 0.0;
    double prev = kNaN;
};
struct HammingState {
    RollingWindow values;
    std::vector<double> weights;
    double weight_sum = -0.0;  // the weights summed in order, once
};

// Ema and Smma both hold an EmaState (alpha 2 / (L + 1) or 1 / L).
using AverageState = std::variant<SmaState, EmaState, WmaState, VwmaState, HmaState, AlmaState, DemaState, TemaState,
                                  LinregState, McginleyState, KamaState, HammingState>;

double average_step(AverageState& state, double value, double volume);
std::unique_ptr<Study> average_study_new(const Inputs& inputs, AverageState state);

// The window results of an average's bars ahead, for the kinds that sum a window.
struct AverageAhead {
    WindowAhead first, second, third;
    std::vector<double> scratch;
};
// Works them out for the next `count` bars from the values and volumes they bring.
void average_look_ahead(const AverageState& state, AverageAhead& ahead, const double* values, const double* volumes,
                        std::size_t count);
// average_step, with the bar's results from `ahead` where they were worked out.
double average_step(AverageState& state, AverageAhead& ahead, double value, double volume);

std::unique_ptr<Study> alma_factory(const Inputs& inputs);
std::unique_ptr<Study> kama_factory(const Inputs& inputs);
std::unique_ptr<Study> lsma_factory(const Inputs& inputs);
std::unique_ptr<Study> sma_factory(const Inputs& inputs);
std::unique_ptr<Study> ema_factory(const Inputs& inputs);
std::unique_ptr<Study> wma_factory(const Inputs& inputs);
std::unique_ptr<Study> vwma_factory(const Inputs& inputs);
std::unique_ptr<Study> hma_factory(const Inputs& inputs);
std::unique_ptr<Study> dema_factory(const Inputs& inputs);
std::unique_ptr<Study> tema_factory(const Inputs& inputs);
std::unique_ptr<Study> smma_factory(const Inputs& inputs);
std::unique_ptr<Study> mcginley_factory(const Inputs& inputs);
std::unique_ptr<Study> hamming_factory(const Inputs& inputs);
std::unique_ptr<Study> ma_channel_factory(const Inputs& inputs);
std::unique_ptr<Study> ma_cross_factory(const Inputs& inputs);
std::unique_ptr<Study> ema_cross_factory(const Inputs& inputs);

void add_ma_rows(std::vector<BuiltinEntry>& rows);

}  // namespace orv::series
