/*
 * Checks the Pine parser through text: each source is parsed, its statements are written back in a
 * compact prefix form, and that string is compared with the expected one. One equality therefore
 * covers tree shape, line numbers and error wording, and a table can mix sources that parse with
 * sources that fail. Further tests cover the nesting limit, how tokens are worded and the copying
 * of statements. Nothing is compiled or run, so the names in the sources need not exist and their
 * types need not agree.
 */
#include <gtest/gtest.h>

#include "pine/parser.hpp"

namespace orv::pine {
namespace {

// Statements joined by " ; " with their line numbers, or the error text.
std::string parse(std::string_view src) {
    auto r = parse_syntax_tree(src);
    // A failure comes back as a string too, so a test compares it like any result. The "error "
    // prefix can't be mistaken for a parsed statement, since those begin with a line number.
    if (!r) return "error " + pine_error_fmt(r.error());
    std::string out;
    for (const auto& s : *r) {
        if (!out.empty()) out += " ; ";
        out += std::to_string(s.line) + ": " + ast_to_string(s);
    }
    return out;
}

struct ParseCase {
    const char* src;
    // The whole output of parse, compared exactly: every statement with its line, or "error " and
    // the full message.
    const char* want;
};

// Brackets in the expected text show what binds to what: a - b - c groups to the left, a chained
// ?: to the right, not takes in a whole comparison, and -x[1] negates the past value. A trailing f
// marks a float, and a colour written without an alpha gets FF.
TEST(PineParser, Expressions) {
    const ParseCase cases[] = {
        {"1 + 2 * 3", "1: (+ 1 (* 2 3))"},
        {"a - b - c", "1: (- (- a b) c)"},
        {"a or b and c", "1: (or a (and b c))"},
        {"a or b ? x : y", "1: (? (or a b) x y)"},
        {"c1 ? 1 : c2 ? 2 : 3", "1: (? c1 1 (? c2 2 3))"},
        {"c ? 1", "error Line 1: Expected ':'."},
        {"not a and b", "1: (and (not a) b)"},
        {"not a == b", "1: (not (== a b))"},
        {"-x[1]", "1: (- (index x 1))"},
        {"+5", "1: 5"},
        {"-5", "1: (- 5)"},
        {"!!c", "1: (not (not c))"},
        {"close[1][2]", "1: (index (index close 1) 2)"},
        {"close[]", "error Line 1: Unexpected ']'."},
        {"array.new<float>(3)", "1: (call array.new<float> 3)"},
        {"map.new<string, int>()", "1: (call map.new<string,int>)"},
        {"a.new < b", "1: (< a.new b)"},
        {"f(x, y = 2, z)", "1: (call f x y=2 z)"},
        {"f(1,)", "error Line 1: Unexpected ')'."},
        {"f(1 2)", "error Line 1: Expected ','."},
        {"[1, 2, 3]", "1: [1 2 3]"},
        {"[]", "1: []"},
        {"[1 2]", "error Line 1: Expected ','."},
        {"x = (1 + 2", "error Line 1: Expected ')'."},
        {"x = ", "error Line 1: The line ends too early."},
        {"y = 1 + if c", "error Line 1: Put 'if' at the start of a line, with its body indented below."},
        {"na", "1: na"},
        {"na(x)", "1: (call na x)"},
        {"a.b.c", "1: a.b.c"},
        {"f().x", "1: (field (call f) x)"},
        {"arr.get(0)", "1: (call arr.get 0)"},
        {"f().get(0)", "1: (method (call f) get 0)"},
        {"(a + b).abs()", "1: (method (+ a b) abs)"},
        {"(a + b)[1]", "1: (index (+ a b) 1)"},
        {"ta.sma(close, 14)[1]", "1: (index (call ta.sma close 14) 1)"},
        {"x = 1.5 + 2e3 + #FF0000 + 'q'", "1: decl x = (+ (+ (+ 1.5f 2000f) #FF0000FF) \"q\")"},
        {"a == b != c", "1: (!= (== a b) c)"},
        {"a <= b", "1: (<= a b)"},
        {"x = 1 +", "error Line 1: The line ends too early."},
        {"x = 2.5 ]", "error Line 1: Unexpected ']' here."},
        {"x = 1 ) 2", "error Line 1: Unexpected ')' here."},
        {"x = y z", "error Line 1: Unexpected \"z\" here."},
        {"x = 3.0 3.0", "error Line 1: Unexpected 3 here."},
        {"x = 1 0.25", "error Line 1: Unexpected 0.25 here."},
        {"x = 1 #ff0000", "error Line 1: Unexpected #FF0000FF here."},
    };
    // The source is added to the message because all rows share this line. EXPECT rather than
    // ASSERT lets the rows after a failing one still run.
    for (const auto& c : cases) EXPECT_EQ(parse(c.src), c.want) << c.src;
}

TEST(PineParser, Statements) {
    const ParseCase cases[] = {
        {"x = 1, y = 2", "1: decl x = 1 ; 1: decl y = 2"},
        {"[a, b] = f()", "1: decl a b = (call f)"},
        {"[a, b]", "1: [a b]"},
        {"var [a, b]", "error Line 1: Expected '=' after the names."},
        {"float[] xs = na", "1: decl <array<float>> xs = na"},
        {"series float s = close", "1: decl <float> s = close"},
        {"var int n = 0", "1: decl var <int> n = 0"},
        {"varip x = 0", "1: decl varip x = 0"},
        {"map<string, float> m = map.new<string, float>()",
         "1: decl <map<string,float>> m = (call map.new<string,float>)"},
        {"obj.count += 1", "1: assign obj.count += 1"},
        {"obj.count = 1", "error Line 1: Unexpected '=' here."},
        {"float x", "error Line 1: Expected a name and '=' here."},
        {"var x := 1", "error Line 1: Expected a name and '=' here."},
        {"f(x) => x * 2", "1: func f(x) {(* x 2)}"},
        {"f(x, y = 2) => x + y", "1: func f(x, y=2) {(+ x y)}"},
        {"f(x) =>\n    y = x\n    y * 2", "1: func f(x) {decl y = x; (* y 2)}"},
        {"method m(Point p) => p.x", "1: method m(<Point> p) {p.x}"},
        {"method m", "error Line 1: Expected a method definition: method name(Type this, \u2026) =>"},
        // `method` begins a declaration only before a name; elsewhere it is a name itself.
        {"string method = \"SMA\"", "1: decl <string> method = \"SMA\""},
        {"simple string method = input.string(\"EMA\")", "1: decl <string> method = (call input.string \"EMA\")"},
        {"method = 1", "1: decl method = 1"},
        {"method := method + 1", "1: assign method := (+ method 1)"},
        {"[method, len] = f()", "1: decl method len = (call f)"},
        {"f(src, method) => method == \"SMA\" ? src : 0", "1: func f(src, method) {(? (== method \"SMA\") src 0)}"},
        {"f(float src, simple string method = \"SMA\") => src",
         "1: func f(<float> src, <string> method=\"SMA\") {src}"},
        {"x = g(method = \"RMA\")", "1: decl x = (call g method=\"RMA\")"},
        {"for method = 0 to 2\n    x := method", "1: for method = 0 to 2 {assign x := method}"},
        {"method m(float method) => method", "1: method m(<float> method) {method}"},
        {"f(x 1) => x", "error Line 1: Expected ',' or ')' in the parameters."},
        {"f(x,) => x", "1: func f(x) {x}"},
        {"export f() => 1", "1: func f() {1}"},
        {"export", "error Line 1: The line ends too early."},
        {"import User/Tools/3 as t", "1: import User/Tools/3 as t"},
        {"import User/Tools/3", "1: import User/Tools/3 as Tools"},
        {"import foo", "1: import foo as lib"},
        {"import a/b as", "error Line 1: Expected a name after 'as'."},
        {"enum E\n    a\n    b = \"Bee\"", "1: enum E a:a b:Bee"},
        {"enum E\n    c = 3", "error Line 2: An enum member's title must be a string."},
        {"enum E\n    d e", "error Line 2: Expected one enum member per line: name or name = \"Title\"."},
        {"enum E\n    d = \"D\" x", "error Line 2: Expected one enum member per line: name or name = \"Title\"."},
        {"enum E", "error Line 1: An enum needs at least one member."},
        {"type Point\n    float x = 0\n    y\n    string label", "1: type Point x=0 y label"},
        {"type P\n    = 1", "error Line 2: Expected a field name."},
        {"for i = 0 to 10 by 2\n    x := i", "1: for i = 0 to 10 by 2 {assign x := i}"},
        {"for [i, x] in xs\n    y := x", "1: for [i x] in xs {assign y := x}"},
        {"for x in xs\n    break", "1: for x in xs {break}"},
        {"for i 0 to 10", "error Line 1: Expected '='."},
        {"for i = 0 10", "error Line 1: Expected 'to'."},
        {"for", "error Line 1: Expected the loop variable."},
        {"for [i x] in xs", "error Line 1: Expected ','."},
        {"while x < 3\n    x += 1\n    continue", "1: while (< x 3) {assign x += 1; continue}"},
        {"switch x\n    1 => \"one\"\n    => \"other\"", "1: (switch x [1 => {\"one\"}] [default => {\"other\"}])"},
        {"switch x\n    1", "error Line 2: Expected '=>'."},
        {"switch", "1: (switch)"},
        {"s = switch\n    a > b => 1\n    =>\n        y = 2\n        y",
         "1: decl s = (switch [(> a b) => {1}] [default => {decl y = 2; y}])"},
        {"switch x\n    1 => y := 2", "1: (switch x [1 => {assign y := 2}])"},
        {"x = if c\n    1\nelse if d\n    2\nelse\n    3", "1: decl x = (if c {1} d {2} else {3})"},
        {"if c", "1: (if c {})"},
        {"if c x := 1", "error Line 1: Put the 'if' body on the following lines, indented."},
        {"if c\n        x = 1", "error Line 2: Indent blocks by 4 spaces (or one tab)."},
        {"    x = 1", "error Line 1: This line is indented more than it should be."},
        {"x = 1\n    y = 2", "error Line 2: This line is indented more than it should be."},
        {"x = 1\n      + 2", "1: decl x = (+ 1 2)"},
        {"x = 1\n        y = 2", "error Line 2: This line is indented more than it should be."},
        {"if a\n    x = 1\ny = 2", "1: (if a {decl x = 1}) ; 3: decl y = 2"},
    };
    for (const auto& c : cases) EXPECT_EQ(parse(c.src), c.want) << c.src;
}

TEST(PineParser, NestingLimit) {
    // Flat to read but deep as a tree: + groups to the left, so each further term puts the whole
    // sum so far one level lower.
    std::string chain = "x = 1";
    for (int i = 0; i < 300; ++i) chain += " + 1";
    // Parentheses leave no node of their own in the tree, so this source is deep only in its
    // brackets.
    std::string brackets = "x = " + std::string(300, '(') + "1" + std::string(300, ')');
    std::string ternaries = "x = ";
    // Each choice sits in the else part of the one before it, so the nest grows to the right.
    for (int i = 0; i < 300; ++i) ternaries += "c ? 1 : ";
    ternaries += "2";
    std::string blocks;
    // Each if is the body of the one above, four spaces further in. The last has no body, which is
    // allowed, so depth is the only thing wrong here.
    for (int i = 0; i < 300; ++i) blocks += std::string(4 * i, ' ') + "if c\n";
    std::string switches = "x = switch a\n";
    // Starts at 1 because the header above is level 0; each arm's result is the next switch, one
    // indent deeper.
    for (int i = 1; i < 300; ++i) switches += std::string(4 * i, ' ') + "1 => switch a\n";
    for (const auto& src : {chain, brackets, ternaries, blocks, switches}) {
        std::string got = parse(src);
        EXPECT_TRUE(got.starts_with("error Line ") && got.ends_with(": This is nested too deeply."))
            << src.substr(0, 40) << " gave " << got;
    }
    // The counter is released after a failing parse.
    EXPECT_EQ(parse("x = 1 + 2"), "1: decl x = (+ 1 2)");
    // The other side of the limit: 100 additions must still parse where 300 must not.
    std::string fine = "x = 1";
    for (int i = 0; i < 100; ++i) fine += " + 1";
    // Nine characters are enough to tell a declaration from "error Lin", without spelling out the
    // whole nested sum.
    EXPECT_EQ(parse(fine).substr(0, 9), "1: decl x");
}

// This is the wording error messages use for a token, and it differs from the tree's text: a whole
// float loses its fraction, so a stray 3.0 is reported as "Unexpected 3 here.", and large values
// are written out without an exponent. Names take double quotes and punctuation single ones.
TEST(PineParser, TokenText) {
    EXPECT_EQ(token_text(Token::name("abc")), "\"abc\"");
    EXPECT_EQ(token_text(Token::integer(-7)), "-7");
    EXPECT_EQ(token_text(Token::floating(2.0)), "2");
    EXPECT_EQ(token_text(Token::floating(0.1)), "0.1");
    EXPECT_EQ(token_text(Token::floating(1e20)), "100000000000000000000");
    // Colours are padded to eight digits with the alpha last, so 0xFF is black at full opacity.
    EXPECT_EQ(token_text(Token::colour(0xFF)), "#000000FF");
    EXPECT_EQ(token_text(Token::punct("=>")), "'=>'");
}

TEST(PineParser, CloneIsDeep) {
    // Two statements bring together a call, a named argument, a list, a past value and both
    // branches of an if, so a part left out of the copy would show as a difference in the text.
    auto r = parse_syntax_tree("x = f(a, b = [1, 2])[1]\nif c\n    y = 1\nelse\n    y = 2");
    ASSERT_TRUE(r);
    for (const auto& s : *r) EXPECT_EQ(ast_to_string(clone_stmt(s)), ast_to_string(s));
}

}  // namespace
}  // namespace orv::pine
