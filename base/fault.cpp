// Faults carry the stack of their throw point so the log can show where a bug hit.
#include "base/fault.hpp"

#include <backtrace.h>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <typeinfo>
#include <vector>

namespace orv::base {

Fault::Fault(std::string message, std::string trace) : message_(std::move(message)), trace_(std::move(trace)) {}

namespace {

// backtrace_symbols gives "binary(mangled+0x12) [0xaddr]"; show the demangled name.
std::string demangle(const char* mangled) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

std::string demangle_frame(const char* raw) {
    std::string line(raw);
    auto open = line.find('(');
    auto plus = line.find('+', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || plus == std::string::npos || plus <= open + 1) return line;
    return line.substr(0, open + 1) + demangle(line.substr(open + 1, plus - open - 1).c_str()) + line.substr(plus);
}

// Names come from the program's own debug and symbol tables, so functions the
// dynamic symbol table does not list (all of the executable's) are named too.
backtrace_state* symbol_state() {
    static backtrace_state* state = ::backtrace_create_state(
        nullptr, 1, [](void*, const char*, int) {}, nullptr);
    return state;
}

struct FrameName {
    std::string function;
    std::string file;
    int line = 0;
};

// One line per function at `pc`, the functions inlined there first.
std::string describe_frame(void* pc, const char* fallback) {
    std::vector<FrameName> names;
    if (auto* state = symbol_state()) {
        auto address = reinterpret_cast<std::uintptr_t>(pc);
        // A return address points past the call; look up the call itself.
        ::backtrace_pcinfo(
            state, address - 1,
            [](void* data, std::uintptr_t, const char* file, int line, const char* function) {
                if (function) static_cast<std::vector<FrameName>*>(data)->push_back({function, file ? file : "", line});
                return 0;
            },
            [](void*, const char*, int) {}, &names);
        if (names.empty())
            ::backtrace_syminfo(
                state, address - 1,
                [](void* data, std::uintptr_t, const char* symbol, std::uintptr_t, std::uintptr_t) {
                    if (symbol) static_cast<std::vector<FrameName>*>(data)->push_back({symbol, "", 0});
                },
                [](void*, const char*, int) {}, &names);
    }
    if (names.empty()) return fallback ? demangle_frame(fallback) : std::string("?");
    std::string out;
    for (const auto& name : names) {
        if (!out.empty()) out += "\n  ";
        out += demangle(name.function.c_str());
        if (!name.file.empty()) out += " at " + name.file + ":" + std::to_string(name.line);
    }
    return out;
}

std::string format_trace(void* const* frames, int n, int skip) {
    std::unique_ptr<char*, void (*)(void*)> symbols(::backtrace_symbols(frames, n), std::free);
    std::string out;
    for (int i = skip; i < n; ++i) {
        out += "  ";
        out += describe_frame(frames[i], symbols ? symbols.get()[i] : nullptr);
        out += '\n';
    }
    return out;
}

// The stack where this thread last threw, kept for exceptions that are not
// our faults: by the time a boundary catches them the stack has unwound.
constexpr int kMaxFrames = 64;
struct ThrowSite {
    const void* object = nullptr;
    int depth = 0;
    void* frames[kMaxFrames];
};
thread_local ThrowSite t_throw_site;

using CxaThrow = void (*)(void*, std::type_info*, void (*)(void*));

CxaThrow real_cxa_throw() {
    static CxaThrow real = reinterpret_cast<CxaThrow>(::dlsym(RTLD_NEXT, "__cxa_throw"));
    return real;
}

// Loads the unwinder and finds the runtime's throw before the first throw
// needs them (an out-of-memory throw must not be the first).
[[maybe_unused]] const bool g_throw_site_ready = [] {
    void* frames[1];
    ::backtrace(frames, 1);
    return real_cxa_throw() != nullptr;
}();

}  // namespace

std::string capture_stack_trace(int skip) {
    void* frames[kMaxFrames];
    int n = ::backtrace(frames, kMaxFrames);
    return format_trace(frames, n, skip);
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
        } catch (...) {}
    }
    throw Fault(std::move(message), std::move(trace));
}

namespace {

// The throw point's stack when `object` is the exception this thread threw
// last, otherwise the stack where it is being handled.
std::string throw_site_trace(const void* object) {
    const auto& site = t_throw_site;
    if (site.object == object && site.depth > 0) return format_trace(site.frames, site.depth, 1);
    return capture_stack_trace(3);
}

}  // namespace

CaughtFault describe_current_exception() {
    try {
        throw;
    } catch (const Fault& f) {
        return {f.message(), f.trace(), true};
    } catch (const std::bad_alloc& e) {
        return {"out of memory", throw_site_trace(&e), false};
    } catch (const std::exception& e) {
        return {e.what(), throw_site_trace(&e), false};
    } catch (...) {
        return {"unknown exception", capture_stack_trace(2), false};
    }
}

}  // namespace orv::base

// Every throw in the process passes here first, so the stack of its throw
// point can be shown when a boundary catches it.
namespace __cxxabiv1 {
// The attribute in GCC's own spelling: clang wants the standard one on the
// first declaration only, which <cxxabi.h> gives in this spelling.
extern "C" __attribute__((noreturn)) void __cxa_throw(void* object, std::type_info* type, void (*destroy)(void*)) {
    auto& site = orv::base::t_throw_site;
    site.object = object;
    site.depth = ::backtrace(site.frames, orv::base::kMaxFrames);
    orv::base::real_cxa_throw()(object, type, destroy);
    std::abort();
}
}  // namespace __cxxabiv1
