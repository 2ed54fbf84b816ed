/*
 * Compares a quick JSON reader with the nlohmann library, which handles the texts the quick one
 * leaves alone. Each text is read directly by the quick reader, to see whether it takes it, and
 * through the public entry point, whose tree or message must equal the library's. Random numbers
 * are then compared bit by bit. The last test steps through budgets one by one to show that both
 * ways refuse a tree at the same size.
 */
#include "data/reply_tree.hpp"
#include "data/reply_json.hpp"

#include <gtest/gtest.h>
#include "data/json.hpp"

#include <bit>
#include <cstdint>
#include <random>
#include <string>

namespace orv::data {
namespace {

using nlohmann::json;

// Converting -1 gives the largest size_t, so the budget plays no part in the tests that use it.
constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);

// The library's reading of `text`: its tree, or its message.
std::string library_reading(std::string_view text) {
    try {
        return json::parse(text).dump();
    } catch (const json::exception& e) {
        // The prefix keeps a message from passing for a tree, as no dumped JSON starts with the
        // letter e.
        return std::string("error: ") + e.what();
    }
}

// Goes through the public entry point, so it covers the quick reader and the fallback together;
// the tests call quick_tree themselves when they need to know which one answered.
std::string reply_reading(std::string_view text) {
    auto tree = parse_reply_json(text, kNoLimit);
    return tree ? tree->dump() : "error: " + tree.error();
}

// Every double and integer kept to its bit, where dump() could round them alike.
bool same_tree(const json& a, const json& b) {
    // The library's == treats 1 and 1.0 as equal across number types, so the types are compared
    // first.
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case json::value_t::number_float:
            // Comparing bits tells -0.0 from 0.0, which == on doubles calls equal.
            return std::bit_cast<std::uint64_t>(a.get<double>()) == std::bit_cast<std::uint64_t>(b.get<double>());
        case json::value_t::array:
            if (a.size() != b.size()) return false;
            for (std::size_t i = 0; i < a.size(); ++i)
                if (!same_tree(a[i], b[i])) return false;
            return true;
        case json::value_t::object:
            if (a.size() != b.size()) return false;
            // Library objects iterate in key order, so equal objects can be walked in step. The
            // sizes were compared above, so the second iterator can't run past its end.
            for (auto it = a.begin(), jt = b.begin(); it != a.end(); ++it, ++jt)
                if (it.key() != jt.key() || !same_tree(*it, *jt)) return false;
            return true;
        default: return a == b;
    }
}

TEST(ReplyTree, QuickTreesAreTheLibrarysAndTheRestIsLeftToIt) {
    struct Case {
        std::string text;
        bool quick;  // whether the quick reader builds it itself
    };
    // Valid JSON that the library reads; its 600 levels alone make the quick reader leave it.
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    // A false here doesn't mean the text is bad: the deep nesting and the byte order mark are
    // valid and still yield a tree by way of the library. The rest of the false rows must end in
    // the library's own message.
    const Case cases[] = {
        {R"({"chart":{"result":[{"timestamp":[1717000000,1717000060],"open":[180.25,null,1.5e3]}],"error":null}})",
         true},
        {R"( { "a" : [ 1 , -2 , 0 , -0 , true , false , null , "" , { } , [ ] ] } )", true},
        {"\t\r\n[1]\n", true},
        {R"({"k":1,"k":"second","k":{"x":[2]}})", true},  // the last of a repeated key stays
        {R"({"b":1,"a":2})", true},
        {R"(["a text longer than fifteen bytes","\u00e9\n\"\\","caf)"
         "\xc3\xa9"
         R"("])",
         true},
        {"123456789012345678", true},
        {"1234567890123456789", true},
        {"18446744073709551615", true},
        {"18446744073709551616", true},  // past 64 bits: a double, as the library reads it
        {"-9223372036854775808", true},
        {"-9223372036854775809", true},
        {"[0.1,-0.0,0.0,1e-320,2.2250738585072014e-308,4.9e-324,1.7976931348623157e308,1E+2,1e-2]", true},
        {"[123.456e-7,0.30000000000000004,9007199254740993.0,1e22,1e23]", true},
        {deep, false},
        {"\xef\xbb\xbf{}", false},  // a byte order mark
        {"1e400", false},
        {"[-1e400]", false},
        {"", false},
        {"   ", false},
        {"<html>", false},
        {R"({"a":)", false},
        {"[1,]", false},
        {"[,1]", false},
        {"{,}", false},
        {"{} x", false},
        {"[01]", false},
        {"[1.]", false},
        {"[.5]", false},
        {"[1e]", false},
        {"[+1]", false},
        {"[1-2]", false},
        {"[1.5.3]", false},
        {"[-]", false},
        {"[tru]", false},
        {"[truex]", false},
        {"[nul]", false},
        {R"({"a" 1})", false},
        {R"({"a":1,})", false},
        {R"({a:1})", false},
        {R"(["tab	in text"])", false},
        {R"(["\x"])", false},
        {R"(["\u12"])", false},
        {"[\"bad \xff byte\"]", false},
        {"[\"cut", false},
        {"[\"cut\\", false},
        {"[1] // comment", false},
        {std::string("[1,\0]", 5), false},
        {"[1]]", false},
        {"{\"a\":[}", false},
    };
    for (const Case& c : cases) {
        auto quick = reply_tree::quick_tree(c.text, kNoLimit);
        EXPECT_EQ(quick.has_value(), c.quick) << c.text;
        EXPECT_EQ(reply_reading(c.text), library_reading(c.text)) << c.text;
        // Equal dumps aren't enough for a quick tree, so its number types and bits are checked as
        // well.
        if (quick) {
            EXPECT_TRUE(same_tree(*quick, json::parse(c.text))) << c.text;
        }
    }
}

