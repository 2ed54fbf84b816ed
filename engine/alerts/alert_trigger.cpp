#include "engine/alerts/alert_trigger.hpp"

#include <fmt/format.h>

#include <cmath>

namespace orv::engine {
namespace {

constexpr std::string_view op_words[] = {"crossing", "crossing up", "crossing down", "greater than", "less than"};

std::optional<AlertOp> op_of(const Condition& c) {
    if (const auto* p = std::get_if<condition::Price>(&c)) return p->op;
    if (const auto* l = std::get_if<condition::Line>(&c)) return l->op;
    if (const auto* p = std::get_if<condition::Plot>(&c)) return p->op;
    return std::nullopt;
}

// The comparison of (a, b) against the pair before it.
bool holds(AlertOp op, AlertPair now, const AlertPair* before) {
    const auto [a, b] = now;
    if (std::isnan(a) || std::isnan(b)) return false;
    if (op == AlertOp::GreaterThan) return a > b;
    if (op == AlertOp::LessThan) return a < b;
    if (!before || std::isnan(before->first) || std::isnan(before->second)) return false;
    const auto [p, q] = *before;
    const bool up = p <= q && a > b;
    const bool down = p >= q && a < b;
    if (op == AlertOp::CrossingUp) return up;
    if (op == AlertOp::CrossingDown) return down;
    return up || down;
}

void record(AlertCheck& c, AlertPair pair, std::int64_t bar_time) {
    c.last = pair;
    c.last_bar = bar_time;
    c.flags |= AlertCheck::kTested;
}

// Within the second after the last firing: a firing stamped later than now
// (the clock was set back) silences nothing.
bool within_a_second_of(std::int64_t fired, std::int64_t now) {
    if (fired == AlertCheck::kNever || now < fired) return false;
    std::int64_t since = 0;
    return !__builtin_sub_overflow(now, fired, &since) && since < 1000;
}

}  // namespace

std::optional<FiredOn> alert_check_fires(AlertCheck& c, AlertPair pair, std::int64_t now, std::int64_t bar_time) {
    const bool tested = (c.flags & AlertCheck::kTested) != 0;
    if (c.freq == AlertFreq::OncePerBarClose) {
        // A bar closes when the newest bar's time moves later, however the
        // bars came (a live bar, or a whole set after a reconnect); a newest
        // bar that moved back (older history sent again) closes nothing, and
        // a bar that already fired does not fire again.
        if (!tested || bar_time <= c.last_bar) {
            record(c, pair, bar_time);
            return std::nullopt;
        }
        const AlertPair closed = c.last;
        const std::int64_t closed_bar = c.last_bar;
        const AlertPair before{c.since.close_a, c.since.close_b};
        const bool fire =
            holds(c.op, closed, (c.flags & AlertCheck::kRemembers) ? &before : nullptr) && closed_bar > c.since.fired;
        c.since.close_a = closed.first;
        c.since.close_b = closed.second;
        c.flags |= AlertCheck::kRemembers;
        record(c, pair, bar_time);
        if (!fire) return std::nullopt;
        c.since.fired = closed_bar;
        return FiredOn{closed_bar, closed.first, closed.second};
    }
    bool fire = holds(c.op, pair, tested ? &c.last : nullptr);
    // A bar fires once, and never one at or before the bar that fired last
    // (older bars sent again are no new bar).
    if (fire && c.freq == AlertFreq::OncePerBar) fire = bar_time > c.since.fired;
    if (fire && c.freq == AlertFreq::EveryTime) fire = !within_a_second_of(c.since.fired, now);
    record(c, pair, bar_time);
    if (!fire) return std::nullopt;
    if (c.freq == AlertFreq::OncePerBar) c.since.fired = bar_time;
    if (c.freq == AlertFreq::EveryTime) c.since.fired = now;
    return FiredOn{bar_time, pair.first, pair.second};
}

bool alert_trigger_test(AlertState& state, const Alert& alert, double a, double b, std::int64_t now,
                        std::int64_t bar_time) {
    if (!alert.active) return false;
    if (alert.expires && now >= *alert.expires) return false;
    const std::optional<AlertOp> op = op_of(alert.condition);
    if (!op) return false;
    // The state as a check, and back: the rule has one form, the pass's.
    // What the state has not seen fire yet comes from the stored rule.
    AlertCheck c;
    c.op = *op;
    c.freq = alert.freq;
    if (alert.freq == AlertFreq::EveryTime) {
        if (alert.last_fired) c.since.fired = *alert.last_fired;
        if (state.last_fire_time) c.since.fired = *state.last_fire_time;
        if (!state.last && alert.fired_on) record(c, {alert.fired_on->a, alert.fired_on->b}, alert.fired_on->bar);
    } else {
        if (alert.fired_on) c.since.fired = alert.fired_on->bar;
        if (state.last_fire_bar) c.since.fired = *state.last_fire_bar;
    }
    if (state.last) record(c, *state.last, state.last_bar);
    if (alert.freq == AlertFreq::OncePerBarClose && state.close) {
        c.since.close_a = state.close->first;
        c.since.close_b = state.close->second;
        c.flags |= AlertCheck::kRemembers;
    }
    const std::optional<FiredOn> fired = alert_check_fires(c, {a, b}, now, bar_time);
    state.previous = state.last = c.last;
    state.last_bar = c.last_bar;
    if (alert.freq == AlertFreq::OncePerBarClose && (c.flags & AlertCheck::kRemembers))
        state.close = AlertPair{c.since.close_a, c.since.close_b};
    if (fired) {
        state.last_fire_bar = fired->bar;
        state.last_fire_time = now;
    }
    return fired.has_value();
}

std::string alert_number_text(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    std::string s = fmt::format("{:.8f}", x);
    while (!s.empty() && s.back() == '0') s.pop_back();
    while (!s.empty() && s.back() == '.') s.pop_back();
    if (s == "-") s = "0";
    if (s == "-0") s = "0";
    return s;
}

std::string alert_condition_text(const Condition& c) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, condition::Price>) {
                return fmt::format("Price {} {}", op_words[std::size_t(v.op)], alert_number_text(v.value));
            } else if constexpr (std::is_same_v<T, condition::Line>) {
                return fmt::format("Price {} the line", op_words[std::size_t(v.op)]);
            } else if constexpr (std::is_same_v<T, condition::Plot>) {
                if (v.value)
                    return fmt::format("{} {} {}", v.title, op_words[std::size_t(v.op)], alert_number_text(*v.value));
                return fmt::format("{} {} the price", v.title, op_words[std::size_t(v.op)]);
            } else {
                return v.title ? fmt::format("{}: {}", v.study, *v.title)
                               : fmt::format("{}: any alert() call", v.study);
            }
        },
        c);
}

}  // namespace orv::engine
