// Studies: the per-bar context, the interface every computed indicator
// implements, the records a step fills, the catalogue's description records
// and the study instance that drives a state over a series of bars.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/timeframe.hpp"
#include "series/bar.hpp"
#include "series/drawing_output.hpp"
#include "series/inputs.hpp"
#include "series/study_styles.hpp"

namespace orv::series {

using core::TimeUnit;

// The context of one bar, valid during one `step` call.
struct BarCtx {
    std::uint64_t index = 0;
    std::uint64_t count = 0;
    const Bar& bar;
    std::uint32_t tf_count = 1;
    TimeUnit tf_unit = TimeUnit::Minute;
    bool new_session = false;
    bool forming = false;
    bool replay = false;
};

// The plot values one step writes. An instance aims them at the stepped
// bar's element of its output series, so a step writes its results in place;
// a record on its own (a tool, a test) keeps one value per plot itself.
class StepValues {
public:
    StepValues() = default;
    StepValues(const StepValues& other) { *this = other; }
    StepValues(StepValues&&) noexcept = default;
    StepValues& operator=(const StepValues& other);
    StepValues& operator=(StepValues&&) noexcept = default;

    double& operator[](std::size_t plot) { return rows_[plot][at_]; }
    const double& operator[](std::size_t plot) const { return rows_[plot][at_]; }
    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    // Whether the values are its own (not aimed at series).
    bool owns() const { return !own_.empty() && !rows_.empty() && rows_[0] == own_.data(); }

    // One value of its own per plot, all NaN.
    void own(std::size_t plots);
    // Every own value back to NaN; aimed values are left alone, as the bars
    // they are aimed at start out blank.
    void clear();
    // Element `at` of each series in turn (the series stay as long as the aim is used).
    void aim(std::vector<std::vector<double>>& series, std::size_t at);
    void move_to(std::size_t at) { at_ = at; }

private:
    std::vector<double*> rows_;
    std::vector<double> own_;
    std::size_t at_ = 0;
};

// What one step writes; reset before every step.
struct StepOutputs {
    StepValues values;
    std::vector<std::uint8_t> plot_flags;
    std::vector<std::uint8_t> fill_flags;
    std::vector<Rgba> plot_colors;
    std::vector<Rgba> fill_colors;
    Rgba bg_color = 0;
    Rgba bar_color = 0;

