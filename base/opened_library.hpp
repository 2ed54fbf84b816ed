#pragma once

// A shared library opened at run time, with the first use of what needs it,
// instead of linked: a linked library and the ones under it are loaded by
// every start of the program before its first line runs.

#include <dlfcn.h>

namespace orv::base {

// Opens the library and looks its functions up by name; usable only when the
// library opened and every function taken was found. The library stays open
// for the program's life (its functions are kept in statics).
class OpenedLibrary {
public:
    explicit OpenedLibrary(const char* soname) : handle_(::dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
        if (handle_ == nullptr) {
            const char* why = ::dlerror();
            why_ = why ? why : "the library could not be opened";
        }
    }

    template <class Fn>
    void take(Fn& fn, const char* name) {
        fn = handle_ ? reinterpret_cast<Fn>(::dlsym(handle_, name)) : nullptr;
        if (handle_ && fn == nullptr && why_ == nullptr) why_ = "the library lacks a function this program calls";
    }

    bool complete() const { return why_ == nullptr; }
    // Why it is not usable, when it is not.
    const char* why() const { return why_; }

private:
    void* handle_;
    const char* why_ = nullptr;
};

}  // namespace orv::base
