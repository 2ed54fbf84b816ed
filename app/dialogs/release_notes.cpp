/*
 * Holds the text of the what's-new window as constant tables and looks a release up by version.
 * Each release has its own array of items, and one table pairs the version strings with spans over
 * those arrays. The data is fixed at compile time and shared by both functions, which hand out
 * views of it and copy nothing. A new release needs an array of its own and a row at the front of
 * the table, as the order callers see is the order written there.
 */
#include "app/dialogs/release_notes.hpp"

namespace orv::app {
namespace {

// Code points rather than UTF-8 text, to fit the icon field; whoever draws one as text has to
// encode it first. They fall in Unicode's private use area, so they have a meaning only in the
// icon font that defines them, and a change of font can change the pictures without an error here.
constexpr char32_t kSparkle = 0xE6A2, kMagnifyingGlass = 0xE30C, kPalette = 0xE6C8, kKeyboardGlyph = 0xE2D8,
                   kChatCircleGlyph = 0xE168, kChartLineUp = 0xE156, kTextAa = 0xE6EE, kImage = 0xE2CA, kFlag = 0xE244,
                   kGlobe = 0xE288, kCurrencyBtcGlyph = 0xE618, kDiamond = 0xE1EC, kShieldCheck = 0xE40C,
                   kWalletGlyph = 0xE68A, kWifiHigh = 0xE4EA, kCalendar = 0xE108, kLightning = 0xE2DE,
                   kArrowsClockwise = 0xE094, kSquaresFourGlyph = 0xE464, kSunGlyph = 0xE472,
                   kWarningCircleGlyph = 0xE4E2, kCalendarDotsGlyph = 0xE7B4, kChatsCircle = 0xE17E,
                   kChartPieSlice = 0xE15A, kMouseScroll = 0xE332, kScissors = 0xEAE0, kArrowsLeftRight = 0xE0A0,
                   kMonitor = 0xE32E, kAlarm = 0xE006, kChartBar = 0xE150, kChartLineGlyph = 0xE154,
                   kNewspaperGlyph = 0xE344, kUsers = 0xE4D6, kPercent = 0xE3B6, kFireGlyph = 0xE242,
                   kRewindGlyph = 0xE6A8, kGift = 0xE276;

// The window gets the items in this order. Two of them share a glyph, so an icon cannot serve as
// an item's key.
constexpr ReleaseItem k034[] = {
    {kSparkle, "Orvantis has its own workspace", "Orvantis uses its own settings, credentials and desktop entry."},
    {kSparkle, "A sharper, calmer look",
     "Layers are deeper, borders are hairline and the green is fresher. Dialogs, menus and controls were redrawn to "
     "match, in dark and light."},
    {kMagnifyingGlass, "Search shows prices",
     "Every result shows its price and day change and can be starred into the watchlist. Coins are found by name, "
     "like bitcoin, even with a typo."},
    {kPalette, "Any colour you like", "The colour picker has a Custom tab: a spectrum, a hue bar, and hex and RGB."},
    {kKeyboardGlyph, "Scripts from the keyboard",
     "In the Script Editor's explorer the arrows, Enter, F2, Delete, copy, cut and paste all work. Also new: three "
     "indicators and calendars for 15 exchanges."},
};
constexpr ReleaseItem k033[] = {
    {kChatCircleGlyph, "A smoother agent panel",
     "Queue your next message while the agent works, select and copy text in replies, and let the agent pan, zoom and "
     "rescale the chart to look at it."},
    {kChartLineUp, "6-month and 1-year returns", "In the market overview, custom indices and the screener."},
    {kTextAa, "Pick your font", "Settings \u2192 General \u2192 Font has nine to choose from."},
    {kMagnifyingGlass, "Friendlier search",
     "Words can come in any order and match the name or the exchange, so NSE VIX finds India VIX."},
};
// Neighbouring literals are joined with nothing between them, so a line that is continued ends in
// its own space; without it "longer" and "waiting" would run together.
constexpr ReleaseItem k032[] = {
    {kImage, "Logos show up again",
     "Built-in logos and commodity icons appear at once in the market overview, search and watchlists, no longer "
     "waiting behind logos still downloading."},
    {kFlag, "Flags for currency pairs", "USD/INR, EUR/USD and other forex pairs show both countries' flags."},
};
// The name drops the dots: 0.3.1 is k031. The item count is left to the compiler, so an item can
// be added or removed without touching another line.
constexpr ReleaseItem k031[] = {
    {kGlobe, "Markets around the world",
     "The Nikkei, FTSE, DAX, Hang Seng and more, US Treasury yields, VIX and the dollar index, each with its "
     "exchange's hours and holidays."},
    {kCurrencyBtcGlyph, "Crypto perpetuals",
     "Binance, Bybit and OKX perpetual futures chart and stream live, with the funding rate in the legend."},
    {kDiamond, "Commodities, clearer",
     "Drawn icons for gold, oil and the rest, a note that futures prices run a little behind, and spot prices with an "
     "OANDA key."},
    {kShieldCheck, "Sturdier and safer",
     "Coins an exchange delists move to where they still trade, and damaged or hostile data can no longer crash "
     "Emberlane."},
};
constexpr ReleaseItem k030[] = {
    {kWalletGlyph, "Paper accounts like real ones",
     "Set each account's starting capital, currency, commission, slippage and leverage. Orders need buying power, and "
     "other currencies convert at live rates."},
    {kMagnifyingGlass, "Search that keeps up",
     "Symbol search shows names while you type and remembers recent picks. Custom indices and watchlists have a "
     "search of their own."},
    {kWifiHigh, "Steadier data",
     "When Yahoo is slow Emberlane asks its second server, custom indices keep going when one stock fails, and errors "
     "say what really went wrong."},
    {kCalendar, "Seasonality fixed",
     "US stocks' months sit in the right column, and custom indices' months are right after a rebalance."},
};
// With the dots gone, names with a two-digit patch number are easy to misread: k0215 is 0.2.15,
// while k021 further down is 0.2.1.
constexpr ReleaseItem k0215[] = {
    {kLightning, "Faster index compare",
     "Comparing many custom indices no longer freezes the app, and new prices update them in a few milliseconds."},
    {kArrowsClockwise, "Index boards match the watchlist",
     "Each stock's price and day change on an index board are the watchlist's, and P/E and EV/EBITDA follow the live "
     "price."},
};
constexpr ReleaseItem k0214[] = {
    {kArrowsClockwise, "One price everywhere",
     "The watchlist, charts, the market overview and hotlists show the same price for a symbol at the same moment."},
    {kLightning, "More live crypto",
     "Pairs on Bybit, OKX, Coinbase and Kraken now update live in the watchlist, not every 30 seconds."},
};
// Items are filled in the order icon, title, body. Title and body have the same type, so swapping
// them compiles and shows each text in the other's place.
constexpr ReleaseItem k0213[] = {
    {kLightning, "Live custom indices",
     "Each stock's price and day change in Indices, and the index's own numbers, follow the market every 30 seconds "
     "while it trades."},
    {kArrowsClockwise, "Lighter on Yahoo",
     "The watchlist, indices and market overview share one price check, so prices stay fresh with far fewer "
     "requests."},
};
constexpr ReleaseItem k0212[] = {
    {kSquaresFourGlyph, "A map of your indices",
     "The map button beside + in Indices shows every custom index's stocks on one heatmap. Pick a period, and click "
     "an index's name to zoom in."},
    {kSunGlyph, "Pre-market and after hours",
     "US stocks show their extended-hours price beside the chart's price; candles and the day's change stay on the "
     "regular session."},
    {kWarningCircleGlyph, "Stale prices are pointed out",
     "A chart, watchlist or market overview that stops getting prices now says so instead of looking live."},
};
constexpr ReleaseItem k0211[] = {
    {kChartLineUp, "Muhurat trading counts",
     "The day after Diwali's Muhurat session or a special Saturday session shows the right change in the watchlist "
     "and the market overview."},
    {kCalendarDotsGlyph, "Special sessions update live",
     "While a special session runs, charts move with it like any trading day, and the Calendar lists the next ones "
     "with their times."},
};
// Key names are wording, not bindings: changing a shortcut elsewhere does not change this text.
constexpr ReleaseItem k0210[] = {
    {kChatsCircle, "Send messages while the agent works",
     "Press Enter mid-task and your message waits below the reply until the agent finishes. Shift+Enter starts a new "
     "line."},
    {kImage, "Ctrl+V pastes an image for the agent",
     "Copy a screenshot and paste it straight into the agent's message box."},
};
// The end of the first body takes back a control that the 0.2.8 notes below explain. The older
// note still stands, since each array describes its own release and not the app as it is now.
constexpr ReleaseItem k029[] = {
    {kChartPieSlice, "Custom indices reach back to their oldest stock",
     "Each stock joins the day after it lists, the way NSE adds stocks, so an index keeps its full history. The "
     "\"Index starts\" column is gone."},
    {kMouseScroll, "Scrollbars stay out of the way",
     "Scroll bars show while you scroll and fade out after, instead of covering lists whenever the mouse is over "
     "them."},
};
// One item is enough: the array still converts to a span, of length 1. An empty list in its place
// would not be valid C++, since an array needs at least one element.
constexpr ReleaseItem k028[] = {
    {kChartPieSlice, "Clearer choice of when an index starts",
     "For each stock of a custom index, \"Index starts\" is Without it (added the day after it lists) or With it (the "
     "index waits for it)."},
};
// The percent sign in the last body means the text has to be drawn as it is; passed as a
// printf-style format, "% f" would be read as a conversion.
constexpr ReleaseItem k027[] = {
    {kSquaresFourGlyph, "A heatmap of the whole market",
     "The button beside the layout grid (or Alt M) shows the S&P 500, the NIFTY 500 or the top coins by market cap "
     "and sector. Click a tile to open its chart."},
    {kChartPieSlice, "Custom indices reach back further",
     "A stock joins an index the day after it lists, so one young stock no longer cuts years of history short; or "
     "choose when each counts, or leave it out."},
    {kScissors, "Splits and bonus issues read right",
     "A 2-for-1 split no longer shows as a 50% fall in returns, charts or indices."},
};
// The firewall sentence is cut into three literals, which still join into one: "allow ", "it " and
// "the first time."
constexpr ReleaseItem k026[] = {
    {kArrowsLeftRight, "Move Emberlane to another computer",
     "Settings \u2192 Export and import saves watchlists, layouts, scripts and more in one file. On import, pick what "
     "to bring, then merge or replace."},
    {kMonitor, "Send it straight across your network",
     "A six-digit code connects two computers, encrypted, with no account or server. Your firewall may need to allow "
     "it "
     "the first time."},
};
constexpr ReleaseItem k025[] = {
    {kAlarm, "Alerts keep working when Emberlane is closed",
     "After the window closes, alerts are watched in the background with desktop notifications as usual. Turn this "
     "off, or on at login, in Settings \u2192 General."},
    {kChartBar, "Earnings and extended hours",
     "Stocks show an E for each earnings report, green for a beat and red for a miss, and EXT shows pre-market and "
     "after-hours bars for US stocks."},
    {kGlobe, "Your own timezone", "Click the clock at the bottom right to show the chart in any city's time."},
};
// An icon may recur across releases, as the sparkle does here and in 0.3.4; each use takes the
// shared constant, so a changed code point changes them together.
constexpr ReleaseItem k024[] = {
    {kChartLineGlyph, "Seasonality as a chart",
     "Every year is shown side by side as a line with the average dashed in, and the table gets an Average row for "
     "each month."},
    {kSparkle, "The agent knows seasonality and your indices",
     "Ask Claude or Codex about a symbol's monthly returns, or to make, edit, rebalance and compare custom indices."},
    {kNewspaperGlyph, "News that keeps up",
     "A refresh button for headlines, and News and Hotlists try again by themselves after a dropped connection."},
};
constexpr ReleaseItem k023[] = {
    {kChartPieSlice, "Build your own index",
     "Make an index from any stocks, weighted by free-float market cap like NSE's, chart it with its valuation, "
     "growth, margins and returns, and compare indices side by side."},
    {kCalendarDotsGlyph, "Seasonality",
     "A new tab shows how the chart's symbol did in every month of every year, with a slider to pick the years."},
    {kUsers, "Switch agent accounts",
     "With more than one Claude Code or Codex account on the computer, the agent panel's menu picks which one it "
     "uses."},
};
constexpr ReleaseItem k022[] = {
    {kNewspaperGlyph, "News for every market",
     "News gathers headlines from many outlets at once, Indian stocks get news from Indian outlets, and crypto shows "
     "headlines about the coin you view."},
    {kCalendarDotsGlyph, "A tidier calendar",
     "Market holidays show as dates with a clear Closed or early-close tag, and dividends are grouped by year with "
     "their amounts."},
    {kPercent, "Correct daily change for indices",
     "The watchlist's change for NIFTY, SENSEX and BANKNIFTY matches the chart; it had been measured from the wrong "
     "day's close."},
};
// This is 0.2.1. Pairing it with "0.2.10" in the table would compile, and that version would then
// show the wrong notes.
constexpr ReleaseItem k021[] = {
    {kWifiHigh, "Crypto charts stay up to date",
     "Binance prices load on networks that block Binance's main servers, such as Jio in India, where charts and "
     "watchlists had been stuck on older prices."},
    {kFireGlyph, "Hotlists show the period",
     "The change column says what it covers: the last 24 hours for crypto, today for stocks."},
};
// The oldest release with notes. Looking up an earlier version finds no row and gives a null
// pointer.
constexpr ReleaseItem k020[] = {
    {kSparkle, "The agent can use the whole app",
     "Ask Claude or Codex to open charts, draw, run the screener, tune a strategy in the Strategy Lab, paper trade or "
     "set alerts, just as you would with clicks."},
    {kRewindGlyph, "Learn from real examples",
     "Ask the agent to teach a pattern: it finds one in the chart's history, marks it and walks you through it in bar "
     "replay."},
    {kGift, "See what's new after each update",
     "When Emberlane updates, this card shows what changed. Settings \u2192 About opens it again."},
};

// Newest first is kept by hand; nothing here sorts the rows or checks them. Sorting by the version
// text would go wrong, since as text "0.2.9" comes after "0.2.15". Each array converts to a span
// that carries its length, and each version string has to stand beside its own array. A version
// listed twice would be found at its first row.
constexpr Release kReleaseNotes[] = {
    {"0.3.4", k034},   {"0.3.3", k033},   {"0.3.2", k032},   {"0.3.1", k031},   {"0.3.0", k030},   {"0.2.15", k0215},
    {"0.2.14", k0214}, {"0.2.13", k0213}, {"0.2.12", k0212}, {"0.2.11", k0211}, {"0.2.10", k0210}, {"0.2.9", k029},
    {"0.2.8", k028},   {"0.2.7", k027},   {"0.2.6", k026},   {"0.2.5", k025},   {"0.2.4", k024},   {"0.2.3", k023},
    {"0.2.2", k022},   {"0.2.1", k021},   {"0.2.0", k020},
};

}  // namespace

// The span covers static data, so callers may keep it, but they do not own it and cannot change
// it.
std::span<const Release> release_notes() { return kReleaseNotes; }

const Release* find_release(std::string_view version) {
    // By reference, because the address returned has to be that of the table's row; a copy in the
    // loop would be gone on return. The match is on the exact text: "0.3.4" is found, while
    // "v0.3.4", "0.3" and an empty string are not.
    for (const Release& r : kReleaseNotes)
        if (r.version == version) return &r;
    return nullptr;
}

}  // namespace orv::app