    void resize(std::size_t plots, std::size_t fills);
    void reset();
};

// The per-bar output series of one instance, element k belonging to bar k.
// A flag or colour series stays empty until a step first sets one of its
// elements, and is as long as the value series from then on.
struct StudyOutputs {
    std::vector<std::vector<double>> values;
    std::vector<std::vector<std::uint8_t>> plot_flags;
    std::vector<std::vector<std::uint8_t>> fill_flags;
    std::vector<std::vector<Rgba>> plot_colors;
    std::vector<std::vector<Rgba>> fill_colors;
    std::vector<Rgba> bg_colors;
    std::vector<Rgba> bar_colors;
};

// Element k of a flag or colour series: 0 where the series holds none.
template <class T>
T output_at(const std::vector<T>& series, std::size_t k) {
    return k < series.size() ? series[k] : T{0};
}

// Copies one bar's step record into element `index` of every series; infinite
// values are stored as NaN.
void store_step_outputs(StudyOutputs& outputs, std::size_t index, const StepOutputs& step);

// The slots of a step record besides the values, as bits of a mask.
namespace slots {
inline constexpr std::uint8_t kNone = 0;
inline constexpr std::uint8_t kPlotFlags = 1;
inline constexpr std::uint8_t kFillFlags = 2;
inline constexpr std::uint8_t kPlotColors = 4;
inline constexpr std::uint8_t kFillColors = 8;
inline constexpr std::uint8_t kBgColor = 16;
inline constexpr std::uint8_t kBarColor = 32;
inline constexpr std::uint8_t kEvery = 63;
}  // namespace slots

namespace detail {

// Makes a flag or colour series that was never set as long as the outputs
// (`length` elements, and past `index`), every element 0.
template <class T>
void make_series(std::vector<T>& s, std::size_t length, std::size_t index);
extern template void make_series(std::vector<std::uint8_t>&, std::size_t, std::size_t);
extern template void make_series(std::vector<Rgba>&, std::size_t, std::size_t);

// Moves a record's set flags or colours into element `index` of their
// series, which reads 0 there already, leaving every slot 0. A record holds
// a few slots, most of them 0: a plain test of each costs less than the
// vector code a loop over them all becomes.
template <class T>
inline void move_set_slots(std::vector<std::vector<T>>& series, std::vector<T>& slots, std::size_t length,
                           std::size_t index) {
    const std::size_t count = series.size();
    T* const p = slots.data();
    const std::size_t n = slots.size();
    for (std::size_t k = 0; k < n; ++k) {
        const T v = p[k];
        if (v == 0) continue;
        p[k] = 0;
        if (k >= count) continue;
        std::vector<T>& s = series[k];
        if (index >= s.size()) [[unlikely]]
            make_series(s, length, index);
        s[index] = v;
    }
}

template <class T>
inline void move_set_slot(std::vector<T>& series, T& slot, std::size_t length, std::size_t index) {
    const T v = slot;
    if (v == 0) return;
    slot = 0;
    if (index >= series.size()) [[unlikely]]
        make_series(series, length, index);
    series[index] = v;
}

}  // namespace detail

// Moves the flags and colours a step set into element `index` of the
// outputs, series of `length` elements where they still read 0, leaving the
// record's slots 0. Only the slots in `may_set` (the state's own
// `output_slots`) are read: a step leaves the others 0. The values are in
// place already.
[[gnu::always_inline]] inline void store_step_slots(StudyOutputs& o, std::size_t length, std::size_t index,
                                                    StepOutputs& s, std::uint8_t may_set) {
    if (may_set == slots::kNone) [[likely]]
        return;
    if (may_set & slots::kPlotFlags) detail::move_set_slots(o.plot_flags, s.plot_flags, length, index);
    if (may_set & slots::kFillFlags) detail::move_set_slots(o.fill_flags, s.fill_flags, length, index);
    if (may_set & slots::kPlotColors) detail::move_set_slots(o.plot_colors, s.plot_colors, length, index);
    if (may_set & slots::kFillColors) detail::move_set_slots(o.fill_colors, s.fill_colors, length, index);
    if (may_set & slots::kBgColor) detail::move_set_slot(o.bg_colors, s.bg_color, length, index);
    if (may_set & slots::kBarColor) detail::move_set_slot(o.bar_colors, s.bar_color, length, index);
}

// The same for slots known where the steps are compiled, which tests no others.
template <std::uint8_t MaySet>
[[gnu::always_inline]] inline void store_step_slots(StudyOutputs& o, std::size_t length, std::size_t index,
                                                    StepOutputs& s) {
    if constexpr (MaySet != slots::kNone) store_step_slots(o, length, index, s, MaySet);
}

// A run of committed bars that a state steps in one call: bar `first + k`
// is bars[k], and the first `flagged` of them have a session flag each.
struct BarRun {
    const Bar* bars;
    const std::uint8_t* flags;
    std::size_t flagged;
    std::uint64_t first;
    std::uint64_t count;
    std::uint32_t tf_count;
    TimeUnit tf_unit;
    bool replay;

