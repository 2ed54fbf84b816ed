// Multi-producer channels between threads.
//
// Workers send results; the interface thread drains them without blocking
// once per frame. A receiver learns that every sender is gone, so a worker
// that ended (or died) is noticed instead of waited on for ever. A `Waker`
// lets one thread wait on several channels at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace orv::base {

// Wakes a thread that waits on several channels.
class Waker {
public:
    void wake() {
        {
            std::lock_guard lock(m_);
            signalled_ = true;
        }
        cv_.notify_all();
    }
    // Waits until woken (or the limit passes); clears the signal.
    template <class Rep, class Period>
    bool wait_for(std::chrono::duration<Rep, Period> limit) {
        std::unique_lock lock(m_);
        bool got = cv_.wait_for(lock, limit, [&] { return signalled_; });
        signalled_ = false;
        return got;
    }
    void wait() {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return signalled_; });
        signalled_ = false;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool signalled_ = false;
};

namespace detail {

template <class T>
struct ChannelState {
    std::mutex m;
    std::condition_variable cv;
    std::deque<T> items;
    std::size_t capacity = std::numeric_limits<std::size_t>::max();
    std::size_t senders = 0;
    bool receiver_alive = true;
    std::vector<std::weak_ptr<Waker>> wakers;

    void notify_locked_out() {
        cv.notify_all();
        std::vector<std::shared_ptr<Waker>> live;
        {
            std::lock_guard lock(m);
            for (auto& w : wakers)
                if (auto s = w.lock()) live.push_back(std::move(s));
        }
        for (auto& w : live) w->wake();
    }
};

}  // namespace detail

enum class RecvStatus { Value, Empty, Timeout, Disconnected };

template <class T>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> s) : s_(std::move(s)) { add(); }
    Sender(const Sender& o) : s_(o.s_) { add(); }
    Sender(Sender&& o) noexcept : s_(std::move(o.s_)) {}
    Sender& operator=(Sender o) noexcept {
        std::swap(s_, o.s_);
        return *this;
    }
    ~Sender() { drop(); }

    // Never waits: false when the receiver is gone or the channel is full;
    // the value is dropped then.
    bool send(T value) const {
        if (!s_) return false;
        {
            std::lock_guard lock(s_->m);
            if (!s_->receiver_alive || s_->items.size() >= s_->capacity) return false;
            s_->items.push_back(std::move(value));
        }
        s_->notify_locked_out();
        return true;
    }
    bool connected() const {
        if (!s_) return false;
        std::lock_guard lock(s_->m);
        return s_->receiver_alive;
    }

private:
    void add() {
        if (!s_) return;
        std::lock_guard lock(s_->m);
        ++s_->senders;
    }
    void drop() {
        if (!s_) return;
        bool last;
        {
            std::lock_guard lock(s_->m);
            last = --s_->senders == 0;
        }
        if (last) s_->notify_locked_out();
        s_.reset();
    }
    std::shared_ptr<detail::ChannelState<T>> s_;
};

template <class T>
class Receiver {
public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> s) : s_(std::move(s)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& o) noexcept {
        close();
        s_ = std::move(o.s_);
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    std::optional<T> try_recv() {
        std::lock_guard lock(s_->m);
        if (s_->items.empty()) return std::nullopt;
        T v = std::move(s_->items.front());
        s_->items.pop_front();
        return v;
    }

    // Everything queued now, oldest first, without blocking.
    std::vector<T> drain() {
        std::vector<T> out;
        std::lock_guard lock(s_->m);
        out.reserve(s_->items.size());
        for (auto& v : s_->items) out.push_back(std::move(v));
        s_->items.clear();
        return out;
    }

    // Blocks until a value arrives; nullopt once every sender is gone and the queue is empty.
    std::optional<T> recv() {
        std::unique_lock lock(s_->m);
        s_->cv.wait(lock, [&] { return !s_->items.empty() || s_->senders == 0; });
        if (s_->items.empty()) return std::nullopt;
        T v = std::move(s_->items.front());
        s_->items.pop_front();
        return v;
    }

    template <class Rep, class Period>
    RecvStatus recv_for(std::chrono::duration<Rep, Period> limit, std::optional<T>& out) {
        std::unique_lock lock(s_->m);
        bool ready = s_->cv.wait_for(lock, limit, [&] { return !s_->items.empty() || s_->senders == 0; });
        if (!s_->items.empty()) {
            out.emplace(std::move(s_->items.front()));
            s_->items.pop_front();
            return RecvStatus::Value;
        }
        return ready ? RecvStatus::Disconnected : RecvStatus::Timeout;
    }

    bool disconnected() const {
        std::lock_guard lock(s_->m);
        return s_->senders == 0 && s_->items.empty();
    }
    bool empty() const {
        std::lock_guard lock(s_->m);
        return s_->items.empty();
    }

    // The waker is signalled on every send and when the last sender goes.
    void attach(const std::shared_ptr<Waker>& w) {
        std::lock_guard lock(s_->m);
        s_->wakers.push_back(w);
    }

private:
    void close() {
        if (!s_) return;
        std::lock_guard lock(s_->m);
        s_->receiver_alive = false;
        s_->items.clear();
    }
    std::shared_ptr<detail::ChannelState<T>> s_;
};

// A channel holding at most `capacity` unreceived values (unbounded by default).
template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::size_t capacity = std::numeric_limits<std::size_t>::max()) {
    auto s = std::make_shared<detail::ChannelState<T>>();
    s->capacity = capacity;
    return {Sender<T>(s), Receiver<T>(s)};
}

// A channel for exactly one value: the sender is consumed by sending.
template <class T>
class OneshotSender {
public:
    explicit OneshotSender(Sender<T> s) : s_(std::move(s)) {}
    OneshotSender(OneshotSender&&) noexcept = default;
    OneshotSender& operator=(OneshotSender&&) noexcept = default;
    bool send(T value) && {
        Sender<T> s = std::move(s_);
        return s.send(std::move(value));
    }

private:
    Sender<T> s_;
};

template <class T>
std::pair<OneshotSender<T>, Receiver<T>> make_oneshot() {
    auto [tx, rx] = make_channel<T>();
    return {OneshotSender<T>(std::move(tx)), std::move(rx)};
}

}  // namespace orv::base
