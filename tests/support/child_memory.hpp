// What a runaway computation costs the machine, measured in a child process:
// the child runs the work and reports its error text and how far its peak
// resident memory grew, so a test can see a limit hold without the test
// process itself filling up.
#pragma once

#include <functional>
#include <string>

namespace orv::test {

// The sanitizers keep freed blocks and shadow every byte, so there the
// resident size says nothing of what the work holds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kMeasuresMemory = false;
#else
inline constexpr bool kMeasuresMemory = true;
#endif

struct ChildRun {
    std::string error;   // the work's error text, or how the child failed
    long grown_kb = -1;  // growth of the child's peak resident memory
};

// Runs `work` (which returns its error text, empty for none) in a forked
// child whose address space may grow a gigabyte past what it has, so that
// work a limit fails to stop runs out of room instead of filling the
// machine. A child that gives no report within the hang deadline is killed.
ChildRun run_measured_in_child(const std::function<std::string()>& work);

}  // namespace orv::test