    BarCtx at(std::uint64_t i) const {
        const std::uint64_t k = i - first;
        return BarCtx{i, count, bars[k], tf_count, tf_unit, k < flagged && flags[k] != 0, false, replay};
    }
};

// A computed indicator state. `clone_box` is a full deep copy so the forming
// bar never disturbs the committed state.
class Study {
public:
    virtual ~Study() = default;
    virtual std::unique_ptr<Study> clone_box() const = 0;
    virtual void step(const BarCtx& ctx, StepOutputs& out) = 0;
    // Steps bars i to end - 1 of the run, each as `step` with its values
    // aimed at its own element and the flags and colours it sets moved into
    // that element of `outputs` (series of run.count elements), `i` counting
    // the bars done (a step that throws leaves it at its bar, its slots as
    // the step left them).
    virtual void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out, StudyOutputs& outputs);
    // The slots besides the values (`slots` bits) this state's steps may set;
    // an instance reads only those after each step, and a step leaves the
    // others as it found them, 0. Every slot unless a state says fewer.
    virtual std::uint8_t output_slots() const { return slots::kEvery; }
    // The committed bars the next `count` steps will see, bars[0] the next
    // one. A state may work out their results ahead, several bars at a time,
    // as long as every step still gives what it would have given without.
    virtual void look_ahead(const Bar* bars, std::size_t count) {
        (void)bars;
        (void)count;
    }
    // A handle for recognising the concrete type (dynamic_cast it); none by default.
    virtual Study* as_any() { return nullptr; }
    // The words of the error that stopped a script's run, as its user reads
    // them; none while it runs, and never for a built-in.
    virtual std::optional<std::string> run_error() const { return std::nullopt; }
    virtual void emit_drawings(std::optional<DrawingOutput>& out) const { out.reset(); }
};

// The state of rows whose picture the chart computes itself, and of
// instances that never compute.
class EmptyStudy final : public Study {
public:
    std::unique_ptr<Study> clone_box() const override { return std::make_unique<EmptyStudy>(); }
    void step(const BarCtx&, StepOutputs&) override {}
    std::uint8_t output_slots() const override { return slots::kNone; }
    void step_run(const BarRun&, std::size_t& i, std::size_t end, StepOutputs&, StudyOutputs&) override { i = end; }
};

// Helper base for states that are plain copyable values, whose steps set
// the slots `Slots` names besides the values.
template <class Derived, std::uint8_t Slots = slots::kEvery>
class StudyBase : public Study {
public:
    std::unique_ptr<Study> clone_box() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
    std::uint8_t output_slots() const override { return Slots; }
    // The steps of a run call the concrete type's own step, which the loop
    // takes in (a call through the table a bar cost as much as many a
    // step), and test only the slots it may set.
    void step_run(const BarRun& run, std::size_t& i, std::size_t end, StepOutputs& out,
                  StudyOutputs& outputs) override {
        Derived& self = static_cast<Derived&>(*this);
        const std::size_t length = run.count;
        for (; i < end; ++i) {
            out.values.move_to(i);
            self.Derived::step(run.at(i), out);
            store_step_slots<Slots>(outputs, length, i, out);
        }
    }
};

// A plain state whose steps write values only, as most do.
template <class Derived>
using ValueStudy = StudyBase<Derived, slots::kNone>;

// ---------------------------------------------------------------------------
// Description records of a study (catalogue rows and compiled scripts)

enum class InputKind : std::uint8_t { Int = 0, Float = 1, Bool = 2, Source = 3, Choice = 4, Text = 5, Color = 6 };

struct InputSpec {
    InputKind kind = InputKind::Int;
    std::int64_t int_min = 0;
    std::int64_t int_max = 0;
    double float_min = 0.0;
    double float_max = 0.0;
    double step_size = 0.0;
    std::vector<std::string> options;
    InputValue default_value;
    std::string key;
    std::string title;
    std::optional<std::string> group;
};

struct ColorSlot {
    std::string title;
    Rgba color = 0;

    bool operator==(const ColorSlot&) const = default;
};

enum class ShapeKind : std::uint8_t {
    TriangleUp = 0,
    TriangleDown,
    ArrowUp,
    ArrowDown,
    Circle,
    Cross,
    XCross,
    Diamond,
    Square,
    LabelUp,
    LabelDown,
    Flag,
    Char  // a script's own character or text stands for the mark
};
enum class ShapeLocation : std::uint8_t { AboveBar = 0, BelowBar, Top, Bottom, Absolute };

struct ShapeMark {
    std::string text;
    float size = 13.0f;
    ShapeKind mark = ShapeKind::Circle;
    ShapeLocation location = ShapeLocation::AboveBar;
};

