#include "series/study.hpp"
#include "base/text.hpp"
#include "base/thread.hpp"
#include "series/display_text.hpp"
#include "series/lanes.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <system_error>
#include <fmt/format.h>
#include <limits>
#include <malloc.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace orv::series {

namespace {

// A long history makes study series and bar lists of a few megabytes each.
// By default the allocator hands every such block back to the system when it
// is freed and maps a fresh one for the next, and the page faults and
// cross-core flushes that costs outweigh computing the series (several times
// over on a busy virtual machine, where they also wait on other cores).
// Freed blocks of up to 32 MiB stay in the process for reuse instead. A free
// top past 32 MiB does go back: a worker thread's arena grows in heaps of
// 64 MiB, and with a bound above that none of them ever gave back what its
// thread's scripts had freed, so every thread kept its own high-water mark
// while scripts on the others took new pages.
[[maybe_unused]] const bool kept_freed_blocks = [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 32 << 20);
    return true;
}();

}  // namespace

// ---------------------------------------------------------------------------
// Step records

StepValues& StepValues::operator=(const StepValues& other) {
    if (this == &other) return *this;
    const bool owned = !other.own_.empty() && !other.rows_.empty() && other.rows_[0] == other.own_.data();
    own_ = other.own_;
    at_ = other.at_;
    if (owned) {
        rows_.resize(own_.size());
        for (std::size_t k = 0; k < own_.size(); ++k) rows_[k] = own_.data() + k;
    } else {
        rows_ = other.rows_;
    }
    return *this;
}

void StepValues::own(std::size_t plots) {
    own_.assign(plots, std::numeric_limits<double>::quiet_NaN());
    rows_.resize(plots);
    for (std::size_t k = 0; k < plots; ++k) rows_[k] = own_.data() + k;
    at_ = 0;
}

void StepValues::clear() {
    if (!rows_.empty() && rows_[0] == own_.data())
        std::fill(own_.begin(), own_.end(), std::numeric_limits<double>::quiet_NaN());
}

void StepValues::aim(std::vector<std::vector<double>>& series, std::size_t at) {
    rows_.resize(series.size());
    for (std::size_t k = 0; k < series.size(); ++k) rows_[k] = series[k].data();
    at_ = at;
}

void StepOutputs::resize(std::size_t plots, std::size_t fills) {
    values.own(plots);
    plot_flags.assign(plots, 0);
    plot_colors.assign(plots, 0);
    fill_flags.assign(fills, 0);
    fill_colors.assign(fills, 0);
    bg_color = 0;
    bar_color = 0;
}

void StepOutputs::reset() {
    values.clear();
    // Runs before every step, where most are blank already: only those set
    // are written, with no call for the few a study has.
    auto blank = [](auto& v) {
        for (auto& x : v)
            if (x != 0) x = 0;
    };
    blank(plot_flags);
    blank(fill_flags);
    blank(plot_colors);
    blank(fill_colors);
    bg_color = 0;
    bar_color = 0;
}

