// The fault model for the libFuzzer builds. The program's own (base/fault.cpp)
// takes over the runtime's throw to keep each throw point's stack, which the
// sanitizers' runtime intercepts itself; here a fault carries no stack. A
// fault is a bug, never an expected failure, so one raised under the fuzzer
// stops it at once with its message, however the code around would catch it.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>

#include "base/fault.hpp"

namespace orv::base {

Fault::Fault(std::string message, std::string trace) : message_(std::move(message)), trace_(std::move(trace)) {}

std::string capture_stack_trace(int) { return {}; }

void set_panic_hook(PanicHook) {}

void panic(std::string message) {
    std::fprintf(stderr, "fault: %s\n", message.c_str());
    std::abort();
}

CaughtFault describe_current_exception() {
    try {
        throw;
    } catch (const Fault& f) {
        return {f.message(), f.trace(), true};
    } catch (const std::bad_alloc&) {
        return {"out of memory", {}, false};
    } catch (const std::exception& e) {
        return {e.what(), {}, false};
    } catch (...) {
        return {"unknown exception", {}, false};
    }
}

}  // namespace orv::base
