// The fuzz targets the replay program holds (tests/fuzz/replay_main.cpp).
// tests/libfuzzer.cmake compiles each target's file under names of its own
// and adds it here under the target's name.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orv::fuzz {

using OneInput = int (*)(const std::uint8_t* data, std::size_t size);
using Initialize = int (*)(int* argc, char*** argv);

// `initialize` may be null. Returns true, for a namespace-scope initialiser.
bool add_replay_target(const char* name, OneInput one_input, Initialize initialize);

}  // namespace orv::fuzz
