// Trend built-ins: Ichimoku, parabolic SAR, Supertrend, VWAP, Alligator, and
// the directional group (ADX, DMI, Aroon, Vortex, Choppiness, Mass, DPO, TRIX).
#pragma once

#include <memory>
#include <vector>

#include "series/study.hpp"

namespace orv::series {

std::unique_ptr<Study> ichimoku_factory(const Inputs& inputs);
std::unique_ptr<Study> psar_factory(const Inputs& inputs);
std::unique_ptr<Study> supertrend_factory(const Inputs& inputs);
std::unique_ptr<Study> vwap_factory(const Inputs& inputs);
std::unique_ptr<Study> alligator_factory(const Inputs& inputs);
std::unique_ptr<Study> adx_factory(const Inputs& inputs);
std::unique_ptr<Study> dmi_factory(const Inputs& inputs);
std::unique_ptr<Study> aroon_factory(const Inputs& inputs);
std::unique_ptr<Study> vortex_factory(const Inputs& inputs);
std::unique_ptr<Study> chop_factory(const Inputs& inputs);
std::unique_ptr<Study> mass_factory(const Inputs& inputs);
std::unique_ptr<Study> dpo_factory(const Inputs& inputs);
std::unique_ptr<Study> trix_factory(const Inputs& inputs);

void add_trend_rows(std::vector<BuiltinEntry>& rows);

}  // namespace orv::series
