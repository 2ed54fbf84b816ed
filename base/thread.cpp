#include "base/thread.hpp"

#include "base/diag.hpp"
#include "base/fault.hpp"

#include <pthread.h>

#include <fmt/format.h>

namespace orv::base {

namespace {
thread_local std::string t_name;
}

std::string_view current_thread_name() { return t_name.empty() ? std::string_view("main") : std::string_view(t_name); }

void set_current_thread_name(std::string name) {
    std::string short_name = name.substr(0, 15);
    ::pthread_setname_np(::pthread_self(), short_name.c_str());
    t_name = std::move(name);
}

NamedThread::NamedThread(std::string name, std::move_only_function<void()> body)
    : name_(std::move(name)), failed_(std::make_shared<bool>(false)) {
    thread_ = std::thread([name = name_, failed = failed_, body = std::move(body)]() mutable {
        set_current_thread_name(name);
        try {
            body();
        } catch (...) {
            auto caught = describe_current_exception();
            *failed = true;
            // Faults were logged by the panic hook where they were thrown.
            if (caught.trace.empty())
                write_log_line("PANIC", fmt::format("thread '{}' ended: {}", name, caught.message));
        }
    });
}

NamedThread& NamedThread::operator=(NamedThread&& o) noexcept {
    if (this != &o) {
        if (thread_.joinable()) thread_.join();
        name_ = std::move(o.name_);
        failed_ = std::move(o.failed_);
        thread_ = std::move(o.thread_);
    }
    return *this;
}

NamedThread::~NamedThread() {
    if (thread_.joinable()) thread_.join();
}

bool NamedThread::join() {
    if (thread_.joinable()) thread_.join();
    return !(failed_ && *failed_);
}

void NamedThread::detach() {
    if (thread_.joinable()) thread_.detach();
}

}  // namespace orv::base
