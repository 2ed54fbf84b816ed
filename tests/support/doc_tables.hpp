// The field tables of the records many stored documents share (a symbol, an
// interval, a study's input values), for the model of the format
// (tests/support/doc_model.hpp), with the few rules the program keeps beyond
// the format named where they are added.
#pragma once

#include "core/markets.hpp"
#include "core/symbol.hpp"
#include "tests/support/doc_model.hpp"
#include "tests/support/generated_docs.hpp"

#include <rapidcheck.h>

#include <array>
#include <charconv>
#include <string>
#include <vector>

namespace orv::test::doc {

// The member `key` of an object as the model reads it, or none.
inline const Json* member_of(const Json& object, std::string_view key) {
    for (std::size_t i = 0; i < object.keys.size(); ++i)
        if (object.keys[i] == key) return &object.items[i];
    return nullptr;
}
inline Json* member_of(Json& object, std::string_view key) {
    for (std::size_t i = 0; i < object.keys.size(); ++i)
        if (object.keys[i] == key) return &object.items[i];
    return nullptr;
}

inline const std::vector<std::string>& asset_class_names() {
    static const std::vector<std::string> names{"Crypto", "Stock", "Fund", "Index", "Forex", "Futures", "Commodity"};
    return names;
}

// Ids of every kind the lists meet: listings with a zone of their own, and
// texts no exchange answers to.
inline Json generated_symbol_id() {
    static const char* const known[] = {"NASDAQ:AAPL", "BINANCE:BTCUSDT",     "NSE:RELIANCE",
                                        "FX:EURUSD",   "TASTYTRADE:/ES:XCME", "X"};
    if (*gen_any_of(2)) return string_value(known[*gen_any_of(std::size(known))]);
    return string_value(*gen_user_text());
}

// `Symbol`. The program's rules beyond the table: a tick size or a smallest
// quantity written as null (it was not finite) reads as 0.01 and 0; a stored
// symbol keeps the zone it was stored with, and one stored without reads as UTC.
inline TypeRef symbol_model() {
    static const TypeRef model = [] {
        const TypeRef id = adjusted(text(), [](Type& t) { t.make = generated_symbol_id; });
        return record(
            {required("id", id), required("description", text()), required("kind", units(asset_class_names())),
             required("currency", text()), required("tick_size", null_reads_as(f64(), "0.01")),
             defaulted("min_qty", null_reads_as(f64(), "0.0"), "0.0"), defaulted("timezone", text(), "\"UTC\"")});
    }();
    return model;
}

inline const std::vector<std::string>& time_unit_names() {
    static const std::vector<std::string> names{"Second", "Minute", "Hour", "Day", "Week", "Month"};
    return names;
}

// The longest count of each unit in an interval of at most ten years of 365
// days, a month counted as 30 days: 3650 days is 315,360,000 seconds,
// 5,256,000 minutes, 87,600 hours, 521 weeks (3,647 days) or 121 months
// (3,630 days).
inline constexpr std::array<std::uint32_t, 6> kLongestCount{315'360'000, 5'256'000, 87'600, 3'650, 521, 121};

// `Timeframe`. The program's rules beyond the table: a count of 0 (a bar of
// no length) and an interval past ten years are refused.
inline TypeRef timeframe_model() {
    static const TypeRef model = [] {
        TypeRef r = record({required("count", u32()), required("unit", units(time_unit_names()))});
        return adjusted(r, [](Type& t) {
            t.after = [](Read& read) {
                const auto count = integer_value(member_of(*read.value, "count")->text);
                const auto& names = time_unit_names();
                const std::string& unit = member_of(*read.value, "unit")->text;
                const std::size_t u = std::size_t(std::find(names.begin(), names.end(), unit) - names.begin());
                if (*count == 0 || *count > kLongestCount[u]) read = Read{std::nullopt, "no such interval", {}};
            };
            t.make = [] {
                const std::size_t unit = *gen_any_of(6);
                const std::uint32_t longest = kLongestCount[unit];
                const std::uint32_t count =
                    *gen_any_of(3) == 0 ? longest : *rc::gen::inRange<std::uint32_t>(1, std::min(longest, 400u) + 1);
                return object_value(
                    {{"count", number_value(std::to_string(count))}, {"unit", string_value(time_unit_names()[unit])}});
            };
        });
    }();
    return model;
}

// `Inputs`: the values by input id, each {"Int": n}, {"Float": x}, {"Bool": b}
// or {"Text": s}. The program's rule beyond the table: a float written as
// null (it was not finite) reads as not a number, written as null again.
inline TypeRef input_value_model() {
    static const TypeRef model =
        enumeration({{"Int", i64()}, {"Float", null_reads_as(f64(), "null")}, {"Bool", boolean()}, {"Text", text()}});
    return model;
}
inline TypeRef inputs_model() {
    static const TypeRef model = record({required("values", map(input_value_model()))});
    return model;
}

}  // namespace orv::test::doc

