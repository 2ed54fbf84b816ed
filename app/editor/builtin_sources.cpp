#include "app/editor/builtin_sources.hpp"

#include "series/builtins/ma.hpp"

#include <array>

namespace orv::app {

namespace {

constexpr std::array<BuiltinSource, 8> kBuiltinSources{{
    {"atr", R"(//@version=5
indicator("Average True Range", shorttitle="ATR", overlay=false)
length = input.int(14, "Length", minval=1)
plot(ta.rma(ta.tr(true), length), "ATR", color=#B71C1C)
)"},
    {"bb", R"(//@version=5
indicator("Bollinger Bands", shorttitle="BB", overlay=true)
length = input.int(20, "Length", minval=1)
src = input(close, "Source")
mult = input.float(2.0, "StdDev", minval=0.001, maxval=50)
basis = ta.sma(src, length)
dev = mult * ta.stdev(src, length)
upper = basis + dev
lower = basis - dev
plot(basis, "Basis", color=#2962FF)
p1 = plot(upper, "Upper", color=#F23645)
p2 = plot(lower, "Lower", color=#089981)
fill(p1, p2, title="Background", color=color.rgb(33, 150, 243, 95))
)"},
    {"ema", R"(//@version=5
indicator("Moving Average Exponential", shorttitle="EMA", overlay=true)
len = input.int(9, minval=1, title="Length")
src = input(close, title="Source")
out = ta.ema(src, len)
plot(out, title="EMA", color=color.blue)
)"},
    {"macd", R"(//@version=5
indicator("Moving Average Convergence Divergence", shorttitle="MACD", overlay=false)
fast_length = input.int(12, "Fast Length")
slow_length = input.int(26, "Slow Length")
src = input(close, "Source")
signal_length = input.int(9, "Signal Smoothing", minval=1, maxval=50)
fast_ma = ta.ema(src, fast_length)
slow_ma = ta.ema(src, slow_length)
macd = fast_ma - slow_ma
signal = ta.ema(macd, signal_length)
hist = macd - signal
hline(0, "Zero Line", color=color.new(#787B86, 50))
plot(hist, "Histogram", style=plot.style_columns, color=(hist >= 0 ? #26A69A : #FF5252))
plot(macd, "MACD", color=#2962FF)
plot(signal, "Signal", color=#FF6D00)
)"},
    {"rsi", R"(//@version=5
indicator("Relative Strength Index", shorttitle="RSI", overlay=false)
length = input.int(14, "RSI Length", minval=1)
src = input(close, "Source")
change = ta.change(src)
up = ta.rma(math.max(change, 0), length)
down = ta.rma(-math.min(change, 0), length)
rsi = down == 0 ? 100 : up == 0 ? 0 : 100 - (100 / (1 + up / down))
plot(rsi, "RSI", color=#7E57C2)
hline(70, "RSI Upper Band", color=#787B86)
hline(50, "RSI Middle Band", color=color.new(#787B86, 50))
hline(30, "RSI Lower Band", color=#787B86)
)"},
    {"sma", R"(//@version=5
indicator("Moving Average Simple", shorttitle="SMA", overlay=true)
len = input.int(9, minval=1, title="Length")
src = input(close, title="Source")
out = ta.sma(src, len)
plot(out, color=color.blue, title="MA")
)"},
    {"vwma", R"(//@version=5
indicator("Volume Weighted Moving Average", shorttitle="VWMA", overlay=true)
len = input.int(20, "Length", minval=1)
src = input(close, "Source")
plot(ta.vwma(src, len), "VWMA", color=#2962FF)
)"},
    {"wma", R"(//@version=5
indicator("Moving Average Weighted", shorttitle="WMA", overlay=true)
len = input.int(9, minval=1, title="Length")
src = input(close, title="Source")
plot(ta.wma(src, len), title="WMA", color=#2962FF)
)"},
}};

}  // namespace

std::span<const BuiltinSource> builtin_pine_sources() { return kBuiltinSources; }

std::optional<std::string_view> builtin_pine_source(std::string_view id) {
    for (const BuiltinSource& s : kBuiltinSources)
        if (s.id == id) return s.source;
    return std::nullopt;
}

std::optional<std::string> builtin_display_name(std::string_view id) {
    for (const series::BuiltinEntry& e : series::builtin_catalog())
        if (e.id == id) return e.name;
    return std::nullopt;
}

}  // namespace orv::app
