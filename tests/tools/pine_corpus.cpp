// Times a corpus of Pine scripts as the chart steps them and holds every
// plotted value to the general walk:
//
//   pine_corpus [--bars N] [--repeat R] [--no-check] [--libraries FOLDER] [--time-limit S]
//               [--wandering] [--record FILE] <script.pine | folder> ...
//
// The .pine files of the libraries folder are the user's library scripts
// every script may import, each by the name its library() call gives.
// Each script compiles once; its bars (the demo's daily NASDAQ:AAPL at the
// tests' fixed instant, the newest N of them, 5,000 by default) are stepped
// as the chart steps a study's history (series::compute_study, the last bar
// forming on a copy), R times in a fresh runtime, the fastest counting. Only
// the steps are timed, not the compile. The instructions are the user-space
// ones of the fastest run where the kernel lets a process count its own.
//
// The same script then runs through the general walk alone: every form
// lowering chose for a shape dropped (the tests' test_walk::drop_own_forms,
// the numeric built-ins through their handlers, each where the script
// writes it), no steady body, one bar at a time. Every plot must be the same on every bar, to the bit (a gap is a gap
// whichever NaN it is), each bar's plot and fill flags and colours, the
// background and bar colours the same, the run errors the same, and a strategy's closed
// trades, the drawings left and the alert firings kept (every one with its
// message) the same to the character (a script that
// reads timenow differs where the clock moved: "clock", not "no"). Each difference is printed with the script, bar,
// plot and both values.
//
// One row a script, slowest first: ms a bar, instructions a bar, plots equal,
// or why it did not run; the exit status is 1 when some script differed.
// --wandering steps the tests' own made-up walk instead of the demo's bars
// (the ctest pine_corpus.fixtures holds the repository's Pine fixtures so). Under callgrind,
// --toggle-collect='orv::series::compute_study*' counts the timed steps alone (--no-check --repeat 1 leaves out the
// rest). --record FILE writes one line a script: its name and a digest of
// everything the compare above reads (every plot's value on every bar, the
// flags and colours, the run error, the trades and drawings), so that two
// builds' outputs compare with diff.
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "data/demo.hpp"
#include "engine/trade_csv.hpp"
#include "pine/drawing_text.hpp"
#include "pine/compile.hpp"
#include "pine/run.hpp"
#include "pine/strategy_broker.hpp"
#include "series/profile.hpp"
#include "series/study.hpp"
#include "tests/pine/general_walk.hpp"
#include "tests/series/series_support.hpp"
#include "tests/support/demo_clock.hpp"

