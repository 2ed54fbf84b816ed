// Reading feeds, dates and headlines, the period returns of a fixed series,
// the share-count file and the one-job-per-kind slots.
#include "data/overview/feeds.hpp"
#include "data/overview/job_slots.hpp"
#include "data/overview/overview_files.hpp"
#include "data/overview/period_returns.hpp"
#include "data/overview/stock_overview.hpp"
#include "data/overview/yahoo_quotes.hpp"
#include "data/overview/movers.hpp"
#include "tests/support/file_text.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_server.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include "data/json.hpp"

#include <cmath>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace orv::data {
namespace {

// Runs the overview's feed, date, headline, quote and cache parsers on small inline inputs and on
// fixture files, which feed_fixture reads whole. Most case tables use a sentinel for refusal, 0
// for a date or -1 for a row count, so one loop covers accepted and refused input alike. The
// longer price series takes its closes from the day number, so expected returns can be worked out
// by hand. The threaded job test uses two mutexes and two condition variables to force the order
// in which jobs are submitted and finish.
std::string feed_fixture(const char* name) { return test::read_all(test::fixtures_dir() / "overview" / name); }

// ---- feeds --------------------------------------------------------------------

TEST(FeedDates, Rfc2822) {
    // An ms of 0 means the text must be refused, because value_or(0) below turns a missing result
    // into 0. The +0530 row shows the offset being subtracted: 09:30 becomes 04:00 UTC. A seconds
    // field of 60 counts as 59. A weekday that disagrees with the date, a day the month lacks,
    // hour 24 and trailing text each refuse the whole date.
    struct Case {
        const char* text;
        std::int64_t ms;
    } cases[] = {
        {"Tue, 10 Jun 2025 14:03:00 GMT", 1'749'564'180'000},
        {"Tue, 10 Jun 2025 09:30:00 +0530", 1'749'528'000'000},
        {"10 Jun 25 14:03 GMT", 1'749'564'180'000},
        {"tue, 10 jun 2025 14:03:00 gmt (a (nested) comment)", 1'749'564'180'000},
        {"Tue, 10 Jun 2025 10:03:00 EDT", 1'749'564'180'000},
        {"Tue, 10 Jun 2025 14:03:60 Z", 1'749'564'239'000},
        {"Wed, 10 Jun 2025 14:03:00 GMT", 0},
        {"2025-06-10T14:03:00Z", 0},
        {"31 Feb 2025 10:00 GMT", 0},
        {"10 Jun 2025 24:00 GMT", 0},
        {"10 Jun 2025 10:00 J", 0},
        {"10 Jun 2025 10:00 GMT trailing", 0},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(rfc2822_ms(c.text).value_or(0), c.ms) << c.text;
}

TEST(FeedText, EntitiesDecodeInOrder) {
    // The doubly escaped &amp;lt; must end as <, so the ampersand is decoded before the less-than
    // sign. An entity the decoder does not handle, here &rsquo;, stays as written.
    EXPECT_EQ(decode_html_entities("a &amp;lt; b &quot;c&#39; &#039; &rsquo;"), "a < b \"c' ' &rsquo;");
}

TEST(FeedItems, RssWithHostileLinksAndOddItems) {
    const std::string text = feed_fixture("google_news.http");
    const auto items = parse_rss_items(text, "Google News");
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].title, "Apple beats estimates");
    EXPECT_EQ(items[0].source, "Reuters");
    EXPECT_EQ(items[1].title, "Apple & Google talk");
    EXPECT_EQ(items[1].link, "javascript:alert(1)");  // kept as given; the opener refuses it
    EXPECT_EQ(items[1].source, "Google News");
    EXPECT_EQ(items[2].published_ms, 1'718'013'600'000);
    for (const auto& it : items) EXPECT_NE(it.title, "Channel title");
}

