// The tool table: one row per tool, with the texts written for the agents.
#include "agent/tools/catalogue.hpp"

#include "agent/tools/scripting_guide.hpp"

#include <algorithm>

namespace orv::agent {

using nlohmann::json;

// Builds one tool entry with its arguments described as a JSON Schema object. The properties go in
// as they are given, so a tool without arguments must pass an empty object; a default json would
// be written as null. Names in required are not compared with the properties, which leaves it to
// the caller to keep the two in step.
json make_tool(std::string name, std::string description, json properties, const std::vector<std::string>& required) {
    // The JSON library turns a braced list into an object when its elements are all pairs that
    // begin with a string, and into an array otherwise. An element here that is not such a pair
    // would change the whole entry into an array. An empty required list comes out as [], because
    // a vector converts to an array whatever its length.
    return {{"name", std::move(name)},
            {"description", std::move(description)},
            {"inputSchema", {{"type", "object"}, {"properties", std::move(properties)}, {"required", required}}}};
}

namespace {

// Makes the schema of a single argument. The argument's name is not part of it: tool_catalogue
// uses that as the key the schema is stored under.
json arg_schema(const ToolArg& a) {
    // A filled items field decides the form, and shape is then not read, as the type is written as
    // "array". In the drawings tool, ids has the items "integer" and gives
    // {"type":"array","items":{"type":"integer"}}, while count in get_bars has no items and gives
    // {"type":"integer"}. An argument with the shape "array" but no items would get no element
    // type.
    json s = a.items.empty() ? json{{"type", a.shape}} : json{{"type", "array"}, {"items", {{"type", a.items}}}};
    // An empty description leaves the key out instead of sending an empty text. Many rows do this,
    // such as the arguments of chart_view after action, and there the tool's own description is
    // what explains them. A new argument without a text should therefore be covered in that
    // description.
    if (!a.description.empty()) s["description"] = a.description;
    return s;
}

// The catalogue, one row per tool, in the order the agents are shown them.
const std::vector<ToolRow> kToolRows = {
    {"get_chart",
     "What the active chart shows: symbol, timeframe, chart type, the last bars' prices, every indicator and script on "
     "it with its latest values and any errors, and the script open in the editor.",
     {},
     {}},
    {"get_bars",
     "The active chart's bars as CSV (time in UTC, open, high, low, close, volume): the latest ones, or a date range "
     "(older history loads as needed).",
     {},
     {{"count", "integer", "How many bars (default 100, at most 1000)."},
      {"from", "string", "Optional start, e.g. 2024-03-01 or 2024-03-01T14:00Z (UTC)."},
      {"to", "string", "Optional end."}}},
    {"search_symbols",
     "Searches the symbols Orvantis can chart (crypto exchanges, US and Indian stocks, forex, commodities). Returns "
     "ids like BINANCE:BTCUSDT.",
     {"query"},
     {{"query", "string", "A ticker or name, e.g. 'BTC', 'AAPL', 'RELIANCE'."}}},
    {"open_symbol",
     "Shows a symbol on the active chart. Takes a full id (BINANCE:ETHUSDT, NASDAQ:AAPL) or a ticker to look up.",
     {"symbol"},
     {{"symbol", "string", "The symbol id or ticker."}}},
    {"set_timeframe",
     "Changes the active chart's timeframe.",
     {"timeframe"},
     {{"timeframe", "string", "e.g. 1m, 5m, 15m, 1h, 4h, 1D, 1W."}}},
    {"list_scripts",
     "The scripts in the user's scripts folder (the working directory), with their language and whether they're on the "
     "chart.",
     {},
     {}},
    {"check_script",
     "Compiles a script (Pine, Luau, JavaScript or TypeScript) the way the chart would, and returns its errors with "
     "line numbers, or what it declares. Use it after every edit.",
     {"file"},
     {{"file", "string", "Path relative to the scripts folder, e.g. 'rsi.pine'."}}},
    {"add_script_to_chart",
     "Puts a script from the scripts folder on the active chart. Scripts on the chart reload by themselves when their "
     "file is saved.",
     {"file"},
     {{"file", "string", "Path relative to the scripts folder."}}},
    {"remove_from_chart",
     "Removes an indicator or script from the active chart.",
     {"name"},
     {{"name", "string", "Its title as get_chart shows it, or the script's file."}}},
    {"list_indicators",
     "Lists Orvantis's built-in indicators, with the id to add each by. They are exact ports of the standard built-in "
     "indicators.",
     {},
     {{"query", "string", "Optional filter, e.g. 'rsi' or 'volume'."}}},
    {"add_indicator",
     "Adds a built-in indicator to the active chart.",
     {"id"},
     {{"id", "string", "Its id or name from list_indicators."}}},
    {"strategy_report",
     "The report of a strategy on the active chart: its performance metrics (net profit, profit factor, drawdown, "
     "Sharpe ratio and others) and its latest trades.",
     {},
     {{"file", "string", "Optional: the strategy's script file, when there's more than one on the chart."}}},
    {"open_in_editor",
     "Opens a script in Orvantis's Script Editor so the user can see it.",
     {"file"},
     {{"file", "string", "Path relative to the scripts folder."}}},
    {"chart_view",
     "Changes how the active chart looks. Actions: chart_type {type: candles|hollow candles|bars|heikin "
     "ashi|line|area|baseline|renko|...}; go_to {from, to?} scrolls and zooms to that date range, loading older "
     "history if needed; view reports the dates, bars and price range in view; pan {bars} moves back in time when "
     "negative, forward when positive; zoom {bars?, factor?}: bars is how many bars to show, factor 2 zooms in and 0.5 "
     "out; price_range {low?, high?} fixes the price scale, and without both fits the bars again; reset goes back to "
     "the latest bar; scale {log?, percent?, auto?}; layout {charts: 1 to 8} splits the window into that many charts; "
     "activate {chart} chooses the chart (1-based) that the tools act on; compare {symbol, mode: percent|scale|pane}; "
     "remove_compare {symbol}; indicator_template {name}.",
     {"action"},
     {{"action", "string",
       "chart_type, go_to, view, pan, zoom, price_range, reset, scale, layout, activate, compare, remove_compare or "
       "indicator_template."},
      {"type", "string", ""},
      {"from", "string", ""},
      {"to", "string", ""},
      {"bars", "number", ""},
      {"factor", "number", ""},
      {"low", "number", ""},
      {"high", "number", ""},
      {"log", "boolean", ""},
      {"percent", "boolean", ""},
      {"auto", "boolean", ""},
      {"charts", "integer", ""},
      {"chart", "integer", ""},
      {"symbol", "string", ""},
      {"mode", "string", ""},
      {"name", "string", ""}}},
    {"indicator",
     "One indicator or script on the active chart, by its title from get_chart. Actions: get (inputs with ids, values "
     "and kinds; plots), set {inputs: {id or title: value}}, show, hide.",
     {"action", "name"},
     {{"action", "string", "get, set, show or hide."},
      {"name", "string", "Its title or script file."},
      {"inputs", "object", "For set: input id or title → new value."}}},
    {"drawings",
     "Draws on the active chart the way the user's drawing tools do: drawings are saved per symbol and the user can "
     "undo them. Actions: add {drawings: [{tool, points: [{time?|bars_ago?, price}], text?, color?, width?, "
     "line_style?, fill?, extend_left?, extend_right?, font_size?}]}; list; remove {ids}; clear removes every drawing "
     "on the symbol, the user's own included. Tools: trend_line, ray, extended_line, arrow, horizontal_line, "
     "horizontal_ray, vertical_line, cross_line, parallel_channel, fib_retracement, fib_extension, pitchfork, path, "
     "triangle, long_position, short_position, price_range, date_range, date_price_range, rectangle, ellipse, brush, "
     "text, arrow_up, arrow_down, anchored_vwap, fixed_range_volume_profile, anchored_volume_profile. Points: one for "
     "the horizontal and vertical lines, text, the arrows and the anchored tools; three for parallel_channel, "
     "fib_extension, pitchfork, triangle, long_position and short_position (entry, target and stop for the last two, "
     "the second and third at the box's end time); two or more for path and brush; two for every other tool. A price "
     "is a number or open|high|low|close of the point's bar; a point with neither time nor bars_ago lies on the latest "
     "bar. Any drawing can carry a text label. Colours are #RRGGBB or red|green|orange|purple|yellow|gray.",
     {"action"},
     {{"action", "string", "add, list, remove or clear."},
      {"drawings", "array", "For add.", "object"},
      {"ids", "array", "For remove.", "integer"}}},
    {"replay",
     "Bar replay on the active chart: cuts the chart back to a bar, then steps forward; indicators and strategies see "
     "only the replayed bars. Actions: start {time} (the last bar shown); step {bars?}; play {speed?: "
     "10s|3s|1s|0.3s|0.1s|0.03s per bar}; pause; stop (back to live); status. Take a snapshot between steps to see the "
     "chart.",
     {"action"},
     {{"action", "string", "start, step, play, pause, stop or status."},
      {"time", "string", "For start: a date or UTC time."},
      {"bars", "integer", "For step (default 1)."},
      {"speed", "string", "For play."}}},
    {"snapshot",
     "A picture of the charts as the user sees them now (drawings, indicators, replay). Use it to check your drawings "
     "or to look at a pattern.",
     {},
     {}},
    {"watchlist",
     "The user's watchlists. Actions: list returns every list and the open list's symbols with prices; show {name}, "
     "create {name, symbols?}, switch {name}, rename {name, new_name} and delete {name}; add {symbols, name?} and "
     "remove {symbols, name?}; add_section {name, list?}. Where name is left out, the open list is meant.",
     {"action"},
     {{"action", "string", "list, show, create, switch, rename, delete, add, remove or add_section."},
      {"name", "string", "The list (or the new section's name for add_section)."},
      {"symbols", "array", "Tickers or ids, e.g. BTCUSDT, NASDAQ:AAPL.", "string"},
      {"new_name", "string", ""},
      {"list", "string", ""}}},
    {"screener",
     "The Screener tab. Actions: get returns the setup, the presets and the fields; set and run take {universe? (a "
     "watchlist or preset name), timeframe?, filters? ([{field, op: above|below, value}]), script? ({builtin, plot?} "
     "or {file, plot?})}; results returns the results. run waits for the results: the rows that pass the filters, best "
     "change first. Fields: last, change, perf_week, perf_month, volume, rel_volume, rsi, sma50, sma200, atr, script.",
     {"action"},
     {{"action", "string", "get, set, run or results."},
      {"universe", "string", ""},
      {"timeframe", "string", ""},
      {"filters", "array", "", "object"},
      {"script", "object", ""},
      {"top", "integer", ""}}},
    {"strategy_settings",
     "The settings of a strategy on the chart: what its strategy(...) call declares, with overrides made the way the "
     "user makes them in the strategy's settings dialog. Without set it shows them. set {initial_capital?, "
     "default_qty_type?: fixed|cash|percent_of_equity, default_qty_value?, pyramiding?, commission_type?: "
     "percent|cash_per_contract|cash_per_order, commission_value?, slippage?, process_orders_on_close?, margin_long?, "
     "margin_short?}; reset: true returns to the script's own settings.",
     {},
     {{"file", "string", "Optional: the strategy's script file."}, {"set", "object", ""}, {"reset", "boolean", ""}}},
    {"strategy_lab",
     "The Strategy Lab on the chart's strategy. Actions: get returns the setup and the strategy's inputs; set and run "
     "take {mode: optimize|walk_forward|monte_carlo|portfolio, params? ([{input, on?, from?, to?, step?}]), method?: "
     "grid|random|bayesian, trials?, objective?: "
     "net_profit|profit_factor|sharpe|sortino|percent_profitable|max_drawdown|return_over_drawdown|cagr, min_trades?, "
     "in_sample?, out_sample?, anchored?, mc_runs?, mc_method?: shuffle|bootstrap, ruin_pct?, universe?, bars?}; "
     "results returns the results; apply {rank?} puts an optimizer result's inputs on the chart; stop. run waits for "
     "the results.",
     {"action"},
     {{"action", "string", "get, set, run, results, apply or stop."},
      {"mode", "string", ""},
      {"method", "string", ""},
      {"objective", "string", ""},
      {"params", "array", "", "object"},
      {"trials", "integer", ""},
      {"min_trades", "integer", ""},
      {"in_sample", "integer", ""},
      {"out_sample", "integer", ""},
      {"anchored", "boolean", ""},
      {"mc_runs", "integer", ""},
      {"mc_method", "string", ""},
      {"ruin_pct", "number", ""},
      {"universe", "string", ""},
      {"bars", "integer", ""},
      {"rank", "integer", ""}}},
    {"paper_trading",
     "The paper trading accounts: simulated, never real money. Actions: account returns the account in use (settings, "
     "balance, margin, positions, orders, fills) and the other accounts' settings; order {side: buy|sell, qty, "
     "symbol?, type?: market|limit|stop|stop_limit|trailing, price?, limit?, offset?, take_profit?, stop_loss?}; "
     "cancel {order_id}; modify {order_id, price}; close {symbol?}; create_account {name?, capital?, currency?, "
     "commission?, slippage?, leverage?} makes the new account the one in use and copies every value left out from the "
     "current account; account_settings takes the same values for the account in use (a new capital keeps the profit "
     "and loss already made; the currency can change only before the account has traded); switch_account {name}; "
     "reset_account and delete_account act on the account in use. currency is a code such as USD, INR or EUR, or \"\" "
     "for each symbol's own currency; commission and slippage are percentages; leverage 1 means cash; symbol defaults "
     "to the chart's.",
     {"action"},
     {{"action", "string",
       "account, order, cancel, modify, close, create_account, account_settings, switch_account, reset_account or "
       "delete_account."},
      {"name", "string", ""},
      {"capital", "number", ""},
      {"currency", "string", ""},
      {"commission", "number", ""},
      {"slippage", "number", ""},
      {"leverage", "number", ""},
      {"symbol", "string", ""},
      {"side", "string", ""},
      {"qty", "number", ""},
      {"type", "string", ""},
      {"price", "number", ""},
      {"limit", "number", ""},
      {"offset", "number", ""},
      {"take_profit", "number", ""},
      {"stop_loss", "number", ""},
      {"order_id", "integer", ""}}},
    {"alerts",
     "The user's alerts. Actions: list; create {value, op?: crossing|crossing_up|crossing_down|greater_than|less_than, "
     "symbol?, indicator?, plot?, freq?: once|once_per_bar|once_per_bar_close|every_time, message?, name?}: without "
     "indicator it is a price alert; with indicator it watches a plot of a study on the chart, against value, or "
     "against the price when value is absent; delete {id}, pause {id} and resume {id}.",
     {"action"},
     {{"action", "string", "list, create, delete, pause or resume."},
      {"value", "number", ""},
      {"op", "string", ""},
      {"symbol", "string", ""},
      {"indicator", "string", ""},
      {"plot", "string", ""},
      {"freq", "string", ""},
      {"message", "string", ""},
      {"name", "string", ""},
      {"id", "integer", ""}}},
    {"open_panel",
     "Opens a bottom-panel tab so the user sees it: screener, seasonality, indices, editor, report (Strategy Report), "
     "lab (Strategy Lab), paper, alerts (log); none closes the panel.",
     {"tab"},
     {{"tab", "string", "The tab."}}},
    {"seasonality",
     "The Seasonality tab for the active chart's symbol: each month's return in percent against the month before, and "
     "whole_year against the previous year's close, one row per year, and for each column the number of rises and "
     "falls and the average. For another symbol, open that symbol first. from_year and to_year choose the years and "
     "move the tab's slider; without them, the tab's current years are used.",
     {},
     {{"from_year", "integer", ""}, {"to_year", "integer", ""}}},
    {"market_overview",
     "The market overview, the heat map next to the layout grid button: every member of the S&P 500 (market us), of "
     "the NIFTY 500 (india) or of the largest coins (crypto), grouped by sector, sized by market cap and coloured by "
     "the change over a period (1D, 1W, 1M, 3M, 6M, YTD or 1Y). Actions: open {market?, period?, sector?} shows it in "
     "place of the charts, zoomed into the sector if one is given; close brings the charts back; get {market?, "
     "period?, sector?, top?} returns each sector's share of the market and its size-weighted change, the largest "
     "members, and the top gainers and losers, top of each (10 by default).",
     {"action"},
     {{"action", "string", "open, close or get."},
      {"market", "string", "us, india or crypto (default: the one showing)."},
      {"period", "string", "1D, 1W, 1M, 3M, 6M, YTD or 1Y (default: the one showing)."},
      {"sector", "string", ""},
      {"top", "integer", ""}}},
    {"custom_index",
     "The user's custom indices on the Indices tab: baskets weighted by free-float market cap unless told otherwise, "
     "starting at 1000, rebalanced on 1 April and 1 October with the level kept, and charted as CUSTOM:<TICKER>. "
     "Actions: list; get {name} returns the value, the day's change, the index's metrics and each member's weight, "
     "price and metrics (returns, P/E, EV/EBITDA, growth, margins, RSI, position against the 50 and 200 SMA), and each "
     "member's history_years and prices_since; compare puts every index's numbers side by side; create {name, symbols, "
     "weighting?: free_float|market_cap|equal}; edit {name, new_name?, symbols? (replacing the members), add?, "
     "remove?, weighting?}, and a change of members rebalances; exclude {name, symbols} and include {name, symbols} "
     "untick or tick members on the board: unticked members stay listed but do not count, and the index is rebuilt "
     "over its whole history from the ticked ones; rebalance {name} takes fresh share counts and new weights at the "
     "same level; delete {name}; open {name or \"compare\", view?: table|map, metric?} shows it on the Indices tab and "
     "the chart. The index reaches back as far as its oldest member's prices; a younger member joins on the day after "
     "its listing, chain-linked with the level kept. create, edit and rebalance answer with the board once the "
     "members' data has arrived.",
     {"action"},
     {{"action", "string", "list, get, compare, create, edit, include, exclude, rebalance, delete or open."},
      {"name", "string", "The index's name or ticker."},
      {"symbols", "array", "Tickers or ids, e.g. NSE:MARUTI, NASDAQ:AAPL.", "string"},
      {"add", "array", "", "string"},
      {"remove", "array", "", "string"},
      {"new_name", "string", ""},
      {"weighting", "string", ""},
      {"view", "string", ""},
      {"metric", "string", ""}}},
    {"scripting_guide",
     "The guide to writing Orvantis scripts in Luau, JavaScript, TypeScript and Python; Pine scripts follow Pine "
     "Script versions 5 and 6. Read it before writing a script in any language but Pine.",
     {},
     {},
     scripting_guide_answer},
};

}  // namespace

// Builds the list afresh on each call, so a caller may change its copy without touching the table.
// The rows are filled while the program's static objects are initialised; a call from a static
// initialiser in another source file could come before that and find no rows.
json tool_catalogue() {
    // Starts as an array so that the result is a list even without rows; a default json would be
    // null.
    json out = json::array();
    for (const auto& row : kToolRows) {
        // Starts as an object for the tools without arguments: get_chart has none and must give
        // "properties": {} and not null.
        json props = json::object();
        // The arguments are stored by name, so two with the same name in one row would leave just
        // the later one. The JSON object sorts its keys, and the order of a row's arguments is
        // lost: indicator lists action, name, inputs and gives action, inputs, name. The tools
        // themselves keep the order of the table, since they go into an array.
        for (const auto& a : row.args) props[std::string(a.name)] = arg_schema(a);
        // Name, description, arguments and required names are what reaches the agent. The function
        // that the scripting_guide row ends with stays in the table, where find_tool gives access
        // to it.
        out.push_back(make_tool(std::string(row.name), std::string(row.description), std::move(props), row.required));
    }
    return out;
}

// Rewrites a catalogue from tool_catalogue, or one of the same form, as a list of function tools.
// The entries keep their order and number, and their schemas are copied unchanged. Only the fields
// named below are carried over, so a new field in make_tool has to be added here too before it
// appears in this list.
json codex_dynamic_tools(const json& catalogue) {
    json out = json::array();
    // Anything but an array gives an empty list, so the caller gets an array in either case.
    // Without the check, the loop would walk over an object's values and take them for tools.
    if (!catalogue.is_array()) return out;
    for (const auto& e : catalogue) {
        // The presence test comes first because reading a missing key from a const object is
        // undefined in the JSON library, and indexing a value that is not an object throws. A
        // missing field becomes null, and an entry that is not an object gives three nulls; it is
        // not skipped, so the positions still match those of the catalogue.
        auto take = [&](const char* key) { return e.is_object() && e.contains(key) ? e[key] : json(); };
        // The get_chart entry, for example, keeps its name, description and inputSchema and gains
        // "type": "function". As out is an array, the braced list is added as one new object.
        out.push_back({{"type", "function"},
                       {"name", take("name")},
                       {"description", take("description")},
                       {"inputSchema", take("inputSchema")}});
    }
    return out;
}

// Finds a row by its exact name, case included: "get_chart" matches and "Get_Chart" gives null.
// The pointer leads into the constant table, so it stays valid until the program's static objects
// are destroyed, and the caller must not delete it.
const ToolRow* find_tool(std::string_view name) {
    // Walks the rows from the top, which is cheap for a table of this size. If two rows had the
    // same name, the second could not be reached although tool_catalogue would list both, so names
    // must be unique.
    const auto it = std::find_if(kToolRows.begin(), kToolRows.end(), [&](const ToolRow& r) { return r.name == name; });
    return it == kToolRows.end() ? nullptr : &*it;
}

// Goes through find_tool so that the two cannot disagree about which names exist.
bool is_catalogue_tool(std::string_view name) { return find_tool(name) != nullptr; }

}  // namespace orv::agent