namespace {

using namespace orv;
using pine::Block;
using pine::Expr;
using pine::ExprPtr;
using pine::Stmt;
using pine::StmtEntry;

constexpr const char* kSymbol = "NASDAQ:AAPL";
// Long enough for the slowest script of a corpus, short enough that one
// that never ends stops the tool within minutes (--time-limit S, for a run
// under callgrind, which is some fifty times slower).
std::int64_t run_limit_ms = 120'000;

std::optional<std::string> read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The user-space instructions this process runs between start and stop,
// where perf_event_paranoid allows it; none otherwise.
class InstructionCounter {
public:
    InstructionCounter() {
        perf_event_attr attr{};
        attr.type = PERF_TYPE_HARDWARE;
        attr.size = sizeof(attr);
        attr.config = PERF_COUNT_HW_INSTRUCTIONS;
        attr.disabled = 1;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        fd_ = static_cast<int>(::syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    }
    ~InstructionCounter() {
        if (fd_ >= 0) ::close(fd_);
    }
    InstructionCounter(const InstructionCounter&) = delete;
    InstructionCounter& operator=(const InstructionCounter&) = delete;
    void start() {
        if (fd_ < 0) return;
        ::ioctl(fd_, PERF_EVENT_IOC_RESET, 0);
        ::ioctl(fd_, PERF_EVENT_IOC_ENABLE, 0);
    }
    std::optional<std::uint64_t> stop() {
        if (fd_ < 0) return std::nullopt;
        ::ioctl(fd_, PERF_EVENT_IOC_DISABLE, 0);
        std::uint64_t n = 0;
        if (::read(fd_, &n, sizeof(n)) != sizeof(n)) return std::nullopt;
        return n;
    }

private:
    int fd_ = -1;
};

// The general walk's own And and Or: a script of version 6 stops at a side
// that decides the outcome, as its compile said; drop_own_forms leaves every
// side evaluated, which is version 5's rule only.
void keep_stopping_sides(Expr& e);
void keep_stopping_sides(Block& b) {
    for (StmtEntry& entry : b) {
        Stmt& s = entry.stmt;
        for (ExprPtr* x : {&s.value, &s.a, &s.b, &s.c, &s.color})
            if (*x) keep_stopping_sides(**x);
        keep_stopping_sides(s.body);
    }
}
void keep_stopping_sides(Expr& e) {
    if (e.kind == pine::ExprKind::And || e.kind == pine::ExprKind::Or) e.lazy = true;
    for (auto& a : e.args)
        if (a) keep_stopping_sides(*a);
    if (e.receiver) keep_stopping_sides(*e.receiver);
    for (pine::Branch& br : e.branches) {
        if (br.condition) keep_stopping_sides(*br.condition);
        keep_stopping_sides(br.body);
    }
    if (e.else_block) keep_stopping_sides(*e.else_block);
}

// A runtime stepped by the general walk: one bar a step, nothing worked out ahead.
class GeneralStudy final : public series::Study {
public:
    explicit GeneralStudy(std::unique_ptr<pine::PineRuntime> rt) : rt_(std::move(rt)) {}
    std::unique_ptr<series::Study> clone_box() const override {
        auto copy = rt_->clone_box();
        return std::make_unique<GeneralStudy>(
            std::unique_ptr<pine::PineRuntime>(static_cast<pine::PineRuntime*>(copy.release())));
    }
    void step(const series::BarCtx& ctx, series::StepOutputs& out) override { rt_->step(ctx, out); }
    std::uint8_t output_slots() const override { return rt_->output_slots(); }
    std::optional<std::string> run_error() const override { return rt_->run_error(); }
    void emit_drawings(std::optional<series::DrawingOutput>& out) const override { rt_->emit_drawings(out); }
    const pine::PineRuntime& runtime() const { return *rt_; }

private:
    std::unique_ptr<pine::PineRuntime> rt_;
};

struct Bars {
    std::vector<series::Bar> bars;
    std::vector<std::uint8_t> new_day;
    core::Timeframe tf{1, core::TimeUnit::Day};
};

struct Ran {
    series::StudyOutputs outputs;
    std::optional<std::string> error;
    std::string trades;                 // a strategy's closed trades as CSV
    std::string drawings;               // what the run left drawn, as text
    std::string alerts;                 // the firings kept, as they stand once the run is over
    std::size_t alerts_unrendered = 0;  // of them, those whose message is still to be filled in
    double seconds = 0;
    std::optional<std::uint64_t> instructions;
};

std::string closed_trades(const pine::PineRuntime& rt) {
    return rt.ctx.broker ? engine::trades_to_csv(rt.ctx.broker->broker.closed_trades, "UTC") : std::string();
}

// The alert firings as a host reads them once the bars are stepped, one a line.
std::string kept_alerts(const pine::PineRuntime& rt, std::size_t& unrendered) {
    std::string out;
    for (const pine::ScriptAlertEvent& e : rt.ctx.alerts) {
        unrendered += e.pending ? 1 : 0;
        out += std::to_string(e.bar_index) + " " + e.title + ": " + e.message + "\n";
    }
    return out;
}

// The bars stepped as the chart steps them, the steps alone timed.
Ran run_steps(const pine::CompiledScript& p, std::unique_ptr<series::Study> state, const Bars& b,
              InstructionCounter* counter) {
    // Shaped as the chart shapes a study's instance: a series a plot and a fill.
    series::StudyInstance inst;
    inst.outputs.values.resize(p.plots.size());
    inst.outputs.plot_flags.resize(p.plots.size());
    inst.outputs.plot_colors.resize(p.plots.size());
    inst.outputs.fill_flags.resize(p.fills.size());
    inst.outputs.fill_colors.resize(p.fills.size());
    inst.step_out.resize(p.plots.size(), p.fills.size());
    inst.state = std::move(state);
    Ran ran;
    if (counter) counter->start();
    const auto started = std::chrono::steady_clock::now();
    try {
        series::compute_study(inst, b.bars.data(), b.bars.size(), b.new_day.data(), b.new_day.size(), b.tf.count,
                              b.tf.unit);
    } catch (const std::exception& e) {
        ran.error = std::string("threw: ") + e.what();
    }
    ran.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (counter) ran.instructions = counter->stop();
    if (!ran.error) ran.error = inst.state->run_error();
    const auto* g = dynamic_cast<GeneralStudy*>(inst.state.get());
    const pine::PineRuntime& rt = g ? g->runtime() : static_cast<const pine::PineRuntime&>(*inst.state);
    ran.trades = closed_trades(rt);
    ran.alerts = kept_alerts(rt, ran.alerts_unrendered);
    if (inst.drawings) ran.drawings = pine::drawing_output_text(*inst.drawings);
    ran.outputs = std::move(inst.outputs);
    return ran;
}

std::string number_text(double v) {
    if (std::isnan(v)) return "na";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// A digest of what a run gave, as the compare reads it (a gap is a gap
// whichever NaN it is): FNV-1a over the words, 16 hex digits.
std::string outputs_digest(const Ran& r) {
    std::uint64_t h = 14695981039346656037ull;
    const auto word = [&](std::uint64_t w) {
        for (int k = 0; k < 8; ++k) {
            h ^= (w >> (8 * k)) & 0xFF;
            h *= 1099511628211ull;
        }
    };
    const auto text = [&](const std::string& t) {
        word(t.size());
        for (unsigned char c : t) word(c);
    };
    const auto numbers = [&](const auto& columns) {
        word(columns.size());
        for (const auto& column : columns) {
            word(column.size());
            for (std::size_t i = 0; i < column.size(); ++i) {
                const auto v = series::output_at(column, i);
                if constexpr (std::is_floating_point_v<std::decay_t<decltype(v)>>)
                    word(std::isnan(v) ? 0x7ff8000000000000ull : std::bit_cast<std::uint64_t>(double(v)));
                else word(std::uint64_t(v));
            }
        }
    };
    numbers(r.outputs.values);
    numbers(r.outputs.plot_flags);
    numbers(r.outputs.plot_colors);
    numbers(r.outputs.fill_flags);
    numbers(r.outputs.fill_colors);
    numbers(std::vector<std::vector<series::Rgba>>{r.outputs.bg_colors, r.outputs.bar_colors});
    text(r.error.value_or("-"));
    text(r.trades);
    text(r.drawings);
    char buf[24];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

struct Row {
    std::string name;
    std::string digest;      // outputs_digest of the timed run
    double ms_per_bar = -1;  // below 0: did not run
    std::optional<double> instructions_per_bar;
    std::string equal;                   // "yes", "no", "-" when not checked
    std::size_t plots = 0, plotted = 0;  // plots, and those with a number on some bar
    std::size_t trade_lines = 0, drawing_lines = 0;
    std::string note;
};

struct DifferentLine {
    std::size_t number;  // from 1
    std::string a, b;
};

// The first line where two texts differ, if they do.
std::optional<DifferentLine> first_different_line(const std::string& a, const std::string& b) {
    if (a == b) return std::nullopt;
    std::istringstream x(a), y(b);
    std::string la, lb;
    for (std::size_t n = 1;; ++n) {
        const bool more_a = bool(std::getline(x, la)), more_b = bool(std::getline(y, lb));
        if (!more_a) la = "(end)";
        if (!more_b) lb = "(end)";
        if (la != lb || (!more_a && !more_b)) return DifferentLine{n, la, lb};
    }
}

// The differences of `fast` from the general walk's `general`, each told on
// stdout; how many.
// A script that reads timenow follows the wall clock, which moves between
// the two runs: its differences are told apart (CLOCK), not taken for faults.
int compare(const std::string& name, const pine::CompiledScript& p, const Ran& fast, const Ran& general,
            const char* kind) {
    int faults = 0;
    auto tell = [&](const std::string& what) {
        std::printf("%s %s: %s\n", kind, name.c_str(), what.c_str());
        ++faults;
    };
    if (fast.error != general.error)
        tell("run error \"" + fast.error.value_or("none") + "\", the general walk \"" + general.error.value_or("none") +
             "\"");
    // Every firing kept has its message once the run is over: a host reads them
    // as they stand (a script stopped by an error hands none out).
    if (fast.alerts_unrendered != 0 && !fast.error)
        tell(std::to_string(fast.alerts_unrendered) + " alert firings left without their message");
    for (const auto& [what, x, y] : {std::tuple{"closed trades", &fast.trades, &general.trades},
                                     std::tuple{"drawings", &fast.drawings, &general.drawings},
                                     std::tuple{"alert firings", &fast.alerts, &general.alerts}})
        if (auto line = first_different_line(*x, *y))
            tell(std::string(what) + " line " + std::to_string(line->number) + ": \"" + line->a +
                 "\", the general walk \"" + line->b + "\"");
    // The flags and colours a step sets beside each value, bar by bar (0 where a series holds none).
    const auto slots = [&](const char* what, const auto& x, const auto& y) {
        const std::size_t n = std::max(x.size(), y.size());
        for (std::size_t i = 0; i < n; ++i) {
            const auto u = series::output_at(x, i), v = series::output_at(y, i);
            if (u == v) continue;
            char buf[160];
            std::snprintf(buf, sizeof buf, "%s bar %zu: %#x, the general walk %#x", what, i, unsigned(u), unsigned(v));
            tell(buf);
            return;
        }
    };
    const auto each_slot = [&](const char* what, const auto& xs, const auto& ys) {
        for (std::size_t k = 0; k < std::max(xs.size(), ys.size()); ++k) {
            using Series = std::decay_t<decltype(xs[0])>;
            const Series none;
            slots((std::string(what) + " " + std::to_string(k)).c_str(), k < xs.size() ? xs[k] : none,
                  k < ys.size() ? ys[k] : none);
        }
    };
    each_slot("plot flags", fast.outputs.plot_flags, general.outputs.plot_flags);
    each_slot("plot colour", fast.outputs.plot_colors, general.outputs.plot_colors);
    each_slot("fill flags", fast.outputs.fill_flags, general.outputs.fill_flags);
    each_slot("fill colour", fast.outputs.fill_colors, general.outputs.fill_colors);
    slots("background colour", fast.outputs.bg_colors, general.outputs.bg_colors);
    slots("bar colour", fast.outputs.bar_colors, general.outputs.bar_colors);
    const auto& a = fast.outputs.values;
    const auto& g = general.outputs.values;
    if (a.size() != g.size()) {
        tell("plots " + std::to_string(a.size()) + ", the general walk " + std::to_string(g.size()));
        return faults;
    }
    for (std::size_t k = 0; k < a.size(); ++k) {
        const std::size_t n = std::max(a[k].size(), g[k].size());
        std::size_t differing = 0, first = n;
        for (std::size_t i = 0; i < n; ++i) {
            const double x = i < a[k].size() ? a[k][i] : std::nan("");
            const double y = i < g[k].size() ? g[k][i] : std::nan("");
            const bool same =
                std::isnan(x) ? std::isnan(y) : std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
            if (same) continue;
            if (differing++ == 0) first = i;
            if (differing <= 3) {
                const std::string title = k < p.plots.size() ? p.plots[k].title : std::string();
                tell("plot " + std::to_string(k) + " \"" + title + "\" bar " + std::to_string(i) + ": " +
                     number_text(x) + ", the general walk " + number_text(y));
            }
        }
        if (differing > 3)
            std::printf("%s %s: plot %zu differs on %zu bars from bar %zu\n", kind, name.c_str(), k, differing, first);
    }
    return faults;
}

std::string first_line(const std::string& s) {
    const auto nl = s.find('\n');
    return nl == std::string::npos ? s : s.substr(0, nl);
}

using Libraries = std::vector<std::pair<std::string, std::string>>;

// The library scripts of a folder, by the names their declarations give.
Libraries read_libraries(const std::filesystem::path& folder) {
    Libraries libs;
    std::vector<std::filesystem::path> paths;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().extension() == ".pine") paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
        const auto text = read_text(path);
        if (!text) continue;
        const auto at = text->find("library(");
        if (at == std::string::npos) continue;
        const auto open = text->find('"', at);
        const auto close = open == std::string::npos ? open : text->find('"', open + 1);
        if (close == std::string::npos) continue;
        libs.emplace_back(text->substr(open + 1, close - open - 1), *text);
    }
    return libs;
}

Row run_script(const std::filesystem::path& path, const Bars& b, const Libraries& libs, int repeat, bool check,
               InstructionCounter& counter) {
    Row row;
    row.name = path.filename().string();
    row.equal = "-";
    const auto source = read_text(path);
    if (!source) {
        row.note = "can't read the file";
        return row;
    }
    pine::CompileEnv env;
    env.symbol.ticker_id = kSymbol;
    env.symbol.type = "stock";
    env.symbol.timezone = "UTC";
    env.symbol.currency = "USD";
    env.symbol.mintick = 0.01;
    env.libraries = libs;
    auto compiled = pine::compile_script(*source, "script", env);
    if (!compiled) {
        row.note = "compile error: " + first_line(pine::pine_error_fmt(compiled.error()));
        return row;
    }
    const auto fresh = [&](const std::shared_ptr<const pine::CompiledScript>& p) {
        auto rt = pine::pine_runtime_new(p, {});
        rt->time_limit_ms = run_limit_ms;
        return rt;
    };
    std::optional<Ran> best;
    for (int r = 0; r < repeat; ++r) {
        Ran ran = run_steps(*compiled->script, fresh(compiled->script), b, &counter);
        const bool faster = !best || ran.seconds < best->seconds;
        if (faster) best = std::move(ran);
        // A slow script is timed once: its figure is already steady.
        if (best->seconds > 2.0 || best->error) break;
    }
    row.ms_per_bar = best->seconds * 1e3 / double(b.bars.size());
    row.digest = outputs_digest(*best);
    if (best->instructions) row.instructions_per_bar = double(*best->instructions) / double(b.bars.size());
    if (best->error) row.note = "run error: " + first_line(*best->error);
    for (const auto& column : best->outputs.values) {
        ++row.plots;
        row.plotted += std::any_of(column.begin(), column.end(), [](double v) { return std::isfinite(v); }) ? 1 : 0;
    }
    const auto lines = [](const std::string& t) { return std::size_t(std::count(t.begin(), t.end(), '\n')); };
    row.trade_lines = lines(best->trades);
    row.drawing_lines = lines(best->drawings);
    if (!check) return row;
    // The general walk runs the built-in calls where the script writes them.
    env.calls_in_place = true;
    auto general = pine::compile_script(*source, "script", env);
    if (!general) {
        row.equal = "no";
        row.note += " the second compile failed";
        return row;
    }
    auto& walked = const_cast<pine::CompiledScript&>(*general->script);
    const pine::test_walk::GeneralWalk how{.numeric_handlers = true};
    pine::test_walk::drop_own_forms(walked.body, how);
    for (pine::UserFunction& fn : walked.functions) pine::test_walk::drop_own_forms(fn.body, how);
    if (walked.version >= 6) {
        keep_stopping_sides(walked.body);
        for (pine::UserFunction& fn : walked.functions) keep_stopping_sides(fn.body);
    }
    auto rt = fresh(general->script);
    rt->steady = pine::PineRuntime::Steady::Unused;
    const Ran walked_run = run_steps(walked, std::make_unique<GeneralStudy>(std::move(rt)), b, nullptr);
    const bool clock = source->find("timenow") != std::string::npos;
    const int faults = compare(row.name, *compiled->script, *best, walked_run, clock ? "CLOCK" : "MISMATCH");
    row.equal = faults == 0 ? "yes" : clock ? "clock" : "no";
    return row;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t bar_count = 5000;
    int repeat = 3;
    bool check = true;
    bool wandering = false;
    std::vector<std::filesystem::path> files;
    Libraries libs;
    std::string record;
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        if (a == "--bars" && k + 1 < argc) bar_count = std::strtoull(argv[++k], nullptr, 10);
        else if (a == "--repeat" && k + 1 < argc) repeat = std::max(1, std::atoi(argv[++k]));
        else if (a == "--no-check") check = false;
        else if (a == "--wandering") wandering = true;
        else if (a == "--record" && k + 1 < argc) record = argv[++k];
        else if (a == "--time-limit" && k + 1 < argc) run_limit_ms = std::atoll(argv[++k]) * 1000;
        else if (a == "--libraries" && k + 1 < argc) libs = read_libraries(argv[++k]);
        else if (std::filesystem::is_directory(a)) {
            for (const auto& e : std::filesystem::directory_iterator(a))
                if (e.path().extension() == ".pine") files.push_back(e.path());
        } else files.emplace_back(a);
    }
    if (files.empty()) {
        std::fprintf(stderr,
                     "usage: pine_corpus [--bars N] [--repeat R] [--no-check] [--libraries FOLDER] [--time-limit S] "
                     "[--wandering] [--record FILE]\n"
                     "                   <script.pine | folder> ...\n");
        return 2;
    }
    std::sort(files.begin(), files.end());
    core::Symbol symbol;
    symbol.id = kSymbol;
    Bars b;
    b.bars =
        wandering ? test::wandering_bars(bar_count) : data::demo_series(symbol, b.tf, bar_count, test::kDemoInstantMs);
    b.new_day = series::new_day_flags(b.bars.data(), b.bars.size(), b.tf.unit, "UTC");
    if (b.bars.empty()) {
        std::fprintf(stderr, "pine_corpus: no demo bars\n");
        return 2;
    }
    InstructionCounter counter;
    std::vector<Row> rows;
    for (const auto& f : files) {
        rows.push_back(run_script(f, b, libs, repeat, check, counter));
        const Row& r = rows.back();
        std::fprintf(stderr, "%s %.4f %s %s\n", r.name.c_str(), r.ms_per_bar, r.equal.c_str(), r.note.c_str());
    }
    if (!record.empty()) {
        std::ofstream out(record, std::ios::binary | std::ios::trunc);
        for (const Row& r : rows)
            out << r.name << '\t' << (r.digest.empty() ? "-" : r.digest) << '\t' << (r.note.empty() ? "-" : r.note)
                << '\n';
        if (!out) {
            std::fprintf(stderr, "pine_corpus: can't write %s\n", record.c_str());
            return 2;
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) { return x.ms_per_bar > y.ms_per_bar; });
    std::printf("%zu bars of %s 1D\n", b.bars.size(), wandering ? "the tests' wandering walk" : kSymbol);
    std::printf("script\tms/bar\tinstructions/bar\tplots (with a number)\ttrade, drawing lines\tequal\tnote\n");
    bool apart = false;
    for (const Row& r : rows) {
        apart = apart || r.equal == "no";
        std::string ins = r.instructions_per_bar ? std::to_string(std::llround(*r.instructions_per_bar)) : "-";
        if (r.ms_per_bar < 0) std::printf("%s\t-\t-\t-\t-\t-\t%s\n", r.name.c_str(), r.note.c_str());
        else
            std::printf("%s\t%.4f\t%s\t%zu (%zu)\t%zu, %zu\t%s\t%s\n", r.name.c_str(), r.ms_per_bar, ins.c_str(),
                        r.plots, r.plotted, r.trade_lines, r.drawing_lines, r.equal.c_str(), r.note.c_str());
    }
    return apart ? 1 : 0;
}
