/*
 * Checks symbol arithmetic such as AAPL/MSFT from raw text to resolved symbol. Text is cut into
 * tokens, and tokens become a tree plus a list of distinct symbols. The tree is then evaluated
 * against numbers, printed back as text or turned into a symbol with an id, a description and a
 * time zone. The tree and its symbol list belong together: evaluation takes one value per listed
 * symbol, and printing needs the list for the names. Most tests are tables of input and expected
 * result, so a new rule usually means a new row.
 */
#include "data/expr.hpp"

#include "core/catalogues.hpp"
#include "core/symbol_text.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace orv::data {
namespace {

using K = ExpressionToken::Kind;

// Flattens the tokens into one string so that a table row can state them. Numbers keep the first
// five characters of std::to_string, so 2.5 shows as 2.500 and digits beyond the third decimal of
// a small number would not be compared. A refused text gives FAIL, while blank text gives an empty
// string, because it tokenizes successfully into nothing.
std::string kinds(std::string_view text) {
    auto toks = tokenize_expression(text);
    if (!toks) return "FAIL";
    std::string out;
    for (auto& t : *toks) {
        if (!out.empty()) out += ' ';
        switch (t.kind) {
            case K::Number: out += "N(" + std::to_string(t.number).substr(0, 5) + ")"; break;
            case K::Symbol: out += "S(" + t.text + ")"; break;
            case K::Operator: out += t.op; break;
            case K::OpenParen: out += '('; break;
            case K::CloseParen: out += ')'; break;
        }
    }
    return out;
}

TEST(Expression, Tokens) {
    // A hyphen with no space on either side stays inside the symbol, and a space on one side is
    // enough to make it a minus. Unquoted symbols come out in upper case; quoted ones keep their
    // case, spaces and operators, and a doubled quote inside stands for one quote. In 1e+3*X the
    // plus splits the text, so 1E becomes a symbol, whereas 1e-3 is read as a number.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"BRK-B", "S(BRK-B)"},
        {"AAPL-MSFT", "S(AAPL-MSFT)"},
        {"AAPL - MSFT", "S(AAPL) - S(MSFT)"},
        {"AAPL -MSFT", "S(AAPL) - S(MSFT)"},
        {"AAPL- MSFT", "S(AAPL) - S(MSFT)"},
        {"nasdaq:aapl", "S(NASDAQ:AAPL)"},
        {"2.5*btcusdt", "N(2.500) * S(BTCUSDT)"},
        {"1e-3*X", "N(0.001) * S(X)"},
        {"1e+3*X", "S(1E) + N(3.000) * S(X)"},
        {"-AAPL", "- S(AAPL)"},
        {"\u00a0(A)\u3000", "( S(A) )"},
        {"A,B", "FAIL"},
        {"A;B", "FAIL"},
        {"A%", "FAIL"},
        {"\u00c9T", "FAIL"},
        {"  ", ""},
        {"2*\"NSE:M&M\"", "N(2.000) * S(NSE:M&M)"},
        {"\"A/B (x)\" + c", "S(A/B (x)) + S(C)"},
        {"\"say \"\"hi\"\"\"", "S(say \"hi\")"},
        {"\"open", "FAIL"},
        {"\"\"", "FAIL"},
    };
    for (auto& c : cases) EXPECT_EQ(kinds(c.in), c.out) << c.in;
}

TEST(Expression, ParseAcceptsAndRefuses) {
    // An expression needs at least one symbol, so 1+2 is refused. Nesting is accepted at 63 levels
    // and refused at 64, for parentheses and for leading minus signs alike. A leading plus is
    // refused although a leading minus is allowed.
    struct Case {
        std::string in;
        bool ok;
    } cases[] = {
        {"+AAPL", false},
        {"AAPL+", false},
        {"(AAPL", false},
        {"AAPL)", false},
        {"AAPL MSFT", false},
        {"1+2", false},
        {"  ", false},
        {"-AAPL", true},
        {"(AAPL)", true},
        {"--AAPL", true},
        {"2*-AAPL", true},
        {"inf*X", true},
        {"NAN*X", true},
        {std::string(63, '(') + "A" + std::string(63, ')'), true},
        {std::string(64, '(') + "A" + std::string(64, ')'), false},
        {std::string(63, '-') + "A", true},
        {std::string(64, '-') + "A", false},
    };
    for (auto& c : cases) EXPECT_EQ(parse_expression(c.in).has_value(), c.ok) << c.in;

    // A repeated symbol is listed once, so both places in the tree read the same value.
    auto same = parse_expression("AAPL + AAPL");
    ASSERT_TRUE(same);
    EXPECT_EQ(same->symbols.size(), 1u);
}

TEST(Expression, TokenLimitAndLongSums) {
    // 2,000 symbols joined by 1,999 plus signs make 3,999 tokens, which parse. Adding +X+Y brings
    // four more and goes over the limit. The sum also shows that the nesting limit does not count
    // a long chain of additions.
    std::string sum = "S0";
    for (int i = 1; i < 2000; ++i) sum += "+S" + std::to_string(i);  // 3,999 tokens
    auto p = parse_expression(sum);
    ASSERT_TRUE(p);
    std::vector<double> ones(2000, 1.0);
    EXPECT_EQ(eval_expression(p->root, ones), 2000.0);
    EXPECT_FALSE(parse_expression(sum + "+X+Y"));  // 4,003 tokens
}

