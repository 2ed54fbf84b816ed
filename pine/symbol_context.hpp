// The context every running script and every compile-time fold works in: the
// symbol, its time zone and market, recent bars, the chart timeframe, the
// Pine version, drawing limits, per-bar output buffers and the broker slot.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/script_memory.hpp"
#include "core/timeframe.hpp"
#include "pine/error.hpp"
#include "pine/heap.hpp"
#include "pine/civil_time.hpp"
#include "pine/strategy_broker.hpp"

namespace orv::pine {

struct CompileEnv;

// One price bar as the Pine runtime keeps it.
struct PineBar {
    std::int64_t time = 0;  // open time, ms since 1970 UTC
    double open = 0, high = 0, low = 0, close = 0, volume = 0;
};

// Market kinds from the symbol type text.
std::uint8_t market_kind_of_type(const std::string& type_text);

// One alert raised by alert() or an alert condition.
// An alert condition's firing whose message is not filled in yet: the bar and
// the moment it fired, so that only the firings kept are ever rendered.
struct PendingAlertMessage {
    std::uint16_t condition = 0;  // the program's alert declaration
    PineBar bar;
    std::int64_t fired_ms = 0;
    std::uint32_t bytes = 0;  // what the message will take at most
};

struct ScriptAlertEvent {
    std::string message;
    std::string title;
    std::string frequency;
    std::uint64_t bar_index = 0;
    std::int64_t bar_time = 0;
    std::optional<PendingAlertMessage> pending;  // `message` still to be filled in
};

// A series that request.security asked for and the host has not published.
struct SeriesRequest {
    std::string ticker;
    std::uint32_t count = 1;
    core::TimeUnit unit = core::TimeUnit::Minute;
    friend bool operator==(const SeriesRequest&, const SeriesRequest&) = default;
};

// Bars the host publishes per series key ("<ticker>|<count><unit letter>").
struct PublishedBars;

struct SymbolContext {
    // The script's share of the process's script memory (every script the
    // process runs draws from one account): taken as the script grows, given
    // back at collections and when the runtime goes. Taking more changes
    // nothing the script computes, so a check on a const context may. The
    // first member, so that it goes last, once what it covered is freed.
    mutable base::ScriptMemoryGrant memory_grant;
    std::shared_ptr<const CompileEnv> env;
    TimeZone zone;         // the exchange zone, UTC when its name is unknown
    std::string exchange;  // ticker id before its first ':'
    std::uint8_t market_kind = 1;
    std::uint8_t market_id = 0;  // filled from the exchange calendars by the runtime
    std::uint8_t version = 6;
    std::vector<PineBar> bars;  // ring storage, oldest first
    std::size_t bar_capacity = 1;
    core::Timeframe chart_timeframe{1, core::TimeUnit::Day};
    std::int64_t drawing_limits[6] = {50, 50, 50, 40, 50, 50};
    std::vector<double> plot_values;
    std::vector<std::uint8_t> plot_flags;
    std::vector<std::uint32_t> plot_colors;
    std::vector<std::uint8_t> fill_flags;
    std::vector<std::uint32_t> fill_colors;
    // Whether this bar set a plot's or fill's colour: the bar's hand-over
    // passes the colour buffers, blank otherwise, only then.
    bool colors_set = false;
    std::shared_ptr<StrategyBroker> broker;  // strategies only
    std::int64_t bar_index = 0;
    std::uint32_t serial = 0;  // the runtime's step serial
    bool realtime = false;

    // Running state of the interpreter that the built-ins share.
    PineHeap heap;
    std::size_t bar_head = 0;                // ring position of the oldest bar in `bars`
    std::uint64_t bar_count = 0;             // bars in the run (from the study machinery)
    std::int64_t latest_time = 0;            // largest bar open time seen
    std::optional<std::int64_t> close_time;  // while replaying only
    bool forming = false;
    bool replay = false;
    bool new_session = false;
    std::deque<ScriptAlertEvent> alerts;  // the newest kMaxAlertCalls
    // One memory budget covers everything the script can make: objects (the
    // heap's count), texts (their account), pending alerts, log lines and the
    // ids and comments its broker keeps.
    std::uint64_t memory_limit = 512ull << 20;
    mutable bool memory_shared_out = false;  // the last refusal was the process's account, not the budget
    TextAccountRef texts;                    // what the texts the script made hold; copies share it
    std::uint64_t alert_bytes = 0;           // memory the pending alerts hold
    std::uint32_t alerts_unrendered = 0;     // of `alerts`, those whose message is still pending
    std::uint64_t log_bytes = 0;             // memory the kept log lines hold
    std::vector<std::string> logs;
    std::vector<SeriesRequest> requests;
    std::shared_ptr<PublishedBars> published;

