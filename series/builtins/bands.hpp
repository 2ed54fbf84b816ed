// Bands and channels around the price: Bollinger Bands (bands, %B, bandwidth),
// Keltner and Donchian channels and the envelope.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "series/study.hpp"

namespace orv::series {

std::unique_ptr<Study> bollinger_new(const Inputs& inputs, std::uint8_t mode);
std::unique_ptr<Study> bb_factory(const Inputs& inputs);
std::unique_ptr<Study> bbpb_factory(const Inputs& inputs);
std::unique_ptr<Study> bbw_factory(const Inputs& inputs);
std::unique_ptr<Study> kc_factory(const Inputs& inputs);
std::unique_ptr<Study> dc_factory(const Inputs& inputs);
std::unique_ptr<Study> env_factory(const Inputs& inputs);

void add_bands_rows(std::vector<BuiltinEntry>& rows);

}  // namespace orv::series
