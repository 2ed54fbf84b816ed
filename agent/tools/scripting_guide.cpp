/*
 * Serves one fixed text, compiled into the program, as the result of a tool call. The text is a
 * raw string literal, so its line breaks, blank lines and four-space code indents reach the agent
 * exactly as typed here. The literal ends at the first closing parenthesis followed directly by a
 * double quote, so that pair can't appear inside the guide; a sample that needs it calls for a
 * custom raw-string delimiter. Limits quoted in the guide, such as 256 MB or 5,000 bars, are plain
 * words that follow no constant, so a change to such a limit has to be repeated in the text.
 */
#include "agent/tools/scripting_guide.hpp"

#include "agent/tool_result.hpp"

#include <string>
#include <string_view>

namespace orv::agent {

namespace {

// Kept as one text, as the agent reads it.
constexpr std::string_view kScriptingGuide = R"(# Pine Script
Pine Script versions 5 and 6 run natively: indicator, strategy and library scripts, request.security, drawings, arrays, maps and matrices, user-defined types, methods and enums. `import TradingView/ta/9` works because that library is included; other libraries must be scripts in the scripts folder, found by their library title.

# Scripting in Orvantis
Scripts come in Pine Script, Python, Luau, JavaScript and TypeScript. A .luau, .js or .ts file in the scripts folder (Script Editor, New script) is added to the chart and reloads whenever the file is saved. Luau, JavaScript and TypeScript run inside Orvantis in a sandbox with no file, network or module access, memory capped at 256 MB and a time budget of one second per bar; a script that loops forever stops with an error and a line number. The three share one runtime, and their `ta.*` functions are the same code as the built-in indicators.

## Python
A .py file runs in a separate process with the user's permissions, using the included `orvantis` package. ORVANTIS_PYTHON picks the Python 3 interpreter; otherwise python3 and then python on the PATH are tried. The user presses Run in the Script Editor before a script you added first runs.

    from orvantis import *

    indicator("Average", overlay=True)
    length = input.int(20, "Length", minval=1)

    def compute(bars):
        plot(ta.sma(bars.close, length), "Average")

`compute(bars)` gets every bar at once as columns (bars.time, open, high, low, close, volume, hl2, hlc3); a series is a list of floats with NaN for no value. `emberlane` and `emberlane.ta` remain importable as aliases of the package.

## How Luau, JavaScript and TypeScript scripts run
The top level runs once and declares the script (indicator or strategy, inputs, levels). `on_bar(bar)` (`onBar(bar)` in JavaScript and TypeScript) runs on every bar, oldest first, and again on every tick of the live bar. `ta.*` calls keep their state by call order, so call them on every bar, outside conditions. The k-th `plot` call feeds the k-th plot, and NaN shows nothing. Values that carry over belong in `state`, which is saved after every closed bar and rolled back on every tick of the live bar.