// offset = base + factor * the named Int input.
struct InputOffset {
    std::string key;
    std::int64_t factor = 1;
    std::int64_t base = 0;
};
// offset = a function of the study's input values (a script's simple int
// expression over several inputs).
struct ComputedOffset {
    std::shared_ptr<const std::function<std::int64_t(const Inputs&)>> of;
};
using PlotOffset = std::variant<std::int64_t, InputOffset, ComputedOffset>;

struct PlotSpec {
    std::vector<ColorSlot> colors;
    std::optional<ShapeMark> shape;
    std::string title;
    PlotOffset offset = std::int64_t{0};
    double base = 0.0;
    bool visible = true;
    PlotStyle style = PlotStyle::Line;
    std::uint8_t width = 1;
};

struct LevelSpec {
    std::string title;
    double value = 0.0;
    Rgba color = 0;
    std::uint8_t width = 1;
    LineStyle style = LineStyle::Dashed;
    bool visible = true;
};

struct FillSpec {
    std::uint8_t between = 0;  // 0 two plots, 1 two levels
    std::size_t first = 0;
    std::size_t second = 0;
    std::vector<ColorSlot> colors;
    std::string title = "Background";
    bool visible = true;
};

using StudyFactory = std::unique_ptr<Study> (*)(const Inputs&);
// The factory a compiled script shares between its instances.
using SharedFactory = std::shared_ptr<const std::function<std::unique_ptr<Study>(const Inputs&)>>;

// How the legend and the scale print a study's values.
enum class ValueFormat : std::uint8_t { Price = 0, Fixed = 1, Compact = 2 };
// Where a new instance goes; only OwnPane honours a pane the caller names.
enum class Placement : std::uint8_t { PricePane = 0, OwnPane = 1, OwnScale = 2 };
// The indicator picker's categories, in its order.
enum class StudyCategory : std::uint8_t {
    MovingAverages = 0,
    BandsAndChannels = 1,
    Trend = 2,
    Oscillators = 3,
    Volatility = 4,
    Volume = 5
};

struct BuiltinEntry {
    std::vector<InputSpec> inputs;
    std::vector<PlotSpec> plots;
    std::vector<LevelSpec> levels;
    std::vector<FillSpec> fills;
    std::string id;
    std::string name;
    std::string short_name;
    StudyFactory factory = nullptr;
    ValueFormat value_format = ValueFormat::Price;
    std::uint8_t decimals = 0;  // for ValueFormat::Fixed
    Placement placement = Placement::PricePane;
    StudyCategory category = StudyCategory::MovingAverages;
    // A compiled script's own factory, shared by its instances; empty for
    // catalogue rows. Instances use it when the caller gives none.
    SharedFactory shared_factory;
    // A script's entry: the SHA-256 of the text it was made from, which tells
    // whether its plots are still the ones an alert was made with; empty for
    // catalogue rows, whose plots only a new program changes.
    std::string source_digest;
};

// Every text of a script's description the window shows, cut as
// series/display_text.hpp cuts a text: its names and the titles of its plots,
// levels, fills, colours, inputs and marks. Keys and choice values stay whole,
// as they are matched, not shown.
void cut_display_texts(BuiltinEntry& entry);

// ---------------------------------------------------------------------------
// Study instances

// An instance whose steps may take seconds (a script's top level and its
// bars) steps on a thread of its own: compute_study hands the bars it has not
// stepped to a job, and take_study_job, which the frame calls, takes the
// job's result in. `done` runs on the job's thread when a job ends.
struct OffThread {
    std::function<void()> done;
};
// The running job of an instance; dropping it asks the job to stop.
struct StudyJob;

// A copy of a study's committed state after its first `bars` bars.
struct StudyCheckpoint {
    std::uint64_t bars = 0;
    std::unique_ptr<Study> state;
};

struct StudyInstance {
    StudyOutputs outputs;
    StepOutputs step_out;
    const BuiltinEntry* entry = nullptr;
    std::unique_ptr<Study> state;
    Inputs inputs;
    std::shared_ptr<const DrawingOutput> drawings;
    SharedFactory shared_factory;
    std::unique_ptr<Study> forming_state;
    std::uint64_t computed = 0;
    bool no_compute = false;
    bool replay = false;
    // Built-in studies keep a copy of their state every `kCheckpointBars`
    // committed bars, with the inputs the state was made from, so bars that
    // change only after some point are computed again from there.
    std::vector<StudyCheckpoint> checkpoints;
    Inputs checkpoint_inputs;
    // Set: every step runs in a job, never on the calling thread.
    std::shared_ptr<const OffThread> off_thread;
    std::shared_ptr<StudyJob> job;