namespace {

// A value as an output series keeps it: infinities become NaN.
double stored_value(double v) { return std::isinf(v) ? std::numeric_limits<double>::quiet_NaN() : v; }

// Grows a series to n elements of `fill`. A long growth copies blocks of
// them, several times faster than resize's element-by-element fill; a live
// bar's growth by one stays a plain resize rather than filling a block first.
template <class T>
void grow_filled(std::vector<T>& s, std::size_t n, T fill) {
    constexpr std::size_t kBlock = 4096 / sizeof(T);
    if (n < s.size() + kBlock) {
        s.resize(n, fill);
        return;
    }
    std::array<T, kBlock> block;
    block.fill(fill);
    // The growth a plain resize would take.
    if (s.capacity() < n) s.reserve(std::max(n, 2 * s.size()));
    while (s.size() < n) {
        const std::size_t take = std::min(kBlock, n - s.size());
        s.insert(s.end(), block.data(), block.data() + take);
    }
}

#if defined(__x86_64__)
const bool kScanFourWide = lanes::processor_has_avx2();

// Whether any of the values from p[k] to p[end - 1] is infinite, eight at a
// time in two independent chains; gives the first not looked at in `k`.
[[gnu::target("avx2")]] bool any_infinite_four_wide(const double* p, std::size_t& k, std::size_t end) {
    const __m256d infs = _mm256_set1_pd(std::numeric_limits<double>::infinity());
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    __m256d found_a = _mm256_setzero_pd();
    __m256d found_b = _mm256_setzero_pd();
    for (; k + 8 <= end; k += 8) {
        found_a =
            _mm256_or_pd(found_a, _mm256_cmp_pd(_mm256_and_pd(_mm256_loadu_pd(p + k), magnitude), infs, _CMP_EQ_OQ));
        found_b = _mm256_or_pd(found_b,
                               _mm256_cmp_pd(_mm256_and_pd(_mm256_loadu_pd(p + k + 4), magnitude), infs, _CMP_EQ_OQ));
    }
    return _mm256_movemask_pd(_mm256_or_pd(found_a, found_b)) != 0;
}
#endif

// The values steps wrote in place into elements `from` to `to` - 1, as the
// series keep them. Taken a block of bars after the steps rather than after
// each: reading a value just written would wait for the step's last result.
void store_values(std::vector<std::vector<double>>& series, std::size_t from, std::size_t to) {
    for (auto& s : series) {
        const std::size_t end = std::min(to, s.size());
        if (from >= end) continue;
        // Infinities are rare: the values are only read, several at a time,
        // unless one turns up.
        const double* p = s.data();
        std::size_t k = from;
        bool any = false;
#if defined(__x86_64__)
        if (kScanFourWide) any = any_infinite_four_wide(p, k, end);
#endif
#if defined(__SSE2__)
        const __m128d infs = _mm_set1_pd(std::numeric_limits<double>::infinity());
        const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
        __m128d found = _mm_setzero_pd();
        for (; k + 2 <= end; k += 2)
            found = _mm_or_pd(found, _mm_cmpeq_pd(_mm_and_pd(_mm_loadu_pd(p + k), magnitude), infs));
        any |= _mm_movemask_pd(found) != 0;
#endif
        for (; k < end; ++k) any |= std::isinf(p[k]);
        if (!any) [[likely]]
            continue;
        for (k = from; k < end; ++k)
            if (std::isinf(s[k])) s[k] = std::numeric_limits<double>::quiet_NaN();
    }
}

// Room for n values in each series; a series grown one bar at a time still
// doubles its room, as a plain growth would.
void reserve_growth(std::vector<std::vector<double>>& series, std::size_t n) {
    for (auto& s : series)
        if (s.capacity() < n) s.reserve(std::max(n, 2 * s.size()));
}

constexpr std::size_t kBlankBlock = 512;

// How many committed bars a state is shown ahead at once.
constexpr std::size_t kLookAheadBars = 512;

// Where a cancel can come, about how long a run of steps may take, and the
// most bars it takes.
constexpr std::chrono::microseconds kCancelRunSpan{1000};
constexpr std::size_t kCancelRunMaxBars = 4096;

// Appends up to kBlankBlock blank values to every series, all as long as
// each other, without passing n values; gives their new length.
std::size_t append_blank(std::vector<std::vector<double>>& series, std::size_t n) {
    static const std::array<double, kBlankBlock> blank = [] {
        std::array<double, kBlankBlock> b;
        b.fill(std::numeric_limits<double>::quiet_NaN());
        return b;
    }();
    std::size_t to = n;
    for (auto& s : series) {
        to = std::min(s.size() + kBlankBlock, n);
        s.insert(s.end(), blank.data(), blank.data() + (to - s.size()));
    }
    return to;
}

// Element `index` of every value series blank again, as after a step that failed.
void blank_values(std::vector<std::vector<double>>& series, std::size_t index) {
    for (auto& s : series)
        if (index < s.size()) s[index] = std::numeric_limits<double>::quiet_NaN();
}

// The length of the outputs: their longest series, and at least index + 1.
std::size_t outputs_length(const StudyOutputs& o, std::size_t index) {
    std::size_t n = index + 1;
    auto longest = [&n](const auto& all) {
        for (const auto& s : all) n = std::max(n, s.size());
    };
    longest(o.values);
    longest(o.plot_flags);
    longest(o.fill_flags);
    longest(o.plot_colors);
    longest(o.fill_colors);
    return std::max({n, o.bg_colors.size(), o.bar_colors.size()});
}

}  // namespace

// Most studies never set a flag or colour, so a flag or colour series stays
// empty, reading 0 throughout, until a step first sets one of its elements:
// it is then made as long as the outputs.
template <class T>
void detail::make_series(std::vector<T>& s, std::size_t length, std::size_t index) {
    grow_filled(s, std::max(length, index + 1), T{0});
}
template void detail::make_series(std::vector<std::uint8_t>&, std::size_t, std::size_t);
template void detail::make_series(std::vector<Rgba>&, std::size_t, std::size_t);

