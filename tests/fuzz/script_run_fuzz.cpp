// libFuzzer target: any bytes as a Luau, JavaScript or TypeScript script
// (the first byte picks the language), made into a session and run for one
// bar with small limits, must end in a result or a script error, never a
// crash, a sanitizer report or a run past the fuzzer's own timeout.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "script/runner.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orv::script::set_engine_budgets({20'000'000, 50'000'000, 16u << 20});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const std::vector<orv::series::Bar> bars{{1'700'000'000'000LL, 100, 101, 99, 100.5, 1000}};
    const int kind = 2 + data[0] % 3;  // 2 Luau, 3 JavaScript, 4 TypeScript
    const std::string_view source(reinterpret_cast<const char*>(data) + 1, size - 1);
    (void)orv::script::run_script(kind, source, "fuzz.script", bars);
    return 0;
}