    // The state readers inspect: the forming copy when present.
    Study* current_state() const { return forming_state ? forming_state.get() : state.get(); }
};

StudyInstance create_study(const BuiltinEntry& entry, const Inputs& user_values, SharedFactory shared_factory = {},
                           bool no_compute = false);
// An instance that steps off the calling thread: even its state is made by
// its first job.
StudyInstance create_off_thread_study(const BuiltinEntry& entry, const Inputs& user_values,
                                      SharedFactory shared_factory, std::shared_ptr<const OffThread> off_thread);
// For an instance stepping off this thread, once its job has ended: takes the
// job's state and outputs in and hands the bars since to a new job (or starts
// again when the bars the job stepped have changed). True when the outputs
// changed; false while the job runs or without one.
bool take_study_job(StudyInstance& inst, const Bar* bars, std::size_t n, const std::uint8_t* session_flags,
                    std::size_t flags_len, std::uint32_t tf_count, TimeUnit tf_unit);
void compute_study(StudyInstance& inst, const Bar* bars, std::size_t n, const std::uint8_t* session_flags,
                   std::size_t flags_len, std::uint32_t tf_count, TimeUnit tf_unit);
void rebuild_study(StudyInstance& inst, const Bar* bars, std::size_t n, const std::uint8_t* session_flags,
                   std::size_t flags_len, std::uint32_t tf_count, TimeUnit tf_unit);
// rebuild_study for bars whose first `unchanged` bars and session flags are
// those of the last computation: a built-in study resumes from its latest
// checkpoint within them, keeping its outputs before it. The same results as
// rebuild_study, whose per-bar outputs depend only on the bars up to each.
void rebuild_study_after(StudyInstance& inst, std::size_t unchanged, const Bar* bars, std::size_t n,
                         const std::uint8_t* session_flags, std::size_t flags_len, std::uint32_t tf_count,
                         TimeUnit tf_unit);
inline constexpr std::uint64_t kCheckpointBars = 4096;
void resize_study_outputs(StudyInstance& inst, std::size_t n);
// Room for `n` bars in every output series, so that the bars after a history
// do not move each whole series on the interface thread.
void reserve_study_outputs(StudyInstance& inst, std::size_t n);
void reset_study_outputs(StudyInstance& inst, StudyOutputs outputs, std::size_t n);
StudyInstance duplicate_study(const StudyInstance& source, const Inputs& user_values);
// The error that stopped the instance's script (its committed state's, else
// its forming copy's): every host that reads a script's results asks this
// first, so that a failed run is never read as a result.
std::optional<std::string> study_run_error(const StudyInstance& inst);

Inputs default_inputs(const std::vector<InputSpec>& specs);
Inputs resolve_inputs(const Inputs& user_values, const std::vector<InputSpec>& specs);

std::int64_t study_input_int(const Inputs& inputs, std::string_view key);
std::int64_t study_input_count(const Inputs& inputs, std::string_view key);
double study_input_float(const Inputs& inputs, std::string_view key);
std::string study_input_text(const Inputs& inputs, std::string_view key);
// A Bool value, false for anything else or a missing key.
bool study_input_bool(const Inputs& inputs, std::string_view key);
Rgba study_input_color(const Inputs& inputs, std::string_view key, Rgba fallback);
void set_study_input(Inputs& inputs, std::string_view key, InputValue value);

std::int64_t plot_offset(const std::vector<PlotSpec>& plots, std::size_t index, const Inputs& inputs);
std::string study_inputs_text(const std::vector<InputSpec>& specs, const Inputs& inputs);

// Float to integer truncating toward zero, saturating, NaN giving 0.
std::int64_t truncate_to_int(double v);

}  // namespace orv::series
