/*
 * Covers the lookup tables and text parsers behind the logo search, with no network or files
 * involved. Currency codes and index ids map to flags, tickers and company names map to candidate
 * slugs, and fetched modules or pictures become one document format. That format starts with a
 * kind line; marks then carry a colour line, which may be empty, and a variant line before the
 * picture. Input that does not fit gives an empty result instead of an error.
 */
#include "data/logos/flag_codes.hpp"
#include "data/logos/logo_catalogue.hpp"
#include "data/logos/logo_resolve.hpp"

#include <gtest/gtest.h>

namespace orv::data {
namespace {

// Matching is case-sensitive. Two codes may share a flag, as CNH and CNY do, while metals and
// stablecoins have none.
TEST(LogoFlags, CurrencyCodes) {
    struct Case {
        std::string_view currency;
        std::optional<std::string_view> flag;
    } const cases[] = {
        {"USD", "us"},         {"EUR", "eu"},         {"CNH", "cn"},          {"CNY", "cn"},      {"NGN", "ng"},
        {"usd", std::nullopt}, {"XAU", std::nullopt}, {"USDT", std::nullopt}, {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(currency_flag_code(c.currency), c.flag) << c.currency;
}

// The whole id must match: "US10" is not "US10Y", and a trailing space or lower case is enough to
// miss.
TEST(LogoFlags, IndexIds) {
    struct Case {
        std::string_view id;
        std::optional<std::string_view> flag;
    } const cases[] = {
        {"TVC:UKX", "gb"},         {"TVC:US10Y", "us"},          {"TVC:US10", std::nullopt},
        {"SSE:000001", "cn"},      {"SSE:000300", std::nullopt}, {"TVC:UKX ", std::nullopt},
        {"BMFBOVESPA:IBOV", "br"}, {"tvc:ukx", std::nullopt},    {"XETR:DAX", "de"},
        {"TVC:US03MY", "us"},
    };
    for (const Case& c : cases) EXPECT_EQ(index_flag_code(c.id), c.flag) << c.id;
}

TEST(LogoSlugs, CandidatesFollowAliasThenStems) {
    // "The" and "Company" drop out, leaving the stems "coca-cola" and "coca". Each gives its bare
    // form and four suffixed ones, 2 * 5 = 10, with the longer stem first.
    const std::vector<std::string> coke = brand_mark_candidates("KO", "The Coca-Cola Company");
    const std::vector<std::string> want = {
        "coca-cola", "coca-cola-limited", "coca-cola-inc", "coca-cola-corporation", "coca-cola-group",
        "coca",      "coca-limited",      "coca-inc",      "coca-corporation",      "coca-group"};
    EXPECT_EQ(coke, want);
    // A ticker alias goes ahead of anything built from the name.
    EXPECT_EQ(brand_mark_candidates("GOOGL", "Alphabet Inc.").front(), "google");
    EXPECT_EQ(brand_mark_candidates("JNJ", "Johnson & Johnson").front(), "johnson-and-johnson");
    // A lone generic word or a two-letter name is too weak to guess from, yet the BRK.B alias
    // below still works beside such a name.
    EXPECT_TRUE(brand_mark_candidates("X", "Bank").empty());
    EXPECT_TRUE(brand_mark_candidates("X", "Ab").empty());
    EXPECT_EQ(brand_mark_candidates("BRK.B", "Bank").front(), "berkshire-hathaway");
}

TEST(LogoSlugs, NameWordsDropNoiseAndKeepFour) {
    EXPECT_EQ(logo_name_words("apple inc."), std::vector<std::string>{"apple"});
    // Only the first four words are kept; when all are noise, the list is empty.
    EXPECT_EQ(logo_name_words("a b c d e f"), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(logo_name_words("the ltd holdings"), std::vector<std::string>{});
}

TEST(LogoSlugs, ListingGivesSlugsOfDistScripts) {
    // A slug is what stands between "/dist/" and ".js", so subfolders stay in it. The index
    // script, other folders or endings, and malformed entries are skipped one by one without
    // rejecting the list.
    const std::string listing = R"({"files":[{"name":"/dist/apple.js"},{"name":"/dist/index.js"},
        {"name":"/dist/sub/x.js"},{"name":"/lib/a.js"},{"name":"/dist/b.mjs"},{"name":7},"x"]})";
    EXPECT_EQ(catalogue_slugs_from_listing(listing), (std::vector<std::string>{"apple", "sub/x"}));
    EXPECT_TRUE(catalogue_slugs_from_listing(R"({"files":{}})").empty());
    EXPECT_TRUE(catalogue_slugs_from_listing("not json").empty());
}

TEST(LogoDocuments, TextAfterMarker) {
    // The text ends where the marker's last character next appears: a backtick here, and the
    // second "M" in the case below.
    EXPECT_EQ(text_after_marker("a=`x`b=`y`", "=`"), std::optional<std::string>("x"));
    EXPECT_EQ(text_after_marker("M1M2", "M"), std::optional<std::string>("1"));
    EXPECT_EQ(text_after_marker("abc", "z"), std::nullopt);
}

TEST(LogoDocuments, TokenModuleLiteral) {
    // Escapes inside the literal are decoded, so the result holds a real line break and plain
    // quotes.
    EXPECT_EQ(token_module_svg("const a = \"<svg>\\n\\\"a\\\"</svg>\";"),
              std::optional<std::string>("<svg>\n\"a\"</svg>"));
    // The literal must follow the equals sign; a quoted picture later in the text does not count.
    EXPECT_EQ(token_module_svg("const x = 5; '<svg/>'"), std::nullopt);
    EXPECT_EQ(token_module_svg("x = 'no picture'"), std::nullopt);
    EXPECT_EQ(token_module_svg("x = '<svg"), std::nullopt);
    EXPECT_EQ(token_module_svg("no equals"), std::nullopt);
}

TEST(LogoDocuments, BrandMarkModule) {
    // The mono variant comes with the exported colour; a module with only a plain svg gives
    // "default" and an empty colour line.
    const std::string mono = "export const hex = \"0066A6\";\nconst v = {\"mono\": `<svg m/>`, \"x\": 1};";
    EXPECT_EQ(brand_mark_document(mono), std::optional<std::string>("mark\n0066A6\nmono\n<svg m/>"));
    EXPECT_EQ(brand_mark_document("export const svg = `<svg d/>`;"),
              std::optional<std::string>("mark\n\ndefault\n<svg d/>"));
    EXPECT_EQ(brand_mark_document("export const hex = \"fff\";"), std::nullopt);
}

TEST(LogoDocuments, ServiceSvg) {
    // The root and the path share one six-digit fill, so it becomes the document's colour and both
    // attributes go, along with the XML prologue.
    const std::string mono =
        "<?xml version=\"1.0\"?><svg viewBox=\"0 0 24 24\" fill=\"#A1B2C3\"><path fill=\"#A1B2C3\" d=\"M0\"/></svg>";
    EXPECT_EQ(logo_document_from_svg(mono),
              std::optional<std::string>("mark\nA1B2C3\nmono\n<svg viewBox=\"0 0 24 24\"><path d=\"M0\"/></svg>"));
    // A three-digit colour is not lifted out, and the picture passes through unchanged.
    const std::string three = "<svg viewBox=\"0 0 24 24\" fill=\"#ABC\"></svg>";
    EXPECT_EQ(logo_document_from_svg(three), "mark\n\ndefault\n" + three);
    // An embedded PNG is passed on still in base64.
    EXPECT_EQ(logo_document_from_svg("<svg><image href=\"data:image/png;base64,QUJD\"/></svg>"),
              std::optional<std::string>("image\nmark\nQUJD"));
    EXPECT_EQ(logo_document_from_svg("<html></html>"), std::nullopt);
    EXPECT_EQ(logo_document_from_svg("<svg"), std::nullopt);
}

}  // namespace
}  // namespace orv::data
