/*
 * Follows a symbol through the logo search, first by calling the resolver directly and then
 * through the background workers. The resolver tries CDN icons, brand marks listed in a catalogue
 * and a ticker logo service, depending on the kind of symbol. Its answer has three states: a
 * document, a settled "no logo", or undecided after a failure. The workers put local answers in
 * front of that search and store only settled results, so much here guards the line between "not
 * found" and "could not ask".
 */
#include "data/logos/logo_cache.hpp"
#include "data/logos/logo_resolve.hpp"
#include "data/logos/logo_workers.hpp"

#include "base/channel.hpp"
#include "data/http.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/free_port.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_server.hpp"

namespace orv::data {
namespace {

namespace fs = std::filesystem;
using test::Reply;
using test::TestServer;

// The package versions are part of these paths, so they must change together with the ones the
// resolver requests.
const std::string kToken = "/cdn/@web3icons/core@4.0.58/dist/svgs/tokens/background/";
const std::string kCoin = "/cdn/cryptocurrency-icons@0.18.1/svg/color/";
const std::string kBrand = "/cdn/@thesvg/icons@3.3.14/dist/";

core::Symbol make_symbol(std::string id, std::string description, core::AssetClass kind) {
    core::Symbol s;
    s.id = std::move(id);
    s.description = std::move(description);
    s.kind = kind;
    return s;
}

// A closed loopback port: every request to it fails at once, as in an outage.
std::string dead_base() { return "http://127.0.0.1:" + std::to_string(test::free_tcp_udp_port()) + "/cdn/"; }

// One local server plays the CDN, the listing and the logo service. The CDN flags and the
// catalogue are members, so what one resolve leaves there can be seen by the next one in the same
// test.
struct LogoResolveFixture : ::testing::Test {
    TestServer server;
    test::TempDir dir;
    LogoHosts hosts;
    HttpAgent agent{HttpAgentConfig{.request_timeout = std::chrono::milliseconds(20'000)}};
    CdnUnavailable cdn{};
    LogoCatalogue catalogue;

    LogoResolveFixture() {
        // The second base refuses connections; a test that needs a working fallback has to replace
        // this list before it resolves.
        hosts.cdn_bases = {server.url("/cdn/"), dead_base()};
        hosts.listing_base = server.base_url();
        hosts.service_base = server.base_url();
    }
    // Puts a ready catalogue, one slug per line, where the resolver looks for it, so no listing is
    // fetched. The temporary stream closes at the end of the statement, which flushes the file
    // before any resolve.
    void slugs(std::string_view lines) { std::ofstream(dir / std::string(kCatalogueFile)) << lines; }
    // The result is std::nullopt for a settled "no logo", an empty string for undecided, and
    // otherwise the document. The net is built anew on each call, so a test may change the hosts
    // first.
    LogoOutcome resolve(const core::Symbol& s) {
        LogoNet net{agent, hosts, cdn, catalogue, dir.path()};
        return resolve_logo_document(s, net);
    }
    // Gives paths in the order the server recorded them, without the query part.
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const auto& r : server.requests()) out.push_back(r.path());
        return out;
    }
};

TEST_F(LogoResolveFixture, CryptoTriesTokenThenCoinThenBrandMarks) {
    // The brand mark is tried because "bitcoin" is in the catalogue; the name comes from the
    // description and BTC from the ticker.
    slugs("bitcoin\nzzz");
    server.route(kBrand + "bitcoin.js", Reply::text("export const svg = `<svg b/>`;"));
    const auto got = resolve(make_symbol("BINANCE:BTCUSDT", "Bitcoin / TetherUS", core::AssetClass::Crypto));
    // The empty second line is the colour: this module exports no hex value.
    EXPECT_EQ(got, std::optional<std::string>("mark\n\ndefault\n<svg b/>"));
    EXPECT_EQ(paths(), (std::vector<std::string>{kToken + "BTC.svg.js", kCoin + "btc.svg", kBrand + "bitcoin.js"}));
}

TEST_F(LogoResolveFixture, TokenIconWins) {
    server.route(kToken + "ETH.svg.js", Reply::text("const svg = '<svg e/>';"));
    EXPECT_EQ(resolve(make_symbol("X:ETHUSDT", "", core::AssetClass::Crypto)),
              std::optional<std::string>("square\n<svg e/>"));
    // SOL has no token route, so the search moves on to the coin icon. The first line of the
    // document records which kind of source answered.
    server.route(kCoin + "sol.svg", Reply::text("<svg c/>"));
    EXPECT_EQ(resolve(make_symbol("X:SOLUSDT", "", core::AssetClass::Crypto)),
              std::optional<std::string>("coin\n<svg c/>"));
}

TEST_F(LogoResolveFixture, FailedFirstBaseHandsOverToTheSecond) {
    TestServer second;
    hosts.cdn_bases = {server.url("/cdn/"), second.url("/cdn/")};
    // A server error says nothing about whether the icon exists, so the same path is asked of the
    // second base. The first base is then flagged as unavailable.
    server.route(kCoin + "sol.svg", Reply::status_only(500));
    second.route(kCoin + "sol.svg", Reply::text("<svg c/>"));
    EXPECT_EQ(resolve(make_symbol("X:SOLUSDT", "", core::AssetClass::Crypto)),
              std::optional<std::string>("coin\n<svg c/>"));
    EXPECT_TRUE(cdn[0].load());
    EXPECT_FALSE(cdn[1].load());
}

TEST_F(LogoResolveFixture, NotFoundOnTheFirstBaseIsFinal) {
    TestServer second;
    hosts.cdn_bases = {server.url("/cdn/"), second.url("/cdn/")};
    // A catalogue without "solana" rules out a brand mark, which lets the search end in a settled
    // "no logo".
    slugs("other");
    EXPECT_EQ(resolve(make_symbol("X:SOLUSDT", "Solana", core::AssetClass::Crypto)), std::nullopt);
    // The second server is up and could have answered; a "not found" must neither reach it nor
    // flag the first base.
    EXPECT_EQ(second.request_count(), 0u);
    EXPECT_FALSE(cdn[0].load());
}

// A short outage must not record "no logo": the answer stays undecided.
TEST_F(LogoResolveFixture, OutageIsUndecidedNotNoLogo) {
    hosts.cdn_bases = {dead_base(), dead_base()};
    // The slug is listed, so a mark may well exist and only the dead bases keep it from being
    // read.
    slugs("solana");
    EXPECT_EQ(resolve(make_symbol("X:SOLUSDT", "Solana", core::AssetClass::Crypto)), std::optional<std::string>(""));
    EXPECT_EQ(resolve(make_symbol("TVC:FOO", "Solana index", core::AssetClass::Index)), std::optional<std::string>(""));
}

TEST_F(LogoResolveFixture, EmptyCatalogueIsUndecided) {
    // Without a listing the resolver cannot tell whether a mark exists. Writing an empty catalogue
    // would make that gap permanent, so no file may appear.
    server.route("/v1/package/npm/@thesvg/icons@3.3.14/flat", Reply::status_only(500));
    EXPECT_EQ(resolve(make_symbol("NASDAQ:AAPL", "Apple Inc.", core::AssetClass::Stock)),
              std::optional<std::string>(""));
    EXPECT_FALSE(fs::exists(dir / std::string(kCatalogueFile)));
}

TEST_F(LogoResolveFixture, CatalogueIsFetchedOnceAndWritten) {
    server.route("/v1/package/npm/@thesvg/icons@3.3.14/flat",
                 Reply::json(R"({"files":[{"name":"/dist/zeta.js"},{"name":"/dist/apple.js"}]})"));
    server.route(kBrand + "apple.js", Reply::text("export const hex = \"000000\";\n\"mono\": `<svg a/>`"));
    EXPECT_EQ(resolve(make_symbol("NASDAQ:AAPL", "Apple Inc.", core::AssetClass::Stock)),
              std::optional<std::string>("mark\n000000\nmono\n<svg a/>"));
    std::ifstream in(dir / std::string(kCatalogueFile));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "apple\nzeta");
    resolve(make_symbol("NASDAQ:AAPL", "Apple Inc.", core::AssetClass::Stock));
    std::size_t listings = 0;
    // Only listing requests are counted, since the second resolve may fetch the brand script
    // again.
    for (const auto& p : paths()) listings += p.starts_with("/v1/") ? 1 : 0;
    EXPECT_EQ(listings, 1u);
}

TEST_F(LogoResolveFixture, TickerLogoService) {
    slugs("unrelated");
    // BSE tickers are asked for with a ".BO" suffix, while NYSE ones keep the exchange as a
    // prefix. The fill colour moves from the picture to the document's second line.
    server.route("/ticker/RELIANCE.BO.svg", Reply::text("<svg viewBox=\"0 0 24 24\" fill=\"#123456\"></svg>"));
    EXPECT_EQ(resolve(make_symbol("BSE:RELIANCE", "Reliance", core::AssetClass::Stock)),
              std::optional<std::string>("mark\n123456\nmono\n<svg viewBox=\"0 0 24 24\"></svg>"));
    EXPECT_EQ(server.requests().back().query(), "fallback=none");
    // A 404 settles the question, whereas the 503 below leaves it undecided.
    server.route("/ticker/NYSE:GONE.svg", Reply::status_only(404));
    EXPECT_EQ(resolve(make_symbol("NYSE:GONE", "Gone", core::AssetClass::Stock)), std::nullopt);
    server.route("/ticker/NYSE:BUSY.svg", Reply::status_only(503));
    EXPECT_EQ(resolve(make_symbol("NYSE:BUSY", "Busy", core::AssetClass::Stock)), std::optional<std::string>(""));
    // The catalogue holds only "unrelated", so the brand step makes no request either and the
    // count must not move.
    const std::size_t before = server.request_count();
    EXPECT_EQ(resolve(make_symbol("NSE:M&M", "Mahindra", core::AssetClass::Stock)), std::nullopt);
    EXPECT_EQ(resolve(make_symbol("LSE:VOD", "Vodafone", core::AssetClass::Stock)), std::nullopt);
    EXPECT_EQ(server.request_count(), before);  // neither is sent to the service
}

// The workers: local answers first, network answers cached by the rules.
struct LogoWorkersFixture : LogoResolveFixture {
    // Cached files get real modification times, so the clock has to start at the real time for
    // their ages to make sense.
    base::ManualClock clock{base::system_clock().now_ms()};
    std::optional<base::Receiver<std::pair<std::string, bool>>> answers;

