// Volume built-ins: money flow index, Chaikin money flow, volume oscillator,
// ease of movement, the volume bars and the running volume totals.
#pragma once

#include <memory>
#include <vector>

#include "series/study.hpp"

namespace orv::series {

std::unique_ptr<Study> mfi_factory(const Inputs& inputs);
std::unique_ptr<Study> cmf_factory(const Inputs& inputs);
std::unique_ptr<Study> vosc_factory(const Inputs& inputs);
std::unique_ptr<Study> eom_factory(const Inputs& inputs);
std::unique_ptr<Study> volume_factory(const Inputs& inputs);
std::unique_ptr<Study> obv_factory(const Inputs& inputs);
std::unique_ptr<Study> ad_factory(const Inputs& inputs);
std::unique_ptr<Study> pvt_factory(const Inputs& inputs);

// Money-flow volume of a bar (Chaikin's close location times the volume).
double money_flow_volume(const Bar& bar);

void add_volume_rows(std::vector<BuiltinEntry>& rows);

}  // namespace orv::series
