// Faults carry the stack of their throw point so the log can show where a bug hit.
#include "base/fault.hpp"

#include <cxxabi.h>
#include <execinfo.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

namespace orv::base {

Fault::Fault(std::string message, std::string trace)
    : message_(std::move(message)), trace_(std::move(trace)) {}

namespace {

// backtrace_symbols gives "binary(mangled+0x12) [0xaddr]"; show the demangled name.
std::string demangle_frame(const char* raw) {
    std::string line(raw);
    auto open = line.find('(');
    auto plus = line.find('+', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || plus == std::string::npos || plus <= open + 1) return line;
    std::string mangled = line.substr(open + 1, plus - open - 1);
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), std::free);
    if (status != 0 || !name) return line;
    return line.substr(0, open + 1) + name.get() + line.substr(plus);
}

}  // namespace

std::string capture_stack_trace(int skip) {
    void* frames[64];
    int n = ::backtrace(frames, 64);
    std::unique_ptr<char*, void (*)(void*)> symbols(::backtrace_symbols(frames, n), std::free);
    std::string out;
    for (int i = skip; i < n; ++i) {
        out += "  ";
        out += symbols ? demangle_frame(symbols.get()[i]) : std::string("?");
        out += '\n';
    }
    return out;
}

namespace {
std::atomic<PanicHook> g_hook{nullptr};
}

void set_panic_hook(PanicHook hook) { g_hook.store(hook); }

void panic(std::string message) {
    std::string trace = capture_stack_trace(2);
    if (auto hook = g_hook.load()) {
        try {
            hook(message, trace);
        } catch (...) {
        }
    }
    throw Fault(std::move(message), std::move(trace));
}

CaughtFault describe_current_exception() {
    try {
        throw;
    } catch (const Fault& f) {
        return {f.message(), f.trace()};
    } catch (const std::bad_alloc&) {
        return {"out of memory", {}};
    } catch (const std::exception& e) {
        return {e.what(), {}};
    } catch (...) {
        return {"unknown exception", {}};
    }
}

}  // namespace orv::base
