// Linked into every libFuzzer build of a target: a fault is a bug, never an
// expected failure, so one raised under the fuzzer stops it at once with its
// message and stack, however the code around would catch it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/fault.hpp"

namespace {

[[noreturn]] void orv_fuzz_abort_on_fault(const std::string& message, const std::string& trace) {
    std::fprintf(stderr, "fault: %s\n%s\n", message.c_str(), trace.c_str());
    std::abort();
}

[[maybe_unused]] const bool orv_fuzz_fault_hook_set = (orv::base::set_panic_hook(orv_fuzz_abort_on_fault), true);

}  // namespace
