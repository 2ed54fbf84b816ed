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

void remember_firing(AlertCheck& c, std::int64_t at) {
    c.since.fired_at = at;
    c.flags |= AlertCheck::kRemembers;
}

}  // namespace

bool alert_check_fires(AlertCheck& c, AlertPair pair, std::int64_t now, std::int64_t bar_time, bool series_reset,
                       const std::optional<std::int64_t>& last_fired) {
    const bool tested = (c.flags & AlertCheck::kTested) != 0;
    const bool remembers = (c.flags & AlertCheck::kRemembers) != 0;
    if (c.freq == AlertFreq::OncePerBarClose) {
        // A bar closes when a newer bar starts; bars replaced as a whole, or
        // a newest bar that moved back, close nothing.
        if (bar_time == c.last_bar || !tested || series_reset || bar_time < c.last_bar) {
            record(c, pair, bar_time);
            return false;
        }
        const AlertPair closed = c.last;
        const AlertPair before{c.since.close.a, c.since.close.b};
        const bool fire = holds(c.op, closed, remembers ? &before : nullptr);
        c.since.close = {closed.first, closed.second};
        c.flags |= AlertCheck::kRemembers;
        record(c, pair, bar_time);
        return fire;
    }
    bool fire = holds(c.op, pair, tested ? &c.last : nullptr);
    if (fire && c.freq == AlertFreq::OncePerBar) {
        // The memory starts empty at every load; the stored last firing tells
        // whether this bar already fired, here or in the other process.
        if (!(c.flags & AlertCheck::kRemembers) && last_fired && *last_fired >= bar_time) remember_firing(c, bar_time);
        fire = !(c.flags & AlertCheck::kRemembers) || c.since.fired_at != bar_time;
    }
    if (fire && c.freq == AlertFreq::EveryTime) fire = !remembers || now - c.since.fired_at >= 1000;
    record(c, pair, bar_time);
    if (fire && c.freq == AlertFreq::OncePerBar) remember_firing(c, bar_time);
    if (fire && c.freq == AlertFreq::EveryTime) remember_firing(c, now);
    return fire;
}

bool alert_trigger_test(AlertState& state, const Alert& alert, double a, double b, std::int64_t now,
                        std::int64_t bar_time, bool series_reset) {
    if (!alert.active) return false;
    if (alert.expires && now >= *alert.expires) return false;
    const std::optional<AlertOp> op = op_of(alert.condition);
    if (!op) return false;
    // The state as a check, and back: the rule has one form, the pass's.
    AlertCheck c;
    c.op = *op;
    c.freq = alert.freq;
    if (state.last) record(c, *state.last, state.last_bar);
    c.last_bar = state.last_bar;
    if (alert.freq == AlertFreq::OncePerBarClose && state.close) {
        c.since.close = {state.close->first, state.close->second};
        c.flags |= AlertCheck::kRemembers;
    }
    if (alert.freq == AlertFreq::OncePerBar && state.last_fire_bar) remember_firing(c, *state.last_fire_bar);
    if (alert.freq == AlertFreq::EveryTime && state.last_fire_time) remember_firing(c, *state.last_fire_time);
    const bool fire = alert_check_fires(c, {a, b}, now, bar_time, series_reset, alert.last_fired);
    state.previous = state.last = c.last;
    state.last_bar = c.last_bar;
    if (c.flags & AlertCheck::kRemembers) {
        if (alert.freq == AlertFreq::OncePerBarClose) state.close = AlertPair{c.since.close.a, c.since.close.b};
        if (alert.freq == AlertFreq::OncePerBar) state.last_fire_bar = c.since.fired_at;
    }
    if (fire) {
        state.last_fire_bar = bar_time;
        state.last_fire_time = now;
    }
    return fire;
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