    std::size_t bar_len() const { return bars.size(); }
    // The bar n places back from the newest; n must be below bar_len().
    [[gnu::always_inline]] const PineBar& bar_back(std::size_t n) const {
        std::size_t k = bar_head + bars.size() - 1 - n;
        return bars[k >= bars.size() ? k - bars.size() : k];
    }
    // In line: every bar's step pushes its bar, from any record of a bar's
    // fields, each copied straight into its place in the ring.
    template <class B>
    [[gnu::always_inline]] void push_bar(const B& b) {
        const std::size_t len = bars.size();
        if (len < bar_capacity) [[unlikely]] {
            grow_bars(PineBar{b.time, b.open, b.high, b.low, b.close, b.volume});
            return;
        }
        push_bar_full(b, len);
    }
    // The same into a ring its caller knows is full, of `len` bars.
    template <class B>
    [[gnu::always_inline]] void push_bar_full(const B& b, std::size_t len) {
        bars[bar_head] = PineBar{b.time, b.open, b.high, b.low, b.close, b.volume};
        bar_head = bar_head + 1 == len ? 0 : bar_head + 1;
    }
    // Not yet full: the plain list, oldest first, head 0.
    [[gnu::noinline]] void grow_bars(const PineBar& b) { bars.push_back(b); }
};

// The memory the script holds against its budget (read after every built-in call).
inline std::uint64_t script_memory_bytes(const SymbolContext& ctx) {
    return heap_bytes(ctx.heap) + ctx.texts.bytes() + ctx.alert_bytes + ctx.log_bytes +
           (ctx.broker ? engine::kBrokerCopies * engine::broker_text_bytes(ctx.broker->broker) : 0);
}
// Within a bar the count holds the bar's garbage too, which only the
// collection at the bar's end can tell apart, so the bar gets half as much
// again as the budget.
inline std::uint64_t bar_memory_cap(const SymbolContext& ctx) { return ctx.memory_limit + ctx.memory_limit / 2; }
// Takes more of the process's account for a script that needs `need` bytes
// in all; false when over the bar's cap or when the account is used up.
[[gnu::noinline]] bool memory_grows(const SymbolContext& ctx, std::uint64_t need);
// Whether the script may take `more` bytes now: within what it holds of the
// process's account, which grows with room ahead up to the bar's cap.
inline bool memory_allows(const SymbolContext& ctx, std::uint64_t more) {
    const std::uint64_t need = script_memory_bytes(ctx) + more;
    return need <= ctx.memory_grant.bytes() || memory_grows(ctx, need);
}
// Queues an alert, its texts cut to what an alert shows or sends, unless it
// would take the script over its memory budget or past what the process's
// account grants it; false when refused (memory_refused_text says which).
// The newest kMaxAlertCalls are kept, the oldest dropped first.
inline constexpr std::size_t kMaxAlertCalls = 500;
bool queue_alert(SymbolContext& ctx, ScriptAlertEvent event);
// Fills in a pending event's message (cut where it enters, as queue_alert cuts).
void settle_alert_message(SymbolContext& ctx, ScriptAlertEvent& event, std::string message);
inline constexpr std::size_t kMaxLogLines = 500;
// Appends a line, dropping the oldest once the log holds its 500 lines.
void append_log_line(std::vector<std::string>& log, std::string line);
// Keeps a log line (the newest lines only) and counts what the log holds.
void keep_log_line(SymbolContext& ctx, std::string line);
inline constexpr std::string_view kMemoryLimitText = "The script uses more than 512 MB of memory.";
inline constexpr std::string_view kSharedMemoryText =
    "Other scripts running at the same time use the memory this script needs.";
// The text for a request memory_allows refused: the budget's or the account's.
inline std::string memory_refused_text(const SymbolContext& ctx) {
    return std::string(ctx.memory_shared_out ? kSharedMemoryText : kMemoryLimitText);
}

constexpr std::uint64_t kStringByteLimit = 10'000'000;  // one string (the memory budget is the context's)
inline constexpr std::string_view kStringTooLongText = "A string can't be longer than 10,000,000 bytes.";
// Asked before a built-in makes a text of `bytes` bytes, so that a runaway
// script fails before the text exists: the one-text cap, then the budget.
PineResult<Unit> check_text_room(const SymbolContext& ctx, std::uint64_t bytes);
// check_text_room for a text a built-in is about to make, which then counts
// itself in the script's text account while anything holds it.
PineResult<Unit> take_text_room(SymbolContext& ctx, std::uint64_t bytes);

SymbolContext new_symbol_context(std::shared_ptr<const CompileEnv> env, std::uint8_t version, std::uint64_t bar_count);

}  // namespace orv::pine