TEST(FeedItems, RssTagRules) {
    // Three items go in and two come out: the one whose title tag carries an attribute is dropped,
    // while an empty title is kept. An unreadable pubDate leaves the time at 0 without losing the
    // item. A source of only spaces gives way to the feed name, and the title keeps its ending.
    const auto items = parse_rss_items(
        "<item><title a=\"1\">T</title><link>L</link></item>"
        "<item><title></title><link>L2</link><pubDate>not a date</pubDate></item>"
        "<item><title>X - Src</title><link>L3</link><source>  </source></item>",
        "Feed");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].title, "");
    EXPECT_EQ(items[0].published_ms, 0);
    EXPECT_EQ(items[1].title, "X - Src");
    EXPECT_EQ(items[1].source, "Feed");
}

TEST(FeedItems, AtomEntries) {
    const auto items = parse_feed_items(feed_fixture("atom_feed.xml"), "Site");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].title, "Bitcoin <up> again");
    EXPECT_EQ(items[0].link, "https://site.example/btc");
    EXPECT_EQ(items[0].published_ms, 1'718'011'800'000);
    EXPECT_EQ(items[1].link, "data:text/html,boo");  // the self link is not the article
    EXPECT_EQ(items[1].published_ms, 1'717'999'200'000);
}

TEST(FeedItems, AtomEntriesLeftOpenEachEndAtTheNextEntry) {
    // 100,000 entries that never close (about 4.9 MB), the last one closed:
    // each is read once, not searched to the end of the feed again.
    std::string feed = "<feed>";
    for (int i = 0; i < 100'000; ++i)
        feed += "<entry><title>N" + std::to_string(i) + "</title><link href=\"https://n.example/" + std::to_string(i) +
                "\"/>";
    feed += "</entry></feed>";
    ASSERT_GT(feed.size(), 4'800'000u);
    const auto items = parse_feed_items(feed, "F");
    // The next opening tag ends an unclosed entry, so every entry still yields an item. Checking
    // the first, a middle and the last one would reveal fields slipping into a neighbour.
    ASSERT_EQ(items.size(), 100'000u);
    EXPECT_EQ(items[0].title, "N0");
    EXPECT_EQ(items[0].link, "https://n.example/0");
    EXPECT_EQ(items[99'999].title, "N99999");
    EXPECT_EQ(items[99'999].link, "https://n.example/99999");
    EXPECT_EQ(items[50'000].source, "F");
}

TEST(FeedItems, HostileDocumentsNeverCrash) {
    const std::string unclosed = "<item><title>" + std::string(1 << 20, 'x');
    EXPECT_TRUE(parse_rss_items(unclosed, "F").empty());
    std::string many;
    for (int i = 0; i < 20000; ++i) many += "<item>";
    EXPECT_TRUE(parse_feed_items(many, "F").empty());
    EXPECT_TRUE(parse_feed_items("<entry><link href='", "F").empty());
    // The length of 9 covers two stray bytes, six for the tag and the zero byte. Without it the
    // string would stop short of the zero byte and the parser would not meet it.
    EXPECT_TRUE(parse_feed_items(std::string("\xff\xfe<item>\0", 9), "F").empty());
}

TEST(Headlines, TermsMatchWholeWordsInOrder) {
    // A hyphen ends a word, so Reliance-backed matches, but a further letter does not, so
    // Reliances fails. The words of a longer term must appear in its own order, and a term with
    // more words than the title does not match.
    struct Case {
        const char* title;
        const char* term;
        bool match;
    } cases[] = {
        {"Reliance-backed fund rises", "reliance", true},
        {"Industries gain as Reliance rallies", "reliance industries", false},
        {"Industries gain as Reliance rallies", "reliance", true},
        {"Reliances everywhere", "reliance", false},
        {"ÉLAN Motors up", "élan", true},
        {"short", "a b c", false},
    };
    for (const Case& c : cases) EXPECT_EQ(headline_mentions(c.title, c.term), c.match) << c.title;
    EXPECT_EQ(headline_key("Apple, beats: ESTIMATES!"), headline_key("apple beats estimates"));
    EXPECT_EQ(headline_key(std::string(100, 'a')).size(), 60u);
}

TEST(YahooNews, Elements) {
    auto j = [](const char* t) { return nlohmann::json::parse(t); };
    // Seconds become milliseconds. 7258118400 is still accepted and one second more gives 0. A
    // time that is out of range or has a fraction costs only the time, whereas a title that is not
    // a string or a missing link rejects the whole item.
    EXPECT_EQ(parse_yahoo_news(j(R"({"title":"T","link":"L","providerPublishTime":7258118400})"))->published_ms,
              7'258'118'400'000);
    EXPECT_EQ(parse_yahoo_news(j(R"({"title":"T","link":"L","providerPublishTime":7258118401})"))->published_ms, 0);
    EXPECT_EQ(parse_yahoo_news(j(R"({"title":"T","link":"L","providerPublishTime":-2208988800})"))->published_ms,
              -2'208'988'800'000);
    EXPECT_EQ(parse_yahoo_news(j(R"({"title":"T","link":"L","providerPublishTime":1.5})"))->published_ms, 0);
    EXPECT_FALSE(parse_yahoo_news(j(R"({"title":3,"link":"L"})")));
    EXPECT_FALSE(parse_yahoo_news(j(R"({"title":"T"})")));
    EXPECT_EQ(parse_yahoo_news(j(R"({"title":"T","link":"L"})"))->source, "");
}

TEST(GoogleNews, QueryEncoding) {
    // The when:7d filter is part of the q value, so its colon is encoded while the one in ceid
    // stays plain. An & in the query must become %26, or it would end the q parameter early. The
    // flag switches hl, gl and ceid together.
    EXPECT_EQ(google_news_url("H", "\"Apple\" stock", false),
              "H/rss/search?q=%22Apple%22+stock+when%3A7d&hl=en-US&gl=US&ceid=US:en");
    EXPECT_EQ(google_news_url("H", "Gold price", true),
              "H/rss/search?q=Gold+price+when%3A7d&hl=en-IN&gl=IN&ceid=IN:en");
    EXPECT_EQ(google_news_url("H", "a~b&c", false), "H/rss/search?q=a%7Eb%26c+when%3A7d&hl=en-US&gl=US&ceid=US:en");
}

// ---- period returns ------------------------------------------------------------------

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// 2025-03-31 12:00 UTC.
constexpr std::int64_t kMarchEnd = 1'743'422'400;

TEST(PeriodReturns, FixedSeries) {
    std::vector<std::int64_t> t{100, 86'400 + 100};
    std::vector<double> c{100, 110};
    // Slot 0 is the day change: 110 against 100 from the day before is 10 percent. Three times
    // with only two closes give NaN, and a day change passed in, here -2.5, replaces the computed
    // one.
    EXPECT_NEAR(period_returns(t, c, 110, std::nullopt, 2 * 86'400)[0], 10.0, 1e-12);
    EXPECT_TRUE(std::isnan(period_returns(std::vector<std::int64_t>{1, 2, 3}, c, 110, std::nullopt, 5)[0]));
    EXPECT_EQ(period_returns(t, c, 110, -2.5, 2 * 86'400)[0], -2.5);
    // Two bars on one day and one the day before: against the day before.
    std::vector<std::int64_t> t3{100, 86'400 + 100, 86'400 + 200};
    // Stepping back one bar would compare 105 with 100. The reference is the 90 of the day before,
    // and 105 / 90 - 1 is 16.67 percent, or 100 / 6.
    EXPECT_NEAR(period_returns(t3, std::vector<double>{90, 100, 105}, 105, std::nullopt, 2 * 86'400)[0], 100.0 / 6,
                1e-9);
    // A reference close of 0 would divide to infinity, so it yields NaN instead.
    EXPECT_TRUE(std::isnan(period_returns(t3, std::vector<double>{0, 100, 105}, 105, std::nullopt, 2 * 86'400)[0]));
}

TEST(PeriodReturns, CalendarReferences) {
    // A bar every day from 2024-01-01 for 500 days, close = day number + 1.
    std::vector<std::int64_t> t;
    std::vector<double> c;
    const std::int64_t start = 1'704'067'200;
    for (int i = 0; i < 500; ++i) {
        t.push_back(start + i * 86'400);
        c.push_back(i + 1);
    }
    // The bars run on to 2025-05-14, so the checks fail if references are counted back from the
    // last bar instead of from now.
    const std::int64_t now = kMarchEnd;  // 2025-03-31 12:00
    const PeriodReturns r = period_returns(t, c, 1000, std::nullopt, now);
    // Integer division drops the time of day, so any moment maps to that day's close. For
    // 2025-02-28 12:00 that is day 424 and close 425, a return of 1000 / 425 - 1, or 135.3
    // percent.
    auto close_on = [&](std::int64_t at) { return double((at - start) / 86'400 + 1); };
    EXPECT_NEAR(r[1], (1000 / close_on(kMarchEnd - 7 * 86'400) - 1) * 100, 1e-9);
    // There is no 31 February, so one month back from 31 March lands on the last day of February.
    EXPECT_NEAR(r[2], (1000 / close_on(1'740'744'000) - 1) * 100, 1e-9);  // 2025-02-28 12:00
    EXPECT_NEAR(r[5], (1000 / close_on(1'735'689'599) - 1) * 100, 1e-9);  // 2024-12-31 23:59:59
    EXPECT_NEAR(r[6], (1000 / close_on(1'711'886'400) - 1) * 100, 1e-9);  // 2024-03-31 12:00
    // A series of 200 bars does not reach a year back.
    const PeriodReturns short_r =
        period_returns(std::span(t).last(200), std::span(c).last(200), 1000, std::nullopt, t.back());
    // The 200 bars start on 2024-10-27 and now is 2025-05-14. A year back falls before the first
    // bar, so the result is NaN rather than a return against the oldest close.
    EXPECT_TRUE(std::isnan(short_r[6]));
    EXPECT_FALSE(std::isnan(short_r[3]));
    // A missing reference close gives way to the one before.
    c[t.size() - 8] = kNaN;
    const PeriodReturns gap = period_returns(t, c, 1000, std::nullopt, t.back());
    EXPECT_NEAR(gap[1], (1000.0 / (c.size() - 8) - 1) * 100, 1e-9);
    EXPECT_TRUE(std::isnan(period_returns(t, c, kNaN, std::nullopt, now)[1]));
}

// ---- shares cache and files ----------------------------------------------------------------

TEST(SharesCacheFile, RoundTripKeepsNumbersFinite) {
    test::TempDir dir;
    const std::int64_t now = 1'718'028'000'000;
    EXPECT_FALSE(load_shares_cache(dir.path(), OverviewMarket::Us, now).age_ms);
    // The quote and the control character in the second key need escaping to survive the file.
    // JSON has no form for NaN or infinity, so those two entries are left out and two remain.
    SharesMap m{{"AAPL", 1.5e10}, {"Q\"\x01", 0.1}, {"BAD", kNaN}, {"INF", INFINITY}};
    save_shares_cache(dir.path(), OverviewMarket::Us, m);
    // A now this far ahead makes the file extremely old, yet its shares still come back: the
    // loader reports the age and leaves the decision to its caller.
    const SharesCache back =
        load_shares_cache(dir.path(), OverviewMarket::Us, std::numeric_limits<std::int64_t>::max() / 2);
    EXPECT_EQ(back.shares.size(), 2u);
    EXPECT_EQ(back.shares.at("AAPL"), 1.5e10);
    EXPECT_EQ(back.shares.at("Q\"\x01"), 0.1);
    EXPECT_TRUE(back.age_ms);
    for (const auto& e : std::filesystem::directory_iterator(dir.path() / "overview"))
        EXPECT_EQ(e.path().filename(), "shares-us.json");  // no temporary file is left
}

TEST(SharesCacheFile, DamagedOrHostileFilesReadAsEmpty) {
    test::TempDir dir;
    const auto path = shares_cache_path(dir.path(), OverviewMarket::India);
    std::filesystem::create_directories(path.parent_path());
    // A trailing comma or text after the closing brace discards the whole file, valid pairs
    // included. A null value drops only its own entry, so B still loads.
    struct Case {
        const char* text;
        std::size_t count;
    } cases[] = {{"{}", 0},  {" {\"A\" : 15000000000 } ", 1}, {"{\"A\":1,}", 0}, {"{\"A\":1} x", 0},
                 {"[1]", 0}, {"{\"A\":null,\"B\":2}", 1}};
    for (const Case& c : cases) {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the loader opens it.
        std::ofstream(path, std::ios::trunc) << c.text;
        EXPECT_EQ(load_shares_cache(dir.path(), OverviewMarket::India, 0).shares.size(), c.count) << c.text;
    }
    std::filesystem::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_TRUE(load_shares_cache(dir.path(), OverviewMarket::India, 0).shares.empty());  // never waits on a pipe
}

TEST(SharesCacheFile, MissingSymbols) {
    EXPECT_EQ(symbols_missing_from({"A", "B", "C"}, {"B"}), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(symbols_missing_from({"A", "B"}, {}), (std::vector<std::string>{"A", "B"}));
}

TEST(StockItems, UsAndIndianTiles) {
    Constituent c{"AAPL", "Apple", "Technology", "Hardware", ""};
    QuoteMap quotes;
    QuoteRow row;
    row.times = {1'718'000'000};
    row.closes = {100};
    row.price = 101.5;
    row.last_close = 100;
    quotes["AAPL"] = row;
    // 2024-06-10 21:00 UTC: after hours in New York.
    const auto item = stock_overview_item(c, "AAPL", quotes, OverviewMarket::Us, {{"AAPL", 1e6}}, {}, 1'718'053'200);
    ASSERT_TRUE(item);
    // The regular close stays the main price and the later 101.5 goes to ext_price. Size uses the
    // regular price too: 1e6 shares times 100 is 1e8, not 1.015e8.
    EXPECT_EQ(item->price, 100);
    EXPECT_EQ(item->ext_price, 101.5);
    EXPECT_EQ(item->ext_phase, core::ExtendedPhase::AfterHours);
    EXPECT_EQ(item->size, 1e8);
    EXPECT_EQ(item->symbol->id, "NYSE:AAPL");
    // Without a current price there is no extended quote to show, so the phase is Outside although
    // the time is still after hours. Missing shares make the size NaN, not 0.
    quotes["AAPL"].price = kNaN;
    EXPECT_EQ(stock_overview_item(c, "AAPL", quotes, OverviewMarket::Us, {}, {}, 1'718'053'200)->ext_phase,
              core::ExtendedPhase::Outside);
    EXPECT_TRUE(std::isnan(stock_overview_item(c, "AAPL", quotes, OverviewMarket::Us, {}, {}, 1'718'053'200)->size));
    EXPECT_FALSE(stock_overview_item(c, "MSFT", quotes, OverviewMarket::Us, {}, {}, 1'718'053'200));
}

// ---- symbols ----------------------------------------------------------------------------------

TEST(MoverSymbols, OnlyKnownExchangeCodes) {
    struct Case {
        const char* code;
        const char* id;
    } cases[] = {{"NMS", "NASDAQ:X"}, {"NGM", "NASDAQ:X"}, {"NYQ", "NYSE:X"}, {"ASE", "AMEX:X"},
                 {"PCX", "AMEX:X"},   {"PNK", nullptr},    {"", nullptr},     {"NYSE", nullptr}};
    for (const Case& c : cases) {
        auto s = us_mover_symbol(c.code, "X", "X");
        if (c.id) {
            ASSERT_TRUE(s) << c.code;
            EXPECT_EQ(s->id, c.id);
        } else {
            EXPECT_FALSE(s) << c.code;
        }
    }
}

// The screener list and the quote list are two shapes of one reply: every
// reader of either goes through these two functions.
TEST(YahooQuoteReply, ScreenerAndQuoteShapes) {
    // An empty list is a valid reply and counts 0, which must stay distinct from -1 for a wrong
    // shape. In the first case the screener reader sees both rows, but B has no marketCap and is
    // absent from the parsed quotes. Only the first element of result is read. A finance part
    // without quotes does not keep the quoteResponse beside it from being used.
    struct Case {
        const char* reply;
        int screener_rows;  // -1: not the screener shape
        int quote_rows;     // -1: neither shape
    };
    const Case cases[] = {
        {R"({"finance":{"result":[{"quotes":[{"symbol":"A","marketCap":1},{"symbol":"B"}]}]}})", 2, 1},
        {R"({"finance":{"result":[{"quotes":[]}]}})", 0, 0},
        {R"({"finance":{"result":[{"quotes":[]},{"quotes":[{"symbol":"A","marketCap":1}]}]}})", 0, 0},
        {R"({"finance":{"result":[]}})", -1, -1},
        {R"({"finance":{"result":[7]}})", -1, -1},
        {R"({"finance":{"result":{"quotes":[]}}})", -1, -1},
        {R"({"finance":{"result":[{"quotes":{}}]}})", -1, -1},
        {R"({"finance":{"result":null,"error":{"code":"Not Found"}}})", -1, -1},
        {R"({"finance":[]})", -1, -1},
        {R"({"quoteResponse":{"result":[{"symbol":"A","marketCap":2}]}})", -1, 1},
        {R"({"quoteResponse":{"result":[]}})", -1, 0},
        {R"({"quoteResponse":{"result":{}}})", -1, -1},
        {R"({"finance":{"result":[{}]},"quoteResponse":{"result":[{"symbol":"A","marketCap":2}]}})", -1, 1},
        {R"([{"finance":{"result":[{"quotes":[]}]}}])", -1, -1},
        {R"("finance")", -1, -1},
        {R"({})", -1, -1},
    };
    for (const Case& c : cases) {
        const nlohmann::json reply = nlohmann::json::parse(c.reply);
        const nlohmann::json* rows = yahoo_screener_quotes(reply);
        EXPECT_EQ(rows ? int(rows->size()) : -1, c.screener_rows) << c.reply;
        const auto quotes = parse_quote_response(reply);
        EXPECT_EQ(quotes ? int(quotes->size()) : -1, c.quote_rows) << c.reply;
    }
}

TEST(MoverSort, TotalOrderStableAndCut) {
    std::vector<MoverRow> rows;
    // Changes repeat as 0, 1, 2, so ties are plentiful and an unstable sort would show: 2 and 8
    // must keep their input order behind the NaN. A plain less-than is false for NaN both ways,
    // which breaks the ordering a standard sort relies on.
    for (int i = 0; i < 40; ++i) rows.push_back({nse_mover_symbol(std::to_string(i)), 1, double(i % 3), 1});
    rows[5].change_pct = kNaN;
    sort_movers(rows, MoverList::Gainers);
    ASSERT_EQ(rows.size(), 30u);
    EXPECT_EQ(rows[0].symbol.id, "NSE:5");  // a positive NaN ranks above every number
    EXPECT_EQ(rows[1].symbol.id, "NSE:2");
    EXPECT_EQ(rows[2].symbol.id, "NSE:8");
}

// A row whose price or change no instrument could have is a broken reply: it
// is skipped by all three sources instead of leading every list.
TEST(MoverRows, ImplausiblePricesAndChangesAreSkipped) {
    // One bad field is enough to reject a row, so 1e308 also appears in each field beside an
    // ordinary partner. A fall of 99.5 percent is kept, while 100 is not.
    struct Case {
        double price, change;
        bool kept;
    } cases[] = {
        {187.25, 2.5, true}, {0.00000123, 950.0, true}, {650000.0, -99.5, true}, {1e308, 1e308, false},
        {1e308, 2.0, false}, {187.25, 1e308, false},    {187.25, -100.0, false}, {187.25, -250.0, false},
        {1e12, 1.0, false},  {187.25, 2e6, false},
    };
    for (const Case& c : cases) {
        // This text serves failure messages only: to_string keeps six decimals and would turn
        // 0.00000123 into 0.000001. The Binance numbers use fmt::format, which writes enough
        // digits to read back the same double.
        const std::string what = std::to_string(c.price) + " " + std::to_string(c.change);
        const nlohmann::json yahoo = {{"symbol", "AAPL"},
                                      {"exchange", "NMS"},
                                      {"regularMarketPrice", c.price},
                                      {"regularMarketChangePercent", c.change},
                                      {"regularMarketVolume", 1000}};
        EXPECT_EQ(parse_mover_row(yahoo).has_value(), c.kept) << "Yahoo " << what;
        const nlohmann::json binance = nlohmann::json::array({{{"symbol", "BTCUSDT"},
                                                               {"lastPrice", fmt::format("{}", c.price)},
                                                               {"quoteVolume", "1000"},
                                                               {"priceChangePercent", fmt::format("{}", c.change)}}});
        EXPECT_EQ(parse_binance_24h_movers(binance).size(), c.kept ? 1u : 0u) << "Binance " << what;
        // The Indian rows take their change from the previous close.
        QuoteMap quotes;
        QuoteRow& q = quotes["RELIANCE.NS"];
        q.price = c.price;
        q.day_change_pct = c.change;
        EXPECT_EQ(nse_mover_rows(quotes).size(), c.kept ? 1u : 0u) << "NSE " << what;
    }
}

// ---- one job per kind -------------------------------------------------------------------------

TEST(JobSlots, LaterRequestsWaitAndCoalesce) {
    // m guards ran and release, and cv signals changes to both. The jobs hold these by reference,
    // so their threads must be joined before the test returns.
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::vector<int> ran;
    // Jobs are started from the finishing job's thread, so the list of started threads has a lock of its own.
    std::mutex threads_m;
    std::condition_variable threads_cv;
    std::vector<std::thread> threads;
    auto slots = std::make_shared<JobSlots>([&](const std::string&, std::function<void()> body) {
        std::lock_guard lock(threads_m);
        threads.emplace_back(std::move(body));
        threads_cv.notify_all();
        return true;
    });
    auto job = [&](int n) {
        return [&, n] {
            std::unique_lock lock(m);
            ran.push_back(n);
            cv.notify_all();
            // Job 1 keeps the slot busy until released. The wait gives up m meanwhile, so the test
            // thread can read ran and set release.
            if (n == 1) cv.wait(lock, [&] { return release; });
        };
    };
    slots->submit(7, "t", job(1), {});
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return !ran.empty(); }));
    }
    slots->submit(7, "t", job(2), {});
    slots->submit(7, "t", job(3), {});  // replaces 2
    // One running job and one waiting job make 2; a queue that kept every request would show 3.
    EXPECT_EQ(slots->pending(7), 2);
    {
        std::unique_lock lock(m);
        // Setting the flag under m keeps job 1 from checking it, missing the notification and then
        // sleeping on.
        release = true;
        cv.notify_all();
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return ran.size() == 2; }));
    }
    // Threads are started from the finishing job's thread: wait for the slot to empty before joining.
    for (int i = 0; i < 6000 && slots->pending(7) != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(slots->pending(7), 0);
    std::vector<std::thread> started;
    {
        // The starting thread may still be inside its push when the started job has already ended.
        std::unique_lock lock(threads_m);
        ASSERT_TRUE(threads_cv.wait_for(lock, std::chrono::seconds(60), [&] { return threads.size() == 2; }));
        started = std::move(threads);
    }
    for (auto& t : started) t.join();
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));
}

TEST(JobSlots, ARefusedStartIsAnsweredAndFreesTheKind) {
    int refused = 0;
    // Returning false reports that the job was not started. The second submit proves the kind was
    // freed: if it were still busy, that request would wait and refused would stay at 1.
    auto slots = std::make_shared<JobSlots>([](const std::string&, std::function<void()>) { return false; });
    slots->submit(
        1, "t", [] {}, [&] { ++refused; });
    slots->submit(
        1, "t", [] {}, [&] { ++refused; });
    EXPECT_EQ(refused, 2);
    EXPECT_EQ(slots->pending(1), 0);
}

}  // namespace
}  // namespace orv::data