TEST(ReplyTree, NumbersReadToTheBitAsTheLibraryReadsThem) {
    // The fixed seed makes the same numbers on each run, so a failing index can be looked up
    // again.
    std::mt19937_64 random(20'261'227);
    std::string text = "[";
    for (int i = 0; i < 100'000; ++i) {
        if (i) text += ',';
        if (random() % 2) text += '-';
        const int whole = int(random() % 20);
        // With whole above 0 the first part is 1 to 10, so no number gets a leading zero, which
        // JSON forbids. A whole of 19 and a first part of 10 make 20 digits, beyond 64 bits.
        text += std::to_string(random() % 10 + (whole ? 1 : 0));
        for (int d = 1; d < whole; ++d) text += char('0' + random() % 10);
        if (random() % 4 != 0) {
            text += '.';
            const int frac = 1 + int(random() % 20);
            for (int d = 0; d < frac; ++d) text += char('0' + random() % 10);
        }
        // Exponents run from -340 to 279. With at most 20 digits before the point the largest
        // value stays near 1e299, within a double, so no number is left to the library for
        // overflow; the low end reaches subnormals and zero.
        if (random() % 3 == 0) text += "e" + std::to_string(int(random() % 620) - 340);
    }
    text += "]";
    auto quick = reply_tree::quick_tree(text, kNoLimit);
    ASSERT_TRUE(quick);
    const json library = json::parse(text);
    ASSERT_EQ(quick->size(), library.size());
    for (std::size_t i = 0; i < library.size(); ++i)
        ASSERT_TRUE(same_tree((*quick)[i], library[i])) << i << ": " << library[i].dump();
}

// What the reply reader made of a text: its tree, a refusal for size, or an
// error (whose position a leading byte order mark would shift).
std::string outcome(const std::expected<json, std::string>& got) {
    if (got) return got->dump();
    return got.error() == kReplyTooLarge ? "too large" : "malformed";
}

TEST(ReplyTree, TheBudgetDecidesAsTheLibraryTreesBudget) {
    // A byte order mark, which the library skips, leaves a text to its reader
    // alone: every budget gives the same outcome both ways, including texts
    // that turn malformed after the point where the budget runs out.
    const char* texts[] = {
        R"({"symbols":[{"s":"a text longer than fifteen"},[1,2,3],{}],"n":null})",
        R"([[1,2],{"k":"v"},"a string of some length",true])",
        R"({"a":[1,2,3,x]})",
        R"({"a":[{},{},"long enough to cost its bytes"}})",
        R"([1,2 3])",
        R"({"key that is longer than fifteen" 1})",
    };
    for (const char* text : texts) {
        const std::string marked = "\xef\xbb\xbf" + std::string(text);
        // The comparison below rests on the marked text going to the library's reader, so this is
        // made sure of first.
        ASSERT_FALSE(reply_tree::quick_tree(marked, kNoLimit));
        for (std::size_t budget = 0; budget < 1000; ++budget) {
            EXPECT_EQ(outcome(parse_reply_json(text, budget)), outcome(parse_reply_json(marked, budget)))
                << text << " within " << budget;
        }
    }
    const std::string text = texts[0];
    // Searches for the smallest budget that holds the tree. The quick reader must accept exactly
    // that one and refuse one less.
    std::size_t fits = 0;
    while (!parse_reply_json(text, fits)) ++fits;
    EXPECT_TRUE(reply_tree::quick_tree(text, fits));
    auto refused = reply_tree::quick_tree(text, fits - 1);
    ASSERT_FALSE(refused);
    // The reason matters: TooLarge is a final refusal for size, apart from a text the quick reader
    // merely leaves to the library.
    EXPECT_EQ(refused.error(), reply_tree::QuickMiss::TooLarge);
}

}  // namespace
}  // namespace orv::data
