// A recursive-descent parser over logical lines. Every recursive step takes a
// count of one per-thread nesting counter, so deeply nested or long chained
// input fails with a message instead of exhausting the stack.
#include "pine/parser.hpp"

#include <array>
#include <charconv>
#include <cstdio>

namespace orv::pine {

namespace {

// The budget is shared by expressions, blocks and inline switch arms, so one step can use several
// counts. A bracket pair costs three: guarded_expr, level4 and parse_unary take one each. For a
// plain statement at the top level, the block and outer expression use 4, so 84 nested pairs reach
// 4 + 3 * 84 = 256 and pass, and the 85th pair fails.
constexpr unsigned kNestLimit = 256;
// This is per thread, so parses on different threads don't spend each other's budget. Nothing
// resets it at the start of a parse. It returns to its earlier value because each Nest gives back
// what it took, on error returns too.
thread_local unsigned g_nesting = 0;

const char* const kTooDeep = "This is nested too deeply.";

// Holds the counts of one or more guarded steps until it goes out of scope.
class Nest {
public:
    Nest() = default;
    // A copy would give the same counts back twice and wrap the unsigned counter, so copying is
    // ruled out.
    Nest(const Nest&) = delete;
    Nest& operator=(const Nest&) = delete;
    ~Nest() { g_nesting -= held_; }
    bool enter() {
        // The test comes before any change, so a refused step adds nothing to held_ and the
        // destructor gives back just what was granted. At 255 the step is granted and the count
        // becomes 256; at 256 it is refused.
        if (g_nesting + 1 > kNestLimit) return false;
        ++g_nesting;
        ++held_;
        return true;
    }

private:
    unsigned held_ = 0;
};

// These words can't serve as a plain name, which is what lets type and declaration parsing tell a
// name from syntax. Words such as "na", "enum" and "break" are absent, so plain_name accepts them.
// The size is written out: raising it without adding a word would leave an empty entry that
// matches empty text.
constexpr std::array<std::string_view, 19> kReserved = {
    "or",   "if",   "to",    "by",    "in",    "and",    "not",    "for",    "var",   "else",
    "type", "true", "while", "varip", "false", "switch", "method", "export", "import"};

bool is_reserved(const std::string& s) {
    for (auto r : kReserved)
        if (s == r) return true;
    return false;
}

// A read position within the tokens of one logical line. It points at the token vector without
// owning it, so the line must outlive the cursor. Backtracking is just saving pos and putting it
// back; line is kept for error messages.
struct Cursor {
    const std::vector<Token>* toks;
    std::size_t pos = 0;
    std::uint32_t line = 0;