    indicator("Average")
    local length = input.int("Length", 20)
    function on_bar(bar)
      plot(ta.sma(bar.close, length), "Average")
    end

## The `bar` argument
Fields: time (ms, UTC), open, high, low, close, volume, hl2, hlc3, ohlc4, hlcc4, index, is_last, is_forming, is_new_session. `bar[src]` reads a source input. `close(n)`, `open(n)`, `high(n)`, `low(n)`, `volume(n)` and `time(n)` look up to 5,000 bars back.

## Declarations (top level only)
| call | what |
|---|---|
| indicator(title, {overlay, shorttitle, precision}) | an indicator |
| strategy(title, {initial_capital, default_qty_type, default_qty_value, ...}) | a strategy, on the price pane unless overlay is false; quantity types "fixed", "cash" and "percent_of_equity" |
| input.int(title, default, {min, max}) / input.float(title, default, {min, max, step}) | a number input |
| input.bool(title, default) | a switch |
| input.string(title, default, {options}) | a text input, optionally from a list |
| input.source(title, default) | a price source such as "close" or "hl2" |
| input.color(title, default) | a colour |
| hline(title, price, {color, style}) | a horizontal level; styles solid, dashed, dotted |

## On every bar
| call | what |
|---|---|
| plot(value, title, {color, linewidth, style}) | a plot; styles line, linebr, stepline, histogram, columns, area, circles, cross |
| bgcolor(color) / barcolor(color) | colour the background or the bar |
| alert(message) | an alert |
| log(text) | a line in the script's log (also print in Luau) |
| na(x) / nz(x, y) | no value, and a value in place of none |
| close(n) and the other history functions | earlier bars |

### `ta.*`
One series and a length: sma, ema, rma, wma, vwma, hma, linreg, stdev, dev, highest, lowest, change, mom, roc, rsi, cci, mfi, as `ta.sma(bar.close, 14)`; alma(src, length, offset, sigma). One series alone: cum, vwap, fixnan. From the bar itself: `ta.tr(handle_na)`, `ta.atr(length)`, `ta.sar(start, inc, max)`. `ta.stoch(src, high, low, length)`. Crosses of two series give true or false: crossover, crossunder, cross. `ta.prev(src, n)` is the value n bars back. Several results: `ta.macd(src, fast, slow, signal)` gives macd, signal and histogram; `ta.bb(src, length, mult)` middle, upper and lower; `ta.dmi(di_length, adx_length)` +DI, -DI and ADX; `ta.supertrend(factor, atr_length)` the line and its direction. Luau returns them as separate values (`local m, s, h = ta.macd(bar.close, 12, 26, 9)`); JavaScript and TypeScript as an array (`const [m, s, h] = ta.macd(bar.close, 12, 26, 9)`).

### `strategy.*` (strategies only)
| call | what |
|---|---|
| strategy.entry(id, strategy.long or strategy.short, {qty, limit, stop, comment, oca_name, oca_type}) | open or add to a position; an entry the other way reverses it |
| strategy.order(id, direction, {...}) | a plain order, with the options of entry |
| strategy.exit(id, from_entry, {qty, qty_percent, profit, loss, limit, stop, trail_points, trail_price, trail_offset, comment}) | take-profit, stop-loss and trailing exits of an entry |
| strategy.close(id, {qty, qty_percent, comment, immediately}) / strategy.close_all({comment, immediately}) | close an entry, or everything |
| strategy.cancel(id) / strategy.cancel_all() | cancel pending orders |
| strategy.position_size(), position_avg_price(), equity(), openprofit(), netprofit(), initial_capital(), opentrades(), closedtrades(), wintrades(), losstrades() | the position and the results so far |
Orders fill as they do for Pine strategies: a market order at the next bar's open, limit and stop orders when the price reaches them.

### Colours and symbol info
Colours are texts "#RRGGBB" or "#RRGGBBAA". Constants: color.aqua, black, blue, fuchsia, gray, green, lime, maroon, navy, olive, orange, purple, red, silver, teal, white, yellow. `color.new(color, transparency)` (0 to 100) and `color.rgb(r, g, b, transparency)` make new ones. `syminfo` holds ticker, tickerid, description, mintick, currency, type and timezone.

## Examples
A Luau moving-average crossover strategy:

    strategy("MA cross", {initial_capital = 10000, default_qty_type = "percent_of_equity", default_qty_value = 100})
    local fast_len = input.int("Fast", 10)
    local slow_len = input.int("Slow", 30)
    function on_bar(bar)
      local fast = ta.sma(bar.close, fast_len)
      local slow = ta.sma(bar.close, slow_len)
      plot(fast, "Fast", {color = color.teal})
      plot(slow, "Slow", {color = color.orange})
      if ta.crossover(fast, slow) then strategy.entry("Long", strategy.long) end
      if ta.crossunder(fast, slow) then strategy.close("Long") end
    end

A TypeScript indicator that counts rising bars in `state`:

    indicator("Rising bars")
    function onBar(bar: { close: number }): void {
      const rising = bar.close > close(1)
      state.count = rising ? (state.count || 0) + 1 : 0
      plot(state.count, "Rising in a row", { style: "columns", color: rising ? color.green : color.red })
    }
)";

}  // namespace

// The signature is that of `ToolAnswer`, which lets a catalogue row point straight at this
// function. The dispatcher runs a row's own answer before it looks at the application's handlers,
// and needs neither chart nor session for it. The parameter is unnamed because nothing in it is
// read: a call with no arguments and one with unexpected ones get the same text. The view is
// copied into a new string on each call, so the result owns its text and the constant stays
// untouched. A value always comes back, so this call is never parked.
nlohmann::json scripting_guide_answer(const nlohmann::json&) { return tool_text_result(std::string(kScriptingGuide)); }

}  // namespace orv::agent
