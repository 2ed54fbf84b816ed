#include "script/runner.hpp"

#include <cmath>

#include "engine/props.hpp"

namespace orv::script {

namespace {
std::atomic<std::uint64_t> g_generation{0};
std::uint64_t next_generation() { return ++g_generation; }
}  // namespace

ScriptResult<ScriptSession> inproc_session_start(int kind, std::string_view source, std::string_view name,
                                                 const ScriptSymbol& symbol, ScriptMap input_values) {
    auto cell = std::make_shared<HostCell>(std::move(input_values));
    auto maker = script_engine_maker(kind);
    auto made = maker->make(source, name, cell, symbol);
    if (!made) return std::unexpected(std::move(made.error()));
    ScriptSession s;
    s.cell = cell;
    s.engine = std::make_shared<EngineSlot>();
    s.engine->engine = std::move(*made);
    {
        auto lock = cell->lock();
        s.declaration = std::move(std::get<PhaseTopLevel>(cell->phase()).declaration);
        cell->phase() = PhaseIdle{};
    }
    return s;
}

void host_push_bar(HostState& s, const series::Bar& bar, std::uint64_t index, std::uint64_t count, bool forming,
                   bool new_session) {
    if (s.bars.size() >= kBarWindow) s.bars.pop_front();
    s.bars.push_back(bar);
    s.bar_index = index;
    s.bar_count = count;
    s.forming = forming;
    s.new_session = new_session;
    s.ta_calls = 0;
    s.plot_calls = 0;
    for (auto& v : s.plot_values) v = std::nan("");
    for (auto& c : s.plot_colors) c = 0;
    s.bgcolor = 0;
    s.barcolor = 0;
    if (s.broker) engine::broker_process_bar(*s.broker, index, bar);
}

ScriptResult<void> inproc_run_bar(EngineSlot& slot, HostCell& cell, HostState& s) {
    std::lock_guard engine_lock(slot.lock);
    if (slot.generation != s.state_generation) {
        if (auto r = slot.engine->set_state(s.state); !r) return r;
        slot.generation = s.state_generation;
    }
    ScriptBar b;
    if (!s.bars.empty()) {
        const auto& x = s.bars.back();
        b.time = double(x.time), b.open = x.open, b.high = x.high, b.low = x.low, b.close = x.close;
        b.volume = x.volume;
    } else {
        b.open = b.high = b.low = b.close = b.volume = std::nan("");
    }
    b.hl2 = (b.high + b.low) * 0.5;
    b.hlc3 = (b.high + b.low + b.close) / 3.0;
    b.ohlc4 = (b.open + b.high + b.low + b.close) * 0.25;
    b.hlcc4 = (b.high + b.low + 2 * b.close) * 0.25;
    b.index = double(s.bar_index);
    b.is_last = s.bar_index + 1 == s.bar_count;
    b.is_forming = s.forming;
    b.is_new_session = s.new_session;
    {
        auto lock = cell.lock();
        cell.phase() = PhaseBar{&s};
    }
    auto r = slot.engine->run_bar(b);
    {
        auto lock = cell.lock();
        cell.phase() = PhaseIdle{};
    }
    if (!r) return r;
    auto st = slot.engine->get_state();
    if (!st) return std::unexpected(std::move(st.error()));
    s.state = std::move(*st);
    s.state_generation = next_generation();
    slot.generation = s.state_generation;
    return {};
}

ScriptRun run_script(int kind, std::string_view source, std::string_view name, std::span<const series::Bar> bars,
                     ScriptMap input_values) {
    ScriptRun run;
    ScriptSymbol sym{"TEST:ABC", "ABC", "Test symbol", "USD", "stock", "UTC", 0.01};
    auto session = inproc_session_start(kind, source, name, sym, std::move(input_values));
    if (!session) {
        run.error = session.error();
        return run;
    }
    run.declaration = session->declaration;
    std::optional<engine::StrategyProps> props;
    if (run.declaration.strategy)
        props = engine::strategy_props_from_declaration(run.declaration.strategy_options, 0.01, 0);
    HostState s = host_state_new({}, props, sym);
    s.collecting_plots = true;
    run.plots.reserve(bars.size());
    for (std::size_t i = 0; i < bars.size(); ++i) {
        host_push_bar(s, bars[i], i, bars.size());
        auto r = inproc_run_bar(*session->engine, *session->cell, s);
        if (!r) {
            run.error = r.error();
            run.error_bar = i;
            break;
        }
        if (s.broker) engine::broker_fill_on_close(*s.broker, bars[i]);
        run.plots.push_back(s.plot_values);
        // The first bar declares the plots; later bars only fill them.
        s.collecting_plots = false;
    }
    run.declaration.plots = s.plots;
    run.log = s.log_lines;
    run.broker = std::move(s.broker);
    return run;
}

}  // namespace orv::script