    bool at_end() const { return pos >= toks->size(); }
    // Gives null past the end of the line. The peek_* tests built on it are then simply false, so
    // lookahead needs no separate length check.
    const Token* peek(std::size_t ahead = 0) const {
        return pos + ahead < toks->size() ? &(*toks)[pos + ahead] : nullptr;
    }
    bool peek_punct(std::string_view p, std::size_t ahead = 0) const {
        auto t = peek(ahead);
        return t && t->is_punct(p);
    }
    bool peek_name(std::string_view n, std::size_t ahead = 0) const {
        auto t = peek(ahead);
        return t && t->is_name(n);
    }
    // Stricter than testing for TokenKind::Name, which also covers reserved words. Places that
    // test the kind alone, such as expect_name, accept words like "to" as names.
    bool plain_name(std::size_t ahead = 0) const {
        auto t = peek(ahead);
        return t && t->kind == TokenKind::Name && !is_reserved(t->text);
    }
    // A name being declared after its type: `method` too, which begins a
    // declaration only at the start of a statement.
    bool declared_name(std::size_t ahead = 0) const { return plain_name(ahead) || peek_name("method", ahead); }
    // The cursor moves only on a match, so a failed eat costs nothing and several can be tried in
    // a row. eat_word keeps the same rule.
    bool eat_punct(std::string_view p) {
        if (peek_punct(p)) {
            ++pos;
            return true;
        }
        return false;
    }
    bool eat_word(std::string_view w) {
        if (peek_name(w)) {
            ++pos;
            return true;
        }
        return false;
    }
};

std::string float_display(double v) {
    // Fixed notation writes out all the digits instead of an exponent, and the largest double has
    // 309 of them before the point, so the buffer has to be far bigger than for ordinary numbers.
    // A value of 2.0 comes out as "2" and 0.5 as "0.5".
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (r.ec != std::errc()) return "0";
    return std::string(buf, r.ptr);
}

std::string expected_text(std::string_view t) { return "Expected '" + std::string(t) + "'."; }

}  // namespace

// Renders a token for error messages. Names and strings get double quotes and punctuation single
// quotes, so a stray equals sign reads as '=' in the message.
std::string token_text(const Token& t) {
    char buf[32];
    switch (t.kind) {
        case TokenKind::Name:
        case TokenKind::Str: return "\"" + t.text + "\"";
        case TokenKind::Int: return std::to_string(t.int_value);
        case TokenKind::Float: return float_display(t.float_value);
        // The value is padded to eight hex digits, so a colour value of 255 is shown as #000000FF.
        case TokenKind::Color: std::snprintf(buf, sizeof buf, "#%08X", t.color); return buf;
        case TokenKind::Punct: return "'" + t.text + "'";
    }
    return "";
}

namespace {

// Covers the half-open range from..to and puts no spaces between the pieces, so the tokens of "map
// < string , int >" join as "map<string,int>".
std::string join_token_text(const std::vector<Token>& toks, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to && i < toks.size(); ++i)
        if (toks[i].kind == TokenKind::Name || toks[i].kind == TokenKind::Punct) out += toks[i].text;
    return out;
}

// ---- Expressions -----------------------------------------------------------

PineResult<AstExprPtr> parse_expr(Cursor& c);
PineResult<AstExprPtr> parse_unary(Cursor& c);

// The way into a nested expression. The count is held until parse_expr returns, so it covers
// everything inside. parse_expr takes no count itself, so calling it directly from a recursive
// place would leave that step uncounted.
PineResult<AstExprPtr> guarded_expr(Cursor& c) {
    Nest n;
    if (!n.enter()) return pine_fail(kTooDeep, c.line);
    return parse_expr(c);
}

AstExprPtr binary(std::string op, AstExprPtr l, AstExprPtr r) {
    auto e = AstExpr::make(AstExprKind::Binary);
    e->text = std::move(op);
    e->a = std::move(l);
    e->b = std::move(r);
    return e;
}

// Expects the opening "(" to be consumed already and consumes the closing ")". A comma must be
// followed by another argument: for "f(a,)" the next expression starts at ")" and fails. Named and
// positional arguments may come in any order here.
PineResult<std::vector<AstArg>> parse_call_args(Cursor& c) {
    std::vector<AstArg> args;
    if (c.eat_punct(")")) return args;
    for (;;) {
        AstArg arg;
        // A name is an argument label only if a lone "=" comes right after it. "==" is a different
        // token, so "f(a == b)" stays one positional comparison.
        if (c.peek() && c.peek()->kind == TokenKind::Name && c.peek_punct("=", 1)) {
            arg.name = c.peek()->text;
            c.pos += 2;
        }
        auto v = guarded_expr(c);
        // The error is wrapped again because the two results hold different value types. Where the
        // types agree, the failed result is returned as it is.
        if (!v) return pine_fail(v.error());
        arg.value = std::move(*v);
        args.push_back(std::move(arg));
        if (c.eat_punct(")")) return args;
        if (!c.eat_punct(",")) return pine_fail(expected_text(","), c.line);
    }
}

// Reads one operand: a literal, a list, a bracketed expression, a name or a call. It moves past
// just the tokens it uses and leaves indexing, member access and operators to its callers.
PineResult<AstExprPtr> parse_primary(Cursor& c) {
    const Token* t = c.peek();
    if (!t) return pine_fail("The line ends too early.", c.line);
    switch (t->kind) {
        case TokenKind::Int: {
            auto e = AstExpr::make(AstExprKind::Int);
            e->int_value = t->int_value;
            ++c.pos;
            return e;
        }
        case TokenKind::Float: {
            auto e = AstExpr::make(AstExprKind::Float);
            e->float_value = t->float_value;
            ++c.pos;
            return e;
        }
        case TokenKind::Str: {
            auto e = AstExpr::make(AstExprKind::Str);
            e->text = t->text;
            ++c.pos;
            return e;
        }
        case TokenKind::Color: {
            auto e = AstExpr::make(AstExprKind::Color);
            e->color = t->color;
            ++c.pos;
            return e;
        }
        case TokenKind::Punct: {
            if (t->text == "[") {
                ++c.pos;
                auto e = AstExpr::make(AstExprKind::List);
                // An empty list is accepted, but a trailing comma is not: after a comma the loop
                // requires another item, so "[1,]" fails on the "]".
                if (c.eat_punct("]")) return e;
                for (;;) {
                    auto item = guarded_expr(c);
                    if (!item) return pine_fail(item.error());
                    e->items.push_back(std::move(*item));
                    if (c.eat_punct("]")) return e;
                    if (!c.eat_punct(",")) return pine_fail(expected_text(","), c.line);
                }
            }
            if (t->text == "(") {
                ++c.pos;
                auto inner = guarded_expr(c);
                if (!inner) return inner;
                if (!c.eat_punct(")")) return pine_fail(expected_text(")"), c.line);
                // Brackets leave no node of their own. Grouping shows only in the tree's shape:
                // "(a + b) * c" has the sum as the left child of the product.
                return inner;
            }
            return pine_fail("Unexpected " + token_text(*t) + ".", c.line);
        }
        case TokenKind::Name: break;
    }
    const std::string& word = t->text;
    // "na" alone is the missing-value literal, but "na(" starts a call to a function of that name,
    // so the next token decides.
    if (word == "na" && !c.peek_punct("(", 1)) {
        ++c.pos;
        return AstExpr::make(AstExprKind::Na);
    }
    if (word == "true" || word == "false") {
        auto e = AstExpr::make(AstExprKind::Bool);
        e->bool_value = word == "true";
        ++c.pos;
        return e;
    }
    // These two forms take their bodies from the following lines, which a Cursor can't reach.
    // parse_block_stmt consumes the word first where it is allowed, as in "x = if cond", so
    // arriving here means it stands inside a larger expression.
    if (word == "if" || word == "switch")
        return pine_fail("Put '" + word + "' at the start of a line, with its body indented below.", c.line);
    std::string name = word;
    ++c.pos;
    // Dotted names are folded into one string, so "ta.sma(x, 3)" becomes a Call whose text is
    // "ta.sma", not a method call on "ta". The Field and MethodCall nodes of parse_postfix arise
    // after something else, such as "f(x).y" or "a[0].y".
    while (c.peek_punct(".") && c.peek(1) && c.peek(1)->kind == TokenKind::Name) {
        name += "." + c.peek(1)->text;
        c.pos += 2;
    }
    // Generic arguments of a constructor: array.new<float>(...).
    if (name.size() > 3 && name.ends_with(".new") && c.peek_punct("<")) {
        // Looks ahead with its own index, leaving c.pos alone until the whole "<...>(" shape is
        // confirmed. Without a matching ">" and a "(" straight after it, the "<" is left for
        // level5 to read as a comparison.
        std::size_t i = c.pos + 1;
        int depth = 1;
        bool closed = false;
        const auto& toks = *c.toks;
        for (; i < toks.size(); ++i) {
            const Token& g = toks[i];
            if (g.kind == TokenKind::Name || g.is_punct(",") || g.is_punct(".")) continue;
            if (g.is_punct("<")) {
                ++depth;
                continue;
            }
            if (g.is_punct(">")) {
                // The ">" that closes the outermost "<" ends the scan with i on it. Inner ones
                // only lower the depth, which is how a nested argument such as "map<string,float>"
                // stays whole.
                if (depth == 1) {
                    closed = true;
                    break;
                }
                --depth;
                continue;
            }
            break;
        }
        if (closed && i + 1 < toks.size() && toks[i + 1].is_punct("(")) {
            // The type arguments become part of the callee's text, for example "array.new<float>",
            // and the cursor lands on the "(" so that the ordinary call path below handles the
            // rest.
            name += "<" + join_token_text(toks, c.pos + 1, i) + ">";
            c.pos = i + 1;
        }
    }
    if (c.eat_punct("(")) {
        auto args = parse_call_args(c);
        if (!args) return pine_fail(args.error());
        auto e = AstExpr::make(AstExprKind::Call);
        e->text = std::move(name);
        e->args = std::move(*args);
        return e;
    }
    auto e = AstExpr::make(AstExprKind::Name);
    e->text = std::move(name);
    return e;
}

// Wraps the operand in one node per suffix, working left to right. "a[1][2]" becomes
// Index(Index(a, 1), 2), and "f(x).y" becomes Field(Call f, "y").
PineResult<AstExprPtr> parse_postfix(Cursor& c) {
    auto base = parse_primary(c);
    if (!base) return base;
    AstExprPtr e = std::move(*base);
    for (;;) {
        if (c.peek_punct("[")) {
            ++c.pos;
            auto off = guarded_expr(c);
            if (!off) return off;
            if (!c.eat_punct("]")) return pine_fail(expected_text("]"), c.line);
            auto idx = AstExpr::make(AstExprKind::Index);
            // The tree built so far becomes the child and the new node takes its place in e.
            // Moving into idx before reassigning e matters, since e is the sole owner of that
            // subtree.
            idx->a = std::move(e);
            idx->b = std::move(*off);
            e = std::move(idx);
            continue;
        }
        if (c.peek_punct(".") && c.peek(1) && c.peek(1)->kind == TokenKind::Name) {
            std::string member = c.peek(1)->text;
            c.pos += 2;
            if (c.eat_punct("(")) {
                auto args = parse_call_args(c);
                if (!args) return pine_fail(args.error());
                auto m = AstExpr::make(AstExprKind::MethodCall);
                m->a = std::move(e);
                m->text = std::move(member);
                m->args = std::move(*args);
                e = std::move(m);
            } else {
                auto f = AstExpr::make(AstExprKind::Field);
                f->a = std::move(e);
                f->text = std::move(member);
                e = std::move(f);
            }
            continue;
        }
        return e;
    }
}

// Sits between the binary operators and the postfix forms, so "-a[1]" negates the indexed value
// and "-a * b" is (-a) * b. It calls itself for stacked signs, hence its own count.
PineResult<AstExprPtr> parse_unary(Cursor& c) {
    Nest n;
    if (!n.enter()) return pine_fail(kTooDeep, c.line);
    if (c.eat_punct("-")) {
        auto operand = parse_unary(c);
        if (!operand) return operand;
        auto e = AstExpr::make(AstExprKind::Unary);
        e->text = "-";
        e->a = std::move(*operand);
        return e;
    }
    // A leading plus yields no node; "+x" gives the same tree as "x".
    if (c.eat_punct("+")) return parse_unary(c);
    if (c.eat_punct("!")) {
        auto operand = parse_unary(c);
        if (!operand) return operand;
        auto e = AstExpr::make(AstExprKind::Unary);
        // "!" produces the same node as the word "not" but binds tighter, because it is read here
        // and not in level4: "!a == b" is (not a) == b, while "not a == b" is not (a == b).
        e->text = "not";
        e->a = std::move(*operand);
        return e;
    }
    return parse_postfix(c);
}

using Level = PineResult<AstExprPtr> (*)(Cursor&);

// A left-associative chain; each operator holds a nesting count until the chain ends.
template <std::size_t N>
PineResult<AstExprPtr> chain(Cursor& c, Level operand, const std::array<std::string_view, N>& ops, bool words) {
    // One precedence level: operands come from the next tighter level and are joined from the
    // left, so "a - b - c" becomes (a - b) - c. The first operand is read before any count is
    // taken.
    auto left = operand(c);
    if (!left) return left;
    AstExprPtr e = std::move(*left);
    Nest n;
    for (;;) {
        const Token* t = c.peek();
        std::string_view hit;
        // The words flag picks the token kind to compare, so a string literal whose text is "and"
        // is not mistaken for the operator.
        if (t && ((words && t->kind == TokenKind::Name) || (!words && t->kind == TokenKind::Punct))) {
            for (auto op : ops)
                if (t->text == op) hit = op;
        }
        if (hit.empty()) return e;
        // A loop uses no parser stack, but each operator makes the left side of the tree one node
        // deeper. Counting operators therefore bounds the depth of the result as well, which
        // matters to any code that walks it recursively.
        if (!n.enter()) return pine_fail(kTooDeep, c.line);
        ++c.pos;
        auto right = operand(c);
        if (!right) return right;
        e = binary(std::string(hit), std::move(e), std::move(*right));
    }
}

// Higher level numbers bind tighter, and each level names the next as its operand reader. For "1 +
// 2 * 3", level6 reads 1, sees "+", then asks level7 for its right side, which consumes "2 * 3"
// whole.
PineResult<AstExprPtr> level7(Cursor& c) {
    static constexpr std::array<std::string_view, 3> ops = {"*", "/", "%"};
    return chain(c, parse_unary, ops, false);
}
PineResult<AstExprPtr> level6(Cursor& c) {
    static constexpr std::array<std::string_view, 2> ops = {"+", "-"};
    return chain(c, level7, ops, false);
}
PineResult<AstExprPtr> level5(Cursor& c) {
    static constexpr std::array<std::string_view, 4> ops = {"<", ">", "<=", ">="};
    return chain(c, level6, ops, false);
}
// "not" applies to a whole equality chain, and repeated "not" recurses here, so the level takes a
// count of its own.
PineResult<AstExprPtr> level4(Cursor& c) {
    Nest n;
    if (!n.enter()) return pine_fail(kTooDeep, c.line);
    if (c.eat_word("not")) {
        auto operand = level4(c);
        if (!operand) return operand;
        auto e = AstExpr::make(AstExprKind::Unary);
        e->text = "not";
        e->a = std::move(*operand);
        return e;
    }
    static constexpr std::array<std::string_view, 2> ops = {"==", "!="};
    return chain(c, level5, ops, false);
}
PineResult<AstExprPtr> level3(Cursor& c) {
    static constexpr std::array<std::string_view, 1> ops = {"and"};
    return chain(c, level4, ops, true);
}
PineResult<AstExprPtr> level2(Cursor& c) {
    static constexpr std::array<std::string_view, 1> ops = {"or"};
    return chain(c, level3, ops, true);
}

// Handles the loosest operator, "? :". Both branches are full expressions, which makes it group to
// the right: "a ? b : c ? d : e" is a ? b : (c ? d : e).
PineResult<AstExprPtr> parse_expr(Cursor& c) {
    auto cond = level2(c);
    if (!cond) return cond;
    if (!c.eat_punct("?")) return cond;
    auto then = guarded_expr(c);
    if (!then) return then;
    if (!c.eat_punct(":")) return pine_fail(expected_text(":"), c.line);
    auto other = guarded_expr(c);
    if (!other) return other;
    auto e = AstExpr::make(AstExprKind::Ternary);
    e->a = std::move(*cond);
    e->b = std::move(*then);
    e->c = std::move(*other);
    return e;
}

// ---- Statements -------------------------------------------------------------

struct Lines {
    const std::vector<SourceLine>* lines;
    std::size_t next = 0;

