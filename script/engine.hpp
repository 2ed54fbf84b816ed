// The contract between the script host and its in-process engines (Luau,
// JavaScript, TypeScript): the maker, the running session, the bar handed to
// the script, the error every operation may return and the limits both share.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "script/value.hpp"

namespace orv::script {

class HostCell;

// A failure of an engine operation: the user's message and the 1-based source
// line it refers to (0 = none).
struct ScriptError {
    std::string message;
    std::size_t line = 0;
    // "Line {}: {}" when the line is known, else the message alone.
    std::string text() const;
    friend bool operator==(const ScriptError&, const ScriptError&) = default;
};

template <class T>
using ScriptResult = std::expected<T, ScriptError>;

// The bar a script's per-bar function receives, in this field order.
struct ScriptBar {
    double time = 0, open = 0, high = 0, low = 0, close = 0, volume = 0;
    double hl2 = 0, hlc3 = 0, ohlc4 = 0, hlcc4 = 0, index = 0;
    bool is_last = false, is_forming = false, is_new_session = false;
};

// The chart's symbol as a script sees it (`syminfo`).
struct ScriptSymbol {
    std::string tickerid;
    std::string ticker;
    std::string description;
    std::string currency;
    std::string type;  // "crypto", "stock", "fund", "index", "forex" or "futures"
    std::string timezone;
    double mintick = 0.01;
    double min_qty = 0;  // the smallest tradable quantity; 0 when unknown (not part of `syminfo`)
};

// The seven `syminfo` entries in their fixed order.
ScriptValue build_syminfo(const ScriptSymbol& symbol);

// The number after the first occurrence of `chunk` followed by ':' and digits; 0 when none.
std::size_t error_line_from_message(std::string_view text, std::string_view chunk);

// Limits every engine shares.
inline constexpr std::size_t kEngineMemoryLimit = 268'435'456;
inline constexpr std::uint64_t kBarBudgetNs = 1'000'000'000;
inline constexpr std::uint64_t kLoadBudgetNs = 5'000'000'000;
// The wall time of a whole calculation (every bar up to the last), and
// afterwards of any one bar: Pine's limit (`pine::kCalcTimeLimitMs`), said in
// Pine's words, so that no script of any language keeps a worker for long.
inline constexpr std::uint64_t kRunBudgetNs = 5'000'000'000;
inline constexpr std::string_view kTooMuchMemory = "The script used too much memory.";
inline constexpr std::string_view kTooLong =
    "The script took too long on one bar (over a second). Look for a loop that never ends.";

// Nanoseconds on the monotonic script clock since a process-wide base instant.
std::uint64_t script_clock_now();

// The budgets sessions arm; tests and the fuzzer shorten them so limit
// checks stay fast.
struct EngineBudgets {
    std::uint64_t bar_ns = kBarBudgetNs;
    std::uint64_t load_ns = kLoadBudgetNs;
    std::size_t memory = kEngineMemoryLimit;  // read when a session is made
    std::uint64_t run_ns = kRunBudgetNs;
};
EngineBudgets engine_budgets();
void set_engine_budgets(EngineBudgets b);

// One deadline, shared by a session and its interrupt check. The largest value
// means no deadline.
struct Deadline {
    std::atomic<std::uint64_t> at{UINT64_MAX};
    void arm(std::uint64_t budget_ns) { at.store(script_clock_now() + budget_ns, std::memory_order_relaxed); }
    bool passed() const { return script_clock_now() > at.load(std::memory_order_relaxed); }
};

// One running script session; used by one thread at a time.
class ScriptEngine {
public:
    virtual ~ScriptEngine() = default;
    // The next runs may take at most this long, when that is less than the
    // per-bar budget: what is left of the whole run's.
    void limit_bars_to(std::uint64_t ns) { bar_limit_ns_ = ns; }
    virtual ScriptResult<void> run_bar(const ScriptBar& bar) = 0;
    virtual ScriptResult<ScriptValue> get_state() = 0;
    virtual ScriptResult<void> set_state(const ScriptValue& value) = 0;
    // A forming bar's runs must leave no trace: `keep_committed` notes all the
    // script owns as it stands (globals, what they reach, closures' captured
    // variables; not the libraries), `restore_committed` puts it back in place.
    // Past kValueBudgetBytes the keep fails with kValueTooLarge.
    virtual ScriptResult<void> keep_committed() = 0;
    virtual ScriptResult<void> restore_committed() = 0;

protected:
    // The budget a run of script code arms.
    std::uint64_t bar_budget() const {
        const std::uint64_t bar = engine_budgets().bar_ns;
        return bar < bar_limit_ns_ ? bar : bar_limit_ns_;
    }

private:
    std::uint64_t bar_limit_ns_ = UINT64_MAX;
};

class EngineMaker {
public:
    virtual ~EngineMaker() = default;
    // "luau", "js" or "ts".
    virtual std::string_view language() const = 0;
    // Builds one session and runs the script's top level.
    virtual ScriptResult<std::unique_ptr<ScriptEngine>> make(std::string_view source, std::string_view name,
                                                             std::shared_ptr<HostCell> host,
                                                             const ScriptSymbol& symbol) const = 0;
};

}  // namespace orv::script
