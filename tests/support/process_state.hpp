// Process-wide state a test changes for its own run and gives back when it
// ends: the log's path and environment variables. Many tests run in one
// process (a whole test program, shuffled: tests/whole_runs.cmake), so what
// one test set must never be what the next one finds; tests/test_main.cpp
// fails a test that leaves such state changed, and puts it back.
#pragma once

#include "base/diag.hpp"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace orv::test {

// A piece of process-wide state every test must leave as it found it:
// `read` gives it as text, `put_back` sets it again from such a text, `fix`
// tells the test's author how to keep it. The entry point checks the log's
// path, the environment and the current folder; a layer's test support adds
// its own before main (tests/support/demo_clock.cpp).
struct KeptState {
    std::string what;
    std::function<std::string()> read;
    std::function<void(const std::string&)> put_back;
    std::string fix;
};
// Registers `state`; true, for a registration made by a static's initializer.
bool keep_across_tests(KeptState state);

// The log points at `path` while this lives, then where it pointed before.
class LogPathScope {
public:
    explicit LogPathScope(std::filesystem::path path) : before_(base::exchange_log_path(std::move(path))) {}
    ~LogPathScope() { base::exchange_log_path(std::move(before_)); }
    LogPathScope(const LogPathScope&) = delete;
    LogPathScope& operator=(const LogPathScope&) = delete;

private:
    std::optional<std::filesystem::path> before_;
};

// An environment variable holds `value` (none: unset) while this lives, then
// what it held before; set() changes it again within the scope. Made with
// its name alone, it keeps what the variable holds until set() changes it.
class EnvScope {
public:
    explicit EnvScope(std::string name) : name_(std::move(name)) {
        if (const char* v = std::getenv(name_.c_str())) before_ = v;
    }
    EnvScope(std::string name, const std::optional<std::string>& value) : EnvScope(std::move(name)) { set(value); }
    ~EnvScope() { set(before_); }
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;

    void set(const std::optional<std::string>& value) const {
        if (value) ::setenv(name_.c_str(), value->c_str(), 1);
        else ::unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::optional<std::string> before_;
};

}  // namespace orv::test
