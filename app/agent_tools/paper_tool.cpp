// The agent's paper-trading tool: orders, cancels, moves and closes on the
// account in use, shows it, and manages the accounts, each through the paper
// accounts' own functions. A change answers only once it is saved.
#include "app/agent_tools/script_tools.hpp"

#include "agent/tool_result.hpp"
#include "agent/tools/args.hpp"
#include "agent/tools/bar_tools.hpp"
#include "agent/tools/results.hpp"
#include "app/agent_tools/agents.hpp"
#include "app/agent_tools/tool_context.hpp"
#include "app/chart_slots.hpp"
#include "app/paper/paper_ops.hpp"
#include "app/watchlists/watchlist_rules.hpp"
#include "base/clock.hpp"
#include "base/text.hpp"
#include "core/symbol_text.hpp"
#include "data/expr.hpp"

#include <cmath>
#include <span>

namespace orv::app {

using agent::ToolOutcome;
using nlohmann::json;

namespace {

// The sentence becomes the paper notice and the accounts are saved; the agent
// hears of a save that failed.
json paper_success(core::StoreWrite can_write, AgentToolContext& cx, std::string sentence) {
    // The notice is set before saving and read again after it, so a failed save can put its own
    // message there. The error still begins with the sentence because the change itself stands in
    // memory; nothing here takes it back.
    cx.paper.status = sentence;
    if (!cx.save_paper_store(can_write)) return agent::tool_error_result(sentence + " " + cx.paper.status);
    return agent::tool_text_result(std::move(sentence));
}

// NaN and infinity count as missing, so a caller falls back to its default or refuses, and never
// passes them on.
std::optional<double> finite_arg(const json& args, std::string_view key) {
    const auto v = agent::arg_f64(args, key);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

// A whole, non-negative order id; 7.9, -3, 1e30 and true are none.
std::optional<std::uint64_t> order_id_arg(const json& args) {
    const auto v = agent::arg_f64(args, "order_id");
    // The limit of 9.0e15 lies just below 2^53 (about 9.007e15), up to which a double holds every
    // whole number exactly. An accepted id therefore converts without rounding to a neighbouring
    // order's.
    if (!v || !std::isfinite(*v) || *v < 0 || *v != std::floor(*v) || *v > 9.0e15) return std::nullopt;
    return std::uint64_t(*v);
}

std::string num(double v) { return base::shortest_number(v); }

}  // namespace

// Turns what the agent wrote into a full symbol id, for orders and closes alike, so both reach the
// same position. Empty text means the active chart's symbol, and text with a colon is taken as a
// full id and only upper-cased.
std::string paper_order_symbol(const AgentToolContext& cx, std::string_view text) {
    const std::string& chart = cx.active.chart.symbol.id;
    if (text.empty()) return chart;
    const std::string upper = base::to_upper(text);
    if (upper.find(':') != std::string::npos) return upper;
    // The chart comes before the watchlists, so a bare ticker means the listing on screen: with
    // "EX:ABC" on the chart, "abc" gives "EX:ABC".
    if (base::ascii_upper(core::symbol_ticker(chart)) == base::ascii_upper(text)) return chart;
    // Any other ticker is resolved against the symbols of all the watchlists.
    std::vector<core::Symbol> known;
    for (const auto& list : cx.watchlists.lists)
        for (auto& s : watchlist_symbols(list.items)) known.push_back(std::move(s));
    return data::format_expression_term(upper, known);
}

namespace {

// Used for the active account and for the others, so the agent sees the same fields for each. An
// empty currency means that the account keeps to none of its own, which is spelled out here.
json settings_json(const engine::Account& a) {
    return {{"capital", finite_or_null(a.initial)},
            {"commission_pct", finite_or_null(a.commission_pct)},
            {"currency", a.currency.empty() ? std::string("each symbol's own") : a.currency},
            {"leverage", finite_or_null(a.leverage)},
            {"name", a.name},
            {"slippage_pct", finite_or_null(a.slippage_pct)}};
}

// The one price that matters for the order now, by its type. A market order has none and gives
// null.
json order_price(const engine::PaperOrder& o) {
    using engine::KindTag;
    switch (o.kind.tag) {
        case KindTag::Market: return json();
        case KindTag::Limit: return finite_or_null(o.kind.limit);
        case KindTag::Stop: return finite_or_null(o.kind.stop);
        // A stop-limit order waits for its stop first; once armed, it waits for its limit.
        case KindTag::StopLimit: return finite_or_null(o.kind.armed ? o.kind.limit : o.kind.stop);
        case KindTag::Trailing:
            // The trigger follows the best price at the order's offset, above it for a buy and
            // below it for a sell. With a best of 100 and an offset of 2, a sell shows 98 and a
            // buy 102.
            return finite_or_null(o.buy ? o.kind.best + o.kind.offset : o.kind.best - o.kind.offset);
    }
    return json();
}

json opt_json(const std::optional<double>& v) { return v ? finite_or_null(*v) : json(); }

// Collects the account for the agent without changing anything. Values pass through
// finite_or_null, so one that can't be computed doesn't spoil the rest of the answer.
json paper_account_view(const AgentToolContext& cx) {
    const engine::Account& a = cx.paper.active;
    double unrealized = 0.0;
    json positions = json::array(), orders = json::array(), fills = json::array(), others = json::array();
    for (const auto& p : a.positions) {
        const auto last = latest_price(cx.active.chart, cx.hub_state, p.symbol);
        const auto rate = engine::fx_rate(a, p.currency);
        // A position lacking a price or an exchange rate adds nothing to the sum but is still
        // listed, with a null last when the price is what's missing. The sign of the quantity
        // carries the direction: -5 bought at an average of 100 with a last of 90 gives +50 before
        // the rate.
        if (last && rate) unrealized += *rate * (*last - p.avg) * p.qty;
        positions.push_back({{"avg_price", finite_or_null(p.avg)},
                             {"last", last ? finite_or_null(*last) : json()},
                             {"qty", finite_or_null(p.qty)},
                             {"symbol", p.symbol}});
    }
    for (const auto& o : a.orders)
        orders.push_back({{"order_id", o.id},
                          {"price", order_price(o)},
                          {"qty", finite_or_null(o.qty)},
                          {"side", o.buy ? "buy" : "sell"},
                          {"stop_loss", opt_json(o.stop_loss)},
                          {"symbol", o.symbol},
                          {"take_profit", opt_json(o.take_profit)},
                          {"type", std::string(engine::kind_label(o.kind.tag))}});
    // Read from the end of the list and stopped at 20, so a long history doesn't swell the answer.
    for (auto it = a.fills.rbegin(); it != a.fills.rend() && fills.size() < 20; ++it)
        fills.push_back({{"price", finite_or_null(it->price)},
                         {"qty", finite_or_null(it->qty)},
                         {"realized", finite_or_null(it->realized)},
                         {"side", it->buy ? "buy" : "sell"},
                         {"symbol", it->symbol},
                         {"time", agent::fmt_iso_time_ms(it->time)}});
    for (const auto& o : cx.paper.others) others.push_back(settings_json(o));
    // Leverage below 1 counts as 1, and the result never goes below zero. With leverage 2, equity
    // 1000 and 300 of margin used it is 1400; with 1200 used it is 0.
    const double power =
        std::max(0.0, std::max(a.leverage, 1.0) * (engine::paper_equity(a) - engine::paper_margin_used(a)));
    return {{"account", a.name},
            {"balance", finite_or_null(a.balance)},
            {"buying_power", finite_or_null(power)},
            {"equity", finite_or_null(a.balance + unrealized)},
            {"initial", finite_or_null(a.initial)},
            {"margin_used", finite_or_null(engine::paper_margin_used(a))},
            {"orders", std::move(orders)},
            {"other_accounts", std::move(others)},
            {"positions", std::move(positions)},
            {"recent_fills", std::move(fills)},
            {"settings", settings_json(a)},
            {"unrealized", finite_or_null(unrealized)}};
}

// A number as given; a missing or unreadable one is no number, which the
// order's own check refuses as the ticket's empty field would be.
double raw_number(const json& args, std::string_view key) { return agent::arg_f64(args, key).value_or(std::nan("")); }

// A take-profit or stop-loss: none when absent, else the number as given.
std::optional<double> bracket_arg(const json& args, std::string_view key) {
    // Only a missing or null value means no bracket. Unreadable text becomes NaN and goes to the
    // order's check, so an order doesn't slip in without the stop that was asked for.
    const auto it = args.find(key);
    if (it == args.end() || it->is_null()) return std::nullopt;
    return raw_number(args, key);
}

// Builds the request from the arguments and leaves the judging of its numbers to
// place_paper_order. Here only an unknown order type is refused.
ToolOutcome place_order(core::StoreWrite can_write, AgentToolContext& cx, const json& args) {
    const std::string symbol = paper_order_symbol(cx, agent::arg_str(args, "symbol"));
    const auto side = agent::loose_key(agent::arg_str(args, "side"));
    // Only "sell" and "short" make a sell; a missing side buys.
    const bool buy = side != "sell" && side != "short";
    const double qty = raw_number(args, "qty");
    // May be NaN here, which does no harm to a market order, since its kind doesn't take the
    // price.
    const double price = raw_number(args, "price");
    const auto type = agent::loose_key(agent::arg_str(args, "type"));
    engine::Kind kind;
    // Loose keys let "Stop Limit" match "stoplimit". For that type "price" is the stop and "limit"
    // the limit, while a trailing order reads "offset" and ignores "price".
    if (type.empty() || type == "market") kind = engine::Kind::market();
    else if (type == "limit") kind = engine::Kind::limit_at(price);
    else if (type == "stop") kind = engine::Kind::stop_at(price);
    else if (type == "stoplimit") kind = engine::Kind::stop_limit(price, raw_number(args, "limit"));
    else if (type == "trailing" || type == "trailingstop")
        kind = engine::Kind::trailing(raw_number(args, "offset"), 0.0);
    else return agent::tool_error_result("No order type \"" + type + "\".");
    engine::OrderRequest request;
    request.symbol = symbol;
    // Taken from the resolved symbol, not from the agent's text, so a bare ticker gets the
    // currency of the listing it stands for.
    request.currency = cx.symbol_currency(symbol);
    request.buy = buy;
    request.qty = qty;
    request.kind = kind;
    request.take_profit = bracket_arg(args, "take_profit");
    request.stop_loss = bracket_arg(args, "stop_loss");
    auto placed = cx.place_paper_order(request);
    // A refused order returns before paper_success, so it neither replaces the paper notice nor
    // causes a save.
    if (!placed) return agent::tool_error_result(placed.error());
    return paper_success(can_write, cx,
                         std::string("Paper ") + (buy ? "buy" : "sell") + " order " + std::to_string(*placed) +
                             " for " + num(qty) + " " + symbol +
                             (kind.tag == engine::KindTag::Market ? " filled." : " placed."));
}

// Names are compared exactly. The active account is counted only when making a new one; when
// editing, its own unchanged name would otherwise be refused as taken.
bool name_taken(const AgentToolContext& cx, std::string_view name, bool count_active) {
    if (count_active && cx.paper.active.name == name) return true;
    return std::ranges::any_of(cx.paper.others, [&](const engine::Account& a) { return a.name == name; });
}

// The agent hears of every value the account check held to its range.
std::string limited_note(std::span<const PaperLimited> limited) {
    // Empty when nothing was changed. Otherwise it begins with a space because it is added
    // straight after the caller's sentence.
    if (limited.empty()) return {};
    std::string out = " Changed to fit their ranges:";
    for (std::size_t i = 0; i < limited.size(); ++i)
        out += (i ? ", " : " ") + std::string(limited[i].field) + " " + num(limited[i].asked) + " to " +
               num(limited[i].taken);
    return out + ".";
}

// A working order counts as well as fills and positions. It locks the account's currency, in which
// its amounts are already kept.
bool has_traded(const engine::Account& a) { return !a.fills.empty() || !a.positions.empty() || !a.orders.empty(); }

// Makes an account or changes the active one. Each value not given comes from the active account,
// so a new account starts with that one's settings.
ToolOutcome edit_account(core::StoreWrite can_write, AgentToolContext& cx, const json& args, bool create) {
    const engine::Account& a = cx.paper.active;
    std::string name = agent::arg_string(args, "name");
    if (auto refused = text_over_limit("The name", name)) return *refused;
    // The empty name forces the first pass, and each later pass runs only while the name is taken.
    // If "Paper account 2" exists, the new one becomes "Paper account 3".
    if (name.empty() && create)
        for (int n = 2; name.empty() || name_taken(cx, name, true); ++n) name = "Paper account " + std::to_string(n);
    // Still empty only when editing, where it means that the name stays.
    if (name.empty()) name = a.name;
    if (name_taken(cx, name, create))
        return agent::tool_error_result("There's already an account named \"" + name + "\".");
    std::string currency = a.currency;
    if (const auto it = args.find("currency"); it != args.end() && it->is_string()) {
        // Trimmed and upper-cased before comparing, so " usd " on a USD account is no change and
        // isn't refused.
        currency = base::to_upper(base::trim(it->get_ref<const std::string&>()));
        if (!create && has_traded(a) && currency != a.currency)
            return agent::tool_error_result(
                "This account has traded; reset it (reset_account) before changing its currency.");
    }
    PaperAccountForm form;
    form.name = name;
    form.is_new = create;
    // The same condition as the refusal above, handed on so that the form's check knows of the
    // lock too.
    form.currency_locked = !create && has_traded(a);
    // As given: the dialog's own check refuses what it would not take and limits the costs.
    form.account = {name,
                    agent::arg_f64(args, "capital").value_or(a.initial),
                    currency,
                    finite_arg(args, "commission").value_or(a.commission_pct),
                    finite_arg(args, "slippage").value_or(a.slippage_pct),
                    finite_arg(args, "leverage").value_or(a.leverage)};
    // Gives either a refusal or the list of values that were held to their ranges. The list goes
    // into the answer, so the agent doesn't believe that its own numbers were kept.
    const auto applied = cx.apply_paper_account_form(can_write, form);
    if (!applied) return agent::tool_error_result(applied.error());
    return paper_success(
        can_write, cx,
        (create ? "Made " + name + "; it's the account in use now." : "Saved " + name + "'s settings.") +
            limited_note(*applied));
}

// Carries out one action. Each change ends in paper_success, which saves it; refusals return
// earlier and save nothing.
ToolOutcome tool_paper_trading(core::StoreWrite can_write, AgentToolContext& cx, const json& args) {
    const std::int64_t now = base::system_clock().now_ms();
    const auto action = agent::arg_str(args, "action");
    // A reference to the active slot, not to one particular account: after a switch or a deletion
    // it shows whichever account is then in use.
    engine::Account& account = cx.paper.active;
    if (action == "order") return place_order(can_write, cx, args);
    if (action == "cancel") {
        const auto id = order_id_arg(args);
        // An unusable id and an id that matches no order get the same answer.
        if (!id || !engine::cancel_paper_order(account, *id))
            return agent::tool_error_result("No working order with that order_id.");
        return paper_success(can_write, cx, "Cancelled order " + std::to_string(*id) + ".");
    }
    if (action == "modify") {
        // Both are needed, and the price must be finite before it may reach the order.
        const auto id = order_id_arg(args);
        const auto price = finite_arg(args, "price");
        if (!id || !price) return agent::tool_error_result("modify needs \"order_id\" and \"price\".");
        if (auto moved = engine::modify_paper_order(account.orders, *id, *price); !moved)
            return agent::tool_error_result(moved.error());
        return paper_success(can_write, cx, "Order " + std::to_string(*id) + " moved to " + num(*price) + ".");
    }
    if (action == "close") {
        const std::string symbol = paper_order_symbol(cx, agent::arg_str(args, "symbol"));
        // The position is looked for before the price, so a symbol that isn't held is reported as
        // such and not as lacking a price.
        if (!engine::find_position(account, symbol))
            return agent::tool_error_result("No open position in " + symbol + ".");
        const auto price = latest_price(cx.active.chart, cx.hub_state, symbol);
        if (!price) return agent::tool_error_result("No price for " + symbol + " yet.");
        // Closes at the latest known price, the same one that the answer names.
        if (auto closed = engine::close_position(account, symbol, *price, now); !closed)
            return agent::tool_error_result(closed.error());
        return paper_success(can_write, cx, "Closed " + symbol + " at " + num(*price) + ".");
    }
    if (action == "create_account" || action == "account_settings")
        return edit_account(can_write, cx, args, action == "create_account");
    if (action == "switch_account") {
        const std::string name = agent::arg_string(args, "name");
        // Naming the account in use is a success, not an error, and needs no search.
        if (name == account.name) return paper_success(can_write, cx, name + " is already in use.");
        const std::string upper = base::ascii_upper(name);
        auto& others = cx.paper.others;
        for (std::size_t i = 0; i < others.size(); ++i)
            if (base::ascii_upper(others[i].name) == upper) {
                // The switch can change the list being searched, so the loop is left at once. The
                // answer reads the name from the active account after the switch and so gives its
                // real spelling, not the agent's.
                cx.switch_paper_account(can_write, i);
                return paper_success(can_write, cx, "Using " + cx.paper.active.name + ".");
            }
        return agent::tool_error_result("No account named \"" + name + "\".");
    }
    if (action == "reset_account") {
        cx.reset_paper_account(can_write);
        return paper_success(can_write, cx,
                             "Reset " + cx.paper.active.name + ": back to its starting capital, nothing held.");
    }
    if (action == "delete_account") {
        // Some account must always be in use, so the last one can't go.
        if (cx.paper.others.empty()) return agent::tool_error_result("That's the only account; make another first.");
        // Copied before the deletion, because account refers to the active slot, which afterwards
        // holds another account.
        const std::string old = account.name;
        cx.delete_paper_account(can_write);
        return paper_success(can_write, cx, "Deleted " + old + "; using " + cx.paper.active.name + " now.");
    }
    // A missing or unknown action shows the account and changes nothing.
    return agent::tool_text_result(agent::json_pretty(paper_account_view(cx)));
}

}  // namespace

void add_paper_tool(AgentToolContext& cx, agent::ToolTable& t) {
    // Holds cx by reference, so it must outlive the table. The tool answers within the call and
    // leaves nothing pending, so it has no use for the agent state or the reply address.
    t["paper_trading"] = [&cx](core::StoreWrite can_write, agent::AgentState&, const agent::ReplyAddress&,
                               const json& a) { return tool_paper_trading(can_write, cx, a); };
}

}  // namespace orv::app
