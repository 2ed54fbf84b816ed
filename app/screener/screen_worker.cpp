/*
 * Computes one row of the screener on a pool thread. A job brings either bars or an error text;
 * the bars go through the column math first and then through the optional script column, and the
 * answer is sent back on the job's channel. The stages catch their faults separately, and a fault
 * in either leaves the row with an error and no values. Jobs of a run share one compiled Pine
 * column, but each builds its own study and runtime.
 */
#include "app/screener/screen_worker.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/lab/lab_presets.hpp"
#include "core/markets.hpp"
#include "core/scripts_tree.hpp"
#include "pine/run.hpp"
#include "pine/symbol_context.hpp"
#include "series/profile.hpp"

namespace orv::app {
namespace {

constexpr double kScreenNoValue = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t kScreenDayMs = 86'400'000;

// Reads the plot at the newest bar. A plot index beyond the study's outputs, or a plot without
// values, gives NaN, which the table shows as a dash.
double last_plot_value(const series::StudyInstance& inst, std::uint64_t plot) {
    const auto& values = inst.outputs.values;
    if (plot >= values.size() || values[plot].empty()) return kScreenNoValue;
    return values[plot].back();
}

// The runtime of the shared program, with this job's symbol for syminfo and the session clock.
std::unique_ptr<series::Study> pine_runtime_for(const PineColumn& column, const pine::ScriptSymbol& symbol,
                                                const series::Inputs& inputs) {
    auto rt = pine::pine_runtime_new(column.script, inputs);
    // The environment is copied because the column is shared with jobs on other threads. Setting
    // the symbol on the shared one would be a data race and would mix up the symbols of the rows.
    auto env = std::make_shared<pine::CompileEnv>(column.env);
    env->symbol = symbol;
    // A fresh context is built only to derive what depends on the symbol. Those parts are moved
    // into the runtime one by one, and the rest of its context stays as the runtime made it.
    pine::SymbolContext fresh = pine::new_symbol_context(std::move(env), rt->ctx.version, rt->ctx.bar_capacity);
    rt->ctx.env = std::move(fresh.env);
    rt->ctx.zone = fresh.zone;
    rt->ctx.exchange = std::move(fresh.exchange);
    rt->ctx.market_kind = fresh.market_kind;
    static constexpr core::AssetClass kinds[] = {core::AssetClass::Crypto, core::AssetClass::Stock,
                                                 core::AssetClass::Fund,   core::AssetClass::Index,
                                                 core::AssetClass::Forex,  core::AssetClass::Futures};
    // The market kind is an index into the table above, so its order matters. A kind of 6 or more
    // falls back to index 1, Stock, and never reads past the table.
    rt->ctx.market_id = std::uint8_t(
        core::market_of_exchange(rt->ctx.exchange, kinds[rt->ctx.market_kind < 6 ? rt->ctx.market_kind : 1]));
    return rt;
}

// Leaves either `script` and `entry` set, or `error`. The caller tells the cases apart by `script`
// being null. It writes to the shared column, so it must run only inside the column's call_once.
void compile_column(PineColumn& column) {
    // Another language's file would only read as Pine's syntax errors.
    if (core::script_lang_from_path(column.name) != core::ScriptLang::Pine) {
        column.error = fmt::format(kColumnNotPine, column.name);
        return;
    }
    auto out = pine::compile_script(column.source, column.name, column.env);
    if (!out) {
        column.error = pine::pine_error_fmt(out.error());
        return;
    }
    column.script = out->script;
    column.entry = std::shared_ptr<const series::BuiltinEntry>(std::move(out->study));
}

}  // namespace

std::map<ScreenField, double> measure_columns(std::span<const series::Bar> bars, std::span<const std::uint8_t> flags,
                                              core::Timeframe tf) {
    std::map<ScreenField, double> v;
    const std::size_t n = bars.size();
    // Needs at least one bar: with none, n - 1 would wrap around. The job checks for empty bars
    // before it calls this.
    const series::Bar& newest = bars[n - 1];
    const double last = newest.close;
    v[ScreenField::Last] = last;
    // A close of 110 after 100 gives 10. With a single bar or a previous close of zero the column
    // is left out, not set to zero.
    if (n >= 2 && bars[n - 2].close != 0) v[ScreenField::Change] = (last / bars[n - 2].close - 1) * 100;
    constexpr std::pair<ScreenField, std::int64_t> periods[] = {{ScreenField::PerfWeek, 7},
                                                                {ScreenField::PerfMonth, 30},
                                                                {ScreenField::PerfHalf, 182},
                                                                {ScreenField::PerfYear, 365}};
    for (auto [field, days] : periods) {
        const std::int64_t target = newest.time - days * kScreenDayMs;
        // Finds the first bar later than the target, so the bar before it is the last one at or
        // before the target. If the target falls on a weekend, Friday's daily bar is the
        // reference. When k is 0 the history doesn't reach back that far and the column is left
        // out.
        const auto k = std::upper_bound(bars.begin(), bars.end(), target,
                                        [](std::int64_t t, const series::Bar& b) { return t < b.time; }) -
                       bars.begin();
        if (k == 0) continue;
        const double ref = bars[std::size_t(k) - 1].close;
        if (ref != 0) v[field] = (last / ref - 1) * 100;
    }
    v[ScreenField::Volume] = newest.volume;
    if (n >= 22) {
        double sum = 0;
        // Averages the 20 bars before the newest, which is kept out so that its own volume doesn't
        // dampen the ratio. With 22 bars these are indexes 1 to 20, and the newest is 21. A newest
        // volume of 300 over a mean of 200 gives 1.5.
        for (std::size_t i = n - 21; i <= n - 2; ++i) sum += bars[i].volume;
        const double mean = sum / 20;
        if (mean > 0) v[ScreenField::RelVolume] = newest.volume / mean;
    }
    // Stored without a check for a finite number; filters and cells treat a NaN here like a
    // missing value.
    v[ScreenField::Rsi] = screener_indicator_value("rsi", std::nullopt, bars, flags, tf);
    for (auto [field, length] : {std::pair{ScreenField::Sma50, 50}, std::pair{ScreenField::Sma200, 200}}) {
        const double s = screener_indicator_value("sma", length, bars, flags, tf);
        if (std::isfinite(s) && s != 0) v[field] = (last / s - 1) * 100;
    }
    const double atr = screener_indicator_value("atr", std::nullopt, bars, flags, tf);
    if (std::isfinite(atr) && last != 0) v[ScreenField::Atr] = atr / last * 100;
    return v;
}

ScreenResult screen_job_result(const ScreenJob& job, ColumnMeasure measure) {
    ScreenResult out;
    // Identity is filled in before any early return, so a failed answer can still be matched to
    // its run and row.
    out.symbol = job.symbol_id;
    out.run = job.run;
    out.row = job.row;
    if (const auto* err = std::get_if<std::string>(&job.bars)) {
        out.error = *err;
        return out;
    }
    const auto& bars = std::get<std::vector<series::Bar>>(job.bars);
    if (bars.empty()) {
        out.error = kNoBarsCameBack;
        return out;
    }
    // An unknown zone name falls back to UTC for the day flags.
    const std::string zone = core::find_zone(job.time_zone) ? job.time_zone : std::string("UTC");
    std::map<ScreenField, double> values;
    std::vector<std::uint8_t> flags;
    // Each stage reports its own fault: a crash in the column math is not the script's.
    try {
        flags = series::new_day_flags(bars.data(), bars.size(), job.timeframe.unit, zone);
        values = measure(bars, flags, job.timeframe);
    } catch (const std::exception& e) {
        out.error = fmt::format(kColumnsCrashed, e.what());
        return out;
    } catch (...) {
        out.error = fmt::format(kColumnsCrashed, "unknown fault");
        return out;
    }
    try {
        const auto& tf = job.timeframe;
        if (const auto* b = std::get_if<ScreenScriptJob::Builtin>(&job.script.kind)) {
            series::StudyInstance inst = series::create_study(*b->entry, b->inputs);
            series::rebuild_study(inst, bars.data(), bars.size(), flags.data(), flags.size(), tf.count, tf.unit);
            values[ScreenField::Script] = last_plot_value(inst, b->plot);
        } else if (const auto* p = std::get_if<ScreenScriptJob::Pine>(&job.script.kind)) {
            PineColumn& column = *p->column;
            // Jobs that arrive during the compile wait here until it ends, and then see its
            // result. If the compile throws, the flag stays unset, this row reports a crash and
            // the next job tries again.
            std::call_once(column.once, [&] { compile_column(column); });
            if (!column.script) {
                out.error = column.error;
                return out;
            }
            // A plain pointer is enough: the job holds the shared column for the whole call, and
            // the study that uses the factory ends with this block.
            const PineColumn* shared = p->column.get();
            const pine::ScriptSymbol symbol = p->symbol;
            auto factory = std::make_shared<const std::function<std::unique_ptr<series::Study>(const series::Inputs&)>>(
                [shared, symbol](const series::Inputs& inputs) { return pine_runtime_for(*shared, symbol, inputs); });
            series::StudyInstance inst =
                series::create_study(*column.entry, series::default_inputs(column.entry->inputs), factory);
            series::rebuild_study(inst, bars.data(), bars.size(), flags.data(), flags.size(), tf.count, tf.unit);
            // A run the script's own error stopped has no value to show: its words are the row's reason.
            if (auto failed = series::study_run_error(inst)) {
                out.error = std::move(*failed);
                return out;
            }
            values[ScreenField::Script] = last_plot_value(inst, p->plot);
        }
    } catch (...) {
        // The columns already measured are dropped too, since `values` reaches the answer only at
        // the very end.
        out.error = kScriptCrashed;
        return out;
    }
    out.values = std::move(values);
    return out;
}

void screener_worker(ScreenJob job) {
    ScreenResult result = screen_job_result(job);
    (void)job.results.send(std::move(result));  // a closed screener drops it
    // The repaint comes after the send, so the frame it wakes can find the result waiting.
    if (job.repaint && *job.repaint) (*job.repaint)();
}

}  // namespace orv::app