void store_step_outputs(StudyOutputs& o, std::size_t index, const StepOutputs& s) {
    const std::size_t pv = std::min(o.values.size(), s.values.size());
    for (std::size_t i = 0; i < pv; ++i) o.values[i][index] = stored_value(s.values[i]);
    StepOutputs flags = s;
    store_step_slots(o, outputs_length(o, index), index, flags, slots::kEvery);
}

void Study::step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out, StudyOutputs& outputs) {
    const std::uint8_t may_set = output_slots();
    for (; i < end; ++i) {
        out.values.move_to(i);
        step(run.at(i), out);
        store_step_slots(outputs, run.count, i, out, may_set);
    }
}

// ---------------------------------------------------------------------------
// Instances

namespace {

std::unique_ptr<Study> make_state(const StudyInstance& inst) {
    if (inst.no_compute) return std::make_unique<EmptyStudy>();
    if (inst.shared_factory && *inst.shared_factory) return (*inst.shared_factory)(inst.inputs);
    if (inst.entry && inst.entry->factory) return inst.entry->factory(inst.inputs);
    return std::make_unique<EmptyStudy>();
}

void shape_outputs(StudyOutputs& o, std::size_t plots, std::size_t fills) {
    o.values.resize(plots);
    o.plot_flags.resize(plots);
    o.plot_colors.resize(plots);
    o.fill_flags.resize(fills);
    o.fill_colors.resize(fills);
}

template <class T>
void resize_all(std::vector<std::vector<T>>& series, std::size_t n, T fill) {
    for (auto& s : series) grow_filled(s, n, fill);
}

// Flag and colour series that were never set stay empty.
template <class T>
void resize_present(std::vector<T>& s, std::size_t n) {
    if (!s.empty()) grow_filled(s, n, T{0});
}

template <class T>
void resize_present(std::vector<std::vector<T>>& series, std::size_t n) {
    for (auto& s : series) resize_present(s, n);
}

void clear_outputs(StudyOutputs& o) {
    for (auto& s : o.values) s.clear();
    for (auto& s : o.plot_flags) s.clear();
    for (auto& s : o.fill_flags) s.clear();
    for (auto& s : o.plot_colors) s.clear();
    for (auto& s : o.fill_colors) s.clear();
    o.bg_colors.clear();
    o.bar_colors.clear();
}

}  // namespace

namespace {

StudyInstance stateless_study(const BuiltinEntry& entry, const Inputs& user_values, SharedFactory shared_factory,
                              bool no_compute) {
    StudyInstance inst;
    inst.entry = &entry;
    inst.inputs = resolve_inputs(user_values, entry.inputs);
    inst.shared_factory = shared_factory ? std::move(shared_factory) : entry.shared_factory;
    inst.no_compute = no_compute;
    inst.checkpoint_inputs = inst.inputs;
    shape_outputs(inst.outputs, entry.plots.size(), entry.fills.size());
    inst.step_out.resize(entry.plots.size(), entry.fills.size());
    return inst;
}

}  // namespace

StudyInstance create_study(const BuiltinEntry& entry, const Inputs& user_values, SharedFactory shared_factory,
                           bool no_compute) {
    StudyInstance inst = stateless_study(entry, user_values, std::move(shared_factory), no_compute);
    inst.state = make_state(inst);
    return inst;
}

StudyInstance create_off_thread_study(const BuiltinEntry& entry, const Inputs& user_values,
                                      SharedFactory shared_factory, std::shared_ptr<const OffThread> off_thread) {
    StudyInstance inst = stateless_study(entry, user_values, std::move(shared_factory), false);
    inst.off_thread = std::move(off_thread);
    return inst;
}

namespace {

void resize_flags_and_colours(StudyOutputs& o, std::size_t n) {
    resize_present(o.plot_flags, n);
    resize_present(o.fill_flags, n);
    resize_present(o.plot_colors, n);
    resize_present(o.fill_colors, n);
    resize_present(o.bg_colors, n);
    resize_present(o.bar_colors, n);
}

}  // namespace

void resize_study_outputs(StudyInstance& inst, std::size_t n) {
    resize_all(inst.outputs.values, n, std::numeric_limits<double>::quiet_NaN());
    resize_flags_and_colours(inst.outputs, n);
}