TEST(Expression, Evaluation) {
    // Values are given in the order in which the symbols first appear. Division by zero gives NaN
    // rather than infinity, even for 0/0 or a negated zero. A NaN operand passes through, and a
    // list too short for the symbols, as in A+B with one value, also gives NaN.
    struct Case {
        const char* in;
        std::vector<double> v;
        double out;
    } cases[] = {
        {"A/B", {6, 3}, 2},     {"A - B - C", {10, 3, 2}, 5},
        {"-A*B", {2, 3}, -6},   {"A/0", {1}, NAN},
        {"A/-0", {1}, NAN},     {"0/A", {0}, NAN},
        {"A/B", {1, NAN}, NAN}, {"A+B", {1}, NAN},
        {"2*(A+B)", {1, 2}, 6},
    };
    for (auto& c : cases) {
        auto p = parse_expression(c.in);
        ASSERT_TRUE(p) << c.in;
        double got = eval_expression(p->root, c.v);
        // NaN never compares equal to itself, so an expected NaN needs its own check.
        if (std::isnan(c.out)) EXPECT_TRUE(std::isnan(got)) << c.in;
        else EXPECT_EQ(got, c.out) << c.in;
    }
    EXPECT_TRUE(std::isnan(eval_expression(parse_expression("0/A")->root, std::vector<double>{0.0})));
}

TEST(Expression, Printing) {
    // Parentheses are printed only where dropping them would change the arithmetic. To the right
    // of a plus or a times they go, so A*(B/C) prints as A*B/C; to the right of a minus or a
    // divide they stay. Large numbers are written out in full, without an exponent.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"(A + B)*(C - D)", "(A + B)*(C - D)"},
        {"A - (B - C)", "A - (B - C)"},
        {"A + (B + C)", "A + B + C"},
        {"-(A + B)", "-(A + B)"},
        {"-A*B", "-A*B"},
        {"2*A", "2*A"},
        {"A + (B - C)", "A + B - C"},
        {"A*(B/C)", "A*B/C"},
        {"A - (B + C)", "A - (B + C)"},
        {"A/(B*C)", "A/(B*C)"},
        {"A/(B/C)", "A/(B/C)"},
        {"1e20*A", "100000000000000000000*A"},
        {"0.5*A", "0.5*A"},
    };
    for (auto& c : cases) {
        auto p = parse_expression(c.in);
        ASSERT_TRUE(p) << c.in;
        EXPECT_EQ(format_expression_tree(p->root, p->symbols, ExpressionStyle::Id), c.out) << c.in;
    }
}

// A term without an exchange is first looked up among the known symbols, then recognised as a
// crypto pair, and otherwise given the YAHOO prefix. USDT and BTC alone are not pairs, since
// nothing stands before the quote currency, while WBTC is read as one.
TEST(Expression, TermsZonesAndResolving) {
    std::vector<core::Symbol> known(1);
    known[0].id = "NASDAQ:AAPL";
    known[0].timezone = "America/New_York";
    struct Case {
        const char* term;
        const char* out;
    } terms[] = {
        {"AAPL", "NASDAQ:AAPL"},          {"BTCUSDT", "BINANCE:BTCUSDT"}, {"ETHBTC", "BINANCE:ETHBTC"},
        {"WBTC", "BINANCE:WBTC"},         {"USDT", "YAHOO:USDT"},         {"BTC", "YAHOO:BTC"},
        {"NSE:RELIANCE", "NSE:RELIANCE"},
    };
    for (auto& c : terms) EXPECT_EQ(format_expression_term(c.term, known), c.out);
    EXPECT_EQ(format_expression_term("AAPL", {}), "YAHOO:AAPL");

    auto r = resolve_symbol_expression("btcusdt/ethusdt", {});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->id, "BINANCE:BTCUSDT/BINANCE:ETHUSDT");
    EXPECT_EQ(r->description, "BTCUSDT/ETHUSDT");
    EXPECT_EQ(r->kind, core::AssetClass::Index);
    EXPECT_EQ(r->tick_size, 0.000001);
    EXPECT_EQ(r->timezone, "UTC");
    // Both stocks trade in New York, so the expression takes that zone; the crypto ratio above
    // gets UTC.
    EXPECT_EQ(resolve_symbol_expression("nasdaq:aapl - nasdaq:msft", {})->timezone, "America/New_York");

    // The zone follows from the exchange prefix, matched with its case, so nasdaq:AAPL falls back
    // to UTC. A bare NSE still counts as the exchange.
    struct Zone {
        const char* id;
        const char* zone;
    } zones[] = {
        {"NASDAQ:AAPL", "America/New_York"},
        {"NYSE:IBM", "America/New_York"},
        {"AMEX:SPY", "America/New_York"},
        {"NSE:RELIANCE", "Asia/Kolkata"},
        {"BSE:500325", "Asia/Kolkata"},
        {"NSE", "Asia/Kolkata"},
        {"nasdaq:AAPL", "UTC"},
        {"BINANCE:BTCUSDT", "UTC"},
        {"AAPL", "UTC"},
        {"", "UTC"},
    };
    for (auto& z : zones) EXPECT_EQ(core::exchange_time_zone(z.id), z.zone) << z.id;

    for (auto [id, perpetual] : {std::pair{"BINANCE:BTCUSDT.P", true},
                                 {".P", true},
                                 {"BINANCE:BTCUSDT", false},
                                 {"P", false},
                                 {"BINANCE:.p", false}})
        EXPECT_EQ(core::is_perpetual_ticker(id), perpetual) << id;

    // This test is looser than parsing: AAPL/ counts as an expression although it is incomplete,
    // while a lone number, a plain ticker or a stray closing parenthesis does not.
    for (auto t : {"-AAPL", "(AAPL)", "AAPL/MSFT", "AAPL/"}) EXPECT_TRUE(is_symbol_expression(t)) << t;
    for (auto t : {"AAPL", "1.5", "AAPL)", "A,B"}) EXPECT_FALSE(is_symbol_expression(t)) << t;
}

}  // namespace
}  // namespace orv::data
