// A mutex that owns the value it protects and becomes poisoned when an
// exception unwinds through a held guard, so the next user knows the value may
// be half-changed and can rebuild it or give up.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

namespace orv::base {

template <class T>
class Mutex {
public:
    class Guard {
    public:
        explicit Guard(Mutex& m) : owner_(&m), lock_(m.m_), unwinding_(std::uncaught_exceptions()) {}
        Guard(Guard&&) noexcept = default;
        ~Guard() {
            if (owner_ && lock_.owns_lock() && std::uncaught_exceptions() > unwinding_) owner_->poisoned_ = true;
        }
        T& operator*() { return owner_->value_; }
        T* operator->() { return &owner_->value_; }
        // True when an earlier holder was unwound by an exception.
        bool poisoned() const { return owner_->poisoned_; }
        void clear_poison() { owner_->poisoned_ = false; }

    private:
        Mutex* owner_;
        std::unique_lock<std::mutex> lock_;
        int unwinding_;
    };

    Mutex() = default;
    template <class... Args>
    explicit Mutex(std::in_place_t, Args&&... args) : value_(std::forward<Args>(args)...) {}

    Guard lock() { return Guard(*this); }
    bool poisoned() const { return poisoned_; }

private:
    std::mutex m_;
    T value_{};
    std::atomic<bool> poisoned_{false};
};

}  // namespace orv::base
