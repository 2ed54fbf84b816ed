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
bool holds(AlertOp op, AlertPair now, const std::optional<AlertPair>& before) {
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

void record(AlertState& s, AlertPair pair, std::int64_t bar_time) {
    s.previous = pair;
    s.last = pair;
    s.last_bar = bar_time;
}

}  // namespace

bool alert_trigger_test(AlertState& state, const Alert& alert, double a, double b, std::int64_t now,
                        std::int64_t bar_time, bool series_reset) {
    if (!alert.active) return false;
    if (alert.expires && now >= *alert.expires) return false;
    const std::optional<AlertOp> op = op_of(alert.condition);
    if (!op) return false;
    const AlertPair pair{a, b};
    if (alert.freq == AlertFreq::OncePerBarClose) {
        // A bar closes when a newer bar starts; bars replaced as a whole, or
        // a newest bar that moved back, close nothing.
        if (bar_time == state.last_bar || !state.last || series_reset || bar_time < state.last_bar) {
            record(state, pair, bar_time);
            return false;
        }
        const AlertPair closed = *state.last;
        const bool fire = holds(*op, closed, state.close);
        state.close = closed;
        record(state, pair, bar_time);
        if (fire) {
            state.last_fire_bar = bar_time;
            state.last_fire_time = now;
        }
        return fire;
    }
    bool fire = holds(*op, pair, state.previous);
    if (fire && alert.freq == AlertFreq::OncePerBar) {
        // The state starts empty at every load; the stored last firing tells
        // whether this bar already fired, here or in the other process.
        if (!state.last_fire_bar && alert.last_fired && *alert.last_fired >= bar_time) state.last_fire_bar = bar_time;
        fire = !state.last_fire_bar || *state.last_fire_bar != bar_time;
    }
    if (fire && alert.freq == AlertFreq::EveryTime) fire = !state.last_fire_time || now - *state.last_fire_time >= 1000;
    record(state, pair, bar_time);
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
                return v.title ? fmt::format("{}: {}", v.study, *v.title) : fmt::format("{}: any alert() call", v.study);
            }
        },
        c);
}

}  // namespace orv::engine