namespace orv::test::doc {

// ---------------------------------------------------------------- alerts

inline TypeRef alert_op_model() {
    static const TypeRef model = units({"Crossing", "CrossingUp", "CrossingDown", "GreaterThan", "LessThan"});
    return model;
}

// `Condition`: a one-key object naming its kind. The program keeps
// `study_key` (the chart study's saved key) beside a plot's and a script's
// fields, left out when there is none.
inline TypeRef condition_model() {
    static const TypeRef model = [] {
        const TypeRef op = alert_op_model();
        const TypeRef price = record({required("op", op), required("value", f64())});
        const TypeRef line =
            record({required("op", op), required("t1", i64()), required("p1", f64()), required("t2", i64()),
                    required("p2", f64()), required("extend", boolean()), optional_field("drawing", optional(u64()))});
        const TypeRef plot =
            record({required("uid", u64()), required("study", text()), required("plot", u64()),
                    required("title", text()), required("op", op), optional_field("value", optional(f64())),
                    left_out_at_default("study_key", text(), "\"\"")});
        const TypeRef script =
            record({required("uid", u64()), required("study", text()), optional_field("title", optional(text())),
                    left_out_at_default("study_key", text(), "\"\"")});
        return enumeration({{"Price", price}, {"Line", line}, {"Plot", plot}, {"Script", script}});
    }();
    return model;
}

// `Alert`: every field may be absent and takes the default alert's value.
inline TypeRef alert_model() {
    static const TypeRef model = [] {
        const TypeRef spec = record({required("id", text()), required("inputs", any_json())});
        return record({defaulted("id", i64(), "0"), defaulted("name", text(), "\"\""),
                       defaulted("symbol", text(), "\"\""), defaulted("tf", text(), "\"1m\""),
                       defaulted("condition", condition_model(), R"({"Price":{"op":"Crossing","value":0.0}})"),
                       defaulted("freq", units({"Once", "OncePerBar", "OncePerBarClose", "EveryTime"}), "\"Once\""),
                       defaulted("expires", optional(i64()), "null"), defaulted("message", text(), "\"\""),
                       defaulted("active", boolean(), "true"), defaulted("notify", boolean(), "true"),
                       defaulted("sound", boolean(), "true"), defaulted("webhook", text(), "\"\""),
                       defaulted("telegram", boolean(), "false"), defaulted("email", boolean(), "false"),
                       defaulted("created", i64(), "0"), defaulted("fired", u32(), "0"),
                       defaulted("last_fired", optional(i64()), "null"),
                       defaulted("sym", optional(symbol_model()), "null"),
                       defaulted("study_spec", optional(spec), "null")});
    }();
    return model;
}

// `Fired`: one firing in the alert log.
inline TypeRef fired_model() {
    static const TypeRef model =
        record({required("alert_id", i64()), required("name", text()), required("symbol", text()),
                required("time", i64()), required("message", text())});
    return model;
}

// ---------------------------------------------------------------- paper accounts

inline TypeRef paper_account_model() {
    static const TypeRef model = [] {
        const TypeRef kind = enumeration(
            {{"Market", nullptr},
             {"Limit", f64()},
             {"Stop", f64()},
             {"StopLimit", record({required("stop", f64()), required("limit", f64()), required("armed", boolean())})},
             {"Trailing", record({required("offset", f64()), required("best", f64())})}});
        const TypeRef position = record({required("symbol", text()), required("qty", f64()), required("avg", f64()),
                                         required("opened", i64()), defaulted("currency", text(), "\"\"")});
        const TypeRef order = record(
            {required("id", u64()), required("symbol", text()), required("buy", boolean()), required("qty", f64()),
             required("kind", kind), optional_field("take_profit", optional(f64())),
             optional_field("stop_loss", optional(f64())), optional_field("oco", optional(u64())),
             required("reduce_only", boolean()), required("placed", i64()), defaulted("currency", text(), "\"\"")});
        const TypeRef fill = record({required("order", u64()), required("symbol", text()), required("buy", boolean()),
                                     required("qty", f64()), required("price", f64()), required("time", i64()),
                                     required("realized", f64()), required("commission", f64())});
        return record({defaulted("name", text(), "\"Paper account\""), defaulted("initial", f64(), "100000.0"),
                       defaulted("balance", f64(), "100000.0"), defaulted("commission_pct", f64(), "0.0"),
                       defaulted("slippage_pct", f64(), "0.0"), defaulted("leverage", f64(), "1.0"),
                       defaulted("currency", text(), "\"\""), defaulted("positions", list(position), "[]"),
                       defaulted("orders", list(order), "[]"), defaulted("fills", list(fill), "[]"),
                       defaulted("next_id", u64(), "1")});
    }();
    return model;
}

// The paper accounts as a start loads them and the next save writes them:
// the account in use (`active`, past the last one the last) first, the
// others in their order, `active` 0. A document without accounts loads none
// of them (the earlier one-account key, or a fresh account, is used).
inline TypeRef paper_saved_model() {
    static const TypeRef model = [] {
        TypeRef r = record({required("accounts", list(paper_account_model())), required("active", u64())});
        return adjusted(r, [](Type& t) {
            t.after = [](Read& read) {
                Json& accounts = *member_of(*read.value, "accounts");
                if (accounts.items.empty()) {
                    read = Read{std::nullopt, "no account", {}};
                    return;
                }
                const auto active = std::min<__int128>(*integer_value(member_of(*read.value, "active")->text),
                                                       __int128(accounts.items.size() - 1));
                std::rotate(accounts.items.begin(), accounts.items.begin() + std::ptrdiff_t(active),
                            accounts.items.begin() + std::ptrdiff_t(active) + 1);
                member_of(*read.value, "active")->text = "0";
            };
        });
    }();
    return model;
}

// ---------------------------------------------------------------- lab setup

inline TypeRef universe_model() {
    static const TypeRef model = enumeration({{"Watchlist", i64()}, {"Preset", text()}});
    return model;
}

// The bounds of the lab form's number fields, which a stored setup is held
// to as it is read: "Runs" 10 to 5,000, "Fewest trades" 0 to 10,000,
// "In-sample bars" 20 to 1,000,000, "Out-of-sample bars" 5 to 1,000,000,
// Monte Carlo "Runs" 100 to 100,000, "Ruin at drawdown" 1 to 100 %, "Bars per
// symbol" 100 to 20,000.
inline void hold_to(Json& number, double lo, double hi, bool whole) {
    if (whole) {
        const __int128 v = std::clamp<__int128>(*integer_value(number.text), __int128(lo), __int128(hi));
        number.text = integer_text(v);
        return;
    }
    double v = 0;
    std::from_chars(number.text.data(), number.text.data() + number.text.size(), v);
    number.text = f64_text(std::clamp(v, lo, hi));
}

inline TypeRef lab_setup_model() {
    static const TypeRef model = [] {
        const TypeRef range =
            enumeration({{"Int", record({required("from", i64()), required("to", i64()), required("step", i64())})},
                         {"Float", record({required("from", f64()), required("to", f64()), required("step", f64())})},
                         {"Bool", nullptr},
                         {"Choice", list(text())}});
        const TypeRef row = record(
            {required("id", text()), required("title", text()), required("on", boolean()), required("range", range)});
        const TypeRef mc = record({required("runs", u64()), required("method", units({"Shuffle", "Bootstrap"})),
                                   required("ruin_pct", f64()), required("seed", u64())});
        TypeRef r = record(
            {defaulted("mode", units({"Optimize", "WalkForward", "MonteCarlo", "Portfolio"}), "\"Optimize\""),
             defaulted("method", units({"Grid", "Random", "Bayesian"}), "\"Grid\""), defaulted("trials", u64(), "150"),
             defaulted("objective",
                       units({"NetProfit", "ProfitFactor", "Sharpe", "Sortino", "PercentProfitable", "MaxDrawdown",
                              "ReturnOverDrawdown", "Cagr"}),
                       "\"NetProfit\""),
             defaulted("min_trades", u64(), "1"), defaulted("in_sample", u64(), "500"),
             defaulted("out_sample", u64(), "100"), defaulted("anchored", boolean(), "false"),
             defaulted("mc", mc, R"({"runs":1000,"method":"Shuffle","ruin_pct":50.0,"seed":1})"),
             defaulted("universe", universe_model(), R"({"Preset":"Crypto majors"})"),
             defaulted("port_bars", u64(), "2000"), defaulted("params", map(list(row)), "{}")});
        return adjusted(r, [](Type& t) {
            t.after = [](Read& read) {
                Json& s = *read.value;
                hold_to(*member_of(s, "trials"), 10, 5000, true);
                hold_to(*member_of(s, "min_trades"), 0, 10000, true);
                hold_to(*member_of(s, "in_sample"), 20, 1e6, true);
                hold_to(*member_of(s, "out_sample"), 5, 1e6, true);
                Json& mc_value = *member_of(s, "mc");
                hold_to(*member_of(mc_value, "runs"), 100, 100000, true);
                hold_to(*member_of(mc_value, "ruin_pct"), 1, 100, false);
                hold_to(*member_of(s, "port_bars"), 100, 20000, true);
            };
        });
    }();
    return model;
}

// ---------------------------------------------------------------- watchlists

// One list's entries: each an object with a "section" member (a header,
// "collapsed" false when missing), or else a bare symbol.
inline TypeRef watchlist_model() {
    static const TypeRef model = [] {
        const TypeRef section =
            object_only(record({required("section", text()), defaulted("collapsed", boolean(), "false")}));
        return list(untagged({section, symbol_model()}));
    }();
    return model;
}

// ---------------------------------------------------------------- screener setup

// `ScreenSetup`. The program's rule beyond the table: a filter whose value
// is null (it was not finite) is left out of the setup, the rest read.
inline TypeRef screen_setup_model() {
    static const TypeRef model = [] {
        const TypeRef field = units({"Last", "Change", "PerfWeek", "PerfMonth", "PerfHalf", "PerfYear", "Volume",
                                     "RelVolume", "Rsi", "Sma50", "Sma200", "Atr", "Script"});
        const TypeRef filter = record({required("field", field), required("op", units({"Above", "Below"})),
                                       required("value", null_reads_as(f64(), "null"))});
        const TypeRef script =
            enumeration({{"None", nullptr}, {"Builtin", tuple({text(), u64()})}, {"Pine", tuple({text(), u64()})}});
        TypeRef r = record({defaulted("universe", universe_model(), R"({"Preset":"Crypto majors"})"),
                            defaulted("tf", text(), "\"1D\""), defaulted("filters", list(filter), "[]"),
                            defaulted("script", script, "\"None\"")});
        return adjusted(r, [](Type& t) {
            t.after = [](Read& read) {
                std::vector<Json>& filters = member_of(*read.value, "filters")->items;
                std::erase_if(filters, [](const Json& f) { return member_of(f, "value")->kind == Json::Kind::Null; });
            };
        });
    }();
    return model;
}

// ---------------------------------------------------------------- custom indices

// The custom indices: every field of a definition and of a segment may be
// absent; `start` (the earlier form's member list) is read and never written.
inline TypeRef index_defs_model() {
    static const TypeRef model = [] {
        const TypeRef segment = record({defaulted("from", i64(), "0"), defaulted("members", list(text()), "[]"),
                                        defaulted("units", list(f64()), "[]"), defaulted("anchor_time", i64(), "0"),
                                        defaulted("anchors", list(f64()), "[]"), defaulted("made", i64(), "0")});
        const TypeRef def =
            record({defaulted("ticker", text(), "\"\""), defaulted("name", text(), "\"\""),
                    defaulted("members", list(symbol_model()), "[]"),
                    defaulted("weighting", units({"FreeFloat", "MarketCap", "Equal"}), "\"FreeFloat\""),
                    defaulted("base", f64(), "1000.0"), defaulted("segments", list(segment), "[]"),
                    defaulted("pending", boolean(), "false"), defaulted("equal_fallback", boolean(), "false"),
                    defaulted("off", list(text()), "[]"), read_only_field("start", list(text()), "[]"),
                    defaulted("chain", u32(), "0")});
        return list(def);
    }();
    return model;
}

}  // namespace orv::test::doc