    std::unique_ptr<LogoWorkers> start(bool demo) {
        // Answers travel through a channel so that the test can wait for each one with a time
        // limit instead of sharing state with the workers.
        auto [tx, rx] = base::make_channel<std::pair<std::string, bool>>();
        answers = std::move(rx);
        LogoWorkerConfig config;
        config.folder = dir / "logos";
        config.demo = demo;
        config.hosts = hosts;
        config.clock = &clock;
        // Any document renders to a one-pixel image, so the flag in an answer tells whether a
        // document was found, not whether it was drawable.
        config.render = [](std::string_view) { return std::optional<LogoRaster>(LogoRaster{1, 1, {1, 2, 3, 4}}); };
        config.builtin = [](std::string_view key) -> std::optional<std::string> {
            if (key == "co-nse-reliance") return std::string("square\n<svg/>");
            return std::nullopt;
        };
        config.deliver = [tx = std::move(tx)](std::string key, std::optional<LogoRaster> image) mutable {
            tx.send({std::move(key), image.has_value()});
        };
        return std::make_unique<LogoWorkers>(std::move(config));
    }
    // A lost answer becomes a test failure and an empty pair instead of an endless wait.
    std::pair<std::string, bool> next() {
        std::optional<std::pair<std::string, bool>> got;
        if (answers->recv_for(test::kHangDeadline, got) != base::RecvStatus::Value || !got) {
            ADD_FAILURE() << "no logo answer within the hang deadline";
            return {};
        }
        return *got;
    }
};

TEST_F(LogoWorkersFixture, LocalAnswersNeedNoNetwork) {
    auto workers = start(false);
    ASSERT_TRUE(write_cached_logo(dir / "logos", "co-nyse-x", ""));
    ASSERT_TRUE(write_cached_logo(dir / "logos", "co-nyse-y", "square\n<svg/>"));
    // The only built-in logo is stored under "co-nse-reliance", so the workers must also try the
    // NSE form of a BSE key.
    workers->submit({"co-bse-reliance", make_symbol("BSE:RELIANCE", "", core::AssetClass::Stock)});
    EXPECT_EQ(next(), std::make_pair(std::string("co-bse-reliance"), true));
    // An empty cache file is an answer in itself: no image, and no search.
    workers->submit({"co-nyse-x", make_symbol("NYSE:X", "", core::AssetClass::Stock)});
    EXPECT_EQ(next(), std::make_pair(std::string("co-nyse-x"), false));
    workers->submit({"co-nyse-y", make_symbol("NYSE:Y", "", core::AssetClass::Stock)});
    EXPECT_EQ(next(), std::make_pair(std::string("co-nyse-y"), true));
    // The store refuses a key that would name a file outside its folder.
    workers->submit({"../../escape", make_symbol("NYSE:E", "", core::AssetClass::Stock)});
    EXPECT_EQ(next(), std::make_pair(std::string("../../escape"), false));
    EXPECT_EQ(paths(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(dir / "escape.v3.logo"));
}

TEST_F(LogoWorkersFixture, DemoFetchesNothing) {
    auto workers = start(true);
    workers->submit({"co-nyse-z", make_symbol("NYSE:Z", "Z", core::AssetClass::Stock)});
    EXPECT_EQ(next(), std::make_pair(std::string("co-nyse-z"), false));
    EXPECT_EQ(server.request_count(), 0u);
    // Demo mode leaves no marker behind; otherwise a later normal run would take this as a known
    // "no logo".
    EXPECT_FALSE(fs::exists(dir / "logos" / "co-nyse-z.v3.logo"));
}

TEST_F(LogoWorkersFixture, NetworkAnswersAreCachedByTheRules) {
    // The hosts are copied into the configuration by start(), so they must be set before it.
    hosts.cdn_bases = {dead_base(), dead_base()};
    slugs("solana");
    // The workers keep their catalogue in their own folder, and copy_file does not create a
    // missing parent.
    fs::create_directories(dir / "logos");
    fs::copy_file(dir / std::string(kCatalogueFile), dir / "logos" / std::string(kCatalogueFile));
    server.route("/ticker/NYSE:GONE.svg", Reply::status_only(404));
    auto workers = start(false);
    workers->submit({"coin-sol", make_symbol("X:SOLUSDT", "Solana", core::AssetClass::Crypto)});
    EXPECT_EQ(next(), std::make_pair(std::string("coin-sol"), false));
    EXPECT_FALSE(fs::exists(dir / "logos" / "coin-sol.v3.logo"));  // an outage is not cached
    workers->submit({"co-nyse-gone", make_symbol("NYSE:GONE", "Gone", core::AssetClass::Stock)});
    EXPECT_EQ(next(), std::make_pair(std::string("co-nyse-gone"), false));
    // The check runs as soon as the answer arrives, so the worker has to write the file before it
    // delivers. Zero bytes is the stored form of "no logo".
    EXPECT_TRUE(fs::exists(dir / "logos" / "co-nyse-gone.v3.logo"));
    EXPECT_EQ(fs::file_size(dir / "logos" / "co-nyse-gone.v3.logo"), 0u);
}

}  // namespace
}  // namespace orv::data
