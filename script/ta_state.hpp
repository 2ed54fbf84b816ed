// The script ta library's table and the states its calls keep: one per call
// site, computed by the same rolling states as the built-in indicators. The
// host's state holds them; host_ta.hpp makes the calls.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <variant>

#include "series/ta.hpp"

namespace orv::script {

struct TaRow {
    std::string_view name;
    std::uint8_t series;   // leading series arguments
    std::uint8_t results;  // 1, or 3 for the functions that answer a tuple
};
inline constexpr std::size_t kTaRows = 33;
extern const std::array<TaRow, kTaRows> kTaTable;
// Row index of a name, or -1.
int ta_row_of(std::string_view name);

struct TaCum {
    double sum = 0;
};
struct TaTr {
    double prev_close = series::kNaN;
    bool handle_na = false;
};
struct TaVwap {
    double pv = 0, v = 0, p2v = 0;
};
struct TaCross {
    double px = series::kNaN, py = series::kNaN;
};
struct TaMacd {
    series::EmaState fast, slow, signal;
};
struct TaBb {
    series::SmaState sma;
    series::StdevState dev;
};
struct TaPrev {
    series::RollingWindow w;
    std::size_t n = 1;
};
struct TaFixnan {
    double last = series::kNaN;
};
struct TaRoc {
    series::LagState lag;
};
struct TaChange {
    series::LagState lag;
};
struct TaExtreme {
    series::ExtremeState e;
};
struct TaStochS {
    series::StochState s;
};

using TaState = std::variant<series::SmaState, series::EmaState, series::WmaState, series::VwmaState, series::HmaState,
                             series::AlmaState, series::LinregState, series::StdevState, series::DevState, TaExtreme,
                             TaChange, TaRoc, series::RsiState, TaTr, series::AtrState, TaStochS, series::CciState,
                             TaCum, series::MfiState, series::DmiState, series::SarState, series::SupertrendState,
                             TaVwap, TaCross, TaMacd, TaBb, TaPrev, TaFixnan>;

// A call site: the place in the source (with the function's row) and the
// how-manieth call from that place within a bar, so a call skipped in a branch
// never takes over another call's state. Calls whose place the engine cannot
// tell (a ta function called through another name) are keyed by their order
// among such calls.
struct TaSite {
    TaState state;
    std::uint8_t row = 0;
    double p1 = 0, p2 = 0, p3 = 0;
    std::uint64_t key = 0;
    std::uint32_t occurrence = 0;
};
inline constexpr std::uint64_t kTaUnkeyed = std::uint64_t(1) << 63;

}  // namespace orv::script
