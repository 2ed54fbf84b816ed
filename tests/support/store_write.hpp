// The right to write the workspace, for a test that plays the frame's apply
// phase (or the window's start) itself.
#pragma once

#include "app/store_write_origin.hpp"

inline orv::core::StoreWrite store_write_for_tests() { return orv::app::StoreWriteOrigin::grant(); }
