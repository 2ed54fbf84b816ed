#include "app/lab/lab_presets.hpp"
#include "core/symbol_text.hpp"

#include <cmath>
#include <limits>

#include "core/catalogues.hpp"
#include "core/markets.hpp"
#include "series/builtins/catalog.hpp"
#include "series/study.hpp"

namespace orv::app {
namespace {

constexpr std::string_view kUsIds[] = {"NASDAQ:AAPL", "NASDAQ:MSFT", "NASDAQ:NVDA", "NASDAQ:AMZN", "NASDAQ:GOOGL",
                                       "NASDAQ:META", "NASDAQ:TSLA", "NASDAQ:AVGO", "NASDAQ:NFLX", "NASDAQ:AMD",
                                       "NASDAQ:COST", "NYSE:JPM",    "NYSE:V",      "NYSE:UNH",    "NYSE:XOM",
                                       "NYSE:LLY",    "NYSE:MA",     "NYSE:HD",     "NYSE:PG",     "NYSE:WMT"};
constexpr std::string_view kIndianTickers[] = {"RELIANCE",   "TCS",      "HDFCBANK",   "ICICIBANK", "INFY",
                                               "BHARTIARTL", "ITC",      "SBIN",       "LT",        "HINDUNILVR",
                                               "KOTAKBANK",  "AXISBANK", "BAJFINANCE", "MARUTI",    "SUNPHARMA",
                                               "HCLTECH",    "TITAN",    "ASIANPAINT", "WIPRO",     "ULTRACEMCO"};

}  // namespace

core::Symbol lab_preset_meta(std::string_view id, core::AssetClass kind) {
    core::Symbol s;
    s.id = std::string(id);
    const std::string_view exchange = core::symbol_exchange(id);
    const bool india = core::is_indian_exchange(exchange);
    s.currency = india ? "INR" : exchange == "BINANCE" ? "USDT" : "USD";
    s.timezone = core::exchange_time_zone(id);
    const std::string_view ticker = core::symbol_ticker(id);
    s.tick_size = exchange == "NSE" ? 0.05
                  : exchange == "BINANCE" && ticker.ends_with("USDT")
                      ? core::crypto_pair_tick(ticker.substr(0, ticker.size() - 4))
                      : 0.01;
    s.min_qty = 0;
    s.kind = kind;
    return s;
}

std::vector<SymbolPreset> lab_symbol_presets() {
    std::vector<SymbolPreset> out(3);
    out[0].name = "Crypto majors";
    for (const core::Symbol& pair : core::crypto_major_pairs())
        out[0].symbols.push_back(lab_preset_meta(pair.id, core::AssetClass::Crypto));
    out[1].name = "US large caps";
    for (auto id : kUsIds) out[1].symbols.push_back(lab_preset_meta(id, core::AssetClass::Stock));
    out[2].name = "Indian large caps";
    for (auto t : kIndianTickers)
        out[2].symbols.push_back(lab_preset_meta("NSE:" + std::string(t), core::AssetClass::Stock));
    return out;
}

std::vector<core::Symbol> lab_preset_by_name(std::string_view name) {
    if (name == "India large caps") name = "Indian large caps";
    for (auto& p : lab_symbol_presets())
        if (p.name == name) return std::move(p.symbols);
    return {};
}

double screener_indicator_value(std::string_view id, std::optional<std::int64_t> length,
                                std::span<const series::Bar> bars, std::span<const std::uint8_t> new_day_flags,
                                core::Timeframe tf) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    if (id.size() != 3) return nan;
    const series::BuiltinEntry* entry = series::find_builtin(id);
    if (!entry) return nan;
    series::Inputs inputs = series::default_inputs(entry->inputs);
    if (length) series::set_study_input(inputs, "length", *length);
    series::StudyInstance inst = series::create_study(*entry, inputs);
    series::rebuild_study(inst, bars.data(), bars.size(), new_day_flags.data(), new_day_flags.size(), tf.count,
                          tf.unit);
    if (inst.outputs.values.empty() || inst.outputs.values[0].empty()) return nan;
    return inst.outputs.values[0].back();
}

}  // namespace orv::app
