// The contract between the script host and its in-process engines (Luau,
// JavaScript, TypeScript): the maker, the running session, the bar handed to
// the script, the error every operation may return and the limits both share.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "base/run_time.hpp"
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
// The time a whole calculation (every bar up to the last), and afterwards
// any one bar, may spend on its thread: Pine's limit (`pine::kCalcTimeLimitMs`),
// said in Pine's words, so that no script of any language keeps a worker for long.
inline constexpr std::uint64_t kRunBudgetNs = 5'000'000'000;
inline constexpr std::string_view kTooMuchMemory = "The script used too much memory.";
inline constexpr std::string_view kTooLong =
    "The script took too long on one bar (over a second). Look for a loop that never ends.";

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

// The time limits of one stretch of script code (a load, a bar, a keep or a
// restore), counted as the thread's own time (base::RunTime): the stretch's
// own budget and, while a bar of a calculation runs, the whole calculation's.
// Checked by the session's interrupt on the thread that runs the code.
class Deadline {
public:
    // From now on: `budget_ns` for the stretch, and `run`'s for the calculation when given.
    void arm(std::uint64_t budget_ns, base::RunTime* run = nullptr, std::uint64_t run_budget_ns = 0);
    // No limit until armed again.
    void disarm() { armed_ = false; }
    bool passed() { return passed_by(0); }
    // Whether a budget is spent by more than `grace_ns` past its end.
    bool passed_by(std::uint64_t grace_ns);

private:
    bool armed_ = false;
    base::RunTime own_;
    std::uint64_t budget_ns_ = 0;
    base::RunTime* run_ = nullptr;
    std::uint64_t run_budget_ns_ = 0;
};

// One running script session; used by one thread at a time.
class ScriptEngine {
public:
    virtual ~ScriptEngine() = default;
    // The bars run next count their time in `run` too, which may spend at
    // most `budget_ns` (null: no calculation's limit).
    void time_bars_in(base::RunTime* run, std::uint64_t budget_ns) {
        run_ = run;
        run_budget_ns_ = budget_ns;
    }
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
    // A bar's limits: its own budget and its calculation's.
    void arm_bar(Deadline& d) const { d.arm(engine_budgets().bar_ns, run_, run_budget_ns_); }

private:
    base::RunTime* run_ = nullptr;
    std::uint64_t run_budget_ns_ = 0;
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
