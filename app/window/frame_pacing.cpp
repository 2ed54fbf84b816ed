/*
 * Works out how long the window loop may wait and why it draws, and keeps the record of both.
 * frame_wait_seconds and frame_reason read the same FrameCause, so a time limit in one has its
 * counterpart in the other and must change with it. Threads leave their names in WakeLatch as one
 * joined text, and FrameTally::count splits such a text again to credit each thread. Both sides
 * rely on the separator being exactly ", ".
 */
#include "app/window/frame_pacing.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace orv::app {

namespace {

// The path from the source tree's "app/" on, so the record reads the same on every machine.
std::string_view source_tail(const char* file) {
    if (!file) return "?";
    const std::string_view path(file);
    // The last "app/" counts, so a checkout under "/src/app/" still gives "app/chart/ui/pane.cpp"
    // for "/src/app/app/chart/ui/pane.cpp".
    const std::size_t at = path.rfind("app/");
    return at == std::string_view::npos ? path : path.substr(at);
}

// Splits "a, b, c" into its names.
template <class Each>
void each_name(std::string_view names, const Each& each) {
    for (std::size_t at = 0; at < names.size();) {
        // Without a further separator find gives npos, which min turns into the text's end. For
        // "data-hub, logos" the names end at 8 and 15, and `at` goes 0, 10, 17, which stops the
        // loop.
        const std::size_t end = std::min(names.find(", ", at), names.size());
        each(names.substr(at, end - at));
        at = end + 2;
    }
}

}  // namespace

double frame_wait_seconds(const FrameCause& cause, double until_save_seconds) {
    if (cause.settling) return 0.0;
    double wait = std::min(cause.repaint_due - cause.now, until_save_seconds);
    // A wake soon after a frame waits out the rest of the period: 10 ms after the last frame,
    // about 6.7 ms remain. Before the first frame last_frame is hugely negative, so the result is
    // clamped to zero.
    if (cause.woken) wait = std::min(wait, cause.last_frame + kWorkerFramePeriod - cause.now);
    return std::max(0.0, wait);
}

std::optional<FrameReason> frame_reason(const FrameCause& cause) {
    if (cause.input) return FrameReason{FrameWhy::Input, {}};
    // A wake that comes too early falls through, so damage or a due repaint can still draw at
    // once.
    if (cause.woken && cause.now - cause.last_frame >= kWorkerFramePeriod)
        return FrameReason{FrameWhy::Worker, {}, std::string(cause.woken_by)};
    if (cause.damaged) return FrameReason{FrameWhy::Damaged, {}};
    if (cause.now >= cause.repaint_due) return FrameReason{FrameWhy::Repaint, cause.repaint_by};
    // Tested last, so that a frame with a more telling cause is recorded under that one.
    if (cause.settling) return FrameReason{FrameWhy::Settling, {}};
    return std::nullopt;
}

void add_wakers(std::string& names, std::string_view more) {
    // A handful of threads wake the loop between two frames; more are told as "...".
    constexpr std::size_t kMostNames = 160;
    each_name(more, [&](std::string_view who) {
        bool known = false;
        // A "..." already in the list matches every name, which ends its growth. This walk views
        // `names`, so the appends below must wait until it is over.
        each_name(names, [&](std::string_view name) { known = known || name == who || name == "..."; });
        if (known) return;
        if (names.size() >= kMostNames) who = "...";
        if (!names.empty()) names += ", ";
        names += who;
    });
}

bool WakeLatch::raise(std::string_view who) {
    // Held over both the names and the flag, so a named take never gets one without the other. The
    // plain raise() called below doesn't lock, as this mutex can't be locked twice by one thread.
    std::lock_guard lock(names_mutex_);
    add_wakers(names_, who);
    return raise();
}

bool WakeLatch::take(std::string& woken_by) {
    std::lock_guard lock(names_mutex_);
    woken_by = std::exchange(names_, {});
    return take();
}

void FrameTally::count(const FrameReason& reason) {
    ++by_why_[std::size_t(reason.why)];
    // A frame woken by "data-hub, logos" counts once under Worker but once for each thread, so the
    // threads' counts can add up to more than the frames.
    if (reason.why == FrameWhy::Worker)
        each_name(reason.woken_by, [&](std::string_view name) {
            for (Waker& w : wakers_)
                if (w.thread == name) {
                    ++w.count;
                    return;
                }
            if (wakers_.size() < 256) wakers_.push_back({std::string(name), 1});
        });
    if (reason.why != FrameWhy::Repaint) return;
    const char* file = reason.requester.file_name();
    const auto line = reason.requester.line();
    // The same file may have its name at different addresses in different translation units, so
    // the text is compared when the pointers differ.
    for (Requester& r : requesters_)
        if (r.line == line && (r.file == file || (r.file && file && std::strcmp(r.file, file) == 0))) {
            ++r.count;
            return;
        }
    // A few dozen places ask for repaints; the record never grows past them.
    if (requesters_.size() < 256) requesters_.push_back({file, line, 1});
}

long FrameTally::repaints_from(std::string_view file) const {
    long n = 0;
    for (const Requester& r : requesters_)
        if (source_tail(r.file).ends_with(file)) n += r.count;
    return n;
}

long FrameTally::frames_woken_by(std::string_view thread) const {
    for (const Waker& w : wakers_)
        if (w.thread == thread) return w.count;
    return 0;
}

std::string FrameTally::summary() const {
    long total = 0;
    for (long n : by_why_) total += n;
    // Indexed by FrameWhy, so the order must follow the enum.
    static constexpr const char* kWhy[kFrameWhyCount] = {"settling", "input", "workers", "a damaged window",
                                                         "repaints"};
    std::string out = fmt::format("{} frames", total);
    const char* sep = ": ";
    for (std::size_t i = 0; i < kFrameWhyCount; ++i) {
        if (by_why_[i] == 0) continue;
        out += fmt::format("{}{} for {}", sep, by_why_[i], kWhy[i]);
        sep = ", ";
    }
    if (requesters_.empty() && wakers_.empty()) return out;
    std::vector<Requester> sorted = requesters_;
    // Sorts a copy, and stably: places with equal counts stay in the order they first asked.
    std::ranges::stable_sort(sorted, [](const Requester& a, const Requester& b) { return a.count > b.count; });
    out += " (";
    for (std::size_t i = 0; i < sorted.size() && i < 8; ++i)
        out += fmt::format("{}{} asked at {}:{}", i ? ", " : "", sorted[i].count, source_tail(sorted[i].file),
                           sorted[i].line);
    if (sorted.size() > 8) out += ", ...";
    if (!wakers_.empty()) {
        std::vector<Waker> by_count = wakers_;
        std::ranges::stable_sort(by_count, [](const Waker& a, const Waker& b) { return a.count > b.count; });
        out += sorted.empty() ? "woken by " : "; woken by ";
        for (std::size_t i = 0; i < by_count.size() && i < 8; ++i)
            out += fmt::format("{}{} {}", i ? ", " : "", by_count[i].thread, by_count[i].count);
        if (by_count.size() > 8) out += ", ...";
    }
    return out + ")";
}

}  // namespace orv::app
