/*
 * Serves the text of built-in indicators from a table compiled into the program, and looks up
 * their names in the series catalogue. Both lookups take the same kind of id but search separate
 * lists, so an id can be found in one and be absent from the other. Nothing here parses or runs
 * the Pine text; it is handed out as it stands. The table is constant and no function changes any
 * state, so the calls may come in any order.
 */
#include "app/editor/builtin_sources.hpp"

#include "series/builtins/catalog.hpp"

#include <array>

namespace orv::app {

namespace {

// Entries are sorted by id, and `builtin_pine_sources` passes this order on. The size is written
// out: a 27th entry doesn't compile until it is raised, while a size larger than the list would
// add entries with an empty id and source. Each raw string ends at the first closing parenthesis
// directly followed by a double quote, so a Pine title such as "Length (K)" would cut its literal
// short and needs a custom delimiter. The version line follows the opening parenthesis without a
// break, so it is the first line of the source; each text ends with a newline.
constexpr std::array<BuiltinSource, 26> kBuiltinSources{{
    {"alma", R"(//@version=5
indicator("Arnaud Legoux Moving Average", shorttitle="ALMA", overlay=true)
src = input(close, "Source")
windowsize = input.int(9, "Window Size", minval=1)
offset = input.float(0.85, "Offset")
sigma = input.float(6, "Sigma")
plot(ta.alma(src, windowsize, offset, sigma), "ALMA", color=#2962FF)
)"},
    {"ao", R"(//@version=5
indicator("Awesome Oscillator", shorttitle="AO", overlay=false)
ao = ta.sma(hl2, 5) - ta.sma(hl2, 34)
diff = ao - ao[1]
plot(ao, "AO", style=plot.style_columns, color=diff <= 0 ? #F44336 : #009688)
)"},
    {"aroon", R"(//@version=5
indicator("Aroon", overlay=false)
length = input.int(14, "Length", minval=1)
upper = 100 * (ta.highestbars(high, length + 1) + length) / length
lower = 100 * (ta.lowestbars(low, length + 1) + length) / length
plot(upper, "Aroon Up", color=#FB8C00)
plot(lower, "Aroon Down", color=#2962FF)
)"},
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
    {"cci", R"(//@version=5
indicator("Commodity Channel Index", shorttitle="CCI", overlay=false)
length = input.int(20, "Length", minval=1)
src = input(hlc3, "Source")
ma = ta.sma(src, length)
cci = (src - ma) / (0.015 * ta.dev(src, length))
plot(cci, "CCI", color=#2962FF)
hline(100, "Upper Band", color=#787B86)
hline(0, "Middle Band", color=color.new(#787B86, 50))
hline(-100, "Lower Band", color=#787B86)
)"},
    {"cmo", R"(//@version=5
indicator("Chande Momentum Oscillator", shorttitle="ChandeMO", overlay=false)
length = input.int(9, "Length", minval=1)
src = input(close, "Source")
momm = ta.change(src)
m1 = momm >= 0.0 ? momm : 0.0
m2 = momm >= 0.0 ? 0.0 : -momm
sm1 = math.sum(m1, length)
sm2 = math.sum(m2, length)
plot(100 * (sm1 - sm2) / (sm1 + sm2), "Chande MO", color=#2962FF)
hline(0, color=#787B86)
)"},
    {"dc", R"(//@version=5
indicator("Donchian Channels", shorttitle="DC", overlay=true)
length = input.int(20, "Length", minval=1)
lower = ta.lowest(length)
upper = ta.highest(length)
basis = math.avg(upper, lower)
plot(basis, "Basis", color=#FF6D00)
u = plot(upper, "Upper", color=#2962FF)
l = plot(lower, "Lower", color=#2962FF)
fill(u, l, color=color.rgb(33, 150, 243, 95), title="Background")
)"},
    {"dema", R"(//@version=5
indicator("Double EMA", shorttitle="DEMA", overlay=true)
length = input.int(9, "Length", minval=1)
src = input(close, "Source")
e1 = ta.ema(src, length)
e2 = ta.ema(e1, length)
plot(2 * e1 - e2, "DEMA", color=#43A047)
)"},
    {"ema", R"(//@version=5
indicator("Moving Average Exponential", shorttitle="EMA", overlay=true)
len = input.int(9, minval=1, title="Length")
src = input(close, title="Source")
out = ta.ema(src, len)
plot(out, title="EMA", color=color.blue)
)"},
    {"hma", R"(//@version=5
indicator("Hull Moving Average", shorttitle="HMA", overlay=true)
length = input.int(9, "Length", minval=1)
src = input(close, "Source")
plot(ta.hma(src, length), "HMA", color=#2962FF)
)"},
    {"kc", R"(//@version=5
indicator("Keltner Channels", shorttitle="KC", overlay=true)
length = input.int(20, "Length", minval=1)
mult = input.float(2.0, "Multiplier")
src = input(close, "Source")
ma = ta.ema(src, length)
rangema = ta.atr(10)
upper = ma + rangema * mult
lower = ma - rangema * mult
u = plot(upper, "Upper", color=#2962FF)
plot(ma, "Basis", color=#2962FF)
l = plot(lower, "Lower", color=#2962FF)
fill(u, l, color=color.rgb(33, 150, 243, 95), title="Background")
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
    {"mfi", R"(//@version=5
indicator("Money Flow Index", shorttitle="MFI", overlay=false)
length = input.int(14, "Length", minval=1)
mf = ta.mfi(hlc3, length)
plot(mf, "MF", color=#7E57C2)
hline(80, "Overbought", color=#787B86)
hline(20, "Oversold", color=#787B86)
)"},
    {"mom", R"(//@version=5
indicator("Momentum", shorttitle="Mom", overlay=false)
len = input.int(10, "Length", minval=1)
src = input(close, "Source")
plot(src - src[len], "Momentum", color=#2962FF)
)"},
    {"obv", R"(//@version=5
indicator("On Balance Volume", shorttitle="OBV", overlay=false)
src = close
obv = ta.cum(math.sign(ta.change(src)) * volume)
plot(obv, "OnBalanceVolume", color=#2962FF)
)"},
    {"roc", R"(//@version=5
indicator("Rate Of Change", shorttitle="ROC", overlay=false)
length = input.int(9, "Length", minval=1)
source = input(close, "Source")
roc = 100 * (source - source[length]) / source[length]
plot(roc, "ROC", color=#2962FF)
hline(0, color=#787B86)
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
    {"smma", R"(//@version=5
indicator("Smoothed Moving Average", shorttitle="SMMA", overlay=true)
len = input.int(7, "Length", minval=1)
src = input(close, "Source")
smma = 0.0
smma := na(smma[1]) ? ta.sma(src, len) : (smma[1] * (len - 1) + src) / len
plot(smma, "SMMA", color=#673AB7)
)"},
    {"stoch", R"(//@version=5
indicator("Stochastic", shorttitle="Stoch", overlay=false)
periodK = input.int(14, "%K Length", minval=1)
smoothK = input.int(1, "%K Smoothing", minval=1)
periodD = input.int(3, "%D Smoothing", minval=1)
k = ta.sma(ta.stoch(close, high, low, periodK), smoothK)
d = ta.sma(k, periodD)
plot(k, "%K", color=#2962FF)
plot(d, "%D", color=#FF6D00)
hline(80, "Upper Band", color=#787B86)
hline(20, "Lower Band", color=#787B86)
)"},
    {"tema", R"(//@version=5
indicator("Triple EMA", shorttitle="TEMA", overlay=true)
length = input.int(9, "Length", minval=1)
e1 = ta.ema(close, length)
e2 = ta.ema(e1, length)
e3 = ta.ema(e2, length)
plot(3 * (e1 - e2) + e3, "TEMA", color=#2962FF)
)"},
    {"vwap", R"(//@version=5
indicator("Volume Weighted Average Price", shorttitle="VWAP", overlay=true)
src = input(hlc3, "Source")
plot(ta.vwap(src), "VWAP", color=#2962FF)
)"},
    {"vwma", R"(//@version=5
indicator("Volume Weighted Moving Average", shorttitle="VWMA", overlay=true)
len = input.int(20, "Length", minval=1)
src = input(close, "Source")
plot(ta.vwma(src, len), "VWMA", color=#2962FF)
)"},
    {"willr", R"(//@version=5
indicator("Williams %R", shorttitle="%R", overlay=false)
length = input.int(14, "Length", minval=1)
upper = ta.highest(length)
lower = ta.lowest(length)
plot(100 * (close - upper) / (upper - lower), "%R", color=#7E57C2)
hline(-20, "Upper Band", color=#787B86)
hline(-80, "Lower Band", color=#787B86)
)"},
    {"wma", R"(//@version=5
indicator("Moving Average Weighted", shorttitle="WMA", overlay=true)
len = input.int(9, minval=1, title="Length")
src = input(close, title="Source")
plot(ta.wma(src, len), title="WMA", color=#2962FF)
)"},
}};

}  // namespace

// The span covers the constant table itself, without a copy. Table and string literals last as
// long as the program, so callers may keep the span and the views in it, but can't change the text
// through them.
std::span<const BuiltinSource> builtin_pine_sources() { return kBuiltinSources; }

// Compares the id exactly, case included: "rsi" finds the Relative Strength Index source, "RSI"
// finds nothing, since that is only the short title inside the Pine text. The view returned points
// at the literal in the table and stays valid after the call, whatever happens to the `id` passed
// in.
std::optional<std::string_view> builtin_pine_source(std::string_view id) {
    // A linear search through a short table. The first match wins, so a second entry with the same
    // id would never be returned here, though `builtin_pine_sources` would still list it.
    for (const BuiltinSource& s : kBuiltinSources)
        if (s.id == id) return s.source;
    // No value, rather than an empty text, tells the caller that the table has no source for this
    // id.
    return std::nullopt;
}

// Asks the catalogue and not the title in the Pine text, so a changed `indicator(...)` title
// doesn't change this name. It also works for an id that has a catalogue entry but no source in
// the table above.
std::optional<std::string> builtin_display_name(std::string_view id) {
    // The name is returned as a string of its own, so the caller's result doesn't depend on the
    // catalogue entry it came from. As above, the id must match exactly and the first entry with
    // it decides.
    for (const series::BuiltinEntry& e : series::builtin_catalog())
        if (e.id == id) return e.name;
    // An id alone is never turned into a name: the caller has to choose what to show when there is
    // no entry.
    return std::nullopt;
}

}  // namespace orv::app
