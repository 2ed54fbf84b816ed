// The second wave of built-ins: volume and momentum oscillators (wave2.cpp),
// ribbons, rank correlation, stops, chop zone and pivots (wave2_ribbons.cpp),
// regression, oscillator and stop rows (wave2_regression.cpp), and the session,
// calendar and marker rows (wave2_calendar.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "series/study.hpp"
#include "series/ta.hpp"

namespace orv::series {

std::unique_ptr<Study> chaikin_osc_factory(const Inputs& inputs);
std::unique_ptr<Study> crsi_factory(const Inputs& inputs);
std::unique_ptr<Study> kvo_factory(const Inputs& inputs);
std::unique_ptr<Study> net_volume_factory(const Inputs& inputs);
std::unique_ptr<Study> rvgi_factory(const Inputs& inputs);
std::unique_ptr<Study> rvi_factory(const Inputs& inputs);
std::unique_ptr<Study> smi_ergodic_new(const Inputs& inputs, bool oscillator);
std::unique_ptr<Study> smi_ergodic_factory(const Inputs& inputs);
std::unique_ptr<Study> smi_ergodic_osc_factory(const Inputs& inputs);

std::unique_ptr<Study> chop_zone_factory(const Inputs& inputs);
std::unique_ptr<Study> ckstop_factory(const Inputs& inputs);
std::unique_ptr<Study> ma_ribbon_factory(const Inputs& inputs);
std::unique_ptr<Study> pivots_hl_factory(const Inputs& inputs);
std::unique_ptr<Study> rci_factory(const Inputs& inputs);
std::unique_ptr<Study> rci_ribbon_factory(const Inputs& inputs);

std::unique_ptr<Study> stderr_factory(const Inputs& inputs);
std::unique_ptr<Study> stderr_bands_factory(const Inputs& inputs);
std::unique_ptr<Study> median_factory(const Inputs& inputs);
std::unique_ptr<Study> majority_rule_factory(const Inputs& inputs);
std::unique_ptr<Study> smi_factory(const Inputs& inputs);
std::unique_ptr<Study> trend_strength_factory(const Inputs& inputs);
std::unique_ptr<Study> woodies_cci_factory(const Inputs& inputs);
std::unique_ptr<Study> volatility_stop_factory(const Inputs& inputs);

std::unique_ptr<Study> twap_factory(const Inputs& inputs);
std::unique_ptr<Study> adr_factory(const Inputs& inputs);
std::unique_ptr<Study> volume_24h_factory(const Inputs& inputs);
std::unique_ptr<Study> sessions_factory(const Inputs& inputs);
std::unique_ptr<Study> moon_factory(const Inputs& inputs);
std::unique_ptr<Study> fractals_factory(const Inputs& inputs);

// Symmetric four-value weighting (1, 2, 2, 1) / 6 of four values, the newest
// first; over lanes.hpp's lanes too, each lane as a double.
template <class T>
T swma4_of(const T& x0, const T& x1, const T& x2, const T& x3) {
    return x0 / 6.0 + 2.0 * x1 / 6.0 + 2.0 * x2 / 6.0 + x3 / 6.0;
}
// swma4_of the newest values; NaN while fewer than four are held.
double window_swma4(const RollingWindow& w);
// The pivot value of the candidate `right` bars back, or NaN.
double pivot_value(const RollingWindow& w, std::size_t left, std::size_t right, bool highs);
// The first new (kind 0) or full (kind 1) moon at or after t (ms since 1970 UTC).
std::pair<std::int64_t, std::uint8_t> moon_phase_event(std::int64_t t);

void add_wave2_rows(std::vector<BuiltinEntry>& rows);
void add_wave2_ribbon_rows(std::vector<BuiltinEntry>& rows);
void add_wave2_regression_rows(std::vector<BuiltinEntry>& rows);
void add_wave2_calendar_rows(std::vector<BuiltinEntry>& rows);

}  // namespace orv::series
