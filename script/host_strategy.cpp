// strategy.* calls from in-process scripts, placed on the study's broker with
// the same order rules as Pine's strategy built-ins.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/strategy_calls.hpp"
#include "script/host.hpp"
#include "series/display_text.hpp"

namespace orv::script {

namespace {

// Order ids and comments are kept by the broker and shown: each enters cut to
// what can be shown, the same for every call naming it, so ids still match.
std::string text_arg(const ScriptValue* v) {
    // A missing argument and one that isn't text both read as empty text, so a number passed as an
    // id is not turned into its digits.
    return v && v->is_string() ? series::display_text(v->as_string()) : std::string();
}
// NaN stands for "not given". Zero and negative prices pass through unchanged, unlike quantities
// in qty_opt.
std::optional<double> price_opt(const ScriptValue* v) {
    double d = script_number(v);
    if (std::isnan(d)) return std::nullopt;
    return d;
}
// A quantity of 0 or -5 is dropped and counts as not given, so the order is built as if the script
// had left it out.
std::optional<double> qty_opt(const ScriptValue* v) {
    double d = script_number(v);
    if (std::isnan(d) || d <= 0) return std::nullopt;
    return d;
}
// Missing means the whole position: NaN gives 100. Given values are held to the range, so 150
// becomes 100 and -5 becomes 0.
double qty_percent(const ScriptValue* v) {
    double d = script_number(v);
    return std::isnan(d) ? 100.0 : std::clamp(d, 0.0, 100.0);
}
// Null, false, 0 and NaN are false. Any other value is true, and that includes empty text.
bool truthy(const ScriptValue* v) {
    if (!v || v->is_null()) return false;
    if (v->is_bool()) return v->as_bool();
    if (v->is_number()) return v->as_number() != 0 && !std::isnan(v->as_number());
    return true;
}
// The fallback also applies when the comment is given but empty or not text. Entry, order and exit
// pass the order id here, so an uncommented order shows its id.
std::string comment_or(const ScriptValue* v, const std::string& fallback) {
    std::string c = text_arg(v);
    return c.empty() ? fallback : c;
}

const std::string kNeedsStrategy = "strategy.* needs strategy(…) instead of indicator(…) at the top.";

HostResult too_much_memory() { return std::unexpected(std::string(kTooMuchMemory)); }

}  // namespace

// Asks whether the broker may take on this many more bytes of text. Without a broker nothing would
// be stored, so the answer is yes.
bool host_broker_room(HostState& s, std::uint64_t more) {
    if (!s.broker) return true;
    const std::uint64_t most = engine_budgets().memory;
    // Dividing the budget instead of multiplying the request keeps the product on the next line
    // from wrapping around. With a budget of 100 and 3 copies, 33 bytes pass (99 in total) and 34
    // are refused here.
    if (more > most / engine::kBrokerCopies) return false;
    return host_texts_covered(s, engine::kBrokerCopies * more);
}

HostResult host_strategy(HostState& s, std::string_view rest, const ScriptList& args) {
    using engine::OrderKind;
    // NaN until the first bar exists. Only the equity and openprofit reads below use it.
    const double close = s.bars.empty() ? std::nan("") : s.bars.back().close;
    if (rest == "entry" || rest == "order") {
        const ScriptValue* d = arg(args, 1);
        // The direction may be a boolean, where true means long, or exactly "long" or "short";
        // "Long" is refused. It is checked before the broker, so a bad direction is reported as
        // such even in an indicator.
        bool long_;
        if (d && d->is_bool()) long_ = d->as_bool();
        else if (d && d->is_string() && (d->as_string() == "long" || d->as_string() == "short"))
            long_ = d->as_string() == "long";
        else return std::unexpected(std::string("The direction must be \"long\" or \"short\"."));
        if (!s.broker) return std::unexpected(kNeedsStrategy);
        std::string id = text_arg(arg(args, 0));
        auto o = engine::new_broker_order(id, rest == "entry" ? OrderKind::Entry : OrderKind::Order, long_);
        o.qty = qty_opt(arg_member(args, 2, "qty"));
        o.limit = price_opt(arg_member(args, 2, "limit"));
        o.stop = price_opt(arg_member(args, 2, "stop"));
        o.comment = comment_or(arg_member(args, 2, "comment"), id);
        o.oca_name = text_arg(arg_member(args, 2, "oca_name"));
        std::string oca = text_arg(arg_member(args, 2, "oca_type"));
        // Any other text, and a missing type, falls through to None without an error.
        o.oca_type = oca == "cancel"   ? engine::OcaType::Cancel
                     : oca == "reduce" ? engine::OcaType::Reduce
                                       : engine::OcaType::None;
        // The texts must be measured here because the next line moves the order away. A refusal at
        // this point leaves the broker untouched.
        if (!host_broker_room(s, engine::order_text_bytes(o))) return too_much_memory();
        engine::resolve_order_qty(*s.broker, std::move(o));
        return ScriptValue();
    }
    if (rest == "exit") {
        std::string id = text_arg(arg(args, 0));
        auto o = engine::new_broker_order(id, OrderKind::Exit, true);
        o.from_entry = text_arg(arg(args, 1));
        o.qty = qty_opt(arg_member(args, 2, "qty"));
        o.qty_percent = qty_percent(arg_member(args, 2, "qty_percent"));
        o.limit = price_opt(arg_member(args, 2, "limit"));
        o.stop = price_opt(arg_member(args, 2, "stop"));
        o.profit = price_opt(arg_member(args, 2, "profit"));
        o.loss = price_opt(arg_member(args, 2, "loss"));
        o.trail_price = price_opt(arg_member(args, 2, "trail_price"));
        o.trail_points = price_opt(arg_member(args, 2, "trail_points"));
        o.trail_offset = price_opt(arg_member(args, 2, "trail_offset"));
        o.comment = comment_or(arg_member(args, 2, "comment"), id);
        o.oca_name = text_arg(arg_member(args, 2, "oca_name"));
        if (!s.broker) return std::unexpected(kNeedsStrategy);
        // A trailing stop needs its offset and also a start, given as a price or as points. An
        // offset alone, or a start alone, does not count.
        const bool trailing = o.trail_offset && (o.trail_price || o.trail_points);
        // An exit that names no level, for example one with just a quantity and a comment, places
        // nothing and returns null instead of an error.
        if (!o.profit && !o.limit && !o.loss && !o.stop && !trailing) return ScriptValue();
        if (!host_broker_room(s, engine::order_text_bytes(o))) return too_much_memory();
        engine::place_exit(*s.broker, std::move(o));
        return ScriptValue();
    }
    // From here on a broker is required. Without one, a real name gets the hint about strategy(…)
    // and an unknown name is reported as not existing.
    if (!s.broker) {
        // This list must match the names handled below. A name added there but not here would be
        // reported as not existing when the script is an indicator.
        static constexpr std::string_view known[] = {
            "close",     "close_all",  "cancel",    "cancel_all",      "position_size", "position_avg_price",
            "equity",    "openprofit", "netprofit", "initial_capital", "opentrades",    "closedtrades",
            "wintrades", "losstrades"};
        for (auto k : known)
            if (k == rest) return std::unexpected(kNeedsStrategy);
        return std::unexpected(fmt::format("strategy.{} doesn't exist.", rest));
    }
    engine::Broker& b = *s.broker;
    if (rest == "close") {
        std::string id = text_arg(arg(args, 0));
        std::string comment = text_arg(arg_member(args, 1, "comment"));
        // Both sizes are taken before the strings are moved into place_close.
        if (!host_broker_room(s, id.size() + comment.size())) return too_much_memory();
        engine::place_close(b, std::move(id), qty_percent(arg_member(args, 1, "qty_percent")),
                            qty_opt(arg_member(args, 1, "qty")), std::move(comment),
                            truthy(arg_member(args, 1, "immediately")));
        return ScriptValue();
    }
    if (rest == "close_all") {
        // There is no id here, so the options are the first argument, not the second as in close.
        std::string comment = text_arg(arg_member(args, 0, "comment"));
        if (!host_broker_room(s, comment.size())) return too_much_memory();
        engine::place_close_all(b, std::move(comment), truthy(arg_member(args, 0, "immediately")));
        return ScriptValue();
    }
    // Cancelling stores no new text, so neither cancel call asks for room.
    if (rest == "cancel") {
        engine::cancel_order_by_id(b, text_arg(arg(args, 0)));
        return ScriptValue();
    }
    if (rest == "cancel_all") {
        engine::cancel_all_orders(b);
        return ScriptValue();
    }
    if (rest == "position_size") return ScriptValue(engine::net_position(b));
    if (rest == "position_avg_price") return ScriptValue(engine::position_avg_price(b));
    if (rest == "equity") return ScriptValue(engine::equity_at_price(b, close));
    // With no open entries the profit is a plain 0, which also keeps the NaN close of a study
    // without bars out of the result.
    if (rest == "openprofit") return ScriptValue(b.entries.empty() ? 0.0 : engine::open_profit_at(b, close));
    if (rest == "netprofit") return ScriptValue(b.net_profit);
    if (rest == "initial_capital") return ScriptValue(b.props.initial_capital);
    if (rest == "opentrades") return ScriptValue(double(b.entries.size()));
    if (rest == "closedtrades") return ScriptValue(double(b.closed_trades.size()));
    if (rest == "wintrades" || rest == "losstrades") {
        // Counted afresh on every read, so the cost grows with the number of closed trades. A
        // trade with a profit of exactly 0 is in neither count: profits of 5, 0 and -2 give one
        // win and one loss out of three closed trades.
        double n = 0;
        for (const auto& t : b.closed_trades)
            if (rest == "wintrades" ? t.profit > 0 : t.profit < 0) ++n;
        return ScriptValue(n);
    }
    return std::unexpected(fmt::format("strategy.{} doesn't exist.", rest));
}

}  // namespace orv::script
