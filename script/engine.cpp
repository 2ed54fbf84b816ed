/*
 * Holds small parts the engines share: error text and source lines, the symbol's map, and the time
 * and memory limits. Arming a Deadline restarts the stretch's own clock but leaves the
 * calculation's clock as it stands, so that one adds up from bar to bar; the check then asks
 * whether either budget is spent. The current budgets live in process-wide atomics, each replaced
 * on its own and not as one unit.
 */
#include "script/engine.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>

#include <fmt/format.h>

namespace orv::script {

std::string ScriptError::text() const {
    if (line != 0) return fmt::format("Line {}: {}", line, message);
    return message;
}

ScriptValue build_syminfo(const ScriptSymbol& s) {
    ScriptMap m;
    m.reserve(7);
    m.emplace_back("tickerid", s.tickerid);
    m.emplace_back("ticker", s.ticker);
    m.emplace_back("description", s.description);
    // A zero, negative or NaN tick becomes 0.01.
    m.emplace_back("mintick", s.mintick > 0 ? s.mintick : 0.01);
    m.emplace_back("currency", s.currency);
    m.emplace_back("type", s.type);
    m.emplace_back("timezone", s.timezone);
    return ScriptValue(std::move(m));
}

std::size_t error_line_from_message(std::string_view text, std::string_view chunk) {
    if (chunk.empty()) return 0;
    std::size_t pos = 0;
    while ((pos = text.find(chunk, pos)) != std::string_view::npos) {
        std::size_t i = pos + chunk.size();
        // Moving on by one character lets a later match count: for the chunk "main", the text
        // "main loop main:7:" gives 7.
        pos += 1;
        if (i >= text.size() || text[i] != ':') continue;
        ++i;
        std::size_t start = i;
        std::uint64_t value = 0;
        bool overflow = false;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            std::uint64_t d = std::uint64_t(text[i] - '0');
            if (value > (UINT64_MAX - d) / 10) overflow = true;
            else value = value * 10 + d;
            ++i;
        }
        // Without digits, or with a number past 64 bits, this is no line number and the search
        // goes on.
        if (i == start || overflow) continue;
        return std::size_t(value);
    }
    return 0;
}

void Deadline::arm(std::uint64_t budget_ns, base::RunTime* run, std::uint64_t run_budget_ns) {
    own_.restart(own_.now());
    budget_ns_ = budget_ns;
    run_ = run;
    run_budget_ns_ = run_budget_ns;
    armed_ = true;
}

bool Deadline::passed_by(std::uint64_t grace_ns) {
    if (!armed_) return false;
    const auto limit = [grace_ns](std::uint64_t budget) {
        // The sum stops at the top of its range instead of wrapping, and is then cut to INT64_MAX
        // so that the signed result can't turn negative.
        const std::uint64_t sum = budget > UINT64_MAX - grace_ns ? UINT64_MAX : budget + grace_ns;
        return std::int64_t(std::min<std::uint64_t>(sum, INT64_MAX));
    };
    const std::int64_t now = own_.now();
    own_.reach(now);
    if (own_.over(limit(budget_ns_))) return true;
    if (!run_) return false;
    run_->reach(now);
    return run_->over(limit(run_budget_ns_));
}

namespace {
std::atomic<std::uint64_t> g_bar_ns{kBarBudgetNs};
std::atomic<std::uint64_t> g_load_ns{kLoadBudgetNs};
std::atomic<std::size_t> g_memory{kEngineMemoryLimit};
std::atomic<std::uint64_t> g_run_ns{kRunBudgetNs};
}  // namespace

EngineBudgets engine_budgets() { return {g_bar_ns.load(), g_load_ns.load(), g_memory.load(), g_run_ns.load()}; }
void set_engine_budgets(EngineBudgets b) {
    g_bar_ns.store(b.bar_ns);
    g_load_ns.store(b.load_ns);
    g_memory.store(b.memory);
    g_run_ns.store(b.run_ns);
}

}  // namespace orv::script