void reserve_study_outputs(StudyInstance& inst, std::size_t n) {
    auto& o = inst.outputs;
    // Flag and colour series not made yet take their room when they are.
    auto reserve_one = [n](auto& s) {
        if (!s.empty()) s.reserve(n);
    };
    auto reserve_all = [&](auto& series) {
        for (auto& s : series) reserve_one(s);
    };
    for (auto& s : o.values) s.reserve(n);
    reserve_all(o.plot_flags);
    reserve_all(o.fill_flags);
    reserve_all(o.plot_colors);
    reserve_all(o.fill_colors);
    reserve_one(o.bg_colors);
    reserve_one(o.bar_colors);
}

namespace {

// Only catalogue rows: a script's state may be large, and what it writes on a
// bar may depend on how many bars there are.
bool keeps_checkpoints(const StudyInstance& inst) {
    return !inst.no_compute && !inst.off_thread && !inst.shared_factory && inst.entry && inst.entry->factory;
}

}  // namespace

namespace {

// Bars `first` to n - 1 of a series of n bars, with their session flags:
// bars[0] is bar `first`, as flags[0] is its flag.
struct BarTail {
    const Bar* bars;
    const std::uint8_t* flags;
    std::size_t flags_len;
    std::size_t first;
    std::size_t n;
};

// Steps the committed bars from `computed` on and the last bar on a copy;
// stops between bars once `cancel` is set.
void step_tail(StudyInstance& inst, const BarTail& t, std::uint32_t tf_count, TimeUnit tf_unit,
               const std::atomic<bool>* cancel) {
    const std::size_t n = t.n;
    // The bars before `flagged` have a session flag each.
    const std::size_t flagged = t.flags == nullptr ? t.first : t.first + std::min(t.flags_len, n - t.first);
    const BarRun run{t.bars, t.flags, flagged - t.first, t.first, n, tf_count, tf_unit, inst.replay};
    // The bars to step start out blank in every series.
    resize_study_outputs(inst, std::min<std::size_t>(inst.computed, n - 1));
    resize_flags_and_colours(inst.outputs, n);
    StepOutputs& out = inst.step_out;
    StudyOutputs& outputs = inst.outputs;
    // Steps write their values straight into the series. The value series
    // have room for every bar and take their blank values a block ahead of
    // the steps, which find them still in the nearest caches.
    reserve_growth(outputs.values, n);
    std::size_t grown = outputs.values.empty() ? n : outputs.values[0].size();
    out.values.aim(outputs.values, inst.computed);
    out.reset();
    {
        // The loop keeps its own count and hands it back however it ends,
        // so a step that throws leaves `computed` at the bar it failed on,
        // that bar blank.
        std::size_t i = inst.computed;
        std::size_t stored = i;  // the values before it are as the series keep them
        struct HandBack {
            StudyInstance& inst;
            const std::size_t& i;
            const std::size_t& stored;
            std::size_t n;
            ~HandBack() {
                inst.computed = i;
                store_values(inst.outputs.values, stored, i);
                blank_values(inst.outputs.values, i);
                resize_all(inst.outputs.values, n, std::numeric_limits<double>::quiet_NaN());
            }
        } hand_back{inst, i, stored, n};
        Study& state = *inst.state;
        const bool checkpointed = keeps_checkpoints(inst);
        std::size_t seen_ahead = i;  // the bars before it have been shown ahead
        // The next bar that grows the series or is shown ahead: one test a bar for both.
        std::size_t next_stop = i;
        // The bars up to the next stop or checkpoint go in one call. Where a
        // cancel can come, a run is sized to take about a millisecond, so
        // that the cancel is seen about that soon: it starts at one bar and
        // doubles or halves with the time the last run took.
        std::size_t run_bars = cancel ? 1 : std::numeric_limits<std::size_t>::max();
        while (i < n - 1) {
            if (cancel && cancel->load(std::memory_order_relaxed)) return;
            if (i == next_stop) [[unlikely]] {
                if (i == grown) {
                    store_values(outputs.values, stored, i);
                    stored = i;
                    grown = append_blank(outputs.values, n);
                }
                if (i == seen_ahead) {
                    seen_ahead = std::min(i + kLookAheadBars, n - 1);
                    state.look_ahead(t.bars + (i - t.first), seen_ahead - i);
                }
                next_stop = grown > i ? std::min(grown, seen_ahead) : seen_ahead;
            }
            std::size_t end = std::min(next_stop, (i / kCheckpointBars + 1) * kCheckpointBars);
            if (cancel) {
                end = std::min(end, i + run_bars);
                const auto started = std::chrono::steady_clock::now();
                state.step_run(run, i, end, out, outputs);
                const auto took = std::chrono::steady_clock::now() - started;
                if (took < kCancelRunSpan / 4 && run_bars < kCancelRunMaxBars) run_bars *= 2;
                else if (took > kCancelRunSpan * 2 && run_bars > 1) run_bars /= 2;
            } else {
                state.step_run(run, i, end, out, outputs);
            }
            if (checkpointed && i % kCheckpointBars == 0 &&
                (inst.checkpoints.empty() || inst.checkpoints.back().bars < i))
                inst.checkpoints.push_back({i, state.clone_box()});
        }
    }
    if (cancel && cancel->load(std::memory_order_relaxed)) return;
    std::unique_ptr<Study> copy = inst.state->clone_box();
    const std::size_t last = n - 1;
    out.reset();
    out.values.move_to(last);
    BarCtx ctx = run.at(last);
    ctx.forming = !inst.replay;
    try {
        copy->step(ctx, out);
    } catch (...) {
        blank_values(outputs.values, last);
        throw;
    }
    store_values(outputs.values, last, n);
    store_step_slots(outputs, n, last, out, copy->output_slots());
    std::optional<DrawingOutput> drawn;
    copy->emit_drawings(drawn);
    if (drawn && !drawn->empty()) {
        cut_display_texts(*drawn);
        inst.drawings = std::make_shared<const DrawingOutput>(std::move(*drawn));
    } else {
        inst.drawings.reset();
    }
    inst.forming_state = std::move(copy);
}

}  // namespace

