#include "pine/symbol_context.hpp"
#include "core/symbol_text.hpp"

#include "core/markets.hpp"
#include "pine/program.hpp"
#include "series/display_text.hpp"

namespace orv::pine {

std::uint8_t market_kind_of_type(const std::string& t) {
    if (t == "crypto") return 0;
    if (t == "fund") return 2;
    if (t == "index") return 3;
    if (t == "forex") return 4;
    if (t == "futures") return 5;
    return 1;
}

SymbolContext new_symbol_context(std::shared_ptr<const CompileEnv> env, std::uint8_t version, std::uint64_t bar_count) {
    SymbolContext ctx;
    if (env) {
        ctx.zone = zone_or_utc(core::find_zone(env->symbol.timezone));
        ctx.exchange = std::string(core::symbol_exchange(env->symbol.ticker_id));
        ctx.market_kind = market_kind_of_type(env->symbol.type);
    }
    ctx.env = std::move(env);
    ctx.version = version;
    ctx.bar_capacity = bar_count == 0 ? 1 : std::size_t(bar_count);
    return ctx;
}

namespace {
std::uint64_t alert_event_bytes(const ScriptAlertEvent& e) {
    // The room for a message still to be rendered counts only while there is one (at most kMaxAlertCalls of them).
    constexpr std::uint64_t kPendingRoom = sizeof(std::optional<PendingAlertMessage>);
    return sizeof(ScriptAlertEvent) - kPendingRoom + e.message.capacity() + e.title.capacity() +
           e.frequency.capacity() + (e.pending ? kPendingRoom + e.pending->bytes : 0);
}
void cut_to_shown(std::string& text) {
    if (series::display_text_length(text) != text.size()) text = series::display_text(text);
}
}  // namespace

bool queue_alert(SymbolContext& ctx, ScriptAlertEvent event) {
    // What an alert can show or send, kept at that: its message and title cut where they enter.
    cut_to_shown(event.message);
    cut_to_shown(event.title);
    const std::uint64_t bytes = alert_event_bytes(event);
    if (script_memory_bytes(ctx) + bytes > ctx.memory_limit) {
        ctx.memory_shared_out = false;
        return false;
    }
    if (!memory_allows(ctx, bytes)) return false;
    if (ctx.alerts.size() >= kMaxAlertCalls) {
        ctx.alert_bytes -= alert_event_bytes(ctx.alerts.front());
        if (ctx.alerts.front().pending) --ctx.alerts_unrendered;
        ctx.alerts.pop_front();
    }
    ctx.alert_bytes += bytes;
    if (event.pending) ++ctx.alerts_unrendered;
    ctx.alerts.push_back(std::move(event));
    return true;
}

void settle_alert_message(SymbolContext& ctx, ScriptAlertEvent& event, std::string message) {
    ctx.alert_bytes -= alert_event_bytes(event);
    event.message = std::move(message);
    cut_to_shown(event.message);
    if (event.pending) --ctx.alerts_unrendered;
    event.pending.reset();
    ctx.alert_bytes += alert_event_bytes(event);
}

bool memory_grows(const SymbolContext& ctx, std::uint64_t need) {
    const std::uint64_t cap = bar_memory_cap(ctx);
    if (need > cap) {
        ctx.memory_shared_out = false;
        return false;
    }
    if (ctx.memory_grant.cover(need, cap)) return true;
    ctx.memory_shared_out = true;
    return false;
}

PineResult<Unit> check_text_room(const SymbolContext& ctx, std::uint64_t bytes) {
    if (bytes > kStringByteLimit) return pine_fail(std::string(kStringTooLongText), 0);
    if (!memory_allows(ctx, sizeof(TextBlock) + bytes)) return pine_fail(memory_refused_text(ctx), 0);
    return Unit{};
}

PineResult<Unit> take_text_room(SymbolContext& ctx, std::uint64_t bytes) {
    if (auto room = check_text_room(ctx, bytes); !room) return room;
    // A long text takes as long as many collection items: the clock is read sooner.
    ctx.heap.work += bytes / sizeof(Value);
    return Unit{};
}

void append_log_line(std::vector<std::string>& log, std::string line) {
    if (log.size() >= kMaxLogLines) log.erase(log.begin(), log.begin() + std::ptrdiff_t(log.size() - kMaxLogLines + 1));
    log.push_back(std::move(line));
}

void keep_log_line(SymbolContext& ctx, std::string line) {
    auto held = [](const std::vector<std::string>& log) {
        std::uint64_t n = 0;
        for (const auto& l : log) n += sizeof(std::string) + l.capacity();
        return n;
    };
    // Only the oldest line or so is dropped per call, so recounting the few
    // hundred kept lines is cheap next to formatting the line itself.
    append_log_line(ctx.logs, std::move(line));
    ctx.log_bytes = held(ctx.logs);
}

}  // namespace orv::pine
