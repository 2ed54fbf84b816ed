// Handing work to oneTBB's threads. The library passes its tasks between
// threads through atomics inside its own shared object, which is not built
// with ThreadSanitizer, so under it every task's first look at what the
// caller prepared (and the caller's first look at what the tasks wrote, after
// waiting) would read as a race. These wrappers mark both hand-overs for it;
// in other builds they are the plain calls.
#pragma once

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <optional>
#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace orv::base {

namespace detail {

inline void handoff_sent([[maybe_unused]] const void* tag) noexcept {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(tag));
#endif
}

inline void handoff_received([[maybe_unused]] const void* tag) noexcept {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(tag));
#endif
}

// A task body as oneTBB stores it. The library copies or moves the body into
// its task objects before it spawns them, and gives a finished task's memory
// to a later task of any kind, both through its own atomics.
//
// The way in is marked on each copy's own address: the thread that wrote the
// copy marks it as sent, and whoever reads it (a copy made from it, or its
// run) takes that mark first. Only the thread that allocated a task's memory
// writes a body there, so the mark carries that thread's past alone, which
// comes before the task in fact. Nothing marks the way the memory passes from
// a finished task to the next one: that would order the first task's whole
// run before the second, and hide a race between them whenever the second
// lands on the first one's memory (tests/tsan.supp names the library's own
// writes there instead).
//
// The way out is marked on what the caller waits for (the task group, or the
// parallel loop's own mark): one mark for every task's end would order a
// task before every wait for anything else, and hide its races with them.
//
// A body whose destructor does anything runs once (run_task), and is
// destroyed at the end of its run: what its captures do as they end belongs
// to the task, not to the library's clearing up after it.
template <class Fn>
class Handed {
public:
    Handed(Fn fn, const void* end_tag) : fn_(std::move(fn)), end_tag_(end_tag) { handoff_sent(this); }
    Handed(const Handed& other) : fn_((handoff_received(&other), other.fn_)), end_tag_(other.end_tag_) {
        handoff_sent(this);
    }
    Handed(Handed&& other) noexcept(std::is_nothrow_move_constructible_v<Fn>)
        : fn_((handoff_received(&other), std::move(other.fn_))), end_tag_(other.end_tag_) {
        handoff_sent(this);
    }
    Handed& operator=(const Handed&) = delete;
    Handed& operator=(Handed&&) = delete;
    // A task the library dropped unrun still ends what it captured.
    ~Handed() { handoff_received(this); }

    template <class... Args>
    void operator()(Args&&... args) const {
        handoff_received(this);
        (*fn_)(std::forward<Args>(args)...);
        if constexpr (!std::is_trivially_destructible_v<Fn>) fn_.reset();
        handoff_sent(end_tag_);
    }

private:
    mutable std::optional<Fn> fn_;
    const void* end_tag_;
};

}  // namespace detail

// tbb::parallel_for over a range, with the hand-overs marked.
template <class Range, class Body>
void parallel_for(const Range& range, const Body& body) {
    const char end_tag = 0;
    // Run for every part of the range: a body that holds only a reference.
    const auto part_body = [&body](const Range& part) { body(part); };
    static_assert(std::is_trivially_destructible_v<decltype(part_body)>);
    tbb::parallel_for(range, detail::Handed(part_body, &end_tag));
    detail::handoff_received(&end_tag);
}

// tbb::parallel_for over the indices [first, last), with the hand-overs marked.
template <class Index, class Fn>
void parallel_for(Index first, Index last, const Fn& fn) {
    base::parallel_for(tbb::blocked_range<Index>(first, last), [&fn](const tbb::blocked_range<Index>& part) {
        for (Index i = part.begin(); i != part.end(); ++i) fn(i);
    });
}

// group.run(fn), with the hand-over of what fn captured marked.
template <class Fn>
void run_task(tbb::task_group& group, Fn fn) {
    group.run(detail::Handed(std::move(fn), &group));
}

// group.wait(), after which the caller reads what the group's tasks wrote
// (and only those: what another group's tasks wrote needs that group's wait).
inline void wait_tasks(tbb::task_group& group) {
    group.wait();
    detail::handoff_received(&group);
}

// Tasks that run while their caller goes on, the caller taking their results
// later (a frame that starts a scan and returns). oneTBB sizes the caller's
// own arena to the process's cores less the caller, so where the process has
// one core (a small virtual machine, a container, a pinned process) that
// arena has no worker and a task nobody waits for never starts. These run in
// an arena of their own with at least one worker.
class BackgroundTasks {
public:
    BackgroundTasks() = default;
    BackgroundTasks(const BackgroundTasks&) = delete;
    BackgroundTasks& operator=(const BackgroundTasks&) = delete;
    ~BackgroundTasks() { wait(); }

    template <class Fn>
    void run(Fn fn) {
        arena().execute([&] { run_task(group_, std::move(fn)); });
    }

    // Waits for every task run so far, helping with them meanwhile.
    void wait() {
        arena().execute([&] { wait_tasks(group_); });
    }

private:
    static tbb::task_arena& arena() {
        static const int threads = std::max(2, tbb::info::default_concurrency());
        // The process-wide count of workers follows the cores as well: it
        // has to allow the one worker asked for here.
        static tbb::global_control workers(tbb::global_control::max_allowed_parallelism, threads);
        static tbb::task_arena arena(threads);
        return arena;
    }

    tbb::task_group group_;
};

}  // namespace orv::base