    const SourceLine* peek() const { return next < lines->size() ? &(*lines)[next] : nullptr; }
};

PineResult<AstBlock> parse_block(Lines& ls, std::uint32_t level);
PineResult<AstExprPtr> parse_block_stmt(Lines& ls, Cursor& c, std::uint32_t level);

// Reads the body below a header line at the given level. With a header at level 0, a next line at
// indent 0 gives an empty body, which is no error; indent 1 is parsed; indent 2 is refused because
// bodies go exactly one step deeper.
PineResult<AstBlock> parse_indented_block(Lines& ls, std::uint32_t level) {
    const SourceLine* next = ls.peek();
    if (!next || next->indent <= level) return AstBlock{};
    if (next->indent != level + 1) return pine_fail("Indent blocks by 4 spaces (or one tab).", next->line);
    return parse_block(ls, level + 1);
}

// Gathers the raw member lines of a type or enum. Any indent deeper than the header counts, so
// unlike parse_indented_block it doesn't insist on one exact step. The pointers refer to the
// caller's line vector.
std::vector<const SourceLine*> take_deeper_lines(Lines& ls, std::uint32_t level) {
    std::vector<const SourceLine*> out;
    while (const SourceLine* l = ls.peek()) {
        if (l->indent <= level) break;
        out.push_back(l);
        ++ls.next;
    }
    return out;
}

// Only the token kind is checked, so reserved words pass as well. The text in what completes the
// message, as in "Expected a field name.".
PineResult<std::string> expect_name(Cursor& c, std::string_view what) {
    const Token* t = c.peek();
    if (!t || t->kind != TokenKind::Name) return pine_fail("Expected " + std::string(what) + ".", c.line);
    ++c.pos;
    return t->text;
}

PineResult<Unit> expect_token(Cursor& c, std::string_view p) {
    if (!c.eat_punct(p)) return pine_fail(expected_text(p), c.line);
    return Unit{};
}

PineResult<AstExprPtr> parse_nested_expr(Cursor& c) { return guarded_expr(c); }

// A type text such as "float", "array<float>", "map<string,int>" or "lib.T";
// none (and the cursor unmoved) when the tokens are not a type followed by a name.
// One type: a dotted name, with generic arguments only after the collection
// types that take them, so that "a < b and c > d" stays a comparison.
bool read_type(Cursor& c, std::string& text, int depth) {
    // This limit is separate from the nesting counter: the outermost type is depth 0 and nine
    // levels are allowed. On failure both the cursor and the text may be partly advanced, so the
    // caller must restore the position and drop the text.
    if (depth > 8 || !c.plain_name()) return false;
    std::string name = c.peek()->text;
    ++c.pos;
    while (c.peek_punct(".") && c.plain_name(1)) {
        name += "." + c.peek(1)->text;
        c.pos += 2;
    }
    text += name;
    // The name test comes first, so "<" is consumed only after the three collection types. A bare
    // "array" with no arguments is still a complete type.
    if ((name != "array" && name != "matrix" && name != "map") || !c.eat_punct("<")) return true;
    text += "<";
    for (;;) {
        if (!read_type(c, text, depth + 1)) return false;
        if (c.eat_punct(",")) {
            text += ",";
            continue;
        }
        if (!c.eat_punct(">")) return false;
        text += ">";
        return true;
    }
}

// The deciding test is that a name follows the type. In "float x = 1" the result is "float" with
// the cursor on "x"; in "x = 1" the word "x" is first read as a type, "=" follows, and the cursor
// goes back. Leading "const", "series" and "simple" are skipped and don't appear in the returned
// text.
std::optional<std::string> parse_type_annotation(Cursor& c) {
    std::size_t start = c.pos;
    auto fail = [&]() -> std::optional<std::string> {
        c.pos = start;
        return std::nullopt;
    };
    while ((c.peek_name("const") || c.peek_name("series") || c.peek_name("simple")) && c.plain_name(1)) ++c.pos;
    std::string text;
    if (!read_type(c, text, 0)) return fail();
    // The older-looking suffix form is rewritten so later code sees one spelling: "float[] x"
    // yields "array<float>". A type that already has generic arguments doesn't take the suffix.
    if (text.find('<') == std::string::npos && c.peek_punct("[") && c.peek_punct("]", 1)) {
        c.pos += 2;
        text = "array<" + text + ">";
    }
    if (!c.declared_name()) return fail();
    return text;
}

// Plain "=" is left out on purpose of the tests that use this: it introduces a declaration, while
// these operators change something that exists.
bool is_assign_op(const Token* t) {
    if (!t || t->kind != TokenKind::Punct) return false;
    const auto& s = t->text;
    return s == ":=" || s == "+=" || s == "-=" || s == "*=" || s == "/=" || s == "%=";
}

// A variable or field name (a.b.c) followed by an assignment operator: the
// name, with the cursor left on the operator; otherwise none and the cursor
// unmoved. Every place that takes an assignment reads its target here.
std::optional<std::string> assign_target(Cursor& c) {
    if (!c.peek() || c.peek()->kind != TokenKind::Name) return std::nullopt;
    const std::size_t save = c.pos;
    std::string target = c.peek()->text;
    ++c.pos;
    while (c.peek_punct(".") && c.peek(1) && c.peek(1)->kind == TokenKind::Name) {
        target += "." + c.peek(1)->text;
        c.pos += 2;
    }
    // For "obj.count += 1" the target is "obj.count". For "obj.count(1)" the name is read just as
    // far, but "(" follows, so the position is restored and the caller can read the line as an
    // expression.
    if (is_assign_op(c.peek())) return target;
    c.pos = save;
    return std::nullopt;
}

// Each deeper line is one field: an optional type, a name and an optional default. A type with no
// fields is accepted.
PineResult<AstStmt> parse_type_decl(Lines& ls, std::uint32_t level, std::string name, std::uint32_t line) {
    AstStmt s;
    s.kind = AstStmtKind::TypeDecl;
    s.line = line;
    s.name = std::move(name);
    for (const SourceLine* fl : take_deeper_lines(ls, level)) {
        Cursor c{&fl->tokens, 0, fl->line};
        // Called for its effect on the cursor: it steps over a type if there is one and stays put
        // otherwise. The type text itself isn't stored in the field.
        parse_type_annotation(c);
        auto fname = expect_name(c, "a field name");
        if (!fname) return pine_fail(fname.error());
        AstTypeField f{std::move(*fname), nullptr};
        if (c.eat_punct("=")) {
            auto d = parse_nested_expr(c);
            if (!d) return pine_fail(d.error());
            f.default_value = std::move(*d);
        }
        s.fields.push_back(std::move(f));
    }
    return s;
}

PineResult<AstStmt> parse_enum_decl(Lines& ls, std::uint32_t level, std::string name, std::uint32_t line) {
    AstStmt s;
    s.kind = AstStmtKind::EnumDecl;
    s.line = line;
    s.name = std::move(name);
    const char* shape = "Expected one enum member per line: name or name = \"Title\".";
    for (const SourceLine* ml : take_deeper_lines(ls, level)) {
        const auto& m = ml->tokens;
        // Relies on each line having at least one token; parse_stmt and parse_if index the first
        // token on the same condition.
        if (m[0].kind != TokenKind::Name) return pine_fail("Expected a member name.", ml->line);
        // The title starts as the member's own name and is replaced when one is given, so "buy"
        // has the title "buy", while buy = "Go long" has the title "Go long".
        AstEnumMember member{m[0].text, m[0].text};
        if (m.size() > 1) {
            if (!m[1].is_punct("=")) return pine_fail(shape, ml->line);
            if (m.size() < 3 || m[2].kind != TokenKind::Str)
                return pine_fail("An enum member's title must be a string.", ml->line);
            if (m.size() > 3) return pine_fail(shape, ml->line);
            member.title = m[2].text;
        }
        s.members.push_back(std::move(member));
    }
    if (s.members.empty()) return pine_fail("An enum needs at least one member.", line);
    return s;
}

// Index of the ')' matching the '(' at `open`, or npos.
std::size_t matching_paren(const std::vector<Token>& t, std::size_t open) {
    // The count reaches 1 at the opening bracket itself, so open must index a "(". In "f(a, (b))"
    // the inner ")" lowers it from 2 to 1 and the last one to 0, which is the match.
    int depth = 0;
    for (std::size_t i = open; i < t.size(); ++i) {
        if (t[i].is_punct("(")) ++depth;
        else if (t[i].is_punct(")") && --depth == 0) return i;
    }
    return std::string::npos;
}

// Runs after parse_stmt has found a name, "(", its matching ")" and "=>" in that order. That is
// why the name is read and two tokens are skipped with no checks here.
PineResult<AstStmt> parse_func_decl(Lines& ls, Cursor& c, std::uint32_t level, bool is_method) {
    AstStmt s;
    s.kind = AstStmtKind::FuncDecl;
    s.line = c.line;
    s.is_method = is_method;
    s.name = c.peek()->text;
    c.pos += 2;  // name and '('
    if (!c.eat_punct(")")) {
        for (;;) {
            AstParam p;
            // In "f(float) =>" no name follows the word, so the annotation fails without moving
            // and "float" is taken as the parameter's name.
            p.type = parse_type_annotation(c);
            auto pname = expect_name(c, "a parameter name");
            if (!pname) return pine_fail(pname.error());
            p.name = std::move(*pname);
            if (c.eat_punct("=")) {
                auto d = parse_nested_expr(c);
                if (!d) return pine_fail(d.error());
                p.default_value = std::move(*d);
            }
            s.params.push_back(std::move(p));
            if (c.eat_punct(")")) break;
            if (!c.eat_punct(",")) return pine_fail("Expected ',' or ')' in the parameters.", c.line);
            // A ")" right after a comma ends the list, so a trailing comma is allowed in
            // parameters, unlike in call arguments.
            if (c.eat_punct(")")) break;
        }
    }
    c.eat_punct("=>");
    if (c.at_end()) {
        auto body = parse_indented_block(ls, level);
        if (!body) return pine_fail(body.error());
        s.body = std::move(*body);
        return s;
    }
    auto e = parse_block_stmt(ls, c, level);
    if (!e) return pine_fail(e.error());
    // A body on the same line is wrapped as a block of one expression statement, so both ways of
    // writing a function give the same tree shape.
    AstStmt body;
    body.kind = AstStmtKind::ExprStmt;
    body.line = s.line;
    body.value = std::move(*e);
    s.body.push_back(std::move(body));
    return s;
}

// Called with "for" consumed. It tells three headers apart: "[i, v] in xs", "v in xs" and "i = a
// to b by s". The header is read before the body, since the body comes from the following lines.
PineResult<AstStmt> parse_for(Lines& ls, Cursor& c, std::uint32_t level) {
    AstStmt s;
    s.line = c.line;
    if (c.eat_punct("[")) {
        auto idx = expect_name(c, "the index variable");
        if (!idx) return pine_fail(idx.error());
        if (auto r = expect_token(c, ","); !r) return pine_fail(r.error());
        auto item = expect_name(c, "the item variable");
        if (!item) return pine_fail(item.error());
        if (auto r = expect_token(c, "]"); !r) return pine_fail(r.error());
        if (!c.eat_word("in")) return pine_fail(expected_text("in"), c.line);
        auto coll = parse_nested_expr(c);
        if (!coll) return pine_fail(coll.error());
        auto body = parse_indented_block(ls, level);
        if (!body) return pine_fail(body.error());
        s.kind = AstStmtKind::ForIn;
        s.index = std::move(*idx);
        s.name = std::move(*item);
        s.value = std::move(*coll);
        s.body = std::move(*body);
        return s;
    }
    auto var = expect_name(c, "the loop variable");
    if (!var) return pine_fail(var.error());
    s.name = std::move(*var);
    if (c.eat_word("in")) {
        auto coll = parse_nested_expr(c);
        if (!coll) return pine_fail(coll.error());
        auto body = parse_indented_block(ls, level);
        if (!body) return pine_fail(body.error());
        s.kind = AstStmtKind::ForIn;
        s.value = std::move(*coll);
        s.body = std::move(*body);
        return s;
    }
    if (auto r = expect_token(c, "="); !r) return pine_fail(r.error());
    auto from = parse_nested_expr(c);
    if (!from) return pine_fail(from.error());
    // "to" is not an operator at any level, so the start expression stops in front of it by
    // itself; the same goes for "by". In "for i = 0 to 10 by 2", value holds 0, to holds 10 and
    // step holds 2. Without "by", step is left unset.
    if (!c.eat_word("to")) return pine_fail(expected_text("to"), c.line);
    auto to = parse_nested_expr(c);
    if (!to) return pine_fail(to.error());
    if (c.eat_word("by")) {
        auto step = parse_nested_expr(c);
        if (!step) return pine_fail(step.error());
        s.step = std::move(*step);
    }
    auto body = parse_indented_block(ls, level);
    if (!body) return pine_fail(body.error());
    s.kind = AstStmtKind::For;
    s.value = std::move(*from);
    s.to = std::move(*to);
    s.body = std::move(*body);
    return s;
}

// Tries the statement forms from the most specific to the least, with a plain expression last. The
// order matters, since many lines begin with a name and only later tokens tell a definition,
// assignment, declaration or call apart. The caller has already advanced ls past this line, so
// bodies are read from ls.
PineResult<AstStmt> parse_stmt(Lines& ls, const SourceLine& sl, std::uint32_t level) {
    Cursor c{&sl.tokens, 0, sl.line};
    const auto& T = sl.tokens;
    // "export" is skipped and leaves no mark in the tree. k0 then marks the first real token,
    // where the expression fallback restarts.
    if (T[0].is_name("export")) c.pos = 1;
    const std::size_t k0 = c.pos;
    std::size_t rest = T.size() - c.pos;

    // Requiring exactly two tokens keeps other uses of the word, such as "type = 3", from being
    // taken as a declaration. The enum test below works the same way.
    if (c.peek_name("type") && rest == 2 && c.plain_name(1))
        return parse_type_decl(ls, level, T[c.pos + 1].text, sl.line);
    if (c.peek_name("enum") && rest == 2 && c.plain_name(1))
        return parse_enum_decl(ls, level, T[c.pos + 1].text, sl.line);
    if (c.peek_name("import")) {
        ++c.pos;
        AstStmt s;
        s.kind = AstStmtKind::Import;
        s.line = sl.line;
        // The path is put back together from its tokens, with integers turned into text, so
        // "a/tools/3" is stored as one string.
        while (const Token* t = c.peek()) {
            if (t->is_name("as")) break;
            if (t->kind == TokenKind::Name || t->kind == TokenKind::Punct) s.name += t->text;
            else if (t->kind == TokenKind::Int) s.name += std::to_string(t->int_value);
            ++c.pos;
        }
        if (c.eat_word("as")) {
            auto alias = expect_name(c, "a name after 'as'");
            if (!alias) return pine_fail(alias.error());
            s.alias = std::move(*alias);
        } else {
            // Without "as", the alias is the part between the first two slashes. In "a/tools/3"
            // they are at 1 and 7, so substr(2, 5) gives "tools". With one slash the rest of the
            // path is used, and with none the alias is "lib".
            auto slash = s.name.find('/');
            if (slash == std::string::npos) s.alias = "lib";
            else {
                auto second = s.name.find('/', slash + 1);
                s.alias =
                    s.name.substr(slash + 1, second == std::string::npos ? std::string::npos : second - slash - 1);
            }
        }
        return s;
    }
    bool is_method = false;
    // `type` is a word of its own only at the start of a line; a method may take it as its name.
    if (c.peek_name("method") && (c.plain_name(1) || (c.peek_name("type", 1) && c.peek_punct("(", 2)))) {
        is_method = true;
        ++c.pos;
    }
    // A call and a definition look alike up to the closing bracket. Only "=>" directly after the
    // matching ")" makes it a definition, so "f(x)" alone goes on to the expression path.
    if (c.peek() && c.peek()->kind == TokenKind::Name && c.peek_punct("(", 1)) {
        std::size_t close = matching_paren(T, c.pos + 1);
        if (close != std::string::npos && close + 1 < T.size() && T[close + 1].is_punct("=>"))
            return parse_func_decl(ls, c, level, is_method);
    }
    // "method" has been consumed by now, and no later form could make sense of what follows it.
    if (is_method) return pine_fail("Expected a method definition: method name(Type this, \u2026) =>", sl.line);
    if (c.eat_word("for")) return parse_for(ls, c, level);
    if (c.peek_name("continue") || c.peek_name("break")) {
        AstStmt s;
        s.kind = c.peek()->text == "break" ? AstStmtKind::Break : AstStmtKind::Continue;
        return s;
    }
    if (c.eat_word("while")) {
        AstStmt s;
        s.kind = AstStmtKind::While;
        s.line = sl.line;
        auto cond = parse_nested_expr(c);
        if (!cond) return pine_fail(cond.error());
        auto body = parse_indented_block(ls, level);
        if (!body) return pine_fail(body.error());
        s.value = std::move(*cond);
        s.body = std::move(*body);
        return s;
    }

    // Declarations, assignments and expression statements.
    DeclQualifier q = DeclQualifier::None;
    if (c.eat_word("var")) q = DeclQualifier::Var;
    else if (c.eat_word("varip")) q = DeclQualifier::Varip;
    std::optional<std::string> type = parse_type_annotation(c);
    // "[a, b] = f()" unpacks into names, while "[a, b]" alone is a list expression. The names are
    // collected on trial: ok becomes true only if "]" and "=" follow, and otherwise the cursor
    // returns to the "[".
    if (!type && c.peek_punct("[")) {
        std::size_t save = c.pos;
        ++c.pos;
        std::vector<std::string> names;
        bool ok = false;
        while (c.peek() && c.peek()->kind == TokenKind::Name) {
            names.push_back(c.peek()->text);
            ++c.pos;
            if (c.eat_punct(",")) continue;
            if (c.eat_punct("]")) ok = c.eat_punct("=");
            break;
        }
        if (ok) {
            // The right side goes through parse_block_stmt, not the plain expression parser, so "x
            // = if cond" with an indented body works as a value.
            auto v = parse_block_stmt(ls, c, level);
            if (!v) return pine_fail(v.error());
            AstStmt s;
            s.kind = AstStmtKind::Decl;
            s.line = sl.line;
            s.names = std::move(names);
            s.qualifier = q;
            s.value = std::move(*v);
            return s;
        }
        if (q != DeclQualifier::None) return pine_fail("Expected '=' after the names.", sl.line);
        c.pos = save;
    } else if (c.peek() && c.peek()->kind == TokenKind::Name) {
        std::size_t save = c.pos;
        // An assignment is tried only when neither a qualifier nor a type was read. "var x := 1"
        // therefore isn't an assignment, finds no "=" either, and ends in the error further down.
        if (auto target = q == DeclQualifier::None && !type ? assign_target(c) : std::nullopt) {
            AstStmt s;
            s.kind = AstStmtKind::Assign;
            s.line = sl.line;
            // assign_target leaves the cursor on the operator, so its text has to be read before
            // stepping past it.
            s.op = c.peek()->text;
            ++c.pos;
            auto v = parse_block_stmt(ls, c, level);
            if (!v) return pine_fail(v.error());
            s.names.push_back(std::move(*target));
            s.value = std::move(*v);
            return s;
        }
        // A declaration takes one undotted name. With "a.b = 1" the token after "a" is ".", so the
        // position is restored and the line fails as an expression at the "=".
        std::string target = c.peek()->text;
        ++c.pos;
        if (c.peek_punct("=")) {
            ++c.pos;
            auto v = parse_block_stmt(ls, c, level);
            if (!v) return pine_fail(v.error());
            AstStmt s;
            s.kind = AstStmtKind::Decl;
            s.line = sl.line;
            s.names.push_back(std::move(target));
            s.type = std::move(type);
            s.qualifier = q;
            s.value = std::move(*v);
            return s;
        }
        c.pos = save;
    }
    // Once a qualifier or a type has been read, only a declaration could follow, so falling back
    // to an expression would give a misleading result or message.
    if (q != DeclQualifier::None || type) return pine_fail("Expected a name and '=' here.", sl.line);
    c.pos = k0;
    // "if" and "switch" used as statements come through here too, so they appear in the tree as an
    // expression statement holding an If or Switch node.
    auto e = parse_block_stmt(ls, c, level);
    if (!e) return pine_fail(e.error());
    AstStmt s;
    s.kind = AstStmtKind::ExprStmt;
    s.line = sl.line;
    s.value = std::move(*e);
    return s;
}

// Called with "if" consumed. The level is that of the line the "if" stands on, even when it
// follows "x =", so its "else" lines must be indented like that line.
PineResult<AstExprPtr> parse_if(Lines& ls, Cursor& c, std::uint32_t level) {
    auto e = AstExpr::make(AstExprKind::If);
    {
        auto cond = guarded_expr(c);
        if (!cond) return cond;
        if (!c.at_end()) return pine_fail("Put the 'if' body on the following lines, indented.", c.line);
        auto body = parse_indented_block(ls, level);
        if (!body) return pine_fail(body.error());
        e->if_arms.push_back(AstIfArm{std::move(*cond), std::move(*body)});
    }
    while (const SourceLine* next = ls.peek()) {
        // An "else" at another indent belongs to a different "if" and is left for the enclosing
        // parser.
        if (next->indent != level || !next->tokens[0].is_name("else")) break;
        ++ls.next;
        if (next->tokens.size() >= 2 && next->tokens[1].is_name("if")) {
            Cursor ec{&next->tokens, 2, next->line};
            auto cond = parse_nested_expr(ec);
            if (!cond) return cond;
            auto body = parse_indented_block(ls, level);
            if (!body) return pine_fail(body.error());
            // Further conditions are added to the same flat list in source order, not nested
            // inside an else body, so a long "else if" run doesn't deepen the tree.
            e->if_arms.push_back(AstIfArm{std::move(*cond), std::move(*body)});
            continue;
        }
        auto body = parse_indented_block(ls, level);
        if (!body) return pine_fail(body.error());
        e->else_body = std::move(*body);
        break;
    }
    return e;
}

PineResult<AstExprPtr> parse_switch(Lines& ls, Cursor& c, std::uint32_t level) {
    auto e = AstExpr::make(AstExprKind::Switch);
    // The subject is optional. Without one, e->a stays unset and the arms carry the conditions.
    if (!c.at_end()) {
        auto subject = parse_nested_expr(c);
        if (!subject) return subject;
        e->a = std::move(*subject);
    }
    while (const SourceLine* al = ls.peek()) {
        // Arms sit exactly one step below the line that holds the switch. A line at any other
        // indent ends the loop and is left for the enclosing block to accept or reject.
        if (al->indent != level + 1) break;
        ++ls.next;
        Cursor ac{&al->tokens, 0, al->line};
        AstSwitchArm arm;
        // An arm that begins with "=>" is the default arm, and its pattern stays unset to show
        // that.
        if (!ac.eat_punct("=>")) {
            auto pattern = guarded_expr(ac);
            if (!pattern) return pattern;
            arm.pattern = std::move(*pattern);
            if (!ac.eat_punct("=>")) return pine_fail(expected_text("=>"), ac.line);
        }
        if (!ac.at_end()) {
            // An inline arm can hold another switch, whose arms can do the same. That path passes
            // through neither guarded_expr nor parse_block, so without this count it would recurse
            // unchecked.
            Nest n;
            if (!n.enter()) return pine_fail(kTooDeep, ac.line);
            AstStmt s;
            s.line = al->line;
            // An inline arm may assign, as in "1 => x := 2", so the target is tried first; on a
            // miss the cursor hasn't moved and the arm is read as an expression.
            if (auto target = assign_target(ac)) {
                s.kind = AstStmtKind::Assign;
                s.names.push_back(std::move(*target));
                s.op = ac.peek()->text;
                ++ac.pos;
            } else {
                s.kind = AstStmtKind::ExprStmt;
            }
            // The arm's own line is at level + 1, so a block opened by its value is expected at
            // level + 2, the same depth as a body written under an arm.
            auto v = parse_block_stmt(ls, ac, level + 1);
            if (!v) return v;
            s.value = std::move(*v);
            arm.body.push_back(std::move(s));
        } else if (const SourceLine* next = ls.peek(); next && next->indent > level + 1) {
            if (next->indent != level + 2) return pine_fail("Indent blocks by 4 spaces (or one tab).", next->line);
            auto body = parse_block(ls, level + 2);
            if (!body) return pine_fail(body.error());
            arm.body = std::move(*body);
        }
        e->switch_arms.push_back(std::move(arm));
    }
    return e;
}

// Parses the value part of a statement, the one place where "if" and "switch" may appear. They
// continue on the lines in ls; anything else must fit on this line.
PineResult<AstExprPtr> parse_block_stmt(Lines& ls, Cursor& c, std::uint32_t level) {
    if (c.eat_word("if")) return parse_if(ls, c, level);
    if (c.eat_word("switch")) return parse_switch(ls, c, level);
    auto e = guarded_expr(c);
    if (!e) return e;
    // The expression parser stops at the first token it can't use, so leftovers have to be caught
    // here. For "a b" it stops after "a" and "b" is reported.
    if (!c.at_end()) return pine_fail("Unexpected " + token_text(*c.peek()) + " here.", c.line);
    return e;
}

// Parses consecutive statements at exactly one indent level and stops, without consuming it, at
// the first shallower line. Deeper lines are normally taken by the statement above them, so
// meeting one here means nothing claimed it.
PineResult<AstBlock> parse_block(Lines& ls, std::uint32_t level) {
    Nest n;
    const SourceLine* first = ls.peek();
    // The error needs a line number, which is why the first line is looked up before the check;
    // with no lines left, 0 is used.
    if (!n.enter()) return pine_fail(kTooDeep, first ? first->line : 0);
    AstBlock block;
    while (const SourceLine* l = ls.peek()) {
        if (l->indent < level) break;
        if (l->indent > level) return pine_fail("This line is indented more than it should be.", l->line);
        // The line is marked as used before it is parsed, because the statement looks for its body
        // at ls.next. Advancing afterwards would make it find itself and then skip a line.
        ++ls.next;
        auto s = parse_stmt(ls, *l, level);
        if (!s) return pine_fail(s.error());
        block.push_back(std::move(*s));
    }
    return block;
}

}  // namespace

// Parses lines that are already split into tokens. An empty vector gives an empty block, and the
// first error ends the parse with no partial tree.
PineResult<AstBlock> pine_parse(const std::vector<SourceLine>& lines) {
    Lines ls{&lines, 0};
    return parse_block(ls, 0);
}

PineResult<AstBlock> parse_syntax_tree(std::string_view source) {
    auto lexed = pine_lex(source);
    if (!lexed) return pine_fail(lexed.error());
    // Kept in a local because the parser works through pointers into this vector until it returns.
    auto lines = pine_token_pass(std::move(*lexed));
    return pine_parse(lines);
}

}  // namespace orv::pine
