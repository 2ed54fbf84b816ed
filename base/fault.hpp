// The fault model.
//
// A fault (a "panic") is a bug, never an expected failure: `panic()` throws a
// `Fault` that carries the stack trace of the place that threw it. Only the
// named boundaries catch it (a frame, a worker, a study step, a script) and
// report it there; everything between just unwinds. A `Mutex` whose guard is
// unwound by an exception becomes poisoned (see base/mutex.hpp), so the next
// user knows the protected state may be half-changed.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace orv::base {

class Fault : public std::exception {
public:
    Fault(std::string message, std::string trace);

    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const noexcept { return message_; }
    // One frame a line, innermost first, as captured where the fault was thrown.
    const std::string& trace() const noexcept { return trace_; }

private:
    std::string message_;
    std::string trace_;
};

// The stack of the calling thread, one frame a line; `skip` drops the innermost frames.
std::string capture_stack_trace(int skip = 1);

// Throws a Fault. The panic hook (when set) sees every fault first, on the
// faulting thread, before any boundary catches it.
[[noreturn]] void panic(std::string message);

using PanicHook = void (*)(const std::string& message, const std::string& trace);
void set_panic_hook(PanicHook hook);

// Turns whatever a boundary caught into a one-line description and the
// stack of its throw point (where that is no longer known, of the catch).
// Call only inside a catch block.
struct CaughtFault {
    std::string message;
    std::string trace;
    // Our own fault: the panic hook has already seen (and logged) it.
    bool fault = false;
};
CaughtFault describe_current_exception();

}  // namespace orv::base