// What a job works on: its own instance and its own copy of the bars it steps.
struct StudyJobWork {
    std::atomic<bool> cancel{false};
    std::atomic<bool> ended{false};
    StudyInstance work;
    std::vector<Bar> bars;  // bars `first` to n - 1
    std::vector<std::uint8_t> flags;
    std::size_t first = 0;
    std::size_t n = 0;
    std::uint32_t tf_count = 1;
    TimeUnit tf_unit = TimeUnit::Minute;
};

struct StudyJob {
    explicit StudyJob(std::shared_ptr<StudyJobWork> w) : work(std::move(w)) {}
    ~StudyJob() {
        if (work) work->cancel.store(true, std::memory_order_relaxed);
    }
    std::shared_ptr<StudyJobWork> work;
};

namespace {

void run_job(StudyJobWork& w) {
    StudyInstance& x = w.work;
    try {
        if (!x.state) x.state = make_state(x);
        step_tail(x, BarTail{w.bars.data(), w.flags.data(), w.flags.size(), w.first, w.n}, w.tf_count, w.tf_unit,
                  &w.cancel);
    } catch (...) {
        // The study computes nothing more rather than failing in every job after.
        x.state = std::make_unique<EmptyStudy>();
        x.forming_state.reset();
        x.computed = w.n - 1;
        w.ended.store(true, std::memory_order_release);
        throw;
    }
    w.ended.store(true, std::memory_order_release);
}

void start_job(StudyInstance& inst, const Bar* bars, std::size_t n, const std::uint8_t* flags, std::size_t flags_len,
               std::uint32_t tf_count, TimeUnit tf_unit) {
    auto w = std::make_shared<StudyJobWork>();
    StudyInstance& x = w->work;
    x.entry = inst.entry;
    x.inputs = inst.inputs;
    x.shared_factory = inst.shared_factory;
    x.replay = inst.replay;
    x.step_out.resize(inst.step_out.values.size(), inst.step_out.fill_flags.size());
    const bool resume = inst.state != nullptr && inst.computed <= n - 1;
    x.computed = resume ? inst.computed : 0;
    x.state = resume ? std::move(inst.state) : nullptr;
    x.outputs = inst.outputs;
    if (!resume) clear_outputs(x.outputs);
    // The job's steps size the outputs themselves, blanking the bars they step a block ahead.
    w->first = x.computed;
    w->n = n;
    w->bars.assign(bars + w->first, bars + n);
    if (flags && flags_len > w->first) w->flags.assign(flags + w->first, flags + std::min(flags_len, n));
    w->tf_count = tf_count;
    w->tf_unit = tf_unit;
    inst.state.reset();
    // What the job will have committed: a change before that starts the study again.
    inst.computed = n - 1;
    inst.job = std::make_shared<StudyJob>(w);
    std::function<void()> done = inst.off_thread->done;
    try {
        base::NamedThread("study-job", [w, done = std::move(done)] {
            struct Tell {
                const std::function<void()>& done;
                ~Tell() {
                    if (done) done();
                }
            } tell{done};
            run_job(*w);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: this once, the steps run here.
        run_job(*w);
    }
}

}  // namespace

void compute_study(StudyInstance& inst, const Bar* bars, std::size_t n, const std::uint8_t* flags,
                   std::size_t flags_len, std::uint32_t tf_count, TimeUnit tf_unit) {
    if (n == 0 || inst.no_compute || inst.off_thread) {
        resize_study_outputs(inst, n);
        // A running job takes the bars since in when it ends.
        if (n != 0 && !inst.no_compute && !inst.job) start_job(inst, bars, n, flags, flags_len, tf_count, tf_unit);
        return;
    }
    step_tail(inst, BarTail{bars, flags, flags_len, 0, n}, tf_count, tf_unit, nullptr);
}

bool take_study_job(StudyInstance& inst, const Bar* bars, std::size_t n, const std::uint8_t* flags,
                    std::size_t flags_len, std::uint32_t tf_count, TimeUnit tf_unit) {
    if (!inst.job || !inst.job->work->ended.load(std::memory_order_acquire)) return false;
    std::shared_ptr<StudyJobWork> w = std::move(inst.job->work);
    inst.job.reset();
    StudyInstance& x = w->work;
    // The bars the job committed must still be the series' own, as must their flags.
    auto flag = [](const std::uint8_t* f, std::size_t len, std::size_t i) {
        return f != nullptr && i < len && f[i] != 0;
    };
    bool same = x.state != nullptr && x.computed >= w->first && x.computed <= n;
    if (same && x.computed > w->first)
        same = std::memcmp(bars + w->first, w->bars.data(), (x.computed - w->first) * sizeof(Bar)) == 0;
    for (std::size_t i = w->first; same && i < x.computed; ++i)
        same = flag(flags, flags_len, i) == flag(w->flags.data(), w->flags.size(), i - w->first);
    if (!same) {
        rebuild_study(inst, bars, n, flags, flags_len, tf_count, tf_unit);
        return true;
    }
    inst.state = std::move(x.state);
    inst.forming_state = std::move(x.forming_state);
    inst.drawings = std::move(x.drawings);
    inst.outputs = std::move(x.outputs);
    inst.computed = x.computed;
    resize_study_outputs(inst, n);
    // Bars that came or changed while the job ran go to the next one.
    const std::size_t last = n - 1;
    const bool moved_on = n != w->n || std::memcmp(&bars[last], &w->bars.back(), sizeof(Bar)) != 0 ||
                          flag(flags, flags_len, last) != flag(w->flags.data(), w->flags.size(), last - w->first);
    if (moved_on) compute_study(inst, bars, n, flags, flags_len, tf_count, tf_unit);
    return true;
}

void rebuild_study(StudyInstance& inst, const Bar* bars, std::size_t n, const std::uint8_t* flags,
                   std::size_t flags_len, std::uint32_t tf_count, TimeUnit tf_unit) {
    if (inst.no_compute) {
        resize_study_outputs(inst, n);
        return;
    }
    inst.job.reset();
    inst.state = inst.off_thread ? nullptr : make_state(inst);
    inst.checkpoints.clear();
    inst.checkpoint_inputs = inst.inputs;
    inst.forming_state.reset();
    inst.drawings.reset();
    inst.computed = 0;
    clear_outputs(inst.outputs);
    compute_study(inst, bars, n, flags, flags_len, tf_count, tf_unit);
}

void rebuild_study_after(StudyInstance& inst, std::size_t unchanged, const Bar* bars, std::size_t n,
                         const std::uint8_t* flags, std::size_t flags_len, std::uint32_t tf_count, TimeUnit tf_unit) {
    // The forming bar is never part of a checkpoint.
    const std::uint64_t usable = std::min<std::uint64_t>(unchanged, n == 0 ? 0 : n - 1);
    std::size_t keep = inst.checkpoints.size();
    while (keep > 0 && inst.checkpoints[keep - 1].bars > usable) --keep;
    if (!keeps_checkpoints(inst) || keep == 0 || !(inst.checkpoint_inputs == inst.inputs) ||
        inst.checkpoints[keep - 1].bars > inst.computed)
        return rebuild_study(inst, bars, n, flags, flags_len, tf_count, tf_unit);
    inst.checkpoints.resize(keep);
    const StudyCheckpoint& from = inst.checkpoints.back();
    inst.state = from.state->clone_box();
    inst.forming_state.reset();
    inst.drawings.reset();
    inst.computed = from.bars;
    resize_study_outputs(inst, std::size_t(from.bars));
    compute_study(inst, bars, n, flags, flags_len, tf_count, tf_unit);
}

void reset_study_outputs(StudyInstance& inst, StudyOutputs outputs, std::size_t n) {
    const std::size_t plots = inst.entry ? inst.entry->plots.size() : 0;
    const std::size_t fills = inst.entry ? inst.entry->fills.size() : 0;
    shape_outputs(outputs, plots, fills);
    inst.outputs = std::move(outputs);
    resize_study_outputs(inst, n);
}

StudyInstance duplicate_study(const StudyInstance& source, const Inputs& user_values) {
    StudyInstance inst =
        source.off_thread && !source.no_compute
            ? create_off_thread_study(*source.entry, user_values, source.shared_factory, source.off_thread)
            : create_study(*source.entry, user_values, source.shared_factory, source.no_compute);
    inst.replay = source.replay;
    return inst;
}

// ---------------------------------------------------------------------------
// Inputs

std::optional<std::string> study_run_error(const StudyInstance& inst) {
    for (const Study* state : {inst.state.get(), inst.forming_state.get()})
        if (state)
            if (auto error = state->run_error()) return error;
    return std::nullopt;
}

std::int64_t truncate_to_int(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (v <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(v);
}

Inputs default_inputs(const std::vector<InputSpec>& specs) {
    Inputs out;
    // Later specs with the same key win, as a stable sort then insert-or-assign gives.
    for (const auto& spec : specs) out.values.insert_or_assign(spec.key, spec.default_value);
    return out;
}

namespace {

bool is_source_name(const std::string& s) {
    static const char* const names[] = {"open", "high", "low", "close", "hl2", "hlc3", "ohlc4", "hlcc4"};
    for (const char* n : names) {
        if (s == n) return true;
    }
    return false;
}

// The value an input description accepts from a user value, or none to keep the default.
std::optional<InputValue> accept(const InputSpec& spec, const InputValue& v) {
    switch (spec.kind) {
        case InputKind::Int: {
            std::int64_t x;
            if (const auto* i = std::get_if<std::int64_t>(&v)) {
                x = *i;
            } else if (const auto* f = std::get_if<double>(&v)) {
                x = truncate_to_int(*f);
            } else {
                return std::nullopt;
            }
            if (spec.int_min <= spec.int_max) x = std::clamp(x, spec.int_min, spec.int_max);
            return InputValue{x};
        }
        case InputKind::Float: {
            double x;
            if (const auto* f = std::get_if<double>(&v)) {
                x = *f;
            } else if (const auto* i = std::get_if<std::int64_t>(&v)) {
                x = double(*i);
            } else {
                return std::nullopt;
            }
            if (!std::isnan(x) && spec.float_min <= spec.float_max) {
                x = std::min(std::max(x, spec.float_min), spec.float_max);
            }
            return InputValue{x};
        }
        case InputKind::Bool:
            if (std::holds_alternative<bool>(v)) return v;
            return std::nullopt;
        case InputKind::Source:
            if (const auto* s = std::get_if<std::string>(&v); s && is_source_name(*s)) return v;
            return std::nullopt;
        case InputKind::Choice:
            if (const auto* s = std::get_if<std::string>(&v)) {
                if (std::find(spec.options.begin(), spec.options.end(), *s) != spec.options.end()) return v;
            }
            return std::nullopt;
        case InputKind::Text:
            if (std::holds_alternative<std::string>(v)) return v;
            return std::nullopt;
        case InputKind::Color:
            if (const auto* s = std::get_if<std::string>(&v); s && !s->empty() && (*s)[0] == '#') return v;
            return std::nullopt;
    }
    return std::nullopt;
}

const InputValue* find_value(const Inputs& inputs, std::string_view key) {
    auto it = inputs.values.find(std::string(key));
    return it == inputs.values.end() ? nullptr : &it->second;
}

}  // namespace

Inputs resolve_inputs(const Inputs& user_values, const std::vector<InputSpec>& specs) {
    Inputs out = default_inputs(specs);
    if (user_values.values.empty()) return out;
    for (const auto& spec : specs) {
        auto it = user_values.values.find(spec.key);
        if (it == user_values.values.end()) continue;
        if (auto v = accept(spec, it->second)) out.values.insert_or_assign(spec.key, std::move(*v));
    }
    return out;
}

std::int64_t study_input_int(const Inputs& inputs, std::string_view key) {
    const InputValue* v = find_value(inputs, key);
    if (!v) return 0;
    if (const auto* i = std::get_if<std::int64_t>(v)) return *i;
    if (const auto* f = std::get_if<double>(v)) return truncate_to_int(*f);
    return 0;
}

std::int64_t study_input_count(const Inputs& inputs, std::string_view key) {
    return std::max<std::int64_t>(study_input_int(inputs, key), 1);
}

double study_input_float(const Inputs& inputs, std::string_view key) {
    const InputValue* v = find_value(inputs, key);
    if (!v) return 0.0;
    if (const auto* f = std::get_if<double>(v)) return *f;
    if (const auto* i = std::get_if<std::int64_t>(v)) return double(*i);
    return 0.0;
}

std::string study_input_text(const Inputs& inputs, std::string_view key) {
    const InputValue* v = find_value(inputs, key);
    if (!v) return {};
    if (const auto* s = std::get_if<std::string>(v)) return *s;
    return {};
}

bool study_input_bool(const Inputs& inputs, std::string_view key) {
    const InputValue* v = find_value(inputs, key);
    if (!v) return false;
    if (const auto* b = std::get_if<bool>(v)) return *b;
    return false;
}

Rgba study_input_color(const Inputs& inputs, std::string_view key, Rgba fallback) {
    const InputValue* v = find_value(inputs, key);
    if (!v) return fallback;
    const auto* s = std::get_if<std::string>(v);
    if (!s) return fallback;
    std::string_view t = *s;
    while (!t.empty() && t.front() == '#') t.remove_prefix(1);
    return base::hex_colour_digits(t).value_or(fallback);
}

void set_study_input(Inputs& inputs, std::string_view key, InputValue value) {
    inputs.values.insert_or_assign(std::string(key), std::move(value));
}

std::int64_t plot_offset(const std::vector<PlotSpec>& plots, std::size_t index, const Inputs& inputs) {
    const PlotOffset& off = plots.at(index).offset;
    if (const auto* fixed = std::get_if<std::int64_t>(&off)) return *fixed;
    if (const auto* computed = std::get_if<ComputedOffset>(&off)) return computed->of ? (*computed->of)(inputs) : 0;
    const auto& by_input = std::get<InputOffset>(off);
    std::int64_t v = 0;
    if (const InputValue* iv = find_value(inputs, by_input.key)) {
        if (const auto* i = std::get_if<std::int64_t>(iv)) {
            v = *i;
        } else if (const auto* f = std::get_if<double>(iv)) {
            v = truncate_to_int(*f);
        }
    }
    return by_input.base + by_input.factor * v;
}

namespace {

std::string format_float_summary(double v) {
    std::string s = fmt::format("{:.4f}", v);
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    return s;
}

}  // namespace

std::string study_inputs_text(const std::vector<InputSpec>& specs, const Inputs& inputs) {
    std::string out;
    bool first = true;
    for (const auto& spec : specs) {
        if (spec.kind == InputKind::Color) continue;
        const InputValue* v = find_value(inputs, spec.key);
        if (!v) continue;
        std::string piece;
        if (const auto* i = std::get_if<std::int64_t>(v)) {
            piece = fmt::format("{}", *i);
        } else if (const auto* f = std::get_if<double>(v)) {
            piece = format_float_summary(*f);
        } else if (const auto* s = std::get_if<std::string>(v)) {
            piece = display_text(*s);  // a text input's value may be as long as a script makes it
        } else {
            continue;
        }
        if (!first) out += ' ';
        first = false;
        out += piece;
        if (display_text_length(out) != out.size()) return display_text(out);
    }
    return out;
}

void cut_display_texts(BuiltinEntry& entry) {
    auto cut = [](std::string& t) {
        if (display_text_length(t) != t.size()) t = display_text(t);
    };
    auto cut_colours = [&](std::vector<ColorSlot>& slots) {
        for (ColorSlot& s : slots) cut(s.title);
    };
    cut(entry.name);
    cut(entry.short_name);
    for (InputSpec& i : entry.inputs) {
        cut(i.title);
        if (i.group) cut(*i.group);
    }
    for (PlotSpec& p : entry.plots) {
        cut(p.title);
        cut_colours(p.colors);
        if (p.shape) cut(p.shape->text);
    }
    for (LevelSpec& l : entry.levels) cut(l.title);
    for (FillSpec& f : entry.fills) {
        cut(f.title);
        cut_colours(f.colors);
    }
}

}  // namespace orv::series
