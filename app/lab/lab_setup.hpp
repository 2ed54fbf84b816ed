// The strategy lab's setup as the interface holds it; the types and their
// saved form live with the lab's engine (its range types keep their
// engine:: names: the interface has range types of its own).
#pragma once

#include "engine/lab/lab_setup.hpp"

namespace orv::app {

using engine::kCryptoMajors;
using engine::lab_setup_default;
using engine::LabMode;
using engine::LabParam;
using engine::LabSetup;
using engine::McMethod;
using engine::McSetup;
using engine::Objective;
using engine::ParamRow;
using engine::PresetUniverse;
using engine::SearchMethod;
using engine::Universe;
using engine::WatchlistUniverse;

}  // namespace orv::app
